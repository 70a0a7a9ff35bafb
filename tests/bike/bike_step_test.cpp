// The bike step of a real bike: its order's visible effects (contact timer, write-back of the aids'
// brakes, velocity ring, drift correction's start, frame-driven riders), steering helpers, the
// ejection test, the crash count-down and re-attachment, the thrown feet, and the reset of a bike
// whose bodies stopped being finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/bike_crash.h"
#include "bike/bike_steer.h"
#include "bike/bike_suspension.h"
#include "dynamics_fixture.h"

namespace {

// Gives each test a fresh bike that has already come to rest on its wheels. The tests mostly call
// one function of the step directly and don't advance the world, so velocities and forces they set
// are still there to be read.
class BikeStep : public DynamicsWorld {
protected:
    bike* b = nullptr;
    void SetUp() override
    {
        // The base has to build the world first, because the bike is placed into it.
        DynamicsWorld::SetUp();
        b = settled(500, 500);
    }
    static float speed(dBodyID body) { return float(std::sqrt(dCalcVectorLengthSquare3(dBodyGetLinearVel(body)))); }
};

TEST_F(BikeStep, ContactTimerMovesOneTickTowardZero)
{
    struct row {
        float before, after;
    };
    for (const row& r : {row{-0.5f, 0}, row{1.5f, 0.5f}, row{-640, -639}, row{256, 255}, row{1, 0}, row{-1, 0}}) {
        b->contact_timer = r.before;
        bike_step(b, 1);
        // The step may leave temporary joints in this group. No world step follows here to use
        // them up, so they are emptied by hand or they would pile up from row to row.
        dJointGroupEmpty(contact_group);
        EXPECT_FLOAT_EQ(b->contact_timer, r.after) << r.before;
    }
}

// With 0 as its second argument the step clears the forces and torques of the bodies and leaves
// the rest of the state alone. A normal step would have moved the timer from 100 to 99.
TEST_F(BikeStep, FrameDrivenRiderOnlyLosesItsForces)
{
    for (dBodyID body : b->bodies) {
        dBodyAddForce(body, 1, 2, 3);
        dBodyAddTorque(body, 4, 5, 6);
    }
    b->contact_timer = 100;
    b->crash_counter = 300;
    b->throttle = 0.5f;
    bike_step(b, 0);
    for (dBodyID body : b->bodies) {
        EXPECT_EQ(dCalcVectorLengthSquare3(dBodyGetForce(body)), 0.0);
        EXPECT_EQ(dCalcVectorLengthSquare3(dBodyGetTorque(body)), 0.0);
    }
    EXPECT_EQ(b->contact_timer, 100);
    EXPECT_EQ(b->crash_counter, 300);
    EXPECT_EQ(b->throttle, 0.5f);
    b->crash_counter = 0;
}

// The front brake is set to 0.25 and the rear to 0, yet both axle motors must end up with their
// full brake torque. The joints keep that limit after the step, which is how the test sees a value
// that b->front_brake and b->rear_brake no longer show.
TEST_F(BikeStep, StoppedBikeHoldBrakesForOneTickOnly)
{
    bike_set_dab_when_stopped(b, 1);
    b->front_brake = 0.25f;
    b->rear_brake = 0;
    b->throttle = 0;
    b->sit_dab = 0;
    bike_step(b, 1);
    // The drive train of this tick braked with 1 ...
    EXPECT_EQ(dJointGetHingeParam(b->joints[JOINT_FRONT_AXLE], dParamFMax), b->front_brake_torque);
    EXPECT_EQ(dJointGetHingeParam(b->joints[JOINT_REAR_AXLE], dParamFMax), b->rear_brake_torque);
    // ... and the player's values are back afterwards.
    EXPECT_EQ(b->front_brake, 0.25f);
    EXPECT_EQ(b->rear_brake, 0.0f);
    // The dab gets the same treatment as the brakes: whatever the tick used, the player's own
    // value is unchanged afterwards.
    EXPECT_EQ(b->sit_dab, 0.0f);
    dJointGroupEmpty(contact_group);
}

TEST_F(BikeStep, VelocityRingKeepsTheLastFourTicks)
{
    // Six ticks with speeds 0 to 5 go through four slots, so the ring wraps and the speeds 0 and 1
    // are overwritten.
    for (int i = 0; i < 6; ++i) {
        dBodySetLinearVel(b->bodies[BODY_RIDER], i, 0, 0);
        bike_step(b, 1);
        dJointGroupEmpty(contact_group);
        EXPECT_FLOAT_EQ(b->rider_vel_ring[race_clock.tick & 3][0], float(dBodyGetLinearVel(b->bodies[BODY_RIDER])[0]));
        // The clock chooses the slot by its low two bits; without this increment each tick would
        // write over the same one.
        ++race_clock.tick;
    }
    // The newest slot holds 5, so going back 1, 2 and 3 ticks must give 4, 3 and 2.
    for (int back = 1; back < 4; ++back)
        EXPECT_FLOAT_EQ(b->rider_vel_ring[(race_clock.tick - 1 - back) & 3][0], float(5 - back));
}

TEST_F(BikeStep, DriftCorrectionStartsOnTickTwoAndPausesWhileCrashed)
{
    // A joint feedback that does not cancel: 10 lb up on the front axle's first body.
    auto frame_force_y = [&](int32_t tick, int32_t crash) {
        // The clock and the crash counter are the two conditions under test; all else is set up
        // afresh in each call.
        race_clock.tick = tick;
        b->crash_counter = crash;
        // Cleared so that the one force set next is the whole sum over the joints.
        std::memset(b->joint_feedback, 0, sizeof b->joint_feedback);
        b->joint_feedback[JOINT_FRONT_AXLE].f1[1] = 10;
        // Forces on a body accumulate until the world steps, so the frame starts from zero and
        // what is read back is the correction alone.
        dBodySetForce(b->bodies[BODY_FRAME], 0, 0, 0);
        bike_joint_drift_correction(b);
        return float(dBodyGetForce(b->bodies[BODY_FRAME])[1]);
    };
    EXPECT_EQ(frame_force_y(0, 0), 0);
    EXPECT_EQ(frame_force_y(1, 0), 0);
    // The frame gets the whole remainder with its sign turned: 10 up in the feedback becomes 10
    // down.
    EXPECT_FLOAT_EQ(frame_force_y(2, 0), -10);
    EXPECT_EQ(frame_force_y(100, 5), 0);
    b->crash_counter = 0;
}

TEST_F(BikeStep, SteerTowardHasItsDeadBandsAndLimit)
{
    const float angle = float(dJointGetHingeAngle(b->joints[JOINT_STEERING]));
    // With the bodies at rest no turning rate can add to the result, and the angle error alone
    // decides it.
    for (dBodyID body : b->bodies) dBodySetAngularVel(body, 0, 0, 0);
    EXPECT_EQ(bike_steer_toward(b, angle + 0.03f), 0.0f);
    EXPECT_EQ(bike_steer_toward(b, angle - 0.03f), 0.0f);
    // The limit is 2/3: an error of 0.25 would give 0.5 * 8 * (0.25 - 1/32) = 0.875 and is cut.
    // The errors of 0.03 above lie just inside the first dead band of 1/32 = 0.03125.
    EXPECT_FLOAT_EQ(bike_steer_toward(b, angle + 0.25f), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(bike_steer_toward(b, angle - 1.0f), -2.0f / 3.0f);
    // Between the dead band and the limit: 8 * (0.1 - 0.03125) = 0.55, less the second dead band
    // of 1/2400 is about 0.5496, and half of that is about 0.275.
    EXPECT_NEAR(bike_steer_toward(b, angle + 0.1f), 0.5f * (8 * (0.1f - 1.0f / 32) - 1.0f / 2400), 1e-5f);
}

TEST_F(BikeStep, FrontTravelAngleNeedsMoreThanOneFootASecond)
{
    // At 0.9 ft/s the direction of travel is ignored although it points fully sideways; the angle
    // is exactly 0, not merely small.
    dBodySetLinearVel(b->bodies[BODY_FRONT_WHEEL], 0.9, 0, 0);
    EXPECT_EQ(bike_front_travel_angle(b), 0.0f);
    // Moving straight ahead the wheel already points along its travel.
    dBodySetLinearVel(b->bodies[BODY_FRONT_WHEEL], 0, 0, -20);
    EXPECT_NEAR(bike_front_travel_angle(b), 0, 0.02f);
    // Sideways to the right as fast as forward: turned 45 degrees toward it.
    dBodySetLinearVel(b->bodies[BODY_FRONT_WHEEL], 20, 0, -20);
    // (The fork's rake makes it a little more than 45 degrees in the fork's own frame.)
    const float turned = std::fabs(bike_front_travel_angle(b));
    // In radians, 45 degrees is about 0.785, and the upper bound of 0.95 is about 54 degrees,
    // which leaves room for the rake. The sign is not checked here.
    EXPECT_GT(turned, 0.78f);
    EXPECT_LT(turned, 0.95f);
}

TEST_F(BikeStep, SteeringTorqueNeverExceedsItsLimit)
{
    // A positive depth means the tyre touches the ground, which selects steering on the ground;
    // zero further down selects steering in the air.
    b->front_wheel.depth = 0.1f;
    for (float steer : {-1.0f, 1.0f})
        for (float roll : {-20.0f, 20.0f}) {
            dVector3 w;
            // The roll is about the frame's own long axis, while the body's angular velocity is
            // set in world coordinates, so it has to be turned first.
            dBodyVectorToWorld(b->bodies[BODY_FRAME], 0, 0, roll, w);
            dBodySetAngularVel(b->bodies[BODY_FRAME], w[0], w[1], w[2]);
            dBodySetAngularVel(b->bodies[BODY_FRONT_WHEEL], 20, 0, 0);
            b->steer = steer;
            const float t = bike_steer_normal(b);
            EXPECT_LE(std::fabs(t), b->max_steering_force) << steer << " " << roll;
        }
    // Off the ground the bar centres, with the direct term of the default aids.
    b->front_wheel.depth = 0;
    b->steer = 0.5f;
    const float hinge = float(dJointGetHingeAngle(b->joints[JOINT_STEERING]));
    // In the air the torque is a spring of 50 back to the middle plus the rider's direct share,
    // here for half steering, and the sum is scaled by 1.5.
    EXPECT_NEAR(bike_steer_normal(b), (-50 * hinge + b->steering_strength * 0.5f * b->direct_steering) * 1.5f, 1e-3f);
    EXPECT_EQ(b->landing_damping_scale, b->landing_damping_factor);
    b->steer = 0;
}

TEST_F(BikeStep, EjectionIsStrictlyAboveThirtyOneFeetASecond)
{
    struct row {
        float relative;
        float timer;
        bool thrown;
    };
    // Exactly 31 ft/s keeps the rider on. A negative contact timer suppresses the ejection even at
    // 60 ft/s; zero or a positive one doesn't.
    for (const row& r : {row{31, 0, false}, row{31.1f, 0, true}, row{60, -5, false}, row{60, 5, true}}) {
        // An earlier row may have thrown the rider. This seats him again and clears the counter,
        // so the rows don't depend on each other.
        bike_reset_to_safe_pose(b);
        for (dBodyID body : b->bodies) dBodySetLinearVel(body, 0, 0, 0);
        for (auto& v : b->rider_vel_ring) v[0] = v[1] = v[2] = 0;
        // Relative speed only, well inside the 43 g of the ring: the ring holds the same velocity.
        dBodySetLinearVel(b->bodies[BODY_RIDER], 0, 0, -r.relative);
        for (auto& v : b->rider_vel_ring) v[2] = -r.relative, v[1] = -0.25f;
        b->contact_timer = r.timer;
        bike_check_ejection(b);
        EXPECT_EQ(b->crash_counter, r.thrown ? 512 : 0) << r.relative << " " << r.timer;
        // A thrown rider's joint is attached to nothing, so its first body reads as null.
        EXPECT_EQ(dJointGetBody(b->joints[JOINT_RIDER], 0) == nullptr, r.thrown);
    }
    // 43 g felt over four ticks throws the rider too.
    bike_reset_to_safe_pose(b);
    for (auto& v : b->rider_vel_ring) v[0] = v[1] = v[2] = 0;
    dBodySetLinearVel(b->bodies[BODY_RIDER], 0, 0, 0);
    // All bodies get the same speed, so nothing moves relative to the rider and only the change
    // against the zeroed ring counts. An acceleration of 1400 ft/s² over four ticks is about 43.5
    // g, just above the limit.
    for (dBodyID body : b->bodies) dBodySetLinearVel(body, 0, 0, -1400 * 4 * tick_seconds);
    bike_check_ejection(b);
    EXPECT_EQ(b->crash_counter, 512);
    bike_reset_to_safe_pose(b);
}

TEST_F(BikeStep, CrashCountsDownOnlyWhileTheRiderIsSlowAndReattachesAtZero)
{
    bike_throw_rider(b);
    ASSERT_EQ(b->crash_counter, 512);
    // Sliding at 2 ft/s or more: no count-down.
    dBodySetLinearVel(b->bodies[BODY_RIDER], 2.0, 0, 0);
    bike_crash_branch(b);
    EXPECT_EQ(b->crash_counter, 512);
    dJointGroupEmpty(contact_group);
    dBodySetLinearVel(b->bodies[BODY_RIDER], 1.9, 0, 0);
    bike_crash_branch(b);
    EXPECT_EQ(b->crash_counter, 511);
    dJointGroupEmpty(contact_group);
    // The last tick: the rider back on the seat with the frame's rotation, the joint attached.
    b->crash_counter = 1;
    // Put about 20 ft away from the bike on two axes, so that being back on the seat can't be a
    // coincidence.
    dBodySetPosition(b->bodies[BODY_RIDER], 480, 1, 520);
    bike_crash_branch(b);
    dJointGroupEmpty(contact_group);
    EXPECT_EQ(b->crash_counter, 0);
    EXPECT_EQ(dJointGetBody(b->joints[JOINT_RIDER], 0), b->bodies[BODY_RIDER]);
    EXPECT_EQ(dJointGetBody(b->joints[JOINT_RIDER], 1), b->bodies[BODY_FRAME]);
    const bike_model& m = b->model;
    dVector3 seat;
    // The seat in world space: the rider's rest position minus the frame's gives a point in the
    // frame body's own coordinates, which then follows wherever the frame is and however it leans.
    dBodyGetRelPointPos(b->bodies[BODY_FRAME], m.rider_pos[0] - m.frame_pos[0], m.rider_pos[1] - m.frame_pos[1],
                        m.rider_pos[2] - m.frame_pos[2], seat);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(dBodyGetPosition(b->bodies[BODY_RIDER])[k], seat[k], 1e-9);
    // ODE stores a rotation as three rows of four values, hence twelve.
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(dBodyGetRotation(b->bodies[BODY_RIDER])[k], dBodyGetRotation(b->bodies[BODY_FRAME])[k], 1e-12);
}

TEST_F(BikeStep, ThrownFootBelowTheGroundIsLiftedAndStopped)
{
    bike_throw_rider(b);
    // With the bodies at rest, the leg and body constraints that run after the ground check have
    // no speed to hand to the foot.
    for (dBodyID body : b->bodies) dBodySetLinearVel(body, 0, 0, 0);
    const bike_model& m = b->model;
    dVector3 hip;
    dBodyGetRelPointPos(b->bodies[BODY_RIDER], m.hip_left[0], m.hip_left[1], m.hip_left[2], hip);
    // The foot starts directly below the hip in x and one foot ahead of it in z, but 1 ft under
    // the ground and moving sideways and down.
    b->thrown_pos_a[0] = float(hip[0]);
    b->thrown_pos_a[1] = -1;
    b->thrown_pos_a[2] = float(hip[2]) - 1;
    b->thrown_vel_a[0] = 5;
    b->thrown_vel_a[1] = -3;
    rider_thrown_step(b);
    // The foot ends at least a quarter of a foot up, less a small rounding margin, and its
    // sideways speed goes as well as its fall.
    EXPECT_GE(b->thrown_pos_a[1], 0.25f - 1e-4f);
    EXPECT_NEAR(b->thrown_vel_a[0], 0, 1e-3f); // stopped (the constraints may then give it the body's speed)
    bike_reset_to_safe_pose(b);
}

TEST_F(BikeStep, FootConstraintsOfTheLegAndTheBodyPlane)
{
    dBodyID body = b->bodies[BODY_RIDER];
    dBodySetLinearVel(body, 1, 2, 3);
    // Without spin each point of the body moves at (1, 2, 3), so the expected speeds don't depend
    // on where the anchor is.
    dBodySetAngularVel(body, 0, 0, 0);
    const float anchor[3] = {500, 5, 500};
    struct row {
        float point[3];
        float expected[3];
    };
    // Beyond the reach of 3 ft: pulled onto the sphere; within it: left alone.
    for (const row& r :
         {row{{520, 5, 500}, {503, 5, 500}}, row{{501, 5, 500}, {501, 5, 500}}, row{{500, 5, 503}, {500, 5, 503}}}) {
        // Copies, because the constraint changes position and velocity in place. The first point
        // is 20 ft out and comes back to 3 ft; the last is exactly at 3 ft and stays.
        float p[3] = {r.point[0], r.point[1], r.point[2]}, v[3] = {7, 0, 0};
        rider_thrown_distance(body, anchor, 3, p, v);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], r.expected[k], 1e-4f) << r.point[0];
        if (r.point[0] == 520) {
            EXPECT_NEAR(v[0], 1, 1e-5f); // the hip's speed along the leg
        }
    }
    const float n[3] = {0, 1, 0};
    float p[3] = {500, 3, 500}, v[3] = {7, -4, 0};
    // The plane passes through y = 5 and faces up. Only the part along its normal is replaced: y
    // goes from 3 to 5 and its speed from -4 to the body's 2, while the 7 along x is kept.
    rider_thrown_plane(body, anchor, n, p, v); // 2 ft behind the plane: onto it
    EXPECT_NEAR(p[1], 5, 1e-5f);
    EXPECT_NEAR(v[1], 2, 1e-5f);
    EXPECT_NEAR(v[0], 7, 1e-5f);
}

