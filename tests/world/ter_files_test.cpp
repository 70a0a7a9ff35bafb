// Loading, saving and freeing the ground: fixture track folders written here, round trips, bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/globals.h"
#include "services/glx.h"
#include "services/img.h"
#include "tile_fixture.h"
#include "world/ter.h"
#include "world/ter_files.h"

using namespace tiles_test;

namespace {

// The temporary names of this process's saves.
const std::string own_new = "." + std::to_string(getpid()) + ".new";

terrain loaded;   // records are large: static, like the game's own
terrain pristine; // what ter_free leaves behind

// A track folder described in memory and written out by write().
struct track_fixture {
    std::string folder;
    // Sizes the arrays only. The level that ter_load reads comes from the header text, so a test
    // can make the two disagree.
    int32_t level = 7;
    // Level, cell size in feet, lowest and highest height, in that order. height_of() relies on
    // these last two values.
    std::string header = "7 2 -10 40";
    // When set, the samples follow the header inside terrain.hf and no terrain.png is written.
    bool inline_heights = false;
    std::vector<uint16_t> samples;
    std::vector<uint8_t> colours;
    bool write_x2 = true, write_full = false, write_shadows = true;
    std::vector<uint8_t> shadows;
    // An empty tileinfo is not written, which leaves the texturelist in charge. Its three lines
    // cover a tile with its own numbers, one with defaults and a transition whose digits 0110 end
    // up as 6 in the tile word.
    std::string tileinfo, texturelist = "0.8 4 12 dirt.png\nmud.png\ndirt-mud-0110.png\n";
    std::vector<uint8_t> tilemap;
    std::string decals;

