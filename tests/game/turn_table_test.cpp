// Steady turns on flat ground with the default handling, ridden through the riding-control table as
// a keyboard player rides: the "Right" key held at speed, the throttle keyed on and off to hold the
// speed. Prints the turn table (path heading, radius, lean, tyre slip after 0.5, 1 and 2 s).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bike/dynamics_fixture.h"
#include "bike/bike_drivetrain.h"
#include "race/bike_setup.h"
#include "game/cfg.h"
#include "game/game_main.h"
#include "game/settings_guard.h"

namespace {

struct turn_sample {
    float turned;    // degrees the path turned since the key went down
    float rate;      // path heading rate, degrees a second, over the last 1/4 s
    float radius;    // speed / heading rate, ft
    float lean;      // degrees, into the turn positive
    float slip_rear; // degrees between the rear tyre's rolling direction and its path
    float slip_front;
    float speed; // ft/s
};

float path_heading(const bike* b)
{
    const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
    return float(std::atan2(v[0], -v[2]));
}

float horizontal_speed(const bike* b)
{
    const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
    return float(std::sqrt(v[0] * v[0] + v[2] * v[2]));
}

// The angle between the wheel's rolling direction over the ground and its velocity, degrees.
float slip_angle(dBodyID wheel)
{
    dVector3 axle;
    dBodyVectorToWorld(wheel, 1, 0, 0, axle);
    const dReal* v = dBodyGetLinearVel(wheel);
    // Rolling direction: horizontal, across the axle.
    double fx = -axle[2], fz = axle[0];
    const double n = std::sqrt(fx * fx + fz * fz);
    if (n < 1e-6) return 0;
    fx /= n, fz /= n;
    double forward = v[0] * fx + v[2] * fz, across = v[0] * fz - v[2] * fx;
    if (forward < 0) forward = -forward, across = -across;
    return float(std::atan2(across, forward) * 180 / M_PI);
}

float wrap(float a)
{
    while (a > float(M_PI)) a -= 2 * float(M_PI);
    while (a < -float(M_PI)) a += 2 * float(M_PI);
    return a;
}

class TurnTable : public DynamicsWorld {
protected:
    settings_test::settings_guard guard;
    float heading_ago[32] = {};

    void SetUp() override
    {
        DynamicsWorld::SetUp();
        cfg_apply_stability_preset(100);
        for (int32_t i = 0; i <= RIDING_CONTROLS; i++) riding_controls[i] = riding_control_table[i];
        for (int32_t i = 0; i < RIDER_SLOTS; i++) bike_slots[i] = nullptr;
        rider_kinds[0] = RIDER_LOCAL;
        viewed_rider = 0;
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < RIDER_SLOTS; i++) bike_slots[i] = nullptr;
        DynamicsWorld::TearDown();
    }
    void key(int32_t binding, float value)
    {
        for (riding_control* row = riding_controls; row->binding; row++)
            if (row->binding == &control_bindings[binding]) row->value = value;
    }
    // One race tick with the keys as they are, through the riding-control table.
    void ride(bike* b)
    {
        main_sum_riding_controls();
        main_rider_controls();
        tick({b});
    }
    bike* rider(float x)
    {
        bike* b = settled(x, 1900);
        cfg_apply_bike_setup(b);
        bike_slots[0] = b;
        return b;
    }
    // Keys the throttle on below the speed and off above it, once every 1/16 s at most.
    void hold_speed(bike* b, float speed, int i)
    {
        if (i % 8 == 0) key(BINDING_THROTTLE, horizontal_speed(b) < speed ? 1.0f : 0.0f);
    }
    // Up to speed on the straight, then Right held for 2 s; samples after 0.5, 1 and 2 s.
    std::vector<turn_sample> turn(float x, float speed, float seconds = 2)
    {
        bike* b = rider(x);
        for (int i = 0; i < 20 * 128 && horizontal_speed(b) < speed; ++i) {
            key(BINDING_THROTTLE, 1);
            ride(b);
        }
        for (int i = 0; i < 128; ++i) { // a second of steady speed
            hold_speed(b, speed, i);
            ride(b);
        }
        const float h0 = path_heading(b);
        std::vector<turn_sample> out;
        key(BINDING_RIGHT, 1);
        const int ticks = int(seconds * 128);
        for (int i = 1; i <= ticks; ++i) {
            hold_speed(b, speed, i);
            heading_ago[i % 32] = path_heading(b);
            ride(b);
            if (i == 64 || i == 128 || i == 256 || (i == ticks && ticks != 256)) {
                turn_sample s;
                const float h = path_heading(b);
                s.turned = wrap(h - h0) * 180 / float(M_PI); // Right turns the path toward +x from -z
                s.rate = wrap(h - heading_ago[(i + 1) % 32]) * 4 * 180 / float(M_PI);
                s.speed = horizontal_speed(b);
                s.radius = std::fabs(s.rate) > 0.01f ? s.speed / (std::fabs(s.rate) * float(M_PI) / 180) : 1e9f;
                s.lean = -bike_body_lean_angle(b->bodies[BODY_FRAME]) * 180 / float(M_PI);
                s.slip_rear = slip_angle(b->bodies[BODY_REAR_WHEEL]);
                s.slip_front = slip_angle(b->bodies[BODY_FRONT_WHEEL]);
                out.push_back(s);
            }
        }
        key(BINDING_RIGHT, 0);
        key(BINDING_THROTTLE, 0);
        EXPECT_EQ(b->crash_counter, 0) << "thrown at " << speed << " ft/s";
        return out;
    }
};

