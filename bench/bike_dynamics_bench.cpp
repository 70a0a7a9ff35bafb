// The bike dynamics as the race tick runs them: world contacts, one world step, the bike step. One
// bike pulling away in first gear, and N bikes (1, 10, 40, 160) standing on the brakes or riding in
// first gear, each on its own spot of a flat ground (no bike-against-bike pass). Reported per tick:
// microseconds per bike ("us_per_bike_step", shown in seconds with an SI prefix) and simulated
// seconds per wall-clock second ("sim_s_per_s"). Bike creation loads textures, so this needs a
// display (run it under Xvfb).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_physics.h"
#include "bike/bike_step.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "platform/vexa.h"
#include "world/ter.h"

namespace {

struct flat_ground {
    terrain t{};
    std::vector<float> heights;
    std::vector<uint8_t> tiles;
    flat_ground()
    {
        t.level = 7;
        t.side = 257;
        t.cell_size = 8.0f;
        t.double_cell = 16.0f;
        t.field_size = 2048.0f;
        heights.assign(257 * 257, 0.0f);
        tiles.assign(128 * 128, 0);
        t.heights = heights.data();
        t.tilemap = tiles.data();
        t.tile_count = 1;
        t.friction_speeds[0][0] = 1.0f;
        t.friction_values[0][0] = 1.0f;
        t.rolling_speeds[0][0] = 1.0f;
        t.rolling_pairs[0][0][0] = 5.0f;
        t.rolling_pairs[0][0][1] = 15.0f;
    }
};

bool have_gl()
{
    static vexa_window* w = vexa_gl_open("Skarvel bench", 64, 64, 32, 0, 16, 0, 0);
    return w != nullptr;
}

struct fleet {
    std::unique_ptr<flat_ground> ground{new flat_ground};
    std::vector<bike*> bikes;

    explicit fleet(int n)
    {
        bike_physics_open();
        current_terrain = &ground->t;
        race_clock = {};
        for (int i = 0; i < n; ++i) {
            bike* b = bike_create("tern250(2009)", i, "1", nullptr, nullptr, nullptr, nullptr);
            // A grid of 16 columns 12 ft apart, rows 150 ft apart, all facing -z.
            bike_translate(b, 100.0f + 12.0f * (i % 16), 0, 1900.0f - 150.0f * (i / 16));
            for (int raised = 0; bike_terrain_contacts(b) && raised < 40; ++raised) bike_translate(b, 0, 0.25f, 0);
            dJointGroupEmpty(contact_group);
            bike_set_stop_wheelies(b, 3);
            bikes.push_back(b);
        }
        for (int i = 0; i < 128; ++i) tick(false);
    }
    ~fleet()
    {
        for (bike* b : bikes) bike_destroy(b);
        bike_physics_close();
        current_terrain = nullptr;
        bike_contacts_close();
    }
    void tick(bool riding)
    {
        for (bike* b : bikes) {
            bike_set_throttle(b, riding ? 1.0f : 0.0f);
            bike_set_clutch(b, riding ? 1.0f : 0.0f);
            bike_set_front_brake(b, riding ? 0.0f : 1.0f);
            bike_set_rear_brake(b, riding ? 0.0f : 1.0f);
            bike_world_contacts(b);
        }
        dWorldStep(world, tick_seconds);
        dJointGroupEmpty(contact_group);
        for (bike* b : bikes) bike_step(b, 1);
        ++race_clock.tick;
    }
};

void report(benchmark::State& state, int n)
{
    state.counters["us_per_bike_step"] =
        benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sim_s_per_s"] =
        benchmark::Counter(double(state.iterations()) * tick_seconds, benchmark::Counter::kIsRate);
}

void bm_first_gear_pull(benchmark::State& state)
{
    if (!have_gl()) {
        state.SkipWithError("no display");
        return;
    }
    auto f = std::make_unique<fleet>(1);
    int ticks = 0;
    for (auto _ : state) {
        // Back to the start every 6 s so that it keeps pulling in first gear on the ground.
        if (++ticks == 6 * 128) {
            state.PauseTiming();
            f.reset();
            f = std::make_unique<fleet>(1);
            ticks = 0;
            state.ResumeTiming();
        }
        f->tick(true);
    }
    report(state, 1);
}
BENCHMARK(bm_first_gear_pull)->Unit(benchmark::kMicrosecond);

void bm_bikes(benchmark::State& state)
{
    if (!have_gl()) {
        state.SkipWithError("no display");
        return;
    }
    const int n = int(state.range(0));
    const bool riding = state.range(1) != 0;
    auto f = std::make_unique<fleet>(n);
    int ticks = 0;
    for (auto _ : state) {
        if (riding && ++ticks == 6 * 128) {
            state.PauseTiming();
            f.reset();
            f = std::make_unique<fleet>(n);
            ticks = 0;
            state.ResumeTiming();
        }
        f->tick(riding);
    }
    report(state, n);
}
BENCHMARK(bm_bikes)
    ->ArgsProduct({{1, 10, 40, 160}, {0, 1}})
    ->ArgNames({"bikes", "riding"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