    // Two height cells per tile-map cell and one closing vertex: level 7 gives 2 * 128 + 1 = 257.
    int32_t side() const { return (1 << (level + 1)) + 1; }
    explicit track_fixture(const std::string& dir) : folder(dir)
    {
        int32_t n = side();
        samples.resize((size_t)n * n);
        colours.resize((size_t)n * n * 3);
        shadows.resize((size_t)n * n);
        for (int32_t r = 0; r < n; r++)
            for (int32_t c = 0; c < n; c++) {
                size_t i = (size_t)r * n + c;
                // Neighbouring samples differ along both rows and columns, so a swapped axis or a
                // shifted row shows up as wrong heights.
                samples[i] = (uint16_t)((r * 977 + c * 131) % 65536);
                // Kept to 0..127, the range of the stored half-scale colours, so that doubling in
                // write() stays within a byte: 127 * 2 + 1 = 255.
                colours[3 * i] = (uint8_t)(c & 0x7f);
                colours[3 * i + 1] = (uint8_t)(r & 0x7f);
                colours[3 * i + 2] = (uint8_t)((r + c) & 0x7f);
                shadows[i] = (uint8_t)((r * 7 + c) & 0xff);
            }
        // Pins both ends of the 16-bit range, so that tests can check that 0 gives exactly the
        // lowest height and 65535 the highest.
        samples[5] = 0;
        samples[6] = 65535;
        tilemap.resize((size_t)1 << (2 * level));
        // Cycles through 0, 1 and 2, all valid for the three tiles of the default texturelist, so
        // clamping leaves this map unchanged.
        for (size_t i = 0; i < tilemap.size(); i++) tilemap[i] = (uint8_t)(i % 3);
    }
    std::string path(const char* name) const { return folder + "/" + name; }
    // Builds a binary PPM. The pixel count is not checked against w and h, so the caller must pass
    // w * h * 3 bytes.
    static std::string ppm(int32_t w, int32_t h, const std::vector<uint8_t>& pixels)
    {
        return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
            std::string(pixels.begin(), pixels.end());
    }
    // Can be called again after a field changes. It rewrites the files that are switched on but
    // does not delete one left by an earlier call, so switching a file off later does not remove
    // it from the folder.
    void write() const
    {
        int32_t n = side();
        std::string hf = header + "\n";
        if (inline_heights) {
            // The colon after the header line announces inline samples; a header without it sends
            // the loader to terrain.png.
            hf += ':';
            for (uint16_t s : samples) {
                // Low byte first, two bytes per sample, whatever the byte order of the machine
                // running the test.
                hf += (char)(s & 0xff);
                hf += (char)(s >> 8);
            }
        } else {
            img_write_png16(path("terrain.png").c_str(), samples.data(), n, n);
        }
        write_file(path("terrain.hf"), hf);
        if (write_x2) write_file(path("shadingx2.ppm"), ppm(n, n, colours));
        if (write_full) {
            std::vector<uint8_t> full(colours.size());
            // The inverse of the loader's halving: 100 is written as 201 and read back as 100.
            // Values above 127 saturate at 255 and come back as 127.
            for (size_t i = 0; i < full.size(); i++) full[i] = (uint8_t)std::min(255, colours[i] * 2 + 1);
            write_file(path("shading.ppm"), ppm(n, n, full));
        }
        if (write_shadows)
            write_file(path("shadows.pgm"),
                       "P5\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n" +
                           std::string(shadows.begin(), shadows.end()));
        if (!tileinfo.empty()) write_file(path("tileinfo"), tileinfo);
        write_file(path("texturelist"), texturelist);
        write_file(path("tilemap"), std::string(tilemap.begin(), tilemap.end()));
        if (!decals.empty()) write_file(path("decals"), decals);
    }
    // Expected height in feet for the default header only: 0 maps to -10 and 65535 to 40. Tests
    // that change the header's range must not use it.
    float height_of(size_t i) const { return -10.0f + 50.0f * (float)samples[i] / 65535.0f; }
};

struct TerrainFiles : ::testing::Test {
    std::string folder;
    std::optional<fake_pictures_scope> pictures;
    void SetUp() override
    {
        folder = scratch_folder("terrain");
        ASSERT_FALSE(folder.empty());
        pictures.emplace();
        console_clear();
        // A freed record is not all zeros, since eye_cell and tile_texels have other resting
        // values. Freeing a record that was never loaded produces the reference that
        // expect_empty() compares with.
        ter_free(&pristine);
    }
    void TearDown() override
    {
        ter_free(&loaded);
        // Entries can only be deleted from a folder its owner may write and search, so those
        // rights are granted before remove_all.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder);
    }
    // Compares the whole record byte for byte, so one stale pointer, count or flag anywhere fails
    // the test, including in fields added later.
    void expect_empty()
    {
        EXPECT_EQ(loaded.heights, nullptr);
        EXPECT_EQ(memcmp(&loaded, &pristine, sizeof loaded), 0);
    }
};

TEST_F(TerrainFiles, InlineHeightsLoadWithoutTerrainPng)
{
    track_fixture f(folder);
    f.inline_heights = true;
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    EXPECT_FALSE(std::filesystem::exists(f.path("terrain.png")));
    EXPECT_EQ(loaded.level, 7);
    EXPECT_EQ(loaded.side, 257);
    EXPECT_FLOAT_EQ(loaded.cell_size, 2.0f);
    EXPECT_FLOAT_EQ(loaded.double_cell, 4.0f);
    // 256 cells of 2 ft; the 257th vertex closes the last cell and adds no length.
    EXPECT_FLOAT_EQ(loaded.field_size, 512.0f);
    EXPECT_FLOAT_EQ(loaded.min_height, -10.0f);
    EXPECT_FLOAT_EQ(loaded.max_height, 40.0f);
    EXPECT_EQ(loaded.height_version, 1);
    EXPECT_EQ(loaded.modified, 0);
    // A stride of 97 shares no factor with the row length of 257, so the checks wander over all
    // columns instead of repeating a few.
    for (size_t i = 0; i < f.samples.size(); i += 97) ASSERT_FLOAT_EQ(loaded.heights[i], f.height_of(i)) << i;
    EXPECT_FLOAT_EQ(loaded.heights[5], -10.0f);
    EXPECT_FLOAT_EQ(loaded.heights[6], 40.0f);
}

TEST_F(TerrainFiles, PngHeightsShadingShadowsTilesAndMap)
{
    track_fixture f(folder);
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_COPY), 1);
    EXPECT_EQ(loaded.texture_method, TER_METHOD_COPY);
    for (size_t i = 0; i < f.samples.size(); i += 89) ASSERT_FLOAT_EQ(loaded.heights[i], f.height_of(i)) << i;
    EXPECT_EQ(memcmp(loaded.vertex_colours, f.colours.data(), f.colours.size()), 0);
    // Shadows are inverted on loading: 0 in the file becomes 255 in memory.
    for (size_t i = 0; i < f.shadows.size(); i += 13) ASSERT_EQ(loaded.shadows[i], 255 - f.shadows[i]);
    EXPECT_EQ(loaded.tile_count, 3);
    EXPECT_FLOAT_EQ(loaded.friction_values[0][0], 0.8f);
    EXPECT_FLOAT_EQ(loaded.rolling_pairs[0][0][1], 12.0f);
    // The mud line has no numbers before its name, so it gets the default friction of 1.
    EXPECT_FLOAT_EQ(loaded.friction_values[1][0], 1.0f);
    EXPECT_EQ(loaded.tile_words[2], 256 + 6);
    // The list says dirt.png, but the picture is requested with an @ in front.
    EXPECT_EQ(loaded.tile_textures[0], fake_pictures::get_texture("@dirt.png"));
    EXPECT_EQ(loaded.roost_types[0][0].kind, 1);
    EXPECT_EQ(memcmp(loaded.tilemap, f.tilemap.data(), f.tilemap.size()), 0);
    // With no decals file the array is never created, and loading still succeeds.
    EXPECT_EQ(loaded.decals.data, nullptr);
}

