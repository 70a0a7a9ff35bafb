// Vertex shading of small terrains against values worked out by hand, re-shading rectangles, and
// digging re-colouring the ground it reshapes.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>
#include "world/ter.h"
#include "world/ter_shade.h"
#include "world/lighting.h"

namespace {

struct shade_ground {
    std::unique_ptr<terrain> t{new terrain{}};
    std::vector<float> heights;
    std::vector<uint8_t> colours;
    std::vector<uint8_t> shadows;

    shade_ground(int32_t level, float cell)
    {
        t->level = level;
        t->side = (1 << (level + 1)) + 1;
        t->cell_size = cell;
        t->double_cell = 2 * cell;
        t->field_size = static_cast<float>(t->side - 1) * cell;
        heights.assign(static_cast<size_t>(t->side) * t->side, 0.0f);
        colours.assign(heights.size() * 3, 0);
        shadows.assign(heights.size(), 0);
        t->heights = heights.data();
        t->vertex_colours = colours.data();
        t->shadows = shadows.data();
        t->height_version = 1;
    }
    float& h(int32_t c, int32_t r) { return heights[static_cast<size_t>(r) * t->side + c]; }
    uint8_t& shadow(int32_t c, int32_t r) { return shadows[static_cast<size_t>(r) * t->side + c]; }
    const uint8_t* colour(int32_t c, int32_t r) const { return &colours[(static_cast<size_t>(r) * t->side + c) * 3]; }
};

// Keeps the module-wide light as the test found it.
class Shade : public ::testing::Test {
protected:
    lighting_values saved = lighting;
    void TearDown() override { lighting = saved; }
    static void light(float sx, float sy, float sz, float r, float g, float b, float ar, float ag, float ab)
    {
        const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
        lighting.sun_vector[0] = sx / length;
        lighting.sun_vector[1] = sy / length;
        lighting.sun_vector[2] = sz / length;
        lighting.sun_colour[0] = r, lighting.sun_colour[1] = g, lighting.sun_colour[2] = b;
        lighting.ambient[0] = ar, lighting.ambient[1] = ag, lighting.ambient[2] = ab;
    }
};

struct shade_case {
    const char* what;
    int32_t ground; // 0 flat, 1 slope of 1 ft per column, 2 a bump at (2, 2) and (2, 1)
    int32_t x, z;
    uint8_t shadow;
    float sun[3], colour[3], ambient[3];
    uint8_t expected[3];
};

// 5 x 5 grids with 2 ft cells. Slope: normal (-1, 2, 0) / sqrt 5 inside; at a corner the clamped
// heights outside give (-0.22975, 0.97325, 0). Bump (heights 3 at (2, 2), 1 at (2, 1)): normals
// (0, 0.99749, 0.07078) on top and (0, 0.95933, -0.28228) at (2, 1).
const shade_case shade_cases[] = {
    {"flat, sun overhead, no ambient", 0, 2, 2, 0, {0, 1, 0}, {1, 1, 1}, {0, 0, 0}, {127, 127, 127}},
    {"flat corner uses true neighbour positions", 0, 0, 0, 0, {0, 1, 0}, {1, 1, 1}, {0, 0, 0}, {127, 127, 127}},
    {"far corner", 0, 4, 4, 0, {0, 1, 0}, {1, 1, 1}, {0, 0, 0}, {127, 127, 127}},
    {"full shadow leaves the ambient", 0, 2, 2, 255, {0, 1, 0}, {1, 1, 1}, {0.2f, 0.4f, 0.6f}, {25, 51, 76}},
    {"overbright saturates", 0, 1, 3, 0, {0, 1, 0}, {2, 1.5f, 1}, {0.5f, 0.6f, 1.1f}, {255, 255, 255}},
    {"sun below the ground gives ambient", 0, 2, 2, 0, {0, -1, 0}, {1, 1, 1}, {0.3f, 0.3f, 0.3f}, {38, 38, 38}},
    {"slope inside", 1, 2, 2, 0, {0, 1, 0}, {1, 0.5f, 0}, {0.1f, 0.1f, 0.1f}, {126, 69, 12}},
    {"slope inside, shadow 51", 1, 2, 2, 51, {0, 1, 0}, {1, 0.5f, 0}, {0.1f, 0.1f, 0.1f}, {103, 58, 12}},
    {"slope corner, clamped heights", 1, 0, 0, 0, {0, 1, 0}, {1, 0.5f, 0}, {0.1f, 0.1f, 0.1f}, {136, 74, 12}},
    {"slope corner, low sun", 1, 0, 0, 0, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {67, 67, 67}},
    {"bump top", 2, 2, 2, 0, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {89, 89, 89}},
    {"bump shoulder", 2, 2, 1, 0, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {86, 86, 86}},
    {"outside the grid clamps to the corner", 1, -3, 9, 0, {0, 1, 0}, {1, 0.5f, 0}, {0.1f, 0.1f, 0.1f}, {136, 74, 12}},
};

TEST_F(Shade, VerticesMatchHandWorkedValues)
{
    for (const shade_case& c : shade_cases) {
        shade_ground g(1, 2.0f);
        for (int32_t r = 0; r < 5; ++r)
            for (int32_t col = 0; col < 5; ++col) g.h(col, r) = c.ground == 1 ? static_cast<float>(col) : 0.0f;
        if (c.ground == 2) g.h(2, 2) = 3, g.h(2, 1) = 1;
        const int32_t cx = c.x < 0 ? 0 : (c.x > 4 ? 4 : c.x), cz = c.z < 0 ? 0 : (c.z > 4 ? 4 : c.z);
        g.shadow(cx, cz) = c.shadow;
        light(c.sun[0], c.sun[1], c.sun[2], c.colour[0], c.colour[1], c.colour[2], c.ambient[0], c.ambient[1],
              c.ambient[2]);
        uint8_t out[3] = {1, 2, 3};
        ter_shade_vertex(g.t.get(), c.x, c.z, out);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out[ch], c.expected[ch]) << c.what << " channel " << ch;
    }
}

