/*
 * Draws the menu widgets with immediate-mode OpenGL and applies key presses and clicks to the
 * values they show. A page opens a space with one of the begin calls, steps through it with
 * ui_advance and closes it with ui_end, which must balance the pushed matrix. Drawing a widget
 * stores its pixel rectangle in the widget itself, and the key functions later compare
 * mouse_position with that rectangle, so a click is judged by where the widget was last drawn. The
 * pen and scale repeat in numbers what the modelview matrix does, and both have to move together
 * for drawing and hit testing to agree.
 */
#include "game/ui.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/globals.h"
#include "game/ui_fit.h"
#include "services/font.h"

// The values are matched to the fields of ui_theme_set by position. Many neighbours are four-float
// colours, so a swapped pair would still compile and merely show wrong colours.
const ui_theme_set ui_theme = {
    15.0f,
    0.125f,
    {0.9f, 0.9f, 0.9f, 0.8f},
    {0.5f, 0.5f, 0.5f, 0.25f},
    {0, 0, 0, 1},
    {0.9f, 0.9f, 0.9f, 0.8f},
    {{0.3f, 0.3f, 0.3f, 0.25f}, {0.2f, 0.2f, 0.2f, 0.25f}},
    {0.9f, 0.9f, 0.9f, 1},
    {0, 0, 0, 0.25f},
    {0, 1, 0, 0.3f},
    {0, 1, 0, 0.8f},
    {0.9f, 0.9f, 0.9f, 0.8f},
    {0.9f, 0.9f, 0.9f, 1},
    {0, 1, 0, 0.5f},
    {1, 0, 0, 0.5f},
    {0.9f, 0.9f, 0.9f, 1},
    {0, 0, 0, 1},
    {0.2f, 0.2f, 0.2f, 0.5f},
};

// ---- drawing space ----

void ui_menu_metrics(float rows, float x, float y, float tx, float ty, int32_t w, int32_t h, ui_vec2* pen,
                     ui_vec2* scale)
{
    const float k = 4.0f / 3.0f;
    // Wider than 4:3: the height limits the menu and the spare width is split between both sides.
    // With rows 20, tangents 1.6 and 0.9 and a 1600 x 900 viewport, the pen moves right by 4.44
    // units of 45 pixels, which is the 200 pixel margin beside a 1200 pixel wide menu.
    if (tx / ty > k) {
        pen->x = x + (tx - k * ty) * rows / (2 * ty);
        pen->y = y;
        scale->x = (float)h / rows;
        scale->y = -(float)h / rows;
    } else {
        // Narrower than 4:3, or exactly that: the width limits the menu. With rows 20, equal
        // tangents of 1 and a 900 x 900 viewport, a unit is 33.75 pixels and the pen drops 3.33
        // units, leaving 112.5 pixels above a menu 675 pixels high.
        pen->x = x;
        pen->y = y - (ty - 0.75f * tx) * k * rows / (2 * tx);
        scale->x = 3.0f * (float)w / (4.0f * rows);
        scale->y = -scale->x;
    }
}

void ui_begin_menu(float rows, float x, float y, ui_vec2* pen, ui_vec2* scale)
{
    const float tx = view_tan.x, ty = view_tan.y, k = 4.0f / 3.0f;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The same case split as in ui_menu_metrics, here for the matrix; a change to one needs the
    // other. The plane lies at distance 1, where the view reaches from -ty to ty, so a row is 2 *
    // ty / rows high.
    if (tx / ty > k) {
        glTranslatef(-k * ty, ty, -1);
        float s = 2 * ty / rows;
        glScalef(s, s, s);
    } else {
        glTranslatef(-tx, 0.75f * tx, -1);
        float s = 1.5f * tx / rows;
        glScalef(s, s, s);
    }
    glTranslatef(x, y, 0);
    ui_menu_metrics(rows, x, y, tx, ty, viewport.width, viewport.height, pen, scale);
}

void ui_begin_overlay(float rows)
{
    float s = 2 * view_tan.y / rows;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-view_tan.x, view_tan.y - s, -1);
    glScalef(s, s, s);
}

