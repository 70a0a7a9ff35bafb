/*
 * Runs the menu pages from one shared state: the current page and the selected position on it.
 * Keys go to the current page's handler and drawing to its draw function, while mouse movement
 * changes the selection through the page's hit list, so keyboard and mouse work on the same
 * selection number. The list chooser is a page that borrows a choice_option, shows its texts
 * twenty at a time, writes the picked index back and returns to the page it was opened from. The
 * exit page ends the menus by raising quit_flag.
 */
#include "game/menu.h"

#include <GL/gl.h>
#include <climits>

#include "common/globals.h"
#include "common/settings.h"
#include "game/loading.h"
#include "game/binding.h"
#include "game/console.h"
#include "game/game_main.h"
#include "game/main_pending.h"
#include "services/font.h"

int32_t menu_page = PAGE_NONE;
int32_t menu_selection = 0;
int32_t page_changed = 0;
int32_t quit_flag = 0;

// Borrowed, not owned: the option must stay alive while the chooser is open. Null is treated as an
// empty list.
choice_option* chooser_target = nullptr;
int32_t chooser_return_page = -1;
const char* chooser_title = "";
int32_t chooser_page = 0;
menu_button chooser_items[20];

static menu_button chooser_cancel = {"Cancel", UI_RECT_NONE};
static menu_button chooser_prev = {"Prev Page", UI_RECT_NONE};
static menu_button chooser_next = {"Next Page", UI_RECT_NONE};

// Selection numbers on the chooser page: 0 is Cancel, 1 is Prev Page, 2 to 21 are the list slots
// and 22 is Next Page, which makes 23 positions.
enum : int32_t { CHOOSER_ITEMS = 23, CHOOSER_NEXT = 22, LIST_SLOTS = 20 };

// The order must match the selection numbers, because menu_hover stores the index of the hit as
// the selection. Slot k therefore sits at index k + 2, and the null ends the list.
static const ui_rect* const chooser_hits[] = {
    &chooser_cancel.rect,    &chooser_prev.rect,      &chooser_items[0].rect,  &chooser_items[1].rect,
    &chooser_items[2].rect,  &chooser_items[3].rect,  &chooser_items[4].rect,  &chooser_items[5].rect,
    &chooser_items[6].rect,  &chooser_items[7].rect,  &chooser_items[8].rect,  &chooser_items[9].rect,
    &chooser_items[10].rect, &chooser_items[11].rect, &chooser_items[12].rect, &chooser_items[13].rect,
    &chooser_items[14].rect, &chooser_items[15].rect, &chooser_items[16].rect, &chooser_items[17].rect,
    &chooser_items[18].rect, &chooser_items[19].rect, &chooser_next.rect,      nullptr,
};

// A menu key whose name was not resolved at start-up holds 0, so the first test keeps a key code
// of 0 from matching it.
static int is_key(int32_t key, int32_t which) { return menu_keys[which] != 0 && key == menu_keys[which]; }

// The setup pages are asked first, and a null answer passes the page on to the race pages. The
// result may still be null, which menu_hover checks.
const ui_rect* const* menu_hit_list(int32_t page)
{
    if (page == PAGE_CHOOSER) return chooser_hits;
    if (page == PAGE_MULTIPLAYER) return menu_multiplayer_hit_list();
    if (const ui_rect* const* list = menu_setup_hit_list(page)) return list;
    return menu_race_hit_list(page);
}

// Counts selectable positions, not filled ones: the chooser reports 23 even when its list is
// short. Pages without a case, such as the exit page, give 0.
int32_t menu_item_count(int32_t page)
{
    switch (page) {
    case PAGE_MAIN:
        return 9;
    case PAGE_NEW_RACE:
        return 47;
    case PAGE_CHOOSER:
        return CHOOSER_ITEMS;
    case PAGE_PLAYBACK:
        return 24;
    case PAGE_SERIES_LIST:
        return 23;
    case PAGE_SERIES_EVENT:
        return 4;
    case PAGE_TIME_TRIAL:
        return 5;
    case PAGE_BIKE_SETUP:
        return 24;
    case PAGE_SUSPENSION:
        return 17;
    case PAGE_STABILITY:
        return 13;
    case PAGE_CONTROLS:
        return 21;
    case PAGE_GRAPHICS:
        return 14;
    case PAGE_ADVANCED_GRAPHICS:
        return 11;
    case PAGE_MULTIPLAYER:
        return 4;
    case PAGE_CONSOLE:
        return 1;
    default:
        return 0;
    }
}

// The selection goes back to the first position because the old number belongs to another page's
// layout.
void menu_open(int32_t page)
{
    menu_page = page;
    menu_selection = 0;
}

void menu_navigate(int32_t key, int32_t count)
{
    if (is_key(key, MENU_KEY_DOWN))
        menu_selection++;
    else if (is_key(key, MENU_KEY_UP))
        menu_selection--;
    // The upper limit is applied before the lower one, so a count of 0 first gives -1 and then
    // ends at 0 instead of staying negative.
    if (menu_selection > count - 1) menu_selection = count - 1;
    if (menu_selection < 0) menu_selection = 0;
}

