// Profiles along gradients, linear and radial distances, and the committed grid at coarser levels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ed_fixture.h"
#include "editor/ed_profile.h"

namespace {

using Profile = EditorGround;

TEST_F(Profile, TheProfileIsFlatOutsideItsPointsAndLinesAndCurvesMeetAsTheirTangentsSay)
{
    make([](int32_t, int32_t) { return 0.0f; });
    struct Sample {
        float t, h;
    };
    struct Case {
        std::initializer_list<profile_point> points;
        std::initializer_list<uint8_t> types;
        std::initializer_list<Sample> samples;
    };
    const Case cases[] = {
        {{{0, 0}, {50, 0}}, {0, 0}, {{-5, 0}, {0, 0}, {25, 0}, {80, 0}}},
        {{{0, 0}, {10, 5}}, {0, 0}, {{5, 2.5f}, {-3, 0}, {12, 5}, {10, 5}}},
        // Curves on both sides of the peak: the mean tangent 0 there, so the curve tops out at 10.
        {{{0, 0}, {10, 10}, {20, 0}}, {1, 1, 0}, {{10, 10}, {9.9f, 9.99801f}, {10.1f, 9.99801f}, {20, 0}}},
        // A curve flattening into a level line: no overshoot above 10 before it.
        {{{0, 0}, {10, 10}, {20, 10}}, {1, 0, 0}, {{9.5f, 9.95125f}, {15, 10}}},
        {{{5, 3}}, {1}, {{-100, 3}, {5, 3}, {100, 3}}}, // one point: that height everywhere
    };
    for (const Case& c : cases) {
        add_gradient(0, 0, 50, 0, c.points, c.types);
        for (const Sample& s : c.samples) EXPECT_NEAR(ed_profile_eval(s.t), s.h, 2e-3) << "t " << s.t;
    }
}

TEST_F(Profile, SlopesComeFromTheNeighbouringSegmentsAndASinglePointHasNone)
{
    make([](int32_t, int32_t) { return 0.0f; });
    add_gradient(0, 0, 30, 0, {{0, 0}, {10, 10}, {20, 0}, {30, 30}}, {0, 1, 1, 0});
    EXPECT_DOUBLE_EQ(ed_profile_slope(-1), 1); // before the first point: the first segment
    EXPECT_DOUBLE_EQ(ed_profile_slope(1), 1);  // a Line before it
    EXPECT_DOUBLE_EQ(ed_profile_slope(2), 1);  // Curves on both sides: (-1 + 3) / 2
    EXPECT_DOUBLE_EQ(ed_profile_slope(3), 3);  // the last point: the last segment
    EXPECT_DOUBLE_EQ(ed_profile_slope(99), 3);
    add_gradient(0, 0, 30, 0, {{0, 0}, {10, 10}, {20, 10}}, {1, 1, 0});
    EXPECT_DOUBLE_EQ(ed_profile_slope(1), 0.5); // Curve before, Curve after: (1 + 0) / 2
    add_gradient(0, 0, 30, 0, {{4, 7}}, {1});
    EXPECT_EQ(ed_profile_slope(0), 0);
    EXPECT_EQ(ed_profile_slope(1), 0);
    EXPECT_EQ(ed_profile_hermite(0, 0.5f), 7);
    ed_state.selected_gradient = 99; // nothing selected: every evaluation is 0
    EXPECT_EQ(ed_profile_eval(4), 0);
    EXPECT_EQ(ed_gradient_linear_at(1, 1), 0);
    EXPECT_EQ(ed_gradient_radial_at(1, 1), 0);
}

TEST_F(Profile, LinearDistanceIsAlongTheAxisAndRadialRunsOutSidewaysBehindTheStart)
{
    make([](int32_t, int32_t) { return 0.0f; });
    add_gradient(0, 0, 10, 0, {{-100, -100}, {100, 100}}, {0, 0}); // h(t) = t
    struct Case {
        float x, z, linear, radial;
    };
    const Case cases[] = {
        {5, 0, 5, 5},
        {5, 7, 5, std::sqrt(74.0f)}, // across the axis: the same linear height
        {5, -7, 5, std::sqrt(74.0f)},
        {-5, 3, -5, 3}, // behind the start: the distance to the axis line, not sqrt(34)
        {-5, -3, -5, 3},
        {0, -4, 0, 4},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ed_gradient_linear_at(c.x, c.z), c.linear, 1e-5) << c.x << " " << c.z;
        EXPECT_NEAR(ed_gradient_radial_at(c.x, c.z), c.radial, 1e-5) << c.x << " " << c.z;
    }
    // A slanted axis: every point on a line at right angles to it has one height.
    add_gradient(3, 4, 9, 12, {{0, 0}, {10, 20}}, {0, 0});
    const float along = ed_gradient_linear_at(6, 8);
    for (float k : {-4.0f, -1.0f, 2.5f}) EXPECT_NEAR(ed_gradient_linear_at(6 + 8 * k, 8 - 6 * k), along, 1e-4);
}

