// A whole robot race on the sample track "quarry" with 1, 10, 40 and 160 robots, as the race tick runs
// it: simulated seconds per wall-clock second, and the robot driver's share of the tick (timed through
// the import table's driver entry). Needs a display (Xvfb) for the track's textures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "autopilot/autopilot_drive.h"
#include "bike/bike.h"
#include "common/globals.h"
#include "common/imports.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "program/program_imports.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "services/glx.h"
#include "services/mem.h"
#include "services/mt.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/track.h"

namespace {

double driver_seconds = 0;

void timed_drive(bike* b)
{
    const auto t0 = std::chrono::steady_clock::now();
    autopilot_drive(b);
    driver_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool race_world(benchmark::State& state, int32_t robots)
{
    static vexa_window* w = [] {
        vexa_window* opened = vexa_gl_open("Skarvel race bench", 256, 256, 32, 0, 16, 0, 0);
        if (opened) glx_init_extensions();
        return opened;
    }();
    if (!w) {
        state.SkipWithError("no GL display");
        return false;
    }
    static bool once = [] {
        static std::string home = std::string(SKARVEL_DATA_DIR) + "/bench-home";
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        current_terrain = &ter_record;
        program_fill_imports();
        imports.autopilot_drive = timed_drive;
        mem_array_create(&collision_lists[0], sizeof(int32_t));
        mem_array_create(&collision_lists[1], sizeof(int32_t));
        dInitODE2(0);
        world = dWorldCreate();
        dWorldSetGravity(world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);
        static char name[] = "quarry";
        static char* dirs[2] = {name, nullptr};
        static const char* titles[1] = {"quarry"};
        track_dirs = dirs;
        track_option.texts = titles;
        track_option.count = 1;
        track_option.index = 0;
        return true;
    }();
    (void)once;
    mt_seed(1);
    int32_t grid[RIDER_SLOTS];
    for (int32_t i = 0; i < RIDER_SLOTS; i++) grid[i] = i < robots ? SLOT_ROBOT : SLOT_EMPTY;
    race_reset(grid, 0, 0, 0, 1000, 0);
    if (!line_store) {
        state.SkipWithError("quarry did not load");
        return false;
    }
    // Past the countdown and the launch: the race proper.
    while (race_clock.tick < race_clock.start_tick + 5 * 128) race_tick();
    return true;
}

void bm_robot_race(benchmark::State& state)
{
    const int32_t robots = static_cast<int32_t>(state.range(0));
    if (!race_world(state, robots)) return;
    driver_seconds = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 128; i++) race_tick(); // one simulated second
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["sim_s_per_wall_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["driver_share"] = wall > 0 ? driver_seconds / wall : 0;
}
BENCHMARK(bm_robot_race)->Arg(1)->Arg(10)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
