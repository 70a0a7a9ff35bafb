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
#include "race/race_pending.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "race/results.h"
#include "race/series.h"

struct bike;
struct vexa_sound;
struct vf_stream;

// ---- bike and rider ----
// The bike's life and controls are the bike's own (bike/bike.h, bike/bike_controls.h).

// not built yet: the engine sound's streaming (its voices stand in race/race_pending.h).
void engine_sound_stream(bike* b, engine_voice* voice, int32_t slot, float gain);

// ---- race, demos, series, racing lines, network ----
// The race: reset, tick, results and series; the racing-line files are the race's own (race/lines.h).
// not built yet: demo seeking.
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
