// Robot personalities and the start: revving, the countdown hold and the launch, run tick by tick
// with a seeded generator.
#include <gtest/gtest.h>
#include <memory>

#include "autopilot/autopilot_start.h"
#include "bike/bike.h"
#include "common/race_state.h"
#include "services/mt.h"

namespace {

std::unique_ptr<bike> idle_bike()
{
    std::unique_ptr<bike> b(new bike{});
    for (int32_t g = 0; g < 4; g++) b->model.gear_ratios[g] = 3.0f - g * 0.5f;
    b->gear = 3;
    return b;
}

struct Start : testing::Test {
    void SetUp() override
    {
        race_clock = {};
        race_clock.countdown_tick = 640;
        race_clock.start_tick = 1792; // the gate drops at 14 s
    }
    // Runs the start phase from tick 0 up to (not including) the tick given; gives the last result.
    int32_t run_until(bike* b, int32_t end)
    {
        int32_t r = 1;
        for (race_clock.tick = 0; race_clock.tick < end; race_clock.tick++) r = autopilot_start_phase(b);
        return r;
    }
};

} // namespace

TEST(Personality, NamesPickTheirRow)
{
    auto b = idle_bike();
    struct row {
        const char* name;
        int32_t row;
    } rows[] = {
        {"dorran", 1}, {"wendel", 2}, {"halvor", 3}, {"tester", 4}, {"empty", 1}, // row 0 is never chosen by name
        {"Halvor", 1},                                                            // case matters
        {"", 1},
    };
    for (const row& r : rows) {
        b->personality = 0;
        autopilot_set_personality(b.get(), r.name);
        EXPECT_EQ(b->personality, r.row) << r.name;
    }
    EXPECT_EQ(personalities[2].close_mode, 2);
    EXPECT_EQ(personalities[2].clear_mode, 1);
    EXPECT_EQ(personalities[3].react_max, 0.1f);
}

TEST_F(Start, LaunchComesWithinThePersonalitysReaction)
{
    for (int32_t row = 1; row < PERSONALITY_COUNT; row++) {
        for (uint32_t seed = 1; seed <= 40; seed++) {
            mt_seed(seed);
            auto b = idle_bike();
            b->personality = row;
            // Held through the countdown up to the gate drop, throttle open after the quiet moment.
            run_until(b.get(), race_clock.start_tick);
            EXPECT_EQ(b->front_brake, 1.0f);
            EXPECT_EQ(b->clutch, 0.0f);
            EXPECT_EQ(b->throttle, 1.0f);
            // The first tick without brakes is the launch.
            int32_t t = race_clock.start_tick;
            for (; t < race_clock.start_tick + 128; t++) {
                race_clock.tick = t;
                autopilot_start_phase(b.get());
                if (b->front_brake == 0) break;
            }
            float reaction = t * tick_seconds - race_clock.start_tick * tick_seconds;
            float launch = b->robot_state_b - race_clock.start_tick * tick_seconds;
            EXPECT_GE(launch, personalities[row].react_min) << row << " seed " << seed;
            EXPECT_LT(launch, personalities[row].react_max) << row << " seed " << seed;
            EXPECT_GE(reaction, launch);
            EXPECT_LT(reaction, launch + tick_seconds);
        }
    }
}

TEST_F(Start, RevvingBurstsAndPausesBeforeTheCountdown)
{
    mt_seed(7);
    auto b = idle_bike();
    b->personality = 1;
    std::vector<float> bursts, pauses;
    float last = 0;
    int32_t since = 0;
    for (race_clock.tick = 0; race_clock.tick < race_clock.countdown_tick; race_clock.tick++) {
        EXPECT_EQ(autopilot_start_phase(b.get()), 1);
        EXPECT_EQ(b->rear_brake, 1.0f);
        EXPECT_EQ(b->gear, 1);
        EXPECT_EQ(b->assist_flags & ASSIST_AUTO_SHIFT, 0);
        if (b->throttle != last) {
            (last ? bursts : pauses).push_back((race_clock.tick - since) * tick_seconds);
            since = race_clock.tick;
            last = b->throttle;
        }
    }
    ASSERT_GE(bursts.size(), 1u);
    ASSERT_GE(pauses.size(), 2u);
    EXPECT_LT(pauses[0], 2.0f + 2 * tick_seconds); // the first burst after up to 2 s
    for (float d : bursts) {
        EXPECT_GE(d, 0.25f);
        EXPECT_LE(d, 0.75f + 2 * tick_seconds);
    }
    for (size_t i = 1; i < pauses.size(); i++) {
        EXPECT_GE(pauses[i], 2.0f);
        EXPECT_LE(pauses[i], 2.5f + 2 * tick_seconds);
    }
    // At the countdown exactly: held with the throttle shut for the quiet moment.
    race_clock.tick = race_clock.countdown_tick;
    EXPECT_EQ(autopilot_start_phase(b.get()), 1);
    EXPECT_EQ(b->throttle, 0.0f);
    float quiet = b->robot_state_b - race_clock.countdown_tick * tick_seconds;
    EXPECT_GE(quiet, 0.125f);
    EXPECT_LT(quiet, 0.5f);
}

TEST_F(Start, LaunchRampThenNormalDriving)
{
    mt_seed(3);
    auto b = idle_bike();
    b->personality = 3;
    run_until(b.get(), race_clock.start_tick + 64); // half a second after the drop: launched
    float t0 = b->robot_state_b;
    ASSERT_GT(t0, race_clock.start_tick * tick_seconds);
    struct row {
        float t, clutch, sit;
        int32_t auto_shift;
    } rows[] = {
        {0.0f, 0.0f, 1.0f, 0},  {0.125f, 0.5f, 0.5f, 0}, {0.1875f, 0.75f, 0.25f, 1},
        {0.25f, 1.0f, 0.0f, 1}, {1.5f, 1.0f, 0.0f, 1},
    };
    for (const row& r : rows) {
        autopilot_launch_control(b.get(), r.t);
        EXPECT_FLOAT_EQ(b->clutch, r.clutch) << r.t;
        EXPECT_FLOAT_EQ(b->sit_dab, r.sit) << r.t;
        EXPECT_EQ((b->assist_flags & ASSIST_AUTO_SHIFT) != 0, r.auto_shift) << r.t;
        EXPECT_EQ(b->throttle, 1.0f);
        EXPECT_EQ(b->rear_brake, 0.0f);
    }
    // 2 s after the launch the driver takes over, although the start phase lasts until 5 s after the drop.
    race_clock.tick = (int32_t)((t0 + 2.0f) / tick_seconds) + 1;
    EXPECT_EQ(autopilot_start_phase(b.get()), 0);
    race_clock.tick -= 2;
    EXPECT_EQ(autopilot_start_phase(b.get()), 1);
    EXPECT_EQ(b->robot_state_b, t0); // the launch instant stays
}

TEST_F(Start, ACrashedRiderKeepsThrottleAndFootAtZero)
{
    mt_seed(11);
    auto b = idle_bike();
    b->personality = 2;
    b->crash_counter = 50;
    run_until(b.get(), race_clock.start_tick);
    EXPECT_EQ(b->throttle, 0.0f);
    EXPECT_EQ(b->sit_dab, 0.0f);
    EXPECT_EQ(b->front_brake, 1.0f);
    EXPECT_GT(b->robot_state_b, race_clock.countdown_tick * tick_seconds); // the timer ran on
}
