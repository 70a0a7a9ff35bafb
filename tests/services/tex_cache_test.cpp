/*
 * Drives the texture cache, animated textures, the image cache and number plates with a GL
 * context, and judges them by the texels read back, the globals they change and the lines they
 * log. The tests write small one-colour pictures and ask for them by path, so a colour tells which
 * file, frame or font was used. Generation, detail and debug level are shared globals; the base
 * fixture zeroes them before and after each test, and the animation and plate fixtures build on
 * it. Log checks consume what they read, so their order matters.
 */
#include "services/tex.h"
#include "services/img.h"
#include "services/font.h"
#include "common/globals.h"
#include "gl_test_window.h"
#include "gl_test_textures.h"
#include "vfs_fixture.h"
#include <gtest/gtest.h>
#include <png.h>
#include <cstring>
#include <string>
#include <vector>

// ---- picture files written by the tests ----

// A Z7 picture of one colour: the first residual is the colour, every prediction carries it on.
static std::string z7_file(int32_t width, int32_t height, const uint8_t rgba[4])
{
    std::string data = "Z7\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    // Four bytes per pixel, zeroed: a zero residual means the pixel equals its prediction. At
    // least one pixel is needed to hold the colour copied in next.
    std::string residuals(size_t(width) * height * 4, '\0');
    std::memcpy(residuals.data(), rgba, 4);
    return data + residuals;
}

static std::string p6_file(int32_t width, int32_t height, const uint8_t rgb[3])
{
    // The header of a binary PPM: size, then the largest sample value. Three bytes per pixel
    // follow, without alpha.
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int32_t i = 0; i < width * height; i++) data.append(reinterpret_cast<const char*>(rgb), 3);
    return data;
}

static void write_png(const std::string& path, int32_t width, int32_t height, const uint8_t* colour, int32_t depth)
{
    std::vector<uint8_t> pixels;
    // depth is the number of bytes taken from colour for each pixel, so a four-byte colour can
    // also be written as RGB with depth 3.
    for (int32_t i = 0; i < width * height; i++) pixels.insert(pixels.end(), colour, colour + depth);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = depth == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // A row stride of 0 means tightly packed rows. ASSERT needs a void function and leaves just
    // this helper, so the calling test runs on after a failure.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << path;
}

static const uint8_t red[4] = {255, 0, 0, 255};
static const uint8_t green[4] = {0, 255, 0, 255};
static const uint8_t blue[4] = {0, 0, 255, 255};

// The RGBA texels of one level of a texture.
static std::vector<uint8_t> texture_level(uint32_t tid, int32_t level)
{
    // Both stay 0 for a level the texture does not have, which gives an empty result that callers
    // can detect by its size.
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, tid);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> texels(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL converts to RGBA on reading, so a texture stored as RGB comes back with alpha 255.
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

static GLint texture_width(uint32_t tid, int32_t level = 0)
{
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, tid);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glBindTexture(GL_TEXTURE_2D, 0);
    return w;
}

static size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Moves on by one character after each match, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

class TexCache : public VfsRoot {
protected:
    std::string dir;
    // Length of the log up to which logged() has already read; later text is new.
    size_t log_mark = 0;

    void SetUp() override
    {
        VfsRoot::SetUp();
        // Without a window there is no GL context. A fatal failure in SetUp keeps the test body
        // from running.
        ASSERT_NE(gl_test_window(), nullptr);
        dir = root + "/pictures/";
        std::filesystem::create_directories(dir);
        texture_generation = 0;
        texture_detail = 0;
        debug_level = 0;
        // Skips the lines of earlier tests, which are in the same log.
        log_mark = gl_test_read_log().size();
    }

    void TearDown() override
    {
        // Reset here too, so tests outside this fixture do not inherit a changed generation,
        // detail or debug level.
        texture_generation = 0;
        texture_detail = 0;
        debug_level = 0;
        VfsRoot::TearDown();
    }

    // What was logged since the last call (or since the test began).
    std::string logged()
    {
        std::string all = gl_test_read_log();
        // substr throws when it starts past the end, so the mark is limited to the current length
        // in case the log has become shorter.
        std::string text = all.substr(std::min(log_mark, all.size()));
        log_mark = all.size();
        return text;
    }
};

// ---- the texture cache ----

