// State frames of real bikes: byte layout, round trips, crash state, format 4, extrapolation and the
// velocity estimate of frame-driven riders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/bike_frame.h"
#include "bike/bike_crash.h"
#include "bike/bike_step.h"
#include "dynamics_fixture.h"

namespace {

class StateFrames : public DynamicsWorld {
protected:
    static uint8_t state_byte(const uint8_t* f) { return f[36]; }
    static uint32_t u24(const uint8_t* f) { return f[0] | f[1] << 8 | f[2] << 16; }
    static void set_pos(dBodyID body, double x, double y, double z) { dBodySetPosition(body, x, y, z); }
};

TEST_F(StateFrames, SizesOfTheFormats)
{
    EXPECT_EQ(bike_state_frame_size(5), 39);
    EXPECT_EQ(bike_state_frame_size(4), 26);
    for (int v : {0, 3, 6, -1}) EXPECT_EQ(bike_state_frame_size(v), 0) << v;
}

TEST_F(StateFrames, StateByteAndItsCrashCounter)
{
    struct row {
        int32_t crash, gear;
        float throttle, dab;
        uint8_t packed;
        int32_t applied_crash;
    };
    const row rows[] = {
        {512, 0, 0, 0, 0xF7, 128},
        {1, 2, 1, 1, 0x07, 1},
        {0, 4, 0.5f, 0.25f, 0x7C, 0}, // the fifth gear of a bike with five (index 4)
        {0, 0, 1, 0, 0xF0, 0},
    };
    bike* b = settled(500, 500);
    bike* remote = placed(600, 600);
    for (const row& r : rows) {
        b->crash_counter = r.crash;
        b->gear = r.gear;
        b->throttle = r.throttle;
        b->dab_factor = r.dab;
        uint8_t f[STATE_FRAME_BYTES];
        bike_pack_frame(b, f);
        EXPECT_EQ(state_byte(f), r.packed) << r.crash;
        bike_apply_frame(remote, f, 5, 0);
        EXPECT_EQ(remote->crash_counter, r.applied_crash) << r.crash;
        if (r.crash > 0) {
            EXPECT_EQ(remote->throttle, 0.0f);
            EXPECT_EQ(dJointGetBody(remote->joints[JOINT_RIDER], 0), nullptr); // thrown off
        } else {
            EXPECT_EQ(remote->gear, r.gear);
            EXPECT_EQ(dJointGetBody(remote->joints[JOINT_RIDER], 0), remote->bodies[BODY_RIDER]);
        }
    }
    b->crash_counter = 0;
}

TEST_F(StateFrames, GearFiveHalfThrottleWithDabPacksAs0x7D)
{
    // A model with six gears, so that index 5 exists.
    bike* b = settled(500, 500);
    b->model.gear_ratios[5] = 0.8f;
    b->gear = 5;
    b->throttle = 0.5f;
    b->dab_factor = 0.5f;
    uint8_t f[STATE_FRAME_BYTES];
    bike_pack_frame(b, f);
    EXPECT_EQ(state_byte(f), 0x7D);
}

TEST_F(StateFrames, RpmBytesAllOnesGive32768Rpm)
{
    bike* b = settled(500, 500);
    uint8_t f[STATE_FRAME_BYTES];
    bike_pack_frame(b, f);
    f[37] = f[38] = 0xFF;
    bike_apply_frame(b, f, 5, 0);
    EXPECT_NEAR(b->engine_speed * 9.549296585513721, 32768.0, 0.01);
}

TEST_F(StateFrames, PackApplyPackRoundTrip)
{
    bike* b = settled(700.3f, 900.7f);
    // Ride a little with the bar turned so that every joint stands somewhere in its range.
    for (int i = 0; i < 200; ++i) {
        bike_set_throttle(b, 1);
        bike_set_clutch(b, 1);
        bike_set_steer(b, 0.3f);
        tick({b});
    }
    uint8_t f[STATE_FRAME_BYTES], again[STATE_FRAME_BYTES];
    bike_pack_frame(b, f);
    bike* remote = placed(100, 100);
    bike_apply_frame(remote, f, 5, 0);
    const double S = ground->field_size;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(dBodyGetPosition(remote->bodies[BODY_FRAME])[k], dBodyGetPosition(b->bodies[BODY_FRAME])[k],
                    S / 16777215 + 1e-4);
    for (int i : {BODY_FRAME, BODY_RIDER}) {
        const dReal* qa = dBodyGetQuaternion(b->bodies[i]);
        const dReal* qb = dBodyGetQuaternion(remote->bodies[i]);
        // ODE renormalises the quaternion it is given; allow for that on top of the 2 / 65535.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(qb[k], qa[k], 4.0 / 65535) << i << " " << k;
    }
    // Every other body is rebuilt from the joints: close to where the bike had it.
    for (int i = 0; i < BIKE_BODIES; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(dBodyGetPosition(remote->bodies[i])[k], dBodyGetPosition(b->bodies[i])[k], 0.05) << i;
    EXPECT_NEAR(remote->engine_speed, b->engine_speed, 32768 / 65535.0 / 9.549 + 1e-3);
    bike_pack_frame(remote, again);
    for (int i = 0; i < STATE_FRAME_BYTES; ++i) EXPECT_LE(std::abs(int(again[i]) - int(f[i])), 2) << "byte " << i;
}

TEST_F(StateFrames, PositionsClampToTheFieldAndNonFiniteValuesPackAsZero)
{
    bike* b = settled(500, 500);
    uint8_t f[STATE_FRAME_BYTES];
    set_pos(b->bodies[BODY_FRAME], -5, 2, 3000);
    bike_pack_frame(b, f);
    EXPECT_EQ(u24(f), 0u);
    EXPECT_EQ(f[6] | f[7] << 8 | f[8] << 16, 0xFFFFFFu);
    b->engine_speed = NAN;
    b->throttle = NAN;
    bike_pack_frame(b, f);
    EXPECT_EQ(f[37], 0);
    EXPECT_EQ(f[38], 0);
    EXPECT_EQ(f[36] >> 4, 0);
}

TEST_F(StateFrames, FormatFourPutsTheRiderOnTheSlideLine)
{
    bike* b = settled(500, 500);
    uint8_t f5[STATE_FRAME_BYTES];
    bike_pack_frame(b, f5);
    uint8_t f4[STATE_FRAME_BYTES_4];
    std::memcpy(f4, f5, 20);
    f4[20] = 0;
    std::memcpy(f4 + 21, f5 + 34, 5);
    bike* remote = placed(100, 100);
    bike_apply_frame(remote, f4, 4, 0);
    const bike_model& m = remote->model;
    const float* dir = m.rider_slide_dir;
    const double l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    dVector3 expected;
    const double s = m.rider_slide_range[0];
    dBodyGetRelPointPos(remote->bodies[BODY_FRAME], m.rider_pos[0] + s * dir[0] / l - m.frame_pos[0],
                        m.rider_pos[1] + s * dir[1] / l - m.frame_pos[1],
                        m.rider_pos[2] + s * dir[2] / l - m.frame_pos[2], expected);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(dBodyGetPosition(remote->bodies[BODY_RIDER])[k], expected[k], 1e-5);
    EXPECT_NEAR(m.rider_slide_range[0], -2.0f / 3.0f, 1e-6);
    EXPECT_EQ(remote->gear, b->gear);
}

TEST_F(StateFrames, AppliedFramesGiveVelocitiesOverTheTicksBetweenThem)
{
    bike* b = settled(500, 500);
    dMatrix3 level;
    dRSetIdentity(level);
    dBodySetRotation(b->bodies[BODY_FRAME], level);
    uint8_t f[STATE_FRAME_BYTES];
    bike_pack_frame(b, f);
    bike* remote = placed(100, 100);
    race_clock.tick = 10;
    bike_apply_frame(remote, f, 5, 0);
    // The same pose 4 ft further along z, two ticks later, the frame turned 0.02 rad about y.
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const double x0 = dBodyGetPosition(remote->bodies[BODY_FRAME])[0],
                 z0 = dBodyGetPosition(remote->bodies[BODY_FRAME])[2];
    dBodySetPosition(b->bodies[BODY_FRAME], x0, p[1], z0 + 4);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 1, 0, 0.02);
    dBodySetRotation(b->bodies[BODY_FRAME], R);
    bike_pack_frame(b, f);
    race_clock.tick = 12;
    bike_apply_frame(remote, f, 5, 2);
    const dReal* v = dBodyGetLinearVel(remote->bodies[BODY_FRAME]);
    EXPECT_NEAR(v[2], 4 / (2 * tick_seconds), 0.05);
    EXPECT_NEAR(v[0], 0, 0.05);
    const dReal* w = dBodyGetAngularVel(remote->bodies[BODY_FRAME]);
    EXPECT_NEAR(w[1], 0.02 / (2 * tick_seconds), 0.05);
    EXPECT_NEAR(w[0], 0, 0.05);
    EXPECT_NEAR(w[2], 0, 0.05);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(remote->ref_pos[BODY_FRAME][k], float(dBodyGetPosition(remote->bodies[BODY_FRAME])[k]));
}

// A frame's fields set straight: the frame body's place as fractions of the field, every joint at the
// low or the high end of its range, the rider's offset from the frame and the state byte.
static void hostile_frame(uint8_t f[STATE_FRAME_BYTES], double at, bool high_ends, double rider_offset, uint8_t state)
{
    const uint32_t place = uint32_t(at * 16777215);
    for (int field = 0; field < 3; ++field)
        for (int i = 0; i < 3; ++i) f[3 * field + i] = uint8_t(place >> (8 * i));
    const uint16_t q[4] = {65535, 32767, 32767, 32767}; // upright
    for (int k = 0; k < 4; ++k) f[9 + 2 * k] = uint8_t(q[k]), f[10 + 2 * k] = uint8_t(q[k] >> 8);
    const uint8_t end = high_ends ? 0xFE : 0;
    f[17] = f[18] = f[19] = f[34] = f[35] = end;
    const uint16_t d = uint16_t((rider_offset + 16) / 32 * 65535);
    for (int k = 0; k < 3; ++k) f[20 + 2 * k] = uint8_t(d), f[21 + 2 * k] = uint8_t(d >> 8);
    for (int k = 0; k < 4; ++k) f[26 + 2 * k] = uint8_t(q[k]), f[27 + 2 * k] = uint8_t(q[k] >> 8);
    f[36] = state;
    f[37] = f[38] = 0x40;
}

// Frames far apart (a jump of thousands of feet in one tick, every joint at a range end, the rider
// flung off or still held): what the next world step is handed stays within what a bike can do, and
// the step leaves every body finite.
TEST_F(StateFrames, FramesFarApartGiveSpeedsABikeCanHave)
{
    struct row {
        const char* what;
        double from, to, rider_offset;
        uint8_t state;
        int32_t ticks;
    } rows[] = {
        {"across the field, attached rider 16 ft off", 0.0, 1.0, 16, 0x21, 1},
        {"across the field, crashed", 0.0, 1.0, -16, 0xF7, 1},
        {"half the field in 8 ticks", 0.25, 0.75, 0.5, 0x31, 8},
        {"back again, crashed", 1.0, 0.0, -16, 0x07, 1},
        {"back again, attached", 1.0, 0.0, 16, 0x00, 1},
    };
    bike* local = settled(1000, 1000);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bike* remote = placed(600, 600);
        uint8_t f[STATE_FRAME_BYTES];
        race_clock.tick = 100;
        hostile_frame(f, r.from, false, r.rider_offset, r.state);
        bike_apply_frame(remote, f, 5, 1);
        race_clock.tick += r.ticks;
        hostile_frame(f, r.to, true, -r.rider_offset, r.state);
        bike_apply_frame(remote, f, 5, r.ticks);
        for (int i = 0; i < BIKE_BODIES; ++i) {
            const dReal* v = dBodyGetLinearVel(remote->bodies[i]);
            const dReal* w = dBodyGetAngularVel(remote->bodies[i]);
            EXPECT_LE(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), BIKE_FRAME_SPEED_MAX * 1.0001) << i;
            EXPECT_LE(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), BIKE_FRAME_WHEEL_SPIN_MAX * 1.0001) << i;
        }
        if ((r.state & 7) != 7) { // an attached rider
            const bike_model& m = remote->model;
            dVector3 seat;
            dBodyGetRelPointPos(remote->bodies[BODY_FRAME], m.rider_pos[0] - m.frame_pos[0],
                                m.rider_pos[1] - m.frame_pos[1], m.rider_pos[2] - m.frame_pos[2], seat);
            const dReal* p = dBodyGetPosition(remote->bodies[BODY_RIDER]);
            const double d = std::sqrt((p[0] - seat[0]) * (p[0] - seat[0]) + (p[1] - seat[1]) * (p[1] - seat[1]) +
                                       (p[2] - seat[2]) * (p[2] - seat[2]));
            EXPECT_LE(d, BIKE_FRAME_RIDER_REACH + 1e-4);
        }
        // The network rider's tick: its velocities kept across a step it takes part in.
        bike_world_contacts(local);
        bike_pair_collide(local, remote, 1);
        bike_save_velocities(remote);
        dWorldStep(world, tick_seconds);
        dJointGroupEmpty(contact_group);
        bike_restore_velocities(remote);
        bike_step(local, 1);
        bike_step(remote, 0);
        EXPECT_TRUE(bike_bodies_finite(remote));
        EXPECT_TRUE(bike_bodies_finite(local));
        bike_destroy(remote);
        bikes.pop_back();
    }
}

