// Stand-ins for parts of the race that other work builds: the remote riders' frame
// history and the engine sound's voices. Each is removed when the real one lands (a second
// definition then fails the link).
#pragma once
#include <cstdint>

#include "common/race_state.h"

struct bike;
struct vf_stream;
struct vexa_sound;

// not built yet: the remote riders' frame history; no frame is kept until it lands.
const uint8_t* net_history_frame(int32_t slot, int32_t tick);

// not built yet: the engine sound. Its voices hold no platform sound until it lands, so freeing one
// only forgets it.
struct engine_voice {
    vexa_sound* sound;              // none until the race reset builds it
    float gain;                     // factor on the engine volume
};
extern engine_voice engine_voices[RIDER_SLOTS];
void engine_voice_setup(engine_voice* voice, bike* b, const char* bike_texture);
void engine_voice_free(engine_voice* voice);
