// Robots leave the start grid at the gate drop on both sample tracks: a starting gate in the way
// (standing, floating above the ground, or a ledge at the grid) leaves them revving on the spot.
#include "tests/program/robot_race_fixture.h"

TEST_F(RobotRace, TheFrontRowRidesOffTheGridAtTheDrop)
{
    for (const char* track : {"quarry", "meadow"}) {
        SCOPED_TRACE(track);
        // The gate drops 13 to 15 s after the reset; 6 s after the latest drop the riders are well away.
        const int32_t robots = 8;
        const race_outcome r = run(track, robots, 1, 21);
        const int32_t samples = (int32_t)r.trace.size() / (3 * robots); // one per second, from tick 128
        const int32_t at_drop = race_clock.start_tick / 128 - 1;        // the last sample before the drop
        ASSERT_GE(samples - 1, at_drop + 6);
        for (int32_t i = 0; i < robots; i++) {
            const double* a = &r.trace[(size_t)(at_drop * robots + i) * 3];
            const double* b = &r.trace[(size_t)((samples - 1) * robots + i) * 3];
            const double moved = std::hypot(b[0] - a[0], b[2] - a[2]);
            EXPECT_GT(moved, 60.0) << "rider " << i;
            EXPECT_LT(r.riders[i].longest_still, 0.5f) << "rider " << i;
        }
    }
}