TEST_F(TexCache, MissLoadsOnceAndHitReturnsTheSameTexture)
{
    std::string name = dir + "rock.png";
    write_file(name, z7_file(8, 8, red));
    // Zeroed so that the total afterwards is the size of this one load.
    texture_bytes = 0;
    uint32_t tid = tex_get(name.c_str());
    ASSERT_NE(tid, 0u);
    int32_t bytes = texture_bytes;
    EXPECT_EQ(size_t(bytes), img_chain_bytes(8, 8, 4));
    EXPECT_STREQ(tex_name_of(tid), name.c_str());
    std::filesystem::remove(name); // a hit never opens the file again
    EXPECT_EQ(tex_get(name.c_str()), tid);
    // A hit within the same generation adds nothing to the total.
    EXPECT_EQ(texture_bytes, bytes);
    EXPECT_EQ(texture_level(tid, 0)[0], 255);
    EXPECT_EQ(tex_name_of(tid + 1000), nullptr);
}

TEST_F(TexCache, FormatsByFirstWordNotByExtension)
{
    // In each case the extension disagrees with the content, so a loader that trusted the
    // extension would pick the wrong reader.
    struct format_case {
        const char* file;
        int kind; // 0 Z7, 1 P6, 2 PNG RGB, 3 PNG RGBA
        const uint8_t* colour;
    } cases[] = {
        {"z7.ppm", 0, red},
        {"p6.png", 1, green},
        {"rgb.ppm", 2, blue},
        {"rgba.z7", 3, green},
    };
    for (const format_case& c : cases) {
        std::string name = dir + c.file;
        if (c.kind == 0)
            write_file(name, z7_file(4, 4, c.colour));
        else if (c.kind == 1)
            write_file(name, p6_file(4, 4, c.colour));
        else
            write_png(name, 4, 4, c.colour, c.kind == 2 ? 3 : 4);
        uint32_t tid = tex_get(name.c_str());
        ASSERT_NE(tid, 0u) << c.file;
        std::vector<uint8_t> texels = texture_level(tid, 0);
        // Colour is compared apart from alpha, since two of the formats carry no alpha; the next
        // check expects 255 for these as well.
        EXPECT_EQ(0, std::memcmp(texels.data(), c.colour, 3)) << c.file;
        EXPECT_EQ(texels[3], 255) << c.file;
    }
}

TEST_F(TexCache, CaseMismatchIsServedFromTheCacheWithAWarningEveryTime)
{
    std::string name = dir + "foo.png";
    std::string upper = dir + "FOO.png";
    write_png(name, 4, 4, red, 3);
    uint32_t tid = tex_get(name.c_str());
    ASSERT_NE(tid, 0u);
    // This call also consumes the log of the first load, so each count in the loop covers one
    // lookup.
    EXPECT_EQ(logged().find("case mismatch"), std::string::npos);
    // No FOO.png exists: only the cache can answer.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(tex_get(upper.c_str()), tid);
        EXPECT_EQ(count_of(logged(), "Warning: case mismatch on '" + upper + "'"), 1u);
    }
    // The exact name matches without a warning, and the key stays the first name asked for.
    EXPECT_EQ(tex_get(name.c_str()), tid);
    EXPECT_EQ(logged().find("case mismatch"), std::string::npos);
    EXPECT_STREQ(tex_name_of(tid), name.c_str());
}

TEST_F(TexCache, BangKeepsFullResolutionAndIsNotPartOfTheKey)
{
    // With this detail level a 256-wide picture is stored 128 wide unless its name starts with
    // "!".
    texture_detail = 1;
    std::string full_first = dir + "full.png", reduced_first = dir + "reduced.png";
    write_png(full_first, 256, 256, red, 3);
    write_png(reduced_first, 256, 256, green, 3);

    // The first request has the "!" and the next one does not, yet both must reach the same
    // texture, listed under the plain name.
    uint32_t a = tex_get(("!" + full_first).c_str());
    ASSERT_NE(a, 0u);
    EXPECT_EQ(texture_width(a), 256);
    EXPECT_EQ(tex_get(full_first.c_str()), a);
    EXPECT_STREQ(tex_name_of(a), full_first.c_str());

    uint32_t b = tex_get(reduced_first.c_str());
    ASSERT_NE(b, 0u);
    EXPECT_EQ(texture_width(b), 128);
    // The first request fixes the size: a "!" on a texture already cached reduced is a plain hit
    // and does not reload it at 256.
    EXPECT_EQ(tex_get(("!" + reduced_first).c_str()), b);
    EXPECT_EQ(texture_width(b), 128);
}

