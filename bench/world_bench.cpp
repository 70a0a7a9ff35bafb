// Ground queries in the inner loops of contacts and roost, and the digging of thrown dirt.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "world/ter.h"
#include "world/ter_shade.h"

namespace {
// A synthetic wavy ground that needs no track files. The terrain points into the struct's own
// vectors, so a copy would still refer to the original's heights and colours; each benchmark
// builds one in place.
struct bench_ground {
    terrain t{};
    std::vector<float> heights;
    std::vector<uint8_t> colours;
    bench_ground()
    {
        t.level = 8;
        t.side = (1 << 9) + 1;
        t.cell_size = 3.0f;
        t.double_cell = 6.0f;
        // (513 - 1) * 3 = 1536, the far edge that the sample positions below must stay within.
        t.field_size = (t.side - 1) * t.cell_size;
        heights.resize((size_t)t.side * t.side);
        for (int32_t r = 0; r < t.side; r++)
            for (int32_t c = 0; c < t.side; c++)
                heights[(size_t)r * t.side + c] = 10.0f * std::sin(c * 0.05f) * std::cos(r * 0.07f);
        colours.assign(heights.size() * 3, 128);
        t.heights = heights.data();
        t.vertex_colours = colours.data();
        t.min_height = -10;
        t.max_height = 10;
    }
};
} // namespace

static void bm_ter_height_at(benchmark::State& state)
{
    bench_ground g;
    float x = 1.0f;
    for (auto _ : state) {
        x = x * 1.0001f + 0.37f;
        // The step grows from about 0.37 to 0.52, giving some 3400 different positions per sweep.
        // Stopping at 1500 keeps both x and 1536 - x inside the field.
        if (x > 1500) x = 1.0f;
        benchmark::DoNotOptimize(ter_height_at(&g.t, x, 1536.0f - x));
    }
}
BENCHMARK(bm_ter_height_at);

static void bm_ter_normal_at(benchmark::State& state)
{
    bench_ground g;
    float n[3], x = 1.0f;
    for (auto _ : state) {
        x = x * 1.0001f + 0.37f;
        if (x > 1500) x = 1.0f;
        ter_normal_at(&g.t, x, 700.0f, n);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(bm_ter_normal_at);

static void bm_ter_dig(benchmark::State& state)
{
    bench_ground g;
    float x = 100.0f;
    for (auto _ : state) {
        // Steps of 1.3 over cells of 3 put two or three successive digs in the same column of
        // cells before moving on.
        x = x > 1400 ? 100.0f : x + 1.3f;
        ter_dig(&g.t, x, 800.0f, -0.01f);
    }
}
BENCHMARK(bm_ter_dig);