TEST_F(BikeStep, DabFactorComesInAndFadesAtFourPerSecond)
{
    b->dab_factor = 0.5f;
    b->crash_counter = 0;
    rider_thrown_step(b);
    // One tick takes off 4/128 = 0.03125, so 0.5 becomes 0.46875. From 0.01 the same step would go
    // below zero and is held at exactly 0.
    EXPECT_FLOAT_EQ(b->dab_factor, 0.5f - 4 * tick_seconds);
    b->dab_factor = 0.01f;
    rider_thrown_step(b);
    EXPECT_EQ(b->dab_factor, 0.0f);
}

TEST_F(BikeStep, BikeWithNonFiniteBodiesIsPutBackToItsLastPose)
{
    for (int i = 0; i < 4; ++i) tick({b});
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    // Copied to plain numbers because dBodyGetPosition returns a pointer to the body's live
    // position, which the reset below rewrites.
    const double x = p[0], y = p[1], z = p[2];
    // One body gets a bad velocity and another a bad position, neither of them the frame, so the
    // check has to cover more than the frame's pose.
    dBodySetLinearVel(b->bodies[BODY_FORK_LOWER], NAN, 0, 0);
    dBodySetPosition(b->bodies[BODY_SWINGARM], NAN, NAN, NAN);
    bike_step(b, 1);
    dJointGroupEmpty(contact_group);
    EXPECT_TRUE(bike_bodies_finite(b));
    EXPECT_NEAR(dBodyGetPosition(b->bodies[BODY_FRAME])[0], x, 1e-3);
    EXPECT_NEAR(dBodyGetPosition(b->bodies[BODY_FRAME])[1], y, 1e-3);
    EXPECT_NEAR(dBodyGetPosition(b->bodies[BODY_FRAME])[2], z, 1e-3);
    // And it rides on: a second of stepping stays finite and on its tyres.
    for (int i = 0; i < 128; ++i) tick({b});
    EXPECT_TRUE(bike_bodies_finite(b));
    // A positive depth on both wheels shows that the bike stands on the ground and was not merely
    // left finite somewhere in the air.
    EXPECT_GT(b->front_wheel.depth, 0);
    EXPECT_GT(b->rear_wheel.depth, 0);
}

