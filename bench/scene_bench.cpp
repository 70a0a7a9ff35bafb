// Frames of the sample track "quarry" at 1280 x 720 from the on-bike camera of the first of 1, 10 or
// 20 bikes on the start grid, and the share of each stage of the frame (terrain, riders, statues,
// billboards) measured on instrumented frames after the timed ones. Needs a display (Xvfb).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <chrono>
#include <cstdlib>
#include <string>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_draw.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "common/imports.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "program/program_imports.h"
#include "services/glx.h"
#include "services/glx_shaders.h"
#include "services/vfs.h"
#include "game/scene_frame.h"
#include "world/scene.h"
#include "world/statue.h"
#include "world/ter.h"
#include "world/ter_draw.h"
#include "world/ter_tiles.h"
#include "world/track.h"

#include "bench/bench_data.h"

namespace {

vexa_window* scene_window()
{
    static vexa_window* w = [] {
        vexa_window* opened = vexa_gl_open("Skarvel scene bench", 1280, 720, 32, 0, 16, 0, 0);
        if (opened) {
            glx_init_extensions();
            if (gl_caps.has_fragment_shader) glx_init_shaders();
            glEnable(GL_CULL_FACE);
        }
        return opened;
    }();
    return w;
}

bool race_on_quarry(benchmark::State& state, int32_t bikes)
{
    if (!scene_window()) {
        state.SkipWithError("no GL display");
        return false;
    }
    bench_use_game_data();
    program_fill_imports();
    bike_physics_open();
    for (bike*& b : bike_slots) {
        bike_destroy(b);
        b = nullptr;
    }
    track_free();
    render_texture_option.index = 2; // Hardware/Direct, the default
    static char dir[] = "quarry";
    track_dir = dir;
    if (!track_load() || start_gates.count < bikes) {
        state.SkipWithError("quarry does not load or has too few grid slots");
        return false;
    }
    for (int32_t i = 0; i < bikes; ++i) {
        bike* b = bike_create(i % 2 ? "kite250f(2009)" : "tern250(2009)", i, std::to_string(i + 1).c_str(), nullptr,
                              nullptr, nullptr, nullptr);
        bike_orient(b, 0, 1, 0, start_gates.angles[i]);
        bike_translate(b, start_gates.positions[i][0], start_gates.positions[i][1], start_gates.positions[i][2]);
        for (int k = 0; k < 200 && bike_terrain_contacts(b); ++k) {
            dJointGroupEmpty(contact_group);
            bike_translate(b, 0, 0.25f, 0);
        }
        dJointGroupEmpty(contact_group);
        bike_slots[i] = b;
        rider_kinds[i] = i == 0 ? RIDER_LOCAL : RIDER_ROBOT;
    }
    viewport = {1280, 720};
    return true;
}

void end_race()
{
    for (bike*& b : bike_slots) {
        bike_destroy(b);
        b = nullptr;
    }
    track_free();
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// One frame drawn stage by stage, as the scene does it, each stage finished before the next.
void timed_stages(double share[4])
{
    float eye[3], o[9];
    scene_rider_view_camera(bike_rider_body(bike_slots[0]), eye, o);
    vexa_gl_begin_frame(scene_window());
    scene_draw_world(eye, o, 0); // the same state as a real frame, then each stage again alone
    glFinish();
    auto t = std::chrono::steady_clock::now();
    ter_update_ground_textures(current_terrain);
    ter_draw(current_terrain);
    glFinish();
    share[0] += seconds_since(t);
    t = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < RIDER_SLOTS; ++i)
        if (bike_slots[i]) bike_draw(bike_slots[i], i == 0 ? VIEW_KIND_FIRST_PERSON : VIEW_KIND_OTHER, eye);
    glFinish();
    share[1] += seconds_since(t);
    t = std::chrono::steady_clock::now();
    scene_draw_statues(eye);
    glFinish();
    share[2] += seconds_since(t);
    t = std::chrono::steady_clock::now();
    scene_draw_billboards(eye, o);
    glFinish();
    share[3] += seconds_since(t);
    vexa_gl_end_frame(scene_window());
}

void bm_scene_on_bike(benchmark::State& state)
{
    const int32_t bikes = static_cast<int32_t>(state.range(0));
    if (!race_on_quarry(state, bikes)) return;
    // The first frames compose the ground textures around the eye: not part of a running race.
    for (int k = 0; k < 60; ++k) {
        vexa_gl_begin_frame(scene_window());
        scene_draw_rider_view(bike_rider_body(bike_slots[0]), 0);
        vexa_gl_end_frame(scene_window());
    }
    for (auto _ : state) {
        vexa_gl_begin_frame(scene_window());
        scene_draw_rider_view(bike_rider_body(bike_slots[0]), 0);
        glFinish();
        vexa_gl_end_frame(scene_window());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    double share[4] = {0, 0, 0, 0};
    for (int k = 0; k < 30; ++k) timed_stages(share);
    const double sum = share[0] + share[1] + share[2] + share[3];
    const char* names[4] = {"terrain", "riders", "statues", "billboards"};
    for (int k = 0; k < 4; ++k) state.counters[names[k]] = sum > 0 ? share[k] / sum : 0;
    state.counters["vertices"] = render_stats.vertices;
    end_race();
}

} // namespace

BENCHMARK(bm_scene_on_bike)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
