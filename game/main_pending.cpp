// Stand-ins for the parts of the game that other work builds; see main_pending.h.
#include "game/main_pending.h"

#include <GL/gl.h>
#include <cstring>

#include "common/globals.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/hud.h"
#include "game/loading.h"
#include "bike/bike_controls.h"
#include "common/race_state.h"
#include "world/scene.h"
#include "world/ter.h"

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

// not built yet: resolving bindings, their axis values and capture come with the controls.
control_binding* capture_binding = nullptr;
float binding_axis_value(const control_binding*) { return 0.0f; }
void capture_key(int32_t) {}
void capture_step() {}

// The title background and the on-bike camera; not built yet: the orbit, chase and free cameras
// (until they land those views show the clear colour).
void main_draw_view()
{
    if (view_mode == VIEW_TITLE) {
        loading_draw("");
        return;
    }
    const int32_t slot = viewed_rider >= 0 && viewed_rider < RIDER_SLOTS ? viewed_rider : 0;
    if (view_mode == VIEW_RIDER && bike_slots[slot] && current_terrain && current_terrain->heights) {
        scene_draw_rider_view(bike_rider_body(bike_slots[slot]), slot);
    } else {
        glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (run_options.show_hud && (view_mode == VIEW_RIDER || view_mode == VIEW_ORBIT))
        hud_draw(viewed_rider);
}
void main_camera_controls() {}
void main_view_cycle() {}
void main_change_viewed_rider(int32_t) {}
// not built yet: screenshots and the video and audio dumps.
void screenshot_save() {}
void main_video_dump() {}
void main_audio_block() {}
// not built yet: the track editor's keys and step.
int32_t ed_key_event(int32_t, int32_t) { return 0; }
void ed_update() {}
