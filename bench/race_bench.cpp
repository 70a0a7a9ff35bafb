// A whole robot race on the sample track "quarry" with 1, 10, 40 and 160 robots, as the race tick runs
// it: simulated seconds per wall-clock second and the shares of the tick spent in the ground and
// statue contacts, the bike-against-bike pass, dWorldStep, the bike steps and the robot drivers (the
// race tick's own timing record). Every run rides the same race from a fresh clock and measures a
// fixed stretch of it, so figures of two builds compare the same work. Needs a display (Xvfb) for
// the track's textures.
//
// bm_race_islands rides the same races with a probe of the joint graph before every world step: the
// islands ODE solves one by one (bodies joined through joints), their estimated constraint rows, and
// the contacts and motors per bike. ODE's Dantzig solver costs about rows^3 per island.
//
// With SKARVEL_RACE_TRACE=<seconds> set, bm_race_trace rides a 40-robot race for that long after the
// gate drop (its islands stepped on SKARVEL_RACE_TRACE_THREADS threads, default 1) and prints a hash of every body's position and orientation every 128 ticks: results of
// two builds are identical exactly when the hashes are (compare by hand while optimising).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_step.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "common/imports.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "program/program_imports.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "services/glx.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/tex.h"
#include "services/mt.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/track.h"

#include "bench/bench_data.h"

namespace {

bool race_world(benchmark::State& state, int32_t robots, int32_t threads = 1, int32_t laps = 1000)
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
        bench_use_game_data();
        program_fill_imports();
        bike_contacts_open();
        bike_physics_open();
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
    if (!bike_physics_threads(threads)) {
        state.SkipWithError("no ODE threading");
        return false;
    }
    mt_seed(1);
    race_clock.tick = 0; // as a fresh game: the reset shuffles the roster from the clock it finds
    int32_t grid[RIDER_SLOTS];
    for (int32_t i = 0; i < RIDER_SLOTS; i++) grid[i] = i < robots ? SLOT_ROBOT : SLOT_EMPTY;
    race_reset(grid, 0, 0, 0, laps, 0);
    if (!line_store) {
        state.SkipWithError("quarry did not load");
        return false;
    }
    return true;
}

// Past the countdown and the launch: the race proper.
void to_race_proper()
{
    while (race_clock.tick < race_clock.start_tick + 5 * 128) race_tick();
}

// Simulated seconds each field size rides per run: enough to cover bunching and crashes, few enough
// for 160 robots.
int64_t seconds_for(int64_t robots) { return robots <= 1 ? 200 : robots <= 10 ? 40 : robots <= 40 ? 12 : 4; }

// The floor of the world step for the bikes as they stand: 64 ticks of their ground and statue
// contacts, the world step and the bike steps, without the bike-against-bike pass (every bike its own
// island), after the measured stretch (the race is over for these bikes). Microseconds per tick.
double world_step_floor_us()
{
    using clock = std::chrono::steady_clock;
    double step = 0;
    const int ticks = 64;
    for (int i = 0; i < ticks; i++) {
        for (bike* b : bike_slots)
            if (b) bike_world_contacts(b);
        const clock::time_point t0 = clock::now();
        dWorldStep(world, tick_seconds);
        dJointGroupEmpty(contact_group);
        step += std::chrono::duration<double>(clock::now() - t0).count();
        for (bike* b : bike_slots)
            if (b) bike_step(b, 1);
    }
    return 1e6 * step / ticks;
}

void report_timing(benchmark::State& state, const race_tick_timing& t, double ticks)
{
    const double whole = t.total > 0 ? t.total : 1;
    int32_t bikes = 0;
    for (const bike* b : bike_slots) bikes += b != nullptr;
    state.counters["bikes"] = bikes; // the roster holds 80 robots at most
    state.counters["sim_s_per_wall_s"] = ticks * tick_seconds / whole;
    state.counters["ms_per_sim_s"] = 1000.0 * whole / (ticks * tick_seconds);
    state.counters["contacts"] = t.contacts / whole;
    state.counters["pairs"] = t.pairs / whole;
    state.counters["world_step"] = t.step / whole;
    state.counters["bike_step"] = t.bike / whole;
    state.counters["driver"] = t.driver / whole;
    state.counters["world_step_us"] = 1e6 * t.step / ticks;
}

