// The object tools on an in-memory ground: gradients, timing gates, billboards, statues and decals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ed_fixture.h"
#include "editor/ed_brush.h"
#include "editor/ed_objects.h"
#include "services/mem.h"
#include "world/billboard.h"
#include "world/statue.h"
#include "world/ter_decal.h"

namespace {

class Objects : public EditorGround {
protected:
    timing_gate gate_list[2] = {};
    timing_gate* saved_gates = gates;
    int32_t saved_gate_count = gate_count;
    int32_t saved_first_billboard = first_editable_billboard;
    int32_t saved_first_statue = first_editable_statue;
    void SetUp() override
    {
        make([](int32_t, int32_t) { return 0.0f; });
        gate_list[0] = {{10, 0, 10}, {0, 0, 1}, 5, 0};
        gate_list[1] = {{40, 0, 20}, {1, 0, 0}, 3, 0};
        gates = gate_list;
        gate_count = 2;
        track_billboards_create();
        first_editable_billboard = 0;
        first_editable_statue = 0;
        ed_orientation_choice.index = 0;
        ed_hide_different_choice.index = 0;
    }
    void TearDown() override
    {
        gates = saved_gates;
        gate_count = saved_gate_count;
        track_billboards_free();
        track_statues_free();
        first_editable_billboard = saved_first_billboard;
        first_editable_statue = saved_first_statue;
        for (grow_array* a : {&t()->decals, &t()->decal_merge[0], &t()->decal_merge[1]}) {
            std::free(a->data);
            *a = {};
        }
        for (grow_array& a : t()->decal_grid) {
            std::free(a.data);
            a = {};
        }
        ed_orientation_choice.index = 2;
        ed_hide_different_choice.index = 0;
        EditorGround::TearDown();
    }
    void press(int32_t tool, float x, float z)
    {
        ed_state.tool = tool;
        mouse_at(x, z);
        ed_state.drag = 1;
        ed_object_press(tool);
    }
    void drag_to(float x, float z)
    {
        mouse_at(x, z);
        ed_update();
    }
    static billboard& board(int32_t i) { return ((billboard*)billboards.data)[i]; }
    static statue& stat(int32_t i) { return *track_statue(i); }
};

TEST_F(Objects, ThePickRadiusIsAHundredthOfTheShownHeightButAtLeastOneUnit)
{
    struct Case {
        float field;
        double zoom;
        float radius;
    };
    for (Case c : {Case{64, 0, 1}, Case{1024, 0, 10.24f}, Case{1024, 2, 2.56f}, Case{1024, 8, 1}}) {
        t()->field_size = c.field;
        ed_zoom_slider.value = c.zoom;
        EXPECT_FLOAT_EQ(ed_pick_radius(), c.radius) << c.field << " " << c.zoom;
    }
    t()->field_size = 64;
    ed_zoom_slider.value = 0;
}

TEST_F(Objects, AShapedGradientTurnsAtItsLengthAndAFlatOneStretches)
{
    gradient* g = add_gradient(10, 10, 30, 10, {{0, 0}, {8, 3}, {20, 0}}, {0, 0, 0});
    press(ED_TOOL_GRADIENT_PLACEMENT, 30, 10); // the end
    EXPECT_EQ(ed_state.drag_mode, 2);
    drag_to(10, 40);
    EXPECT_FLOAT_EQ(g->x1, 10);
    EXPECT_FLOAT_EQ(g->z1, 30); // still 20 long, pointing at the mouse
    drag_to(10, 10);            // onto its own start: no direction, nothing undefined stored
    EXPECT_TRUE(std::isfinite(g->x1) && std::isfinite(g->z1));
    ed_stroke_end();
    press(ED_TOOL_GRADIENT_PLACEMENT, 10, 10); // the start moves the whole shaped gradient
    drag_to(15, 12);
    EXPECT_FLOAT_EQ(g->x0, 15);
    EXPECT_FLOAT_EQ(g->z0, 12);
    EXPECT_FLOAT_EQ(g->x1, 15);
    EXPECT_FLOAT_EQ(g->z1, 32);
    ed_stroke_end();

    gradient* f = add_gradient(40, 40, 50, 40, {{0, 0}, {10, 0}}, {0, 0});
    press(ED_TOOL_GRADIENT_PLACEMENT, 50, 40);
    drag_to(40, 10); // a flat gradient's end goes where it is dragged
    EXPECT_FLOAT_EQ(f->x1, 40);
    EXPECT_FLOAT_EQ(f->z1, 10);
    ed_stroke_end(); // and the release stretches the flat profile over the new length
    EXPECT_FLOAT_EQ(((profile_point*)f->points.data)[1].t, 30);

    press(ED_TOOL_GRADIENT_PLACEMENT, 15, 12); // another gradient's start selects it
    EXPECT_EQ(ed_state.selected_gradient, 0);
    EXPECT_EQ(ed_state.drag_mode, 0);
}

TEST_F(Objects, GradientEditSplitsSegmentsSnapsToTheGrainAndDropsAPointOntoItsNeighbour)
{
    gradient* g = add_gradient(10, 40, 40, 40, {{0, 0}, {10, 5}, {20, 0}}, {1, 0, 0});
    auto pt = [&](int32_t i) { return ((profile_point*)g->points.data)[i]; };
    press(ED_TOOL_GRADIENT_EDIT, 14, 38); // between points 0 and 1: a new point (4, 2) splits the Curve
    ASSERT_EQ(g->points.count, 4);
    EXPECT_EQ(ed_state.selected_point, 1);
    EXPECT_EQ(pt(1).t, 4);
    EXPECT_EQ(pt(1).h, 2);
    EXPECT_EQ(((uint8_t*)g->types.data)[0], 1);
    EXPECT_EQ(((uint8_t*)g->types.data)[1], 1);
    EXPECT_EQ(ed_segment_type_choice.index, 1);

    // Fractions of a unit need a finer window: 100 pixels to the unit, for these two drags.
    auto edit_at = [&](gradient*, float t) {
        viewport = {6400, 6400};
        mouse_position[0] = (int32_t)std::lround((10 + t - 32) * 100 + 3200);
        mouse_position[1] = (int32_t)std::lround((38 - 32) * 100 + 3200);
        ed_update();
        viewport = {64, 64};
    };
    ed_granularity_slider.value = 0.25;
    struct Case {
        float t, snapped;
    };
    for (Case c : {Case{3.1f, 3.0f}, Case{3.13f, 3.25f}}) {
        edit_at(g, c.t);
        EXPECT_FLOAT_EQ(pt(1).t, c.snapped) << c.t;
    }
    ed_granularity_slider.value = 0;
    drag_to(20, 38); // exactly onto point 2's t: point 1 goes
    EXPECT_EQ(g->points.count, 3);
    EXPECT_EQ(ed_state.selected_point, -1);
    EXPECT_EQ(ed_state.drag_mode, 0);
    EXPECT_EQ(pt(1).t, 10);

    press(ED_TOOL_GRADIENT_EDIT, 10, 40); // the first point: only its height follows
    EXPECT_EQ(ed_state.selected_point, 0);
    drag_to(15, 33);
    EXPECT_EQ(pt(0).t, 0);
    EXPECT_EQ(pt(0).h, 7);
}

TEST_F(Objects, GatesMoveByTheirPositionAndAimByTheirHandle)
{
    press(ED_TOOL_TIMING_GATE, 40, 20);
    EXPECT_EQ(ed_state.selected_gate, 1);
    EXPECT_EQ(ed_state.drag_mode, 1);
    drag_to(42, 25);
    EXPECT_EQ(gates[1].position[0], 42);
    EXPECT_EQ(gates[1].position[2], 25);
    ed_stroke_end();
    press(ED_TOOL_TIMING_GATE, 10, 15); // gate 0's handle, its radius along its direction
    EXPECT_EQ(ed_state.selected_gate, 0);
    EXPECT_EQ(ed_state.drag_mode, 2);
    drag_to(16, 18);
    EXPECT_FLOAT_EQ(gates[0].direction[0], 6);
    EXPECT_FLOAT_EQ(gates[0].direction[2], 8);
    EXPECT_FLOAT_EQ(gates[0].radius, 10);
    drag_to(10, 10); // aimed onto its own position: ignored
    EXPECT_FLOAT_EQ(gates[0].radius, 10);
    EXPECT_FLOAT_EQ(gates[0].direction[0], 6);
    t()->locked = 1;
    drag_to(30, 30);
    EXPECT_FLOAT_EQ(gates[0].direction[0], 6);
    ed_stroke_end();
    press(ED_TOOL_TIMING_GATE, 60, 60);
    EXPECT_EQ(ed_state.selected_gate, -1);
}

TEST_F(Objects, APressOnEmptyGroundPlacesACopyAndTheDragLaysAChain)
{
    const int32_t first = track_billboard_add(10, 1, 10, 2, 1, nullptr);
    board(first).colour[0] = 7;
    ed_billboard_spacing_slider.value = 2; // copies 4 units apart
    press(ED_TOOL_BILLBOARDS, 10, 10);     // picks it
    EXPECT_EQ(ed_state.picked_billboard, first);
    EXPECT_EQ(ed_state.last_billboard, -1);
    drag_to(30, 10); // after a pick nothing is painted
    EXPECT_EQ(billboards.count, 1);
    ed_stroke_end();
    press(ED_TOOL_BILLBOARDS, 20, 10); // empty ground: one copy
    ASSERT_EQ(billboards.count, 2);
    EXPECT_EQ(board(1).position[0], 20);
    EXPECT_EQ(board(1).y_offset, 1);
    EXPECT_EQ(board(1).colour[0], 7);
    for (int x = 21; x <= 30; x++) drag_to((float)x, 10);
    // A copy once the mouse is no longer within 4 of the last one: at 24 and 28.
    ASSERT_EQ(billboards.count, 4);
    EXPECT_EQ(board(2).position[0], 24);
    EXPECT_EQ(board(3).position[0], 28);
    ed_stroke_end();
    mouse_at(24, 10);
    EXPECT_EQ(ed_object_key(ED_TOOL_BILLBOARDS, 'x'), 1);
    EXPECT_EQ(billboards.count, 3);
    first_editable_billboard = 3; // the pool and the flaggers are not the editor's to delete
    mouse_at(10, 10);
    ed_object_key(ED_TOOL_BILLBOARDS, 127);
    EXPECT_EQ(billboards.count, 3);
}

TEST_F(Objects, StatuesMoveTurnStackAndGo)
{
    track_statue_add(20, 0, 20, 0, nullptr, nullptr, nullptr);
    track_statue_add(40, 0, 40, 4.712389f, nullptr, nullptr, nullptr); // faces the camera
    press(ED_TOOL_STATUES, 20, 20);
    EXPECT_EQ(ed_state.selected_statue, 0);
    drag_to(25, 22);
    EXPECT_EQ(stat(0).position[0], 25);
    EXPECT_EQ(stat(0).position[2], 22);
    ed_stroke_end();
    press(ED_TOOL_STATUES, 25, 18); // the turn handle, 4 units behind along the heading
    EXPECT_EQ(ed_state.drag_mode, 2);
    drag_to(35, 22);
    EXPECT_FLOAT_EQ(stat(0).heading, std::atan2(-10.0f, 0.0f));
    ed_stroke_end();
    press(ED_TOOL_STATUES, 44, 40); // its handle
    EXPECT_EQ(ed_state.selected_statue, 1);
    EXPECT_EQ(ed_state.drag_mode, 2);
    drag_to(50, 50);
    EXPECT_FLOAT_EQ(stat(1).heading, 4.712389f);
    ed_stroke_end();

    press(ED_TOOL_STATUES, 25, 22);
    mouse_at(5, 5);
    for (int i = 0; i < 3; i++) EXPECT_EQ(ed_object_key(ED_TOOL_STATUES, 'd'), 1);
    ASSERT_EQ(statues.count, 5);
    for (int i = 2; i < 5; i++) EXPECT_EQ(stat(i).position[0], 5);
    EXPECT_EQ(ed_state.selected_statue, 0);
    ed_object_key(ED_TOOL_STATUES, 'x');
    EXPECT_EQ(statues.count, 4);
    t()->locked = 1;
    ed_object_key(ED_TOOL_STATUES, 'x');
    ed_object_key(ED_TOOL_STATUES, 'd');
    EXPECT_EQ(statues.count, 4);
}

class Decals : public Objects {
protected:
    uint8_t pixels_a = 0, pixels_b = 0;
    void SetUp() override
    {
        Objects::SetUp();
        mem_array_create(&t()->decals, sizeof(decal));
        add(10, 10, &pixels_a);
        add(20, 10, &pixels_b);
        add(30, 10, &pixels_a);
        add(40, 10, &pixels_b);
        ter_decal_grid_rebuild(t());
    }
    void add(float x, float z, uint8_t* pixels)
    {
        decal d = {};
        d.pixels = pixels;
        d.x = x;
        d.z = z;
        d.size = 4;
        d.aspect = 1;
        d.angle = 0.5f;
        d.sine = std::sin(0.5f);
        d.cosine = std::cos(0.5f);
        vexa_array_push(&t()->decals, &d);
    }
    decal& at(int32_t i) { return ((decal*)t()->decals.data)[i]; }
    int32_t count() { return t()->decals.count; }
};

TEST_F(Decals, APressOnEmptyGroundPaintsACopyAndTheDragAChainAtTheSpacing)
{
    ed_decal_spacing_slider.value = 0.75; // 3 units for size 4
    ed_state.selected_decal = 0;
    press(ED_TOOL_DECALS, 10, 30);
    ASSERT_EQ(count(), 5);
    EXPECT_EQ(ed_state.selected_decal, 4);
    EXPECT_EQ(at(4).angle, 0.5f); // "Copy" keeps the angle
    EXPECT_EQ(at(4).pixels, &pixels_a);
    for (int x = 11; x <= 17; x++) drag_to((float)x, 30);
    ASSERT_EQ(count(), 6); // once more than 3 from the newest copy: at 14, then 17 is only 3 on
    EXPECT_EQ(at(5).x, 14);
    ed_orientation_choice.index = 2; // "Flow": pointing back at the decal it follows
    drag_to(21, 30);
    ASSERT_EQ(count(), 7);
    EXPECT_FLOAT_EQ(at(6).angle, std::atan2(14.0f - 21.0f, 0.0f));
}

TEST_F(Decals, DeletingAmongHiddenTexturesKeepsTheOthersAndTheSelectionFollowsItsTexture)
{
    ed_hide_different_choice.index = 1;
    ed_state.selected_decal = 2; // texture a
    mouse_at(25, 10);
    EXPECT_EQ(ed_object_key(ED_TOOL_DECALS, 'X'), 1); // within 50: every a, no b
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(at(0).pixels, &pixels_b);
    EXPECT_EQ(at(1).pixels, &pixels_b);
    EXPECT_EQ(ed_state.selected_decal, 1); // no a left: the last decal

    ed_hide_different_choice.index = 0;
    add(60, 10, &pixels_b);
    add(70, 10, &pixels_a);
    ed_state.selected_decal = 0;
    mouse_at(20, 10);
    ed_decal_delete_near(0); // the one under the pick circle, which was selected
    ASSERT_EQ(count(), 3);
    EXPECT_EQ(ed_state.selected_decal, 1); // the last of its texture b
    EXPECT_EQ(at(1).x, 60);
}

TEST_F(Decals, MovesAndTurnsAndStepCopiesEndToEnd)
{
    press(ED_TOOL_DECALS, 20, 10);
    EXPECT_EQ(ed_state.selected_decal, 1);
    EXPECT_EQ(ed_state.drag_mode, 1);
    drag_to(22, 12);
    EXPECT_EQ(at(1).x, 22);
    EXPECT_EQ(at(1).z, 12);
    ed_stroke_end();
    ed_orientation_choice.index = 3; // "Flow2" with "d": end to end
    ed_decal_spacing_slider.value = 1;
    mouse_at(22, 30);
    EXPECT_EQ(ed_object_key(ED_TOOL_DECALS, 'd'), 1);
    ASSERT_EQ(count(), 5);
    const decal& d = at(1);
    const decal& n = at(4);
    const float bx = d.x - d.sine * 2, bz = d.z - d.cosine * 2; // back end of the first
    EXPECT_NEAR(n.x + n.sine * 2, bx, 1e-4);                    // front end of the copy
    EXPECT_NEAR(n.z + n.cosine * 2, bz, 1e-4);
    mouse_at(n.x, n.z); // exactly on the selected decal: a step has no direction, nothing undefined
    ed_orientation_choice.index = 0;
    ed_decal_place(1);
    EXPECT_TRUE(std::isfinite(at(count() - 1).x));
}

} // namespace
