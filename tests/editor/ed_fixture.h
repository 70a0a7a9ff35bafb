// The editor on an in-memory ground: a small terrain whose heights come from a function, a viewport
// in which one window pixel is one map unit (Zoom 0, the window as high as the field), no track folder.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "common/globals.h"
#include "editor/ed.h"
#include "editor/ed_panel.h"
#include "game/ui.h"
#include "world/ter.h"
#include "world/ter_fixture.h"
#include "world/track.h"

// Gives an editor test its own terrain and puts the editor's globals back afterwards. The member
// initialisers copy the globals while the fixture is built, so a derived SetUp can change them
// freely. make() fills the ground, points the globals at it and starts the editor, so it has to
// run before a test uses ed_state. TearDown stops the editor first and then restores the copies; a
// derived TearDown calls it last.
class EditorGround : public ::testing::Test {
protected:
    // Declared before ground, which takes its pointer: members are built in this order and
    // destroyed in reverse.
    std::unique_ptr<terrain> record{new terrain{}};
    ground_fixture ground{record.get()};
    terrain* saved_terrain = current_terrain;
    pixel_size saved_viewport = viewport;
    int32_t saved_mouse[2] = {mouse_position[0], mouse_position[1]};
    char* saved_dir = track_dir;
    number_option saved_sliders[9] = {ed_tile_slider,        ed_zoom_slider,          ed_radius_slider,
                                      ed_focus_slider,       ed_strength_slider,      ed_height_slider,
                                      ed_granularity_slider, ed_decal_spacing_slider, ed_billboard_spacing_slider};
    int32_t saved_submode = ed_submode_choice.index;
    bool editing = false;

    // Level 3: 17 x 17 vertices 4 units apart, a field of 64 units.
    void make(const std::function<float(int32_t, int32_t)>& height, int32_t level = 3, float cell = 4)
    {
        ground.make(level, cell, height);
        current_terrain = record.get();
        track_dir = nullptr;
        const int32_t field = (int32_t)record->field_size;
        viewport = {field, field};
        ed_zoom_slider.value = 0;
        ed_init(nullptr, record.get());
        editing = true;
    }
    void TearDown() override
    {
        // A test that never called make() has no editor to stop.
        if (editing) ed_shutdown();
        current_terrain = saved_terrain;
        viewport = saved_viewport;
        mouse_position[0] = saved_mouse[0];
        mouse_position[1] = saved_mouse[1];
        track_dir = saved_dir;
        // Same order as saved_sliders: a pair out of step would give one slider another's value.
        number_option* sliders[9] = {&ed_tile_slider,        &ed_zoom_slider,          &ed_radius_slider,
                                     &ed_focus_slider,       &ed_strength_slider,      &ed_height_slider,
                                     &ed_granularity_slider, &ed_decal_spacing_slider, &ed_billboard_spacing_slider};
        for (int i = 0; i < 9; i++) *sliders[i] = saved_sliders[i];
        ed_submode_choice.index = saved_submode;
    }
    terrain* t() { return record.get(); }
    float& h(int32_t x, int32_t z) { return ground.at(x, z); }
    // Stored row by row: vertex (8, 8) with a side of 17 is entry 8 * 17 + 8 = 144.
    float committed(int32_t x, int32_t z) const { return ed_state.committed_heights[(size_t)z * record->side + x]; }
    static void mouse_at(float x, float z)
    {
        mouse_position[0] = (int32_t)x;
        mouse_position[1] = (int32_t)z;
    }
    // A gradient with the given axis and profile, selected.
    static gradient* add_gradient(float x0, float z0, float x1, float z1, std::initializer_list<profile_point> points,
                                  std::initializer_list<uint8_t> types)
    {
        ed_gradient_new();
        // Growing the gradient list can move it, so the pointer is good only until another
        // gradient is added.
        gradient* g = ed_selected_gradient();
        g->x0 = x0;
        g->z0 = z0;
        g->x1 = x1;
        g->z1 = z1;
        // The new profile replaces whatever is there. types needs at least as many entries as
        // points, since the loop does not check its end.
        g->points.count = g->types.count = 0;
        auto type = types.begin();
        for (const profile_point& p : points) ed_profile_append(g, p.t, p.h, *type++);
        return g;
    }
};