TEST_F(TerrainFiles, ShadingPpmAloneIsHalvedAndShadowsAreOptional)
{
    track_fixture f(folder);
    f.write_x2 = false;
    f.write_full = true;
    f.write_shadows = false;
    f.colours[0] = 200; // written as 255, read back as 127
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    EXPECT_EQ(loaded.vertex_colours[0], 127);
    for (size_t i = 1; i < f.colours.size(); i += 7)
        ASSERT_EQ(loaded.vertex_colours[i], std::min(127, (int)f.colours[i]));
    // A missing shadows.pgm gives 0 everywhere, the same as a file filled with 255.
    for (size_t i = 0; i < f.shadows.size(); i += 11) ASSERT_EQ(loaded.shadows[i], 0);
}

TEST_F(TerrainFiles, BothShadingFilesPreferTheStoredOne)
{
    track_fixture f(folder);
    f.write_full = true;
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    EXPECT_EQ(memcmp(loaded.vertex_colours, f.colours.data(), f.colours.size()), 0);
}

TEST_F(TerrainFiles, BadHeaderIsRefusedBeforeAnythingIsAllocated)
{
    // Covers missing fields, a word in place of a number, levels on either side of the accepted
    // 7..11, cell sizes that are not positive, reversed heights and values too large for a float.
    // With 1e38 the cell size itself fits, but 256 cells of it do not.
    const char* headers[] = {"",           "7 2 -10",     "six 2 -10 40", "6 2 -10 40", "12 2 -10 40",  "-1 2 -10 40",
                             "7 0 -10 40", "7 -2 -10 40", "7 2 40 -10",   "7 1e38 0 1", "7 2 -1e39 40", "30 2 0 1"};
    for (const char* h : headers) {
        track_fixture f(folder);
        f.header = h;
        f.inline_heights = true;
        f.write();
        console_clear();
        EXPECT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 0) << h;
        // Both messages are required: the first names the cause, the second comes from the failed
        // load as a whole.
        EXPECT_TRUE(console_has("Bad height field parameters")) << h;
        EXPECT_TRUE(console_has("Error reading heights")) << h;
        expect_empty();
    }
}

