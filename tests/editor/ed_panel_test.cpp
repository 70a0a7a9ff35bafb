// Keys and clicks routed to the tool panel's widgets.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ed_fixture.h"
#include "world/billboard.h"

namespace {

// Drives the tool panel without drawing it: press() names the widget under the mouse by setting
// panel_hit, then hands the key to ed_panel_event, which acts on that widget. Tools are pressed by
// their tool number, which doubles as their hit number. The last test goes the other way and lets
// ed_panel_hit_refresh find the hit from the rects and the mouse. The results show in ed_state,
// the sliders and choices, the gradients and the billboards.
class Panel : public EditorGround {
protected:
    int32_t saved_keys[MENU_KEY_COUNT];
    int32_t saved_tool_hit = panel_hit;
    void SetUp() override
    {
        for (int i = 0; i < MENU_KEY_COUNT; i++) saved_keys[i] = menu_keys[i];
        menu_keys[MENU_KEY_LEFT] = 0x1000 + 75;
        menu_keys[MENU_KEY_RIGHT] = 0x1000 + 77;
        // A plane rising 0.125 per unit along x and 0.25 along z, so expected heights can be
        // worked out by hand.
        make([](int32_t c, int32_t r) { return 0.5f * c + r; });
    }
    void TearDown() override
    {
        for (int i = 0; i < MENU_KEY_COUNT; i++) menu_keys[i] = saved_keys[i];
        panel_hit = saved_tool_hit;
        EditorGround::TearDown();
    }
    static void press(int32_t hit, int32_t key)
    {
        // Has to come first: the event takes its widget from panel_hit.
        panel_hit = hit;
        ed_panel_event(key);
    }
};

TEST_F(Panel, AnotherToolCommitsWhatIsPendingAndTheCurrentToolChangesNothing)
{
    // Set by hand in place of a stroke, so that a commit shows as one more ground in undo_held.
    ed_state.pending = 1;
    ed_state.status = "Update needed!";
    press(ED_TOOL_RAISE, UI_KEY_SPACE); // the current tool again
    EXPECT_EQ(ed_state.undo_held, 1);
    EXPECT_STREQ(ed_state.status, "Update needed!");
    press(ED_TOOL_SMUDGE, UI_KEY_SPACE);
    EXPECT_EQ(ed_state.tool, ED_TOOL_SMUDGE);
    EXPECT_EQ(ed_state.undo_held, 2);
    EXPECT_STREQ(ed_state.status, "OK");
    press(ED_TOOL_SNAP, 'q'); // no activation
    EXPECT_EQ(ed_state.tool, ED_TOOL_SMUDGE);
    press(ED_HIT_DUMMY, UI_KEY_SPACE); // the panel's background
    // -1 is no widget at all, and must not be taken for a tool.
    press(-1, UI_KEY_SPACE);
    EXPECT_EQ(ed_state.tool, ED_TOOL_SMUDGE);
    EXPECT_EQ(ed_state.undo_held, 2);
}

TEST_F(Panel, SlidersStepWithinTheirRangeAndChoicesWrap)
{
    ed_radius_slider.value = 126;
    // Only 2 units are left to the end, so the later presses must stop at 128 and not run past it.
    for (int i = 0; i < 4; i++) press(ED_HIT_RADIUS, menu_keys[MENU_KEY_RIGHT]);
    EXPECT_EQ(ed_radius_slider.value, 128);
    ed_zoom_slider.value = -2.75;
    for (int i = 0; i < 4; i++) press(ED_HIT_ZOOM, menu_keys[MENU_KEY_LEFT]);
    EXPECT_EQ(ed_zoom_slider.value, -3);
    const int32_t submode = ed_submode_choice.index;
    // Three presses lead back to the start, whichever submode that was.
    for (int i = 0; i < 3; i++) press(ED_HIT_SUBMODE, UI_KEY_SPACE);
    EXPECT_EQ(ed_submode_choice.index, submode);
}

TEST_F(Panel, SegmentTypeSetsTheSelectedPointsSegment)
{
    gradient* g = add_gradient(0, 0, 10, 0, {{0, 0}, {5, 1}, {10, 0}}, {0, 0, 0});
    ed_segment_type_choice.index = 0;
    // Point 1 owns the segment from t = 5 to t = 10, whose type is entry 1.
    ed_state.selected_point = 1;
    press(ED_HIT_SEGMENT_TYPE, UI_KEY_SPACE);
    EXPECT_EQ(((uint8_t*)g->types.data)[1], ED_SEGMENT_CURVE);
    ed_state.selected_point = 7; // no such point: the choice moves, nothing else
    press(ED_HIT_SEGMENT_TYPE, UI_KEY_SPACE);
    EXPECT_EQ(((uint8_t*)g->types.data)[1], ED_SEGMENT_CURVE);
    // The choice wrapped from 1 back to 0 while the segment kept its Curve.
    EXPECT_EQ(ed_segment_type_choice.index, 0);
    ed_segment_type_choice.index = 0;
}

TEST_F(Panel, HeightPutsThePickedBillboardThatFarAboveTheGround)
{
    const grow_array saved = billboards;
    // The test works on a list of its own. The element size has to be set before the push, which
    // needs it to copy the billboard.
    billboards = {};
    billboards.element_size = sizeof(billboard);
    billboard b = {};
    b.position[0] = 10;
    b.position[1] = 99;
    b.position[2] = 6;
    ASSERT_TRUE(vexa_array_push(&billboards, &b));
    ed_state.picked_billboard = 0;
    ed_height_slider.value = 0;
    // 'q' does not move the slider, yet the event still sets the billboard down: y goes from 99 to
    // the ground, 10 * 0.125 + 6 * 0.25 = 2.75.
    press(ED_HIT_HEIGHT, 'q');
    const billboard* got = (const billboard*)billboards.data;
    EXPECT_FLOAT_EQ(got->position[1], ter_height_at(t(), 10, 6));
    // One slider step is 0.25, so the billboard ends at y = 3.
    press(ED_HIT_HEIGHT, menu_keys[MENU_KEY_RIGHT]);
    EXPECT_FLOAT_EQ(got->y_offset, 0.25f);
    EXPECT_FLOAT_EQ(got->position[1], ter_height_at(t(), 10, 6) + 0.25f);
    // The list holds one billboard, so index 5 is past its end.
    ed_state.picked_billboard = 5; // none: nothing moves
    press(ED_HIT_HEIGHT, menu_keys[MENU_KEY_RIGHT]);
    EXPECT_FLOAT_EQ(got->y_offset, 0.25f);
    std::free(billboards.data);
    billboards = saved;
}

TEST_F(Panel, TheGradientButtonsBuildCopyAndFlatten)
{
    press(ED_HIT_COPY_GRADIENT, UI_KEY_SPACE);
    EXPECT_STREQ(ed_state.status, "No gradient selected");
    press(ED_HIT_NEW_GRADIENT, UI_KEY_SPACE);
    press(ED_HIT_COPY_GRADIENT, UI_KEY_SPACE);
    EXPECT_EQ(ed_state.gradients.count, 2);
    press(ED_HIT_SET_FROM_TERRAIN, UI_KEY_SPACE); // the sloping ground: no longer flat
    // Fetched after the copy, since adding a gradient can move the list.
    gradient* g = ed_selected_gradient();
    EXPECT_NE(((profile_point*)g->points.data)[0].h, 0);
    press(ED_HIT_FLATTEN, UI_KEY_SPACE);
    EXPECT_EQ(g->points.count, 2);
    EXPECT_EQ(((profile_point*)g->points.data)[0].h, 0);
    EXPECT_EQ(((profile_point*)g->points.data)[1].t, 50);
}

TEST_F(Panel, TheHitListEndsWithThePanelBackground)
{
    for (int32_t i = 0; i < ED_PANEL_HITS; i++) EXPECT_NE(ed_panel_hits[i], nullptr) << i;
    // One entry beyond the widgets, a null closes the list.
    EXPECT_EQ(ed_panel_hits[ED_PANEL_HITS], nullptr);
    // A widget's number is its index in the list; if the two orders differed, a click would reach
    // the wrong widget.
    EXPECT_EQ(ed_panel_hits[ED_HIT_DUMMY], &ed_dummy_button.rect);
    EXPECT_EQ(ed_panel_hits[ED_HIT_TILE], &ed_tile_slider.rect);
    EXPECT_EQ(ed_panel_hits[ED_HIT_DECAL_SPACING], &ed_decal_spacing_slider.rect);
    // A widget drawn over the background wins; the background alone still counts as the panel.
    ed_dummy_button.rect = {0, 0, 100, 600};
    // Left, top, right, bottom: the slider covers y from 200 to 220, so y = 210 lies in both rects
    // and y = 400 in the background alone.
    ed_radius_slider.rect = {0, 200, 100, 220};
    mouse_at(50, 210);
    panel_hit_mouse[0] = -1;
    ed_panel_hit_refresh();
    EXPECT_EQ(panel_hit, ED_HIT_RADIUS);
    mouse_at(50, 400);
    ed_panel_hit_refresh();
    EXPECT_EQ(panel_hit, ED_HIT_DUMMY);
    mouse_at(300, 400);
    ed_panel_hit_refresh();
    EXPECT_EQ(panel_hit, -1);
    // The base fixture does not restore the button, so a rect left here would catch clicks in
    // later tests.
    ed_dummy_button.rect = ed_radius_slider.rect = UI_RECT_NONE;
}

} // namespace