TEST_F(TexCache, RepeatFlagsFromTheName)
{
    // "-repeat" repeats both ways, "-hrepeat" along S and "-vrepeat" along T; without one of these
    // the edges are clamped. The marker counts when a dot follows it, so "banner-hrepeat" without
    // an extension is clamped.
    struct repeat_case {
        const char* file;
        GLint wrap_s, wrap_t;
    } cases[] = {
        {"grass-repeat.png", GL_REPEAT, GL_REPEAT},
        {"fence-hrepeat.png", GL_REPEAT, GL_CLAMP_TO_EDGE},
        {"pole-vrepeat.png", GL_CLAMP_TO_EDGE, GL_REPEAT},
        {"banner-hrepeat", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}, // no dot behind it
        {"rock.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
    };
    for (const repeat_case& c : cases) {
        std::string name = dir + c.file;
        write_png(name, 4, 4, blue, 3);
        uint32_t tid = tex_get(name.c_str());
        ASSERT_NE(tid, 0u) << c.file;
        EXPECT_EQ(gl_test_tex_parameter(tid, GL_TEXTURE_WRAP_S), c.wrap_s) << c.file;
        EXPECT_EQ(gl_test_tex_parameter(tid, GL_TEXTURE_WRAP_T), c.wrap_t) << c.file;
    }
}

TEST_F(TexCache, NonPowerOfTwoWarnsOnceAndIsScaledUp)
{
    std::string name = dir + "odd.png";
    write_png(name, 100, 100, red, 3);
    uint32_t tid = tex_get(name.c_str());
    ASSERT_NE(tid, 0u);
    // 100 is raised to the next power of two, 128.
    EXPECT_EQ(texture_width(tid), 128);
    EXPECT_EQ(tex_get(name.c_str()), tid);
    // The log covers both requests, so a count of one shows that the hit did not warn again.
    EXPECT_EQ(count_of(logged(), "Warning: Non power of 2 texture '" + name + "'"), 1u);
}

TEST_F(TexCache, MissingAndUnreadableFilesAreNotCached)
{
    std::string missing = dir + "later.png";
    // The message for a missing file appears at debug level 1; at 0 the same request fails without
    // it.
    debug_level = 1;
    EXPECT_EQ(tex_get(missing.c_str()), 0u);
    EXPECT_NE(logged().find("Can't open texture \"" + missing + "\""), std::string::npos);
    debug_level = 0;
    EXPECT_EQ(tex_get(missing.c_str()), 0u);
    EXPECT_EQ(logged().find("Can't open texture"), std::string::npos);

    std::string empty = dir + "empty.png", junk = dir + "junk.png";
    // These files do open but hold no known format, a different failure from the missing file
    // above.
    write_file(empty, "");
    write_file(junk, "JUNK 1 2 3\n");
    EXPECT_EQ(tex_get(empty.c_str()), 0u);
    EXPECT_EQ(tex_get(junk.c_str()), 0u);

    // Nothing was remembered: once the files are good, they load.
    write_png(missing, 4, 4, red, 3);
    write_png(empty, 4, 4, green, 3);
    uint32_t a = tex_get(missing.c_str()), b = tex_get(empty.c_str());
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_STREQ(tex_name_of(a), missing.c_str());
    EXPECT_STREQ(tex_name_of(b), empty.c_str());
}

TEST_F(TexCache, PurgeRemovesExactlyWhatTheNewGenerationDidNotStamp)
{
    const char* files[] = {"permanent.png", "kept.png",        "dropped.png",
                           "kept_img.png",  "dropped_img.png", "perm_img.png"};
    for (const char* f : files) write_png(dir + f, 8, 8, red, 3);
    // Returns a temporary string. Its c_str() is valid until the end of the full expression, long
    // enough for each call below.
    auto path = [&](const char* f) { return dir + f; };
    int32_t w, h;

    // Entries first loaded in generation 0 are permanent: the purges below leave them alone
    // whatever the current generation is.
    texture_generation = 0;
    uint32_t permanent = tex_get(path("permanent.png").c_str());
    uint8_t* perm_img = nullptr;
    ASSERT_TRUE(img_get(path("perm_img.png").c_str(), &perm_img, &w, &h));

    // These four entries are stamped with generation 1 and survive a later purge if they are asked
    // for again first.
    texture_generation = 1;
    uint32_t kept = tex_get(path("kept.png").c_str());
    uint32_t dropped = tex_get(path("dropped.png").c_str());
    uint8_t *kept_img = nullptr, *dropped_img = nullptr;
    ASSERT_TRUE(img_get(path("kept_img.png").c_str(), &kept_img, &w, &h));
    ASSERT_TRUE(img_get(path("dropped_img.png").c_str(), &dropped_img, &w, &h));
    ASSERT_TRUE(permanent && kept && dropped);

    // The next track load: re-used textures count again, permanent ones never.
    texture_generation = 2;
    texture_bytes = 0;
    EXPECT_EQ(tex_get(path("kept.png").c_str()), kept);
    // The first hit in a new generation stamps the texture and adds its size again, so the total
    // describes what the new track uses.
    EXPECT_EQ(size_t(texture_bytes), img_chain_bytes(8, 8, 3));
    EXPECT_EQ(tex_get(path("permanent.png").c_str()), permanent);
    EXPECT_EQ(tex_get(path("kept.png").c_str()), kept);
    // Neither the permanent texture nor the second request for the kept one has added to the
    // total.
    EXPECT_EQ(size_t(texture_bytes), img_chain_bytes(8, 8, 3));
    uint8_t* again = nullptr;
    // Asking for the image stamps it as tex_get does for a texture; without this call the purge
    // would drop it.
    ASSERT_TRUE(img_get(path("kept_img.png").c_str(), &again, &w, &h));
    EXPECT_EQ(again, kept_img);
    ASSERT_TRUE(img_get(path("perm_img.png").c_str(), &again, &w, &h));

    // The deletion lines checked below are requested through the debug level.
    debug_level = 1;
    tex_purge_unused();
    std::string log = logged();
    EXPECT_NE(log.find("deleting tid " + std::to_string(dropped) + " (" + path("dropped.png") + ")"),
              std::string::npos);
    EXPECT_NE(log.find("deleting image " + path("dropped_img.png")), std::string::npos);
    for (const char* f : {"/kept.png", "/permanent.png", "/kept_img.png", "/perm_img.png"})
        EXPECT_EQ(log.find(f), std::string::npos) << f;
    EXPECT_EQ(tex_name_of(dropped), nullptr);
    // The GL texture itself must be gone, not just its cache entry.
    EXPECT_FALSE(glIsTexture(dropped));
    // The old pointer serves as a lookup key here; the pixels behind it are not read.
    EXPECT_EQ(img_name_of(dropped_img), nullptr);
    EXPECT_STREQ(tex_name_of(kept), path("kept.png").c_str());
    EXPECT_STREQ(tex_name_of(permanent), path("permanent.png").c_str());
    EXPECT_TRUE(glIsTexture(kept) && glIsTexture(permanent));
    EXPECT_STREQ(img_name_of(kept_img), path("kept_img.png").c_str());
    EXPECT_STREQ(img_name_of(perm_img), path("perm_img.png").c_str());

    // A race reset that loads nothing deletes nothing; the next track load without them does.
    tex_purge_unused();
    // The kept entries still carry generation 2, which is also the current one, so a second purge
    // finds nothing to remove.
    EXPECT_EQ(logged().find("kept"), std::string::npos);
    texture_generation = 3;
    // Nothing was requested in generation 3, so the entries stamped 2 go. The permanent ones stay,
    // although they too were requested in generation 2: a hit does not take away their status.
    tex_purge_unused();
    EXPECT_EQ(tex_name_of(kept), nullptr);
    EXPECT_EQ(img_name_of(kept_img), nullptr);
    EXPECT_STREQ(tex_name_of(permanent), path("permanent.png").c_str());
    EXPECT_STREQ(img_name_of(perm_img), path("perm_img.png").c_str());
    // The dropped file loads afresh.
    uint32_t reloaded = tex_get(path("dropped.png").c_str());
    EXPECT_NE(reloaded, 0u);
    EXPECT_STREQ(tex_name_of(reloaded), path("dropped.png").c_str());
}

// ---- animated textures ----

class TexAnim : public TexCache {
protected:
    // Frames 0 red (Z7), 1 green (PNG), 2 blue (Z7), all 8 x 4 RGBA.
    std::string sequence_file(const std::string& header, const std::string& sequence)
    {
        // Written with alpha because all frames must have the same depth as the Z7 frames, which
        // have four channels.
        write_png(dir + "green frame.png", 8, 4, green, 4);
        // The header holds the number of sequence entries, the number of frames, the ticks per
        // entry and the loop flag. The PNG line has a space inside the file name and extra ones
        // around it, so the reader must trim the ends and keep the middle.
        return "ANIM1\n" + header + "\n" + sequence + "\n" + z7_file(8, 4, red) + "\nPNG  " + dir +
            "green frame.png  \n" + z7_file(8, 4, blue) + "\n";
    }

    // The colour of the texture's first and last levels: 0 red, 1 green, 2 blue, -1 other.
    static int frame_colour(uint32_t tid)
    {
        // An 8 x 4 texture has levels 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so level 3 is a single texel.
        // Comparing it with the top level shows that a frame change replaces the small levels too.
        std::vector<uint8_t> top = texture_level(tid, 0), bottom = texture_level(tid, 3);
        if (bottom.size() != 4 || std::memcmp(top.data(), bottom.data(), 4) != 0) return -1;
        for (int f = 0; f < 3; f++)
            if (std::memcmp(top.data(), (f == 0 ? red : f == 1 ? green : blue), 4) == 0) return f;
        return -1;
    }
};

TEST_F(TexAnim, FramesFollowTheTickLoopedOrHeld)
{
    // Four entries of 32 ticks make a cycle of 128. Looped, tick 200 becomes 72, entry 2, frame 2;
    // tick 100000 becomes 32, entry 1, frame 1. Held, every tick from 96 on stays at the last
    // entry, frame 1.
    struct tick_case {
        int32_t tick;
        int frame_looped, frame_held;
    } cases[] = {
        {0, 0, 0},  {31, 0, 0},  {32, 1, 1},  {63, 1, 1},  {64, 2, 2},     {95, 2, 2},
        {96, 1, 1}, {127, 1, 1}, {128, 0, 1}, {200, 2, 1}, {100000, 1, 1}, {256, 0, 1},
    };
    std::string looped = dir + "flag.seq", held = dir + "held.seq";
    write_file(looped, sequence_file("4 3 32 1", "0 1 2 1"));
    write_file(held, sequence_file("4 3 32 0", "0 1 2 1"));
    uint32_t a = tex_get(looped.c_str()), b = tex_get(held.c_str());
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(texture_width(a), 8);
    // The texture shows the first entry as soon as it is loaded, before any update.
    EXPECT_EQ(frame_colour(a), 0);
    EXPECT_EQ(logged().find("Warning"), std::string::npos);
    for (const tick_case& c : cases) {
        tex_anim_update(c.tick);
        EXPECT_EQ(frame_colour(a), c.frame_looped) << "tick " << c.tick;
        EXPECT_EQ(frame_colour(b), c.frame_held) << "tick " << c.tick;
    }
    tex_anim_update(-1); // no race clock: nothing changes
    // Both still show what tick 256, the last case, left: frame 0 when looped and frame 1 when
    // held.
    EXPECT_EQ(frame_colour(a), 0);
    EXPECT_EQ(frame_colour(b), 1);
}

TEST_F(TexAnim, StartAndStop)
{
    std::string name = dir + "flag.seq";
    write_file(name, sequence_file("4 3 32 1", "0 1 2 1"));
    uint32_t tid = tex_get(name.c_str());
    ASSERT_NE(tid, 0u);
    // Without an explicit start the ticks count from 0, so 40 lies in entry 1, frame 1.
    tex_anim_update(40);
    ASSERT_EQ(frame_colour(tid), 1);

    tex_anim_start(tid, 500);
    tex_anim_update(499); // before the start counts as the start
    EXPECT_EQ(frame_colour(tid), 0);
    // 64 ticks after the start at 500 is entry 2, which is frame 2.
    tex_anim_update(500 + 64);
    EXPECT_EQ(frame_colour(tid), 2);

    tex_anim_stop(tid);
    // A running animation would go to entry 1 here, 32 ticks after its start, so staying on frame
    // 2 proves the stop.
    tex_anim_update(500 + 32);
    EXPECT_EQ(frame_colour(tid), 2);
    // Starting again after a stop resumes updates and moves the zero point to 700.
    tex_anim_start(tid, 700);
    tex_anim_update(700);
    EXPECT_EQ(frame_colour(tid), 0);
    tex_anim_update(732);
    EXPECT_EQ(frame_colour(tid), 1);

    tex_anim_start(tid + 1000, 0); // no animation with that texture: nothing
    tex_anim_stop(tid + 1000);
}

TEST_F(TexAnim, PurgedAnimationNoLongerTouchesItsOldTextureName)
{
    std::string name = dir + "gone.seq";
    // Two entries of one tick each, showing frames 0 and 2: the animation alternates red and blue
    // and does not use green.
    write_file(name, sequence_file("2 3 1 1", "0 2"));
    // A generation other than 0, since a texture loaded in 0 would be permanent and survive the
    // purge.
    texture_generation = 5;
    uint32_t tid = tex_get(name.c_str());
    ASSERT_NE(tid, 0u);
    texture_generation = 6;
    debug_level = 1;
    tex_purge_unused();
    std::string log = logged();
    EXPECT_NE(log.find("deleting tid " + std::to_string(tid)), std::string::npos);
    // The second line shows that the animation record was dropped along with its texture.
    EXPECT_NE(log.find("for tid " + std::to_string(tid)), std::string::npos);
    // A new texture may get the freed name; the animation must not draw into it.
    std::string still = dir + "still.png";
    write_png(still, 8, 4, green, 4);
    uint32_t other = tex_get(still.c_str());
    ASSERT_NE(other, 0u);
    // Four ticks would take a leftover animation through both of its colours twice. The new
    // texture is green, so any draw into it would show.
    for (int32_t tick = 0; tick < 4; tick++) tex_anim_update(tick);
    EXPECT_EQ(frame_colour(other), 1);
}

TEST_F(TexAnim, DamagedSequencesAreRefused)
{
    // One picture with the wrong depth and one with the wrong width, each used as a second frame
    // after a correct 8 x 4 RGBA frame.
    write_png(dir + "rgb.png", 8, 4, green, 3);
    write_png(dir + "big.png", 16, 4, green, 4);
    std::string red_frame = z7_file(8, 4, red);
    // The header cases lack a field, have a zero or negative value, or claim huge counts. Next
    // come frame indexes outside the frames present. The two silent cases end early: one lists two
    // of its three indexes, the other has one of its two frames. The rest fail inside a frame:
    // unequal size or depth, a width of 6, a missing picture, an unknown format or cut-off data.
    struct bad_case {
        std::string text;
        std::string message; // "" when the loader refuses silently
    } cases[] = {
        {"ANIM1\n2 1 32\n", "Bad header reading .seq"},
        {"ANIM1\n0 1 32 1\n" + red_frame, "Bad header reading .seq"},
        {"ANIM1\n1 0 32 1\n0\n", "Bad header reading .seq"},
        {"ANIM1\n1 1 0 1\n0\n" + red_frame, "Bad header reading .seq"},
        {"ANIM1\n1 1 -5 1\n0\n" + red_frame, "Bad header reading .seq"},
        {"ANIM1\n2000000000 1 32 1\n0\n" + red_frame, "Bad header reading .seq"},
        {"ANIM1\n1 100000 32 1\n0\n" + red_frame, "Bad header reading .seq"},
        {"ANIM1\n2 1 32 1\n0 1\n" + red_frame, "Bad frame index 1 reading .seq"},
        {"ANIM1\n2 1 32 1\n0 -1\n" + red_frame, "Bad frame index -1 reading .seq"},
        {"ANIM1\n3 1 32 1\n0 0\n", ""},
        {"ANIM1\n1 2 32 1\n0\n" + red_frame, ""},
        {"ANIM1\n1 2 32 1\n0\n" + red_frame + "\nPNG " + dir + "big.png\n", "Width/height mismatch reading .seq"},
        {"ANIM1\n1 2 32 1\n0\n" + red_frame + "\nPNG " + dir + "rgb.png\n", "Depth mismatch reading .seq"},
        {"ANIM1\n1 1 32 1\n0\n" + z7_file(6, 4, red), "Non power of 2 frame size reading .seq"},
        {"ANIM1\n1 3 32 1\n0\n" + red_frame + "\n" + red_frame + "\nPNG " + dir + "nothing.png\n",
         "Can't read " + dir + "nothing.png"},
        {"ANIM1\n1 2 32 1\n0\n" + red_frame + "\nJPEG x.jpg\n", "Error reading .seq frame 1"},
        {"ANIM1\n1 1 32 1\n0\nZ7\n8 x\n\x01\x02", "Error reading .seq frame 0"},
        {"ANIM1\n1 1 32 1\n0\nPNG", "EOF while reading .seq"},
    };
    int n = 0;
    for (const bad_case& c : cases) {
        // Each case has its own path, so no earlier result can answer for it.
        std::string name = dir + "bad" + std::to_string(n++) + ".seq";
        write_file(name, c.text);
        EXPECT_EQ(tex_get(name.c_str()), 0u) << name;
        // Taken once per case, so a message cannot be credited to the next one. For silent cases
        // the search for ".seq" would catch the loader's messages as well as any line naming the
        // file.
        std::string log = logged();
        if (!c.message.empty())
            EXPECT_NE(log.find(c.message), std::string::npos) << name << "\n" << log;
        else
            EXPECT_EQ(log.find(".seq"), std::string::npos) << name << "\n" << log;
    }
    tex_anim_update(1000); // nothing half-made was kept
}

// ---- the image cache ----

TEST_F(TexCache, ImageCacheWidensRgbAndSharesTheBuffer)
{
    std::string name = dir + "tile.ppm";
    // Three different values, so swapped channels would show up in the comparison.
    const uint8_t grey[3] = {90, 91, 92};
    write_file(name, p6_file(4, 2, grey));
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(img_get(name.c_str(), &pixels, &w, &h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    // The buffer holds the smaller levels behind the picture: 8 + 2 + 1 = 11 pixels for 4 x 2.
    // Each must have the same colour and an alpha of 255, which the file does not contain.
    for (size_t i = 0; i < img_chain_pixels(4, 2); i++) {
        const uint8_t expected[4] = {90, 91, 92, 255};
        ASSERT_EQ(0, std::memcmp(pixels + i * 4, expected, 4)) << "pixel " << i;
    }
    EXPECT_STREQ(img_name_of(pixels), name.c_str());
    uint8_t* again = nullptr;
    std::string upper = dir + "TILE.ppm";
    ASSERT_TRUE(img_get(upper.c_str(), &again, &w, &h));
    // Both requests return one buffer, so a caller that changes or frees it would affect the
    // others.
    EXPECT_EQ(again, pixels);
    EXPECT_EQ(count_of(logged(), "Warning: case mismatch on '" + upper + "'"), 1u);
    // The lookup takes the start of a buffer; the address of its second pixel finds nothing.
    EXPECT_EQ(img_name_of(pixels + 4), nullptr);
}

TEST_F(TexCache, ImageCacheDetailScalingAndRefusals)
{
    // A 256 x 256 picture is stored as 128 x 128 at this detail level, while the "!" request below
    // keeps 256.
    texture_detail = 2;
    std::string big = dir + "big.png", bang = dir + "bang.png", odd = dir + "odd.z7";
    write_png(big, 256, 256, red, 4);
    write_png(bang, 256, 256, green, 4);
    write_file(odd, z7_file(100, 60, blue));
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(img_get(big.c_str(), &pixels, &w, &h));
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    EXPECT_EQ(0, std::memcmp(pixels, red, 4));
    ASSERT_TRUE(img_get(("!" + bang).c_str(), &pixels, &w, &h));
    EXPECT_EQ(w, 256);
    EXPECT_STREQ(img_name_of(pixels), bang.c_str());
    ASSERT_TRUE(img_get(odd.c_str(), &pixels, &w, &h));
    // Each side goes to its own next power of two: 100 to 128 and 60 to 64.
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    // The last pixel of the top level, number 128 * 64 - 1 = 8191, shows that scaling filled the
    // whole picture.
    EXPECT_EQ(0, std::memcmp(pixels + (size_t(w) * h - 1) * 4, blue, 4));

    std::string seq = dir + "flag.seq", empty = dir + "empty.png";
    // A well-formed one-frame sequence, so the refusal comes from the image cache not taking
    // animations rather than from damage.
    write_file(seq, "ANIM1\n1 1 32 1\n0\n" + z7_file(8, 4, red));
    write_file(empty, "");
    EXPECT_FALSE(img_get(seq.c_str(), &pixels, &w, &h));
    EXPECT_FALSE(img_get(empty.c_str(), &pixels, &w, &h));
    debug_level = 1;
    EXPECT_FALSE(img_get((dir + "none.png").c_str(), &pixels, &w, &h));
    EXPECT_NE(logged().find("Can't open texture \"" + dir + "none.png\""), std::string::npos);
}

// ---- number plates ----

// A digit sheet of ten cells of the given width, 32 high: separator pixels on the top line,
// each cell's inside filled with the glyph colour.
static uint8_t* digit_sheet(int32_t cell, const uint8_t glyph[4])
{
    static const uint8_t separator[4] = {255, 0, 255, 255};
    int32_t width = cell * 10, height = 32;
    uint8_t* pixels = img_alloc_chain(width, height, 4);
    // Clears the top level to transparent black, so whatever is not filled below stays clear.
    std::memset(pixels, 0, size_t(width) * height * 4);
    for (int32_t i = 0; i < 10; i++) {
        std::memcpy(pixels + i * cell * 4, separator, 4);
        // Starts one pixel down and one to the right, so a cell keeps an empty top row and left
        // column. A 16-wide cell has 15 x 31 filled pixels.
        for (int32_t y = 1; y < height; y++)
            for (int32_t x = i * cell + 1; x < (i + 1) * cell; x++) std::memcpy(pixels + (y * width + x) * 4, glyph, 4);
    }
    return pixels;
}

// Sets up normal digits 16 wide in white and condensed digits 8 wide in green, so the colour on a
// plate tells which font was chosen.
class TexText : public TexCache {
protected:
    void SetUp() override
    {
        TexCache::SetUp();
        // Ten cells of 16 make the 160 columns passed here; the condensed sheet below has ten of
        // 8, which is 80.
        font_cut(&numbers_font, digit_sheet(16, white_opaque), 160, 32, "0123456789");
        font_cut(&numbers_condensed_font, digit_sheet(8, green), 80, 32, "0123456789");
    }
    void TearDown() override
    {
        // The fonts are globals, so they are cleared before the base fixture finishes and do not
        // reach another test.
        font_clear(&numbers_font);
        font_clear(&numbers_condensed_font);
        TexCache::TearDown();
    }
    static constexpr uint8_t white_opaque[4] = {255, 255, 255, 255};

    // Every level's outer ring is transparent white.
    static void expect_clear_ring(uint32_t tid)
    {
        // Sides run from 128 down to 1, which is eight levels, 0 to 7. The smallest is a single
        // texel and all ring, so it must be clear as well.
        for (int32_t level = 0, side = 128; side >= 1; level++, side /= 2) {
            std::vector<uint8_t> t = texture_level(tid, level);
            ASSERT_EQ(t.size(), size_t(side) * side * 4);
            // The four indexes are the top row, bottom row, left column and right column. For side
            // 128 and i = 5 they are 5, 16261, 640 and 767.
            for (int32_t i = 0; i < side; i++)
                for (int32_t at : {i, (side - 1) * side + i, i * side, i * side + side - 1}) {
                    const uint8_t clear[4] = {255, 255, 255, 0};
                    ASSERT_EQ(0, std::memcmp(t.data() + at * 4, clear, 4)) << "level " << level << " texel " << at;
                }
        }
    }
};

TEST_F(TexText, PlateSizedDrawnAndFadedAtTheEdge)
{
    texture_bytes = 0;
    uint32_t tid = tex_from_text("12", 128, 128);
    ASSERT_NE(tid, 0u);
    // The levels hold 16384 + 4096 + ... + 1 = 21845 texels of four bytes each.
    EXPECT_EQ(texture_bytes, 87380); // the 128 x 128 chain, RGBA
    EXPECT_EQ(texture_width(tid), 128);
    EXPECT_EQ(gl_test_tex_parameter(tid, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(gl_test_tex_parameter(tid, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(tex_name_of(tid), nullptr); // not cached
    std::vector<uint8_t> t = texture_level(tid, 0);
    // "12" is 32 x 32, centred: cells from (48, 48); inside a cell opaque white, outside clear.
    const uint8_t white[4] = {255, 255, 255, 255}, clear[4] = {255, 255, 255, 0};
    // A texel is found at (row * 128 + column) * 4. The text covers 48 to 79 in both directions:
    // (60, 50) lies inside the first glyph, (79, 79) is its last filled corner, and columns 47 and
    // 80 are just outside.
    EXPECT_EQ(0, std::memcmp(t.data() + (60 * 128 + 50) * 4, white, 4));
    EXPECT_EQ(0, std::memcmp(t.data() + (79 * 128 + 79) * 4, white, 4));
    EXPECT_EQ(0, std::memcmp(t.data() + (60 * 128 + 47) * 4, clear, 4));
    EXPECT_EQ(0, std::memcmp(t.data() + (60 * 128 + 80) * 4, clear, 4));
    EXPECT_EQ(0, std::memcmp(t.data() + (60 * 128 + 64) * 4, clear, 4)); // second cell's left column
    expect_clear_ring(tid);
    // A plate has no cache entry that a purge could find, so whoever asked for it must delete it.
    GLuint name = tid;
    glDeleteTextures(1, &name);
}

TEST_F(TexText, CondensedDigitsWhenTooWideAndEmptyIsClear)
{
    // 144 equals 9/8 of 128 and still gets the normal digits. It starts at -8, so plate column 1
    // is text column 9, inside the first glyph. The condensed text starts at 64 - 40 = 24, and the
    // + 1 steps over the glyph's empty left column.
    struct plate_case {
        const char* text;
        int32_t x; // a column inside the first glyph, row 60
        const uint8_t* colour;
    } cases[] = {
        {"123456789", 1, white_opaque},     // 144 wide (from -8): not above 9/8 of 128
        {"1234567890", 64 - 40 + 1, green}, // 160 wide: the condensed digits, 80 wide
    };
    for (const plate_case& c : cases) {
        uint32_t tid = tex_from_text(c.text, 128, 128);
        ASSERT_NE(tid, 0u);
        std::vector<uint8_t> t = texture_level(tid, 0);
        EXPECT_EQ(0, std::memcmp(t.data() + (60 * 128 + c.x) * 4, c.colour, 4)) << c.text;
        // Most telling for the 144-wide text: it runs past both sides of the plate, yet the ring
        // must still be clear.
        expect_clear_ring(tid);
        GLuint name = tid;
        glDeleteTextures(1, &name);
    }

    // Empty text still gives a real texture, transparent at all eight levels, and not 0.
    uint32_t tid = tex_from_text("", 128, 128);
    ASSERT_NE(tid, 0u);
    for (int32_t level = 0; level < 8; level++) {
        std::vector<uint8_t> t = texture_level(tid, level);
        for (size_t i = 0; i < t.size(); i += 4) ASSERT_EQ(t[i + 3], 0) << "level " << level;
    }
    GLuint name = tid;
    glDeleteTextures(1, &name);
    // A plate without width cannot be made, and 0 reports that no texture exists.
    EXPECT_EQ(tex_from_text("12", 0, 128), 0u);
}
