// The terrain renderer on the sample track "quarry": composing one ground tile by each method at
// two tile sizes, a full error-bound pass, and one frame's mesh walk from the start grid. Needs a
// display (Xvfb) for the GL context; without one the benchmarks report an error and skip.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/globals.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "services/glx.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/ter_compose.h"
#include "world/ter_draw.h"
#include "world/ter_files.h"
#include "world/ter_lod.h"
#include "world/ter_tiles.h"
#include "world/track.h"

#include "bench/bench_data.h"

namespace {

vexa_window* bench_window()
{
    static vexa_window* w = [] {
        vexa_window* opened = vexa_gl_open("Skarvel terrain bench", 256, 256, 32, 0, 16, 0, 0);
        if (opened) glx_init_extensions();
        return opened;
    }();
    return w;
}

// Loads quarry with the method and tile size; false (and the state told) when it cannot.
bool load_quarry(benchmark::State& state, int32_t method, int32_t texels)
{
    if (!bench_window()) {
        state.SkipWithError("no GL display");
        return false;
    }
    bench_use_game_data();
    track_free();
    render_texture_option.index = method - 1;
    ground_texture_size = texels;
    static char dir[] = "quarry";
    track_dir = dir;
    if (!track_load() || current_terrain->texture_method != method) {
        state.SkipWithError("quarry does not load with this method");
        return false;
    }
    return true;
}

void bm_compose_tile(benchmark::State& state)
{
    const int32_t method = static_cast<int32_t>(state.range(0)), texels = static_cast<int32_t>(state.range(1));
    if (!load_quarry(state, method, texels)) return;
    terrain* t = current_terrain;
    vexa_gl_begin_frame(bench_window());
    for (auto _ : state) {
        ter_render_ground_tile(t, t->ring_tiles[3][0], 16, 72, 8); // a level-3 tile under the finish line
        if (method != TER_METHOD_SOFTWARE) glFinish();
    }
    vexa_gl_end_frame(bench_window());
    track_free();
}
BENCHMARK(bm_compose_tile)
    ->ArgsProduct({{TER_METHOD_SOFTWARE, TER_METHOD_COPY, TER_METHOD_FBO}, {64, 256}})
    ->Unit(benchmark::kMicrosecond);

void bm_lod_pass(benchmark::State& state)
{
    if (!load_quarry(state, TER_METHOD_SOFTWARE, 64)) return;
    terrain* t = current_terrain;
    for (auto _ : state) {
        ++t->height_version;
        benchmark::DoNotOptimize(ter_compute_lod_errors(t, INT_MAX));
    }
    track_free();
}
BENCHMARK(bm_lod_pass)->Unit(benchmark::kMillisecond);

// The eye 6 ft above the first grid slot, looking along the start straight.
void place_eye(terrain* t)
{
    const float* grid = start_gates.positions[0];
    const float a = start_gates.angles[0];
    t->eye[0] = grid[0], t->eye[1] = grid[1] + 6.0f, t->eye[2] = grid[2];
    t->view_dir[0] = -std::sin(a), t->view_dir[1] = -0.1f, t->view_dir[2] = -std::cos(a);
}

void bm_mesh_walk(benchmark::State& state)
{
    if (!load_quarry(state, TER_METHOD_SOFTWARE, 64)) return;
    terrain* t = current_terrain;
    place_eye(t);
    t->eye_cell[0] = ter_eye_cell(t->eye[0], t->cell_size);
    t->eye_cell[1] = ter_eye_cell(t->eye[2], t->cell_size);
    for (auto _ : state) ter_mark_frame(t);
    track_free();
}
BENCHMARK(bm_mesh_walk)->Unit(benchmark::kMicrosecond);

void bm_mesh_draw(benchmark::State& state)
{
    if (!load_quarry(state, TER_METHOD_SOFTWARE, 64)) return;
    terrain* t = current_terrain;
    place_eye(t);
    vexa_gl_begin_frame(bench_window());
    for (int i = 0; i < 100; ++i) ter_update_ground_textures(t);
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 5000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-t->eye[0], -t->eye[1], -t->eye[2]);
    for (auto _ : state) {
        ter_draw(t);
        glFinish();
    }
    state.counters["fan_vertices"] = t->ground_polygons;
    vexa_gl_end_frame(bench_window());
    track_free();
}
BENCHMARK(bm_mesh_draw)->Unit(benchmark::kMicrosecond);

} // namespace
