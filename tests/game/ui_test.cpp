// The widget toolkit's arithmetic: the menu space, widget rectangles, hit tests and the key handling
// of buttons, choices, sliders and text entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/ui.h"
#include "menu_keys_fixture.h"

namespace {

TEST(MenuSpace, WideAndNarrowBranchesMeetAtFourByThree)
{
    struct row {
        float tx, ty;
        int32_t w, h;
        float rows, x, y;
        float pen_x, pen_y, scale;
    };
    const row rows[] = {
        // 1600 x 900, 15 rows: 60 px a unit, 200-px bars; pen x 0 lies 200/60 units in.
        {1.6f, 0.9f, 1600, 900, 15, 0, 0, 200.0f / 60, 0, 60},
        // Exactly 4:3 takes the narrow branch and gives the wide branch's numbers.
        {1.2f, 0.9f, 640, 480, 32, 0, -1.125f, 0, -1.125f, 15},
        // Taller than 4:3: bars at top and bottom; 480 x 640 keeps 360 px of 4:3 area, 140 px above.
        {0.9f, 1.2f, 480, 640, 32, 0, 0, 0, -140.0f / 11.25f, 11.25f},
    };
    for (const row& r : rows) {
        ui_vec2 pen, scale;
        ui_menu_metrics(r.rows, r.x, r.y, r.tx, r.ty, r.w, r.h, &pen, &scale);
        EXPECT_NEAR(pen.x, r.pen_x, 1e-4) << r.w << "x" << r.h;
        EXPECT_NEAR(pen.y, r.pen_y, 1e-4) << r.w << "x" << r.h;
        EXPECT_NEAR(scale.x, r.scale, 1e-4) << r.w << "x" << r.h;
        EXPECT_NEAR(scale.y, -r.scale, 1e-4) << r.w << "x" << r.h;
    }
}

TEST(WidgetRect, CoversItsRowTruncatedTowardZero)
{
    // 4:3 at 640 x 480 with 32 rows: 15 px a unit; every corner is truncated, never rounded.
    ui_vec2 pen = {0.33f, -1.125f}, scale = {15, -15};
    ui_rect r = ui_rect_at(&pen, &scale, 15);
    EXPECT_EQ(r.x0, 4);   // 4.95
    EXPECT_EQ(r.x1, 229); // 229.95
    EXPECT_EQ(r.y0, 1);   // 1.875
    EXPECT_EQ(r.y1, 16);  // 16.875
    EXPECT_LT(r.y0, r.y1);
}

struct MouseKeys : menu_keys_fixture {};

TEST_F(MouseKeys, HitTestsAreStrictAtEveryEdge)
{
    ui_rect a = {10, 20, 30, 40}, b = {25, 20, 60, 40};
    const ui_rect* list[] = {&a, &b, nullptr};
    struct row {
        int32_t x, y, in_a, hit;
    };
    const row rows[] = {
        {11, 21, 1, 0},  {29, 39, 1, 0}, {10, 30, 0, -1}, {30, 30, 0, 1},  {20, 20, 0, -1},
        {20, 40, 0, -1}, {26, 30, 1, 0}, {59, 39, 0, 1},  {60, 30, 0, -1},
    };
    for (const row& r : rows) {
        mouse_position[0] = r.x, mouse_position[1] = r.y;
        EXPECT_EQ(ui_mouse_in_rect(&a), r.in_a) << r.x << "," << r.y;
        EXPECT_EQ(ui_hit_test(list), r.hit) << r.x << "," << r.y;
    }
    const ui_rect* empty[] = {nullptr, &a};
    mouse_position[0] = 15, mouse_position[1] = 25;
    EXPECT_EQ(ui_hit_test(empty), -1);
    ui_rect off;
    ui_rect_reset(&off);
    const ui_rect* offs[] = {&off, nullptr};
    mouse_position[0] = -1, mouse_position[1] = -1;
    EXPECT_EQ(ui_hit_test(offs), -1); // a widget not on screen is never hit, not even at (-1, -1)
}

TEST_F(MouseKeys, ButtonActsOnActivationKeysAndClicksInside)
{
    menu_button b = {"Start", {100, 50, 200, 65}};
    mouse_position[0] = 150, mouse_position[1] = 60;
    EXPECT_TRUE(ui_button_activated(&b, KEY_ENTER));
    EXPECT_TRUE(ui_button_activated(&b, KEY_KP_ENTER));
    EXPECT_TRUE(ui_button_activated(&b, ' '));
    EXPECT_TRUE(ui_button_activated(&b, KEY_CLICK));
    EXPECT_FALSE(ui_button_activated(&b, KEY_RIGHT));
    EXPECT_FALSE(ui_button_activated(&b, 'a'));
    mouse_position[0] = 200; // on the edge
    EXPECT_FALSE(ui_button_activated(&b, KEY_CLICK));
    EXPECT_TRUE(ui_button_activated(&b, KEY_ENTER)); // the keyboard needs no pointer
}

TEST_F(MouseKeys, ChoiceStepsAndWraps)
{
    static const char* const three[] = {"a", "b", "c"};
    static const char* const one[] = {"only"};
    struct row {
        const char* const* texts;
        int32_t count, index, key, want;
    };
    const row rows[] = {
        {three, 3, 0, KEY_LEFT, 2}, {three, 3, 2, KEY_RIGHT, 0}, {three, 3, 1, KEY_ENTER, 2}, {three, 3, 1, ' ', 2},
        {three, 3, 1, KEY_UP, 1},   {three, 3, 1, KEY_CLICK, 2}, {one, 1, 0, KEY_LEFT, 0},    {one, 1, 0, KEY_RIGHT, 0},
        {one, 1, 0, KEY_ENTER, 0},  {three, 3, 7, KEY_DOWN, 0}, // an index out of range is put back in range by any key
    };
    mouse_position[0] = 5, mouse_position[1] = 5;
    for (const row& r : rows) {
        choice_option c = {"Choice", r.texts, r.count, r.index, {0, 0, 10, 10}};
        ui_choice_key(&c, r.key);
        EXPECT_EQ(c.index, r.want) << "from " << r.index << " key " << r.key;
    }
    choice_option c = {"Choice", three, 3, 1, {0, 0, 10, 10}};
    mouse_position[0] = 10; // a click outside the choice does nothing
    ui_choice_key(&c, KEY_CLICK);
    EXPECT_EQ(c.index, 1);
    choice_option none = {"Empty", nullptr, 0, 0, UI_RECT_NONE};
    ui_choice_key(&none, KEY_RIGHT);
    EXPECT_EQ(none.index, 0);
}

TEST_F(MouseKeys, SliderClicksNearTheBarAndSteps)
{
    // A bar of 300 px from x 200 to 500, the slider's rectangle from 0 to 500; 0..100 in steps of 1.
    struct row {
        int32_t key, mouse_x, mouse_y;
        double from, want;
    };
    const row rows[] = {
        {KEY_CLICK, 190, 10, 50, 0},   // 10 px left of the bar: min
        {KEY_CLICK, 180, 10, 50, 50},  // 20 px left: nothing
        {KEY_CLICK, 499, 10, 50, 100}, // the bar's last pixel: max
        {KEY_CLICK, 350, 10, 0, 50},   // the middle
        {KEY_CLICK, 351, 10, 0, 50},   // 50.33 rounds to the step
        {KEY_DRAG, 260, 10, 0, 20},    // a drag follows the pointer
        {KEY_DRAG, 260, 30, 7, 7},     // a drag that left the rectangle stops changing it
        {KEY_LEFT, 0, 0, 50, 49},      {KEY_RIGHT, 0, 0, 100, 100},
        {KEY_LEFT, 0, 0, 0.5, 0},      {KEY_ENTER, 350, 10, 33, 33}, // enter is not a slider key
    };
    for (const row& r : rows) {
        number_option n = {"Volume", r.from, 1, 0, 100, {0, 0, 500, 20}, 200, 500};
        mouse_position[0] = r.mouse_x, mouse_position[1] = r.mouse_y;
        ui_slider_key(&n, r.key);
        EXPECT_DOUBLE_EQ(n.value, r.want) << "key " << r.key << " at " << r.mouse_x;
    }
}

TEST_F(MouseKeys, SliderClickOnABarOfNoWidthChangesNothing)
{
    // The bar's extent collapses when the slider was drawn too narrow; a click must not divide by 0.
    number_option n = {"Minutes", 12, 1, 0, 60, {0, 0, 500, 20}, 300, 300};
    mouse_position[0] = 300, mouse_position[1] = 10;
    ui_slider_key(&n, KEY_CLICK);
    EXPECT_DOUBLE_EQ(n.value, 12);
    ui_slider_key(&n, KEY_DRAG);
    EXPECT_DOUBLE_EQ(n.value, 12);
    EXPECT_FALSE(std::isnan(n.value));
}

TEST_F(MouseKeys, SliderKeepsSinglePrecisionWithinItsBounds)
{
    number_option n = {"Fov", 0.1, 0.1, 0, 1, {0, 0, 10, 10}, 0, 10};
    ui_slider_key(&n, KEY_RIGHT);
    EXPECT_EQ(n.value, (double)0.2f);
}

struct text_case {
    const char* start;
    int32_t max_length, insert, caret;
    const char* keys; // characters; '<' left, '>' right, '#' backspace, '~' delete
    const char* want;
    int32_t want_caret;
};

TEST_F(MouseKeys, TextEntryInsertsOverwritesAndDeletes)
{
    const text_case rows[] = {
        {"abc", 3, 0, 3, "x", "abc", 3},    // overwrite, full, caret at the end: ignored
        {"abc", 3, 0, 3, "<<<x", "xbc", 1}, // three lefts, then it replaces the first
        {"abc", 3, 1, 0, "x", "xab", 1},    // insert into a full text loses its last character
        {"abc", 3, 1, 1, "xy", "axy", 3},
        {"ab", 3, 1, 2, "cd", "abc", 3},  // the caret reaches max_length: the rest is ignored
        {"ab", 5, 0, 2, "cd", "abcd", 4}, // overwrite at the end extends
        {"abc", 5, 0, 0, "#", "abc", 0},  // backspace at 0
        {"abc", 5, 0, 3, "~", "abc", 3},  // delete at the end
        {"abc", 5, 0, 2, "#", "ac", 1},
        {"abc", 5, 0, 1, "~", "ac", 1},
        {"abc", 5, 1, 0, "<>>>>", "abc", 3}, // the caret stays within the text
        {"ab", 5, 1, 1, "\x01\x7f", "a", 1}, // a control code is ignored, 127 deletes
    };
    for (const text_case& r : rows) {
        char buffer[8] = {};
        strcpy(buffer, r.start);
        text_option t = {"Name", r.max_length, buffer, r.caret, r.insert, UI_RECT_NONE};
        for (const char* k = r.keys; *k; k++) {
            int32_t key = (unsigned char)*k;
            if (*k == '<')
                key = KEY_LEFT;
            else if (*k == '>')
                key = KEY_RIGHT;
            else if (*k == '#')
                key = UI_KEY_BACKSPACE;
            else if (*k == '~')
                key = UI_KEY_DELETE;
            ui_text_key(&t, key);
        }
        EXPECT_STREQ(buffer, r.want) << r.start << " keys " << r.keys;
        EXPECT_EQ(t.caret, r.want_caret) << r.start << " keys " << r.keys;
        EXPECT_EQ(buffer[r.max_length], 0) << "the terminator stays";
    }
    char buffer[4] = "abc";
    text_option t = {"N", 3, buffer, 0, 1, UI_RECT_NONE};
    ui_text_key(&t, 300); // above 255
    EXPECT_STREQ(buffer, "abc");
}

} // namespace
