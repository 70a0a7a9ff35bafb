// ui_: the immediate-mode widget toolkit of the menus, the console page and the editor panel. A page
// sets up a 2-D space, draws its widgets one below the other with a pen, and every widget keeps the
// pixel rectangle it covered so that the next key press or click can be routed to it.
#pragma once
#include <cstdint>

#include "common/option.h"

struct ui_vec2 {
    float x, y;
};

// A plain button: a label (null: an empty list slot, neither drawn nor selectable) and where it was drawn.
struct menu_button {
    const char* label;
    ui_rect rect;
};

// The key codes main binds to "up", "down", "left", "right", "enter", "keypad enter", "esc", "pause",
// "cursor-left", "cursor-right", "page up" and "page down"; 0 when the platform has no such key.
enum : int32_t {
    MENU_KEY_UP,
    MENU_KEY_DOWN,
    MENU_KEY_LEFT,
    MENU_KEY_RIGHT,
    MENU_KEY_ENTER,
    MENU_KEY_KEYPAD_ENTER,
    MENU_KEY_ESC,
    MENU_KEY_PAUSE,
    MENU_KEY_CURSOR_LEFT,
    MENU_KEY_CURSOR_RIGHT,
    MENU_KEY_PAGE_UP,
    MENU_KEY_PAGE_DOWN,
    MENU_KEY_COUNT
};
extern int32_t menu_keys[MENU_KEY_COUNT];
extern int32_t mouse_position[2]; // cursor pixels from the window's top-left corner, y downwards
enum : int32_t {
    UI_KEY_BACKSPACE = 8,
    UI_KEY_DRAG = 16,
    UI_KEY_SPACE = 32,
    UI_KEY_DELETE = 127,
};

struct ui_theme_set {
    float standard_width; // 15 menu units
    float border;         // 0.125 menu units
    float plain_text[4], plain_box[4];
    float selected_text[4], selected_box[4];
    float styled_box[2][4]; // unselected styled buttons, by style bit 0
    float label_text[4], label_box[4];
    float green_box[4], green_box_selected[4], green_text[4], green_text_selected[4];
    float green_half_box[4], red_half_box[4], half_box_text[4], half_box_text_dark[4];
    float dark_box[4];
};
extern const ui_theme_set ui_theme;

// ---- drawing space ----
// The 4:3 menu space: rows units tall, centred, origin at its top-left moved to (x, y); pushes the
// modelview matrix. Pen and pixel scale as ui_menu_metrics gives them.
void ui_begin_menu(float rows, float x, float y, ui_vec2* pen, ui_vec2* scale);
// The pen and pixel scale of the menu space for a view of tangents (tx, ty) and a viewport w x h.
void ui_menu_metrics(float rows, float x, float y, float tx, float ty, int32_t w, int32_t h, ui_vec2* pen,
                     ui_vec2* scale);
// A space in which the window is rows units high, square units, origin one row below the top-left.
void ui_begin_overlay(float rows);
void ui_end();                                          // pops what either begin pushed
void ui_begin_veil(float r, float g, float b, float a); // pushes the view, shades the whole window; ui_end pops
void ui_advance(ui_vec2* pen, const ui_vec2* scale, float dx, float dy); // origin and pen by (dx, dy)

// ---- primitives ----
void ui_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
void ui_fill_rect_c(const float* colour, float x0, float y0, float x1, float y1);
void ui_frame_rect(const float* colour, float x0, float y0, float x1, float y1); // five-quad frame
void ui_rect_reset(ui_rect* rect);                                               // all -1: not on screen
// The pixel rectangle of a one-unit row of the given width at the pen, truncated toward zero.
ui_rect ui_rect_at(const ui_vec2* pen, const ui_vec2* scale, float width);
// A framed one-unit box of width max(width, text width) at the origin, the text aligned in it (0..1).
void ui_box_label_draw(const char* text, const float* text_colour, const float* box_colour, float width, float align);

// ---- buttons and setting widgets (each stores its rect first) ----
void ui_button_draw(menu_button* button, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                    float align);
void ui_button_draw_colored(menu_button* button, int flag, const ui_vec2* pen, const ui_vec2* scale, float width,
                            float align, const float* text_colour, const float* box_colour);
void ui_button_draw_styled(menu_button* button, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                           float align, int32_t style);
void ui_choice_draw(choice_option* choice, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                    float align, float split);
// Also stores bar_x0 and bar_x1. The value text is printed, never used as a format.
void ui_slider_draw(number_option* number, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                    float align, float split);
void ui_text_entry_draw(text_option* text, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                        float align, float split);
void ui_caret_draw(const text_option* text, float r, float g, float b, int32_t position);
// The first character a text entry of that width shows: 0 while the text up to the caret fits,
// else the start of the longest tail that keeps the caret's character in the box.
int32_t ui_text_view_start(const text_option* text, float width);

// ---- mouse ----
int ui_mouse_in_rect(const ui_rect* rect);        // 1 when strictly inside
int32_t ui_hit_test(const ui_rect* const* rects); // first rect holding the mouse, -1 none

// ---- keys ----
int ui_button_activated(const menu_button* button, int32_t key); // enter, keypad enter, space or a click inside
void ui_choice_key(choice_option* choice, int32_t key);          // steps and wraps the index
// Left/right step; a click or drag on the bar sets it; a bar of no width leaves the value.
void ui_slider_key(number_option* number, int32_t key);
void ui_text_key(text_option* text, int32_t key); // caret moves, deletion, insert/overwrite
