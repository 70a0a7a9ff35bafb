// race_reset: the one place a race begins: riders of the last race gone, the clock set, the track
// loaded when it must be, one bike per occupied grid slot on the starting grid, robots with their
// identity and personality. Also the time trial's restart before the lap line. Game thread only.
#pragma once
#include <cstdint>

struct bike;

enum : int32_t { ROSTER_ROWS = 80 };

// One robot rider of the constant roster; texture names null = the model's own.
struct roster_row {
    char number[4];
    const char* personality;
    const char* model;
    const char* gear_texture;
    const char* helmet_texture;
    const char* bike_texture;
    const char* wheels_texture;
};
extern const roster_row* const robot_roster; // ROSTER_ROWS rows, numbers "20" to "99"
extern int32_t roster_order[ROSTER_ROWS];    // this race's shuffle of the roster rows
extern int32_t roster_next;                  // next position of roster_order to hand out

// What one race start leaves for the next tick or the next reset; the race's own.
struct race_restart_state {
    int32_t false_start_hold;      // ticks of hold left (online), 0 = none
    float false_start_position[3]; // where the reset put the local rider's frame body
    int32_t force_reload;          // "forcereload": the next reset reloads the track
};
extern race_restart_state race_restart;

// Starts a race. start_grid: 160 slot codes, or null for a time trial.
void race_reset(const int32_t* start_grid, int32_t play_demo, int32_t record_demo, int32_t duration, int32_t laps,
                int32_t robot_skill);
// The clock's halfway and last lap: from its laps in a race of laps only (any laps from 0 to
// INT32_MAX), unknown in a timed race until the results update finds them.
void race_set_lap_marks();
// Puts the time-trial rider back two crossings before the lap line; every other slot emptied.
void race_time_trial_restart();

// The roster shuffled by the generator seeded with seed: every row moves (Sattolo's cycle).
void race_shuffle_roster(uint32_t seed);
// The starting gate's drop tick from one generator output: 13 s up to 15 s after the reset.
int32_t race_start_tick_from(uint32_t random);
// Grid placement of position p: x, z and heading on the loaded track's starting gate (or a line
// across the field without one).
void race_grid_place(int32_t p, float* x, float* z, float* heading);
// The roster row for a robot slot code (2, 3, 4 or 1000 + n): picks from roster_next on, moving the
// wanted row forward; -1 when the roster is used up (the slot stays empty).
int32_t race_take_robot(int32_t code);
// This client's grid position from the server's value: -1 when outside 0..159 (none given).
int32_t race_start_position(int32_t from_server);
// The track folder of a new race: the demo's when it names an installed track, else the server's
// (network), else the "Track" choice's. Null when none is known.
const char* race_track_folder(const char* demo_folder, const char* server_folder);
// Lays every starting-gate statue at factor f (1 standing, 0 flat on the ground).
void race_set_gates(float f);
// Drops the rider onto the ground at (x, z) facing heading: raised 0.25 ft at a time from the grid
// height until nothing touches.
void race_drop_bike(bike* b, float x, float z, float heading);
