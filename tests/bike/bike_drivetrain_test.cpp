// Drive train and brakes of a real bike standing on the ground: torque tables, wheelie cut, the
// automatic clutch and its engine-braking rule, the clutch giving way, automatic shifting, anti-lock
// and the stoppie cut.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike_drivetrain.h"
#include "dynamics_fixture.h"

namespace {

constexpr float rpm_per_rad = 9.5492966f;

class DriveTrain : public DynamicsWorld {
protected:
    bike* b = nullptr;
    void SetUp() override
    {
        DynamicsWorld::SetUp();
        b = settled(500, 500);
        still();
    }
    // Everything at rest and no force pending, so that one call's torques can be read off the bodies.
    void still()
    {
        for (dBodyID body : b->bodies) {
            dBodySetLinearVel(body, 0, 0, 0);
            dBodySetAngularVel(body, 0, 0, 0);
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
    }
    // The torque about the rear wheel's own axle that the last call put on it.
    float rear_wheel_torque() const
    {
        dVector3 t;
        const dReal* w = dBodyGetTorque(b->bodies[BODY_REAR_WHEEL]);
        dBodyVectorFromWorld(b->bodies[BODY_REAR_WHEEL], w[0], w[1], w[2], t);
        return float(t[0]);
    }
    float ratio() const { return b->model.primary_ratio * b->model.gear_ratios[b->gear] * b->final_drive; }
    void set_rpm(float rpm) { b->engine_speed = rpm / rpm_per_rad; }
    // Turns the rear wheel against the swingarm at the engine-side speed of rpm in the current gear.
    void spin_rear(float rpm)
    {
        const float w = rpm / rpm_per_rad / ratio();
        dBodySetAngularVel(b->bodies[BODY_REAR_WHEEL], -w, 0, 0);
    }
};

TEST_F(DriveTrain, TorqueTablesInterpolateAndClampAtTheirEnds)
{
    b->assist_flags = 0;
    const bike_model& m = b->model;
    struct row {
        float rpm, throttle, expected;
    };
    const row rows[] = {
        {-3000, 1, m.torque_full[0]},
        {0, 0, m.torque_closed[0]},
        {750, 0, 0.5f * (m.torque_closed[1] + m.torque_closed[2])},
        {6250, 1, 0.5f * (m.torque_full[12] + m.torque_full[13])},
        {6250, 0.5f, 0.25f * (m.torque_full[12] + m.torque_full[13] + m.torque_closed[12] + m.torque_closed[13])},
        {24500, 1, m.torque_full[49]},
        {40000, 1, m.torque_full[49]},
    };
    for (const row& r : rows) {
        set_rpm(r.rpm);
        b->throttle = r.throttle;
        EXPECT_NEAR(bike_engine_torque(b), r.expected, 1e-3f) << r.rpm << " rpm";
    }
    // Idle near 1500 rpm: the closed-throttle table crosses zero there.
    EXPECT_GT(m.torque_closed[2], 0);
    EXPECT_EQ(m.torque_closed[3], 0);
}

TEST_F(DriveTrain, WheelieCutOnlyTakesPositiveTorqueWhileTheNoseRises)
{
    struct row {
        bool front_down, rear_down;
        float pitch_rate; // about the frame's x axis, positive = nose rising
        float throttle, rpm;
        bool cut;
    };
    const row rows[] = {
        {false, true, 0.5f, 1, 9000, true},   {false, true, -0.02f, 1, 9000, true}, // above -1/32 counts as rising
        {false, true, -0.5f, 1, 9000, false},                                       // nose falling
        {true, true, 0.5f, 1, 9000, false},                                         // front on the ground
        {false, false, 0.5f, 1, 9000, false},                                       // both in the air
        {false, true, 0.5f, 0, 12000, false}, // closed throttle: engine braking stays
    };
    bike_set_stop_wheelies(b, 3);
    for (const row& r : rows) {
        b->front_wheel.depth = r.front_down ? 0.1f : 0;
        b->rear_wheel.depth = r.rear_down ? 0.1f : 0;
        dVector3 w;
        dBodyVectorToWorld(b->bodies[BODY_FRAME], r.pitch_rate, 0, 0, w);
        dBodySetAngularVel(b->bodies[BODY_FRAME], w[0], w[1], w[2]);
        set_rpm(r.rpm);
        b->throttle = r.throttle;
        const float t = bike_engine_torque(b);
        const float full = bike_model_torque(&b->model, r.rpm, r.throttle);
        if (r.cut)
            EXPECT_EQ(t, 0.0f) << r.pitch_rate;
        else
            EXPECT_NEAR(t, full, 1e-3f) << r.pitch_rate;
    }
    EXPECT_LT(bike_model_torque(&b->model, 12000, 0), 0);
}

TEST_F(DriveTrain, AutomaticClutchEngagesFromFiveToSevenThousandRpm)
{
    // Clutch wound up by 0.01 rad, wheel at rest: tau = 0.75 x engine speed (up to 500) + 7500 x 0.01,
    // of which the rear wheel gets c^2 with c the automatic engagement.
    struct row {
        float rpm, c;
    };
    for (const row& r : {row{3000, 0}, row{5000, 0}, row{6000, 0.5f}, row{6500, 0.75f}, row{7000, 1}, row{9000, 1}}) {
        still();
        b->clutch = 1;
        b->throttle = 0;
        set_rpm(r.rpm);
        const float theta = float(dJointGetHingeAngle(b->joints[JOINT_REAR_AXLE]));
        b->clutch_angle = theta + 0.01f;
        bike_drivetrain_step(b);
        const float tau = std::fmin(0.75f * r.rpm / rpm_per_rad, 500.0f) + 75.0f;
        EXPECT_NEAR(-rear_wheel_torque(), r.c * r.c * tau, 0.01f * tau + 0.01f) << r.rpm;
    }
    // The lever pulled halfway caps the engagement.
    still();
    b->clutch = 0.5f;
    set_rpm(9000);
    b->clutch_angle = float(dJointGetHingeAngle(b->joints[JOINT_REAR_AXLE])) + 0.01f;
    bike_drivetrain_step(b);
    EXPECT_NEAR(-rear_wheel_torque(), 0.25f * 575.0f, 1.0f);
}

TEST_F(DriveTrain, EngineBrakingKeepsTheClutchClosedAtLowRpm)
{
    // 2000 rpm with the clutch wound back: tau < 0, so the automatic clutch does not open.
    b->clutch = 1;
    set_rpm(2000);
    b->clutch_angle = float(dJointGetHingeAngle(b->joints[JOINT_REAR_AXLE])) - 0.2f;
    bike_drivetrain_step(b);
    const float tau = 0.75f * 2000 / rpm_per_rad - 7500 * 0.2f;
    EXPECT_NEAR(-rear_wheel_torque(), tau, 0.01f * std::fabs(tau));
}

TEST_F(DriveTrain, ClutchGivesWayPastAQuarterTurnTimesEngagement)
{
    b->clutch = 1;
    set_rpm(8000);
    const float theta = float(dJointGetHingeAngle(b->joints[JOINT_REAR_AXLE]));
    b->clutch_angle = theta + 1.0f; // beyond pi / 4
    bike_drivetrain_step(b);
    // The torque of this tick used the full wind-up.
    EXPECT_NEAR(-rear_wheel_torque(), 500 + 7500 * 1.0f, 10);
    // The engine side was moved back to theta + pi/4, then advanced by the engine's turn.
    const float advanced = tick_seconds * b->engine_speed / ratio();
    EXPECT_NEAR(b->clutch_angle, theta + 0.7853982f + advanced, 1e-4f);
}

TEST_F(DriveTrain, WithTheClutchPulledTheEngineRevsAlone)
{
    b->clutch = 0;
    b->throttle = 1;
    set_rpm(8000);
    const float before = b->engine_speed;
    const float Te = bike_engine_torque(b);
    bike_drivetrain_step(b);
    EXPECT_NEAR(rear_wheel_torque(), 0, 1e-6f);
    EXPECT_NEAR(b->engine_speed - before, tick_seconds * Te / b->engine_inertia, 1e-3f);
}

TEST_F(DriveTrain, AutomaticShiftingAtItsRpmsOnEveryThirtySecondTick)
{
    bike_set_auto_shift(b, 1);
    ASSERT_LT(dJointGetHingeAngle(b->joints[JOINT_SWINGARM]), -0.01) << "the settled bike sags";
    struct row {
        int32_t gear;
        float rpm;
        int32_t tick;
        int32_t expected;
    };
    const float up = b->model.shift_up_rpm, down = b->model.shift_down_rpm;
    const row rows[] = {
        {1, up + 300, 64, 2},           {1, up + 300, 65, 1},                             // not a multiple of 32
        {1, 0.5f * (up + down), 96, 1}, {2, down - 300, 128, 1}, {0, down - 300, 160, 0}, // no gear below the first
        {4, up + 300, 192, 4}, // the sixth ratio is -1: no sixth gear
    };
    ASSERT_LT(b->model.gear_ratios[5], 0);
    for (const row& r : rows) {
        still();
        b->gear = r.gear;
        b->clutch = 0;
        race_clock.tick = r.tick;
        b->rear_wheel.depth = 0.1f;
        for (float& v : b->rear_wheel.contact_velocity) v = 0;
        spin_rear(r.rpm);
        bike_drivetrain_step(b);
        EXPECT_EQ(b->gear, r.expected) << r.gear << " at " << r.rpm << " rpm, tick " << r.tick;
    }
    // A rear tyre sliding faster than 2 ft/s never shifts.
    still();
    b->gear = 1;
    race_clock.tick = 224;
    b->rear_wheel.contact_velocity[2] = 2.5f;
    spin_rear(up + 300);
    bike_drivetrain_step(b);
    EXPECT_EQ(b->gear, 1);
}

TEST_F(DriveTrain, AntiLockAndStoppieCutReleaseTheBrakes)
{
    struct row {
        uint8_t flags;
        bool front_down, rear_down;
        float front_slide, rear_slide; // ft/s
        bool front_brakes, rear_brakes;
    };
    const row rows[] = {
        {ASSIST_FRONT_ANTILOCK, true, true, 3, 3, false, true},
        {ASSIST_FRONT_ANTILOCK, true, true, 2, 0, true, true},  // 2 ft/s is not sliding
        {ASSIST_FRONT_ANTILOCK, false, true, 3, 0, true, true}, // in the air: nothing to release
        {ASSIST_REAR_ANTILOCK, true, true, 3, 3, true, false},
        {ASSIST_STOPPIE_CUT, true, false, 0, 0, false, true}, // rear wheel lifting
        {ASSIST_STOPPIE_CUT, true, true, 0, 0, true, true},
        {0, true, false, 5, 5, true, true},
    };
    b->front_brake = b->rear_brake = 1;
    for (const row& r : rows) {
        b->assist_flags = r.flags;
        b->front_wheel.depth = r.front_down ? 0.1f : 0;
        b->rear_wheel.depth = r.rear_down ? 0.1f : 0;
        for (int k = 0; k < 3; ++k) b->front_wheel.contact_velocity[k] = b->rear_wheel.contact_velocity[k] = 0;
        b->front_wheel.contact_velocity[0] = r.front_slide;
        b->rear_wheel.contact_velocity[0] = r.rear_slide;
        bike_drivetrain_step(b);
        EXPECT_FLOAT_EQ(float(dJointGetHingeParam(b->joints[JOINT_FRONT_AXLE], dParamFMax)),
                        r.front_brakes ? b->front_brake_torque : 0.0f)
            << int(r.flags);
        EXPECT_FLOAT_EQ(float(dJointGetHingeParam(b->joints[JOINT_REAR_AXLE], dParamFMax)),
                        r.rear_brakes ? b->rear_brake_torque : 0.0f)
            << int(r.flags);
        EXPECT_EQ(dJointGetHingeParam(b->joints[JOINT_FRONT_AXLE], dParamVel), 0.0);
    }
    EXPECT_GT(b->front_brake_torque, 0);
}

} // namespace
