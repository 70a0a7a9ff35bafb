// Timing gates: crossing detection, each rider's race progress (gates passed, crossing ticks,
// finished), laps, lap times and the finish rule. Game thread only; reads the loaded track's timing
// (world/track.h) and the race state (common/race_state.h).
#pragma once
#include <cstdint>

struct bike;
struct timing_gate;

// Most crossings a rider can have: the lap structure's crossings of 1000 laps. Indexes from the
// server beyond it are refused, so no datagram can grow a rider's tick list without bound.
int32_t race_crossing_limit();

int32_t race_gates_passed(const bike* b);
// Tick of crossing k; -1 when k < 0, beyond the stored ticks or skipped.
int32_t race_gate_tick(const bike* b, int32_t k);
// Stores tick as crossing n, growing the list with -1 entries; n outside 0..race_crossing_limit()-1
// or a list that cannot grow stores nothing. 1 when stored. gates_passed is not changed.
int32_t race_set_gate_tick(bike* b, int32_t n, int32_t tick);
// Back to n crossings (n < 0 counts as 0): ticks from n on dropped, finished cleared when it had
// passed more, incident cleared.
void race_rewind_to_gate(bike* b, int32_t n);
// Laps completed after g crossings on the loaded track (0 without timing gates).
int32_t race_laps_of_gates(int32_t g);
int32_t race_laps_completed(const bike* b);
// Crossing number of the lap line ending lap n (0 for n <= 0).
int32_t race_lap_line(int32_t n);
// 1 when crossing c ends a lap.
int32_t race_is_lap_line(int32_t c);
// Gate index (into gates) of crossing c, and whether that gate splits line segments.
int32_t race_crossing_gate(int32_t c, int32_t* splits);
// Seconds of lap n (-1 = the last completed one); 0 when unknown or out of range.
float race_lap_time(const bike* b, int32_t n);
// The readers' finish test; latches finished once the rider has crossed a lap line after the
// leader's final one (readers hold const pointers; the bike records themselves are never const).
int32_t race_rider_finished(const bike* b);
// Gates passed since the latest lap line (counting it), or all before the first; 0 without gates.
int32_t race_gates_into_lap(const bike* b);
// 1 when a front wheel at (x, z) is within the gate's radius on the side its direction points to.
int32_t race_in_gate(const timing_gate* g, float x, float z);
// The crossing a front wheel at (x, z) makes now given the rider's progress: a crossing number, or
// -1 for none. k_out gets the offset from gates_passed.
int32_t race_detect_crossing(const bike* b, float x, float z, int32_t* k_out);
// The per-tick gate step of a rider: detection, bookkeeping, the finish rule and the running order,
// with the line learning's calls through race_driver (race/race_driver.h). No result.
void autopilot_gate_and_learn(bike* b);
// A finishing robot eases off: path speeds from its position on scaled down to a quarter at the end.
void race_slow_finished_path(bike* b, float position);