TEST_F(BikeStep, PointSpringOnlyBeyondItsSlack)
{
    // Zero offsets attach the spring at the two body centres, so its length is simply the distance
    // computed below.
    const float a[3] = {0, 0, 0}, c[3] = {0, 0, 0};
    const dReal* pf = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const dReal* pr = dBodyGetPosition(b->bodies[BODY_RIDER]);
    const float d = float(std::sqrt((pf[0] - pr[0]) * (pf[0] - pr[0]) + (pf[1] - pr[1]) * (pf[1] - pr[1]) +
                                    (pf[2] - pr[2]) * (pf[2] - pr[2])));
    // The frame already holds the bike's own joints, so the test compares counts. A slack just
    // above the distance adds nothing; half the distance adds one joint, which belongs to
    // contact_group.
    const int before = dBodyGetNumJoints(b->bodies[BODY_FRAME]);
    bike_point_spring(b->bodies[BODY_FRAME], a, b->bodies[BODY_RIDER], c, d * 1.0001f);
    EXPECT_EQ(dBodyGetNumJoints(b->bodies[BODY_FRAME]), before);
    bike_point_spring(b->bodies[BODY_FRAME], a, b->bodies[BODY_RIDER], c, d * 0.5f);
    EXPECT_EQ(dBodyGetNumJoints(b->bodies[BODY_FRAME]), before + 1);
    dJointGroupEmpty(contact_group);
}

} // namespace