void ui_begin_veil(float r, float g, float b, float a)
{
    const float tx = view_tan.x, ty = view_tan.y;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(-tx, ty, -1);
    glVertex3f(-tx, -ty, -1);
    glVertex3f(tx, -ty, -1);
    glVertex3f(tx, ty, -1);
    glEnd();
}

void ui_end()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// The matrix is already scaled to menu units, so the same dx and dy serve both it and the pen. A
// bare glTranslatef would shift the drawing but not the rectangles stored for the mouse.
void ui_advance(ui_vec2* pen, const ui_vec2*, float dx, float dy)
{
    glTranslatef(dx, dy, 0);
    pen->x += dx;
    pen->y += dy;
}

// ---- primitives ----

void ui_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
{
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, 0);
    glVertex3f(x0, y1, 0);
    glVertex3f(x1, y1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    // Blending is left off, so code that draws blended shapes after this has to enable it again.
    glDisable(GL_BLEND);
}

void ui_fill_rect_c(const float* c, float x0, float y0, float x1, float y1)
{
    ui_fill_rect(c[0], c[1], c[2], c[3], x0, y0, x1, y1);
}

// The frame strips and then the whole area: with blending the frame shows the colour twice.
static void frame_pattern(const float* c, float x0, float y0, float x1, float y1)
{
    const float b = ui_theme.border;
    // Top, bottom, left and right strips, each as thick as the border, then one quad over the
    // frame and the inside together.
    ui_fill_rect_c(c, x0 - b, y1 + b, x1 + b, y1);
    ui_fill_rect_c(c, x0 - b, y0, x1 + b, y0 - b);
    ui_fill_rect_c(c, x0 - b, y1, x0, y0);
    ui_fill_rect_c(c, x1, y1, x1 + b, y0);
    ui_fill_rect_c(c, x0 - b, y1 + b, x1 + b, y0 - b);
}

void ui_frame_rect(const float* c, float x0, float y0, float x1, float y1) { frame_pattern(c, x0, y0, x1, y1); }

// With equal corners the strict comparisons of ui_mouse_in_rect cannot hold, so a reset widget is
// not hit by any mouse position.
void ui_rect_reset(ui_rect* rect) { rect->x0 = rect->y0 = rect->x1 = rect->y1 = -1; }

// Menu y grows upwards and pixel y downwards, hence the negative scale->y and the upper edge at
// pen->y + 1. A pen at (2, -3) with scale (45, -45) and width 15 gives x from 90 to 765 and y from
// 90 to 135.
ui_rect ui_rect_at(const ui_vec2* pen, const ui_vec2* scale, float width)
{
    ui_rect r;
    r.x0 = (int32_t)(pen->x * scale->x);
    r.y0 = (int32_t)((pen->y + 1) * scale->y);
    r.x1 = (int32_t)((pen->x + width) * scale->x);
    r.y1 = (int32_t)(pen->y * scale->y);
    return r;
}

void ui_box_label_draw(const char* text, const float* text_colour, const float* box_colour, float width, float align)
{
    if (!text) text = "";
    float tw = font_text_width(text);
    // The box grows to hold a long text, so w - tw is not negative. For a width of 15, a text of 9
    // and an align of 0.5 the text starts at 3.
    float w = width > tw ? width : tw;
    frame_pattern(box_colour, 0, 0, w, 1);
    glPushMatrix();
    glTranslatef((w - tw) * align, 0, 0);
    font_draw_rgba(text_colour[0], text_colour[1], text_colour[2], text_colour[3], text);
    glPopMatrix();
}

// ---- buttons ----

void ui_button_draw(menu_button* button, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                    float align)
{
    button->rect = ui_rect_at(pen, scale, width);
    ui_box_label_draw(button->label, selected ? ui_theme.selected_text : ui_theme.plain_text,
                      selected ? ui_theme.selected_box : ui_theme.plain_box, width, align);
}

