/*
 * Tests how a picture's mip chain is cut down, scaled to powers of two and given a border colour,
 * first on plain memory and then on textures read back from a real GL context. Test pictures come
 * from tex_test_chain as one block in which each level lies directly behind the one before, so an
 * expected level is found by adding up byte sizes. The GL tests need gl_test_window to succeed
 * before anything else, and those that check the size of an upload first zero the shared counter
 * texture_bytes.
 */
#include "services/tex.h"
#include "services/img.h"
#include "gl_test_window.h"
#include "gl_test_textures.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>

// A chain whose level-0 pixels differ from one another, with its mips built.
static uint8_t* tex_test_chain(int32_t width, int32_t height, int32_t depth)
{
    // The block has room for every level, not just level 0. The caller owns it and ends it with
    // std::free, or hands it to img_prepare and frees what that returns.
    uint8_t* pixels = img_alloc_chain(width, height, depth);
    // Steps of 7 per column, 13 per row and 50 per channel make a shifted row, column or channel
    // show up as different bytes: pixel (1, 0) starts with 7, pixel (0, 1) with 13. Sums above 255
    // wrap.
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            for (int32_t c = 0; c < depth; c++)
                pixels[(y * width + x) * depth + c] = uint8_t((x * 7 + y * 13 + c * 50) & 0xFF);
    // Alpha is made opaque over the pattern written above, before the mips are built.
    if (depth == 4)
        for (int32_t i = 0; i < width * height; i++) pixels[i * 4 + 3] = 255;
    // Runs last because the smaller levels are computed from level 0; later changes to level 0
    // would leave them stale.
    img_build_mips_flags(pixels, width, height, depth, 0);
    return pixels;
}

// A level is dropped only while detail allows it and both sides are at least 129. With detail 4,
// 1024 x 1024 goes to 512, 256 and 128 and stops there after three drops, while 256 x 64 loses
// none because of its short side. An odd side halves downwards, 129 to 64, and a detail of 0 or
// less drops nothing.
TEST(TexDetail, DropsOnlyWhileBothSidesAreAtLeast129)
{
    struct drop_case {
        int32_t width, height, detail;
        int32_t dropped, kept_width, kept_height;
    } cases[] = {
        {1024, 1024, 4, 3, 128, 128},   {256, 256, 2, 1, 128, 128},      {256, 64, 4, 0, 256, 64},
        {512, 256, 1, 1, 256, 128},     {512, 256, 4, 1, 256, 128},      {129, 129, 4, 1, 64, 64},
        {1024, 1024, 0, 0, 1024, 1024}, {1024, 1024, -1, 0, 1024, 1024}, {64, 64, 4, 0, 64, 64},
    };
    for (const drop_case& c : cases) {
        int32_t w = 0, h = 0;
        // Starts at -1 so that the rows without a drop prove that an offset of 0 is really
        // written.
        int64_t offset = -1;
        EXPECT_EQ(tex_drop_levels(c.width, c.height, 4, c.detail, &w, &h, &offset), c.dropped)
            << c.width << "x" << c.height << " detail " << c.detail;
        EXPECT_EQ(w, c.kept_width);
        EXPECT_EQ(h, c.kept_height);
        // The kept level starts right behind the dropped ones.
        int64_t expected = 0;
        // Adds the bytes of each dropped level, four per pixel. For 1024 x 1024 with three drops
        // that is (1048576 + 262144 + 65536) * 4 = 5505024.
        for (int32_t k = 0, lw = c.width, lh = c.height; k < c.dropped; k++, lw /= 2, lh /= 2)
            expected += int64_t(lw) * lh * 4;
        EXPECT_EQ(offset, expected);
    }
}

TEST(TexScale, PowersOfTwo)
{
    // Exact powers stay as they are, anything between goes up to the next one, and 0 gives 1.
    const int32_t sides[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {200, 256}, {256, 256}, {300, 512}, {513, 1024}};
    for (const auto& s : sides) EXPECT_EQ(tex_pow2_at_least(s[0]), s[1]) << s[0];
    // Zero passes as a power of two, whereas a negative number does not.
    EXPECT_TRUE(tex_is_pow2(0));
    EXPECT_TRUE(tex_is_pow2(1));
    EXPECT_TRUE(tex_is_pow2(64));
    EXPECT_FALSE(tex_is_pow2(96));
    EXPECT_FALSE(tex_is_pow2(-4));
}

