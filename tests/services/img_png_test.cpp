// PNG reading and writing: files from an independent encoder, the game's own writers checked by an
// independent decoder, the mip tags, 16-bit grey, the RGBA loader and damaged files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "services/img.h"
#include "tests/services/img_files.h"

namespace {

// Pixel formulas shared with png_fixtures.py.
uint8_t chan(int x, int y, int c) { return (uint8_t)((x * 37 + y * 11 + c * 67) & 255); }
uint8_t alpha(int x, int y) { return (uint8_t)((x * 5 + y * 29 + 3) & 255); }
uint8_t grey(int x, int y) { return (uint8_t)((x * 13 + y * 7) & 255); }
// The high and low bytes differ for most pixels, so a byte swap shows: x = 1, y = 0 gives 4100,
// which is 0x1004.
uint16_t grey16(int x, int y) { return (uint16_t)((x * 4099 + y * 257 + 1) & 0xFFFF); }
// An odd width makes packed rows end inside a byte: nine 1-bit pixels need two bytes, with seven
// bits unused.
const int W = 9, H = 7;

std::string script() { return std::string(SKARVEL_SOURCE_DIR) + "/tests/services/png_fixtures.py"; }

class ImgPng : public ::testing::Test {
protected:
    // One folder serves the whole suite, so the fixtures are made once. Files written by one test
    // stay there for the next, so new names must not clash with the fixtures.
    static img_scratch* scratch;
    static void SetUpTestSuite()
    {
        scratch = new img_scratch;
        std::string cmd = "python3 '" + script() + "' make '" + scratch->dir + "'";
        // Needs python3 on the path. Without the fixtures the read tests have nothing to work on,
        // so a failed script is fatal here.
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    }
    static void TearDownTestSuite() { delete scratch; }
    static std::string file(const char* name) { return scratch->path(name); }
};
img_scratch* ImgPng::scratch = nullptr;

struct picture {
    int ok = 0;
    uint8_t* pixels = nullptr;
    // A value of -7 is no possible size, so a test can tell that a failed read left the outputs
    // alone.
    int32_t w = -7, h = -7, depth = -7;
    // The caller owns the buffer the reader hands over; after a failed read it is null and free
    // does nothing.
    ~picture() { free(pixels); }
    // Offsets and counts are in bytes and are not checked, so the range must lie inside the chain
    // that was read.
    std::vector<uint8_t> bytes(size_t from, size_t count) const
    {
        return std::vector<uint8_t>(pixels + from, pixels + from + count);
    }
    std::vector<uint8_t> level0() const { return bytes(0, (size_t)w * h * depth); }
};

picture read_png(const std::string& path)
{
    picture p;
    p.ok = img_read_png(path.c_str(), &p.pixels, &p.w, &p.h, &p.depth);
    return p;
}

// Calls f with the channel innermost and the row outermost, the byte order of level 0.
template <typename F> std::vector<uint8_t> make(int w, int h, int depth, F f)
{
    std::vector<uint8_t> v;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < depth; c++) v.push_back(f(x, y, c));
    return v;
}

