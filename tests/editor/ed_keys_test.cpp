// The editor's keys and mouse buttons, and the undo ring read back.
#include <gtest/gtest.h>

#include <vector>

#include "ed_fixture.h"
#include "editor/ed_brush.h"
#include "editor/ed_keys.h"
#include "platform/vexa.h"

namespace {

// Feeds presses and releases to ed_key_event, runs ed_update as one step of the main loop, and
// reads the outcome from ed_state and the ground. SetUp binds the menu keys the tests press,
// builds a sloping ground and puts the mouse on the map at its centre. A return of 1 means the
// editor used the key, 0 that the main loop may have it. TearDown restores the bindings before the
// base fixture stops the editor.
class Keys : public EditorGround {
protected:
    int32_t saved_keys[MENU_KEY_COUNT];
    void SetUp() override
    {
        for (int i = 0; i < MENU_KEY_COUNT; i++) saved_keys[i] = menu_keys[i];
        menu_keys[MENU_KEY_CURSOR_LEFT] = VEXA_MOUSE_LEFT;
        menu_keys[MENU_KEY_CURSOR_RIGHT] = VEXA_MOUSE_RIGHT;
        menu_keys[MENU_KEY_LEFT] = 0x1000 + 75;
        menu_keys[MENU_KEY_RIGHT] = 0x1000 + 77;
        menu_keys[MENU_KEY_UP] = 0x1000 + 72;
        menu_keys[MENU_KEY_DOWN] = 0x1000 + 80;
        make([](int32_t c, int32_t r) { return 0.25f * c + 0.5f * r; });
        // With a rect left under the mouse, a press would go to the panel and no stroke would
        // start.
        for (ui_rect* r : {&ed_dummy_button.rect, &ed_radius_slider.rect}) *r = UI_RECT_NONE;
        mouse_at(32, 32);
        // No test puts the mouse at x = -1, so a hit remembered for an earlier position cannot
        // pass for the current one.
        panel_hit_mouse[0] = -1;
    }
    void TearDown() override
    {
        for (int i = 0; i < MENU_KEY_COUNT; i++) menu_keys[i] = saved_keys[i];
        // The base fixture restores the sliders but not this button.
        ed_dummy_button.rect = UI_RECT_NONE;
        EditorGround::TearDown();
    }
    static int32_t key(int32_t code, int32_t pressed = 1) { return ed_key_event(code, pressed); }
    void raise_stroke()
    {
        key(VEXA_MOUSE_LEFT, 1);
        // The brush works in the update, between press and release.
        ed_update();
        key(VEXA_MOUSE_LEFT, 0);
    }
};

TEST_F(Keys, TabIsTheMainLoopsAndLeavesTheStatus)
{
    ed_state.status = "OK";
    EXPECT_EQ(key(9), 0);
    EXPECT_STREQ(ed_state.status, "OK");
    EXPECT_EQ(key('q'), 0); // no key of the editor
    EXPECT_STREQ(ed_state.status, "Pressed 0x71 ('q')");
    // A fresh editor holds one ground, the starting one, so there is nothing to go back to.
    key(8);
    EXPECT_STREQ(ed_state.status, "No more undo levels!");
    key(0x1000 + 30);
    EXPECT_STREQ(ed_state.status, "No more undo levels!"); // not a character: no echo
}

TEST_F(Keys, ZoomAndStrengthStopAtTheirEnds)
{
    ed_zoom_slider.value = 7;
    for (int i = 0; i < 5; i++) EXPECT_EQ(key('='), 1);
    EXPECT_EQ(ed_zoom_slider.value, 8);
    // From 8 to -3 is 11 units: 40 presses get there only if a step is at least 0.275.
    for (int i = 0; i < 40; i++) key('-');
    EXPECT_EQ(ed_zoom_slider.value, -3);
    ed_strength_slider.value = 4.875;
    key(']');
    EXPECT_EQ(ed_strength_slider.value, 5);
    ed_strength_slider.value = -4.9;
    key('[');
    EXPECT_EQ(ed_strength_slider.value, -5);
}

TEST_F(Keys, ArrowsScrollAQuarterOfTheWindowHeight)
{
    ed_zoom_slider.value = 1; // the window shows 32 units: a step of 8
    const ed_point c = ed_state.view_centre;
    EXPECT_EQ(key(menu_keys[MENU_KEY_RIGHT]), 1);
    EXPECT_EQ(key(menu_keys[MENU_KEY_DOWN]), 1);
    EXPECT_EQ(key(menu_keys[MENU_KEY_DOWN], 0), 0); // releases do nothing
    // One press each way gives 8; a release that scrolled as well would make z 16.
    EXPECT_FLOAT_EQ(ed_state.view_centre.x, c.x + 8);
    EXPECT_FLOAT_EQ(ed_state.view_centre.z, c.z + 8);
    key(menu_keys[MENU_KEY_LEFT]);
    key(menu_keys[MENU_KEY_UP]);
    EXPECT_FLOAT_EQ(ed_state.view_centre.x, c.x);
    EXPECT_FLOAT_EQ(ed_state.view_centre.z, c.z);
}

TEST_F(Keys, EightCommitsGiveSevenUndosEachBringingThePreviousGroundBack)
{
    std::vector<std::vector<float>> grounds = {ground.heights};
    ed_radius_slider.value = 10;
    ed_strength_slider.value = 0;
    for (int i = 0; i < 8; i++) {
        // The strokes run from x = 8 to x = 50, 6 apart, so with radius 10 each overlaps the one
        // before.
        mouse_at(8.0f + 6 * i, 30);
        raise_stroke(); // committed at the release
        grounds.push_back(ground.heights);
    }
    // The start and eight commits make nine grounds, but the ring holds eight: grounds[0] has
    // dropped out.
    EXPECT_EQ(ed_state.undo_held, 8);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(key(8), 1);
        EXPECT_STREQ(ed_state.status, "Undo!");
        // The first undo brings back grounds[7], the seventh grounds[1].
        EXPECT_EQ(ground.heights, grounds[7 - i]) << i;
        // The committed copy must go back too: gradient heights taken from the terrain are read
        // from it.
        for (size_t k = 0; k < ground.heights.size(); k++) ASSERT_EQ(ed_state.committed_heights[k], ground.heights[k]);
    }
    key(8);
    EXPECT_STREQ(ed_state.status, "No more undo levels!");
    EXPECT_EQ(ground.heights, grounds[1]);
}

