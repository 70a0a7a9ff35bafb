// The editor's tool panel: 16 tool buttons, the settings the tools read, the action buttons, the
// hit-test list every click and key over the panel goes through, and Save. The widgets keep their
// values for the whole run (not written to the configuration).
#pragma once
#include <cstdint>

#include "common/option.h"
#include "game/ui.h"

enum : int32_t {
    ED_TOOL_RAISE,
    ED_TOOL_LOWER,
    ED_TOOL_SMOOTH,
    ED_TOOL_SMUDGE,
    ED_TOOL_SNAP,
    ED_TOOL_GRADIENT_LINEAR_PAINT,
    ED_TOOL_GRADIENT_LINEAR_ADD,
    ED_TOOL_GRADIENT_RADIAL_PAINT,
    ED_TOOL_GRADIENT_RADIAL_ADD,
    ED_TOOL_GRADIENT_PLACEMENT,
    ED_TOOL_GRADIENT_EDIT,
    ED_TOOL_TIMING_GATE,
    ED_TOOL_BILLBOARDS,
    ED_TOOL_STATUES,
    ED_TOOL_TILEMAP_EDIT,
    ED_TOOL_DECALS,
    ED_TOOLS
};

// Indices into ed_panel_hits after the 16 tool buttons.
enum : int32_t {
    ED_HIT_SUBMODE = 16,
    ED_HIT_SAVE,
    ED_HIT_ZOOM,
    ED_HIT_STRENGTH,
    ED_HIT_FOCUS,
    ED_HIT_RADIUS,
    ED_HIT_BILLBOARD_SPACING,
    ED_HIT_HEIGHT,
    ED_HIT_NEW_GRADIENT,
    ED_HIT_COPY_GRADIENT,
    ED_HIT_SEGMENT_TYPE,
    ED_HIT_GRANULARITY,
    ED_HIT_SET_FROM_TERRAIN,
    ED_HIT_FLATTEN,
    ED_HIT_TILE,
    ED_HIT_DECAL_SPACING,
    ED_HIT_ORIENTATION,
    ED_HIT_HIDE_DIFFERENT,
    ED_HIT_DUMMY,
    ED_PANEL_HITS
};

enum : int32_t { ED_SUBMODE_ASSIGN, ED_SUBMODE_RAISE_ONLY, ED_SUBMODE_LOWER_ONLY };

extern menu_button ed_tool_buttons[ED_TOOLS];
extern number_option ed_tile_slider, ed_zoom_slider, ed_decal_spacing_slider, ed_granularity_slider;
extern number_option ed_height_slider, ed_billboard_spacing_slider, ed_radius_slider, ed_focus_slider;
extern number_option ed_strength_slider;
extern choice_option ed_hide_different_choice, ed_orientation_choice, ed_segment_type_choice, ed_submode_choice;
extern menu_button ed_save_button, ed_new_gradient_button, ed_copy_gradient_button, ed_from_terrain_button;
extern menu_button ed_flatten_button, ed_dummy_button;
// The rectangles of the widgets above in panel order, null-terminated.
extern const ui_rect* const ed_panel_hits[ED_PANEL_HITS + 1];

// One key or click to the widget at panel_hit; UI_KEY_DRAG drags a held slider to the mouse.
void ed_panel_event(int32_t key);
// Writes the whole track folder: every file to a temporary name, all renamed only when all were
// written. Sets the status to "Saved!" or to what failed; 1 on success.
int ed_save();