// Grey files are expected as three equal channels, or four when they carry alpha, and a palette
// with transparency also becomes four. 16-bit grey keeps its high byte: sample 4100 reads as 16.
TEST_F(ImgPng, ReadsEveryColourTypeFromAnOutsideEncoder)
{
    const uint8_t palette[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}, {10, 20, 30, 255}};
    struct Case {
        const char* name;
        int depth;
        std::vector<uint8_t> level0;
    } cases[] = {
        {"rgb8.png", 3, make(W, H, 3, [](int x, int y, int c) { return chan(x, y, c); })},
        {"rgb8_adam7.png", 3, make(W, H, 3, [](int x, int y, int c) { return chan(x, y, c); })},
        {"rgba8.png", 4, make(W, H, 4, [](int x, int y, int c) { return c < 3 ? chan(x, y, c) : alpha(x, y); })},
        {"grey8.png", 3, make(W, H, 3, [](int x, int y, int) { return grey(x, y); })},
        {"grey1.png", 3, make(W, H, 3, [](int x, int y, int) { return (uint8_t)((x + y) & 1 ? 255 : 0); })},
        {"greyalpha8.png", 4, make(W, H, 4, [](int x, int y, int c) { return c < 3 ? grey(x, y) : alpha(x, y); })},
        {"palette2_trns.png", 4, make(W, H, 4, [&](int x, int y, int c) { return palette[(x + y) % 4][c]; })},
        {"rgba16.png", 4, make(W, H, 4, [](int x, int y, int c) { return c < 3 ? chan(x, y, c) : alpha(x, y); })},
        {"grey16.png", 3, make(W, H, 3, [](int x, int y, int) { return (uint8_t)(grey16(x, y) >> 8); })},
    };
    for (const Case& c : cases) {
        picture p = read_png(file(c.name));
        // The checks that follow read through pixels, so a failed read must end the test here.
        ASSERT_EQ(p.ok, 1) << c.name;
        EXPECT_EQ(p.w, W) << c.name;
        EXPECT_EQ(p.h, H) << c.name;
        // Also fatal, because the depth sets how many bytes the comparisons below take from the
        // buffer.
        ASSERT_EQ(p.depth, c.depth) << c.name;
        EXPECT_EQ(p.level0(), c.level0) << c.name;
        // The whole chain follows level 0 by the mean rule.
        std::vector<uint8_t> chain(img_chain_bytes(W, H, c.depth));
        memcpy(chain.data(), c.level0.data(), c.level0.size());
        // The expected chain is built from the expected level 0, not from the pixels that were
        // read. The rules of the builder itself are checked by hand in the ImgMip tests.
        img_build_mips_flags(chain.data(), W, H, c.depth, 0);
        EXPECT_EQ(p.bytes(0, chain.size()), chain) << c.name;
    }
}

// A tag placed after the image data still has to count, so the reader cannot choose the alpha rule
// until it has gone through the later chunks.
TEST_F(ImgPng, MaxAlphaTagInAnyTextChunk)
{
    struct Case {
        const char* name;
        uint8_t level1_alpha;
    } cases[] = {
        {"tag_second_text.png", 255},
        {"tag_after_idat.png", 255},
        {"tag_none.png", 127},
    };
    for (const Case& c : cases) {
        picture p = read_png(file(c.name));
        ASSERT_EQ(p.ok, 1) << c.name;
        ASSERT_EQ(p.depth, 4);
        // Level 0 is 4 x 4, so pixels 16 to 19 form the 2 x 2 level and pixel 20 is the 1 x 1. Two
        // opaque and two clear sources give 510 / 4 = 127 by the mean rule.
        for (int i = 0; i < 4; i++) EXPECT_EQ(p.pixels[(16 + i) * 4 + 3], c.level1_alpha) << c.name << " pixel " << i;
        EXPECT_EQ(p.pixels[20 * 4 + 3], c.level1_alpha) << c.name << " 1 x 1";
    }
}

