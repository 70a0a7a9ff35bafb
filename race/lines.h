// lines_: the racing-line store of the loaded track (45 slots per stored segment), the expected-time
// and eviction rules that rank its lines, the lines files and the thinning of crowded segments.
// Module-wide state (world/track.h holds the store), game thread only.
#pragma once
#include <cstdint>

#include "common/race_lines.h"

struct vf_stream;

enum : int32_t {
    LINES_TIME_MAX = 100000000, // times, sums and costs never exceed this (also "unreachable")
    LINES_STAT_MAX = 65535,     // tests and failures kept after reading
    LINES_POINTS_MAX = 1000000, // a line read from a file has 1 .. this many points
    LINES_FAILURE_TICKS = 640,  // what a failure costs at most: 5 s
};
constexpr float LINES_VALUE_MAX = 1e6f; // a line with a point value beyond +-this is not kept
// Step comparisons one thinning may make (a store's or a lone segment's); past it, lines not yet found
// crossing count as apart.
constexpr int64_t LINES_THIN_BUDGET = int64_t(1) << 22;

// "lines_novice", "lines_amateur", "lines_expert" for robot skills 0, 1, 2.
extern const char* const lines_file_names[3];

// The stored segment of raw segment number s (s >= 0): the first lap's own, then the normal lap's
// segments over and over. -1 when the track has no store.
int32_t lines_store_segment(int32_t s);
// Number of stored segments; 0 when the track has no store.
int32_t lines_segment_count();

// Expected time of a slot in ticks: tested average plus a failure share of 5 s, or 5/4 of the recorded
// B (plus 5 s after a failure) when untested. Never overflows.
int32_t autopilot_slot_expected_time(const line_slot* slot);
// The slot of a segment's 45 to give up for a new line: the unproven used slot (every used slot when
// more than 22 are proven) with the largest expected time, a lone start point counting 3/4; -1 = none.
int32_t autopilot_pick_evict_slot(const line_slot* slots);
// 1 when a new line recorded with time B may replace a victim of expected time victim_e.
int32_t lines_new_line_beats(int32_t b, int32_t victim_e);

// One slot back to empty (points freed, last-picked tick kept).
void lines_clear_slot(line_slot* slot);
// Every slot of the store empty. No result.
void lines_store_clear();
// Every slot's last-picked tick -1000000. No result.
void lines_clear_picked();

// Prints segments' worth of slots (45 each) in the lines-file form, leaving out lines the reader
// would not keep (a point beyond LINES_VALUE_MAX or not finite). Works on plain records, so tools
// write the same text without a loaded track.
void lines_print_file(vf_stream* s, const line_slot* store, int32_t segments);
// Writes the store to "@" + track folder + "/" + name through a temporary file, only when learning is
// on and a track with a store is loaded. A file that cannot be written is left alone, silently.
void lines_write_file(const char* name);
// Reads one line from s into slot (null: read and drop it). 1 when its numbers read and it was stored
// (or dropped: also a line with a point beyond LINES_VALUE_MAX, which leaves the slot as it was),
// 0 when the file breaks here (the slot is left as it was).
int32_t lines_read_slot(vf_stream* s, line_slot* slot);
// Reads a lines file into store (segments x 45 slots, cleared): 1 when the header matched segments.
// Stops at the first slot or count that does not read; what came before stays.
int32_t lines_read_stream(vf_stream* s, line_slot* store, int32_t segments);
// Reads the skill's lines file of the loaded track into the cleared store; nothing without a store.
void lines_read_file(int32_t skill);

// 1 when c and d lie on different sides of the ground-plane line through a and b (x and z only).
int32_t lines_segments_cross(const float* a, const float* b, const float* c, const float* d);
// 1 when some step of one line crosses some step of the other (both ways).
int32_t lines_cross(const line_slot* a, const line_slot* b);
// Thins one segment's 45 slots down to 43 used ones: the most-crossing line and an eviction victim go
// per pass, crossings judged within LINES_THIN_BUDGET. Gives the number of slots emptied.
int32_t lines_thin_segment(line_slot* slots);
// Thins every first-lap segment of the store holding more than 43 lines, all within one
// LINES_THIN_BUDGET. No result.
void lines_thin_crowded();