void ui_button_draw_colored(menu_button* button, int, const ui_vec2* pen, const ui_vec2* scale, float width,
                            float align, const float* text_colour, const float* box_colour)
{
    button->rect = ui_rect_at(pen, scale, width);
    ui_box_label_draw(button->label, text_colour, box_colour, width, align);
}

void ui_button_draw_styled(menu_button* button, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                           float align, int32_t style)
{
    button->rect = ui_rect_at(pen, scale, width);
    ui_box_label_draw(button->label, selected ? ui_theme.selected_text : ui_theme.plain_text,
                      selected ? ui_theme.selected_box : ui_theme.styled_box[style & 1], width, align);
}

// ---- setting widgets ----

void ui_choice_draw(choice_option* choice, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                    float align, float split)
{
    const float b = ui_theme.border;
    choice->rect = ui_rect_at(pen, scale, width);
    // The two boxes leave a gap of two borders, which their frames fill. For width 15, split 0.4
    // and border 0.125 the label box ends at 5.875 and the value box runs from 6.125 to 15.
    ui_box_label_draw(choice->label, ui_theme.label_text, ui_theme.label_box, width * split - b, align);
    const char* value = "";
    // An empty list, an index out of range or a null text shows an empty box.
    if (choice->texts && choice->index >= 0 && choice->index < choice->count && choice->texts[choice->index])
        value = choice->texts[choice->index];
    // Texts built from file names (skins, tracks) may be long: they are cut to the box.
    char shown[256];
    ui_fit_text(value, (1 - split) * width - b, shown, sizeof shown);
    glPushMatrix();
    glTranslatef(width * split + b, 0, 0);
    ui_box_label_draw(shown, selected ? ui_theme.selected_text : ui_theme.plain_text,
                      selected ? ui_theme.selected_box : ui_theme.plain_box, (1 - split) * width - b, align);
    glPopMatrix();
}

void ui_slider_draw(number_option* number, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                    float align, float split)
{
    const float b = ui_theme.border;
    number->rect = ui_rect_at(pen, scale, width);
    char text[64];
    // The number box is sized for the widest expected text, at least "1000.00", and not for the
    // current value. It therefore keeps its width while the value changes, and sliders with a
    // maximum up to 1000 line up.
    double widest = number->max > 1000 ? number->max : 1000;
    snprintf(text, sizeof text, "%.2f", widest);
    float tw = font_text_width(text);
    snprintf(text, sizeof text, "%.2f", number->value);
    double range = number->max - number->min;
    float fraction = range > 0 ? (float)((number->value - number->min) / range) : 0.0f;
    // Written as a negated comparison so that a NaN also becomes 0.
    if (!(fraction > 0)) fraction = 0;
    if (fraction > 1) fraction = 1;

    ui_box_label_draw(number->label, ui_theme.label_text, ui_theme.label_box, width * split - tw - 3 * b, align);
    glPushMatrix();
    glTranslatef(width * split - tw - b, 0, 0);
    ui_box_label_draw(text, ui_theme.label_text, ui_theme.label_box, tw, 1);
    glPopMatrix();

    float xb = width * split + b;
    // The pixel ends of the bar are kept for ui_slider_key, which turns a mouse position back into
    // a value with them.
    number->bar_x0 = (int32_t)((pen->x + xb) * scale->x);
    number->bar_x1 = (int32_t)((pen->x + width) * scale->x);
    frame_pattern(selected ? ui_theme.selected_box : ui_theme.plain_box, xb, 0, width, 1);
    if (selected)
        ui_fill_rect(0, 0, 0, 1, xb, 1, xb + (width - xb) * fraction, 0);
    else
        ui_fill_rect(0.9f, 0.9f, 0.9f, 0.8f, xb, 1, xb + (width - xb) * fraction, 0);
}

