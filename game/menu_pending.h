// What the menus and the HUD call in parts of the game that other work builds. Each entry stands in
// for the real one under the same name and goes when that lands (a second definition then fails the
// link, so none can be forgotten).
#pragma once
#include <cstdint>

#include "common/option.h"
#include "common/race_state.h"

struct bike;

// The race reset, leaving the server and the capture of a binding are main's stand-ins too.
#include "game/main_pending.h"
#include "bike/bike_drivetrain.h"

// ---- race ----
// not built yet: the gate-progress accessors of the race; these follow the race's own rules on the
// bike's gates_passed, gate_ticks and finished fields so that the HUD reads real values meanwhile.
int32_t race_gates_passed(const bike* b);
int32_t race_gate_tick(const bike* b, int32_t k);        // -1 when k is out of the stored ticks
int32_t race_laps_completed(const bike* b);              // 0 without timing gates
float race_lap_time(const bike* b, int32_t n);           // seconds; n = -1: the last completed lap
int32_t race_rider_finished(const bike* b);

// ---- points series ----
// not built yet: the points-series records and their loading and recording.
struct series_event {
    const char* name;
    int32_t track;                       // index into track_dirs
    int32_t minutes;
    int32_t laps;
    int32_t moto_points[RIDER_SLOTS];    // by finishing position 1..160
    int32_t round_points[RIDER_SLOTS];   // by round rank; a first value not 0 closes a round
    int32_t positions[RIDER_SLOTS];      // finishing position of each member, 0-based
    int32_t round_ranks[RIDER_SLOTS];    // rank in the round this event closes, 0-based
};
struct series {
    const char* title;
    char* standings_file;
    int32_t event_count;
    series_event* events;
    int32_t events_done;
    int32_t series_class;                // 0 Novice, 1 Amateur, 2 Expert
    int32_t opponent_count;              // M; the player is member M
    int32_t opponent_numbers[RIDER_SLOTS];
};
struct series_state_set {
    series* list;
    int32_t count;
};
extern series_state_set series_state;
extern int32_t selected_series;
extern int32_t active_series;            // -1 = none
extern int32_t active_event;             // -1 = none


// ---- pages of later work ----
// not built yet: the set-up pages, the multiplayer page and the console page.
void menu_bike_setup_draw();
void menu_bike_setup_key(int32_t key);
void menu_suspension_draw();
void menu_suspension_key(int32_t key);
void menu_stability_draw();
void menu_stability_key(int32_t key);
void menu_controls_draw();
void menu_controls_key(int32_t key);
void menu_graphics_draw();
void menu_graphics_key(int32_t key);
void menu_advanced_graphics_draw();
void menu_advanced_graphics_key(int32_t key);
void menu_multiplayer_draw();
void menu_multiplayer_key(int32_t key);
void console_draw();
void console_page_key(int32_t key);
