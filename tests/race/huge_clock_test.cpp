// A race clock set from a demo header may hold any laps up to INT32_MAX and any start tick: the lap
// marks, the last lap of a timed race and the false-start hold stay within 32 bits and mean what they
// mean for ordinary clocks.
#include <gtest/gtest.h>

#include <climits>

#include "bike/bike.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "race/results.h"
#include "race_fixture.h"

namespace {

TEST(RaceClockLaps, LapMarksOfARaceOfLaps)
{
    const race_clock_state saved = race_clock;
    struct row {
        int32_t duration, laps, halfway, last;
    } rows[] = {
        {0, 3, 2, 3},
        {0, 0, 0, 0},
        {0, INT32_MAX, 1 << 30, INT32_MAX},
        {0, INT32_MAX - 1, INT32_MAX / 2, INT32_MAX - 1},
        {76800, INT32_MAX, RACE_UNKNOWN, RACE_UNKNOWN}, // timed: found when the time is up
    };
    for (const row& r : rows) {
        race_clock.duration = r.duration;
        race_clock.laps = r.laps;
        race_set_lap_marks();
        EXPECT_EQ(race_clock.halfway_lap, r.halfway) << r.laps;
        EXPECT_EQ(race_clock.last_lap, r.last) << r.laps;
    }
    race_clock = saved;
}

using HugeClock = RaceRecords;

// When the time is up the last lap is the leader's lap plus the laps still to ride, saturated.
TEST_F(HugeClock, LastLapOfATimedRaceSaturates)
{
    track(4, {0, 1, 2, 3}, {0, 1, 2, 3});
    struct row {
        int32_t laps, last_lap;
    } rows[] = {{0, 3}, {2, 5}, {INT32_MAX - 3, INT32_MAX}, {INT32_MAX, INT32_MAX}};
    for (const row& r : rows) {
        race_clock.duration = 76800;
        race_clock.laps = r.laps;
        race_clock.halfway_lap = race_clock.last_lap = RACE_UNKNOWN;
        rider(0, {2000, 6000, 10000, 14000, 18000, 22000, 26000, 30000, 34000}); // two laps done
        race_clock.tick = 76800;
        local_results_valid = 0;
        results_update();
        EXPECT_EQ(race_clock.last_lap, r.last_lap) << r.laps;
        // Updates after the time is up leave it there.
        local_results_valid = 0;
        results_update();
        EXPECT_EQ(race_clock.last_lap, r.last_lap) << r.laps;
    }
}

// A rider who moves before the gate drops is held 15 s past the drop, however far off the drop is.
TEST(FalseStart, HoldLastsFifteenSecondsPastTheDrop)
{
    const race_clock_state saved = race_clock;
    bike_physics_open();
    bike b = {};
    b.bodies[BODY_FRAME] = dBodyCreate(world);
    struct row {
        int32_t start, tick, hold;
    } rows[] = {
        {1664, 1000, 1920 + 664},     {1664, 1664, 1920},           {INT32_MAX - 5, 100, INT32_MAX},
        {INT32_MAX, INT32_MAX, 1920}, {INT32_MIN, INT32_MIN, 1920},
    };
    for (const row& r : rows) {
        race_clock.start_tick = r.start;
        race_clock.tick = r.tick;
        race_restart = {};
        dBodySetPosition(b.bodies[BODY_FRAME], 5, 0, 0); // 5 ft from where the reset put it
        EXPECT_EQ(race_false_start(&b), 0);
        EXPECT_EQ(race_restart.false_start_hold, r.hold) << r.start << " " << r.tick;
    }
    race_restart.false_start_hold = 0;
    bike_physics_close();
    race_clock = saved;
}

} // namespace
