// Stand-ins for demos, the frame history and the engine sound; see race_pending.h.
#include "race/race_pending.h"

#include "services/vf.h"

// not built yet: recorded demos.
vf_stream* demo_in = nullptr;
vf_stream* demo_out = nullptr;
int32_t demo_rider_count = 0;
demo_rider demo_riders[RIDER_SLOTS];
const char* demo_track = nullptr;
int32_t demo_play_open() { return 0; }
void demo_record_open() {}
void demo_record_close()
{
    vf_close(demo_out);
    demo_out = nullptr;
}
void demo_record_tick() {}
void demo_play_tick() {}

// not built yet: the remote riders' frame history.
const uint8_t* net_history_frame(int32_t, int32_t) { return nullptr; }