TEST_F(ImgPng, CustomMipLevelsComeFromTheirBlocks)
{
    // Level origins in the stored picture; each stored pixel carries its (x, y) in R and G.
    struct Case {
        const char* name;
        int side, depth;
        // Level 0 is the square at the top and the smaller levels are packed below it, so the
        // stored height is one and a half times the width: 64 + 32 = 96. The reader must report
        // the square, 64 x 64, and not the stored size.
        std::vector<std::pair<int, int>> origins;
    } cases[] = {
        {"custom_64x96.png", 64, 3, {{0, 0}, {0, 64}, {32, 64}, {32, 80}, {32, 88}, {32, 92}, {32, 94}}},
        // The max-alpha tag does not touch hand-made levels.
        {"custom_max_8x12.png", 8, 4, {{0, 0}, {0, 8}, {4, 8}, {4, 10}}},
    };
    for (const Case& c : cases) {
        picture p = read_png(file(c.name));
        ASSERT_EQ(p.ok, 1) << c.name;
        ASSERT_EQ(p.w, c.side);
        ASSERT_EQ(p.h, c.side);
        ASSERT_EQ(p.depth, c.depth);
        // Runs on through all levels without a reset, so a gap or a wrong order between levels
        // shows as a mismatch.
        size_t at = 0;
        int side = c.side;
        for (size_t level = 0; level < c.origins.size(); level++, side /= 2)
            for (int y = 0; y < side; y++)
                for (int x = 0; x < side; x++, at += c.depth) {
                    // A stored pixel carries its own position, so the value names the place it was
                    // copied from. Level 2 of the first file must start with 32, 64.
                    ASSERT_EQ(p.pixels[at], c.origins[level].first + x) << c.name << " level " << level;
                    ASSERT_EQ(p.pixels[at + 1], c.origins[level].second + y) << c.name << " level " << level;
                    ASSERT_EQ(p.pixels[at + 2], c.depth == 3 ? 7 : 0);
                    if (c.depth == 4) {
                        ASSERT_EQ(p.pixels[at + 3], 255);
                    }
                }
        // For side 64 the chain has 5461 pixels, so the walk must end at byte 16383.
        EXPECT_EQ(at, img_chain_bytes(c.side, c.side, c.depth)) << c.name;
    }
}

TEST_F(ImgPng, CustomMipWithBadHeightKeepsStoredSize)
{
    // A moved position shows that the warning is new and not one left by an earlier test.
    int32_t before = con_ring.next_line;
    picture p = read_png(file("custom_64x100.png"));
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.w, 64);
    // A width of 64 would need a height of 96 for hand-made levels. With 100 the picture is kept
    // whole as an ordinary one.
    EXPECT_EQ(p.h, 100);
    EXPECT_NE(con_ring.next_line, before);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(img_last_console_line().rfind("Warning: Invalid height for custom MIP map in '", 0), 0u);
    // Its levels are computed, not left undefined: 32 x 50 level's first pixel means (0..1, 0..1).
    EXPECT_EQ(p.bytes(64 * 100 * 3, 3), (std::vector<uint8_t>{0, 0, 7}));
    // The second pixel covers x 2 to 3 and y 0 to 1: red is (2 + 3 + 2 + 3) / 4 = 2 and green is 2
    // / 4 = 0, both truncated.
    EXPECT_EQ(p.bytes(64 * 100 * 3 + 3, 3), (std::vector<uint8_t>{2, 0, 7}));
}

TEST_F(ImgPng, CustomMipLevelsOutsideThePictureAreRefused)
{
    int32_t before = con_ring.next_line;
    picture p = read_png(file("custom_1x96.png"));
    // A wrong height above falls back to computed levels, but this picture is refused outright,
    // with a warning and no buffer.
    EXPECT_EQ(p.ok, 0);
    EXPECT_EQ(p.pixels, nullptr);
    EXPECT_NE(con_ring.next_line, before);
    EXPECT_EQ(img_last_console_line().rfind("Warning: ", 0), 0u);
}

TEST_F(ImgPng, DamagedOrForeignFilesGiveNothing)
{
    const char* names[] = {"truncated.png", "no_iend.png", "width0.png", "wide.png",        "huge_header.png",
                           "bad_crc.png",   "short.png",   "z7.png",     "no_such_file.png"};
    for (const char* name : names) {
        picture p = read_png(file(name));
        EXPECT_EQ(p.ok, 0) << name;
        EXPECT_EQ(p.pixels, nullptr) << name;
        // The width must keep its starting value: outputs are set only on success.
        EXPECT_EQ(p.w, -7) << name;
        // The 16-bit reader gets the same files and must also leave its pointer null, which is why
        // nothing is freed here.
        uint16_t* samples = nullptr;
        int32_t w = -7, h = -7;
        EXPECT_EQ(img_read_png16(file(name).c_str(), &samples, &w, &h), 0) << name;
        EXPECT_EQ(samples, nullptr) << name;
    }
}