namespace {

// Uses a bike that is placed but not left to settle, so the suspension starts at full extension,
// and clears all speeds so that damping adds nothing to the spring forces.
class Suspension : public DynamicsWorld {
protected:
    bike* b = nullptr;
    void SetUp() override
    {
        DynamicsWorld::SetUp();
        b = placed(500, 500);
        for (dBodyID body : b->bodies) dBodySetLinearVel(body, 0, 0, 0), dBodySetAngularVel(body, 0, 0, 0);
    }
    // The fork lower slid to slider position x (negative = compressed), at rest.
    void fork_at(float x)
    {
        // The slider axis runs from the fork's lower part to its upper part in the model's rest
        // pose; it is scaled to length 1 below so that x is a distance.
        const bike_model& m = b->model;
        const double ax = m.fork_upper_pos[0] - m.fork_lower_pos[0], ay = m.fork_upper_pos[1] - m.fork_lower_pos[1],
                     az = m.fork_upper_pos[2] - m.fork_lower_pos[2];
        const double l = std::sqrt(ax * ax + ay * ay + az * az);
        dVector3 rest;
        dBodyGetRelPointPos(b->bodies[BODY_FORK_UPPER], m.fork_lower_pos[0] - m.fork_upper_pos[0],
                            m.fork_lower_pos[1] - m.fork_upper_pos[1], m.fork_lower_pos[2] - m.fork_upper_pos[2], rest);
        dVector3 a;
        dBodyVectorToWorld(b->bodies[BODY_FORK_UPPER], ax / l, ay / l, az / l, a);
        // A negative x moves the lower part along the axis toward the upper one: -0.5 compresses
        // the fork by half a foot. Only the position is set, so the fork stays at rest.
        dBodySetPosition(b->bodies[BODY_FORK_LOWER], rest[0] - x * a[0], rest[1] - x * a[1], rest[2] - x * a[2]);
    }
};

TEST_F(Suspension, ForkForceFadesAtFullExtensionAndAddsTheAirSpring)
{
    ASSERT_FLOAT_EQ(b->model.fork_travel, 1.0f);
    b->fork_oil_level = 0.41667f;
    const float k = b->fork_spring, pre = b->fork_preload;
    struct row {
        float x, expected;
    };
    const float air_half = 82.4616928f * (1.41667f / 0.91667f - 1); // about 45.0 lb at half travel
    EXPECT_NEAR(air_half, 45.0f, 0.05f);
    // The air spring follows the length of its column: oil level plus travel, 1.41667, over what
    // is left, minus 1. At 1/64 ft that is about 0.0112, or roughly 0.92 lb.
    const float air_64 = 82.4616928f * (1.41667f / (1.41667f - 1.0f / 64) - 1);
    // Nothing at or beyond full extension, half the force at 1/64 ft of compression so that it
    // doesn't jump in, and the full spring and air force at half travel.
    for (const row& r : {row{0, 0}, row{0.05f, 0}, row{-1.0f / 64, 0.5f * (k * (pre + 1.0f / 64) + air_64)},
                         row{-0.5f, k * (pre + 0.5f) + air_half}}) {
        fork_at(r.x);
        // Confirms the pose before the force is judged, so a wrong placement isn't taken for a
        // wrong spring.
        ASSERT_NEAR(dJointGetSliderPosition(b->joints[JOINT_FORK]), r.x, 1e-4) << r.x;
        EXPECT_NEAR(bike_fork_force(b), r.expected, 0.01f * std::fabs(r.expected) + 0.05f) << r.x;
        // The motor pushes the way of the force, never with less than its least force.
        EXPECT_NEAR(dJointGetSliderParam(b->joints[JOINT_FORK], dParamFMax), std::fmax(std::fabs(r.expected), 0.001f),
                    0.01f * std::fabs(r.expected) + 0.05f);
    }
}

TEST_F(Suspension, ShockTorqueIsZeroAtFullExtensionAndGrowsWithCompression)
{
    EXPECT_EQ(bike_shock_torque(b), 0.0f);
    // Turn the swingarm (with its wheel) up about the pivot by a quarter of the travel.
    const bike_model& m = b->model;
    const float a = -0.25f * m.swingarm_travel;
    dMatrix3 R;
    dRFromAxisAndAngle(R, 1, 0, 0, a);
    // The wheel has to swing with the arm, or the rear axle joint would be pulled apart.
    for (int body : {BODY_SWINGARM, BODY_REAR_WHEEL}) {
        const float* rest = body == BODY_SWINGARM ? m.swingarm_pos : m.rear_axle;
        const dReal rel[3] = {rest[0] - m.swingarm_pivot[0], rest[1] - m.swingarm_pivot[1],
                              rest[2] - m.swingarm_pivot[2]};
        dVector3 turned;
        dMultiply0_331(turned, R, rel);
        dVector3 p;
        // The turned offset counts from the pivot; adding the pivot and taking off the frame's
        // rest position gives a point in the frame body's own coordinates.
        dBodyGetRelPointPos(b->bodies[BODY_FRAME], turned[0] + m.swingarm_pivot[0] - m.frame_pos[0],
                            turned[1] + m.swingarm_pivot[1] - m.frame_pos[1],
                            turned[2] + m.swingarm_pivot[2] - m.frame_pos[2], p);
        dBodySetPosition(b->bodies[body], p[0], p[1], p[2]);
        dBodySetRotation(b->bodies[body], R);
    }
    const float angle = float(dJointGetHingeAngle(b->joints[JOINT_SWINGARM]));
    ASSERT_NEAR(std::fabs(angle), 0.25f * m.swingarm_travel, 1e-4f);
    ASSERT_LT(angle, 0) << "compression is the negative hinge angle";
    const float u = 0.25f, c0 = m.shock_ratio_top, c1 = m.shock_ratio_bottom;
    const float D = (c1 - c0) / m.swingarm_travel;
    // The lever ratio changes linearly from c0, and S is its integral, the stroke of the shock.
    const float R_ = c0 + D * u, S = c0 * u + D * u * u / 2;
    // Spring force, from stroke plus preload, times the current ratio gives the torque, so the
    // ratio acts twice: in the stroke and as the lever.
    EXPECT_NEAR(bike_shock_torque(b), b->shock_spring * (S + b->shock_preload) * R_, 0.01f);
}

} // namespace