void bm_robot_race(benchmark::State& state)
{
    const int32_t robots = static_cast<int32_t>(state.range(0));
    if (!race_world(state, robots, static_cast<int32_t>(state.range(1)))) return;
    to_race_proper();
    race_timing = race_tick_timing{};
    race_timing.on = true;
    for (auto _ : state)
        for (int i = 0; i < 128; i++) race_tick(); // one simulated second
    race_timing.on = false;
    report_timing(state, race_timing, 128.0 * (double)state.iterations());
    state.counters["world_step_floor_us"] = world_step_floor_us();
    bike_physics_threads(1);
}
// Arguments: robots, threads stepping the world's islands (1: the calling thread alone).
BENCHMARK(bm_robot_race)->Args({1, 1})->Iterations(seconds_for(1))->Unit(benchmark::kMillisecond);
BENCHMARK(bm_robot_race)->Args({10, 1})->Iterations(seconds_for(10))->Unit(benchmark::kMillisecond);
BENCHMARK(bm_robot_race)->Args({40, 1})->Iterations(seconds_for(40))->Unit(benchmark::kMillisecond);
BENCHMARK(bm_robot_race)->Args({160, 1})->Iterations(seconds_for(160))->Unit(benchmark::kMillisecond);
BENCHMARK(bm_robot_race)
    ->Args({40, 2})
    ->Args({40, 4})
    ->Args({40, 8})
    ->Iterations(seconds_for(40))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bm_robot_race)->Args({160, 4})->Args({160, 8})->Iterations(seconds_for(160))->Unit(benchmark::kMillisecond);

// The wait at the starting gate: from the reset to the drop, every robot standing on its slot.
void bm_gate_wait(benchmark::State& state)
{
    const int32_t robots = static_cast<int32_t>(state.range(0));
    race_tick_timing sum{};
    double ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = race_world(state, robots, static_cast<int32_t>(state.range(1)));
        state.ResumeTiming();
        if (!ready) return;
        race_timing = race_tick_timing{};
        race_timing.on = true;
        while (race_clock.tick < race_clock.start_tick) race_tick();
        race_timing.on = false;
        ticks += race_clock.start_tick;
        sum.contacts += race_timing.contacts, sum.pairs += race_timing.pairs, sum.step += race_timing.step;
        sum.driver += race_timing.driver, sum.bike += race_timing.bike, sum.total += race_timing.total;
    }
    report_timing(state, sum, ticks);
    state.counters["world_step_floor_us"] = world_step_floor_us();
    bike_physics_threads(1);
}
BENCHMARK(bm_gate_wait)->Args({40, 1})->Args({40, 4})->Iterations(1)->Unit(benchmark::kSecond);

// A whole 3-lap race of 40 robots on quarry, from the reset (the wait at the gate included) until
// every robot has finished or 1200 s of race time ran out.
void bm_whole_race(benchmark::State& state)
{
    const int32_t robots = static_cast<int32_t>(state.range(0));
    int32_t finished = 0;
    double ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = race_world(state, robots, static_cast<int32_t>(state.range(1)), 3);
        state.ResumeTiming();
        if (!ready) return;
        race_timing = race_tick_timing{};
        race_timing.on = true;
        for (bool all = false; !all && race_clock.tick < 1200 * 128;) {
            race_tick();
            all = true;
            for (const bike* b : bike_slots) all = all && (!b || b->finished);
        }
        race_timing.on = false;
        ticks = race_clock.tick;
        finished = 0;
        for (const bike* b : bike_slots) finished += b && b->finished;
    }
    report_timing(state, race_timing, ticks);
    state.counters["finished"] = finished;
    state.counters["race_s"] = ticks * tick_seconds;
    bike_physics_threads(1);
}
BENCHMARK(bm_whole_race)->Args({40, 1})->Args({40, 4})->Iterations(1)->Unit(benchmark::kSecond);