// Owns the 16-bit samples as picture owns its bytes, with the same -7 starting sizes.
struct samples16 {
    int ok = 0;
    uint16_t* s = nullptr;
    int32_t w = -7, h = -7;
    ~samples16() { free(s); }
};

TEST_F(ImgPng, Grey16Reading)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; the palette is therefore
        // a static inside its lambda. Widening multiplies by 257, which repeats the byte in both
        // halves: 255 becomes 65535 and 60 becomes 15420.
        uint16_t (*expect)(int x, int y);
    } cases[] = {
        {"grey16.png", grey16},
        {"grey8.png", [](int x, int y) { return (uint16_t)(grey(x, y) * 257); }},
        {"greyish_rgba8.png", [](int x, int y) { return (uint16_t)(grey(x, y) * 257); }},
        {"grey1.png", [](int x, int y) { return (uint16_t)((x + y) & 1 ? 65535 : 0); }},
        {"greyish_palette_trns.png",
         [](int x, int y) {
             static const uint16_t grey_palette[4] = {0, 60, 200, 255};
             return (uint16_t)(grey_palette[(x + y) % 4] * 257);
         }},
    };
    for (const Case& c : cases) {
        samples16 r;
        r.ok = img_read_png16(file(c.name).c_str(), &r.s, &r.w, &r.h);
        ASSERT_EQ(r.ok, 1) << c.name;
        ASSERT_EQ(r.w, W);
        ASSERT_EQ(r.h, H);
        // Samples are expected row by row without padding, so (x, y) lies at y * W + x.
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) ASSERT_EQ(r.s[y * W + x], c.expect(x, y)) << c.name << " " << x << "," << y;
    }
}

TEST_F(ImgPng, Grey16WriteIsValidBigEndianAndRoundTrips)
{
    std::vector<uint16_t> samples;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) samples.push_back(grey16(x, y));
    std::string out = file("written16.png");
    ASSERT_EQ(img_write_png16(out.c_str(), samples.data(), W, H), 1);
    // A round trip alone would still pass if writer and reader swapped the bytes alike, so a
    // separate decoder looks at the file first.
    std::string cmd = "python3 '" + script() + "' check '" + out + "' grey16";
    EXPECT_EQ(system(cmd.c_str()), 0) << "an independent decoder disagrees";
    samples16 r;
    ASSERT_EQ(img_read_png16(out.c_str(), &r.s, &r.w, &r.h), 1);
    ASSERT_EQ(r.w, W);
    ASSERT_EQ(r.h, H);
    EXPECT_EQ(std::vector<uint16_t>(r.s, r.s + W * H), samples);
}

TEST_F(ImgPng, RgbWriteTurnsBottomFirstRowsUpright)
{
    // Memory row r holds picture row H - 1 - r, as a frame-buffer read-back does.
    std::vector<uint8_t> memory;
    // With seven rows, memory row 0 holds picture row 6 and memory row 6 holds picture row 0.
    for (int r = 0; r < H; r++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) memory.push_back(chan(x, H - 1 - r, c));
    std::string out = file("written_rgb.png");
    ASSERT_EQ(img_write_png_rgb(out.c_str(), memory.data(), W, H), 1);
    std::string cmd = "python3 '" + script() + "' check '" + out + "' rgb8";
    EXPECT_EQ(system(cmd.c_str()), 0) << "an independent decoder disagrees";
    picture p = read_png(out);
    ASSERT_EQ(p.ok, 1);
    ASSERT_EQ(p.depth, 3);
    // The expected picture is upright, so the writer must have reversed the row order.
    EXPECT_EQ(p.level0(), make(W, H, 3, [](int x, int y, int c) { return chan(x, y, c); }));

    // Two rows: memory row 0 black, row 1 white gives a white top row.
    std::vector<uint8_t> two(2 * 3, 0);
    two.insert(two.end(), 2 * 3, 255);
    // Uses the same path again, so the new file has to replace the 9 x 7 one.
    ASSERT_EQ(img_write_png_rgb(out.c_str(), two.data(), 2, 2), 1);
    picture q = read_png(out);
    ASSERT_EQ(q.ok, 1);
    // The first six bytes are the top row of two RGB pixels.
    EXPECT_EQ(q.bytes(0, 6), std::vector<uint8_t>(6, 255));
    EXPECT_EQ(q.bytes(6, 6), std::vector<uint8_t>(6, 0));
}

