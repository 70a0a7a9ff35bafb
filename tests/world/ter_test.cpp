// Ground queries and digging on small terrains built in memory.
#include <gtest/gtest.h>
#include <array>
#include <utility>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#include "world/ter.h"
#include "world/ter_shade.h"
#include "world/lighting.h"
#include "common/race_state.h"

namespace {

// Heights of a 5 x 5 grid (level 1), row by row; no cell is planar, so the diagonal matters.
const float grid5[5][5] = {
    {0, 4, 6, 1, 3}, {8, 2, 10, 5, 7}, {1, 3, 2, 4, 6}, {5, 9, 0, 2, 8}, {3, 1, 4, 7, 2},
};

struct test_ground {
    std::unique_ptr<terrain> t{new terrain{}};
    std::vector<float> heights;
    std::vector<uint8_t> colours;

    test_ground(int32_t level, float cell)
    {
        t->level = level;
        t->side = (1 << (level + 1)) + 1;
        t->cell_size = cell;
        t->double_cell = 2 * cell;
        t->field_size = (t->side - 1) * cell;
        heights.assign(static_cast<size_t>(t->side) * t->side, 0.0f);
        colours.assign(heights.size() * 3, 128);
        t->heights = heights.data();
        t->vertex_colours = colours.data();
        t->height_version = 1;
        // Light that shades every vertex to 128 whatever its slope, so paint is colour - 128 here.
        for (int ch = 0; ch < 3; ++ch) lighting.sun_colour[ch] = 0.0f, lighting.ambient[ch] = 1.004f;
    }
    float& h(int32_t c, int32_t r) { return heights[r * t->side + c]; }
    uint8_t* colour(int32_t c, int32_t r) { return &colours[(r * t->side + c) * 3]; }
    // Paint = stored colour minus the vertex's current shading.
    void set_paint(int32_t c, int32_t r, int32_t red, int32_t green, int32_t blue)
    {
        uint8_t s[3];
        ter_shade_vertex(t.get(), c, r, s);
        const int32_t p[3] = {red, green, blue};
        for (int ch = 0; ch < 3; ++ch) colour(c, r)[ch] = static_cast<uint8_t>(s[ch] + p[ch]);
    }
    std::array<int32_t, 3> paint(int32_t c, int32_t r)
    {
        uint8_t s[3];
        ter_shade_vertex(t.get(), c, r, s);
        return {colour(c, r)[0] - s[0], colour(c, r)[1] - s[1], colour(c, r)[2] - s[2]};
    }
};

test_ground make_grid5()
{
    test_ground g(1, 2.0f);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) g.h(c, r) = grid5[r][c];
    return g;
}

TEST(TerHeight, VerticesGiveTheirOwnHeight)
{
    test_ground g = make_grid5();
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(ter_height_at(g.t.get(), c * 2.0f, r * 2.0f), grid5[r][c]) << c << "," << r;
}

struct height_case {
    float x, z;
    float height;
    float normal[3];
};

// Hand-computed on grid5 with cell 2. Cell (0,0) splits along (0,0)-(1,1), cell (1,0) along
// (2,0)-(1,1). Normals are the cross products of the triangle's edges, y made positive.
const height_case height_cases[] = {
    // cell (0,0), first triangle (1,0) (0,0) (1,1): 4 + .25*(0-4) + .25*(2-4)
    {1.5f, 0.5f, 2.5f, {-8, 4, 4}},
    // cell (0,0), second triangle (0,1) (1,1) (0,0): 8 + .25*(2-8) + .25*(0-8)
    {0.5f, 1.5f, 4.5f, {12, 4, -16}},
    // on the diagonal: the first triangle
    {0.5f, 0.5f, 0.5f, {-8, 4, 4}},
    // cell centre on the diagonal (0,0)-(1,1): the mean of those two
    {1.0f, 1.0f, 1.0f, {-8, 4, 4}},
    // cell (1,0), first triangle (1,0) (2,0) (1,1): 4 + .25*(6-4) + .25*(2-4)
    {2.5f, 0.5f, 4.0f, {-4, 4, 4}},
    // cell (1,0), second triangle (2,1) (1,1) (2,0): 10 + .25*(2-10) + .25*(6-10)
    {3.5f, 1.5f, 7.0f, {-16, 4, -8}},
    // cell (1,0) centre, on its diagonal (2,0)-(1,1): first triangle, mean of 6 and 2
    {3.0f, 1.0f, 4.0f, {-4, 4, 4}},
    // beyond the +x edge at row 2.5: between h(4,2) = 6 and h(4,3) = 8
    {100.0f, 5.0f, 7.0f, {0, 0, 0}},
    // beyond the -x edge at row 1.5: between h(0,1) = 8 and h(0,2) = 1
    {-10.0f, 3.0f, 4.5f, {0, 0, 0}},
    // beyond a corner
    {-1e30f, 1e30f, 3.0f, {0, 0, 0}},
};

