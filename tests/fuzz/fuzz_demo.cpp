// A demo file through the header reader, then its frame sets read as playback reads them: whole sets
// of riders x frame size from the header's end, the last one possibly short.
#include <cstdlib>
#include <string>

#include "bike/bike_frame.h"
#include "fuzz_support.h"
#include "race/demo.h"
#include "services/vf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_write("demo_in", data, size);
    vf_stream* s = vf_open(path.c_str(), "rb");
    if (!s) return 0;
    static demo_rider table[RIDER_SLOTS];
    int32_t format = 0, riders = 0, duration = 0, laps = 0, start = 0, header = 0;
    const char* track = nullptr;
    if (demo_read_header(s, &format, &riders, &duration, &laps, &start, &track, table, &header)) {
        const int32_t frame = bike_state_frame_size(format);
        if (riders < 0 || riders > RIDER_SLOTS || frame <= 0 || duration < 0 || laps < 0 || header <= 0 || !track)
            abort();
        static uint8_t set[(size_t)RIDER_SLOTS * STATE_FRAME_BYTES];
        for (int64_t k = 0; riders > 0; k++) {
            if (s->consumed != header + k * riders * frame) abort();
            if (vf_read(s, set, (int64_t)riders * frame) < (int64_t)riders * frame) break;
        }
    }
    vf_close(s);
    return 0;
}