void ui_caret_draw(const text_option* text, float r, float g, float b, int32_t position)
{
    const char* s = text->buffer;
    int32_t n = (int32_t)strlen(s);
    // A position outside the text draws nothing; the position equal to its length is valid and
    // gets a cell as wide as a blank.
    if (position < 0 || position > n) return;
    char head[1024];
    int32_t k = position < (int32_t)sizeof head - 1 ? position : (int32_t)sizeof head - 1;
    memcpy(head, s, (size_t)k);
    head[k] = 0;
    float x = font_text_width(head);
    char ch[2] = {position < n ? s[position] : ' ', 0};
    float cw = font_text_width(ch);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, 1);
    glBegin(GL_QUADS);
    glVertex3f(x, 0, 0);
    glVertex3f(x, 1, 0);
    glVertex3f(x + cw, 1, 0);
    glVertex3f(x + cw, 0, 0);
    glEnd();
}

int32_t ui_text_view_start(const text_option* text, float width)
{
    const char* s = text->buffer;
    const int32_t n = (int32_t)strlen(s);
    const int32_t caret = text->caret < 0 ? 0 : text->caret > n ? n : text->caret;
    // The head up to and with the character under the caret must fit; the caret's cell is a blank
    // at the end of the text.
    const float blank = main_font.advances[(unsigned char)' '];
    // At the end of the text the caret's blank is counted in advance; elsewhere the loop starts
    // with the character under the caret. With advances of 0.5, a width of 5 and the caret after
    // 20 characters, w starts at 0.5 and nine characters fit, so the result is 11.
    float w = caret < n ? 0 : blank;
    int32_t first = caret < n ? caret + 1 : caret;
    while (first > 0) {
        unsigned char c = (unsigned char)s[first - 1];
        float cw = c < 32 || c == 127 || c == ' ' ? blank : main_font.advances[c];
        if (w + cw > width) break;
        w += cw;
        first--;
    }
    return first;
}

void ui_text_entry_draw(text_option* text, int selected, const ui_vec2* pen, const ui_vec2* scale, float width,
                        float align, float split)
{
    const float b = ui_theme.border;
    text->rect = ui_rect_at(pen, scale, width);
    ui_box_label_draw(text->label, ui_theme.label_text, ui_theme.label_box, width * split - b, align);
    const float box = (1 - split) * width - b;
    glPushMatrix();
    glTranslatef(width * split + b, 0, 0);
    frame_pattern(selected ? ui_theme.selected_box : ui_theme.plain_box, 0, 0, box, 1);
    // A text wider than its box shows the part around the caret, cut to the box.
    char shown[1024];
    const int32_t first = ui_text_view_start(text, box);
    ui_fit_text(text->buffer + first, box, shown, sizeof shown);
    // The caret is a filled cell, so it is drawn before the text and the letter stays visible on
    // top. It works on a copy of the option whose buffer is the visible part, hence the position
    // relative to first.
    if (selected) {
        text_option view = *text;
        view.buffer = shown;
        ui_caret_draw(&view, 0.5f, 0.5f, 0.5f, text->caret - first);
    }
    if (selected)
        font_draw_rgba(0, 0, 0, 1, shown);
    else
        font_draw_rgba(0.9f, 0.9f, 0.9f, 0.8f, shown);
    glPopMatrix();
}

// ---- mouse ----

int ui_mouse_in_rect(const ui_rect* r)
{
    return mouse_position[0] > r->x0 && mouse_position[0] < r->x1 && mouse_position[1] > r->y0 &&
        mouse_position[1] < r->y1;
}

// The list ends with a null pointer. Where rectangles overlap, the earlier one wins.
int32_t ui_hit_test(const ui_rect* const* rects)
{
    for (int32_t i = 0; rects[i]; i++)
        if (ui_mouse_in_rect(rects[i])) return i;
    return -1;
}

// ---- keys ----

static int is_key(int32_t key, int32_t which) { return menu_keys[which] != 0 && key == menu_keys[which]; }

static int is_activation(int32_t key)
{
    return is_key(key, MENU_KEY_ENTER) || is_key(key, MENU_KEY_KEYPAD_ENTER) || key == UI_KEY_SPACE;
}

int ui_button_activated(const menu_button* button, int32_t key)
{
    if (is_activation(key)) return 1;
    return is_key(key, MENU_KEY_CURSOR_LEFT) && ui_mouse_in_rect(&button->rect);
}