void menu_draw()
{
    switch (menu_page) {
    case PAGE_MAIN:
        menu_main_draw();
        break;
    case PAGE_NEW_RACE:
        menu_new_race_draw();
        break;
    case PAGE_CHOOSER:
        menu_chooser_draw();
        break;
    case PAGE_PLAYBACK:
        menu_playback_draw();
        break;
    case PAGE_SERIES_LIST:
        menu_series_list_draw();
        break;
    case PAGE_SERIES_EVENT:
        menu_series_event_draw();
        break;
    case PAGE_TIME_TRIAL:
        menu_time_trial_draw();
        break;
    case PAGE_BIKE_SETUP:
        menu_bike_setup_draw();
        break;
    case PAGE_SUSPENSION:
        menu_suspension_draw();
        break;
    case PAGE_STABILITY:
        menu_stability_draw();
        break;
    case PAGE_CONTROLS:
        menu_controls_draw();
        break;
    case PAGE_GRAPHICS:
        menu_graphics_draw();
        break;
    case PAGE_ADVANCED_GRAPHICS:
        menu_advanced_graphics_draw();
        break;
    case PAGE_MULTIPLAYER:
        menu_multiplayer_draw();
        break;
    case PAGE_CONSOLE:
        console_draw();
        break;
    case PAGE_EXIT:
        menu_exit_draw();
        break;
    default:
        break;
    }
}

// Keys are dropped while page_changed is set. The page is looked up once per call, so a handler
// that switches pages does not pass the same key on to the new page.
void menu_key(int32_t key)
{
    if (page_changed) return;
    switch (menu_page) {
    case PAGE_MAIN:
        menu_main_key(key);
        break;
    case PAGE_NEW_RACE:
        menu_new_race_key(key);
        break;
    case PAGE_CHOOSER:
        menu_chooser_key(key);
        break;
    case PAGE_PLAYBACK:
        menu_playback_key(key);
        break;
    case PAGE_SERIES_LIST:
        menu_series_list_key(key);
        break;
    case PAGE_SERIES_EVENT:
        menu_series_event_key(key);
        break;
    case PAGE_TIME_TRIAL:
        menu_time_trial_key(key);
        break;
    case PAGE_BIKE_SETUP:
        menu_bike_setup_key(key);
        break;
    case PAGE_SUSPENSION:
        menu_suspension_key(key);
        break;
    case PAGE_STABILITY:
        menu_stability_key(key);
        break;
    case PAGE_CONTROLS:
        menu_controls_key(key);
        break;
    case PAGE_GRAPHICS:
        menu_graphics_key(key);
        break;
    case PAGE_ADVANCED_GRAPHICS:
        menu_advanced_graphics_key(key);
        break;
    case PAGE_MULTIPLAYER:
        menu_multiplayer_key(key);
        break;
    case PAGE_CONSOLE:
        console_page_key(key);
        break;
    case PAGE_EXIT:
        menu_exit_key(key);
        break;
    default:
        break;
    }
}

// Starting values no real mouse position is expected to have, so the first call does a hit test.
static int32_t hover_last[2] = {INT32_MIN, INT32_MIN};

void menu_hover()
{
    if (menu_page < 0 || capture_binding) return;
    // A resting mouse must not take part: without this test it would pull the selection back to
    // the item under it after each arrow key.
    if (mouse_position[0] == hover_last[0] && mouse_position[1] == hover_last[1]) return;
    hover_last[0] = mouse_position[0];
    hover_last[1] = mouse_position[1];
    const ui_rect* const* list = menu_hit_list(menu_page);
    if (!list) return;
    int32_t hit = ui_hit_test(list);
    if (hit >= 0) menu_selection = hit;
}

// ---- backdrop ----

void menu_backdrop_draw()
{
    const float tx = view_tan.x, ty = view_tan.y;
    ui_begin_veil(0.2f, 0.2f, 0.2f, 0.5f);
    glLoadIdentity();
    // Puts the origin at the lower right corner of the view, one unit ahead of the eye. Dividing
    // ty by 16 makes half the view height 16 text units, so the text keeps its proportion to the
    // view.
    glTranslatef(tx, -ty, -1);
    float s = ty / 16;
    glScalef(s, s, s);
    font_draw_right_shadowed(0.75f, 0.75f, 0.75f, 1, 0, version_text);
    glPopMatrix();
}

// ---- list chooser ----

static void chooser_fill()
{
    // Slot k shows entry 20 * page + k, so slot 3 on page 1 shows entry 23. Labels point into the
    // option's own texts. Slots past the end get a null label and a reset rectangle, so no
    // position from an earlier page is left for the hit test.
    for (int32_t k = 0; k < LIST_SLOTS; k++) {
        int32_t i = LIST_SLOTS * chooser_page + k;
        const char* label = nullptr;
        if (chooser_target && chooser_target->texts && i < chooser_target->count) label = chooser_target->texts[i];
        chooser_items[k].label = label;
        if (!label) ui_rect_reset(&chooser_items[k].rect);
    }
}

