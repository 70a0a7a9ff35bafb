// The pages from which the player starts something: main menu, New Race, Playback Race, the Points
// Series list, a series' standings and Time Trial.
#include <GL/gl.h>
#include <cstdio>
#include <cstring>

#include "common/globals.h"
#include "game/run_options.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/menu.h"
#include "game/main_pending.h"
#include "race/demo.h"
#include "race/race_gates.h"
#include "race/series.h"
#include "game/track_list.h"
#include "services/font.h"
#include "services/mem.h"

// Runs the pages that lead into a race: their drawing, their keys and the clickable rectangles. On
// each page the draw function, the key function and the hit list share one item numbering, so an
// item added or moved in one must change in the others. A page that starts a race closes the menu,
// builds the grid and settings, and hands them to leave_and_reset. The demo and series lists show
// 20 slots at a time, and their labels must be refilled whenever the list page changes. Series
// pages work through selected_series, which the list page sets before it opens the standings.
int32_t demo_list_page = 0;
menu_button demo_items[20];
int32_t series_list_page = 0;
menu_button series_items[20];

void (*menu_race_reset)(const int32_t*, int32_t, int32_t, int32_t, int32_t, int32_t) = race_reset;

enum : int32_t { SLOTS = 20 };
static const float row_step = 1.375f;     // one item row: 1 + 3 borders
static const float full_width = 41.9967f; // full-width setting rows

static int is_key(int32_t key, int32_t which) { return menu_keys[which] != 0 && key == menu_keys[which]; }

// Rounds up and gives at least one page: 0 and 20 entries make one page, 21 make two.
static int32_t list_pages(int32_t count) { return (count + 19) / SLOTS > 1 ? (count + 19) / SLOTS : 1; }

static int32_t clamp_i(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

static void draw_title(const char* title)
{
    ui_box_label_draw(title, ui_theme.label_text, ui_theme.label_box, ui_theme.standard_width, 0);
}

// The green "Start" of New Race and Time Trial, also "Enter Next Event".
static void draw_green(menu_button* b, int selected, const ui_vec2* pen, const ui_vec2* scale)
{
    ui_button_draw_colored(b, 0, pen, scale, ui_theme.standard_width, 0,
                           selected ? ui_theme.green_text_selected : ui_theme.green_text,
                           selected ? ui_theme.green_box_selected : ui_theme.green_box);
}

// All race starts of these pages pass through here, so a server is left before the local race is
// reset. The grid may be null, as Time Trial passes it.
static void leave_and_reset(const int32_t* grid, int32_t play, int32_t record, int32_t duration, int32_t laps,
                            int32_t skill)
{
    net_leave_server();
    menu_race_reset(grid, play, record, duration, laps, skill);
}

// The fraction of a tick is dropped. If a tick were 1/128 s, 2 minutes would give 15360.
static int32_t ticks_of_minutes(double minutes) { return (int32_t)(60.0 * minutes / tick_seconds); }

// ---- main menu ----

static menu_button main_buttons[9] = {
    {"New Race", UI_RECT_NONE},
    {"Playback Race", UI_RECT_NONE},
    {"Points Series", UI_RECT_NONE},
    {"Time Trial", UI_RECT_NONE},
    {"Multiplayer", UI_RECT_NONE},
    {"Bike Setup", UI_RECT_NONE},
    {"Graphics/Sound Setup", UI_RECT_NONE},
    {"Customize Controls", UI_RECT_NONE},
    {"Quit", UI_RECT_NONE},
};
// Runs parallel to main_buttons: button i opens entry i, so the two arrays must be reordered
// together.
static const int32_t main_targets[9] = {PAGE_NEW_RACE,   PAGE_PLAYBACK,    PAGE_SERIES_LIST,
                                        PAGE_TIME_TRIAL, PAGE_MULTIPLAYER, PAGE_BIKE_SETUP,
                                        PAGE_GRAPHICS,   PAGE_CONTROLS,    PAGE_EXIT};
static const ui_rect* const main_hits[] = {
    &main_buttons[0].rect, &main_buttons[1].rect, &main_buttons[2].rect, &main_buttons[3].rect, &main_buttons[4].rect,
    &main_buttons[5].rect, &main_buttons[6].rect, &main_buttons[7].rect, &main_buttons[8].rect, nullptr,
};

void menu_main_key(int32_t key)
{
    menu_navigate(key, 9);
    int32_t i = menu_selection;
    if (!ui_button_activated(&main_buttons[i], key)) return;
    menu_open(main_targets[i]);
    // While page_changed is set menu_key drops presses, so the rest of this frame's input cannot
    // reach the exit screen that has just opened.
    if (main_targets[i] == PAGE_EXIT) page_changed = 1;
}

void menu_main_draw()
{
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -4.5f, &pen, &scale);
    for (int32_t i = 0; i < 9; i++) {
        if (i) ui_advance(&pen, &scale, 0, -row_step);
        ui_button_draw(&main_buttons[i], menu_selection == i, &pen, &scale, ui_theme.standard_width, 0);
    }
    ui_end();

    // The notice is opaque until the clock reaches 9 seconds, fades during the next one and is
    // gone from 10 on; at 9.25 alpha is 0.75.
    double a = 10 - clock_seconds;
    float alpha = a < 0 ? 0.0f : a > 1 ? 1.0f : (float)a;
    // The overlay is 40 units high, so its width follows from the view's proportions: a 4:3 view
    // gives 53.33.
    float right = 40 * view_tan.x / view_tan.y;
    ui_begin_overlay(40);
    glTranslatef(0, -37, 0);
    font_draw_centered_shadowed(1, 1, 1, alpha, 0, right,
                                "Although this software depicts real objects and places, it is not");
    glTranslatef(0, -1, 0);
    font_draw_centered_shadowed(1, 1, 1, alpha, 0, right,
                                "endorsed by or affiliated with any of the subjects depicted.");
    ui_end();
}

