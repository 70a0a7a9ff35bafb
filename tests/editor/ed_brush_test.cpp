// The editor's step and its ground brushes on a small in-memory ground, against brute force.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ed_fixture.h"
#include "editor/ed_brush.h"
#include "editor/ed_profile.h"

namespace {

class Brush : public EditorGround {
protected:
    // One stroke of `steps` editor steps of the tool with the mouse at map (x, z).
    void stroke(int32_t tool, float x, float z, int32_t steps = 1)
    {
        ed_state.tool = tool;
        ed_state.drag = 1;
        ed_state.brush_counter = 0;
        mouse_at(x, z);
        for (int32_t i = 0; i < steps; i++) ed_update();
    }
    std::vector<float> heights() const { return ground.heights; }
    void settings(double radius, double focus, double strength)
    {
        ed_radius_slider.value = radius;
        ed_focus_slider.value = focus;
        ed_strength_slider.value = strength;
        ed_submode_choice.index = ED_SUBMODE_ASSIGN;
    }
};

float smoothstep_weight(float dist, float R, float Ri)
{
    if (dist < Ri) return 1;
    const float t = (dist - Ri) / (R - Ri);
    return 2 * t * t * t - 3 * t * t + 1;
}

TEST_F(Brush, RaiseWeighsByTheFocusAndReachesNoFartherThanTheRadius)
{
    for (double focus : {1.0, 0.5, 0.0}) {
        make([](int32_t c, int32_t r) { return 0.25f * c - 0.5f * r; });
        settings(20, focus, 1); // 20 map units, s = 2
        stroke(ED_TOOL_RAISE, 30, 34);
        for (int32_t z = 0; z < 17; z++)
            for (int32_t x = 0; x < 17; x++) {
                const float dist = std::hypot(x * 4.0f - 30, z * 4.0f - 34);
                const float h0 = 0.25f * x - 0.5f * z;
                const float want = dist < 20 ? h0 + 2 * smoothstep_weight(dist, 20, (float)(20 * focus)) : h0;
                ASSERT_NEAR(h(x, z), want, 1e-5) << "focus " << focus << " at " << x << "," << z;
            }
        EXPECT_EQ(ed_state.pending, 1);
        EXPECT_STREQ(ed_state.status, "Update needed!");
        EXPECT_GE(t()->max_height, h(7, 8)); // the range widens with the edit
        EXPECT_EQ(t()->modified, 1);
        ed_shutdown();
        editing = false;
    }
}

TEST_F(Brush, SmoothIsTheMeanOverTheClampedDiscOfTheCommittedHeights)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-8, 8);
    for (double strength : {2.0, 0.0, -3.0, 3.5}) { // r = 4, 1, 1, 11
        make([&](int32_t, int32_t) { return noise(rng); });
        const std::vector<float> base = heights();
        settings(128, 1, strength);
        stroke(ED_TOOL_SMOOTH, 32, 32);
        const int32_t r = std::max(1, (int32_t)std::pow(2.0, strength));
        for (int32_t z = 0; z < 17; z++)
            for (int32_t x = 0; x < 17; x++) {
                double sum = 0;
                int count = 0;
                for (int32_t a = -(r - 1); a <= r - 1; a++) {
                    const int32_t b = (int32_t)std::sqrt((double)r * r - (double)a * a);
                    for (int32_t j = -b; j <= b; j++) {
                        const int32_t row = std::clamp(z + a, 0, 16), col = std::clamp(x + j, 0, 16);
                        sum += base[row * 17 + col];
                        count++;
                    }
                }
                ASSERT_NEAR(h(x, z), sum / count, 2e-4) << "r " << r << " at " << x << "," << z;
            }
        ed_shutdown();
        editing = false;
    }
}