TEST_F(Profile, TheFullLevelIsTheGroundAsTheTerrainTriangulatesIt)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> height(-20, 20);
    make([&](int32_t, int32_t) { return height(rng); });
    const terrain* g = t();
    std::uniform_real_distribution<float> where(-10, 74);
    for (int i = 0; i < 2000; i++) {
        const float x = where(rng), z = where(rng);
        ASSERT_NEAR(ed_height_at_on_level(g, g->level, x, z), ter_height_at(g, x, z), 1e-4) << x << " " << z;
    }
    for (int32_t z = 0; z < g->side; z++)
        for (int32_t x = 0; x < g->side; x++) ASSERT_NEAR(ed_height_on_level(g, g->level, x, z), committed(x, z), 1e-5);
}

TEST_F(Profile, ACoarserLevelReadsTheBlockCornersOnly)
{
    // A plane on the corners of 4-cell blocks, and noise everywhere else.
    make([](int32_t c, int32_t r) { return (c % 4 == 0 && r % 4 == 0) ? 0.5f * c - 0.25f * r : 1000.0f; });
    const terrain* g = t();
    for (int32_t z = 0; z < g->side; z++)
        for (int32_t x = 0; x < g->side; x++)
            ASSERT_NEAR(ed_height_on_level(g, g->level - 2, x, z), 0.5f * x - 0.25f * z, 1e-4) << x << " " << z;
    EXPECT_NEAR(ed_height_at_on_level(g, g->level - 2, 22, 30), 0.5f * 5.5f - 0.25f * 7.5f, 1e-4);
}

TEST_F(Profile, SetFromTerrainKeepsLinesWhereTheGroundIsStraightAndFewCurvePointsElsewhere)
{
    make([](int32_t, int32_t) { return 3.0f; });
    gradient* g = add_gradient(2, 30, 50, 30, {}, {});
    ed_gradient_from_terrain();
    ASSERT_EQ(g->points.count, 2);
    const profile_point* p = (const profile_point*)g->points.data;
    EXPECT_EQ(p[0].t, 0);
    EXPECT_EQ(p[1].t, 48);
    EXPECT_EQ(p[0].h, 3);
    EXPECT_EQ(((const uint8_t*)g->types.data)[0], ED_SEGMENT_LINE);
    EXPECT_EQ(((const uint8_t*)g->types.data)[1], ED_SEGMENT_CURVE);

    // A bump: the profile follows it, ends on the ground and stays ascending.
    for (int32_t z = 0; z < 17; z++)
        for (int32_t x = 0; x < 17; x++) ed_state.committed_heights[z * 17 + x] = 10 * std::sin(x * 0.4f);
    ed_gradient_from_terrain();
    EXPECT_GT(g->points.count, 2);
    p = (const profile_point*)g->points.data;
    for (int32_t i = 1; i < g->points.count; i++) EXPECT_LT(p[i - 1].t, p[i].t);
    for (float s = 0; s <= 48; s += 1.5f)
        EXPECT_NEAR(ed_profile_eval(s), ed_height_at_on_level(t(), 3, 2 + s, 30), 0.7f) << s;

    // An axis of no length: one Curve point with the ground's height there.
    g->x1 = g->x0;
    g->z1 = g->z0;
    ed_gradient_from_terrain();
    ASSERT_EQ(g->points.count, 1);
    EXPECT_EQ(((const uint8_t*)g->types.data)[0], ED_SEGMENT_CURVE);
    EXPECT_NEAR(ed_profile_eval(123), ed_height_at_on_level(t(), 3, 2, 30), 1e-5);

    // An axis far longer than the field still ends, with a bounded profile.
    g->x1 = 3e30f;
    ed_gradient_from_terrain();
    EXPECT_LE(g->points.count, 65537);
}

TEST_F(Profile, CopyGradientPutsTheCopyTenUnitsToTheSideWithTheSameProfile)
{
    make([](int32_t, int32_t) { return 0.0f; });
    ed_state.selected_gradient = -1;
    ed_gradient_copy();
    EXPECT_STREQ(ed_state.status, "No gradient selected");
    EXPECT_EQ(ed_state.gradients.count, 0);

    add_gradient(10, 20, 40, 20, {{0, 1}, {15, 4}, {30, 2}}, {1, 0, 1});
    for (int i = 0; i < 40; i++) { // growing the list moves it: the source is found again
        ed_state.selected_gradient = 0;
        ed_gradient_copy();
    }
    ASSERT_EQ(ed_state.selected_gradient, 40);
    const gradient* c = ed_selected_gradient();
    EXPECT_EQ(c->x0, 10);
    EXPECT_EQ(c->x1, 40);
    EXPECT_EQ(c->z0, 10); // toward -z of an axis along +x
    EXPECT_EQ(c->z1, 10);
    ASSERT_EQ(c->points.count, 3);
    EXPECT_EQ(((const profile_point*)c->points.data)[1].h, 4);
    EXPECT_EQ(((const uint8_t*)c->types.data)[2], 1);

    add_gradient(5, 5, 5, 5, {{0, 2}}, {0}); // an axis of no length has no side: the copy lies on it
    ed_gradient_copy();
    EXPECT_EQ(ed_selected_gradient()->x0, 5);
    EXPECT_EQ(ed_selected_gradient()->z0, 5);
}

} // namespace
