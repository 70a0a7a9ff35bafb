// track_: the loaded track folder: its name and title, the start grid and timing gates, the track
// hash, and loading and freeing the whole folder. Module-wide state, game thread only.
// Every file of the track is the data name "@" + track_dir + "/" + file name.
#pragma once
#include <cstdint>

#include "common/race_lines.h"

struct rmd160_ctx;
struct terrain;
struct vexa_window;
struct vf_stream;

enum : int32_t {
    START_SLOTS = 160,        // slots of the start grid
    TIMING_GATES_MAX = 256,   // gates read from one file
    LAP_ENTRIES_MAX = 256,    // entries of each lap list
    GATE_NO_SEGMENT = 100000, // added to a lap entry whose gate does not end a line segment
    ROOST_POOL_SIZE = 2000,   // billboards reserved for thrown dirt, indices 0..1999
};

// A checkpoint: passed within radius of position in the ground plane, on the side direction points to.
struct timing_gate {
    float position[3];
    float direction[3];
    float radius;
    int32_t flag; // 0 at load; set per frame while a rider in trouble heads here
};

// The start grid, parallel per slot.
struct starting_gate_grid {
    float positions[START_SLOTS][3];
    float angles[START_SLOTS];      // radians, -pi .. pi
    float drop_angles[START_SLOTS]; // written by the race when the gates fall
    int32_t statues[START_SLOTS];   // the slot's starting-gate statue
    int32_t count;                  // 0..160
};

extern starting_gate_grid start_gates;
extern timing_gate* gates;  // file order; null when the track has no timing
extern int32_t gate_count;  // 0 = no timing: no laps, no racing lines
extern int32_t* gate_order; // first_lap_gates entries, then lap_gates entries
extern int32_t first_lap_gates;
extern int32_t lap_gates;
extern int32_t first_lap_segments; // first-lap entries below GATE_NO_SEGMENT
extern int32_t lap_segments;       // further-lap entries below GATE_NO_SEGMENT
extern line_slot* line_store;      // (first_lap_segments + lap_segments) * LINES_PER_SEGMENT slots
extern int32_t* line_plans;        // room for 3 * (first_lap_segments + lap_segments) line ids
extern int32_t line_id_count;      // last racing-line id issued; 0 after loading

extern char* track_dir;        // folder name of the track; set by the caller before track_load
extern char* track_title;      // the installed track's title, else track_dir itself; null = none
extern uint8_t track_hash[20]; // RIPEMD-160 over the hashed files of the loaded track
extern uint32_t map_texture;   // GL texture of the folder's "map.png", 0 when missing

// Fills the start grid and the timing data from the file at path (a data name), dropping whatever
// the previous track left there first. A missing file leaves no grid and no timing.
void track_read_timing_gates(const char* path);
// Writes grid, gates and lap orders to the data name given (null: the track's own "timing_gates");
// 1 when every byte was written, 0 (logged) when it won't open or a write failed.
int track_write_timing_gates(const char* name = nullptr);
// Prints a grid, gates and lap orders in the "timing_gates" form to an open stream; an empty part is
// left out. Works on plain records, so tools write the same text without a loaded track. No result.
void track_print_timing_gates(vf_stream* s, const starting_gate_grid* grid, const timing_gate* gate_list, int32_t count,
                              const int32_t* order, int32_t first_lap, int32_t lap);
// Releases the timing data and empties the grid: every pointer null and every count 0.
void track_free_timing_gates();

// The track editor, above the shell, hears of loads and frees through this record of the loader's
// own (filled at start-up; harmless defaults), called only with the editor enabled.
struct track_load_hooks_table {
    void (*loaded)(vexa_window* w, terrain* t); // the track and its terrain are loaded
    void (*unloading)();                        // the track is about to be freed, still whole
};
extern track_load_hooks_table track_load_hooks;
void track_load_hooks_reset(); // both entries back to doing nothing

// Loads the whole folder named by track_dir; 1 when loaded, 0 when its terrain cannot be loaded (then
// everything it allocated is released again and track_dir and track_title are null).
int track_load();
// Releases the loaded track; every count and pointer of the track is as at start-up afterwards.
void track_free();

// ---- the track hash ----
// Adds the bytes of the file at path (data name, read in pieces of up to 1024) to ctx; 1 when it
// opened, 0 when it did not (nothing added).
int track_hash_file(rmd160_ctx* ctx, const char* path);
// Adds "terrain.hf", "terrain.png", "texturelist", "tilemap" and "tileinfo" of folder ("@" + dir).
void track_hash_ground(rmd160_ctx* ctx, const char* folder);
// Adds the shape file of every named shape, each distinct name once, in the order of its first use;
// null entries (statues without a shape) add nothing. Names that do not open add nothing either.
void track_hash_shapes(rmd160_ctx* ctx, const char* const* shape_names, int32_t count);
