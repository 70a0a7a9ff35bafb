// Stand-ins for the parts of the game that other work builds; see main_pending.h.
#include "game/main_pending.h"

#include <GL/gl.h>
#include <cstring>

#include "common/globals.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/hud.h"
#include "game/loading.h"

// not built yet: the engine sound.
engine_voice engine_voices[RIDER_SLOTS];
void engine_sound_stream(bike*, engine_voice*, int32_t, float) {}

// not built yet: the race reset and tick; no track is loaded until they land.
void race_reset(const int32_t*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void race_tick() {}
void race_time_trial_restart() {}
// not built yet: points series.
int32_t series_load_all() { return 1; }
void series_record_event() {}
// not built yet: recorded demos.
vf_stream* demo_in = nullptr;
vf_stream* demo_out = nullptr;
int32_t demo_rider_count = 0;
int32_t demo_play_open() { return 0; }
void demo_record_close() {}
void demo_seek(float) {}
// not built yet: the race-server client; its socket never opens until then.
void net_poll() {}
void net_leave_server() {}

// not built yet: the track editor's keys, step and view, and the terrain-grooming rig.
int32_t ed_key_event(int32_t, int32_t) { return 0; }
void ed_update() {}
void ed_draw()
{
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
dBodyID grader_chassis_body() { return nullptr; }