TEST_F(Keys, UndoRemovesExactlyThePendingStrokeAndNothingWhileLocked)
{
    const std::vector<float> before = ground.heights;
    const std::vector<uint8_t> colours = ground.colours;
    ed_state.tool = ED_TOOL_GRADIENT_LINEAR_ADD; // its release does not commit
    // Height 3 at both ends makes a level profile, so the stroke changes the sloping ground.
    add_gradient(0, 0, 64, 0, {{0, 3}, {64, 3}}, {0, 0});
    key(VEXA_MOUSE_LEFT, 1);
    ed_update();
    key(VEXA_MOUSE_LEFT, 0);
    ASSERT_NE(ground.heights, before);
    EXPECT_EQ(ed_state.pending, 1);
    const int32_t version = t()->height_version;
    key(8);
    EXPECT_STREQ(ed_state.status, "Undo!");
    // Compared exactly: the old heights have to come back bit for bit, not by subtracting the
    // stroke, which could leave rounding errors.
    EXPECT_EQ(ground.heights, before);
    EXPECT_EQ(ground.colours, colours);
    // One undo counts as one change of the heights.
    EXPECT_EQ(t()->height_version, version + 1);

    key(VEXA_MOUSE_LEFT, 1);
    ed_update();
    key(VEXA_MOUSE_LEFT, 0);
    const std::vector<float> stroked = ground.heights;
    // Set only after the stroke, so that there is a pending change the undo has to refuse.
    t()->locked = 1;
    key(8);
    EXPECT_EQ(ground.heights, stroked);
    EXPECT_STRNE(ed_state.status, "Undo!");
}