TEST(TexScale, NearestTexelThenMeanMips)
{
    // 3 x 2 RGB, each pixel its own grey level: 4 x 2 takes columns 0, 0, 1, 2.
    uint8_t source[(6 + 1 + 1) * 3] = {};
    const uint8_t levels[6] = {10, 20, 30, 40, 50, 60};
    for (int i = 0; i < 6; i++) std::memset(source + i * 3, levels[i], 3);
    // The result is a new block holding the scaled level and its mips, which the test frees. Level
    // 0 has 4 * 2 = 8 pixels, so level 1 starts at pixel 8 and level 2 at pixel 10.
    uint8_t* scaled = tex_scale_chain(source, 3, 2, 3, 4, 2);
    const uint8_t expected[8] = {10, 10, 20, 30, 40, 40, 50, 60};
    for (int i = 0; i < 8; i++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(scaled[i * 3 + c], expected[i]) << "pixel " << i;
    // Level 1 (2 x 1): plain means of the 2 x 2 blocks; level 2 (1 x 1) their mean.
    EXPECT_EQ(scaled[8 * 3], (10 + 10 + 40 + 40) / 4);
    EXPECT_EQ(scaled[9 * 3], (20 + 30 + 50 + 60) / 4);
    // Built from the level 1 values 25 and 40: 65 / 2 is 32 in integers, so the mean has to round
    // down.
    EXPECT_EQ(scaled[10 * 3], (25 + 40) / 2);
    std::free(scaled);
}

TEST(TexBorder, MostFrequentEdgeColour)
{
    // 4 x 4 RGB: white edges but for one pixel; a red centre that must not count.
    std::vector<uint8_t> pixels(16 * 3, 255);
    // Pixels 5, 6, 9 and 10 are the inner 2 x 2 block. Clearing green and blue leaves them pure
    // red.
    for (int i : {5, 6, 9, 10}) {
        pixels[i * 3 + 1] = 0;
        pixels[i * 3 + 2] = 0;
    }
    // One corner becomes cyan, so the edge is not uniform and white has to win by count.
    pixels[0] = 0;
    // Presetting -1 shows that all four components are written, including the alpha of 0.
    float colour[4] = {-1, -1, -1, -1};
    tex_edge_colour(pixels.data(), 4, 4, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
    EXPECT_FLOAT_EQ(colour[2], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 0.0f);

    // Quantised to 8 levels: 128 -> 3/7, 254 -> 6/7; corners count for both their edges.
    std::vector<uint8_t> dark(9 * 3, 0);
    // The corners and the four edge middles are equally many. Only because each corner counts for
    // two edges does its colour win, 8 to 4, over black. The expected levels agree with rounding
    // down: 128 * 7 / 255 is 3.5 and gives 3, 254 * 7 / 255 is 6.97 and gives 6.
    for (int i : {0, 2, 6, 8}) {
        dark[i * 3 + 0] = 128;
        dark[i * 3 + 2] = 254;
    }
    tex_edge_colour(dark.data(), 3, 3, colour);
    EXPECT_FLOAT_EQ(colour[0], 3.0f / 7.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.0f);
    EXPECT_FLOAT_EQ(colour[2], 6.0f / 7.0f);
}

// Detail 4 would permit drops, but 64 is below the limit of 129 and already a power of two, so the
// same block comes back.
TEST(TexPrepare, SmallPowerOfTwoImageIsUntouched)
{
    uint8_t* pixels = tex_test_chain(64, 64, 4);
    // The copy is needed because the result is the input block itself; comparing the two pointers'
    // contents would prove nothing.
    std::vector<uint8_t> copy(pixels, pixels + img_chain_bytes(64, 64, 4));
    int32_t w = 64, h = 64;
    uint8_t* out = img_prepare(pixels, &w, &h, 4, 4);
    EXPECT_EQ(out, pixels);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(0, std::memcmp(out, copy.data(), copy.size()));
    std::free(out);
}

TEST(TexPrepare, DroppedLevelsKeepTheRestOfTheChain)
{
    uint8_t* pixels = tex_test_chain(256, 256, 4);
    size_t level0 = 256 * 256 * 4;
    // Saved before the call, since img_prepare takes over the block and only its result may be
    // used and freed afterwards. The levels behind level 0 are already the complete chain of a 128
    // x 128 picture.
    std::vector<uint8_t> rest(pixels + level0, pixels + img_chain_bytes(256, 256, 4));
    int32_t w = 256, h = 256;
    uint8_t* out = img_prepare(pixels, &w, &h, 4, 2);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    // Fatal on a mismatch, because the comparison below reads rest.size() bytes from the result.
    ASSERT_EQ(img_chain_bytes(128, 128, 4), rest.size());
    EXPECT_EQ(0, std::memcmp(out, rest.data(), rest.size()));
    std::free(out);
}

TEST(TexPrepare, ScalesTheKeptLevel)
{
    // img_prepare drops first (300 x 200 -> 150 x 100), then scales that level to 256 x 128.
    uint8_t* pixels = tex_test_chain(300, 200, 3);
    const uint8_t* level1 = pixels + 300 * 200 * 3;
    // Level 1 is copied out first because the block belongs to img_prepare after the call.
    std::vector<uint8_t> kept(level1, level1 + 150 * 100 * 3);
    int32_t w = 300, h = 200;
    uint8_t* out = img_prepare(pixels, &w, &h, 3, 1);
    // The pixel offsets below assume rows of 256, so a wrong size has to end the test here.
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 128);
    for (int32_t y : {0, 1, 77, 127})
        for (int32_t x : {0, 1, 100, 255}) {
            // Nearest texel, rounded down: x = 100 reads column 100 * 150 / 256 = 58 and y = 77
            // reads row 77 * 100 / 128 = 60.
            int32_t sx = x * 150 / 256, sy = y * 100 / 128;
            EXPECT_EQ(0, std::memcmp(out + (y * 256 + x) * 3, &kept[(sy * 150 + sx) * 3], 3)) << x << "," << y;
        }
    std::free(out);

    // A fresh chain, as the first was given away. With detail 0 nothing is dropped, so the full
    // 300 x 200 goes up to 512 x 256.
    pixels = tex_test_chain(300, 200, 3);
    w = 300;
    h = 200;
    out = img_prepare(pixels, &w, &h, 3, 0);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    std::free(out);
}

// ---- on the real GL ----

struct tex_level {
    // Size as GL reports it; the rows in pixels are packed without padding.
    GLint width, height;
    std::vector<uint8_t> pixels;
};

// Copies the levels of a texture out of GL, from level 0 up to the first undefined one. The depth
// must match the chain it is compared with, since it picks RGB or RGBA and sizes the buffers.
// Texture 0 is bound on return.
static std::vector<tex_level> tex_read_levels(GLuint name, int32_t depth)
{
    std::vector<tex_level> levels;
    glBindTexture(GL_TEXTURE_2D, name);
    // With GL's default alignment of 4, a 9-byte RGB row would be written as 12 bytes and overrun
    // the buffer sized below. The setting stays on the context after the return.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (GLint k = 0; k < 16; k++) {
        tex_level level{};
        glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_WIDTH, &level.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_HEIGHT, &level.height);
        // GL reports width 0 for a level that was never defined, which marks the end of the chain.
        if (level.width == 0) break;
        level.pixels.resize(size_t(level.width) * level.height * depth);
        glGetTexImage(GL_TEXTURE_2D, k, depth == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, level.pixels.data());
        levels.push_back(level);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return levels;
}

