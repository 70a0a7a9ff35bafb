// The one running race: rider slots, race clock, running order and results. Module-wide state, game
// thread only; the race reset fills it, the race tick advances it, everyone else reads it.
#pragma once
#include <cstdint>

struct bike;

enum : int32_t {
    RIDER_SLOTS = 160,      // rider slots of a race; 160 also stands for "no slot"
    RACE_UNKNOWN = 1000000, // a lap or a time not determined yet
};
inline constexpr float tick_seconds = 0.0078125f; // one race tick, 1/128 s

// Who drives a slot.
enum : int32_t {
    RIDER_LOCAL = 0,  // the local player
    RIDER_FRAMES = 1, // driven by state frames: network rider, demo rider, ghost
    RIDER_ROBOT = 2,  // the auto pilot
};

// slot_code: what the race reset puts in one start-grid slot (a table of 160, not kept).
enum : int32_t {
    SLOT_EMPTY = 0,           // empty; while a demo plays, the next demo rider takes it
    SLOT_LOCAL = 1,           // the local player (only the first slot so coded)
    SLOT_ROBOT = 2,           // the next robot of the shuffled roster
    SLOT_ROBOT_125 = 3,       // a robot on a bike whose model name contains "125"
    SLOT_ROBOT_250 = 4,       // a robot on a bike whose model name contains "250"
    SLOT_REMOTE = 5,          // a remote network rider
    SLOT_ROBOT_NUMBER = 1000, // + n: the robot whose number is n
};

struct race_clock_state {
    int32_t tick;           // race ticks since the reset (38400 at a time-trial reset)
    int32_t countdown_tick; // 640 (5 s)
    int32_t start_tick;     // the starting gate drops here
    int32_t duration;       // race length in ticks, 0 = laps only
    int32_t laps;
    int32_t halfway_lap; // RACE_UNKNOWN until known
    int32_t last_lap;    // RACE_UNKNOWN until known
};
extern race_clock_state race_clock;

// One rider's row of the running order or of the final results.
struct result_row {
    int32_t slot;
    int32_t gates_passed;
    int32_t time; // tick of the last gate crossing, 0 when none
};

extern bike* bike_slots[RIDER_SLOTS];    // null = empty slot
extern int32_t rider_kinds[RIDER_SLOTS]; // RIDER_LOCAL, RIDER_FRAMES or RIDER_ROBOT
extern int32_t viewed_rider;             // the slot the camera, HUD and bike set-up follow

extern result_row standings[RIDER_SLOTS]; // running order, row 0 leads
extern int32_t standings_count;           // rows of standings (and of results)
extern result_row results[RIDER_SLOTS];   // final results
extern int32_t local_results_valid;       // 1 once results hold the finished race

// Settings flags of the current race.
extern int32_t time_trial;      // 1 when the reset had no start grid
extern int32_t lines_skill;     // robot skill whose lines are loaded, -1 = none
extern int32_t learn_lines;     // write racing lines back ("--learn")
extern int32_t practice_option; // every robot is a tester ("--practice")

// Time trial.
extern int32_t best_lap;      // ticks, 0 = none yet
extern int32_t last_lap_time; // ticks, 0 = none
