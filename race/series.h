// series_: points series: the ".series" files, their "_standings", the record of a finished event
// and the ranking of rounds. Loaded once at start-up; game thread only.
#pragma once
#include <cstdint>

struct vf_stream;
struct result_row;

enum : int32_t {
    SERIES_MEMBERS = 160,        // opponents + the player
    SERIES_EVENTS_MAX = 1000,    // events of one file
    SERIES_POINTS_MAX = 1000000, // points read are clamped to +-this: a whole series' totals fit 32 bits
};

struct series_event {
    const char* name; // interned
    int32_t track;    // index into track_dirs
    int32_t minutes;
    int32_t laps;
    int32_t moto_points[SERIES_MEMBERS];  // by finishing position
    int32_t round_points[SERIES_MEMBERS]; // by round rank; a first value other than 0 closes a round
    int32_t positions[SERIES_MEMBERS];    // 0-based finishing position per member (M = last)
    int32_t round_ranks[SERIES_MEMBERS];  // 0-based rank per member in the round this event closes
};

struct series {
    const char* title;    // interned
    char* standings_file; // "@" + file name + "_standings", owned
    int32_t event_count;
    series_event* events; // owned
    int32_t events_done;
    int32_t series_class;   // 0 Novice, 1 Amateur, 2 Expert
    int32_t opponent_count; // M; members 0..M-1 opponents, M the player
    int32_t opponent_numbers[SERIES_MEMBERS];
};

struct series_state_set {
    series* list; // count records, null when none
    int32_t count;
};
extern series_state_set series_state;
extern int32_t selected_series; // shown on the standings page
extern int32_t active_series;   // -1 = no event running
extern int32_t active_event;

// Loads every ".series" data file and its standings. 1.
int32_t series_load_all();
// Records the running event from the final results, else the running order. Nothing when none runs.
void series_record_event();

// Reads one ".series" file into s (events allocated; standings_file left null). Tracks are looked up
// in track_dirs. 0 on any item that does not read or is out of bounds (nothing left allocated).
int32_t series_parse(vf_stream* in, series* s);
// Reads the standings lines into the events in order; a line that is incomplete or holds a number
// outside 1..M+1 ends the file. Sets events_done.
void series_read_standings(vf_stream* in, series* s);
// Totals and round ranks over the events done.
void series_rank_rounds(series* s);
// Fills event events_done from rows (the table the race produced) and counts it done.
// final_table: rows are final results (the player is placed where it stands).
void series_place_event(series* s, const result_row* rows, int32_t count, int32_t final_table);
// Writes the standings file through a temporary file; 1 when written.
int32_t series_write_standings(const series* s);
// Frees the series' events and standings name.
void series_free(series* s);