TEST(TexCreate, EveryLevelFromItsPlaceInTheChain)
{
    ASSERT_NE(gl_test_window(), nullptr);
    for (int32_t depth : {3, 4}) {
        uint8_t* pixels = tex_test_chain(4, 1, depth);
        // The counter is shared by all textures; zeroed here, it shows this upload alone: 21 bytes
        // for RGB, 28 for RGBA.
        texture_bytes = 0;
        GLuint name = tex_create(pixels, 4, 1, depth, 0, 0);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(texture_bytes, (4 + 2 + 1) * depth);
        std::vector<tex_level> levels = tex_read_levels(name, depth);
        ASSERT_EQ(levels.size(), 3u);
        // Walks the source chain in step with the levels read back. The sizes are 4 x 1, 2 x 1 and
        // 1 x 1: the height stays at 1 while the width goes on halving.
        const uint8_t* at = pixels;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(levels[k].width, 4 >> k);
            EXPECT_EQ(levels[k].height, 1);
            EXPECT_EQ(0, std::memcmp(levels[k].pixels.data(), at, levels[k].pixels.size())) << k;
            at += levels[k].pixels.size();
        }
        EXPECT_EQ(gl_test_tex_parameter(name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(gl_test_tex_parameter(name, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(gl_test_tex_parameter(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
        EXPECT_EQ(gl_test_tex_parameter(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0);
        glDeleteTextures(1, &name);
        std::free(pixels);
    }
}

TEST(TexCreate, OddRgbLevelsUploadUnpadded)
{
    ASSERT_NE(gl_test_window(), nullptr);
    // 6 x 5 RGB: 18-byte rows, then 3 x 2 and 1 x 1; every level must come back exactly.
    uint8_t* pixels = tex_test_chain(6, 5, 3);
    // Puts back GL's default, whatever ran before. Under it an 18-byte row would be read as 20
    // bytes and each further row would shift, so tex_create has to choose its own alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLuint name = tex_create(pixels, 6, 5, 3, 0, 0);
    std::vector<tex_level> levels = tex_read_levels(name, 3);
    ASSERT_EQ(levels.size(), 3u);
    const uint8_t* at = pixels;
    for (const tex_level& level : levels) {
        EXPECT_EQ(0, std::memcmp(level.pixels.data(), at, level.pixels.size())) << level.width;
        at += level.pixels.size();
    }
    glDeleteTextures(1, &name);
    std::free(pixels);
}

TEST(TexCreate, RepeatFlagsAndBorderColour)
{
    ASSERT_NE(gl_test_window(), nullptr);
    uint8_t* rgb = img_alloc_chain(8, 8, 3);
    std::memset(rgb, 255, img_chain_bytes(8, 8, 3));
    // The repeat flag travels inside the size arguments: in the width it makes S repeat, in the
    // height T. The side itself is still 8.
    GLuint name = tex_create_packed(rgb, 8 | TEX_REPEAT_FLAG, 8, 3);
    EXPECT_EQ(gl_test_tex_parameter(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(gl_test_tex_parameter(name, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    float border[4] = {-1, -1, -1, -1};
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    // An RGB texture gets its edge colour as border, here white, with alpha 0 as tex_edge_colour
    // delivers it.
    EXPECT_FLOAT_EQ(border[0], 1.0f);
    EXPECT_FLOAT_EQ(border[1], 1.0f);
    EXPECT_FLOAT_EQ(border[2], 1.0f);
    EXPECT_FLOAT_EQ(border[3], 0.0f);
    glDeleteTextures(1, &name);
    std::free(rgb);

    uint8_t* rgba = img_alloc_chain(8, 8, 4);
    std::memset(rgba, 255, img_chain_bytes(8, 8, 4));
    name = tex_create_packed(rgba, 8, 8 | TEX_REPEAT_FLAG, 4);
    EXPECT_EQ(gl_test_tex_parameter(name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(gl_test_tex_parameter(name, GL_TEXTURE_WRAP_T), GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, name);
    // The array still holds white from the RGB texture, so a sum of 0 can only come from GL: an
    // RGBA texture has a border of zeros.
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_FLOAT_EQ(border[0] + border[1] + border[2] + border[3], 0.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    std::free(rgba);
}

// The order is the reverse of img_prepare's. A 300 x 200 picture with detail 1 becomes 512 x 256
// and then loses its first level, whereas img_prepare drops to 150 x 100 and scales that. Both end
// at 256 x 128, but with different pixels.
TEST(TexCreate, ScaledPicturesAndDetail)
{
    ASSERT_NE(gl_test_window(), nullptr);
    struct scaled_case {
        int32_t width, height, depth, detail;
        int32_t upload_width, upload_height;
    } cases[] = {
        {300, 200, 3, 0, 512, 256}, {300, 200, 3, 1, 256, 128}, {256, 256, 4, 2, 128, 128},
        {256, 64, 4, 4, 256, 64},   {5, 3, 4, 4, 8, 4},
    };
    for (const scaled_case& c : cases) {
        uint8_t* pixels = tex_test_chain(c.width, c.height, c.depth);
        std::vector<uint8_t> before(pixels, pixels + img_chain_bytes(c.width, c.height, c.depth));
        texture_bytes = 0;
        GLuint name = tex_create_scaled(pixels, c.width, c.height, c.depth, c.detail);
        std::vector<tex_level> levels = tex_read_levels(name, c.depth);
        ASSERT_FALSE(levels.empty());
        EXPECT_EQ(levels[0].width, c.upload_width) << c.width << "x" << c.height;
        EXPECT_EQ(levels[0].height, c.upload_height) << c.width << "x" << c.height;
        EXPECT_EQ(size_t(texture_bytes), img_chain_bytes(c.upload_width, c.upload_height, c.depth));
        // The caller's pixels are its own: read, never changed.
        EXPECT_EQ(0, std::memcmp(pixels, before.data(), before.size()));

        // Non-power-of-two pictures are scaled first, then lose their finest levels.
        int32_t tw = tex_pow2_at_least(c.width), th = tex_pow2_at_least(c.height);
        // Stays null when both sides are powers of two; the source chain is then the reference and
        // the free at the end does nothing.
        uint8_t* reference = tex_is_pow2(c.width) && tex_is_pow2(c.height)
            ? nullptr
            : tex_scale_chain(pixels, c.width, c.height, c.depth, tw, th);
        const uint8_t* chain = reference ? reference : pixels;
        int32_t kw, kh;
        int64_t offset;
        // Gives the place of the first level that should reach GL. For 300 x 200 RGB with detail 1
        // the offset is 512 * 256 * 3 = 393216.
        tex_drop_levels(tw, th, c.depth, c.detail, &kw, &kh, &offset);
        EXPECT_EQ(0, std::memcmp(levels[0].pixels.data(), chain + offset, levels[0].pixels.size()));
        std::free(reference);
        glDeleteTextures(1, &name);
        std::free(pixels);
    }
}
