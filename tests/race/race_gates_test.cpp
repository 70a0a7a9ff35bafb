// Gate detection, the lap structure, the finish rule and lap times over plain records.
#include <gtest/gtest.h>

#include "race/race_gates.h"
#include "race/results.h"
#include "race_fixture.h"

namespace {

struct in_gate_case {
    float x, z;
    int32_t in;
};

TEST(RaceInGate, RadiusAndTheSideTheDirectionPointsTo)
{
    const timing_gate g = {{0, 0, 0}, {0, 0, 1}, 10, 0};
    const in_gate_case cases[] = {
        {3, -0.1f, 0}, {3, 0, 1}, {0, 10, 1}, {0, 10.01f, 0}, {-6, 8, 1}, {-6, -8, 0}, {8, 6.1f, 0},
    };
    for (const in_gate_case& c : cases) EXPECT_EQ(race_in_gate(&g, c.x, c.z), c.in) << c.x << ", " << c.z;
}

using RaceGates = RaceRecords;

TEST_F(RaceGates, LapLinesLapsAndTheFinalCrossing)
{
    track(5, {0, 1, 2, 3, 4}, {1, 2, 3, 4});
    race_clock.last_lap = 3;
    EXPECT_EQ(race_lap_line(1), 4);
    EXPECT_EQ(race_lap_line(3), 12); // 5 + 2 x 4 - 1
    struct {
        int32_t crossings, laps;
    } laps[] = {{0, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {12, 2}, {13, 3}};
    for (auto& c : laps) EXPECT_EQ(race_laps_of_gates(c.crossings), c.laps) << c.crossings;
    for (int32_t c = 0; c < 20; c++) EXPECT_EQ(race_is_lap_line(c), c == 4 || c == 8 || c == 12 || c == 16) << c;
    // Crossings 9 and 13 map onto the lap's first entry, gate 1; 12 onto its last.
    EXPECT_EQ(race_crossing_gate(9, nullptr), 1);
    EXPECT_EQ(race_crossing_gate(13, nullptr), 1);
    EXPECT_EQ(race_crossing_gate(12, nullptr), 4);
}

TEST_F(RaceGates, NonSplittingEntriesNameTheirGate)
{
    track(3, {0, 100001}, {2, 100000});
    int32_t splits = -1;
    EXPECT_EQ(race_crossing_gate(1, &splits), 1);
    EXPECT_EQ(splits, 0);
    EXPECT_EQ(race_crossing_gate(2, &splits), 2);
    EXPECT_EQ(splits, 1);
    EXPECT_EQ(race_crossing_gate(3, &splits), 0);
    EXPECT_EQ(splits, 0);
}

struct detect_case {
    const char* name;
    std::vector<int32_t> ticks; // the rider's crossings so far
    float x;                    // front wheel x (z = 0)
    int32_t crossing;           // expected, -1 none
};

TEST_F(RaceGates, DetectionSkipsReturnsAndStopsAtLapLines)
{
    // First lap gates 0..3 (lap line crossing 3), laps of 0..3 again.
    track(4, {0, 1, 2, 3}, {0, 1, 2, 3});
    const detect_case cases[] = {
        {"the next gate", {50, 60}, 205, 2},
        {"one skipped", {50, 60}, 305, 3},
        {"not yet", {50, 60}, 150, -1},
        {"behind the gate's line", {50, 60}, 195, -1},
        {"an earlier gate passed with its tick", {50, 60, 70}, 5, -1},
        {"back to a skipped gate", {50, -1, 70}, 105, 1},
        {"two skipped", {50}, 305, 3},
        {"past a lap line never taken", {50, 60, 70}, 105, -1},
    };
    for (const detect_case& c : cases) {
        bike* b = rider(0, c.ticks);
        int32_t k = 99;
        EXPECT_EQ(race_detect_crossing(b, c.x, 0, &k), c.crossing) << c.name;
    }
}

TEST_F(RaceGates, SetGateTickGrowsWithGapsAndRefusesWildIndexes)
{
    track(5, {0, 1, 2, 3, 4}, {1, 2, 3, 4});
    race_clock.last_lap = 3;
    bike* b = rider(0, {});
    EXPECT_EQ(race_set_gate_tick(b, 3, 700), 1);
    EXPECT_EQ(b->gate_ticks.count, 4);
    EXPECT_EQ(race_gate_tick(b, 0), -1);
    EXPECT_EQ(race_gate_tick(b, 3), 700);
    EXPECT_EQ(race_gate_tick(b, 4), -1); // beyond the stored ticks
    EXPECT_EQ(race_gate_tick(b, -1), -1);
    EXPECT_EQ(b->gates_passed, 0);
    // The server's index is bounded: negative, huge and one past the limit store nothing.
    for (int32_t n : {-1, -2147483647 - 1, 2147483647, race_crossing_limit()}) {
        EXPECT_EQ(race_set_gate_tick(b, n, 1), 0) << n;
        EXPECT_EQ(b->gate_ticks.count, 4) << n;
    }
    EXPECT_GE(race_crossing_limit(), race_lap_line(3) + 1000);
    EXPECT_LT(race_crossing_limit(), 100000);
}

TEST_F(RaceGates, RewindDropsLaterTicksAndUnfinishes)
{
    track(4, {0, 1, 2, 3}, {0, 1, 2, 3});
    bike* b = rider(0, {10, 20, 30, 40, 50});
    b->finished = 1;
    b->incident = 2;
    race_rewind_to_gate(b, 5);
    EXPECT_EQ(b->finished, 1); // not rewound past anything
    race_rewind_to_gate(b, 2);
    EXPECT_EQ(b->finished, 0);
    EXPECT_EQ(b->gates_passed, 2);
    EXPECT_EQ(b->gate_ticks.count, 2);
    EXPECT_EQ(b->incident, 0);
}

TEST_F(RaceGates, FinishAfterTheLeadersFinalLapLine)
{
    // 5 first-lap gates, 4 per lap, 3 laps: the leader's final line is crossing 12.
    track(5, {0, 1, 2, 3, 4}, {1, 2, 3, 4});
    race_clock.last_lap = 3;
    std::vector<int32_t> leader_ticks, lapped_ticks;
    for (int32_t c = 0; c < 13; c++) leader_ticks.push_back(2000 + 100 * c);
    for (int32_t c = 0; c < 9; c++) lapped_ticks.push_back(1000 + 150 * c); // lap line 8 at 2200
    bike* lead = rider(0, leader_ticks);
    bike* lapped = rider(1, lapped_ticks);
    results_update();
    ASSERT_EQ(standings[0].slot, 0);
    EXPECT_EQ(race_rider_finished(lead), 1);
    // Its latest lap line (crossing 8, at 2200) came before the leader's finish at 3200: not yet.
    EXPECT_EQ(race_rider_finished(lapped), 0);
    // Its next lap line after the leader's crossing 12 finishes it (and latches).
    for (int32_t c = 9; c < 13; c++) race_set_gate_tick(lapped, c, 3300 + 10 * c);
    lapped->gates_passed = 13;
    EXPECT_EQ(race_rider_finished(lapped), 1);
    EXPECT_EQ(lapped->finished, 1);
    // Short of the leader's final line nobody finishes.
    lead->gates_passed = 12;
    lapped->gates_passed = 9;
    lead->finished = 0;
    lapped->finished = 0;
    results_update();
    EXPECT_EQ(race_rider_finished(lead), 0);
    EXPECT_EQ(race_rider_finished(lapped), 0);
}

TEST_F(RaceGates, LapTimesFromTheDropAndBetweenLapLines)
{
    track(3, {0, 1, 2}, {0, 1, 2});
    race_clock.start_tick = 1664;
    bike* b = rider(0, {1800, 1900, 2048, 2100, 2200, 2304, 2400});
    EXPECT_FLOAT_EQ(race_lap_time(b, 1), (2048 - 1664) / 128.0f);
    EXPECT_FLOAT_EQ(race_lap_time(b, 2), (2304 - 2048) / 128.0f);
    EXPECT_FLOAT_EQ(race_lap_time(b, -1), race_lap_time(b, 2));
    EXPECT_EQ(race_lap_time(b, 3), 0.0f); // not completed
    EXPECT_EQ(race_lap_time(b, 0), 0.0f);
    race_set_gate_tick(b, 2, -1);
    EXPECT_EQ(race_lap_time(b, 2), 0.0f); // a lap line without its tick
    EXPECT_EQ(race_gates_into_lap(b), 2); // the lap line of lap 2 and one more
}

} // namespace
