// Stand-ins for the frame history and the engine sound; see race_pending.h.
#include "race/race_pending.h"

#include "services/vf.h"

// not built yet: the remote riders' frame history.
const uint8_t* net_history_frame(int32_t, int32_t) { return nullptr; }

// not built yet: the engine sound.
engine_voice engine_voices[RIDER_SLOTS];
void engine_voice_setup(engine_voice* voice, bike*, const char*) { voice->gain = 1.0f; }
void engine_voice_free(engine_voice* voice) { voice->sound = nullptr; }