TEST_F(Keys, TheLeftButtonStrokesOnTheMapAndHoldsAWidgetOnThePanel)
{
    ed_state.pending = 1; // a Raise press commits first
    EXPECT_EQ(key(VEXA_MOUSE_LEFT, 1), 1);
    EXPECT_EQ(ed_state.drag, 1);
    // One ground is held from the start, and the commit adds the second.
    EXPECT_EQ(ed_state.undo_held, 2);
    EXPECT_EQ(ed_state.brush_counter, 0);
    EXPECT_EQ(key(VEXA_MOUSE_LEFT, 0), 1);
    EXPECT_EQ(ed_state.drag, 0);

    ed_radius_slider.rect = {0, 0, 20, 20};
    mouse_at(10, 10);
    EXPECT_EQ(key(VEXA_MOUSE_LEFT, 1), 0); // the main loop may see a press on the panel too
    // A panel drag keeps the widget's number in drag itself, above ED_DRAG_PANEL; a plain 1 is a
    // stroke on the map.
    EXPECT_EQ(ed_state.drag, (int32_t)ED_DRAG_PANEL + (int32_t)ED_HIT_RADIUS);
    EXPECT_EQ(key('5'), 1); // over the panel a digit goes to the widget, not to the tools
    EXPECT_EQ(ed_state.tool, ED_TOOL_RAISE);
    EXPECT_EQ(key(8), 1);
    EXPECT_STRNE(ed_state.status, "No more undo levels!");
    key(VEXA_MOUSE_LEFT, 0);
    ed_radius_slider.rect = UI_RECT_NONE;
}

TEST_F(Keys, AClickWithinOneStepStillRaisesTheGroundOnce)
{
    // Vertex (8, 8) lies at 8 * 4 = 32 units both ways, right under the mouse.
    const float before = h(8, 8);
    key(VEXA_MOUSE_LEFT, 1);
    key(VEXA_MOUSE_LEFT, 0); // no step between press and release
    EXPECT_FLOAT_EQ(h(8, 8), before + 8);
    EXPECT_EQ(ed_state.pending, 0); // and the release committed it
    // A later step must not raise it again: the release has used up the click.
    ed_update();
    EXPECT_FLOAT_EQ(h(8, 8), before + 8);
}

TEST_F(Keys, DigitsPickToolsAndTheRightButtonPans)
{
    struct Case {
        char digit;
        int32_t tool;
    };
    // The tool is not the digit plus a fixed number: 1 gives 2, but 2 gives 4 and 9 gives 11.
    for (Case c : {Case{'1', 2}, Case{'2', 4}, Case{'3', 5}, Case{'6', 8}, Case{'9', 11}}) {
        EXPECT_EQ(key(c.digit), 1);
        EXPECT_EQ(ed_state.tool, c.tool);
    }
    mouse_at(40, 40);
    EXPECT_EQ(key(VEXA_MOUSE_RIGHT, 1), 1);
    const ed_point c = ed_state.view_centre;
    mouse_at(30, 35); // the map follows the mouse
    ed_update();
    // The mouse went 10 pixels left and 5 up, so the centre moves 10 and 5 units the other way.
    EXPECT_FLOAT_EQ(ed_state.view_centre.x, c.x + 10);
    EXPECT_FLOAT_EQ(ed_state.view_centre.z, c.z + 5);
    key(VEXA_MOUSE_RIGHT, 0);
    mouse_at(0, 0);
    ed_update();
    // A pan still held would have taken the centre to c.x + 40.
    EXPECT_FLOAT_EQ(ed_state.view_centre.x, c.x + 10);
}

} // namespace