TEST_F(TerrainFiles, HeaderChecks)
{
    struct row {
        ter_hf_header h;
        int ok;
    };
    // Equal lowest and highest heights are accepted, as flat ground needs them. 3e36 is a valid
    // float, but 256 * 3e36 is about 7.7e38, beyond the float range, so the field size would be
    // infinite.
    const row rows[] = {
        {{7, 2, -10, 40}, 1}, {{11, 0.5f, 0, 0}, 1},    {{6, 2, 0, 1}, 0},        {{12, 2, 0, 1}, 0},
        {{7, 0, 0, 1}, 0},    {{7, NAN, 0, 1}, 0},      {{7, INFINITY, 0, 1}, 0}, {{7, 2, 1, 0}, 0},
        {{7, 2, NAN, 1}, 0},  {{7, 2, 0, INFINITY}, 0}, {{7, 3e36f, 0, 1}, 0},
    };
    for (const row& r : rows) EXPECT_EQ(ter_hf_header_ok(&r.h), r.ok) << r.h.level << " " << r.h.cell_size;
}

TEST_F(TerrainFiles, ShortInlineHeightsAndShortTilemapAreZeroFilled)
{
    track_fixture f(folder);
    f.inline_heights = true;
    f.write();
    std::string hf = read_file(f.path("terrain.hf"));
    // Cutting 1001 bytes removes 500 whole samples and the high byte of one more. That half sample
    // counts as lost too, hence the 501 below.
    write_file(f.path("terrain.hf"), hf.substr(0, hf.size() - 1001)); // ends inside a sample
    std::string map = read_file(f.path("tilemap"));
    write_file(f.path("tilemap"), map.substr(0, 100));
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    EXPECT_TRUE(console_has("height field short"));
    EXPECT_TRUE(console_has("tile map short"));
    size_t n = f.samples.size(), kept = n - 501;
    for (size_t i = 0; i < kept; i += 101) ASSERT_FLOAT_EQ(loaded.heights[i], f.height_of(i));
    // The missing samples are filled with 0, which is the lowest height of the header, not a
    // height of zero feet.
    for (size_t i = kept; i < n; i++) ASSERT_FLOAT_EQ(loaded.heights[i], -10.0f) << i;
    for (size_t i = 0; i < 100; i++) ASSERT_EQ(loaded.tilemap[i], f.tilemap[i]);
    for (size_t i = 100; i < f.tilemap.size(); i++) ASSERT_EQ(loaded.tilemap[i], 0);
}

TEST_F(TerrainFiles, TileIndicesAreClampedAndATrackWithoutTilesGetsOne)
{
    track_fixture f(folder);
    f.texturelist = "";
    for (int i = 0; i < 10; i++) f.texturelist.append("t").append(std::to_string(i)).append(".png\n");
    // Ten tiles make 9 the last valid index. 200 and 255 must be pulled down to it, while the 9 in
    // the next cell checks that the limit itself is kept.
    f.tilemap[0] = 200;
    f.tilemap[1] = 9;
    f.tilemap[2] = 255;
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    EXPECT_EQ(loaded.tilemap[0], 9);
    EXPECT_EQ(loaded.tilemap[1], 9);
    EXPECT_EQ(loaded.tilemap[2], 9);
    // The record is released before it is loaded a second time.
    ter_free(&loaded);

    // Blank lines define no tile, yet every map cell needs one. The loader supplies a single
    // default tile, and the clamping then turns the whole map to 0.
    f.texturelist = "\n\n";
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    EXPECT_EQ(loaded.tile_count, 1);
    EXPECT_FLOAT_EQ(loaded.friction_values[0][0], 1.0f);
    EXPECT_FLOAT_EQ(loaded.friction_speeds[0][0], 1.0f);
    EXPECT_FLOAT_EQ(loaded.rolling_pairs[0][0][0], 5.0f);
    EXPECT_EQ(loaded.tile_words[0], 0);
    for (size_t i = 0; i < f.tilemap.size(); i += 17) ASSERT_EQ(loaded.tilemap[i], 0);
}