TEST_F(Brush, WithinOneStrokeAVertexOnlyMovesFartherFromItsCommittedHeight)
{
    make([](int32_t, int32_t) { return 0.0f; });
    settings(30, 0.5, 1);
    stroke(ED_TOOL_RAISE, 32, 32, 32 * 20); // held for five seconds: raised by s at most
    const std::vector<float> raised = heights();
    for (float v : raised) EXPECT_LE(v, 2.0f);
    EXPECT_FLOAT_EQ(h(8, 8), 2);
    ed_state.drag = 1;
    ed_state.tool = ED_TOOL_LOWER; // as far the other way: not farther, so it stays
    ed_update();
    EXPECT_EQ(heights(), raised);
    ed_state.tool = ED_TOOL_RAISE;
    ed_release(); // the release commits; the next stroke raises from there
    stroke(ED_TOOL_RAISE, 32, 32);
    EXPECT_FLOAT_EQ(h(8, 8), 4);
}

TEST_F(Brush, BrushesActInTheFirstStepAndThenEvery32ndSnapEvery16th)
{
    make([](int32_t, int32_t) { return 0.0f; });
    settings(10, 1, 0);
    struct Case {
        int32_t tool, steps, applications;
    };
    const Case cases[] = {
        {ED_TOOL_RAISE, 1, 1}, {ED_TOOL_RAISE, 32, 1}, {ED_TOOL_RAISE, 33, 2}, {ED_TOOL_RAISE, 65, 3},
        {ED_TOOL_SNAP, 16, 1}, {ED_TOOL_SNAP, 17, 2},  {ED_TOOL_SNAP, 64, 4},  {ED_TOOL_GRADIENT_RADIAL_ADD, 64, 2},
    };
    for (const Case& c : cases) {
        const int32_t before = t()->height_version;
        stroke(c.tool, 32, 32, c.steps);
        EXPECT_EQ(t()->height_version - before, c.applications) << c.tool << " x" << c.steps;
        EXPECT_EQ(ed_state.brush_counter, c.steps);
    }
    ed_state.drag = 0; // no stroke: the step does nothing
    const int32_t before = t()->height_version;
    ed_update();
    EXPECT_EQ(t()->height_version, before);
}

TEST_F(Brush, GradientPaintStepsTowardTheProfileAndNeverOvershootsIt)
{
    make([](int32_t, int32_t) { return 0.0f; });
    add_gradient(0, 0, 64, 0, {{0, 10}, {100, 10}}, {0, 0});
    settings(128, 1, -1); // s = 0.5: half the way per application
    const float expect[] = {5, 10, 10, 10};
    for (float e : expect) {
        ed_state.drag = 1;
        ed_state.tool = ED_TOOL_GRADIENT_LINEAR_PAINT;
        ed_state.brush_counter = 0; // a new stroke without a commit between
        mouse_at(32, 32);
        ed_update();
        EXPECT_FLOAT_EQ(h(5, 5), e);
    }
    EXPECT_EQ(ed_state.undo_held, 1); // the gradient brushes leave their strokes pending
    // Adding a radial profile to the committed ground: 0 + the profile at the distance.
    add_gradient(32, 32, 64, 32, {{0, 4}, {8, 0}}, {0, 0});
    settings(128, 1, 5);
    stroke(ED_TOOL_GRADIENT_RADIAL_ADD, 32, 32);
    EXPECT_FLOAT_EQ(h(8, 8), 10); // still farther from the committed 0 than the profile's 4
    ed_commit();
    for (int32_t i = 0; i < 289; i++) ground.heights[i] = ed_state.committed_heights[i] = 1;
    stroke(ED_TOOL_GRADIENT_RADIAL_ADD, 32, 32);
    EXPECT_FLOAT_EQ(h(8, 8), 5);
    EXPECT_FLOAT_EQ(h(9, 8), 3);
}

TEST_F(Brush, SubModeKeepsTheBrushesToOneDirection)
{
    struct Case {
        int32_t submode, tool;
        float centre;
    };
    const Case cases[] = {
        {ED_SUBMODE_RAISE_ONLY, ED_TOOL_LOWER, 1}, {ED_SUBMODE_RAISE_ONLY, ED_TOOL_RAISE, 3},
        {ED_SUBMODE_LOWER_ONLY, ED_TOOL_RAISE, 1}, {ED_SUBMODE_LOWER_ONLY, ED_TOOL_LOWER, -1},
        {ED_SUBMODE_ASSIGN, ED_TOOL_LOWER, -1},
    };
    for (const Case& c : cases) {
        make([](int32_t, int32_t) { return 1.0f; });
        settings(20, 1, 1);
        ed_submode_choice.index = c.submode;
        stroke(c.tool, 32, 32);
        EXPECT_FLOAT_EQ(h(8, 8), c.centre) << c.submode << " " << c.tool;
        ed_shutdown();
        editing = false;
    }
}