TEST(TerHeight, HandComputedPointsAndNormals)
{
    test_ground g = make_grid5();
    for (const height_case& c : height_cases) {
        EXPECT_FLOAT_EQ(ter_height_at(g.t.get(), c.x, c.z), c.height) << c.x << "," << c.z;
        if (c.normal[1] == 0) continue;
        float n[3];
        ter_normal_at(g.t.get(), c.x, c.z, n);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(n[i], c.normal[i]) << c.x << "," << c.z << " " << i;
    }
}

TEST(TerHeight, ContinuousAcrossEveryDiagonal)
{
    test_ground g = make_grid5();
    const float e = 1e-3f;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const bool main = ((c ^ r) & 1) == 0;
            for (float s : {0.2f, 0.5f, 0.8f}) {
                // a point on the cell's diagonal, then just off it to either side
                const float fx = main ? s : s, fz = main ? s : 1 - s;
                const float x = (c + fx) * 2, z = (r + fz) * 2;
                const float on = ter_height_at(g.t.get(), x, z);
                EXPECT_NEAR(ter_height_at(g.t.get(), x + e, z), on, 0.05f);
                EXPECT_NEAR(ter_height_at(g.t.get(), x - e, z), on, 0.05f);
            }
        }
    }
}

TEST(TerHeight, OutlandishCoordinatesAreClamped)
{
    test_ground g = make_grid5();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ter_height_at(g.t.get(), nan, nan), grid5[0][0]);
    EXPECT_EQ(ter_height_at(g.t.get(), inf, -inf), grid5[0][4]);
    EXPECT_EQ(ter_height_at(g.t.get(), -inf, inf), grid5[4][0]);
    EXPECT_EQ(ter_height_at(g.t.get(), 3e38f, 3e38f), grid5[4][4]);
    float n[3];
    ter_normal_at(g.t.get(), nan, inf, n);
    EXPECT_GE(n[1], 0.0f);
}

TEST(TerNormal, LevelGroundIsCellSizeSquared)
{
    test_ground g(1, 3.0f);
    // 12 is the far edge of the field: it belongs to the last cell, not to a collapsed one beyond
    for (float x : {0.0f, 1.0f, 4.4f, 11.9f, 12.0f})
        for (float z : {0.0f, 2.5f, 7.0f, 12.0f}) {
            float n[3];
            ter_normal_at(g.t.get(), x, z, n);
            EXPECT_EQ(n[0], 0.0f);
            EXPECT_EQ(n[1], 9.0f);
            EXPECT_EQ(n[2], 0.0f);
        }
}

// Off the field the ground is the edge profile drawn outward: level across the edge, sloped along it.
TEST(TerNormal, OffTheFieldFollowsTheEdgeProfile)
{
    test_ground g(1, 2.0f); // the same plane as below: slope 0.5 per cell in x, 0.25 in z
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) g.h(c, r) = 0.5f * c + 0.25f * r;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float x, z, nx, ny, nz;
    } cases[] = {
        {-5.0f, 3.0f, 0.0f, 4.0f, -0.5f}, // beyond x = 0: only the slope along z remains
        {20.0f, 3.0f, 0.0f, 4.0f, -0.5f}, // beyond x = field
        {3.0f, -5.0f, -1.0f, 4.0f, 0.0f}, // beyond z = 0
        {3.0f, 9.5f, -1.0f, 4.0f, 0.0f},  {-1.0f, 99.0f, 0.0f, 4.0f, 0.0f}, // off both ways: level
        {nan, 3.0f, 0.0f, 4.0f, -0.5f},
    };
    for (const auto& c : cases) {
        float n[3];
        ter_normal_at(g.t.get(), c.x, c.z, n);
        EXPECT_FLOAT_EQ(n[0], c.nx) << c.x << ", " << c.z;
        EXPECT_FLOAT_EQ(n[1], c.ny) << c.x << ", " << c.z;
        EXPECT_FLOAT_EQ(n[2], c.nz) << c.x << ", " << c.z;
    }
}