TEST_F(TerrainFiles, TileinfoIsPreferredAndCarriageReturnsEndLines)
{
    track_fixture f(folder);
    // Mixes CR LF and bare CR endings. The default texturelist with three tiles is written as
    // well, so a count of two shows that tileinfo was the one read.
    f.tileinfo = "texture @dirt.png\r\nfriction 0.6 2\r\naddtile\r\ntexture @mud.png\raddtile\r";
    // The two lines also differ in their spacing inside the brackets; both forms must parse.
    f.decals = "[ 10 20 ] 0.5 8 2 @skid.png\r[30 40] 0 4 1 @skid.png\r";
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_COPY), 1);
    EXPECT_EQ(loaded.tile_count, 2);
    EXPECT_FLOAT_EQ(loaded.friction_values[0][0], 0.6f);
    EXPECT_EQ(loaded.tile_textures[1], fake_pictures::get_texture("@mud.png"));
    ASSERT_EQ(loaded.decals.count, 2);
    EXPECT_FLOAT_EQ(((decal*)loaded.decals.data)[1].z, 40.0f);
    EXPECT_EQ(loaded.tilemap[2], 1); // 2 clamped to the last of two tiles
}

TEST_F(TerrainFiles, UnreadableTerrainPngGivesFlatGround)
{
    track_fixture f(folder);
    f.write();
    // Replaces the good picture written just before. A broken terrain.png is not fatal: the load
    // succeeds with every sample at the lowest height.
    write_file(f.path("terrain.png"), "not a picture at all");
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    EXPECT_TRUE(console_has("the ground is flat"));
    for (size_t i = 0; i < f.samples.size(); i += 37) ASSERT_FLOAT_EQ(loaded.heights[i], -10.0f);
    ter_free(&loaded);
    // The second case is a picture that is absent rather than damaged, with the same result
    // expected.
    std::filesystem::remove(f.path("terrain.png"));
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    EXPECT_FLOAT_EQ(loaded.heights[1000], -10.0f);
}

TEST_F(TerrainFiles, FailuresLeaveAnEmptyRecord)
{
    // A row either deletes one file or overwrites it with other contents. A null message means
    // that only the failure and the empty record are checked.
    struct row {
        const char* remove;
        const char* replace;
        std::string with;
        const char* message;
    };
    // Some messages name the fallback file: with shadingx2.ppm gone the loader goes on to
    // shading.ppm, and it is that name which is reported. The 5 x 5 and 3 x 3 pictures are well
    // formed but do not match the 257 x 257 field.
    const row rows[] = {
        {"terrain.hf", nullptr, "", "Can't open '"},
        {"shadingx2.ppm", nullptr, "", "/shading.ppm'"},
        {"tilemap", nullptr, "", "/tilemap'"},
        {"texturelist", nullptr, "", "/texturelist'"},
        {nullptr, "shadingx2.ppm", "garbage", "Error reading shading"},
        {nullptr, "shadingx2.ppm", track_fixture::ppm(5, 5, std::vector<uint8_t>(75)), "Bad shading dimensions (5x5)"},
        {nullptr, "shadows.pgm", "P5\n3 3\n255\n123456789", nullptr},
        {nullptr, "shadows.pgm", "garbage", "Error reading shadows"},
    };
    for (const row& r : rows) {
        track_fixture f(folder);
        // Writes the complete set again on each pass, which repairs what the previous row damaged,
        // so each failure is tested alone.
        f.write();
        if (r.remove) std::filesystem::remove(f.path(r.remove));
        if (r.replace) write_file(f.path(r.replace), r.with);
        console_clear();
        EXPECT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 0) << (r.remove ? r.remove : r.replace);
        if (r.message) {
            EXPECT_TRUE(console_has(r.message)) << r.message;
        }
        // Much may already be loaded when a late file such as the tile map fails; all of it must
        // be released again.
        expect_empty();
    }
}

TEST_F(TerrainFiles, FreeLeavesTheRecordAsAtStartUp)
{
    track_fixture f(folder);
    f.decals = "[1 2] 0 4 1 @skid.png\n";
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_COPY), 1);
    ASSERT_NE(loaded.decals.data, nullptr);
    ter_free(&loaded);
    expect_empty();
    EXPECT_EQ(loaded.tile_count, 0);
    EXPECT_EQ(loaded.tile_textures[0], 0u);
    // Two of the fields whose resting value is not zero, spelled out here because expect_empty()
    // only compares with another freed record.
    EXPECT_EQ(loaded.eye_cell[0], -1000000);
    EXPECT_EQ(loaded.tile_texels, 128);
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_COPY), 1); // and loads again
}

