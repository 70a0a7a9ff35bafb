// The grooming rig in the physics world, its blade on an in-memory ground, and the soil it pushes.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike_physics.h"
#include "ed_fixture.h"
#include "editor/grader.h"

namespace {

class Rig : public EditorGround {
protected:
    grader_rig* rig = nullptr;
    void SetUp() override
    {
        bike_physics_open();
        make([](int32_t, int32_t) { return 0.0f; }, 3, 2); // 17 x 17 vertices 2 apart
    }
    void TearDown() override
    {
        grader_destroy(rig);
        dJointGroupEmpty(contact_group);
        bike_physics_close();
        EditorGround::TearDown();
    }
    static float x_of(dBodyID b) { return (float)dBodyGetPosition(b)[0]; }
    static float z_of(dBodyID b) { return (float)dBodyGetPosition(b)[2]; }
};

TEST_F(Rig, EightWheelsOnHingesAroundTheChassisAndMotorsThatSteerBySpeed)
{
    rig = grader_create();
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(grader_chassis_body(rig), rig->chassis);
    EXPECT_EQ(grader_chassis_body(nullptr), nullptr);
    EXPECT_EQ((float)dBodyGetPosition(rig->chassis)[1], 2);
    for (int32_t i = 0; i < 8; i++) {
        EXPECT_EQ(x_of(rig->wheels[i]), (i & 1) ? 5 : -5) << i;
        EXPECT_FLOAT_EQ(z_of(rig->wheels[i]), ((float)(i / 2) * 0.33333334f - 0.5f) * 10) << i;
    }
    grader_set_motors(grader_set_speed(rig, 2), 3);
    for (int32_t i = 0; i < 8; i++) EXPECT_EQ(dJointGetHingeParam(rig->hinges[i], dParamVel), (i & 1) ? 5 : 1) << i;
    EXPECT_EQ(dJointGetHingeParam(rig->hinges[0], dParamFMax), 10000);
    grader_set_blade_mode(grader_set_spare_b(grader_set_spare_a(rig, 9), 8), 2);
    grader_translate(rig, 30, 1, 20);
    EXPECT_EQ(x_of(rig->chassis), 30);
    EXPECT_EQ(x_of(rig->wheels[1]), 35);
    grader_reset(rig);
    EXPECT_EQ(x_of(rig->chassis), 0);
    EXPECT_EQ(z_of(rig->wheels[7]), 5);
    EXPECT_EQ(rig->speed, 0);
    EXPECT_EQ(rig->blade_tilt, 0.5f);
    EXPECT_EQ(rig->spare_a, 0.5f);
    EXPECT_EQ(rig->blade_mode, 0);
}

TEST_F(Rig, TheBladeCutsTheGroundAheadOfTheChassisAndPaintsTileZero)
{
    for (float& v : ground.heights) v = 5;
    t()->tile_count = 1;
    ground.tilemap.assign(64, 0);
    rig = grader_create();
    grader_set_blade_mode(rig, 1);
    grader_translate(rig, 16, 0, 24); // the chassis at (16, 2, 24); the blade 7 ahead, along -z
    grader_step(rig);
    dJointGroupEmpty(contact_group);
    // The blade runs across x at z 17.7, 3.1 up after the tilt: the ground there is cut down to it.
    EXPECT_NEAR(h(8, 9), 3.14f, 0.01f);
    EXPECT_NEAR(h(6, 9), 3.14f, 0.01f);
    EXPECT_NEAR(h(12, 9), 3.68f, 0.01f); // 2 past the blade's end: the rounded edge of its cut
    EXPECT_EQ(h(1, 9), 5);               // beyond the blade's end
    EXPECT_EQ(h(8, 3), 5);               // far ahead of it
    EXPECT_EQ(h(8, 16), 5);
    EXPECT_EQ(t()->modified, 1);
    EXPECT_EQ(t()->height_version, 2);

    const std::vector<float> cut = ground.heights;
    t()->locked = 1;
    grader_translate(rig, 0, 0, -4);
    grader_step(rig);
    dJointGroupEmpty(contact_group);
    EXPECT_EQ(ground.heights, cut);
}

TEST_F(Rig, SoilWalksDownhillUntilItSettlesAndStopsAtTheEdge)
{
    // A ramp falling along +x by 0.5 per cell of 2: a point holds up to half a cell above the next.
    for (int32_t z = 0; z < 17; z++)
        for (int32_t x = 0; x < 17; x++) h(x, z) = 40 - 0.5f * x;
    const std::vector<float> ramp = ground.heights;
    const float push[2] = {1, 0};
    grader_move_soil(t(), 3, 5, push, 0.5f, 0); // settles where it is dropped
    EXPECT_FLOAT_EQ(h(3, 5), ramp[5 * 17 + 3] + 0.5f);
    grader_move_soil(t(), 3, 7, push, 3, 0); // six points take half a unit each
    float gained = 0;
    for (int32_t x = 0; x < 17; x++) gained += h(x, 7) - ramp[7 * 17 + x];
    EXPECT_FLOAT_EQ(gained, 3);
    EXPECT_FLOAT_EQ(h(8, 7), ramp[7 * 17 + 8] + 0.5f);
    EXPECT_FLOAT_EQ(h(9, 7), ramp[7 * 17 + 9]);
    // Pushed off the far edge: the skipped first point keeps its height, the soil leaves the field.
    grader_move_soil(t(), 14, 9, push, 100, 1);
    EXPECT_FLOAT_EQ(h(14, 9), ramp[9 * 17 + 14]);
    EXPECT_FLOAT_EQ(h(15, 9), ramp[9 * 17 + 15] + 0.5f);
    EXPECT_FLOAT_EQ(h(16, 9), ramp[9 * 17 + 16]);
    const float back[2] = {-1, -1}; // toward the low corner: the walk ends at the edge there too
    grader_move_soil(t(), 2, 2, back, 50, 0);
    for (float v : ground.heights) EXPECT_LT(v, 60.0f);
}

TEST_F(Rig, PaintingSetsTheCellAndFitsItsNeighbours)
{
    t()->tile_count = 3;
    t()->tile_words[0] = 0x000000;
    t()->tile_words[1] = 0x010100;
    t()->tile_words[2] = 0x010008; // type 0 at low x, low z over type 1
    ground.tilemap.assign(64, 1);
    grader_paint_tile(t(), 7, 7, 0); // the cell (3, 3)
    EXPECT_EQ(ground.tilemap[3 * 8 + 3], 0);
    EXPECT_EQ(ground.tilemap[4 * 8 + 4], 2);
    EXPECT_EQ(ground.tilemap[4 * 8 + 3], 1); // no tile for that corner pair: kept
}

} // namespace
