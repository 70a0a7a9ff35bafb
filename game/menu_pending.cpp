// Stand-ins for what other work builds; see menu_pending.h. Each goes when the real one lands.
#include "game/menu_pending.h"

#include <cstring>

#include "bike/bike.h"
#include "game/menu.h"
#include "game/ui.h"
#include "world/track.h"

// not built yet: the race's gate-progress accessors, following its rules.
int32_t race_gates_passed(const bike* b) { return b ? b->gates_passed : 0; }

int32_t race_gate_tick(const bike* b, int32_t k)
{
    if (!b || k < 0 || k >= b->gate_ticks.count || !b->gate_ticks.data)
        return -1;
    return ((const int32_t*)b->gate_ticks.data)[k];
}

int32_t race_laps_completed(const bike* b)
{
    if (!b || gate_count == 0 || lap_gates <= 0)
        return 0;
    if (b->gates_passed < first_lap_gates)
        return 0;
    return 1 + (b->gates_passed - first_lap_gates) / lap_gates;
}

float race_lap_time(const bike* b, int32_t n)
{
    if (!b || gate_count == 0)
        return 0.0f;
    int32_t laps = race_laps_completed(b);
    if (n == -1)
        n = laps;
    if (n < 1 || n > laps)
        return 0.0f;
    int32_t start = n == 1 ? race_clock.start_tick : race_gate_tick(b, first_lap_gates + (n - 2) * lap_gates - 1);
    int32_t end = race_gate_tick(b, first_lap_gates + (n - 1) * lap_gates - 1);
    if (start < 0 || end < 0)
        return 0.0f;
    return (float)(end - start) * tick_seconds;
}

int32_t race_rider_finished(const bike* b) { return b && b->finished; }

// not built yet: the points series.
series_state_set series_state = {nullptr, 0};
int32_t selected_series = 0;
int32_t active_series = -1;
int32_t active_event = -1;

// not built yet: the set-up pages, the multiplayer page and the console page. Until they land each
// shows its backdrop and title, and Enter or a click on it goes back to the main menu.
static void pending_page_draw(const char* title)
{
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    ui_box_label_draw(title, ui_theme.label_text, ui_theme.label_box, ui_theme.standard_width, 0);
    ui_end();
}

static void pending_page_key(int32_t key)
{
    static const menu_button back = {"", {-1, -1, -1, -1}};
    if (ui_button_activated(&back, key) && !(menu_keys[MENU_KEY_CURSOR_LEFT] && key == menu_keys[MENU_KEY_CURSOR_LEFT]))
        menu_open(PAGE_MAIN);
}

void menu_bike_setup_draw() { pending_page_draw("Bike Setup"); }
void menu_bike_setup_key(int32_t key) { pending_page_key(key); }
void menu_suspension_draw() { pending_page_draw("Suspension and Gearing"); }
void menu_suspension_key(int32_t key) { pending_page_key(key); }
void menu_stability_draw() { pending_page_draw("Advanced Stability Setup"); }
void menu_stability_key(int32_t key) { pending_page_key(key); }
void menu_controls_draw() { pending_page_draw("Customize Controls"); }
void menu_controls_key(int32_t key) { pending_page_key(key); }
void menu_graphics_draw() { pending_page_draw("Graphics/Sound Setup"); }
void menu_graphics_key(int32_t key) { pending_page_key(key); }
void menu_advanced_graphics_draw() { pending_page_draw("Advanced Graphics Setup"); }
void menu_advanced_graphics_key(int32_t key) { pending_page_key(key); }
void menu_multiplayer_draw() { pending_page_draw("Multiplayer"); }
void menu_multiplayer_key(int32_t key) { pending_page_key(key); }
void console_draw() {}
void console_page_key(int32_t) {}
