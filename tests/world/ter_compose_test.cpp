// The Software decal rasteriser without GL: an upright decal fills exactly the pixels whose centres
// it covers, and a turned one, whichever corner is on top, fills its rectangle and nothing outside.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/globals.h"
#include "services/img.h"
#include "services/mem.h"
#include "ter_fixture.h"
#include "world/ter_compose.h"
#include "world/ter_decal.h"

namespace {

terrain ground;

struct DecalRaster : ::testing::Test {
    ground_fixture g{&ground};
    std::vector<uint8_t> white;
    int32_t saved_mmx = has_mmx;
    void SetUp() override
    {
        g.make(7, 1.0f, [](int32_t, int32_t) { return 0.0f; }); // tiles of 64 tile-map cells are 128 ft
        ground.tile_texels = 64;                                // 0.5 pixels per foot
        white.assign(img_chain_bytes(4, 4, 4), 255);
        mem_array_create(&ground.decals, sizeof(decal));
        for (grow_array& a : ground.decal_grid) mem_array_create(&a, sizeof(int32_t));
        for (grow_array& a : ground.decal_merge) mem_array_create(&a, sizeof(int32_t));
    }
    void TearDown() override
    {
        has_mmx = saved_mmx;
        free(ground.decals.data);
        for (grow_array& a : ground.decal_grid) free(a.data);
        for (grow_array& a : ground.decal_merge) free(a.data);
    }
    void only_decal(float x, float z, float size, float aspect, float angle)
    {
        ground.decals.count = 0;
        decal d{};
        d.pixels = white.data();
        d.width = d.height = 4;
        d.x = x, d.z = z, d.size = size, d.aspect = aspect, d.angle = angle;
        d.sine = std::sin(angle), d.cosine = std::cos(angle);
        vexa_array_push(&ground.decals, &d);
        ter_decal_grid_rebuild(&ground);
    }
    bool lit(int32_t x, int32_t y) const { return ground.scratch[(y * 64 + x) * 3] != 0; }
};

TEST_F(DecalRaster, AnUprightDecalFillsThePixelsWhoseCentresItCovers)
{
    for (int32_t mmx : {1, 0}) {
        has_mmx = mmx;
        only_decal(20, 30, 8, 2.5f, 0); // 20 x 8 ft: pixels 5..14 x 13..16 at 0.5 per foot
        ter_sw_compose(&ground, 0, 0, 64);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                ASSERT_EQ(lit(x, y), x >= 5 && x <= 14 && y >= 13 && y <= 16) << x << " " << y << " mmx " << mmx;
        // Shading 128 keeps white white on the scalar path, the packed path gives 254 or 255.
        EXPECT_GE(ground.scratch[(14 * 64 + 9) * 3], mmx ? 254 : 255);
    }
}

TEST_F(DecalRaster, ATurnedDecalFillsItsRectangleWhicheverCornerIsOnTop)
{
    for (float angle : {0.3f, 1.9f, 3.5f, 5.1f, -0.7f, 1.5707964f}) {
        only_decal(64, 64, 40, 1.5f, angle); // 30 x 20 pixels around pixel (32, 32)
        ter_sw_compose(&ground, 0, 0, 64);
        const float c = std::cos(angle), s = std::sin(angle);
        int count = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // the pixel centre in the decal's own axes: u along (cos, -sin), v along (sin, cos)
                const float px = x + 0.5f - 32, py = y + 0.5f - 32;
                const float u = px * c - py * s, v = px * s + py * c;
                const bool inside = std::fabs(u) < 15 - 1 && std::fabs(v) < 10 - 1;
                const bool outside = std::fabs(u) > 15 + 1 || std::fabs(v) > 10 + 1;
                if (inside) {
                    EXPECT_TRUE(lit(x, y)) << angle << " " << x << " " << y;
                }
                if (outside) {
                    EXPECT_FALSE(lit(x, y)) << angle << " " << x << " " << y;
                }
                count += lit(x, y);
            }
        EXPECT_NEAR(count, 600, 40) << angle;
    }
}

} // namespace
