// The physics check: "tern250(2009)" on a flat ground (L 7, one tile: grip 1.0, rolling 5/15),
// placed as the race places a bike and stepped at 1/128 s as the race tick does (contacts, world
// step, emptying the joint group, bike step). Each scenario prints one line of what it measured
// and fails outside its band. The bike is built from the generated game data (its models, skins and
// collision shapes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_drivetrain.h"
#include "bike/bike_frame.h"
#include "bike/bike_step.h"
#include "bike/bike_physics.h"
#include "flat_ground.h"
#include "game_data_fixture.h"
#include "services/env_save.h"
#include "services/gl_test_window.h"
#include "services/mdl.h"
#include "services/tex.h"
#include "services/vfs.h"
#include "test_scratch.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "world/ter.h"

namespace {

constexpr float pi = 3.14159265f;

struct inputs {
    float throttle = 0, clutch = 0, front_brake = 0, rear_brake = 0, sit_dab = 0;
};

class PhysicsCheck : public GameDataWorld, protected FlatGround {
protected:
    bike* b = nullptr;
    float start_heading[3] = {0, 0, -1};

    void SetUp() override
    {
        open_game_data("physics_check_");
        if (HasFatalFailure()) return;
        open_race_ground();
    }
    void TearDown() override
    {
        if (b) bike_destroy(b);
        b = nullptr;
        close_flat_ground();
        bike_contacts_close();
        close_game_data();
    }

