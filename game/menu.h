// menu_: the front end's pages, their two dispatchers, the page-change guard, hover, the shared list
// chooser (page 2), the exit screen (page 18) and the race pages (0, 1, 3, 4, 5, 6). Game thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/option.h"
#include "common/race_state.h"
#include "game/ui.h"

enum : int32_t {
    PAGE_NONE = -1,
    PAGE_MAIN = 0,
    PAGE_NEW_RACE = 1,
    PAGE_CHOOSER = 2,
    PAGE_PLAYBACK = 3,
    PAGE_SERIES_LIST = 4,
    PAGE_SERIES_EVENT = 5,
    PAGE_TIME_TRIAL = 6,
    PAGE_BIKE_SETUP = 7,
    PAGE_SUSPENSION = 8,
    PAGE_STABILITY = 9,
    PAGE_CONTROLS = 10,
    PAGE_GRAPHICS = 11,
    PAGE_ADVANCED_GRAPHICS = 12,
    PAGE_MULTIPLAYER = 13,
    PAGE_CONSOLE = 16,
    PAGE_EXIT = 18,
};

extern int32_t menu_page;      // open page, -1 none
extern int32_t menu_selection; // selected item of the open page, 0 on entry
extern int32_t page_changed;   // 1: the page changed during this frame's input; keys ignored until the next
extern int32_t quit_flag;      // 1: the main loop ends after this pass

// One null-terminated list of item rectangles per page, in item order (null for pages without one).
const ui_rect* const* menu_hit_list(int32_t page);
// Number of items of a page (0 for the exit screen and for ids that name no page).
int32_t menu_item_count(int32_t page);

void menu_draw(); // the open page; nothing for -1 or an unknown id
// A press to the open page unless page_changed is set. Main routes a press here only after the
// capture of a binding, Escape and the chat key had their turn.
void menu_key(int32_t key);
void menu_hover();         // once per frame: the item under a moved mouse becomes selected
void menu_backdrop_draw(); // translucent veil and the version text
// The step every page's key function begins with: up/down move the selection, clamped to 0..count-1.
void menu_navigate(int32_t key, int32_t count);
// Opens a page with its first item selected.
void menu_open(int32_t page);

// ---- list chooser ----
extern choice_option* chooser_target;
extern int32_t chooser_return_page;
extern const char* chooser_title;
extern int32_t chooser_page;
extern menu_button chooser_items[20];
void menu_open_chooser(choice_option* choice, const char* title);
void menu_chooser_draw();
void menu_chooser_key(int32_t key);
// A page's long choice: Enter, keypad Enter, space or a click opens the chooser, other keys step it.
void menu_choice_or_chooser(choice_option* choice, const char* title, int32_t key);

// ---- exit screen ----
void menu_exit_draw();
void menu_exit_key(int32_t key);

// ---- race pages ----
extern int32_t demo_list_page;
extern menu_button demo_items[20];
extern int32_t series_list_page;
extern menu_button series_items[20];
// The race reset the pages call (tests put a recorder here); race_reset by default.
extern void (*menu_race_reset)(const int32_t* start_grid, int32_t play_demo, int32_t record_demo, int32_t duration,
                               int32_t laps, int32_t robot_skill);

void menu_main_draw();
void menu_main_key(int32_t key);
void menu_new_race_draw();
void menu_new_race_key(int32_t key);
void menu_playback_draw();
void menu_playback_key(int32_t key);
void menu_series_list_draw();
void menu_series_list_key(int32_t key);
void menu_series_event_draw();
void menu_series_event_key(int32_t key);
void menu_time_trial_draw();
void menu_time_trial_key(int32_t key);
// Starts the next event of selected_series: 1 when started, 0 when the series has none left.
int32_t menu_series_start_event();
// The start grid of event e of series s (160 codes); the opponents past the 40 gate-order places
// stay off the grid.
void menu_series_grid(const struct series* s, int32_t e, int32_t* grid);

struct standings_row {
    int32_t member;
    int32_t total;
    int32_t last_rank;
};
int menu_standings_cmp(const void* a, const void* b); // larger total first, then the better last rank
// The rows of one 8-round window (w) of series s as they stood after its last round; M + 1 rows
// sorted. Returns the number of rounds in the window (0: the window lies past the last round).
int32_t menu_standings_window(const struct series* s, int32_t w, standings_row* rows, int32_t* round_events);

// The hit lists of the race pages (0, 1, 3, 4, 5, 6), null for others.
const ui_rect* const* menu_race_hit_list(int32_t page);
// The demo and series list pages relabel their slots from the lists.
void menu_playback_fill();
void menu_series_list_fill();

// ---- set-up pages (7 to 12) ----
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
// The hit lists of the set-up pages (7 to 12), null for others.
const ui_rect* const* menu_setup_hit_list(int32_t page);

// One control's row: its label, then its key, "axis (Positive)" / "axis (Negative)", "None", or
// "<<PRESS A KEY>>" while it is being captured; stores the row's rect like every widget.
void menu_binding_row_draw(control_binding* binding, int selected, const ui_vec2* pen, const ui_vec2* scale,
                           float width, float align, float split);
void menu_binding_text(const control_binding* binding, char* out, size_t size); // the row's value text
// The physical value shown over a suspension slider for the model ("%.3f kg/mm", "%.2f teeth", ...):
// 1, or 0 with out empty for sliders that show none and without a model.
int32_t menu_suspension_value_text(const number_option* slider, const struct bike_model* model, char* out, size_t size);
// The graphics preset column (0..3) the ten graphics settings equal exactly, a later one winning; -1 none.
int32_t menu_graphics_preset_current();
const char* menu_graphics_preset_label(); // "Current Settings: ..." of Graphics/Sound Setup
// "Switch To Selected Mode Now": the window to the "Video Mode" choice (windowed at window_size).
void menu_switch_video_mode();
// 0 when the chosen terrain rendering method needs framebuffer objects the driver lacks.
int menu_render_method_available();

// ---- Multiplayer (page 13) ----
enum : int32_t { CONNECT_ADDRESS_BYTES = 128 };
extern int32_t server_history_index;                // the history entry last recalled, -1 none
extern char connect_address[CONNECT_ADDRESS_BYTES]; // what the network client connects to
// The network client's reset to offline as the page calls it (tests put a recorder here).
extern void (*menu_net_reset)();
void menu_multiplayer_draw();
void menu_multiplayer_key(int32_t key);
const ui_rect* const* menu_multiplayer_hit_list();
// A new non-empty address (not the newest entry already) becomes entry 0, the oldest dropped.
void menu_server_history_push(const char* text);
// "page up" recalls an older history entry into the "Server" text, "page down" a newer one.
void menu_server_history_key(int32_t key);
