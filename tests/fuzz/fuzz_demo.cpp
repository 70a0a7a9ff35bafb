// A demo file through the header reader, then its frame sets read as playback reads them: whole sets
// of riders x frame size from the header's end, the last one possibly short. The same file is then
// opened for playback as the game opens it, and the clock it sets runs through the lap marks and a
// results update at its start tick and at the end of its time.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bike/bike_frame.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "fuzz_support.h"
#include "race/demo.h"
#include "race/race_reset.h"
#include "race/results.h"
#include "services/vf.h"
#include "services/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        const std::string home = fuzz_folder() + "demo/";
        std::filesystem::create_directories(home + "Skarvel");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        vfs_reset_for_tests();
        return true;
    }();
    (void)once;
    const std::string path = fuzz_write("demo.demo_in", data, size);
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

    static char quarry[] = "quarry", meadow[] = "meadow";
    static char* dirs[] = {quarry, meadow, nullptr};
    track_dirs = dirs;
    track_option.count = 2;
    demo.demo_path = path.c_str();
    race_clock = {};
    if (demo_play_open()) {
        race_set_lap_marks();
        for (int32_t tick : {race_clock.start_tick, race_clock.duration}) {
            race_clock.tick = tick;
            local_results_valid = 0;
            results_update();
        }
        vf_close(demo.demo_in);
        demo.demo_in = nullptr;
    }
    demo.demo_path = nullptr;
    return 0;
}