void menu_open_chooser(choice_option* choice, const char* title)
{
    // Must be saved before menu_page is overwritten below, or Cancel would lead back to the
    // chooser itself. chooser_page likewise has to be set before chooser_fill reads it.
    chooser_return_page = menu_page;
    chooser_title = title;
    menu_selection = 0;
    chooser_target = choice;
    menu_page = PAGE_CHOOSER;
    chooser_page = 0;
    chooser_fill();
}

// Enter, keypad Enter, space and the key named "cursor-left" open the full list; other keys are
// left to the in-place choice control.
void menu_choice_or_chooser(choice_option* choice, const char* title, int32_t key)
{
    if (is_key(key, MENU_KEY_ENTER) || is_key(key, MENU_KEY_KEYPAD_ENTER) || key == UI_KEY_SPACE ||
        is_key(key, MENU_KEY_CURSOR_LEFT))
        menu_open_chooser(choice, title);
    else
        ui_choice_key(choice, key);
}

void menu_chooser_key(int32_t key)
{
    // Tells which way to leave a run of empty slots; keys other than up count as downward.
    const int32_t direction = is_key(key, MENU_KEY_UP) ? -1 : 1;
    menu_navigate(key, CHOOSER_ITEMS);
    const int32_t count = chooser_target ? chooser_target->count : 0;
    const int32_t n = count - LIST_SLOTS * chooser_page;
    // Skips the empty slots of a short page. With 45 entries, page 2 has n = 5 and fills positions
    // 2 to 6: moving down from 6 gives 7 and runs on to Next Page at 22, while moving up from 22
    // gives 21 and runs back to 6. With an empty list, moving up ends on Prev Page.
    if (n <= LIST_SLOTS)
        while (menu_selection >= n + 2 && menu_selection < CHOOSER_NEXT && menu_selection >= 0)
            menu_selection += direction;
    if (menu_selection < 0) menu_selection = 0;
    if (menu_selection > CHOOSER_NEXT) menu_selection = CHOOSER_NEXT;

    // Rounds up to whole pages, with at least one: 45 entries give 64 / 20 = 3, and an empty list
    // gives 1. The page number is then held between 0 and pages - 1, so Prev and Next stop at the
    // ends.
    const int32_t pages = (count + 19) / LIST_SLOTS > 1 ? (count + 19) / LIST_SLOTS : 1;
    if (menu_selection == 0) {
        if (ui_button_activated(&chooser_cancel, key)) menu_open(chooser_return_page);
    } else if (menu_selection == 1 || menu_selection == CHOOSER_NEXT) {
        menu_button* b = menu_selection == 1 ? &chooser_prev : &chooser_next;
        if (ui_button_activated(b, key)) {
            int32_t p = chooser_page + (menu_selection == 1 ? -1 : 1);
            chooser_page = p < 0 ? 0 : p > pages - 1 ? pages - 1 : p;
            chooser_fill();
        }
    } else {
        menu_button* slot = &chooser_items[menu_selection - 2];
        if (slot->label && chooser_target && ui_button_activated(slot, key)) {
            // The reverse of the mapping in chooser_fill: position 5 on page 1 is entry 20 + 5 - 2
            // = 23. Only the index is written, so the owner of the option finds the pick there.
            chooser_target->index = LIST_SLOTS * chooser_page + menu_selection - 2;
            menu_open(chooser_return_page);
        }
    }
}

void menu_chooser_draw()
{
    const float b = ui_theme.border;
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1 - b, &pen, &scale);
    ui_box_label_draw(chooser_title, ui_theme.label_text, ui_theme.label_box, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&chooser_cancel, menu_selection == 0, &pen, &scale, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 0.33f, -2);
    ui_button_draw(&chooser_prev, menu_selection == 1, &pen, &scale, 41.9967f, 0);
    ui_advance(&pen, &scale, 0, -b);
    for (int32_t k = 0; k < LIST_SLOTS; k++) {
        // The pen moves down for empty slots too, which keeps Next Page at the same height on each
        // page.
        ui_advance(&pen, &scale, 0, -(1 + 2 * b));
        if (chooser_items[k].label)
            ui_button_draw_styled(&chooser_items[k], menu_selection == k + 2, &pen, &scale, 41.9967f, 0, k);
        else
            ui_rect_reset(&chooser_items[k].rect);
    }
    ui_advance(&pen, &scale, 0, -(1 + 3 * b));
    ui_button_draw(&chooser_next, menu_selection == CHOOSER_NEXT, &pen, &scale, 41.9967f, 0);
    ui_end();
}

// ---- exit screen ----

void menu_exit_draw()
{
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(25, 16.6667f, -10, &pen, &scale);
    font_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Skarvel");
    // The translations add up, so each line is placed relative to the one before it. The limits
    // -12.5 and 12.5 centre the text across 25 units.
    glTranslatef(0, -1.5f, 0);
    font_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Thank you for riding.");
    glTranslatef(0, -1, 0);
    font_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Your settings and results are saved on exit.");
    glTranslatef(0, -1.5f, 0);
    font_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Press any key to exit or ESC to keep playing");
    ui_end();
}

// The key's value is ignored: whatever menu_key passes on here asks to quit.
void menu_exit_key(int32_t) { quit_flag = 1; }
