// Tile types from "tileinfo" and "texturelist", and the tile-word naming rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tile_fixture.h"
#include "world/tileinfo.h"

using namespace tiles_test;

namespace {

// Checks how two text readers turn lines into tile records. Each test hands a short text to
// read_with, which writes it to a scratch file, runs the chosen reader over a stream and returns
// the reader's tile count; the records land in the static tiles array. That array is shared by the
// tests and the fixture does not clear it, so entries are looked at only after a read that filled
// them. Pictures come from the fake source, which numbers names on first request, so an expected
// texture is found by asking for the same name again.
struct TileFiles : ::testing::Test {
    std::string folder;
    static inline tile_desc tiles[TILE_TYPES_MAX];
    // Being optional, the swap of the picture source waits until SetUp fills it. It is undone when
    // the fixture object goes away, after TearDown, and since gtest builds a new object per test,
    // each test starts with no known or missing names.
    std::optional<fake_pictures_scope> pictures;
    void SetUp() override
    {
        folder = scratch_folder("tileinfo");
        ASSERT_FALSE(folder.empty());
        pictures.emplace();
        console_clear();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Repeated calls reuse one path, so a test can read several texts in a row; each write
    // replaces the file before the stream is opened.
    int32_t read_with(int32_t (*reader)(vf_stream*, int32_t, tile_desc*), const std::string& text, int32_t software = 0)
    {
        std::string path = folder + "/file";
        write_file(path, text);
        vf_stream* s = open_stream(path);
        EXPECT_NE(s, nullptr);
        int32_t n = reader(s, software, tiles);
        vf_close(s);
        return n;
    }
    int32_t tileinfo(const std::string& text, int32_t software = 0) { return read_with(tileinfo_read, text, software); }
    int32_t texturelist(const std::string& text) { return read_with(texturelist_read, text); }
};

TEST_F(TileFiles, TextureAndAddtileAloneGiveTheDefaultTile)
{
    ASSERT_EQ(tileinfo("texture @dirt.png\naddtile\n"), 1);
    const tile_desc& t = tiles[0];
    EXPECT_FLOAT_EQ(t.friction[0], 1.0f);
    EXPECT_FLOAT_EQ(t.friction_speed[0], 1.0f);
    EXPECT_FLOAT_EQ(t.friction_speed[1], 0.0f); // the curve ends after one point
    EXPECT_FLOAT_EQ(t.roll[0][0], 5.0f);
    EXPECT_FLOAT_EQ(t.roll[0][1], 15.0f);
    EXPECT_FLOAT_EQ(t.roll_speed[0], 1.0f);
    EXPECT_EQ(t.roost[0].kind, ROOST_NONE);
    EXPECT_EQ(t.word, 0);
    EXPECT_EQ(t.texture, fake_pictures::get_texture("@dirt.png"));
    EXPECT_EQ(t.pixels, nullptr);
}

// With the software argument at 1 the tile gets a pixel pointer instead of a texture number.
// image_name compares addresses, so it finds the name only if the reader kept the very pointer
// that get_image gave.
TEST_F(TileFiles, SoftwareMethodTakesPixelsFromTheImageCache)
{
    ASSERT_EQ(tileinfo("texture @dirt.png\naddtile\n", 1), 1);
    EXPECT_EQ(tiles[0].texture, 0u);
    EXPECT_NE(tiles[0].pixels, nullptr);
    EXPECT_EQ(tiles[0].width, 4);
    EXPECT_STREQ(fake_pictures::image_name(tiles[0].pixels), "@dirt.png");
}

// The friction points are written at speeds 30, 10 and 0 and must come back in rising order.
// Friction -1 is raised to 0. Speed 0 becomes 1/1048576, because a stored speed of 0 marks the end
// of the curve, as at index 3 here.
TEST_F(TileFiles, CurvePointsAreSortedAndClamped)
{
    ASSERT_EQ(tileinfo("friction 0.5 30\nfriction 0.9 10\nfriction -1 0\n"
                       "roll_resist 1 2 8\nroll_resist -3 4 2\naddtile\n"),
              1);
    const tile_desc& t = tiles[0];
    EXPECT_FLOAT_EQ(t.friction[0], 0.0f);
    EXPECT_FLOAT_EQ(t.friction_speed[0], 1.0f / 1048576.0f);
    EXPECT_FLOAT_EQ(t.friction[1], 0.9f);
    EXPECT_FLOAT_EQ(t.friction_speed[1], 10.0f);
    EXPECT_FLOAT_EQ(t.friction[2], 0.5f);
    EXPECT_FLOAT_EQ(t.friction_speed[2], 30.0f);
    EXPECT_FLOAT_EQ(t.friction_speed[3], 0.0f);
    // The second roll_resist line has the lower speed, 2 against 8, so it sorts first, with its -3
    // raised to 0.
    EXPECT_FLOAT_EQ(t.roll[0][0], 0.0f);
    EXPECT_FLOAT_EQ(t.roll[0][1], 4.0f);
    EXPECT_FLOAT_EQ(t.roll_speed[0], 2.0f);
    EXPECT_FLOAT_EQ(t.roll[1][0], 1.0f);
    EXPECT_FLOAT_EQ(t.roll_speed[1], 8.0f);
}

TEST_F(TileFiles, RoostItemsWithQuotesSplashAndFade)
{
    ASSERT_EQ(tileinfo("roost count=5 splash=1 fade_a=-256 \"texture=@my dirt.png\" r=300 size=0.5\naddtile\n"), 1);
    const roost_type& r = tiles[0].roost[0];
    EXPECT_EQ(r.kind, ROOST_SPLASH);
    EXPECT_FLOAT_EQ(r.count, 5.0f);
    EXPECT_EQ(r.fade[3], -2);
    EXPECT_EQ(r.texture, fake_pictures::get_texture("@my dirt.png"));
    // The colour keeps the low eight bits and is not limited to 255: 300 becomes 44.
    EXPECT_EQ(r.colour[0], 300 & 0xff);
    EXPECT_FLOAT_EQ(r.size, 0.5f);
    // the untouched fields keep the table's defaults
    EXPECT_FLOAT_EQ(r.dig, 1.0f);
    EXPECT_FLOAT_EQ(r.fast_angle, (float)(M_PI / 16));
    EXPECT_EQ(r.colour[3], 255);
    EXPECT_EQ(r.texture == fake_pictures::get_texture("@roost.png"), false);
    EXPECT_EQ(tiles[0].roost[1].kind, ROOST_NONE);
}

// The bare word is enough to switch roost on: the kind becomes dirt, where a tile with no roost
// line has ROOST_NONE.
TEST_F(TileFiles, RoostWithoutItemsIsDirtWithDefaults)
{
    ASSERT_EQ(tileinfo("roost\naddtile\n"), 1);
    const roost_type& r = tiles[0].roost[0];
    EXPECT_EQ(r.kind, ROOST_DIRT);
    EXPECT_EQ(r.texture, fake_pictures::get_texture("@roost.png"));
    EXPECT_FLOAT_EQ(r.count, 10.0f);
    EXPECT_FLOAT_EQ(r.fast_speed, 64.0f);
    EXPECT_EQ(r.fade[3], -2);
}

// A bad line costs only itself: the reader warns, goes on to addtile and still returns one tile.
TEST_F(TileFiles, WarningsAndWhatTheyLeave)
{
    struct row {
        const char* text;
        const char* warning;
    };
    const row rows[] = {
        {"roost count=\naddtile\n", "tileinfo warning: bad count"},
        {"roost wobble=3\naddtile\n", "tileinfo warning: unknown roost parameter 'wobble=3'"},
        {"friction 1\naddtile\n", "tileinfo warning: bad friction parameters"},
        {"roll_resist 1 2\naddtile\n", "tileinfo warning: bad roll_resist parameters"},
        {"bogus 1 2\naddtile\n", "tileinfo warning: Unknown identifier 'bogus'"},
        {"roost\nroost\nroost\nroost\nroost count=7\naddtile\n", "tileinfo warning: too many roost types"},
        {"friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\n"
         "friction 1 7\nfriction 1 8\nfriction 0.1 9\naddtile\n",
         "tileinfo warning: too many friction points"},
    };
    for (const row& r : rows) {
        // Without this, a warning left by an earlier row could satisfy the check of a later one.
        console_clear();
        EXPECT_EQ(tileinfo(r.text), 1) << r.text;
        EXPECT_TRUE(console_has(r.warning)) << r.text;
    }
    // what the last two rows kept
    EXPECT_FLOAT_EQ(tiles[0].friction_speed[7], 8.0f);
    // The last row gave eight points of friction 1 at speeds 1 to 8 and a ninth of 0.1 at speed 9.
    // Index 7 still holding speed 8 and friction 1 shows that the ninth was dropped and did not
    // replace the last.
    EXPECT_FLOAT_EQ(tiles[0].friction[7], 1.0f);
    // An item with nothing after its '=' stores 0; it does not fall back to the default count of
    // 10.
    tileinfo("roost count=\naddtile\n");
    EXPECT_FLOAT_EQ(tiles[0].roost[0].count, 0.0f);
    tileinfo("roost\nroost\nroost\nroost\nroost count=7\naddtile\n");
    // The fifth roost line alone asks for 7, so a 7 in any slot would mean that it had overwritten
    // a kept type.
    for (int i = 0; i < TILE_ROOST_TYPES; i++) EXPECT_FLOAT_EQ(tiles[0].roost[i].count, 10.0f);
}

TEST_F(TileFiles, CarriageReturnsEndLinesLikeLineFeeds)
{
    const std::string lf = "texture @dirt.png\nfriction 0.7 3\nroost count=4\naddtile\ntexture @mud.png\naddtile\n";
    std::string crlf, cr;
    for (char c : lf) {
        // The same text is built twice, once with CR LF pairs and once with lone CRs. In the
        // pairs, the second character must not add a tile or disturb the line after it.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    for (const std::string& text : {crlf, cr}) {
        ASSERT_EQ(tileinfo(text), 2);
        EXPECT_EQ(tiles[0].texture, fake_pictures::get_texture("@dirt.png"));
        EXPECT_EQ(tiles[1].texture, fake_pictures::get_texture("@mud.png"));
        EXPECT_FLOAT_EQ(tiles[0].friction[0], 0.7f);
        EXPECT_FLOAT_EQ(tiles[0].roost[0].count, 4.0f);
        EXPECT_EQ(tiles[1].word, 1 * 65536 + 1 * 256);
    }
    ASSERT_EQ(texturelist("0.8 4 12 grass.png\r\nmud.png\r"), 2);
    EXPECT_EQ(tiles[0].texture, fake_pictures::get_texture("@grass.png"));
    EXPECT_EQ(tiles[1].texture, fake_pictures::get_texture("@mud.png"));
}

// A blend name is looked up among the names of the tiles in the same file, without '@', folder or
// extension. Its word is first * 65536 + second * 256 + mask: dirt is tile 0, mud is tile 1 and
// 0110 is 6, giving 262. A tile whose name yields no blend gets its plain word, with its own index
// in both places, so mud has 65792.
TEST_F(TileFiles, TileWordsFromNames)
{
    ASSERT_EQ(tileinfo("texture @t/dirt.png\naddtile\ntexture mud.png\naddtile\n"
                       "texture @t/dirt-mud-0110.png\naddtile\ntexture @dirt-alt2.png\naddtile\n"
                       "texture @dirt-none-1111.png\naddtile\ntexture @mud-dirt-01x1.png\naddtile\n"
                       "addtile\ntexture @rock-dirt-1111.png\naddtile\n"),
              8);
    EXPECT_EQ(tiles[0].word, 0);           // dirt.png: no '-', its plain word
    EXPECT_EQ(tiles[1].word, 65536 + 256); // mud.png
    EXPECT_EQ(tiles[2].word, 0 * 65536 + 1 * 256 + 6);
    EXPECT_EQ(tiles[3].word, 0);                   // alternative of dirt
    EXPECT_EQ(tiles[4].word, -256);                // second part names nothing
    EXPECT_EQ(tiles[5].word, 1 * 65536 + 0 * 256); // bad mask character: no corner bits
    EXPECT_EQ(tiles[6].word, 6 * 65536 + 6 * 256); // no name
    EXPECT_EQ(tiles[7].word, 7 * 65536 + 7 * 256); // first part names nothing
}

// The parser returns -1 when the name has no '-' or its first part is not a listed name; the match
// is on the whole name, so "dir" does not find dirt. An unusable second part gives -256 whatever
// the first part is, even for grass at index 2. The leftmost mask digit counts 8 and the rightmost
// 1; a mask of the wrong length leaves the corner bits 0. The extension may be missing.
TEST_F(TileFiles, ParseNameRules)
{
    const char* names[] = {"dirt.png", "mud.png", "grass.tga"};
    struct row {
        const char* name;
        int32_t word;
    };
    const row rows[] = {
        {"dirt-mud-1000.png", 256 + 8},
        {"mud-grass-0001.png", 65536 + 2 * 256 + 1},
        {"grass-alt7.png", 2 * 65536 + 2 * 256},
        {"grass-altx-1111.png", -256},
        {"dirt-mud-11.png", 256},
        {"dirt-mud.png", -256},
        {"dirt.png", -1},
        {"clay-mud-1111.png", -1},
        {"dir-mud-1111.png", -1},
        {"dirt-mud-1111", 256 + 15},
    };
    for (const row& r : rows) EXPECT_EQ(tileinfo_parse_name(r.name, names, 3), r.word) << r.name;
}

// Both texts hold 257 tiles, t0 to t256, one more than the readers take.
TEST_F(TileFiles, AtMost256Tiles)
{
    std::string info, list;
    for (int i = 0; i < 257; i++) {
        info.append("texture @t").append(std::to_string(i)).append(".png\naddtile\n");
        list.append("t").append(std::to_string(i)).append(".png\n");
    }
    EXPECT_EQ(tileinfo(info), 256);
    EXPECT_EQ(tiles[255].texture, fake_pictures::get_texture("@t255.png"));
    EXPECT_EQ(texturelist(list), 256);
    EXPECT_EQ(fake_pictures::is_missing("@t256.png"), false);
    // The fake source records a name when it is first asked for, so its absence shows that the
    // surplus tile's picture was never requested.
    for (const std::string& n : fake_pictures::names) EXPECT_NE(n, "@t256.png");
}

// Three leading numbers set friction and the two roll values; a line without them takes the
// defaults 1, 5 and 15. The empty line makes no tile and leading spaces are not part of the name,
// so four lines give three tiles.
TEST_F(TileFiles, TexturelistLines)
{
    ASSERT_EQ(texturelist("0.8 4 12 grass.png\n\n   grass.png\n0.5 2 tracks/mud.png\n"), 3);
    EXPECT_FLOAT_EQ(tiles[0].friction[0], 0.8f);
    // The friction value is repeated up to the last point, although the zero speed at index 1
    // already ends the curve.
    EXPECT_FLOAT_EQ(tiles[0].friction[7], 0.8f);
    EXPECT_FLOAT_EQ(tiles[0].friction_speed[0], 1.0f);
    EXPECT_FLOAT_EQ(tiles[0].friction_speed[1], 0.0f);
    EXPECT_FLOAT_EQ(tiles[0].roll[0][0], 4.0f);
    EXPECT_FLOAT_EQ(tiles[0].roll[0][1], 12.0f);
    EXPECT_EQ(tiles[0].texture, fake_pictures::get_texture("@grass.png"));
    // Unlike a tileinfo tile, one from a texturelist gets a dirt roost without asking for it.
    EXPECT_EQ(tiles[0].roost[0].kind, ROOST_DIRT);
    EXPECT_EQ(tiles[0].roost[1].kind, ROOST_NONE);
    EXPECT_FLOAT_EQ(tiles[1].friction[0], 1.0f);
    EXPECT_FLOAT_EQ(tiles[1].roll[0][0], 5.0f);
    EXPECT_FLOAT_EQ(tiles[1].roll[0][1], 15.0f);
    EXPECT_EQ(tiles[1].texture, tiles[0].texture);
    // two numbers only: the whole line is the name
    EXPECT_EQ(tiles[2].texture, fake_pictures::get_texture("@0.5 2 tracks/mud.png"));
    EXPECT_FLOAT_EQ(tiles[2].friction[0], 1.0f);
}

// The blend may use names from its own list: dirt 0, mud 1 and mask 0011 give 0 + 256 + 3 = 259.
TEST_F(TileFiles, TexturelistWordsFollowTheNamingRule)
{
    ASSERT_EQ(texturelist("dirt.png\nmud.png\ndirt-mud-0011.png\n"), 3);
    EXPECT_EQ(tiles[2].word, 256 + 3);
    EXPECT_EQ(tiles[1].word, 65536 + 256);
}

// A picture that fails to load does not cost the tile: it is still counted, with texture 0 or null
// pixels by method, so the indices of later tiles do not shift.
TEST_F(TileFiles, UnreadablePictureLeavesNoTexture)
{
    // The missing name carries the '@' because it is compared with the full name the reader asks
    // for.
    fake_pictures::missing = {"@gone.png"};
    ASSERT_EQ(tileinfo("texture @gone.png\naddtile\n"), 1);
    EXPECT_EQ(tiles[0].texture, 0u);
    ASSERT_EQ(tileinfo("texture @gone.png\naddtile\n", 1), 1);
    EXPECT_EQ(tiles[0].pixels, nullptr);
}

} // namespace