// Loading quarry the way the race reset does, each time with the track's textures and models purged
// from the caches as after a load of another track.
void bm_track_load(benchmark::State& state)
{
    if (!race_world(state, 1)) return;
    static char name[] = "quarry";
    for (auto _ : state) {
        state.PauseTiming();
        track_free();
        texture_generation++;
        model_generation++;
        tex_purge_unused();
        mdl_purge_unused();
        state.ResumeTiming();
        track_dir = name;
        if (!track_load()) {
            state.SkipWithError("quarry did not load");
            return;
        }
    }
}
BENCHMARK(bm_track_load)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- the joint graph before a world step ----

struct island_sums {
    double ticks = 0;
    double islands = 0;        // islands with at least one body
    double largest_bodies = 0; // bodies of the largest island
    double largest_rows = 0;   // estimated rows of the largest island
    double max_bikes = 0;      // most bikes in one island, over all ticks
    double rows = 0;           // estimated rows of all islands
    double rows_cubed = 0;     // sum over islands of rows^3
    double ground = 0;         // contact joints against the ground or statues
    double pair = 0;           // contact joints between two bikes
    double springs = 0;        // contact joints between bodies of one bike (rider springs)
    double motors = 0;         // angular motors of the tick
    double bikes = 0;
} sums;

std::unordered_map<dBodyID, int32_t> body_bike;

int32_t find(std::vector<int32_t>& up, int32_t i)
{
    while (up[i] != i) i = up[i] = up[up[i]];
    return i;
}

// Rows a joint adds to its island, as ODE's getInfo1 counts them for this game's joints: a contact
// with friction 3 (normal and the two pyramid directions), without 1; the hinges and the slider 5
// plus one for their stop or motor; the hinge-2 4 plus its stop; a one-axis motor 1.
int32_t rows_of(dJointID j, bool same_bike)
{
    switch (dJointGetType(j)) {
    case dJointTypeContact:
        return same_bike ? 1 : 3; // the rider springs are frictionless contacts between one bike's bodies
    case dJointTypeHinge:
    case dJointTypeSlider:
        return 6;
    case dJointTypeHinge2:
        return 5;
    case dJointTypeAMotor:
        return 1;
    default:
        return 6;
    }
}

void probe_islands()
{
    std::vector<dBodyID> bodies;
    body_bike.clear();
    int32_t bikes = 0;
    for (int32_t s = 0; s < RIDER_SLOTS; s++) {
        const bike* b = bike_slots[s];
        if (!b) continue;
        for (dBodyID body : b->bodies) {
            body_bike[body] = bikes;
            bodies.push_back(body);
        }
        bikes++;
    }
    const int32_t n = (int32_t)bodies.size();
    std::unordered_map<dBodyID, int32_t> index;
    for (int32_t i = 0; i < n; i++) index[bodies[i]] = i;
    std::vector<int32_t> up(n);
    std::iota(up.begin(), up.end(), 0);
    std::vector<int32_t> rows(n, 0);
    for (int32_t i = 0; i < n; i++) {
        dBodyID body = bodies[i];
        for (int k = 0; k < dBodyGetNumJoints(body); k++) {
            dJointID j = dBodyGetJoint(body, k);
            if (dJointGetBody(j, 0) != body) continue; // each joint once, from its first body
            dBodyID other = dJointGetBody(j, 1);
            const auto found = other ? index.find(other) : index.end();
            if (other && found == index.end()) other = nullptr; // not a bike's body
            const bool same = other && body_bike[other] == body_bike[body];
            rows[i] += rows_of(j, same);
            if (other) up[find(up, i)] = find(up, found->second);
            if (dJointGetType(j) == dJointTypeContact) {
                if (!other)
                    sums.ground++;
                else if (same)
                    sums.springs++;
                else
                    sums.pair++;
            } else if (dJointGetType(j) == dJointTypeAMotor) {
                sums.motors++;
            }
        }
    }
    std::unordered_map<int32_t, int32_t> island_rows, island_bodies;
    std::unordered_map<int32_t, std::vector<int32_t>> island_bikes;
    for (int32_t i = 0; i < n; i++) {
        const int32_t r = find(up, i);
        island_rows[r] += rows[i];
        island_bodies[r]++;
        island_bikes[r].push_back(body_bike[bodies[i]]);
    }
    double largest_b = 0, largest_r = 0;
    for (auto& [root, m] : island_rows) {
        sums.rows += m;
        sums.rows_cubed += (double)m * m * m;
        largest_b = std::max(largest_b, (double)island_bodies[root]);
        largest_r = std::max(largest_r, (double)m);
        std::vector<int32_t>& ids = island_bikes[root];
        std::sort(ids.begin(), ids.end());
        const double distinct = (double)(std::unique(ids.begin(), ids.end()) - ids.begin());
        sums.max_bikes = std::max(sums.max_bikes, distinct);
    }
    sums.islands += (double)island_rows.size();
    sums.largest_bodies += largest_b;
    sums.largest_rows += largest_r;
    sums.bikes += bikes;
    sums.ticks++;
}

