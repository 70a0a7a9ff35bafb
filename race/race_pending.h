// Stand-ins for parts of the race that other work builds: the remote riders' frame history.
// Each is removed when the real one lands (a second definition then fails the link).
#pragma once
#include <cstdint>

#include "common/race_state.h"

struct bike;
struct vf_stream;
struct vexa_sound;

// not built yet: the remote riders' frame history; no frame is kept until it lands.
const uint8_t* net_history_frame(int32_t slot, int32_t tick);