    // A fresh bike at (x, z) facing -z, raised in steps of 0.25 ft until nothing touches the ground.
    void place(float x, float z, float extra_height = 0)
    {
        if (b) bike_destroy(b);
        b = bike_create("tern250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(b->frame_shape, nullptr) << "the generated collision shapes";
        ASSERT_NE(b->rider_shape, nullptr);
        bike_translate(b, x, 0, z);
        int raised = 0;
        while (bike_terrain_contacts(b) && raised < 40) {
            bike_translate(b, 0, 0.25f, 0);
            ++raised;
        }
        dJointGroupEmpty(contact_group);
        bike_translate(b, 0, extra_height, 0);
        race_clock.tick = 0;
    }

    // One race tick; after_world_step runs between the world step and the bike step.
    template <typename F = void (*)()>
    void tick(
        const inputs& in, F after_world_step = [] {})
    {
        bike_set_throttle(b, in.throttle);
        bike_set_clutch(b, in.clutch);
        bike_set_front_brake(b, in.front_brake);
        bike_set_rear_brake(b, in.rear_brake);
        bike_set_sit_dab(b, in.sit_dab);
        bike_world_contacts(b);
        dWorldStep(world, tick_seconds);
        dJointGroupEmpty(contact_group);
        after_world_step();
        bike_step(b, 1);
        ++race_clock.tick;
    }

    float speed() const
    {
        const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
        return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    }
    float lean() const { return bike_body_lean_angle(b->bodies[BODY_FRAME]); }
    float frame_height() const { return float(dBodyGetPosition(b->bodies[BODY_FRAME])[1]); }
    bool finite() const { return bike_bodies_finite(b) != 0; }
    // Heading change in degrees from the start (the frame's forward axis, -z, seen from above).
    float heading_drift() const
    {
        const dReal* r = dBodyGetRotation(b->bodies[BODY_FRAME]);
        return float(std::fabs(std::atan2(-r[2], r[10])) * 180.0 / pi);
    }
    // Gives every body the forward speed v (rolling wheels).
    void roll_at(float v)
    {
        for (dBodyID body : b->bodies) dBodySetLinearVel(body, 0, 0, -v);
        dBodySetAngularVel(b->bodies[BODY_FRONT_WHEEL], -v / (b->front_wheel.ring_radius + b->front_wheel.tube_radius),
                           0, 0);
        dBodySetAngularVel(b->bodies[BODY_REAR_WHEEL], -v / (b->rear_wheel.ring_radius + b->rear_wheel.tube_radius), 0,
                           0);
    }
    void settle(int ticks = 384)
    {
        inputs rest{0, 0, 1, 1, 1};
        for (int i = 0; i < ticks; ++i) tick(rest);
    }
    float overall_ratio() const { return b->model.primary_ratio * b->model.gear_ratios[b->gear] * b->final_drive; }

    // The first-gear pull; the FNV-1a hash of every tick's state frame.
    uint64_t pull(int ticks, bool automatic)
    {
        place(1024, 1900);
        bike_set_stop_wheelies(b, 3);
        bike_set_auto_shift(b, automatic);
        settle(128);
        inputs go{1, 1, 0, 0, 0};
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < ticks; ++i) {
            tick(go);
            uint8_t frame[STATE_FRAME_BYTES];
            bike_pack_frame(b, frame);
            for (uint8_t byte : frame) h = (h ^ byte) * 1099511628211ull;
        }
        return h;
    }
};

TEST_F(PhysicsCheck, Settle)
{
    place(1024, 1024);
    settle(384);
    const float fork = float(dJointGetSliderPosition(b->joints[JOINT_FORK]));
    const float arm = float(dJointGetHingeAngle(b->joints[JOINT_SWINGARM]));
    std::printf("settle: speed %.4f ft/s, lean %.4f, depths %.4f %.4f ft, fork %.3f of %.3f ft, swingarm %.4f of "
                "%.4f rad, frame %.3f ft up, crash %d, finite %d\n",
                speed(), lean(), b->front_wheel.depth, b->rear_wheel.depth, fork, -b->model.fork_travel, arm,
                -b->model.swingarm_travel, frame_height(), b->crash_counter, finite());
    EXPECT_LT(speed(), 0.05f);
    EXPECT_LT(std::fabs(lean()), 0.05f);
    for (float d : {b->front_wheel.depth, b->rear_wheel.depth}) {
        EXPECT_GT(d, 0.0f);
        EXPECT_LE(d, 0.2f);
    }
    EXPECT_LT(fork, -0.01f);
    EXPECT_GT(fork, -b->model.fork_travel + 0.01f);
    EXPECT_LT(arm, -0.005f);
    EXPECT_GT(arm, -b->model.swingarm_travel + 0.005f);
    EXPECT_GE(frame_height(), 1.4f);
    EXPECT_LE(frame_height(), 2.2f);
    EXPECT_EQ(b->crash_counter, 0);
    EXPECT_TRUE(finite());
}

TEST_F(PhysicsCheck, FirstGearPull)
{
    pull(6 * 128, false);
    const float rpm = bike_engine_rpm(b);
    const float radius = b->rear_wheel.ring_radius + b->rear_wheel.tube_radius;
    const float expected = rpm / 9.5492966f / overall_ratio() * radius * 15.0f / 22.0f;
    const float mph = speed() * 15.0f / 22.0f;
    std::printf("first-gear pull: rpm %.0f, %.1f mph (rpm / gearing / radius %.1f mph), lean %.3f, heading drift "
                "%.2f deg, gear %d, crash %d\n",
                rpm, mph, expected, lean(), heading_drift(), b->gear + 1, b->crash_counter);
    EXPECT_GE(rpm, 12500.0f);
    EXPECT_LE(rpm, 14500.0f);
    // The speed follows the engine through first gear and the tyre's radius. With no rev limiter the
    // engine runs on to where the full-throttle torque meets the load (about 14 000 rpm), which puts
    // the speed near 40 mph rather than 35-37.
    EXPECT_NEAR(mph, expected, 0.05f * expected);
    EXPECT_GE(mph, 33.0f);
    EXPECT_LE(mph, 43.0f);
    EXPECT_LT(std::fabs(lean()), 0.2f);
    EXPECT_LT(heading_drift(), 10.0f);
    EXPECT_EQ(b->crash_counter, 0);
}

TEST_F(PhysicsCheck, AutomaticShift)
{
    pull(15 * 128, true);
    const float mph = speed() * 15.0f / 22.0f;
    int top = 5;
    while (top > 0 && !(b->model.gear_ratios[top] > 0)) --top;
    std::printf("automatic shift: gear %d of %d, %.1f mph, rpm %.0f, lean %.3f, crash %d\n", b->gear + 1, top + 1, mph,
                bike_engine_rpm(b), lean(), b->crash_counter);
    EXPECT_EQ(b->gear, top);
    // Nothing but rolling resistance holds the bike back (no air drag): in top gear it runs to where
    // the full-throttle torque falls to the load, near 84 mph.
    EXPECT_GE(mph, 55.0f);
    EXPECT_LE(mph, 90.0f);
    EXPECT_EQ(b->crash_counter, 0);
}

TEST_F(PhysicsCheck, Braking)
{
    place(1024, 1900);
    settle(128);
    roll_at(40);
    const float z0 = float(dBodyGetPosition(b->bodies[BODY_FRAME])[2]);
    inputs brake{0, 0, 1, 1, 0};
    bool flipped = false;
    int ticks = 0;
    for (; ticks < 10 * 128 && (ticks < 16 || speed() > 0.5f); ++ticks) {
        tick(brake);
        flipped = flipped || std::fabs(lean()) > 1.0f ||
            dBodyGetRotation(b->bodies[BODY_FRAME])[5] < 0.5; // the frame's up axis tips past 60 degrees
    }
    const float distance = z0 - float(dBodyGetPosition(b->bodies[BODY_FRAME])[2]);
    std::printf("braking: from 40 ft/s stopped in %.1f ft, %.2f s, crash %d, flipped %d\n", distance, ticks / 128.0f,
                b->crash_counter, flipped);
    EXPECT_GE(distance, 15.0f);
    EXPECT_LE(distance, 60.0f);
    EXPECT_EQ(b->crash_counter, 0);
    EXPECT_FALSE(flipped);
}

TEST_F(PhysicsCheck, Drop)
{
    place(1024, 1024, 2.0f);
    inputs rest{0, 0, 1, 1, 1};
    int settled_at = -1, thrown = 0;
    for (int i = 0; i < 3 * 128; ++i) {
        tick(rest);
        thrown = thrown || b->crash_counter > 0;
        const float vy = float(std::fabs(dBodyGetLinearVel(b->bodies[BODY_FRAME])[1]));
        if (vy < 0.1f && speed() < 0.1f && b->front_wheel.depth > 0 && b->rear_wheel.depth > 0) {
            if (settled_at < 0) settled_at = i;
        } else {
            settled_at = -1;
        }
    }
    std::printf("drop: from 2 ft, thrown %d, settled after %.2f s, frame %.3f ft up\n", thrown,
                settled_at < 0 ? -1.0f : settled_at / 128.0f, frame_height());
    EXPECT_EQ(thrown, 0);
    EXPECT_GE(settled_at, 0);
    EXPECT_LE(settled_at, 2 * 128);
}

TEST_F(PhysicsCheck, EjectAndRecover)
{
    place(1024, 1024);
    settle(256);
    inputs rest{0, 0, 1, 1, 1};
    // The rider body flies off at 40 ft/s as a hit after the world step would leave it.
    tick(rest, [this] { dBodySetLinearVel(b->bodies[BODY_RIDER], 0, 10, -40); });
    const int32_t thrown_counter = b->crash_counter;
    int first_count_down = -1, reseated = -1;
    float rider_speed_at_count = 0;
    for (int i = 1; i < 20 * 128 && reseated < 0; ++i) {
        const int32_t before = b->crash_counter;
        float rs = 0;
        tick(rest, [&] { rs = float(std::sqrt(dCalcVectorLengthSquare3(dBodyGetLinearVel(b->bodies[BODY_RIDER])))); });
        if (first_count_down < 0 && b->crash_counter < before && b->crash_counter > 0) {
            first_count_down = i;
            rider_speed_at_count = rs;
        }
        if (before > 0 && b->crash_counter == 0) reseated = i;
    }
    std::printf("eject and recover: counter %d after the throw, counting from %.2f s (rider %.2f ft/s), re-seated "
                "after %.2f s, finite %d\n",
                thrown_counter, first_count_down / 128.0f, rider_speed_at_count, reseated / 128.0f, finite());
    EXPECT_EQ(thrown_counter, 512);
    EXPECT_GT(first_count_down, 0);
    EXPECT_LT(rider_speed_at_count, 2.0f);
    EXPECT_GT(reseated, 0);
    EXPECT_LE(reseated, 11 * 128);
    EXPECT_TRUE(finite());
    EXPECT_EQ(dJointGetBody(b->joints[JOINT_RIDER], 0), b->bodies[BODY_RIDER]);
}

TEST_F(PhysicsCheck, Determinism)
{
    const uint64_t first = pull(6 * 128, false);
    const uint64_t second = pull(6 * 128, false);
    std::printf("determinism: frame hashes %016llx %016llx\n", (unsigned long long)first, (unsigned long long)second);
    EXPECT_EQ(first, second);
}

} // namespace
