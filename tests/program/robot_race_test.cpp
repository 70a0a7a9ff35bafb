// Robot races on the sample tracks through the race reset and tick with the real drivers: every robot
// finishes, none stands still for long, the winner's laps are plausible and a race repeats exactly.
//
// Plausible winner laps: the seed lines' own lap (the sum of the cheapest recorded time of each
// normal-lap segment) is the pace of a clean solo ride; ten robots in traffic, picking among lines
// and never allowed to brake before jumps, measure between 0.8 and 2 times that.
#include "tests/program/robot_race_fixture.h"

namespace {

// The seed lines' clean lap in seconds: per normal-lap segment the cheapest time A of its lines.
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

void expect_plausible(const race_outcome& r, float seed_lap, int32_t laps)
{
    float best = 1e9f;
    for (size_t i = 0; i < r.riders.size(); i++) {
        const rider_outcome& o = r.riders[i];
        EXPECT_TRUE(o.finished) << "rider " << i << " after " << o.gates << " crossings";
        EXPECT_LE(o.longest_still, 20.0f) << "rider " << i;
        if ((int32_t)o.laps.size() >= laps)
            for (float l : o.laps) best = std::min(best, l);
    }
    EXPECT_GE(best, 0.8f * seed_lap);
    EXPECT_LE(best, 2.0f * seed_lap);
}

}  // namespace

TEST_F(RobotRace, TenRobotsRideALapOfMeadowAndTheRaceRepeats)
{
    const race_outcome a = run("meadow", 10, 1, 400);
    const float seed_lap = seed_lap_seconds();
    expect_plausible(a, seed_lap, 1);
    const race_outcome b = run("meadow", 10, 1, 400);
    EXPECT_EQ(a.ticks, b.ticks);
    ASSERT_EQ(a.trace.size(), b.trace.size());
    EXPECT_TRUE(a.trace == b.trace) << "the same seed gives the same race";
}