void ui_choice_key(choice_option* choice, int32_t key)
{
    if (is_activation(key) || is_key(key, MENU_KEY_RIGHT) ||
        (is_key(key, MENU_KEY_CURSOR_LEFT) && ui_mouse_in_rect(&choice->rect)))
        choice->index++;
    else if (is_key(key, MENU_KEY_LEFT))
        choice->index--;
    // The range is restored after any key, even one that changed nothing. With three entries, 2
    // steps on to 0 and 0 steps back to 2. With none, stepping back gives -1 twice, which the last
    // test turns into 0.
    if (choice->index < 0) choice->index = choice->count - 1;
    if (choice->index >= choice->count) choice->index = 0;
    if (choice->index < 0) // an empty list
        choice->index = 0;
}

void ui_slider_key(number_option* number, int32_t key)
{
    double v;
    if (is_key(key, MENU_KEY_LEFT))
        v = number->value - number->step;
    else if (is_key(key, MENU_KEY_RIGHT))
        v = number->value + number->step;
    else if (is_key(key, MENU_KEY_CURSOR_LEFT) || key == UI_KEY_DRAG) {
        if (!ui_mouse_in_rect(&number->rect)) return;
        int32_t mx = mouse_position[0];
        // The 15 pixels of slack make the end values easy to reach: a position beyond the bar
        // gives a value outside the range, which is clamped below.
        if (mx < number->bar_x0 - 15 || mx > number->bar_x1 + 15) return;
        // A bar drawn with no width (or a slider of no range or step) has no position to read.
        if (number->bar_x1 <= number->bar_x0 || !(number->step > 0)) return;
        // Rounds to the nearest step counted from min. With a range of 0 to 100, a step of 10 and
        // a bar from pixel 200 to 400, the mouse at 247 gives 2.35 steps, so the value becomes 20.
        v = number->min +
            number->step *
                std::floor((double)(mx - number->bar_x0) / (number->bar_x1 - number->bar_x0) *
                               (number->max - number->min) / number->step +
                           0.5);
    } else
        return;
    float f = (float)v, lo = (float)number->min, hi = (float)number->max;
    // A NaN would pass both limit tests below and be stored, so the old value is kept instead.
    if (std::isnan(f)) return;
    if (f < lo) f = lo;
    if (f > hi) f = hi;
    number->value = f;
}

void ui_text_key(text_option* t, int32_t key)
{
    char* s = t->buffer;
    int32_t len = (int32_t)strlen(s);
    if (is_key(key, MENU_KEY_LEFT) || is_key(key, MENU_KEY_RIGHT)) {
        int32_t c = t->caret + (is_key(key, MENU_KEY_LEFT) ? -1 : 1);
        t->caret = c < 0 ? 0 : c > len ? len : c;
        return;
    }
    if (t->caret > len) // never edit past the terminator
        t->caret = len;
    if (key == UI_KEY_BACKSPACE) {
        if (t->caret > 0) {
            t->caret--;
            // The count covers the terminator as well, so the text stays closed after the shift.
            memmove(s + t->caret, s + t->caret + 1, (size_t)(len - t->caret));
        }
        return;
    }
    if (key == UI_KEY_DELETE) {
        if (t->caret < len) memmove(s + t->caret, s + t->caret + 1, (size_t)(len - t->caret));
        return;
    }
    // Accepts printable ASCII alone. The buffer needs max_length + 1 bytes, since the terminator
    // may stand at index max_length.
    if (key < 32 || key > 126 || t->caret >= t->max_length) return;
    if (t->insert == 1) {
        // Runs from the end so that no character is overwritten before it has moved. Typing x at
        // caret 1 in "abcde" with max_length 5 gives "axbcd": the last character drops out of a
        // full text.
        for (int32_t i = t->max_length - 2; i >= t->caret; i--) s[i + 1] = s[i];
        s[t->max_length] = 0;
    }
    if (t->caret == len && t->caret + 1 <= t->max_length)
        s[t->caret + 1] = 0; // extending: keep the text terminated whatever the tail held
    s[t->caret] = (char)key;
    t->caret++;
}
