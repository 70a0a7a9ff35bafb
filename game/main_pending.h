// What the start-up, the main loop and the shutdown call in parts of the game that other work
// builds. Every entry here stands in for the real one under the same name and is removed when that
// lands (a second definition then fails the link, so none can be forgotten).
#pragma once
#include <cstdint>

#include "common/globals.h"
#include "common/option.h"
#include "common/race_state.h"
#include "platform/vexa.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "race/lines.h"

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

// ---- control bindings ----
// not built yet: resolving bindings, their axis values and capture come with the controls.
extern control_binding* capture_binding;     // the binding being captured, null when none
float binding_axis_value(const control_binding* b);  // 0..1 from the binding's axis
void capture_key(int32_t code);                      // a press while capturing
void capture_step();                                 // the axis part of a capture, once per step

// ---- menus, HUD, views, recordings, editor ----
// not built yet: the menu pages and their dispatcher.
extern int32_t menu_page;                    // -1 when no page is open
extern int32_t menu_selection;
extern int32_t page_changed;
extern int32_t quit_flag;
void menu_draw();
void menu_key(int32_t code);
void menu_hover();
// not built yet: the HUD overlays.
void hud_overlays(int32_t viewed);
// not built yet: the views and cameras.
void main_draw_view();                       // the view of view_mode, with its HUD
void main_camera_controls();                 // view modes 3 and 4
void main_view_cycle();                      // Tab
void main_change_viewed_rider(int32_t direction);
// not built yet: screenshots and the video and audio dumps.
void screenshot_save();
void main_video_dump();
void main_audio_block();
// not built yet: the track editor's keys and step.
int32_t ed_key_event(int32_t code, int32_t pressed);
void ed_update();
// not built yet: the widget toolkit's overlay space.
void ui_begin_overlay(int32_t rows);
void ui_end();
