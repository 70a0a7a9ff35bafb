// Mip chain layout and the down-sampling rules, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "services/img.h"

namespace {

// An exact-size heap buffer, so that a write past the chain trips the address sanitizer.
std::unique_ptr<uint8_t[]> chain_with(const std::vector<uint8_t>& level0, int32_t w, int32_t h, int32_t depth)
{
    size_t n = img_chain_bytes(w, h, depth);
    std::unique_ptr<uint8_t[]> p(new uint8_t[n]);
    // Bytes that the builder fails to write keep 0xCD instead of zero, so a missing level cannot
    // pass where zeros are expected.
    std::memset(p.get(), 0xCD, n);
    std::memcpy(p.get(), level0.data(), level0.size());
    return p;
}

std::vector<uint8_t> bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

TEST(ImgMip, ChainSizes)
{
    // Each side halves, rounding down but not below 1, until the level is 1 x 1. So 5 x 3 is
    // followed by 2 x 1 and 1 x 1, which gives 15 + 2 + 1. A zero or negative side gives 0.
    struct Case {
        int32_t w, h;
        size_t pixels;
    } cases[] = {
        {1, 1, 1},  {4, 2, 8 + 2 + 1}, {5, 3, 15 + 2 + 1}, {1, 8, 8 + 4 + 2 + 1},
        {8, 1, 15}, {3, 3, 9 + 1},     {2, 2, 4 + 1},      {256, 64, 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 2 + 1},
        {0, 4, 0},  {4, 0, 0},         {-1, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(img_chain_pixels(c.w, c.h), c.pixels) << c.w << "x" << c.h;
        EXPECT_EQ(img_chain_bytes(c.w, c.h, 3), c.pixels * 3) << c.w << "x" << c.h;
    }
    // The largest accepted picture stays well inside size_t and below 2^31 bytes.
    EXPECT_LT(img_chain_bytes(IMG_MAX_SIDE, IMG_MAX_SIDE, 4), (size_t)1 << 31);
}

TEST(ImgMip, Rgb4x2ByHand)
{
    std::vector<uint8_t> level0 = {
        0, 0, 0, 10, 20, 30, 100, 0, 0, 255, 255, 255, 2, 4, 6, 1, 1, 1, 0, 100, 0, 254, 254, 254,
    };
    auto p = chain_with(level0, 4, 2, 3);
    img_build_mips(p.get(), 4, 2);
    EXPECT_EQ(bytes(p.get(), 24), level0);
    // Each channel is the truncated mean of its 2 x 2 block. Red on the left is (0 + 10 + 2 + 1) /
    // 4 = 3, on the right (100 + 255 + 0 + 254) / 4 = 152.
    EXPECT_EQ(bytes(p.get() + 24, 6), (std::vector<uint8_t>{3, 6, 9, 152, 152, 127}));
    // The 2 x 1 level has one row left, so pairs are averaged: (3 + 152) / 2 gives 77.
    EXPECT_EQ(bytes(p.get() + 30, 3), (std::vector<uint8_t>{77, 79, 68}));
}

TEST(ImgMip, Rgba4x2ByHandMeanAndMaxAlpha)
{
    std::vector<uint8_t> level0 = {
        200, 0, 0,   255, 0,  200, 0,  0, 100, 0, 0,   100, 0,  100, 0,  50,
        0,   0, 200, 0,   50, 50,  50, 0, 0,   0, 100, 255, 40, 40,  40, 255,
    };
    auto p = chain_with(level0, 4, 2, 4);
    img_build_mips_rgba(p.get(), 4, 2);
    // Colour weighted by alpha; alpha the truncated mean.
    EXPECT_EQ(bytes(p.get() + 32, 8), (std::vector<uint8_t>{200, 0, 0, 63, 30, 23, 54, 165}));
    // Weights are the alphas of the level above: red is (200 * 63 + 30 * 165) / 228, truncated to
    // 76, and alpha is 228 / 2.
    EXPECT_EQ(bytes(p.get() + 40, 4), (std::vector<uint8_t>{76, 16, 39, 114}));

    auto q = chain_with(level0, 4, 2, 4);
    img_build_mips_flags(q.get(), 4, 2, 4, IMG_MIP_MAX_ALPHA);
    // The flag changes only alpha here, so the colours equal those above. Both weights are now
    // 255, though, which is why the last level gets red 115 and not 76.
    EXPECT_EQ(bytes(q.get() + 32, 8), (std::vector<uint8_t>{200, 0, 0, 255, 30, 23, 54, 255}));
    // Two opaque sources (A = 510): the plain mean.
    EXPECT_EQ(bytes(q.get() + 40, 4), (std::vector<uint8_t>{115, 11, 27, 255}));
}

TEST(ImgMip, RgbaBlockRules)
{
    // In the first case the clear green pixels have weight 0, so red stays 255 while the mean
    // alpha is 510 / 4 = 127. When all four alphas are 0 there is no weight to divide by, and the
    // colour falls back to the plain mean.
    struct Case {
        const char* what;
        uint8_t src[16]; // (0,0), (1,0), (0,1), (1,1) of a 2 x 2 block
        uint8_t mean[4], max[4];
    } cases[] = {
        {"half transparent: no green bleeds in",
         {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0},
         {255, 0, 0, 127},
         {255, 0, 0, 255}},
        {"fully transparent: plain mean",
         {255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 1, 0},
         {127, 127, 0, 0},
         {127, 127, 0, 0}},
        {"fully opaque: plain mean",
         {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 3, 255},
         {127, 127, 0, 255},
         {127, 127, 0, 255}},
    };
    for (const Case& c : cases) {
        // Flag value 0 expects the mean alpha and 1 the largest.
        for (int32_t flags = 0; flags < 2; flags++) {
            // A 4 x 4 level whose top-left 2 x 2 block is the case.
            std::vector<uint8_t> level0(64, 0);
            // A row of the 4 x 4 level takes 16 bytes, so the lower half of the block starts at
            // byte 16.
            std::memcpy(&level0[0], c.src, 8);
            std::memcpy(&level0[16], c.src + 8, 8);
            auto p = chain_with(level0, 4, 4, 4);
            img_mip_down(p.get(), 4, 4, 4, flags);
            EXPECT_EQ(bytes(p.get() + 64, 4), bytes(flags ? c.max : c.mean, 4)) << c.what << " flags " << flags;
        }
    }
}

TEST(ImgMip, RgbaLineRule)
{
    const uint8_t alpha[8] = {255, 0, 255, 255, 0, 0, 10, 20};
    std::vector<uint8_t> level0;
    for (int i = 0; i < 8; i++) level0.insert(level0.end(), {(uint8_t)(i * 30), 7, 0, alpha[i]});
    // The same eight pixels are laid out as a row and then as a column, and both must give the
    // same chain.
    for (int vertical = 0; vertical < 2; vertical++) {
        int32_t w = vertical ? 1 : 8, h = vertical ? 8 : 1;
        auto p = chain_with(level0, w, h, 4);
        img_build_mips_rgba(p.get(), w, h);
        ASSERT_EQ(img_chain_pixels(w, h), 15u);
        std::vector<uint8_t> red, a;
        for (int i = 8; i < 15; i++) {
            red.push_back(p[i * 4]);
            a.push_back(p[i * 4 + 3]);
            EXPECT_EQ(p[i * 4 + 1], 7);
        }
        // The first four values are level 1. Pixels 6 and 7 give (180 * 10 + 210 * 20) / 30 = 200,
        // while pixels 4 and 5 are both clear and give the plain mean 135. The next level gives (0
        // * 127 + 75 * 255) / 382 = 50.
        EXPECT_EQ(red, (std::vector<uint8_t>{0, 75, 135, 200, 50, 200, 55}));
        EXPECT_EQ(a, (std::vector<uint8_t>{127, 255, 0, 15, 191, 7, 99}));
    }
    // Maximum alpha along a line.
    auto p = chain_with(level0, 8, 1, 4);
    // Makes one level only: pixels 8 to 11, each with the larger alpha of its pair.
    img_mip_down_1d(p.get(), 8, IMG_MIP_MAX_ALPHA);
    EXPECT_EQ(p[8 * 4 + 3], 255);
    EXPECT_EQ(p[11 * 4 + 3], 20);
}

TEST(ImgMip, OddSidesDropLastColumnAndRow)
{
    // 5 x 3 RGB: only columns 0..3 and rows 0..1 feed the 2 x 1 level.
    std::vector<uint8_t> level0(45, 0);
    // The dropped column and row are white and the rest is black, so a single stray read would
    // lift a result above 0.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            if (x == 4 || y == 2) std::memset(&level0[(y * 5 + x) * 3], 255, 3);
    auto p = chain_with(level0, 5, 3, 3);
    img_build_mips(p.get(), 5, 3);
    EXPECT_EQ(bytes(p.get() + 45, 9), std::vector<uint8_t>(9, 0));

    // A 1 x 3 RGB column: the mean of the first two pixels.
    std::vector<uint8_t> column = {10, 20, 30, 21, 41, 61, 255, 255, 255};
    auto q = chain_with(column, 1, 3, 3);
    img_build_mips(q.get(), 1, 3);
    // Red is (10 + 21) / 2 = 15; the white third pixel has no part in it.
    EXPECT_EQ(bytes(q.get() + 9, 3), (std::vector<uint8_t>{15, 30, 45}));
}

TEST(ImgMip, OnePixelHasNoFurtherLevel)
{
    auto p = chain_with({1, 2, 3, 4}, 1, 1, 4);
    img_build_mips_rgba(p.get(), 1, 1);
    // The buffer is exactly four bytes, so a step that wrote a next level would run past its end.
    img_mip_down(p.get(), 1, 1, 4, 0);
    EXPECT_EQ(bytes(p.get(), 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

} // namespace