// The steady-turn table: with Right held the bike leans into the turn within a second and turns as
// tightly as its grip allows (the default arcade aid rolls it to 45 degrees and trades grip for lean),
// the path bending the whole time rather than the bike leaning on a straight path.
TEST_F(TurnTable, RightHeldAtSpeedTurnsWithinTheGripOfTheGround)
{
    struct row {
        float speed;
        float min_turned; // degrees after 2 s
    };
    const row rows[] = {{20, 70}, {35, 50}, {50, 35}, {65, 28}};
    int n = 0;
    std::printf("speed  t    turned  rate   radius  lean  slipR  slipF  v\n");
    for (const row& r : rows) {
        SCOPED_TRACE(r.speed);
        const std::vector<turn_sample> t = turn(400 + 300 * n++, r.speed);
        ASSERT_EQ(t.size(), 3u);
        const float times[3] = {0.5f, 1, 2};
        for (size_t k = 0; k < t.size(); ++k)
            std::printf("%5.0f %4.1f %7.1f %6.1f %7.0f %5.1f %6.1f %6.1f %5.1f\n", r.speed, times[k], t[k].turned,
                        t[k].rate, t[k].radius, t[k].lean, t[k].slip_rear, t[k].slip_front, t[k].speed);
        // Leaning in at once, fully in by a second.
        EXPECT_GT(t[0].lean, 15);
        EXPECT_LT(t[0].lean, 40);
        EXPECT_GT(t[1].lean, 38);
        EXPECT_LT(t[2].lean, 50);
        // Turning all the while, the same way, as hard as the grip allows and no harder.
        EXPECT_GT(t[0].turned, 2);
        EXPECT_GT(t[1].turned, 2 * t[0].turned);
        EXPECT_GT(t[2].turned, r.min_turned);
        const float g = t[2].speed * t[2].speed / t[2].radius / 32.174f;
        EXPECT_GT(g, 0.5f) << "sideways acceleration in g";
        EXPECT_LT(g, 0.85f) << "sideways acceleration in g";
        EXPECT_LT(std::fabs(t[2].slip_rear), 20);
        EXPECT_NEAR(t[2].speed, r.speed, 0.15f * r.speed);
    }
}

// A throttle held behind the gate revs the engine with the clutch out; at the drop the clutch comes
// back at four units a second and the bike rides off.
TEST_F(TurnTable, AThrottleHeldThroughTheCountdownLeavesAtTheDrop)
{
    bike* b = rider(400);
    race_clock.start_tick = race_clock.tick + 256;
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const double z0 = p[2];
    key(BINDING_THROTTLE, 1);
    while (race_clock.tick < race_clock.start_tick) {
        ride(b);
        ASSERT_EQ(b->clutch, 0.0f);
    }
    EXPECT_GT(bike_engine_rpm(b), 8000);
    EXPECT_LT(std::fabs(dBodyGetPosition(b->bodies[BODY_FRAME])[2] - z0), 0.5);
    for (int i = 1; i <= 8; ++i) ride(b);
    EXPECT_FLOAT_EQ(b->clutch, 8 * 4.0f / 128);
    for (int i = 0; i < 2 * 128; ++i) ride(b);
    EXPECT_EQ(b->clutch, 1.0f);
    EXPECT_GT(horizontal_speed(b), 25);
    EXPECT_EQ(b->crash_counter, 0);
}

} // namespace
