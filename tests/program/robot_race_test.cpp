// Whole robot races on the sample tracks, through the race reset and tick with the real drivers.
#include "tests/program/robot_race_fixture.h"

TEST_F(RobotRace, Probe)
{
    const char* track = getenv("PROBE_TRACK") ? getenv("PROBE_TRACK") : "meadow";
    int laps = getenv("PROBE_LAPS") ? atoi(getenv("PROBE_LAPS")) : 1;
    race_outcome r = run(track, 10, laps, 900);
    printf("ticks %d start %d\n", r.ticks, race_clock.start_tick);
    for (size_t i = 0; i < r.riders.size(); i++) {
        printf("rider %zu fin %d gates %d still %.1f laps", i, r.riders[i].finished, r.riders[i].gates, r.riders[i].longest_still);
        for (float l : r.riders[i].laps) printf(" %.1f", l);
        printf("\n");
    }
}