TEST_F(TerrainFiles, DecalsWithMissingPicturesAreDropped)
{
    track_fixture f(folder);
    // Four lines, two survivors: the second names a picture that cannot be found and the fourth
    // has a single coordinate, so it does not parse.
    f.decals = "[ 10 20 ] 0.5 8 2 @skid.png\n[ 1 2 ] 0 1 1 @gone.png\n[30 40] 0 4 1 @mark.png\n[ 5 ] 1 2 3 x\n";
    f.write();
    // Must be set before the load, because that is when the decal pictures are looked up.
    fake_pictures::missing = {"@gone.png"};
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    ASSERT_EQ(loaded.decals.count, 2);
    const decal* d = (const decal*)loaded.decals.data;
    EXPECT_FLOAT_EQ(d[0].x, 10.0f);
    EXPECT_FLOAT_EQ(d[0].sine, sinf(0.5f));
    EXPECT_FLOAT_EQ(d[0].cosine, cosf(0.5f));
    EXPECT_STREQ(fake_pictures::image_name(d[1].pixels), "@mark.png");
    // The software method keeps the pixels in memory and makes no texture for the decal.
    EXPECT_EQ(d[1].texture, 0u);
}

TEST_F(TerrainFiles, DecalsThatWouldDivideByZeroAreDroppedWithAWarning)
{
    track_fixture f(folder);
    // Zero or negative sizes and aspects, and an aspect of 1e39 that becomes infinite as a float.
    // Only the last line is valid, so its x of 30 identifies the survivor.
    f.decals = "[10 20] 0 0 1 @a.png\n[10 20] 0 4 -2 @b.png\n[10 20] 0 4 0 @c.png\n"
               "[10 20] 0 -3 1 @d.png\n[10 20] 0 4 1e39 @e.png\n[30 40] 0 4 1 @mark.png\n";
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    ASSERT_EQ(loaded.decals.count, 1);
    EXPECT_FLOAT_EQ(((decal*)loaded.decals.data)[0].x, 30.0f);
    // Each dropped decal must give its own warning, so the matching console lines are counted
    // rather than just looked for.
    int warned = 0;
    for (int i = 0; i < CONSOLE_LINES; i++) warned += strstr(con_ring.lines[i], "Warning: decal") != nullptr;
    EXPECT_EQ(warned, 5);
}

TEST_F(TerrainFiles, AGroundDetailOfZeroStillGivesFiniteErrorBounds)
{
    track_fixture f(folder);
    f.inline_heights = true;
    f.write();
    // A global setting that other tests also read, so it is put back after the loop.
    const float saved = ground_detail;
    for (float detail : {0.0f, -1.0f, NAN, 0.125f / 70}) {
        // Has to be set before the load, which derives ground_detail_scale and the error bounds
        // from it.
        ground_detail = detail;
        ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
        EXPECT_GT(loaded.ground_detail_scale, 0.0f) << detail;
        // The node count of a full quadtree with levels 0 to 7: 1 + 4 + 16 and so on up to 16384
        // gives 21845.
        const int32_t nodes = (4 << 14) / 3;
        for (int32_t k = 0; k < nodes; k++) ASSERT_TRUE(std::isfinite(loaded.lod_error[k])) << detail << " " << k;
        // the coarse mesh stays coarse far from the eye
        EXPECT_LT(loaded.lod_error[nodes - 1], 1e7f) << detail;
        ter_free(&loaded);
    }
    ground_detail = saved;
    EXPECT_EQ(loaded.lod_error, nullptr);
}