TEST_F(Brush, ALockedGroundKeepsItsHeightsAndTilesWhileTheBrushesStillRun)
{
    make([](int32_t, int32_t) { return 2.0f; });
    t()->locked = 1;
    t()->tile_count = 2;
    t()->tile_words[0] = 0x000000;
    t()->tile_words[1] = 0x010100;
    ed_tile_slider.max = 1;
    ed_tile_slider.value = 1;
    settings(40, 1, 2);
    const std::vector<float> before = heights();
    const std::vector<uint8_t> tiles = ground.tilemap;
    for (int32_t tool : {ED_TOOL_RAISE, ED_TOOL_SMOOTH, ED_TOOL_SNAP, ED_TOOL_TILEMAP_EDIT}) {
        ed_state.pending = 0;
        const int32_t version = t()->height_version;
        stroke(tool, 30, 30);
        if (tool != ED_TOOL_TILEMAP_EDIT) {
            EXPECT_EQ(ed_state.pending, 1);
            EXPECT_EQ(t()->height_version, version + 1);
        }
    }
    EXPECT_EQ(heights(), before);
    EXPECT_EQ(ground.tilemap, tiles);
    EXPECT_EQ(t()->modified, 0);
}

TEST_F(Brush, SmudgeDragsTheGroundAlongAndRestsWithinOneUnitOfItsTrail)
{
    make([](int32_t c, int32_t) { return c >= 8 ? 8.0f : 0.0f; });
    settings(6, 1, 2); // samples over 4 cells behind the mouse
    ed_state.smudge_point = {32.5f, 32};
    stroke(ED_TOOL_SMUDGE, 32, 32);
    EXPECT_EQ(heights(), ground.heights); // nothing: the trail is within a unit
    EXPECT_EQ(t()->height_version, 1);
    EXPECT_EQ(ed_state.brush_counter, 1);
    ed_state.smudge_point = {50, 32}; // trailing on the high side: the high ground is pulled in
    stroke(ED_TOOL_SMUDGE, 30, 32);
    EXPECT_FLOAT_EQ(ed_state.smudge_point.x, 31);
    EXPECT_GT(h(7, 8), 0.0f);
    EXPECT_FLOAT_EQ(h(8, 8), 8);
}

TEST_F(Brush, SnapSetsTheBlockUnderTheMouseOntoTheCoarserGrid)
{
    make([](int32_t c, int32_t r) { return (c % 4 == 0 && r % 4 == 0) ? (float)c + (float)r : 50.0f; });
    settings(1, 1, 2); // s = 4, one cell: the 2 x 2 vertices around the mouse get their committed heights
    h(5, 6) = -3;
    stroke(ED_TOOL_SNAP, 21, 25);
    EXPECT_EQ(h(5, 6), 50);
    settings(1, 1, 4); // s = 16: blocks of 4 cells
    stroke(ED_TOOL_SNAP, 21, 25);
    for (int32_t z = 4; z <= 8; z++)
        for (int32_t x = 4; x <= 8; x++) EXPECT_FLOAT_EQ(h(x, z), (float)(x + z)) << x << "," << z;
    EXPECT_EQ(h(9, 6), 50); // outside the block
    EXPECT_EQ(h(3, 6), 50);
}

TEST_F(Brush, BrushesOverTheEdgeWorkOnTheirPartInsideTheField)
{
    make([](int32_t, int32_t) { return 0.0f; });
    settings(10, 1, 0);
    stroke(ED_TOOL_RAISE, -6, 66);
    EXPECT_FLOAT_EQ(h(0, 16), 1);
    EXPECT_FLOAT_EQ(h(3, 16), 0);
    stroke(ED_TOOL_RAISE, -1e9f, 1e9f); // far away: nothing inside
    EXPECT_FLOAT_EQ(h(1, 15), 0);
}