void bm_race_islands(benchmark::State& state)
{
    const int32_t robots = static_cast<int32_t>(state.range(0));
    if (!race_world(state, robots)) return;
    to_race_proper();
    sums = island_sums{};
    race_timing.before_step = probe_islands;
    for (auto _ : state)
        for (int i = 0; i < 128; i++) race_tick();
    race_timing.before_step = nullptr;
    const double t = sums.ticks > 0 ? sums.ticks : 1, per_bike = sums.bikes > 0 ? sums.bikes : 1;
    state.counters["islands"] = sums.islands / t;
    state.counters["largest_bodies"] = sums.largest_bodies / t;
    state.counters["largest_rows"] = sums.largest_rows / t;
    state.counters["max_bikes_joined"] = sums.max_bikes;
    state.counters["rows_per_bike"] = sums.rows / per_bike;
    // The rows per bike that would cost as much if every bike were its own island of equal size.
    state.counters["cost_rows_per_bike"] = std::cbrt(sums.rows_cubed / per_bike);
    state.counters["ground_contacts_per_bike"] = sums.ground / per_bike;
    state.counters["pair_contacts_per_bike"] = sums.pair / per_bike;
    state.counters["springs_per_bike"] = sums.springs / per_bike;
    state.counters["motors_per_bike"] = sums.motors / per_bike;
}
BENCHMARK(bm_race_islands)->Arg(1)->Iterations(seconds_for(1))->Unit(benchmark::kMillisecond);
BENCHMARK(bm_race_islands)->Arg(10)->Iterations(seconds_for(10))->Unit(benchmark::kMillisecond);
BENCHMARK(bm_race_islands)->Arg(40)->Iterations(seconds_for(40))->Unit(benchmark::kMillisecond);
BENCHMARK(bm_race_islands)->Arg(160)->Iterations(seconds_for(160))->Unit(benchmark::kMillisecond);

// ---- the reference trace ----

void hash_bytes(uint64_t& h, const void* p, size_t n)
{
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ c[i]) * 1099511628211ull; // FNV-1a
}

void bm_race_trace(benchmark::State& state, double seconds, int32_t threads)
{
    if (!race_world(state, 40, threads)) return;
    uint64_t h = 14695981039346656037ull;
    for (auto _ : state) {
        const int32_t end = race_clock.start_tick + (int32_t)(seconds * 128);
        while (race_clock.tick < end) {
            race_tick();
            if (race_clock.tick % 128 != 0) continue;
            for (int32_t s = 0; s < RIDER_SLOTS; s++) {
                const bike* b = bike_slots[s];
                if (!b) continue;
                for (dBodyID body : b->bodies) {
                    hash_bytes(h, dBodyGetPosition(body), 3 * sizeof(dReal));
                    hash_bytes(h, dBodyGetQuaternion(body), 4 * sizeof(dReal));
                }
            }
        }
    }
    bike_physics_threads(1);
    char label[80];
    snprintf(label, sizeof label, "trace %016" PRIx64 " to tick %d, %d threads", h, race_clock.tick, threads);
    state.SetLabel(label);
    fprintf(stderr, "race trace: %s\n", label);
}

const bool trace_registered = [] {
    if (const char* s = getenv("SKARVEL_RACE_TRACE")) {
        const double seconds = atof(s) > 0 ? atof(s) : 60.0;
        const char* t = getenv("SKARVEL_RACE_TRACE_THREADS");
        const int32_t threads = t && atoi(t) > 1 ? atoi(t) : 1;
        benchmark::RegisterBenchmark("bm_race_trace", bm_race_trace, seconds, threads)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    return true;
}();

} // namespace
