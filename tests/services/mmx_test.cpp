// The span routines' fixed-point arithmetic at the values where it is easiest to get wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/globals.h"
#include "services/mmx.h"

namespace {

struct rgba {
    uint8_t r, g, b, a;
};

TEST(Spans, BlendByAlpha)
{
    struct row {
        uint8_t dest, src, alpha, want;
    };
    const row rows[] = {
        {77, 200, 0, 77},    // alpha 0 leaves the pixel as it was
        {77, 200, 255, 200}, // alpha 255 copies
        {0, 255, 128, 128},  // (mulhi(65535, 32896) >> 8)
        {255, 0, 1, 254},    {100, 200, 64, 125},
    };
    for (const row& r : rows) {
        const rgba texel{r.src, r.src, r.src, r.alpha};
        uint8_t pixel[3] = {r.dest, r.dest, r.dest};
        mmx_span_blend_nearest(pixel, 1, &texel.r, 1, 1, 0, 0, 0, 0);
        EXPECT_EQ(pixel[0], r.want) << int(r.dest) << " " << int(r.src) << " " << int(r.alpha);
        EXPECT_EQ(pixel[2], r.want);
    }
}

TEST(Spans, NearestClampsToTheTextureAndStepsAcrossIt)
{
    const rgba tex[4] = {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}}; // 4 x 1
    uint8_t run[6 * 3] = {};
    // from -1 (16.16): the first texel, not the last; then one texel per pixel, held at the last
    mmx_span_blend_nearest(run, 6, &tex[0].r, 4, 1, -1, 0, 65536, 0);
    const uint8_t want[6] = {10, 10, 20, 30, 40, 40};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(run[3 * i], want[i]) << i;
    uint8_t none[3] = {9, 9, 9};
    mmx_span_blend_nearest(none, 0, &tex[0].r, 4, 1, 0, 0, 0, 0);
    EXPECT_EQ(none[0], 9);
}

TEST(Spans, BilinearSamplesTexelCentres)
{
    const rgba tex[4] = {{0, 255, 8, 255}, {255, 255, 200, 255}, {0, 0, 0, 255}, {100, 50, 1, 255}}; // 2 x 2
    uint8_t pixel[3] = {};
    mmx_span_blend_bilinear(pixel, 1, &tex[0].r, 2, 2, 32768, 32768, 0, 0); // centre of texel (0, 0)
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 8);
    // halfway between texels (0, 0) and (1, 0): (mulhi(65535, 32767) + 0) >> 8
    mmx_span_blend_bilinear(pixel, 1, &tex[0].r, 2, 2, 65536, 32768, 0, 0);
    EXPECT_EQ(pixel[0], 127);
    EXPECT_EQ(pixel[1], 255); // (32764 + 32766) >> 8
    // past the last texel: held at the edge, never read beyond it
    mmx_span_blend_bilinear(pixel, 1, &tex[0].r, 2, 2, 10 << 16, 10 << 16, 0, 0);
    EXPECT_EQ(pixel[0], 100);
    EXPECT_EQ(pixel[1], 50);
}

TEST(Spans, ShadingOf128KeepsThePixelAnd255DoublesIt)
{
    struct row {
        uint8_t map, dest, want;
    };
    const row rows[] = {{128, 100, 100}, {128, 200, 201}, {128, 255, 255},
                        {255, 100, 200}, {255, 128, 255}, {0, 200, 0}};
    for (const row& r : rows) {
        const std::vector<uint8_t> map(3 * 3 * 3, r.map); // 3 x 3
        uint8_t run[2 * 3] = {r.dest, r.dest, r.dest, r.dest, r.dest, r.dest};
        mmx_span_shade_bilinear(run, 2, map.data(), 3, 0, 0, 65536);
        EXPECT_EQ(run[0], r.want) << int(r.map) << " " << int(r.dest);
        EXPECT_EQ(run[5], r.want) << int(r.map) << " " << int(r.dest);
    }
}

TEST(Spans, ShadingInterpolatesBetweenVertices)
{
    // 2 x 2 map, left column 0, right column 255: half way along u the product is about half of 2x.
    const uint8_t map[2 * 2 * 3] = {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255};
    uint8_t run[3] = {100, 100, 100};
    mmx_span_shade_bilinear(run, 1, map, 2, 32768, 0, 0);
    // S = mulhi(65535, mulhi(32767, 65535)) = 32765; mulhi(32765, 25700) >> 7 = 100
    EXPECT_EQ(run[0], 100);
}

#if defined(__x86_64__)
TEST(Spans, DetectFindsMmxOnThisProcessor)
{
    const int32_t saved = has_mmx;
    has_mmx = 0;
    mmx_detect();
    EXPECT_EQ(has_mmx, 1);
    has_mmx = saved;
}
#endif

} // namespace
