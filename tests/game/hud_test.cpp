// The values the HUD shows for a fixed race state: gaps, lap times, the blue flag, the results
// board's lap, the frame rate and the race length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "common/race_state.h"
#include "game/hud.h"
#include "game/game_main.h"
#include "game/main_pending.h"
#include "race/race_gates.h"
#include "race/series.h"
#include "services/mem.h"
#include "world/track.h"

namespace {

// A race on a track of 5 first-lap gates and 4 more per lap; riders in slots 0.., their crossings'
// ticks given in full.
struct HudRace : testing::Test {
    bike bikes[4] = {};
    int32_t saved_gates[3] = {gate_count, first_lap_gates, lap_gates};
    race_clock_state saved_clock = race_clock;
    int32_t saved_tt = time_trial, saved_last = last_lap_time, saved_best = best_lap;

    void SetUp() override
    {
        gate_count = 9, first_lap_gates = 5, lap_gates = 4;
        race_clock.start_tick = 1280;
        time_trial = 0;
        for (bike& b : bikes) mem_array_create(&b.gate_ticks, sizeof(int32_t));
        memset(bike_slots, 0, sizeof bike_slots);
        standings_count = 0;
    }
    void TearDown() override
    {
        for (bike& b : bikes) free(b.gate_ticks.data);
        memset(bike_slots, 0, sizeof bike_slots);
        standings_count = 0;
        gate_count = saved_gates[0], first_lap_gates = saved_gates[1], lap_gates = saved_gates[2];
        race_clock = saved_clock;
        time_trial = saved_tt, last_lap_time = saved_last, best_lap = saved_best;
    }
    void ride(int32_t slot, std::vector<int32_t> ticks)
    {
        bike& b = bikes[slot];
        b.gate_ticks.count = 0;
        for (int32_t t : ticks) vexa_array_push(&b.gate_ticks, &t);
        b.gates_passed = (int32_t)ticks.size();
        bike_slots[slot] = &b;
    }
    // The running order as given, each row's time its last crossing.
    void order(std::vector<int32_t> slots)
    {
        standings_count = (int32_t)slots.size();
        for (size_t i = 0; i < slots.size(); i++) {
            const bike& b = bikes[slots[i]];
            standings[i] = {slots[i], b.gates_passed,
                            b.gates_passed ? ((const int32_t*)b.gate_ticks.data)[b.gates_passed - 1] : 0};
        }
    }
};

TEST_F(HudRace, GapIsALeadOrADeficitOnThePitBoard)
{
    ride(0, {2000, 2500, 3000});
    ride(1, {2100, 2700, 3300}); // 300 ticks (2.34 s) behind at the same gate
    order({0, 1});
    hud_pit_board p;
    hud_pit_board_texts(0, &p);
    EXPECT_STREQ(p.gap, "+2.3 ");
    EXPECT_STREQ(p.place, "L1 P1");
    hud_pit_board_texts(1, &p);
    EXPECT_STREQ(p.gap, "-2.3 ");
    EXPECT_STREQ(p.place, "L1 P2");

    ride(1, {2100, 2692}); // a gate behind: compared at the last gate both passed
    order({0, 1});
    EXPECT_EQ(hud_gap(standings, standings_count, 1), 2500 - 2692);
    hud_pit_board_texts(1, &p);
    EXPECT_STREQ(p.gap, "-1.5 ");

    order({0}); // alone: no gap
    hud_pit_board_texts(0, &p);
    EXPECT_STREQ(p.gap, "+0.0 ");
    ride(1, {}); // a reference without a time gives no gap
    order({0, 1});
    EXPECT_EQ(hud_gap(standings, standings_count, 0), 0);
}

TEST_F(HudRace, LastAndBestLapNeedTwoLapsAndSkipMissingTimes)
{
    // Lap 1 ends at crossing 4, lap 2 at 8, lap 3 at 12, lap 4 at 16.
    std::vector<int32_t> t = {1400, 1500, 1600, 1700, 3000}; // lap 1 from the drop at 1280
    ride(0, t);
    order({0});
    hud_pit_board p;
    hud_pit_board_texts(0, &p);
    EXPECT_STREQ(p.last, ""); // only the first lap: neither is shown
    EXPECT_STREQ(p.best, "");
    EXPECT_STREQ(p.place, "L2 P1");

    // Lap 2: 2560 ticks (20 s); lap 3 has a missing tick at its start (0 s); lap 4: 1920 ticks (15 s).
    t.insert(t.end(), {3100, 3200, 3300, 5560, 5700, 5800, 5900, 6000, 6100, 6200, 6300, 7920});
    t[8] = -1;
    ride(0, t);
    order({0});
    float seconds;
    EXPECT_EQ(hud_best_lap(&bikes[0], &seconds), 4);
    EXPECT_FLOAT_EQ(seconds, 15.0f);
    hud_pit_board_texts(0, &p);
    EXPECT_STREQ(p.last, "Last - 0:15.0 ");
    EXPECT_STREQ(p.best, "Best - 0:15.0");
    t[12] = 6100; // lap 4 now 14.2 s, lap 3 still without a time
    ride(0, t);
    hud_pit_board_texts(0, &p);
    EXPECT_STREQ(p.best, "Best - 0:14.2");

    time_trial = 1;
    last_lap_time = 0;
    best_lap = 128 * 65 + 64; // 1:05.5
    hud_pit_board_texts(0, &p);
    EXPECT_STREQ(p.place, "P1");
    EXPECT_STREQ(p.last, "");
    EXPECT_STREQ(p.best, "Best - 1:05.5");
}

TEST_F(HudRace, BlueFlagNamesTheRiderAboutToLapTheViewedOne)
{
    struct row {
        int32_t behind_ticks; // the leader's time after the viewed rider's crossing of its gate
        int32_t age_ticks;    // how long ago the viewed rider crossed that gate
        bool listed;
    };
    const row rows[] = {
        {320, 400, true},   // 2.5 s behind on the track, a lap ahead
        {448, 500, false},  // 3.5 s: not yet
        {320, 2000, false}, // the viewed rider's crossing is more than 15 s old
        {0, 400, false},    // level: not behind at all
    };
    strcpy(bikes[0].number, "%n%s123"); // a number from outside, full of format directives
    for (const row& r : rows) {
        const int32_t t5 = 10000; // the viewed rider's crossing 5
        ride(1, {2000, 3000, 4000, 5000, 6000, t5, t5 + r.age_ticks});
        // The leader has 10 crossings: its last (crossing 9) is the gate of the viewed rider's crossing 5.
        ride(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, t5 + r.behind_ticks});
        order({0, 1});
        standings[1].time = t5 + r.age_ticks;
        char text[1024];
        hud_blue_flag_text(1, text, sizeof text);
        if (r.listed)
            EXPECT_STREQ(text, " %n%s1 (2.5) ") << r.behind_ticks; // drawn as it stands, cut to 5
        else
            EXPECT_STREQ(text, "") << r.behind_ticks << " " << r.age_ticks;
    }
    lap_gates = 0; // no laps to be lapped by, and nothing divides by 0
    char text[1024];
    hud_blue_flag_text(1, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(HudRace, ResultsLapCountsLapLinesAndZeroWithoutLaps)
{
    struct row {
        int32_t first, per_lap, gates, lap;
    };
    const row rows[] = {{5, 4, 4, 0}, {5, 4, 5, 1}, {5, 4, 8, 1}, {5, 4, 9, 2}, {5, 0, 9, 0}, {0, 0, 0, 0}};
    for (const row& r : rows) {
        first_lap_gates = r.first, lap_gates = r.per_lap;
        EXPECT_EQ(hud_results_lap(r.gates), r.lap) << r.first << "/" << r.per_lap << " " << r.gates;
    }
}

TEST(HudValues, FramesPerSecondIsZeroBeforeTheFirstMeasuredFrame)
{
    double saved = main_loop.frame_time_max;
    main_loop.frame_time_max = 0;
    EXPECT_EQ(hud_frames_per_second(), 0);
    main_loop.frame_time_max = 0.02;
    EXPECT_EQ(hud_frames_per_second(), 50);
    main_loop.frame_time_max = saved;
}

TEST(HudValues, RaceLengthInMinutesAndLaps)
{
    race_clock_state saved = race_clock;
    struct row {
        int32_t duration, laps;
        const char* text;
    };
    const row rows[] = {{76800, 2, "10 minutes + 2 laps"},
                        {76800, 0, "10 minutes"},
                        {0, 5, "5 laps"},
                        {7650, 0, "1 minutes"},
                        {1, 3, "0 minutes + 3 laps"}};
    for (const row& r : rows) {
        race_clock.duration = r.duration, race_clock.laps = r.laps;
        char text[64];
        hud_race_length_text(text, sizeof text);
        EXPECT_STREQ(text, r.text);
    }
    race_clock = saved;
}

TEST(HudValues, TimesSplitIntoMinutesSecondsAndTenths)
{
    hud_time t = hud_split_time(125.678f);
    EXPECT_EQ(t.minutes, 2);
    EXPECT_EQ(t.seconds, 5);
    EXPECT_EQ(t.tenths, 6);
    EXPECT_EQ(t.milliseconds, 678);
}

} // namespace