TEST_F(TerrainFiles, SaveThenLoadGivesTheSameGround)
{
    track_fixture f(folder);
    f.decals = "[ 10 20 ] 0.5 8 2 @skid.png\n[30 40] 0.25 4 1.5 @mark.png\n";
    // The largest stored colour, so that the full-scale file can be checked at its top end further
    // down.
    f.colours[3] = 127;
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_COPY), 1);
    // ground dug after loading: the saved header must follow the new extremes
    loaded.heights[100] = 55.5f;
    loaded.heights[101] = -12.25f;
    // Copies, because ter_free releases the arrays before the reloaded ground is compared with
    // them.
    std::vector<float> heights(loaded.heights, loaded.heights + f.samples.size());
    std::vector<uint8_t> colours(loaded.vertex_colours, loaded.vertex_colours + f.colours.size());
    std::vector<uint8_t> map(loaded.tilemap, loaded.tilemap + f.tilemap.size());
    ASSERT_EQ(ter_save(&loaded), 1);
    EXPECT_FLOAT_EQ(loaded.min_height, -12.25f);
    EXPECT_FLOAT_EQ(loaded.max_height, 55.5f);
    // The exact text matters: six decimals and no colon, so saved heights go to terrain.png even
    // if they were once inline.
    EXPECT_EQ(read_file(f.path("terrain.hf")), "7 2.000000 -12.250000 55.500000\n");
    for (const char* name : {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap", "decals"})
        EXPECT_FALSE(std::filesystem::exists(f.path(name) + own_new)) << name;
    ter_free(&loaded);

    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_COPY), 1);
    // One 16-bit step over the new range of 67.75 ft, about 0.001 ft. Rounding to the nearest
    // sample can be off by half of it, and the extra 1e-4 allows for float arithmetic.
    float step = (55.5f + 12.25f) / 65535.0f;
    for (size_t i = 0; i < heights.size(); i++) ASSERT_NEAR(loaded.heights[i], heights[i], step * 0.5f + 1e-4f) << i;
    // The two extremes fall on samples 65535 and 0, so they come back without rounding error.
    EXPECT_FLOAT_EQ(loaded.heights[100], 55.5f);
    EXPECT_FLOAT_EQ(loaded.heights[101], -12.25f);
    EXPECT_EQ(memcmp(loaded.vertex_colours, colours.data(), colours.size()), 0);
    EXPECT_EQ(memcmp(loaded.tilemap, map.data(), map.size()), 0);
    EXPECT_EQ(loaded.tile_count, 3);
    ASSERT_EQ(loaded.decals.count, 2);
    const decal* d = (const decal*)loaded.decals.data;
    EXPECT_FLOAT_EQ(d[1].x, 30.0f);
    EXPECT_FLOAT_EQ(d[1].angle, 0.25f);
    EXPECT_FLOAT_EQ(d[1].aspect, 1.5f);
    EXPECT_EQ(d[1].texture, fake_pictures::get_texture("@mark.png"));

    // heights saved a second time keep their samples: no drift by a quantisation step, only the
    // header's six decimals
    std::vector<float> once(loaded.heights, loaded.heights + heights.size());
    ASSERT_EQ(ter_save(&loaded), 1);
    ter_free(&loaded);
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_COPY), 1);
    for (size_t i = 0; i < once.size(); i++) ASSERT_NEAR(loaded.heights[i], once[i], step * 0.01f) << i;

    // "shading.ppm" alone reads back the same colours but for the lowest bit of full scale
    ter_free(&loaded);
    // With the half-scale file gone, the load has to use shading.ppm.
    std::filesystem::remove(f.path("shadingx2.ppm"));
    std::string full = read_file(f.path("shading.ppm"));
    std::string head = "P6\n257 257\n255\n";
    ASSERT_EQ(full.substr(0, head.size()), head);
    // Byte 3 after the header is the colour set to 127 above. Saving doubles it to 254, not 255,
    // and halving on load returns 127.
    EXPECT_EQ((uint8_t)full[head.size() + 3], 254);
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_COPY), 1);
    EXPECT_EQ(memcmp(loaded.vertex_colours, colours.data(), colours.size()), 0);
}

