// Stand-ins for the parts of the game that other work builds; see main_pending.h.
#include "game/main_pending.h"

#include <GL/gl.h>
#include <cstring>

#include "common/globals.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/hud.h"
#include "game/loading.h"

// not built yet: key names and axes come with the input layer. Until then the menu keys' names and
// the letters resolve to the codes the window sends for them (keyboard make codes), so that a player
// can use the menus and the default riding keys; every other name resolves to nothing.
int vexa_lookup_key(vexa_window*, int32_t* code, const char* name)
{
    static const struct {
        const char* name;
        int32_t code;
    } keys[] = {
        {"up", VEXA_KEY_BASE + 0x148},    {"down", VEXA_KEY_BASE + 0x150},
        {"left", VEXA_KEY_BASE + 0x14B},  {"right", VEXA_KEY_BASE + 0x14D},
        {"enter", VEXA_KEY_BASE + 0x1C},  {"keypad enter", VEXA_KEY_BASE + 0x11C},
        {"esc", VEXA_KEY_BASE + 0x01},    {"pause", VEXA_KEY_BASE + 0x45},
        {"cursor-left", VEXA_MOUSE_LEFT}, {"cursor-right", VEXA_MOUSE_RIGHT},
        {"page up", VEXA_KEY_BASE + 0x149}, {"page down", VEXA_KEY_BASE + 0x151},
    };
    // Make codes of a .. z.
    static const int32_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (!name)
        return 0;
    for (const auto& k : keys)
        if (strcmp(k.name, name) == 0) {
            *code = k.code;
            return 1;
        }
    if (name[0] >= 'a' && name[0] <= 'z' && name[1] == 0) {
        *code = VEXA_KEY_BASE + letters[name[0] - 'a'];
        return 1;
    }
    return 0;
}
vexa_axis* vexa_axis_open(vexa_window*, const char*) { return nullptr; }
int32_t vexa_axis_read(vexa_axis*) { return 0; }
void vexa_axis_close(vexa_axis*) {}
// not built yet: sounds and the readback driver come with the audio layer.
void vexa_sound_free(vexa_sound*) {}
vexa_audio vexa_audio_open_readback(vexa_window*, int32_t, int32_t) { return 0; }

// not built yet: the socket layer; POSIX sockets need no library clean-up.
void udp_shutdown() {}

// not built yet: the bike's life and controls. No race creates a bike until the race reset lands.
void bike_destroy(bike*) {}
void bike_set_steer(bike*, float) {}
void bike_set_front_brake(bike*, float) {}
void bike_set_rear_brake(bike*, float) {}
void bike_set_throttle(bike*, float) {}
void bike_set_sit_dab(bike*, float) {}
void bike_set_back_up(bike*, float) {}
void bike_set_lean(bike*, float) {}
void bike_set_clutch(bike*, float) {}
float bike_clutch(const bike*) { return 1.0f; }
void bike_shift(bike*, int32_t) {}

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
// not built yet: the racing-line files.
const char* const lines_file_names[3] = {"lines_novice", "lines_amateur", "lines_expert"};
void lines_write_file(const char*) {}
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

// not built yet: the views and cameras; only the title background is drawn until they land.
void main_draw_view()
{
    if (view_mode == VIEW_TITLE) {
        loading_draw("");
        return;
    }
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
