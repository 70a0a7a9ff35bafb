// Stand-ins for parts of the race that other work builds: recorded demos, the remote riders' frame
// history. Each is removed when the real one lands (a second
// definition then fails the link).
#pragma once
#include <cstdint>

#include "common/race_state.h"

struct bike;
struct vf_stream;
struct vexa_sound;

// not built yet: recorded demos. No demo ever opens, so the race never plays one.
struct demo_rider {
    const char* number;
    const char* model;
    const char* gear_texture;
    const char* helmet_texture;
    const char* bike_texture;
    const char* wheels_texture;
};
extern vf_stream* demo_in;
extern vf_stream* demo_out;
extern int32_t demo_rider_count;
extern demo_rider demo_riders[RIDER_SLOTS];
extern const char* demo_track;              // the played demo's track folder
int32_t demo_play_open();
void demo_record_open();
void demo_record_close();
void demo_record_tick();
void demo_play_tick();

// not built yet: the remote riders' frame history; no frame is kept until it lands.
const uint8_t* net_history_frame(int32_t slot, int32_t tick);

// The engine sound is the bike's own.
#include "bike/engine_sound.h"
