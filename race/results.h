// results_: the running order, the halfway and final laps of a timed race, and the final results
// with their cutting penalties, "@results.txt" and the series record. Game thread only.
#pragma once
#include <cstdint>

struct bike;
struct result_row;

// Rebuilds the running order; once every rider has finished, the final results (once per race).
void results_update();
// More gates first, then the smaller time, then the lower slot.
int32_t results_cmp(const result_row* a, const result_row* b);
// The usual ticks riders of the running order took from crossing a to crossing b without a gap
// (a may be -1: from tick 0); 7680 when no rider measured it.
int32_t results_split_average(int32_t a, int32_t b);
// Ticks of track-cutting penalty of a rider: for every stretch over missing crossings, what it beat
// the usual time plus one second by.
int32_t results_cutting_penalty(const bike* b);
// Lap b of the rider's best lap among laps 2.., 0 with fewer than 2 laps.
int32_t results_best_lap(const bike* b);
// Turns a penalty of whole best laps into lost laps: gates passed lowered by lap_gates per lap while
// the penalty exceeds the lap's ticks; the rest of the penalty is returned.
int32_t results_lost_laps(int32_t penalty, int32_t lap_ticks, int32_t* gates_passed);
// Writes the results file for the final rows to name (a data name) through a temporary file; 1 when
// written. now is the calendar time written in the header.
int32_t results_write_file(const char* name, int64_t now);
// Milliseconds of a time in seconds, as the results file writes it: trunc(1000 x s) of a float.
int32_t results_ms(float seconds);
