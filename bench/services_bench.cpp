// Throughput of the digest (game-data check, track hash), the random generator and the mip builder.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>
#include "services/img.h"
#include "services/mt.h"
#include "services/rmd160.h"

// Each pass hashes a complete 1 MiB message with a fresh context, so the timing includes the
// set-up and the final block as well as the bulk update.
static void bm_rmd160_mebibyte(benchmark::State& state)
{
    std::vector<uint8_t> data(1 << 20, 0x5a);
    for (auto _ : state) {
        rmd160_ctx ctx;
        rmd160_init(&ctx);
        rmd160_update(&ctx, data.data(), (int32_t)data.size());
        rmd160_final(&ctx);
        benchmark::DoNotOptimize(ctx.digest);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}
BENCHMARK(bm_rmd160_mebibyte);

static void bm_mt_rand(benchmark::State& state)
{
    // Seeded once outside the loop, so the passes run on through one repeatable sequence.
    mt_seed(5489);
    for (auto _ : state) benchmark::DoNotOptimize(mt_rand());
}
BENCHMARK(bm_mt_rand);

static void bm_mips_rgba_512(benchmark::State& state)
{
    // Level 0 takes 512 * 512 * 4 = 1048576 bytes and the levels from 256 down to 1 add 349524,
    // well inside the 2097152 reserved.
    std::vector<uint8_t> chain(512 * 512 * 4 * 2); // level 0 and room for every smaller level
    uint8_t* pixels = chain.data();
    for (size_t i = 0; i < 512 * 512 * 4; i++) pixels[i] = (uint8_t)(i * 31);
    for (auto _ : state) {
        img_build_mips_rgba(pixels, 512, 512);
        benchmark::DoNotOptimize(pixels);
    }
}
BENCHMARK(bm_mips_rgba_512);