// The bounds leave fast riding alone: a frame 1.5 ft on in one tick (192 ft/s) gives that speed to
// every body.
TEST_F(StateFrames, OrdinarySpeedsPassUnchanged)
{
    bike* b = settled(500, 500);
    bike* remote = placed(100, 100);
    uint8_t f[STATE_FRAME_BYTES];
    bike_pack_frame(b, f);
    race_clock.tick = 10;
    bike_apply_frame(remote, f, 5, 0);
    bike_translate(b, 0, 0, -1.5f);
    bike_pack_frame(b, f);
    race_clock.tick = 11;
    bike_apply_frame(remote, f, 5, 1);
    for (int i = 0; i < BIKE_BODIES; ++i) {
        const dReal* v = dBodyGetLinearVel(remote->bodies[i]);
        EXPECT_NEAR(v[2], -1.5 / tick_seconds, 0.2) << i; // quantised positions: within 1/40 ft a tick
        EXPECT_NEAR(v[0], 0, 0.2) << i;
    }
}

TEST_F(StateFrames, ExtrapolationMovesEveryBodyAndKeepsTheRearTyreOutOfTheGround)
{
    bike* b = settled(500, 500);
    for (int i = 0; i < BIKE_BODIES; ++i)
        for (int k = 0; k < 3; ++k) b->ref_pos[i][k] = float(dBodyGetPosition(b->bodies[i])[k]);
    struct row {
        float vy; // frame body's vertical speed; downward sinks the rear tyre below the ground
        float lift_min;
    };
    for (const row& r : {row{0, 0}, row{-8, 0.01f}}) {
        dBodySetLinearVel(b->bodies[BODY_FRAME], 0, r.vy, -20);
        bike_extrapolate(b, 16);
        const double dz = -20 * 16 * tick_seconds;
        double dy0 = dBodyGetPosition(b->bodies[0])[1] - b->ref_pos[0][1];
        for (int i = 0; i < BIKE_BODIES; ++i) {
            EXPECT_NEAR(dBodyGetPosition(b->bodies[i])[2] - b->ref_pos[i][2], dz, 1e-3) << i;
            EXPECT_NEAR(dBodyGetPosition(b->bodies[i])[1] - b->ref_pos[i][1], dy0, 1e-4) << i;
        }
        if (r.vy < 0) {
            // Lifted so that the lowest point of the rear tyre's ring stands on the ground.
            const double low = dBodyGetPosition(b->bodies[BODY_REAR_WHEEL])[1] - b->rear_wheel.ring_radius;
            EXPECT_NEAR(low, 0.0, 0.02);
            EXPECT_GT(dy0, r.vy * 16 * tick_seconds + r.lift_min);
        } else {
            EXPECT_NEAR(dy0, 0, 1e-6);
        }
    }
}