TEST_F(Shade, NoShadowMapCountsAsLit)
{
    shade_ground g(1, 2.0f);
    g.t->shadows = nullptr;
    light(0, 1, 0, 1, 1, 1, 0, 0, 0);
    uint8_t out[3];
    ter_shade_vertex(g.t.get(), 2, 2, out);
    EXPECT_EQ(out[0], 127);
}

TEST_F(Shade, ReshadeRectClampsAndStoresOnlyInside)
{
    shade_ground g(1, 2.0f);
    light(0, 1, 0, 1, 1, 1, 0, 0, 0);
    ter_reshade_rect(g.t.get(), 3, -5, 10, 1); // clamped to columns 3..4, rows 0..1
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 5; ++c) {
            const bool inside = c >= 3 && r <= 1;
            EXPECT_EQ(g.colour(c, r)[0], inside ? 127 : 0) << c << "," << r;
        }
    // Reversed bounds shade nothing.
    ter_reshade_rect(g.t.get(), 2, 2, 1, 4);
    EXPECT_EQ(g.colour(1, 2)[0], 0);
    EXPECT_EQ(g.colour(2, 2)[0], 0);
}

TEST_F(Shade, DiggingRelightsThePitWalls)
{
    // 17 x 17 flat field, 1 ft cells, the sun low in the +x direction.
    shade_ground g(3, 1.0f);
    light(1, 1, 0, 1, 1, 1, 0, 0, 0);
    ter_reshade_rect(g.t.get(), 0, 0, 16, 16);
    const uint8_t flat = g.colour(0, 0)[0];
    EXPECT_EQ(flat, 90); // 0.7071 x 127.5
    const std::vector<uint8_t> before = g.colours;

    ter_dig(g.t.get(), 8.0f, 8.0f, -4.0f);
    ASSERT_LT(g.h(8, 8), 0.0f);

    uint8_t shade[3];
    // The wall on the -x side faces the sun: brighter, and exactly its new shading (paint was 0).
    ter_shade_vertex(g.t.get(), 6, 8, shade);
    EXPECT_GT(g.colour(6, 8)[0], flat);
    EXPECT_EQ(g.colour(6, 8)[0], shade[0]);
    // The wall on the +x side turns away from it (a kernel vertex of weight 0: not darkened).
    ter_shade_vertex(g.t.get(), 10, 8, shade);
    EXPECT_LT(g.colour(10, 8)[0], flat);
    EXPECT_EQ(g.colour(10, 8)[0], shade[0]);
    // Beyond the re-coloured neighbourhood nothing changed.
    for (int32_t r = 0; r < 17; ++r)
        for (int32_t c = 0; c < 17; ++c)
            if (c < 6 || c > 11 || r < 6 || r > 11) {
                EXPECT_EQ(g.colour(c, r)[0], before[(static_cast<size_t>(r) * 17 + c) * 3]) << c << "," << r;
            }
}

TEST_F(Shade, DiggingKeepsThePaintAroundThePit)
{
    shade_ground g(3, 1.0f);
    light(1, 1, 0, 1, 1, 1, 0, 0, 0);
    ter_reshade_rect(g.t.get(), 0, 0, 16, 16);
    // Paint +20 red on a vertex next to the kernel.
    g.colours[(static_cast<size_t>(8) * 17 + 6) * 3] += 20;
    ter_dig(g.t.get(), 8.0f, 8.0f, -4.0f);
    uint8_t shade[3];
    ter_shade_vertex(g.t.get(), 6, 8, shade);
    EXPECT_EQ(g.colour(6, 8)[0], shade[0] + 20);
    EXPECT_EQ(g.colour(6, 8)[1], shade[1]);
}

} // namespace