TEST(TerNormal, PlaneGivesTheSameNormalInEveryTriangle)
{
    // h = 0.5 c + 0.25 r (grid units): every triangle's normal is (-0.5 cell, cell^2, -0.25 cell)
    test_ground g(1, 2.0f);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) g.h(c, r) = 0.5f * c + 0.25f * r;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (float f : {0.25f, 0.75f}) {
                float n[3];
                ter_normal_at(g.t.get(), (c + f) * 2, (r + 1 - f) * 2, n);
                EXPECT_FLOAT_EQ(n[0], -1.0f);
                EXPECT_FLOAT_EQ(n[1], 4.0f);
                EXPECT_FLOAT_EQ(n[2], -0.5f);
            }
}

class TerFrame : public ::testing::Test {
protected:
    test_ground g{1, 2.0f};
    terrain* saved = current_terrain;
    void SetUp() override { current_terrain = g.t.get(); }
    void TearDown() override { current_terrain = saved; }
    static void expect_orthonormal(const float m[9])
    {
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                float dot = 0;
                for (int i = 0; i < 3; ++i) dot += m[i * 3 + a] * m[i * 3 + b];
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << a << "," << b;
            }
        const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
            m[2] * (m[3] * m[7] - m[4] * m[6]);
        EXPECT_NEAR(det, 1.0f, 1e-5f);
    }
};

TEST_F(TerFrame, IdentityAndLevelFrames)
{
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) g.h(c, r) = 0.5f * c; // tilted along x
    float m[9];
    ter_frame_at(m, 3.0f, 3.0f, 3.25f);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], i % 4 == 0 ? 1.0f : 0.0f);

    // -2 pi: level despite the slope, turned by the heading (practically none)
    ter_frame_at(m, 3.0f, 3.0f, static_cast<float>(-2 * M_PI));
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_EQ(m[4], 1.0f);
    EXPECT_EQ(m[7], 0.0f);
    EXPECT_NEAR(m[0], 1.0f, 1e-6f);

    // below -2 pi: level as well
    ter_frame_at(m, 3.0f, 3.0f, -7.0f);
    expect_orthonormal(m);
    EXPECT_EQ(m[4], 1.0f);
}

TEST_F(TerFrame, HeadingZeroOnLevelGroundIsIdentity)
{
    float m[9];
    ter_frame_at(m, 4.0f, 5.0f, 0.0f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-7f) << i;
}

TEST_F(TerFrame, FollowsTheSlopeAndStaysOrthonormal)
{
    // h = 0.25 x + 0.125 z in world feet (cell 2): the up axis is normalise(-0.25, 1, -0.125)
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) g.h(c, r) = 0.5f * c + 0.25f * r;
    const float len = std::sqrt(0.25f * 0.25f + 1 + 0.125f * 0.125f);
    for (float heading : {0.0f, 0.7f, -1.9f, 3.0f, -6.0f}) {
        float m[9];
        ter_frame_at(m, 3.0f, 2.0f, heading);
        expect_orthonormal(m);
        EXPECT_NEAR(m[1], -0.25f / len, 1e-6f);
        EXPECT_NEAR(m[4], 1.0f / len, 1e-6f);
        EXPECT_NEAR(m[7], -0.125f / len, 1e-6f);
        // the z axis stays square to the heading's direction
        EXPECT_NEAR(m[2] * std::cos(heading) - m[8] * std::sin(heading), 0.0f, 1e-6f);
    }
}

// ---- digging ----

class TerDig : public ::testing::Test {
protected:
    test_ground g{2, 2.0f}; // 9 x 9 samples, cell 2 ft
    int32_t saved_tick = race_clock.tick;
    void SetUp() override { race_clock.tick = 0; }
    void TearDown() override { race_clock.tick = saved_tick; }
};

// Weights on a vertex: 1 at the centre, 0.5 at the four edge neighbours, 1 - 3/2 + 2 (1/2)^(3/2) =
// 0.2071068 at the four diagonal ones; their sum S = 3.8284271.
const float dig_sum = 3.8284271f;