// Corner types of a tile word in the order of the corner bits 8, 4, 2, 1.
int32_t word(int32_t a, int32_t b, int32_t corners_b) { return (a << 16) | (b << 8) | corners_b; }

class Tiles : public Brush {
protected:
    void SetUp() override
    {
        make([](int32_t, int32_t) { return 0.0f; });
        const int32_t words[] = {
            word(0, 0, 0),  // 0 pure type 0
            word(1, 1, 0),  // 1 pure type 1
            word(0, 1, 8),  // 2 type 1 at low x, low z
            word(0, 1, 12), // 3 type 1 along low z
            word(0, 1, 8),  // 4 the same corners as 2, later
            word(1, 0, 3),  // 5 the same corners as 3, later
            word(0, 1, 1),  // 6 type 1 at high x, high z
        };
        t()->tile_count = 7;
        for (int i = 0; i < 7; i++) t()->tile_words[i] = words[i];
    }
    uint8_t& cell(int32_t cx, int32_t cz) { return ground.tilemap[cz * 8 + cx]; }
};

TEST_F(Tiles, CornerFittingTakesTheFirstTileWithTheWantedCorners)
{
    struct Case {
        uint8_t tile;
        int32_t type, mask;
        uint8_t result;
    };
    const Case cases[] = {
        {0, 1, 8, 2},  // first match, not tile 4
        {0, 1, 12, 3}, // not tile 5
        {2, 1, 4, 3},  // keeps the corner it had, adds one
        {1, 1, 8, 1},  // already of that type: unchanged
        {0, 1, 2, 0},  // no tile has those corners: unchanged
        {3, 0, 12, 0}, // back to pure 0
        {0, 1, 1, 6},
    };
    for (const Case& c : cases) {
        cell(3, 4) = c.tile;
        ed_tilemap_set_corners(t(), 3, 4, c.type, c.mask);
        EXPECT_EQ(cell(3, 4), c.result) << (int)c.tile << " " << c.type << " " << c.mask;
    }
    ed_tilemap_set_corners(t(), -1, 4, 1, 8); // outside the map: nothing, nowhere
    ed_tilemap_set_corners(t(), 8, 8, 1, 8);
    for (uint8_t v : ground.tilemap) EXPECT_EQ(v, (v == cell(3, 4)) ? v : 0);
    t()->locked = 1;
    cell(3, 4) = 0;
    ed_tilemap_set_corners(t(), 3, 4, 1, 8);
    EXPECT_EQ(cell(3, 4), 0);
}

TEST_F(Tiles, TheTileBrushPaintsTheCellAndFitsItsNeighboursCorners)
{
    ed_tile_slider.value = 1;
    settings(2, 1, 0); // a small brush: only the odd vertex (7, 7) at map (28, 28)
    stroke(ED_TOOL_TILEMAP_EDIT, 28, 28);
    EXPECT_EQ(cell(3, 3), 1);
    EXPECT_EQ(cell(4, 4), 2); // its low x, low z corner touches the painted cell
    EXPECT_EQ(cell(3, 4), 3); // along low z
    EXPECT_EQ(cell(2, 2), 6);
    EXPECT_EQ(cell(5, 5), 0);
    EXPECT_EQ(ed_state.pending, 0); // tiles are no part of the undo ring
    EXPECT_EQ(t()->modified, 1);

    // A Tile value past the track's tiles paints nothing.
    ground.tilemap.assign(64, 0);
    ed_tile_slider.value = 9;
    stroke(ED_TOOL_TILEMAP_EDIT, 28, 28);
    for (uint8_t v : ground.tilemap) EXPECT_EQ(v, 0);

    // Alternatives with the same word scatter among themselves.
    t()->tile_words[4] = t()->tile_words[1];
    ed_tile_slider.value = 1;
    settings(64, 1, 0);
    std::srand(5);
    stroke(ED_TOOL_TILEMAP_EDIT, 32, 32);
    int ones = 0, fours = 0;
    for (int32_t cz = 1; cz < 7; cz++)
        for (int32_t cx = 1; cx < 7; cx++) {
            ones += cell(cx, cz) == 1;
            fours += cell(cx, cz) == 4;
        }
    EXPECT_GT(ones, 0);
    EXPECT_GT(fours, 0);
}

} // namespace
