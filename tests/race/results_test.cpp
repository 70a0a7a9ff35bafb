// The running order, cutting penalties, lost laps, timed races and the results file over plain records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "race/results.h"
#include "race_fixture.h"

namespace {

using Results = RaceRecords;

TEST_F(Results, RunningOrderByGatesThenTimeThenSlot)
{
    track(4, {0, 1, 2, 3}, {0, 1, 2, 3});
    rider(3, {100, 200, 300, 400, 900});
    rider(1, {100, 200, 300, 400, 900});
    rider(2, {100, 200, 300, 400, 900, 950});
    rider(0, {100, 200, 300, 400, 800});
    rider(5, {});
    results_update();
    ASSERT_EQ(standings_count, 5);
    const int32_t expected[] = {2, 0, 1, 3, 5};
    for (int32_t i = 0; i < 5; i++) EXPECT_EQ(standings[i].slot, expected[i]) << "row " << i;
    EXPECT_EQ(standings[0].time, 950);
    EXPECT_EQ(standings[4].time, 0); // no crossing yet
}

TEST_F(Results, SkippedGateChargedWhatItBeatTheUsualTimePlusASecond)
{
    // Everyone else takes 1000 ticks from crossing 0 to crossing 2.
    track(4, {0, 1, 2, 3}, {0, 1, 2, 3});
    rider(0, {2000, 2500, 3000});
    rider(1, {2000, 2400, 3000});
    bike* faster = rider(2, {2000, -1, 2000 + 1000 + 128 - 384});
    bike* slower = rider(3, {2000, -1, 3200});
    results_update();
    EXPECT_EQ(results_split_average(0, 2), 1000);
    EXPECT_EQ(results_cutting_penalty(faster), 384); // 3 s
    EXPECT_EQ(results_cutting_penalty(slower), 0);
    EXPECT_EQ(results_cutting_penalty(bike_slots[0]), 0);
}

TEST_F(Results, SplitAverageOverEveryLapAndWithNobodyMeasured)
{
    track(2, {0, 1}, {0, 1});
    // Crossings 2 -> 3 on laps 2 and 3 take 300 and 500 ticks: 400 for this rider.
    rider(0, {100, 200, 400, 700, 800, 1300});
    results_update();
    EXPECT_EQ(results_split_average(4, 5), 400);
    EXPECT_EQ(results_split_average(-1, 0), 100); // from tick 0
    EXPECT_EQ(results_split_average(0, 9), 7680); // nobody got that far
}

TEST_F(Results, PenaltyOfTwoAndAHalfBestLapsCostsTwoLaps)
{
    track(4, {0, 1, 2, 3}, {0, 1, 2, 3});
    int32_t gates = 4 + 4 * 4; // 5 laps
    ASSERT_EQ(race_laps_of_gates(gates), 5);
    const int32_t lap = 1000;
    EXPECT_EQ(results_lost_laps(2500, lap, &gates), 500);
    EXPECT_EQ(race_laps_of_gates(gates), 3);
    // Never below the first lap's gates.
    gates = 4;
    EXPECT_EQ(results_lost_laps(5000, lap, &gates), 5000);
    EXPECT_EQ(gates, 4);
}

TEST_F(Results, BestLapSkipsTheFirstAndLapsWithoutTime)
{
    track(1, {0}, {0});
    race_clock.start_tick = 0;
    EXPECT_EQ(results_best_lap(rider(0, {500})), 0);                 // one lap only
    EXPECT_EQ(results_best_lap(rider(0, {100, 600, 900, 1300})), 3); // 500, 300, 400
    EXPECT_EQ(results_best_lap(rider(0, {100, -1, 900, 1000})), 4);  // lap 2 has no time
}

TEST_F(Results, TimeUpSetsTheLastLapAndLateCrossingsAddOne)
{
    track(4, {0, 1, 2, 3}, {0, 1, 2, 3});
    race_clock.duration = 76800; // 10 minutes
    race_clock.laps = 0;
    race_clock.halfway_lap = race_clock.last_lap = RACE_UNKNOWN;
    std::vector<int32_t> ticks;
    for (int32_t c = 0; c < 16; c++) ticks.push_back(2000 + 4000 * c); // 4 laps, the 4th ends at 62000
    rider(0, std::vector<int32_t>(ticks.begin(), ticks.begin() + 9));  // 2 laps
    race_clock.tick = 38399;
    results_update();
    EXPECT_EQ(race_clock.halfway_lap, RACE_UNKNOWN);
    race_clock.tick = 38400;
    results_update();
    EXPECT_EQ(race_clock.halfway_lap, 3);
    EXPECT_EQ(race_clock.last_lap, RACE_UNKNOWN);
    rider(0, ticks);
    race_clock.tick = 76800;
    results_update();
    EXPECT_EQ(race_clock.last_lap, 5); // the lap in progress
    // A lap line reached before the time ran out but heard late: one lap more.
    race_clock.last_lap = 4;
    results_update();
    EXPECT_EQ(race_clock.last_lap, 5);
    results_update();
    EXPECT_EQ(race_clock.last_lap, 5); // crossing 15 at 62000 < duration, crossing 19 has none
}

TEST(ResultsMs, TruncatedFromAFloat)
{
    EXPECT_EQ(results_ms(61.5f), 61500);
    EXPECT_EQ(results_ms(3 * 0.0078125f), 23); // 23.4375
    EXPECT_EQ(results_ms(0.0f), 0);
}

TEST_F(Results, ResultsFileOnceEveryoneFinished)
{
    static char folder[] = "quarry";
    char* saved_dir = track_dir;
    track_dir = folder;
    track(2, {0, 1}, {0, 1});
    race_clock = {2560, 640, 1664, 0, 2, 1, 2};
    bike* a = rider(0, {1792, 2048, 2176, 2432});
    bike* b = rider(1, {1856, 2112, -1, 2560});
    std::strcpy(a->number, "7");
    std::strcpy(b->number, "12");
    a->model.name = b->model.name = "kite125";
    results_update();
    track_dir = saved_dir;
    ASSERT_EQ(local_results_valid, 1);
    EXPECT_EQ(results[0].slot, 0);
    EXPECT_EQ(results[1].time, 2560 + 64); // one second more than the usual 384 ticks, less 448
    std::string text = read_file(home + "results.txt");
    std::smatch date;
    ASSERT_TRUE(std::regex_search(text, date, std::regex("Date=[0-9]+\r\n")));
    text.replace(date.position(), date.length(), "Date=*\r\n");
    EXPECT_EQ(text,
              "Time=0.00|Laps=2|Track=quarry|Date=*\r\n"
              " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
              "   7 |      kite125 |    2 |   0:06.000 |    2 |   0:03.000\r\n"
              "  12 |      kite125 |    2 |   0:07.500 |    2 |   0:03.500\r\n"
              "\r\n4\r\n"
              "   1.000    3.000\r\n"
              "   4.000    6.000\r\n"
              "\r\n4\r\n"
              "   1.500    3.500\r\n"
              "      -1    7.000\r\n");
    for (const auto& e : std::filesystem::directory_iterator(home))
        EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
    // Final: the next update changes nothing.
    rider(2, {1700, 1800, 1900, 2000, 2100});
    results_update();
    EXPECT_EQ(standings_count, 2);
}

} // namespace