// ---- New Race ----

static menu_button back_to_main = {"Back to Main Menu", UI_RECT_NONE};
static menu_button start_button = {"Start", UI_RECT_NONE};
// Time Trial has buttons of its own, so the rectangles stored when it is drawn stay apart from
// those of New Race.
static menu_button tt_back = {"Back to Main Menu", UI_RECT_NONE};
static menu_button tt_start = {"Start", UI_RECT_NONE};

#define G(k) &gate_choices[k].rect
// The place in this list is the item number: 0 back, 1 start, 2 to 6 the settings, then 7 + k for
// gate k.
static const ui_rect* const new_race_hits[] = {
    &back_to_main.rect,
    &start_button.rect,
    &track_option.rect,
    &record_demo_option.rect,
    &robot_skill_option.rect,
    &minutes_option.rect,
    &laps_option.rect,
    G(0),
    G(1),
    G(2),
    G(3),
    G(4),
    G(5),
    G(6),
    G(7),
    G(8),
    G(9),
    G(10),
    G(11),
    G(12),
    G(13),
    G(14),
    G(15),
    G(16),
    G(17),
    G(18),
    G(19),
    G(20),
    G(21),
    G(22),
    G(23),
    G(24),
    G(25),
    G(26),
    G(27),
    G(28),
    G(29),
    G(30),
    G(31),
    G(32),
    G(33),
    G(34),
    G(35),
    G(36),
    G(37),
    G(38),
    G(39),
    nullptr,
};
#undef G

static void new_race_start()
{
    menu_page = PAGE_NONE;
    // Slots past the gates have no choice on the page and get 0.
    for (int32_t k = 0; k < RIDER_SLOTS; k++) start_grid[k] = k < GATE_COUNT ? gate_choices[k].index : 0;
    // The race starts from the grid as chosen; the rotation below must come after this call, since
    // it is meant for the next start.
    leave_and_reset(start_grid, 0, record_demo_option.index, ticks_of_minutes(minutes_option.value),
                    (int32_t)laps_option.value, robot_skill_option.index);
    // The lineup moves by run_options.rotate_lineup slots for the next start.
    int32_t r = ((run_options.rotate_lineup % RIDER_SLOTS) + RIDER_SLOTS) % RIDER_SLOTS;
    // The double remainder brings negative settings into range too: -1 becomes RIDER_SLOTS - 1,
    // one slot back. A result of 0 needs no move.
    if (r) {
        // A second array is needed because moving in place would overwrite codes not yet read.
        // With r = 2 slot 0 goes to slot 2, and the last two slots wrap round to 0 and 1.
        int32_t moved[RIDER_SLOTS];
        for (int32_t i = 0; i < RIDER_SLOTS; i++) moved[(i + r) % RIDER_SLOTS] = start_grid[i];
        memcpy(start_grid, moved, sizeof moved);
    }
    // The page's choices take over the rotated line-up because the next start reads them, not
    // start_grid. The clamp keeps the index within the gate codes.
    for (int32_t k = 0; k < GATE_COUNT; k++) gate_choices[k].index = clamp_i(start_grid[k], 0, GATE_CODES - 1);
}