TEST_F(StateFrames, SavedVelocitiesComeBackAfterTheWorldStep)
{
    bike* b = settled(500, 500);
    for (int i = 0; i < BIKE_BODIES; ++i) {
        dBodySetLinearVel(b->bodies[i], i, 2 * i, -3);
        dBodySetAngularVel(b->bodies[i], 0, i * 0.5, 0);
    }
    bike_save_velocities(b);
    dWorldStep(world, tick_seconds);
    bike_restore_velocities(b);
    for (int i = 0; i < BIKE_BODIES; ++i) {
        EXPECT_FLOAT_EQ(float(dBodyGetLinearVel(b->bodies[i])[1]), 2.0f * i);
        EXPECT_FLOAT_EQ(float(dBodyGetAngularVel(b->bodies[i])[1]), 0.5f * i);
    }
}

TEST(StateFrameRotation, AngularVelocityOfATurnAboutEachAxis)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float angle = 0.03f;
        float a[4] = {1, 0, 0, 0}, b[4] = {std::cos(angle / 2), 0, 0, 0};
        b[1 + axis] = std::sin(angle / 2);
        float w[3];
        bike_quat_angular_velocity(a, b, w);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], k == axis ? angle / tick_seconds : 0.0f, 0.02f) << axis;
        // Backwards gives the opposite.
        bike_quat_angular_velocity(b, a, w);
        EXPECT_NEAR(w[axis], -angle / tick_seconds, 0.02f);
    }
    float same[4] = {0.5f, 0.5f, 0.5f, 0.5f}, w[3];
    bike_quat_angular_velocity(same, same, w);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_EQ(w[2], 0.0f);
}

} // namespace
