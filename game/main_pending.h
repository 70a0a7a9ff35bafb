// What the start-up, the main loop and the shutdown call in parts of the game that other work
// builds. Every entry here stands in for the real one under the same name and is removed when that
// lands (a second definition then fails the link, so none can be forgotten).
#pragma once
#include <cstdint>
#include <ode/ode.h>

#include "common/globals.h"
#include "common/option.h"
#include "common/race_state.h"
#include "platform/vexa.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "race/lines.h"
#include "world/scene.h"   // the views draw through the scene

struct bike;
struct vexa_sound;
struct vf_stream;

// ---- bike and rider ----
// The bike's life and controls are the bike's own (bike/bike.h, bike/bike_controls.h).

// not built yet: the engine sound (only the voice's sound and gain are read here).
struct engine_voice {
    vexa_sound* sound;              // none until the race reset builds it
    float gain;                     // factor on the engine volume
};
extern engine_voice engine_voices[RIDER_SLOTS];
void engine_sound_stream(bike* b, engine_voice* voice, int32_t slot, float gain);

// ---- race, demos, series, racing lines, network ----
// not built yet: the race reset and tick.
void race_reset(const int32_t* start_grid, int32_t play_demo, int32_t record_demo, int32_t duration,
                int32_t laps, int32_t robot_skill);
void race_tick();
void race_time_trial_restart();
// not built yet: points series.
int32_t series_load_all();
void series_record_event();
// The racing-line files are the race's own (race/lines.h).
// not built yet: recorded demos.
extern vf_stream* demo_in;
extern vf_stream* demo_out;
extern int32_t demo_rider_count;
int32_t demo_play_open();
void demo_record_close();
void demo_seek(float seconds);
// not built yet: the race-server client's step and leaving.
void net_poll();
void net_leave_server();

// ---- menus, HUD, views, recordings, editor ----
// not built yet: the track editor's keys, step and view, and the terrain-grooming rig.
int32_t ed_key_event(int32_t code, int32_t pressed);
void ed_update();
void ed_draw();
dBodyID grader_chassis_body();    // null while no rig exists
