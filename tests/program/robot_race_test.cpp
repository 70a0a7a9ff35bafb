// Robot races on the sample tracks through the race reset and tick with the real drivers.
//
// Plausible winner laps: the seed lines' own lap (the sum of the cheapest recorded time A of each
// normal-lap segment: about 129 s on quarry, 83 s on meadow) is the pace of a clean solo ride; ten
// robots in traffic, taking lines that are picked for fit and freshness as well as time, ride their
// best lap between 0.8 and 2 times that.
#include "tests/program/robot_race_fixture.h"

namespace {

float seed_lap_seconds()
{
    float sum = 0;
    for (int32_t s = first_lap_segments; s < first_lap_segments + lap_segments; s++) {
        int32_t best = 1000000;
        for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
            const line_slot& l = line_store[s * LINES_PER_SEGMENT + j];
            if (l.count > 0) best = std::min(best, l.time_a);
        }
        sum += best * tick_seconds;
    }
    return sum;
}

} // namespace

TEST_F(RobotRace, TenRobotsGetGoingOnQuarryAndARaceRepeats)
{
    // The gate drops 10 to 15 s after the reset; then a minute of racing.
    const race_outcome a = run("quarry", 10, 3, 75);
    for (size_t i = 0; i < a.riders.size(); i++) {
        EXPECT_GE(a.riders[i].gates, 2) << "rider " << i;
        EXPECT_LE(a.riders[i].longest_still, 20.0f) << "rider " << i;
    }
    const race_outcome b = run("quarry", 10, 3, 75);
    ASSERT_EQ(a.trace.size(), b.trace.size());
    EXPECT_TRUE(a.trace == b.trace) << "the same seed gives the same race";
}

// Whole races take minutes of wall time per track in a sanitized build: run with SKARVEL_LONG_RACES=1
// (a release build rides a 3-lap quarry race in about two minutes).
TEST_F(RobotRace, TenRobotsFinishThreeLapsWithPlausibleLaps)
{
    if (!getenv("SKARVEL_LONG_RACES")) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    for (const char* track : {"quarry", "meadow"}) {
        SCOPED_TRACE(track);
        const race_outcome a = run(track, 10, 3, 1200);
        const float seed_lap = seed_lap_seconds();
        float best = 1e9f;
        for (size_t i = 0; i < a.riders.size(); i++) {
            const rider_outcome& o = a.riders[i];
            EXPECT_TRUE(o.finished) << "rider " << i << " after " << o.gates << " crossings";
            EXPECT_LE(o.longest_still, 20.0f) << "rider " << i;
            for (float l : o.laps) best = std::min(best, l);
        }
        EXPECT_GE(best, 0.8f * seed_lap);
        EXPECT_LE(best, 2.0f * seed_lap);
        const race_outcome b = run(track, 10, 3, 1200);
        EXPECT_TRUE(a.trace == b.trace) << "the same seed gives the same race";
    }
}

// Five races in a row with learning on, from the seed lines: the lines file changes and the novice
// robots' mean lap does not get worse.
TEST_F(RobotRace, FiveLearningRacesRewriteTheLinesAndDoNotSlowDown)
{
    if (!getenv("SKARVEL_LONG_RACES")) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    learn_lines = 1;
    std::vector<float> means;
    for (int race = 0; race < 5; race++) {
        const race_outcome r = run("meadow", 10, 2, 900, 1 + race);
        float sum = 0;
        int n = 0;
        for (const rider_outcome& o : r.riders)
            for (float l : o.laps) sum += l, n++;
        means.push_back(n ? sum / n : 1e9f);
    }
    // The reset of the next race wrote the learned lines of the last into the home folder.
    run("meadow", 1, 1, 0);
    EXPECT_TRUE(std::filesystem::exists(home + "/Skarvel/meadow/lines_novice") ||
                std::filesystem::exists(home + "/meadow/lines_novice"));
    EXPECT_LE(means.back(), means.front() * 1.05f);
}