TEST_F(TerDig, RaisesAndLowersByTheKernelWeights)
{
    ter_dig(g.t.get(), 8.0f, 8.0f, dig_sum); // vertex (4, 4)
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            const int dc = std::abs(c - 4), dr = std::abs(r - 4);
            float want = 0;
            if (dc == 0 && dr == 0)
                want = 1;
            else if (dc + dr == 1)
                want = 0.5f;
            else if (dc == 1 && dr == 1)
                want = 0.2071068f;
            EXPECT_NEAR(g.h(c, r), want, 1e-6f) << c << "," << r;
        }
    EXPECT_EQ(g.t->modified, 1);
    EXPECT_NEAR(g.t->max_height, 1.0f, 1e-6f);
    EXPECT_EQ(g.t->min_height, 0.0f);
    EXPECT_EQ(g.t->height_version, 1); // digging keeps the mesh bounds

    ter_dig(g.t.get(), 8.0f, 8.0f, -2 * dig_sum);
    EXPECT_NEAR(g.h(4, 4), -1.0f, 1e-6f);
    EXPECT_NEAR(g.h(5, 4), -0.5f, 1e-6f);
    EXPECT_NEAR(g.t->min_height, -1.0f, 1e-6f);
    EXPECT_NEAR(g.t->max_height, 1.0f, 1e-6f); // not recomputed downward
}

TEST_F(TerDig, WeightsBetweenVertices)
{
    // (x, z) = cells (4.5, 4): weights 0.84375 at (4,4) and (5,4), 0.15625 at (3,4) and (6,4),
    // 0.4118... at (4,3), (5,3), (4,5), (5,5), 0.0273... at the outer corners of those rows,
    // 0 on rows 6 and 2 beyond distance 2; the amount below is S so heights equal the weights.
    ter_dig(g.t.get(), 9.0f, 8.0f, 3.7565633f);
    EXPECT_NEAR(g.h(4, 4), 0.84375f, 1e-5f);
    EXPECT_NEAR(g.h(5, 4), 0.84375f, 1e-5f);
    EXPECT_NEAR(g.h(3, 4), 0.15625f, 1e-5f);
    EXPECT_NEAR(g.h(6, 4), 0.15625f, 1e-5f);
    EXPECT_NEAR(g.h(4, 3), 0.4118942f, 1e-5f);
    EXPECT_NEAR(g.h(3, 3), 0.0272553f, 1e-5f);
    EXPECT_EQ(g.h(4, 6), 0.0f);
    EXPECT_EQ(g.h(4, 2), 0.0f);
}

TEST_F(TerDig, ZeroAmountChangesNothing)
{
    g.set_paint(4, 4, 40, 20, 0);
    const std::vector<uint8_t> before = g.colours;
    ter_dig(g.t.get(), 8.0f, 8.0f, 0.0f);
    EXPECT_EQ(g.colours, before);
    EXPECT_EQ(g.t->modified, 0);
    for (float h : g.heights) EXPECT_EQ(h, 0.0f);
}

TEST_F(TerDig, DarkensThePaintTowardTheTint)
{
    // Centre: factor 1 / (16 S) = 0.0163257; paint (40, 20, 0) against tint (-32, -64, -64) gives
    // d = (-1.1755, -1.3714, -1.0449): floor -2 each, +1 where the fraction beats the dither. At tick
    // 0 vertex (4, 4) dithers with 0.8874: only blue (0.955) rounds up.
    // Edge (5, 4): factor 0.0081628, paint (0, 0, 0): d = (-0.2612, -0.5224, -0.5224), fractions
    // 0.739, 0.478, 0.478 against 0.9983 (seed 9): -1 each.
    g.set_paint(4, 4, 40, 20, 0);
    ter_dig(g.t.get(), 8.0f, 8.0f, 1.0f);
    EXPECT_EQ(g.paint(4, 4), (std::array<int32_t, 3>{38, 18, -1}));
    EXPECT_EQ(g.paint(5, 4), (std::array<int32_t, 3>{-1, -1, -1}));
    EXPECT_EQ(g.paint(6, 4), (std::array<int32_t, 3>{0, 0, 0})); // weight 0: untouched
    EXPECT_EQ(g.paint(0, 0), (std::array<int32_t, 3>{0, 0, 0})); // outside the kernel
}