TEST_F(TerrainFiles, FlatGroundSavesZeroSamples)
{
    track_fixture f(folder);
    // Lowest and highest are both 3, so the range is zero. Saving must not divide by it: each
    // sample becomes 0, and loading gives 3 + 0 whatever the sample.
    f.header = "7 1.5 3 3";
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    ASSERT_EQ(ter_save(&loaded), 1);
    uint16_t* samples = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(img_read_png16(f.path("terrain.png").c_str(), &samples, &w, &h), 1);
    EXPECT_EQ(w, 257);
    for (int32_t i = 0; i < w * h; i += 31) ASSERT_EQ(samples[i], 0);
    // img_read_png16 hands over the buffer, so the test frees it.
    free(samples);
    ter_free(&loaded);
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    EXPECT_FLOAT_EQ(loaded.heights[77], 3.0f);
}

TEST_F(TerrainFiles, FailedSaveKeepsTheOldFilesAndSaysSo)
{
    track_fixture f(folder);
    // Inline heights mean that the folder starts without a terrain.png, so one found after the
    // failed save could only have come from that save.
    f.inline_heights = true;
    f.write();
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1);
    std::string old_hf = read_file(f.path("terrain.hf"));
    std::string old_map = read_file(f.path("tilemap"));
    loaded.heights[0] = 99.0f;
    loaded.tilemap[0] = 2;
    // A directory already holding the temporary name cannot be opened for writing, which makes
    // just this one file fail.
    std::filesystem::create_directory(f.path("tilemap") + own_new); // the tile map cannot be written
    console_clear();
    EXPECT_EQ(ter_save(&loaded), 0);
    EXPECT_TRUE(console_has("Can't open 'tilemap'"));
    // The save is all or nothing. The height header could have been written, but it must stay as
    // it was because the tile map failed.
    EXPECT_EQ(read_file(f.path("terrain.hf")), old_hf);
    EXPECT_EQ(read_file(f.path("tilemap")), old_map);
    EXPECT_FALSE(std::filesystem::exists(f.path("terrain.png")));
    // The temporary files of the parts that could be written are removed as well.
    for (const char* name : {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm"})
        EXPECT_FALSE(std::filesystem::exists(f.path(name) + own_new)) << name;
    ter_free(&loaded);
    ASSERT_EQ(ter_load(&loaded, folder.c_str(), TER_METHOD_SOFTWARE), 1); // still the old ground
    // The dug height of 99 existed only in memory, so the reload gives the height of the original
    // sample.
    EXPECT_FLOAT_EQ(loaded.heights[0], f.height_of(0));
}

TEST_F(TerrainFiles, MethodChoice)
{
    track_fixture f(folder);
    f.write();
    struct row {
        int32_t asked, got;
        const char* message;
    };
    // a driver without framebuffer objects: method 3 falls back to 1, not 2
    gl_capabilities saved = gl_caps;
    gl_caps.has_framebuffer_object = 0;
    // Besides the fallback, the last row asks for 0, which is no valid method and also ends up as
    // the software one.
    const row rows[] = {
        {TER_METHOD_SOFTWARE, TER_METHOD_SOFTWARE, "Terrain texture rendering with TexSubImage"},
        {TER_METHOD_COPY, TER_METHOD_COPY, "Terrain texture rendering with CopyTexSubImage"},
        {TER_METHOD_FBO, TER_METHOD_SOFTWARE, "Terrain texture rendering with TexSubImage"},
        {0, TER_METHOD_SOFTWARE, "Terrain texture rendering with TexSubImage"},
    };
    for (const row& r : rows) {
        console_clear();
        ASSERT_EQ(ter_load(&loaded, folder.c_str(), r.asked), 1);
        EXPECT_EQ(loaded.texture_method, r.got) << r.asked;
        EXPECT_TRUE(console_has(r.message)) << r.asked;
        EXPECT_LE(loaded.tile_texels, 256);
        // Follows the method actually chosen, not the one asked for, so the row that falls back
        // expects 0 as well.
        EXPECT_EQ(loaded.low_detail_blocks, r.got == TER_METHOD_SOFTWARE ? 0 : 1);
        ter_free(&loaded);
    }
    // The capability record is global, so the real values return for the tests that follow.
    gl_caps = saved;
}

// No load has run here, so the record has no heights to write and the save must report failure.
TEST_F(TerrainFiles, SaveWithoutATerrainFails) { EXPECT_EQ(ter_save(&loaded), 0); }

} // namespace