void menu_new_race_key(int32_t key)
{
    // 7 fixed items and 40 gates; the default case below relies on this bound when it subtracts 7.
    menu_navigate(key, 47);
    int32_t i = menu_selection;
    switch (i) {
    case 0:
        if (ui_button_activated(&back_to_main, key)) menu_open(PAGE_MAIN);
        break;
    case 1:
        if (ui_button_activated(&start_button, key)) new_race_start();
        break;
    case 2:
        menu_choice_or_chooser(&track_option, "Choose Track", key);
        break;
    case 3:
        ui_choice_key(&record_demo_option, key);
        break;
    case 4:
        ui_choice_key(&robot_skill_option, key);
        break;
    case 5:
        ui_slider_key(&minutes_option, key);
        break;
    case 6:
        ui_slider_key(&laps_option, key);
        break;
    default:
        ui_choice_key(&gate_choices[i - 7], key);
        break;
    }
}

void menu_new_race_draw()
{
    ui_vec2 pen, scale;
    const float b = ui_theme.border, w = ui_theme.standard_width;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title("New Race");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&back_to_main, menu_selection == 0, &pen, &scale, w, 0);
    ui_advance(&pen, &scale, 0, -row_step);
    draw_green(&start_button, menu_selection == 1, &pen, &scale);
    // Moves right and back up one row, so the settings column starts level with the back button
    // rather than below Start.
    ui_advance(&pen, &scale, 15.5f, row_step);
    const float cw = 42.6667f - 15.5f - 4 * b; // the column and its frame end inside the 4:3 area
    ui_choice_draw(&track_option, menu_selection == 2, &pen, &scale, cw, 0, 0.375f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_choice_draw(&record_demo_option, menu_selection == 3, &pen, &scale, cw, 0, 0.375f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_choice_draw(&robot_skill_option, menu_selection == 4, &pen, &scale, cw, 0, 0.375f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_slider_draw(&minutes_option, menu_selection == 5, &pen, &scale, cw, 0, 0.375f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_slider_draw(&laps_option, menu_selection == 6, &pen, &scale, cw, 0, 0.375f);
    ui_end();

    // The gates use a finer scale of 42 rows. The start height is 27.5 - 42 + 1 = -13.5, so 20
    // rows of 1.375 end just above the bottom of the screen.
    ui_begin_menu(42, 4.6667f, 20 * row_step - 42 + 1, &pen, &scale);
    for (int32_t col = 0; col < 2; col++) {
        for (int32_t k = 0; k < 20; k++) {
            int32_t g = 20 * col + k;
            ui_choice_draw(&gate_choices[g], menu_selection == 7 + g, &pen, &scale, 18.6667f, 0, 0.33f);
            // No step follows the last row, so the pen stands 19 rows down and the move to the
            // second column climbs exactly 19.
            if (k < 19) ui_advance(&pen, &scale, 0, -row_step);
        }
        if (col == 0) ui_advance(&pen, &scale, 28, 19 * row_step);
    }
    ui_end();
}

// ---- Time Trial ----

static const ui_rect* const time_trial_hits[] = {
    &tt_back.rect, &tt_start.rect, &track_option.rect, &ghost_fade_distance_option.rect, &time_trial_abort_option.rect,
    nullptr,
};

void menu_time_trial_key(int32_t key)
{
    menu_navigate(key, 5);
    switch (menu_selection) {
    case 0:
        if (ui_button_activated(&tt_back, key)) menu_open(PAGE_MAIN);
        break;
    case 1:
        if (ui_button_activated(&tt_start, key)) {
            menu_page = PAGE_NONE;
            // In order: no start grid, no demo played or recorded, a duration of 0 ticks and 1000
            // laps.
            leave_and_reset(nullptr, 0, 0, 0, 1000, robot_skill_option.index);
        }
        break;
    case 2:
        // The track choice is shared with New Race and is also set by a series event, so a change
        // made in one place shows in the others.
        menu_choice_or_chooser(&track_option, "Choose Track", key);
        break;
    case 3:
        ui_slider_key(&ghost_fade_distance_option, key);
        break;
    default:
        ui_choice_key(&time_trial_abort_option, key);
        break;
    }
}

void menu_time_trial_draw()
{
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title("Time Trial");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&tt_back, menu_selection == 0, &pen, &scale, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 0, -row_step);
    draw_green(&tt_start, menu_selection == 1, &pen, &scale);
    ui_advance(&pen, &scale, 0.33f, -2.375f);
    ui_choice_draw(&track_option, menu_selection == 2, &pen, &scale, full_width, 0, 0.4f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_slider_draw(&ghost_fade_distance_option, menu_selection == 3, &pen, &scale, full_width, 0, 0.4f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_choice_draw(&time_trial_abort_option, menu_selection == 4, &pen, &scale, full_width, 0, 0.4f);
    ui_end();
}

// ---- Playback Race ----

static menu_button pb_back = {"Back to Main Menu", UI_RECT_NONE};
static menu_button pb_prev = {"Prev Page", UI_RECT_NONE};
static menu_button pb_next = {"Next Page", UI_RECT_NONE};
#define D(k) &demo_items[k].rect
// Item numbers: 0 back, 1 the mode, 2 previous page, 3 to 22 the demo slots, 23 next page.
static const ui_rect* const playback_hits[] = {
    &pb_back.rect, &playback_mode_option.rect,
    &pb_prev.rect, D(0),
    D(1),          D(2),
    D(3),          D(4),
    D(5),          D(6),
    D(7),          D(8),
    D(9),          D(10),
    D(11),         D(12),
    D(13),         D(14),
    D(15),         D(16),
    D(17),         D(18),
    D(19),         &pb_next.rect,
    nullptr,
};
#undef D

void menu_playback_fill()
{
    for (int32_t k = 0; k < SLOTS; k++) {
        int32_t d = SLOTS * demo_list_page + k;
        // A null label marks an empty slot; drawing and keys both test it. The labels are pointers
        // into demo_list, so refill them when that list changes.
        demo_items[k].label = d >= 0 && d < demo_list.count && demo_list.labels ? demo_list.labels[d] : nullptr;
        // Without this a slot filled on the page before would keep its old clickable area.
        if (!demo_items[k].label) ui_rect_reset(&demo_items[k].rect);
    }
}

static void playback_start(int32_t d)
{
    int32_t grid[RIDER_SLOTS] = {};
    int32_t record = 0;
    const char* name = demo_list.paths[d];
    size_t n = strlen(name);
    // Room for the leading '@', the name and its terminator: a name of 5 characters needs 7 bytes.
    // The copy of n + 1 bytes brings the terminator along.
    char* path = (char*)mem_alloc(n + 2);
    path[0] = '@';
    memcpy(path + 1, name, n + 1);
    // The player, code 1, takes the first gate that is set to 1 on the New Race page, or gate 0
    // when none is. In the other mode the grid stays all zero and nothing is recorded.
    if (playback_mode_option.index == 1) { // "Race Against"
        int32_t k = 0;
        while (k < GATE_COUNT && gate_choices[k].index != 1) k++;
        grid[k < GATE_COUNT ? k : 0] = 1;
        record = record_demo_option.index;
        // The comparison includes the '@' because path already carries it. Other demos keep the
        // record setting.
        if (strcmp(path, "@demos/default.skdemo") == 0) {
            con_print("Can't record and play from same file - recording disabled");
            record = 0;
        }
    }
    menu_page = PAGE_NONE;
    // demo only borrows the path while the reset runs. Clearing the pointer before the free keeps
    // it from being left pointing at released memory.
    demo.demo_path = path;
    leave_and_reset(grid, 1, record, 0, 10, robot_skill_option.index);
    demo.demo_path = nullptr;
    free(path);
}

void menu_playback_key(int32_t key)
{
    // Remembers which way the selection is going, so that the empty slots below are skipped in
    // that direction.
    const int32_t direction = is_key(key, MENU_KEY_UP) ? -1 : 1;
    menu_navigate(key, 24);
    const int32_t n = demo_list.count - SLOTS * demo_list_page;
    // With 5 demos on the page, items 8 to 22 are empty: going down from 7 runs on to 23, and
    // going up from 23 runs back to 7.
    if (n <= SLOTS)
        while (menu_selection >= n + 3 && menu_selection <= 22) menu_selection += direction;
    menu_selection = clamp_i(menu_selection, 0, 23);
    int32_t i = menu_selection;
    if (i == 0) {
        if (ui_button_activated(&pb_back, key)) menu_open(PAGE_MAIN);
    } else if (i == 1) {
        ui_choice_key(&playback_mode_option, key);
    } else if (i == 2 || i == 23) {
        if (ui_button_activated(i == 2 ? &pb_prev : &pb_next, key)) {
            // Stops at both ends instead of wrapping. The selection stays on the button, so
            // repeated presses keep turning pages.
            demo_list_page = clamp_i(demo_list_page + (i == 2 ? -1 : 1), 0, list_pages(demo_list.count) - 1);
            menu_playback_fill();
        }
    } else {
        menu_button* slot = &demo_items[i - 3];
        int32_t d = SLOTS * demo_list_page + i - 3;
        // The list position is checked again besides the label, because d goes on to index
        // demo_list.paths.
        if (slot->label && d < demo_list.count && ui_button_activated(slot, key)) playback_start(d);
    }
}

void menu_playback_draw()
{
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title("Playback Race");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&pb_back, menu_selection == 0, &pen, &scale, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 21.9933f, 0);
    ui_choice_draw(&playback_mode_option, menu_selection == 1, &pen, &scale, 20.3333f, 0, 0.5f);
    // Undoes the step to the mode choice except for 0.33, the left margin of the full-width rows.
    ui_advance(&pen, &scale, -21.6633f, -2);
    ui_button_draw(&pb_prev, menu_selection == 2, &pen, &scale, full_width, 0);
    ui_advance(&pen, &scale, 0, -0.125f);
    for (int32_t k = 0; k < SLOTS; k++) {
        // The pen moves before the label is tested, so an empty slot keeps its row and the
        // next-page button stays put on a short page.
        ui_advance(&pen, &scale, 0, -1.25f);
        if (demo_items[k].label)
            ui_button_draw_styled(&demo_items[k], menu_selection == k + 3, &pen, &scale, full_width, 0, k);
        else
            ui_rect_reset(&demo_items[k].rect);
    }
    ui_advance(&pen, &scale, 0, -row_step);
    ui_button_draw(&pb_next, menu_selection == 23, &pen, &scale, full_width, 0);
    ui_end();
}

// ---- Points Series list ----

static menu_button sl_back = {"Back to Main Menu", UI_RECT_NONE};
static menu_button sl_prev = {"Prev Page", UI_RECT_NONE};
static menu_button sl_next = {"Next Page", UI_RECT_NONE};
#define S(k) &series_items[k].rect
// Item numbers: 0 back, 1 previous page, 2 to 21 the series slots, 22 next page. The demo list has
// one more item before its slots, so the offsets differ.
static const ui_rect* const series_list_hits[] = {
    &sl_back.rect, &sl_prev.rect, S(0),  S(1),  S(2),  S(3),  S(4),  S(5),  S(6),  S(7),  S(8),          S(9),
    S(10),         S(11),         S(12), S(13), S(14), S(15), S(16), S(17), S(18), S(19), &sl_next.rect, nullptr,
};
#undef S

void menu_series_list_fill()
{
    for (int32_t k = 0; k < SLOTS; k++) {
        int32_t i = SLOTS * series_list_page + k;
        // As in the demo list, null marks an empty slot. Run this again after the page or the list
        // of series changes.
        series_items[k].label = i >= 0 && i < series_state.count ? series_state.list[i].title : nullptr;
        if (!series_items[k].label) ui_rect_reset(&series_items[k].rect);
    }
}

static int32_t series_last_page() { return (series_state.count - 1) / SLOTS; } // toward zero: 0 for none

// Takes item numbers, not slot numbers. The previous and next buttons disappear on the first and
// last page, and item 0 is visible in every case, which lets the search in the key function end.
static int series_item_visible(int32_t i)
{
    if (i == 1) return series_list_page != 0;
    if (i == 22) return series_list_page != series_last_page();
    if (i >= 2 && i <= 21) return series_items[i - 2].label != nullptr;
    return 1;
}

void menu_series_list_key(int32_t key)
{
    int32_t direction = is_key(key, MENU_KEY_UP) ? -1 : 1;
    menu_navigate(key, 23);
    while (!series_item_visible(menu_selection)) {
        // Nothing lies beyond item 22, and the clamp would hold the loop there for good, so it
        // turns back. With 3 series, going down from item 4 runs to 22 and returns to 4.
        if (menu_selection == 22) direction = -1;
        menu_selection = clamp_i(menu_selection + direction, 0, 22);
    }
    int32_t i = menu_selection;
    if (i == 0) {
        if (ui_button_activated(&sl_back, key)) menu_open(PAGE_MAIN);
    } else if (i == 1 || i == 22) {
        if (ui_button_activated(i == 1 ? &sl_prev : &sl_next, key)) {
            series_list_page = clamp_i(series_list_page + (i == 1 ? -1 : 1), 0, list_pages(series_state.count) - 1);
            menu_series_list_fill();
        }
    } else {
        int32_t s = SLOTS * series_list_page + i - 2;
        if (s < series_state.count && ui_button_activated(&series_items[i - 2], key)) {
            // Must be set before the page opens, because the standings page finds its series
            // through it.
            selected_series = s;
            menu_open(PAGE_SERIES_EVENT);
        }
    }
}

void menu_series_list_draw()
{
    const float b = ui_theme.border;
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1 - b, &pen, &scale);
    draw_title("Points Series");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&sl_back, menu_selection == 0, &pen, &scale, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 0.33f, -2);
    // A hidden button loses its clickable area, but the pen steps on as usual, so the rows do not
    // shift between pages.
    if (series_item_visible(1))
        ui_button_draw(&sl_prev, menu_selection == 1, &pen, &scale, full_width, 0);
    else
        ui_rect_reset(&sl_prev.rect);
    ui_advance(&pen, &scale, 0, -b);
    for (int32_t k = 0; k < SLOTS; k++) {
        ui_advance(&pen, &scale, 0, -(1 + 2 * b));
        if (series_items[k].label)
            ui_button_draw(&series_items[k], menu_selection == k + 2, &pen, &scale, full_width, 0);
        else
            ui_rect_reset(&series_items[k].rect);
    }
    ui_advance(&pen, &scale, 0, -(1 + 3 * b));
    if (series_item_visible(22))
        ui_button_draw(&sl_next, menu_selection == 22, &pen, &scale, full_width, 0);
    else
        ui_rect_reset(&sl_next.rect);
    ui_end();
}

// ---- series standings and events ----

static menu_button se_back = {"Back to Points Series List", UI_RECT_NONE};
static menu_button se_enter = {"Enter Next Event", UI_RECT_NONE};
static menu_button se_practice = {"Practice Next Event", UI_RECT_NONE};
static menu_button se_reset = {"Reset Points", UI_RECT_NONE};
static const ui_rect* const series_event_hits[] = {
    &se_back.rect, &se_enter.rect, &se_practice.rect, &se_reset.rect, nullptr,
};

// Gives a pointer into the shared list, not a copy, so changes to events_done reach the series
// itself. Callers must handle null, the result for an index out of range or a list not there.
static series* current_series()
{
    if (selected_series < 0 || selected_series >= series_state.count || !series_state.list) return nullptr;
    return &series_state.list[selected_series];
}

// Members 0 to m - 1 are the opponents and m is the player, the same numbering the standings use.
// A grid code of 1 stands for the player and 1000 + number for an opponent, so number 12 becomes
// 1012.
void menu_series_grid(const series* s, int32_t e, int32_t* grid)
{
    for (int32_t k = 0; k < RIDER_SLOTS; k++) grid[k] = 0;
    // One slot is held back, so that the player as member m still fits in the arrays.
    const int32_t m = clamp_i(s->opponent_count, 0, RIDER_SLOTS - 1);
    // The first event has no earlier result to sort by: opponents fill the slots in member order
    // and the player follows.
    if (e <= 0) {
        for (int32_t k = 0; k < m; k++) grid[k] = 1000 + s->opponent_numbers[k];
        grid[m] = 1;
        return;
    }
    static const int32_t small_order[15] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
    // The first 20 places spread outward from slot 10, alternating sides; the loop below fills the
    // other 20 with slots 20 to 39 in order.
    int32_t big_order[40] = {10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2, 18, 1, 19, 0};
    for (int32_t k = 20; k < 40; k++) big_order[k] = k;
    // Up to 14 opponents and the player fit the 15 places of the short order, which uses alternate
    // slots from 6 to 34.
    const int32_t* order = m <= 14 ? small_order : big_order;
    const int32_t places = m <= 14 ? 15 : 40;

    // The field, worst finisher first: opponents in member order, the player after the opponents of
    // the same position.
    const series_event* prev = &s->events[e - 1];
    int32_t field[RIDER_SLOTS], n = 0;
    // With two opponents and positions 0, 2, 1 the field becomes 1, 2, 0: opponent 1 gets slot 6,
    // the player slot 8 and opponent 0 slot 10.
    for (int32_t p = m; p >= 0; p--)
        for (int32_t j = 0; j <= m; j++) {
            // A position beyond m counts as last, so such a member still enters the field.
            int32_t pos = prev->positions[j] < m ? prev->positions[j] : m;
            if (pos == p) field[n++] = j;
        }
    // Past the gate order's places the rest stay off the grid; the player keeps a place all the same.
    int32_t player_at = -1;
    for (int32_t i = 0; i < n; i++)
        if (field[i] == m) player_at = i;
    // The player takes the last place from the opponent who held it. The player's own later entry
    // does no harm, since the loop below stops at places.
    if (n > places && player_at >= places) field[places - 1] = m;
    for (int32_t i = 0; i < n && i < places; i++)
        grid[order[i]] = field[i] == m ? 1 : 1000 + s->opponent_numbers[field[i]];
}

int32_t menu_series_start_event()
{
    series* s = current_series();
    if (!s) return 0;
    const int32_t e = s->events_done;
    // Once all events are done nothing is touched: no grid, no track change and no reset.
    if (e < 0 || e >= s->event_count) return 0;
    menu_series_grid(s, e, start_grid);
    const series_event* ev = &s->events[e];
    // A track outside the list leaves the current choice standing.
    if (ev->track >= 0 && ev->track < track_option.count) track_option.index = ev->track;
    // The series' class goes where the other pages pass the robot skill.
    leave_and_reset(start_grid, 0, record_demo_option.index, ticks_of_minutes(ev->minutes), ev->laps, s->series_class);
    return 1;
}

void menu_series_event_key(int32_t key)
{
    menu_navigate(key, 4);
    series* s = current_series();
    switch (menu_selection) {
    case 0:
        if (ui_button_activated(&se_back, key)) menu_open(PAGE_SERIES_LIST);
        break;
    case 1:
        // Entering again does nothing while this series is the active one; the menu stays open.
        if (!ui_button_activated(&se_enter, key) || active_series == selected_series) break;
        menu_page = PAGE_NONE;
        if (s) {
            // Read before the start, so that active_event names the event being started even if
            // events_done changes on the way.
            int32_t e = s->events_done;
            if (menu_series_start_event()) {
                active_series = selected_series;
                active_event = e;
            }
        }
        break;
    case 2:
        if (ui_button_activated(&se_practice, key)) {
            menu_page = PAGE_NONE;
            // Starts the same event as entering does, but leaves active_series and active_event as
            // they were.
            menu_series_start_event();
        }
        break;
    default:
        // The stored results stay in the events. Grid and standings look only at events before
        // events_done, so a count of 0 is enough to bring the totals back to 0.
        if (ui_button_activated(&se_reset, key) && s) s->events_done = 0;
        break;
    }
}

int menu_standings_cmp(const void* pa, const void* pb)
{
    const standings_row* a = (const standings_row*)pa;
    const standings_row* b = (const standings_row*)pb;
    // Compared, not subtracted: a difference of two totals need not fit 32 bits.
    if (a->total != b->total) return a->total < b->total ? 1 : -1;
    // The lower rank sorts first. The two comparisons give -1, 0 or 1, and 0 means equal in both
    // total and rank.
    return (a->last_rank > b->last_rank) - (a->last_rank < b->last_rank);
}

// The points table marks the end of a round: an event whose first entry is 0 is an earlier moto of
// a round still open.
static int closes_round(const series_event* ev) { return ev->round_points[0] != 0; }

int32_t menu_standings_window(const series* s, int32_t w, standings_row* rows, int32_t* round_events)
{
    const int32_t m = clamp_i(s->opponent_count, 0, RIDER_SLOTS - 1);
    for (int32_t j = 0; j <= m; j++) rows[j] = {j, 0, 0};
    int32_t round = 0, in_window = 0;
    for (int32_t ev = 0; ev < s->event_count; ev++) {
        const series_event* event = &s->events[ev];
        if (!closes_round(event)) continue;
        // Rounds before the window still count towards the totals, later ones do not. Window 1
        // lists rounds 8 to 15 and adds up rounds 0 to 15. This limit also keeps round_events
        // within its 8 entries.
        if (round >= 8 * (w + 1)) break;
        if (round >= 8 * w) round_events[in_window++] = ev;
        round++;
        // A round still to be run gets its column but adds no points.
        if (ev < s->events_done)
            for (int32_t j = 0; j <= m; j++) {
                int32_t rank = clamp_i(event->round_ranks[j], 0, RIDER_SLOTS - 1);
                rows[j].total += event->round_points[rank];
                // Overwritten round by round, so it ends as the rank in the latest round counted,
                // which breaks ties in the sort.
                rows[j].last_rank = rank;
            }
    }
    // After this a row's place no longer tells whose it is; use its member field.
    util_heapsort(rows, (size_t)m + 1, sizeof(standings_row), menu_standings_cmp);
    return in_window;
}

// The first event of the round that event ev closes.
static int32_t round_first_event(const series* s, int32_t ev)
{
    // The search tests the events before ev, not ev itself. If events 2 and 4 close rounds, ev = 4
    // gives 3.
    int32_t first = ev;
    while (first > 0 && !closes_round(&s->events[first - 1])) first--;
    return first;
}

static void standings_cell(const series* s, int32_t ev, int32_t member, char* out, size_t size)
{
    const int32_t first = round_first_event(s, ev), motos = ev - first + 1, done = s->events_done;
    const series_event* last = &s->events[ev];
    const int32_t rank = clamp_i(last->round_ranks[member], 0, RIDER_SLOTS - 1);
    // The dash stays unless a case below replaces it. Of the unfinished rounds, those of two motos
    // show their first result early.
    snprintf(out, size, "-");
    // Stored positions count from 0 and are shown from 1: 22 points with positions 2 and 0 read
    // "22 (3-1)", and after the first moto alone "- (3-)".
    if (motos == 2) {
        if (ev < done)
            snprintf(out, size, "%d (%d-%d)", last->round_points[rank], s->events[first].positions[member] + 1,
                     last->positions[member] + 1);
        else if (first < done)
            snprintf(out, size, "- (%d-)", s->events[first].positions[member] + 1);
    } else if (motos == 3) {
        if (ev < done)
            snprintf(out, size, "%d (%d-%d-%d)", last->round_points[rank], s->events[first].positions[member] + 1,
                     s->events[first + 1].positions[member] + 1, last->positions[member] + 1);
    } else if (ev < done) {
        // Rounds of one moto, and those of more than three, show the overall rank in place of the
        // single results.
        snprintf(out, size, "%d (%d)", last->round_points[rank], rank + 1);
    }
}

static void draw_standings(const series* s)
{
    const int32_t m = clamp_i(s->opponent_count, 0, RIDER_SLOTS - 1);
    int32_t rounds = 0;
    for (int32_t ev = 0; ev < s->event_count; ev++) rounds += closes_round(&s->events[ev]);
    static standings_row rows[RIDER_SLOTS];
    int32_t round_events[8];
    char text[64];
    // The first table is drawn even for a series without rounds. 17 rounds make three tables, the
    // last with one column.
    for (int32_t w = 0; w == 0 || 8 * w < rounds; w++) {
        if (w) glTranslatef(0, -0.5f, 0);
        int32_t n = menu_standings_window(s, w, rows, round_events);
        ui_fill_rect(0, 0, 0, 0.5f, 0, 1, 57, 0);
        font_draw_centered_rgba(1, 1, 1, 1, 0, 3, "No.");
        font_draw_centered_rgba(1, 1, 1, 1, 3, 6, "Total");
        for (int32_t j = 0; j < n; j++) {
            // The numbers run on from table to table: the second begins with "Rd 9".
            snprintf(text, sizeof text, "Rd %d", 8 * w + j + 1);
            font_draw_centered_rgba(1, 1, 1, 1, 6 + 6.0f * j, 12 + 6.0f * j, text);
        }
        for (int32_t r = 0; r <= m; r++) {
            glTranslatef(0, -1, 0);
            if (r & 1) ui_fill_rect(1, 1, 1, 0.25f, 0, 1, 57, 0);
            int32_t member = rows[r].member;
            // The player has no entry in opponent_numbers; the number comes from the rider's own
            // setting and is tinted to stand out.
            if (member == m) {
                font_draw_centered_rgba(0.75f, 0.75f, 1, 1, 0, 3, rider_number_option.buffer);
            } else {
                snprintf(text, sizeof text, "%d", s->opponent_numbers[member]);
                font_draw_centered_rgba(1, 1, 1, 1, 0, 3, text);
            }
            for (int32_t j = 0; j < n; j++) {
                standings_cell(s, round_events[j], member, text, sizeof text);
                font_draw_centered_rgba(1, 1, 1, 1, 6 + 6.0f * j, 12 + 6.0f * j, text);
            }
            snprintf(text, sizeof text, "%d", rows[r].total);
            font_draw_centered_rgba(1, 1, 1, 1, 3, 6, text);
        }
        // Leaves the origin a row below the last rider, where the next table continues after its
        // half-row gap.
        glTranslatef(0, -1, 0);
    }
}

void menu_series_event_draw()
{
    ui_vec2 pen, scale;
    const float w = ui_theme.standard_width;
    const series* s = current_series();
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title(s ? s->title : "");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&se_back, menu_selection == 0, &pen, &scale, w, 0);
    ui_advance(&pen, &scale, 0, -row_step);
    draw_green(&se_enter, menu_selection == 1, &pen, &scale);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_button_draw(&se_practice, menu_selection == 2, &pen, &scale, w, 0);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_button_draw(&se_reset, menu_selection == 3, &pen, &scale, w, 0);
    if (s) {
        ui_advance(&pen, &scale, 2.333334f, -2);
        ui_fill_rect(0, 0, 0, 0.5f, 0, 1, 38, 0);
        char text[1024];
        // The range is checked before events is indexed. The %.900s limits keep either line within
        // text.
        if (s->events_done < s->event_count && s->events_done >= 0)
            snprintf(text, sizeof text, "Next Event: %.900s", s->events[s->events_done].name);
        else
            snprintf(text, sizeof text, "%.900s Final Standings", s->title);
        font_draw_centered_rgba(1, 1, 1, 1, 0, 38, text);
        // At two thirds the tables' width of 57 comes to 38, the same as the box above. The step
        // down after it is in the smaller units, so the first header row touches that box.
        glScalef(2.0f / 3, 2.0f / 3, 2.0f / 3);
        glTranslatef(0, -1, 0);
        draw_standings(s);
    }
    ui_end();
}

const ui_rect* const* menu_race_hit_list(int32_t page)
{
    switch (page) {
    case PAGE_MAIN:
        return main_hits;
    case PAGE_NEW_RACE:
        return new_race_hits;
    case PAGE_PLAYBACK:
        return playback_hits;
    case PAGE_SERIES_LIST:
        return series_list_hits;
    case PAGE_SERIES_EVENT:
        return series_event_hits;
    case PAGE_TIME_TRIAL:
        return time_trial_hits;
    default:
        return nullptr;
    }
}