TEST_F(ImgPng, WritersReportFailure)
{
    uint16_t s[4] = {1, 2, 3, 4};
    uint8_t rgb[12] = {};
    // A plain file stands where a folder is needed, so opening a path beneath it fails, whatever
    // rights the user has.
    std::string blocker = scratch->write("plainfile", "x");
    std::string under_file = blocker + "/x.png";
    EXPECT_EQ(img_write_png16(under_file.c_str(), s, 2, 2), 0);
    EXPECT_EQ(img_write_png_rgb(under_file.c_str(), rgb, 2, 2), 0);
    // On Linux this device opens normally but refuses the data. Buffered output may meet the error
    // only when it is flushed or closed, so a writer that ignores those results would report
    // success.
    EXPECT_EQ(img_write_png16("/dev/full", s, 2, 2), 0) << "a full disk must not pass for success";
    EXPECT_EQ(img_write_png_rgb("/dev/full", rgb, 2, 2), 0);
    // A zero or negative side must be turned down as well.
    EXPECT_EQ(img_write_png16(file("zero.png").c_str(), s, 0, 2), 0);
    EXPECT_EQ(img_write_png_rgb(file("zero.png").c_str(), rgb, 2, -1), 0);
}

TEST_F(ImgPng, LoadRgbaFromPngOrZ)
{
    // RGB PNG: widened over the whole chain with alpha 255.
    picture rgb = read_png(file("rgb8.png"));
    ASSERT_EQ(rgb.ok, 1);
    picture p;
    ASSERT_EQ(img_load_rgba(file("rgb8.png").c_str(), &p.pixels, &p.w, &p.h), 1);
    // For 9 x 7 this is 63 + 12 + 2 + 1 = 78 pixels, so the loop covers the smaller levels too.
    size_t n = img_chain_pixels(W, H);
    for (size_t i = 0; i < n; i++) {
        ASSERT_EQ(p.bytes(i * 4, 3), rgb.bytes(i * 3, 3)) << i;
        ASSERT_EQ(p.pixels[i * 4 + 3], 255) << i;
    }
    picture rgba = read_png(file("rgba8.png"));
    picture q;
    ASSERT_EQ(img_load_rgba(file("rgba8.png").c_str(), &q.pixels, &q.w, &q.h), 1);
    // A file that already has alpha must come through unchanged, smaller levels included.
    EXPECT_EQ(q.bytes(0, n * 4), rgba.bytes(0, n * 4));

    // The PNG reader turns z7.png down in the test of damaged files, yet this loader must accept
    // it. The expected bytes are four per pixel, and alpha is taken as it stands, even 0.
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<uint8_t> level0;
    } cases[] = {
        {"z7.png", 2, 1, {1, 2, 3, 4, 6, 7, 8, 9}},
        {"z6.png", 1, 2, {9, 8, 7, 0, 10, 9, 8, 0}},
    };
    for (const Case& c : cases) {
        picture z;
        ASSERT_EQ(img_load_rgba(file(c.name).c_str(), &z.pixels, &z.w, &z.h), 1) << c.name;
        EXPECT_EQ(z.w, c.w);
        EXPECT_EQ(z.h, c.h);
        EXPECT_EQ(z.bytes(0, c.level0.size()), c.level0) << c.name;
    }
    for (const char* name : {"short.png", "truncated.png", "no_such_file.png"}) {
        picture z;
        EXPECT_EQ(img_load_rgba(file(name).c_str(), &z.pixels, &z.w, &z.h), 0) << name;
        // When no format fits, the pointer stays null and the caller has nothing to free.
        EXPECT_EQ(z.pixels, nullptr);
    }
}

} // namespace
