// Recorded demos (".skdemo"): a text header naming the track and the riders, then one state frame
// per recorded rider for every tick since recording began. Recording, playback (demos and the
// time-trial ghost) and seeking. Module-wide state, game thread only.
#pragma once
#include <cstdint>

#include "common/race_state.h"

struct vf_stream;

enum : int32_t {
    DEMO_LINE_BYTES = 1024, // header lines are read with this buffer (1023 characters)
    DEMO_START_TICK = 1792, // start tick of a header without one (14 s)
    DEMO_NAME_MAX = 1023,
};

// One rider line pair of the played demo's header; interned names, null when the field was missing
// (or, for skins, not one of the installed skins of its kind).
struct demo_rider {
    const char* number; // at most 3 characters
    const char* model;
    const char* gear_texture;
    const char* helmet_texture;
    const char* bike_texture;
    const char* wheels_texture;
};

// The demos' state, the race's own; the shell sets demo_path, accurate_skip and demo_name.
struct demo_state {
    vf_stream* demo_out = nullptr;    // the demo being recorded, null when none
    vf_stream* demo_in = nullptr;     // the demo (or ghost) being played, null when none
    int32_t demo_rider_count = 0;     // riders announced by the played demo
    int32_t demo_format = 5;          // 4 or 5
    int32_t demo_header_size = 0;     // bytes before frame set 0
    const char* demo_track = nullptr; // interned track folder of the played demo, null = none
    demo_rider demo_riders[RIDER_SLOTS] = {};
    int32_t demo_slot_rider[RIDER_SLOTS] = {}; // demo rider fed to each slot, -1 = none
    char demo_name[DEMO_NAME_MAX + 1] = "";    // "namedemo": the lasting name of the recording, "" = none
    const char* demo_path = nullptr;           // demo to play (a leading '@' makes it a data file); null = the default
    int32_t accurate_skip = 0;                 // --accurate-skip: demo seeking replays race ticks
};
extern demo_state demo;

// Opens the demo to record ("@demos/default.skdemo", or the track's "lastlap.skdemo" in a time
// trial) and writes its header, into a temporary file: the demo recorded before stays until this one
// ends whole. A file that cannot be opened records nothing.
void demo_record_open();
// Ends the recording, which then replaces the demo of its name; then renames the default demo to
// demo_name when one is set and this recording was saved (never over an existing file; a failed
// rename keeps the default name) and empties demo_name.
void demo_record_close();
// Opens demo_path (else the ghost in a time trial, else the default demo) and reads its header into
// the module state and the race clock. 1 on success; 0 with demo_in null on any fault.
int32_t demo_play_open();
// Reads a header from s (no state changes beyond the out values); 1 when it is well formed.
// header_size is the bytes read. Used by demo_play_open and the fuzz target.
int32_t demo_read_header(vf_stream* s, int32_t* format, int32_t* riders, int32_t* duration, int32_t* laps,
                         int32_t* start_tick, const char** track, demo_rider* table, int32_t* header_size);
// Ties slot to demo rider index (-1 unties): play ticks feed that slot the rider's own frame.
void demo_bind_slot(int32_t slot, int32_t index);
// Writes one frame per recorded rider (online: the frame history 127 ticks back). A short write or
// failed flush ends the recording there, so no misaligned frame set follows.
void demo_record_tick();
// The online form of demo_record_tick.
void demo_record_frame_online();
// Reads one frame set and applies each bound slot's frame; a rider whose frame is missing falls silent.
void demo_play_tick();
// 1 when slot is recorded by the current rule (offline kinds 0 and 2; online 1 and 2, the local
// player only with a start position).
int32_t demo_slot_recorded(int32_t slot);
// Moves the replay by seconds (negative: back). Pure playback only; a target outside the recorded
// frames changes nothing.
void demo_seek(float seconds);
// Sets demo_name from "namedemo": a plain file name (no folder, no "..", at most 1023 characters).
// 1 when taken.
int32_t demo_set_name(const char* name);
// Copies the track's "lastlap.skdemo" over "fastlap.skdemo" through a temporary file, so the ghost is
// never lost half-written. 1 on success.
int32_t demo_keep_fastest_lap(const char* track_folder);