TEST_F(TerDig, LockedChangesOnlyTheColours)
{
    g.t->locked = 1;
    g.set_paint(4, 4, 40, 20, 0);
    ter_dig(g.t.get(), 8.0f, 8.0f, 50.0f);
    for (float h : g.heights) EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(g.t->modified, 0);
    EXPECT_EQ(g.t->max_height, 0.0f);
    EXPECT_EQ(g.paint(4, 4), (std::array<int32_t, 3>{38, 18, -1}));
}

TEST_F(TerDig, CornerChangesOnlyVerticesInsideTheGrid)
{
    ter_dig(g.t.get(), 0.0f, 0.0f, dig_sum); // kernel columns and rows -1 .. 2
    EXPECT_NEAR(g.h(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(g.h(1, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(g.h(0, 1), 0.5f, 1e-6f);
    EXPECT_NEAR(g.h(1, 1), 0.2071068f, 1e-6f);
    float total = 0;
    for (float h : g.heights) total += h;
    EXPECT_NEAR(total, 1.0f + 0.5f + 0.5f + 0.2071068f, 1e-5f);
    // the far corner likewise (the kernel runs off the grid on two sides)
    ter_dig(g.t.get(), 16.0f, 16.0f, dig_sum);
    EXPECT_NEAR(g.h(8, 8), 1.0f, 1e-6f);
    EXPECT_NEAR(g.h(7, 7), 0.2071068f, 1e-6f);
}

TEST_F(TerDig, FarOffOrNonFinitePointsDigNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (auto [x, z] : {std::pair{nan, 8.0f}, {8.0f, inf}, {-inf, -inf}, {1e30f, -1e30f}, {-9.0f, 8.0f}, {26.0f, 8.0f}})
        ter_dig(g.t.get(), x, z, 5.0f);
    for (float h : g.heights) EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(g.t->modified, 0);
}

TEST_F(TerDig, SameTickGivesTheSameColours)
{
    test_ground other{2, 2.0f};
    for (test_ground* t : {&g, &other}) {
        t->set_paint(3, 4, 90, -60, 10);
        t->set_paint(4, 4, 40, 20, 0);
        race_clock.tick = 77;
        ter_dig(t->t.get(), 7.3f, 8.6f, -0.4f);
        ter_dig(t->t.get(), 7.3f, 8.6f, -0.4f);
    }
    EXPECT_EQ(g.colours, other.colours);
    EXPECT_EQ(g.heights, other.heights);
}

struct recolour_case {
    const char* name;
    int32_t paint, target;
    float factor;
    int32_t tick;
    int32_t want_paint;
};

TEST(TerDigRecolour, FractionsDitheredByVertexAndTick)
{
    // vertex (1, 2): seed 3 + tick; thresholds: tick 1 -> 0.4437, tick 2 -> 0.5546, tick 6 -> 0.9983
    const recolour_case cases[] = {
        {"half step rounds up past a low threshold", 10, 0, 0.25f, 1, 8},
        {"half step rounds down under a high one", 10, 0, 0.25f, 2, 7},
        {"whole steps are exact", 10, 50, 1.0f, 6, 50},
        {"no factor no change", 10, -64, 0.0f, 6, 10},
        {"toward a higher target", -20, 0, 0.25f, 1, -15},
    };
    for (const recolour_case& c : cases) {
        test_ground g(1, 2.0f);
        g.set_paint(1, 2, c.paint, c.paint, c.paint);
        race_clock.tick = c.tick;
        const int32_t target[3] = {c.target, c.target, c.target};
        ter_dig_recolour_vertex(g.t.get(), 1, 2, c.factor, target);
        EXPECT_EQ(g.paint(1, 2)[0], c.want_paint) << c.name;
    }
    race_clock.tick = 0;
}

TEST(TerDigRecolour, ClampsVertexAndColour)
{
    test_ground g(1, 2.0f);
    g.set_paint(0, 4, 120, 120, 120);
    const int32_t up[3] = {200, 200, 200};
    ter_dig_recolour_vertex(g.t.get(), -5, 99, 1.0f, up); // the vertex (0, 4)
    EXPECT_EQ(g.colour(0, 4)[0], 255);
    const int32_t down[3] = {-300, -300, -300};
    ter_dig_recolour_vertex(g.t.get(), 2, -1, 1.0f, down); // the vertex (2, 0)
    EXPECT_EQ(g.colour(2, 0)[1], 0);
    EXPECT_EQ(g.colour(1, 0)[0], 128); // neighbours untouched
}

} // namespace
