// Rider pose: the two-bone chain (also where it is degenerate), the feet on the pegs, dabbing and
// thrown, and the head's look.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/rider_pose.h"
#include "dynamics_fixture.h"

namespace {

float dist(const float* a, const float* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
bool finite3(const float* a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

TEST(RiderIk, ChainsStayFiniteAndKeepTheFirstBoneLength)
{
    struct row {
        const char* what;
        float target[3], pole[3];
        float l1, l2;
    };
    const row rows[] = {
        {"within reach", {1.5f, 0, 0}, {0, 1, 0}, 1, 1},
        {"beyond reach", {10, 0, 0}, {0, 1, 0}, 1, 1},
        {"on the root", {0, 0, 0}, {0, 1, 0}, 1, 1},
        {"nearer than the bones fold", {0.1f, 0, 0}, {0, 1, 0}, 1.328f, 1.701f},
        {"pole on the line", {1.5f, 0, 0}, {3, 0, 0}, 1, 1},
        {"pole on the root", {1.5f, 0, 0}, {0, 0, 0}, 1, 1},
        {"zero-length bones", {1, 0, 0}, {0, 1, 0}, 0, 0},
    };
    const float root[3] = {0, 0, 0};
    for (const row& r : rows) {
        float mid[3];
        rider_ik_two_bone(mid, root, r.l1, r.target, r.l2, r.pole);
        ASSERT_TRUE(finite3(mid)) << r.what;
        EXPECT_NEAR(dist(mid, root), r.l1, 1e-4f) << r.what;
    }
}

TEST(RiderIk, ReachIsHeldToNinetyFivePercentAndBendsTowardThePole)
{
    const float root[3] = {0, 0, 0}, target[3] = {10, 0, 0}, pole[3] = {0, 0, -1};
    float mid[3];
    rider_ik_two_bone(mid, root, 1, target, 1, pole);
    // Stretched to 1.9 along x: the joint at 0.95 along, bent toward -z by sqrt(1 - 0.95^2).
    EXPECT_NEAR(mid[0], 0.95f, 1e-5f);
    EXPECT_NEAR(mid[1], 0, 1e-6f);
    EXPECT_NEAR(mid[2], -std::sqrt(1 - 0.95f * 0.95f), 1e-5f);
    // Within reach the far bone ends on the target.
    const float near[3] = {1.2f, 0.5f, 0};
    rider_ik_two_bone(mid, root, 1, near, 1, pole);
    EXPECT_NEAR(dist(mid, near), 1, 1e-5f);
}

class RiderPose : public DynamicsWorld {};

TEST_F(RiderPose, FeetOnThePegsDabbingAndThrown)
{
    bike* b = settled(500, 500);
    const bike_model& m = b->model;
    float l[3], r[3], wl = -1, wr = -1;
    dVector3 pl, pr;
    dBodyGetRelPointPos(b->bodies[BODY_FRAME], m.foot_left[0], m.foot_left[1], m.foot_left[2], pl);
    dBodyGetRelPointPos(b->bodies[BODY_FRAME], m.foot_right[0], m.foot_right[1], m.foot_right[2], pr);
    b->dab_factor = 0;
    rider_pose_legs(b, l, &wl, r, &wr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(l[k], pl[k], 1e-4);
        EXPECT_NEAR(r[k], pr[k], 1e-4);
    }
    EXPECT_EQ(wl, 0);
    EXPECT_EQ(wr, 0);

    // Upright and fully dabbing: both feet 0.125 ft above the ground.
    b->dab_factor = 1;
    rider_pose_legs(b, l, &wl, r, &wr);
    EXPECT_NEAR(l[1], 0.125f, 1e-4f);
    EXPECT_NEAR(r[1], 0.125f, 1e-4f);
    EXPECT_EQ(wl, 1);
    EXPECT_EQ(wr, 1);

    // Thrown for good: the feet are the thrown points, whatever the dab.
    b->crash_counter = 300;
    for (int k = 0; k < 3; ++k) b->thrown_pos_a[k] = 10.0f + k, b->thrown_pos_b[k] = 20.0f + k;
    rider_pose_legs(b, l, &wl, r, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(l[k], 10.0f + k);
        EXPECT_FLOAT_EQ(r[k], 20.0f + k);
    }
    EXPECT_EQ(wl, 1);
    b->crash_counter = 0;
}

TEST_F(RiderPose, BonesOfAnUprightRiderAreFiniteAndOrthonormal)
{
    bike* b = settled(500, 500);
    rider_bones bones;
    rider_pose_arms(b, &bones);
    rider_pose_leg_bones(b, &bones);
    rider_pose_torso_bone(b, &bones);
    for (int i = 0; i < RIDER_BONES; ++i) {
        ASSERT_TRUE(finite3(bones.bone_positions[i])) << i;
        const float* a = bones.bone_axes[i];
        for (int j = 0; j < 3; ++j) {
            const float* u = a + 3 * j;
            EXPECT_NEAR(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], 1, 1e-4f) << i;
            const float* v = a + 3 * ((j + 1) % 3);
            EXPECT_NEAR(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], 0, 1e-4f) << i;
        }
    }
    // The forearms reach the grips: each grip within a forearm of its elbow.
    dVector3 grip;
    const bike_model& m = b->model;
    dBodyGetRelPointPos(b->bodies[BODY_FORK_UPPER], m.grip_left[0], m.grip_left[1], m.grip_left[2], grip);
    const float g[3] = {float(grip[0]), float(grip[1]), float(grip[2])};
    EXPECT_LE(dist(bones.bone_positions[0], g), m.forearm_length + 1e-3f);
}

TEST_F(RiderPose, HeadOfARiderAtRestLooksThirtyDegreesDown)
{
    bike* b = settled(500, 500);
    dMatrix3 level;
    dRSetIdentity(level);
    dBodySetRotation(b->bodies[BODY_RIDER], level);
    dBodySetLinearVel(b->bodies[BODY_RIDER], 0, 0, 0);
    float p[3], R[9];
    rider_pose_head(b, p, R);
    // The face looks along -z of the head: its world direction is minus the third column.
    const float look_y = -R[5], look_h = std::sqrt(R[2] * R[2] + R[8] * R[8]);
    EXPECT_NEAR(std::atan2(-look_y, look_h) * 180 / 3.14159265f, 30.7f, 0.1f);
    dBodySetLinearVel(b->bodies[BODY_RIDER], 0, 0, -20);
    rider_pose_head(b, p, R);
    EXPECT_NEAR(std::atan2(R[5], std::sqrt(R[2] * R[2] + R[8] * R[8])) * 180 / 3.14159265f, 27.4f, 0.1f);
}

} // namespace
