// Thrown dirt: one tick of a full pool in flight, and the spawn-and-land cycle of one particle.
#include <benchmark/benchmark.h>
#include <vector>
#include "bike/roost.h"
#include "common/globals.h"

namespace {
// Puts a level field in place of the global terrain for one benchmark's scope; the destructor
// empties the particle pool before the vectors behind the heights and colours are freed.
struct bench_flat {
    terrain t{};
    std::vector<float> heights;
    std::vector<uint8_t> colours;
    // Initialised before the constructor body overwrites the global, so it holds the terrain to
    // put back.
    terrain* saved = current_terrain;
    bench_flat()
    {
        t.level = 6;
        // 129 vertices a side make 128 cells, so the field spans 128 * 4 = 512.
        t.side = (1 << 7) + 1;
        t.cell_size = 4.0f;
        t.double_cell = 8.0f;
        t.field_size = (t.side - 1) * t.cell_size;
        heights.assign((size_t)t.side * t.side, 0.0f);
        colours.assign(heights.size() * 3, 128);
        t.heights = heights.data();
        t.vertex_colours = colours.data();
        current_terrain = &t;
        for (roost_particle& p : roost_particles) p.billboard = -1;
        roost_reset();
    }
    ~bench_flat()
    {
        roost_reset();
        current_terrain = saved;
    }
};
} // namespace

static void bm_roost_update_full_pool(benchmark::State& state)
{
    bench_flat g;
    roost_type type{};
    type.kind = 1;
    type.drag = 1.0f;
    type.grow = 2.0f;
    for (int i = 0; i < ROOST_POOL_SIZE; i++) {
        // Spreads the pool in rows of 50 (i = 123 starts at x 123, z 102), far above the
        // zero-height ground so that landings don't thin it early.
        const float at[3] = {100.0f + (float)(i % 50), 1.0e6f, 100.0f + (float)(i / 50)}, v[3] = {3, 0, -2};
        roost_spawn(at, v, 0.05f, &type);
    }
    for (auto _ : state) {
        roost_update();
        benchmark::DoNotOptimize(particles_live);
    }
    // Counts a full pool per iteration, whatever number is still live.
    state.SetItemsProcessed(state.iterations() * ROOST_POOL_SIZE);
}
BENCHMARK(bm_roost_update_full_pool);

static void bm_roost_spawn_and_land(benchmark::State& state)
{
    bench_flat g;
    roost_type type{};
    type.kind = 1;
    // One unit under the ground and moving down, so particles don't pile up across iterations.
    const float at[3] = {200, -1, 200}, v[3] = {1, -1, 0};
    for (auto _ : state) {
        roost_spawn(at, v, 0.05f, &type);
        roost_update(); // falling and below: lands at once
    }
}
BENCHMARK(bm_roost_spawn_and_land);
