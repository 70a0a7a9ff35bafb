// The tool panel's widgets, the routing of panel keys and clicks, and Save.
#include "editor/ed_panel.h"

#include <unistd.h>
#include <cstdio>
#include <string>

#include "editor/ed.h"
#include "editor/ed_profile.h"
#include "services/mem.h"
#include "services/vfs.h"
#include "world/billboard.h"
#include "world/statue.h"
#include "world/ter.h"
#include "world/ter_files.h"
#include "world/track.h"

// Holds the state of the panel's widgets and turns a key or click into a change of tool, setting
// or gradient, or into a save. The editor's drawing code fills in the widgets' rectangles;
// ed_panel_hit_refresh tests the mouse against them and leaves an index in panel_hit, and
// ed_panel_event acts on the widget with that index. The hit therefore has to be fresh before an
// event is routed. Button positions, tool numbers and ED_HIT indices form one numbering and must
// change together. ed_save stands apart: it works on ed_state.terrain and the track's files.
menu_button ed_tool_buttons[ED_TOOLS] = {
    {"Raise", UI_RECT_NONE},
    {"Lower", UI_RECT_NONE},
    {"Smooth", UI_RECT_NONE},
    {"Smudge", UI_RECT_NONE},
    {"Snap", UI_RECT_NONE},
    {"Gradient Linear Paint", UI_RECT_NONE},
    {"Gradient Linear Add", UI_RECT_NONE},
    {"Gradient Radial Paint", UI_RECT_NONE},
    {"Gradient Radial Add", UI_RECT_NONE},
    {"Gradient Placement", UI_RECT_NONE},
    {"Gradient Edit", UI_RECT_NONE},
    {"Timing Gate", UI_RECT_NONE},
    {"Billboards", UI_RECT_NONE},
    {"Statues", UI_RECT_NONE},
    {"Tilemap Edit", UI_RECT_NONE},
    {"Decals", UI_RECT_NONE},
};

number_option ed_tile_slider = {"Tile", 0, 1, 0, 255, UI_RECT_NONE, 0, 0};
// Zoom and Strength hold exponents of two, so equal slider steps multiply the result: Zoom 1 draws
// the map at scale 2, Zoom -3 at 1/8, and Strength 3 stands for 8.
number_option ed_zoom_slider = {"Zoom", 1, 0.125, -3, 8, UI_RECT_NONE, 0, 0};
number_option ed_decal_spacing_slider = {"Spacing", 0.75, 0.0625, 0.25, 4, UI_RECT_NONE, 0, 0};
number_option ed_granularity_slider = {"Granularity", 0, 0.0625, 0, 1, UI_RECT_NONE, 0, 0};
number_option ed_height_slider = {"Height", 0, 0.25, -50, 50, UI_RECT_NONE, 0, 0};
number_option ed_billboard_spacing_slider = {"Spacing", 1, 0.25, 0.25, 1000, UI_RECT_NONE, 0, 0};
// Radius is measured in window pixels, not map units, so the brush keeps its size on screen when
// the zoom changes.
number_option ed_radius_slider = {"Radius", 64, 1, 1, 128, UI_RECT_NONE, 0, 0};
number_option ed_focus_slider = {"Focus", 0.5, 0.03125, 0, 1, UI_RECT_NONE, 0, 0};
number_option ed_strength_slider = {"Strength", 3, 0.25, -5, 5, UI_RECT_NONE, 0, 0};

static const char* const no_yes[] = {"No", "Yes"};
static const char* const orientations[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
static const char* const segment_types[] = {"Line", "Curve"};
// The chosen index is used as a number, so these labels must stay in the order of the ED_SUBMODE
// values, as segment_types must match the ED_SEGMENT ones.
static const char* const submodes[] = {"Assign", "Raise Only", "Lower Only"};
choice_option ed_hide_different_choice = {"Hide different", no_yes, 2, 0, UI_RECT_NONE};
// The count has to equal the length of the label array; the number after it is the starting index,
// here 2 for "Flow".
choice_option ed_orientation_choice = {"Orientation", orientations, 5, 2, UI_RECT_NONE};
choice_option ed_segment_type_choice = {"Segment Type", segment_types, 2, 0, UI_RECT_NONE};
choice_option ed_submode_choice = {"SubMode", submodes, 3, 0, UI_RECT_NONE};

menu_button ed_save_button = {"Save", UI_RECT_NONE};
menu_button ed_new_gradient_button = {"New Gradient", UI_RECT_NONE};
menu_button ed_copy_gradient_button = {"Copy Gradient", UI_RECT_NONE};
menu_button ed_from_terrain_button = {"Set From Terrain", UI_RECT_NONE};
menu_button ed_flatten_button = {"Flatten", UI_RECT_NONE};
menu_button ed_dummy_button = {"dummy", UI_RECT_NONE};

// A position in this table is what panel_hit holds: 0 to 15 are the tools, then the ED_HIT values
// in the order of their enum. A widget added here needs its enum value at the same place, and the
// null entry must stay last.
const ui_rect* const ed_panel_hits[ED_PANEL_HITS + 1] = {
    &ed_tool_buttons[0].rect,
    &ed_tool_buttons[1].rect,
    &ed_tool_buttons[2].rect,
    &ed_tool_buttons[3].rect,
    &ed_tool_buttons[4].rect,
    &ed_tool_buttons[5].rect,
    &ed_tool_buttons[6].rect,
    &ed_tool_buttons[7].rect,
    &ed_tool_buttons[8].rect,
    &ed_tool_buttons[9].rect,
    &ed_tool_buttons[10].rect,
    &ed_tool_buttons[11].rect,
    &ed_tool_buttons[12].rect,
    &ed_tool_buttons[13].rect,
    &ed_tool_buttons[14].rect,
    &ed_tool_buttons[15].rect,
    &ed_submode_choice.rect,
    &ed_save_button.rect,
    &ed_zoom_slider.rect,
    &ed_strength_slider.rect,
    &ed_focus_slider.rect,
    &ed_radius_slider.rect,
    &ed_billboard_spacing_slider.rect,
    &ed_height_slider.rect,
    &ed_new_gradient_button.rect,
    &ed_copy_gradient_button.rect,
    &ed_segment_type_choice.rect,
    &ed_granularity_slider.rect,
    &ed_from_terrain_button.rect,
    &ed_flatten_button.rect,
    &ed_tile_slider.rect,
    &ed_decal_spacing_slider.rect,
    &ed_orientation_choice.rect,
    &ed_hide_different_choice.rect,
    &ed_dummy_button.rect,
    nullptr,
};

// Index into ed_panel_hits; negative while no widget is hit, which ed_panel_event lets fall
// through to its default case.
int32_t panel_hit = -1;
// The mouse position panel_hit was found for. The start value lies far outside a window, so the
// first refresh does run the test.
int32_t panel_hit_mouse[2] = {-1000000, -1000000};

void ed_panel_hit_refresh()
{
    // The test is repeated only after the mouse has moved; until then the earlier index stands.
    if (mouse_position[0] == panel_hit_mouse[0] && mouse_position[1] == panel_hit_mouse[1]) return;
    panel_hit_mouse[0] = mouse_position[0];
    panel_hit_mouse[1] = mouse_position[1];
    panel_hit = ui_hit_test(ed_panel_hits);
}

// Choosing the current tool again is ignored, so it neither commits nor clears the status.
static void select_tool(int32_t tool)
{
    if (tool == ed_state.tool) return;
    ed_state.status = "OK";
    // The commit comes before the new number is stored, so it still runs under the old tool. The
    // status is reset first, which lets a message set during the commit remain visible.
    ed_commit();
    ed_state.tool = tool;
}

void ed_panel_event(int32_t key)
{
    // Acts on the stored index and does not look at the mouse itself. Tool buttons come first
    // because their index is also the tool number.
    const int32_t hit = panel_hit;
    if (hit >= 0 && hit < ED_TOOLS) {
        if (ui_button_activated(&ed_tool_buttons[hit], key)) select_tool(hit);
        return;
    }
    switch (hit) {
    case ED_HIT_SUBMODE:
        ui_choice_key(&ed_submode_choice, key);
        break;
    case ED_HIT_SEGMENT_TYPE: {
        ui_choice_key(&ed_segment_type_choice, key);
        gradient* g = ed_selected_gradient();
        const int32_t p = ed_state.selected_point;
        // The type at index p belongs to the segment from point p to p + 1. Without a valid
        // selected point only the widget's own value changes.
        if (g && p >= 0 && p < g->types.count) ((uint8_t*)g->types.data)[p] = (uint8_t)ed_segment_type_choice.index;
        break;
    }
    case ED_HIT_ORIENTATION:
        ui_choice_key(&ed_orientation_choice, key);
        break;
    case ED_HIT_HIDE_DIFFERENT:
        ui_choice_key(&ed_hide_different_choice, key);
        break;
    case ED_HIT_SAVE:
        if (ui_button_activated(&ed_save_button, key)) ed_save();
        break;
    case ED_HIT_ZOOM:
        ui_slider_key(&ed_zoom_slider, key);
        break;
    case ED_HIT_STRENGTH:
        ui_slider_key(&ed_strength_slider, key);
        break;
    case ED_HIT_FOCUS:
        ui_slider_key(&ed_focus_slider, key);
        break;
    case ED_HIT_RADIUS:
        ui_slider_key(&ed_radius_slider, key);
        break;
    case ED_HIT_BILLBOARD_SPACING:
        ui_slider_key(&ed_billboard_spacing_slider, key);
        break;
    case ED_HIT_GRANULARITY:
        ui_slider_key(&ed_granularity_slider, key);
        break;
    case ED_HIT_TILE:
        ui_slider_key(&ed_tile_slider, key);
        break;
    case ED_HIT_DECAL_SPACING:
        ui_slider_key(&ed_decal_spacing_slider, key);
        break;
    case ED_HIT_HEIGHT: {
        ui_slider_key(&ed_height_slider, key);
        const int32_t i = ed_state.picked_billboard;
        if (i >= 0 && i < billboards.count) {
            billboard* b = (billboard*)billboards.data + i;
            b->y_offset = (float)ed_height_slider.value;
            // The height is rebuilt from the ground plus the offset, not added to the old one, so
            // repeated slider steps don't pile up: ground 12 with offset 3 gives 15, and a move to
            // offset 4 gives 16.
            b->position[1] = ter_height_at(ed_state.terrain, b->position[0], b->position[2]) + b->y_offset;
        }
        break;
    }
    case ED_HIT_NEW_GRADIENT:
        if (ui_button_activated(&ed_new_gradient_button, key)) ed_gradient_new();
        break;
    case ED_HIT_COPY_GRADIENT:
        if (ui_button_activated(&ed_copy_gradient_button, key)) ed_gradient_copy();
        break;
    case ED_HIT_SET_FROM_TERRAIN:
        if (ui_button_activated(&ed_from_terrain_button, key)) ed_gradient_from_terrain();
        break;
    case ED_HIT_FLATTEN:
        if (ui_button_activated(&ed_flatten_button, key)) ed_gradient_flatten();
        break;
    default:
        break;
    }
}

// ---- Save ----

static void remove_temp(const std::string& name)
{
    const char* home = vfs_search_dir(0);
    // A leading '@' stands for the first search directory, so it is replaced by that path. Other
    // names are left alone, and a file that no longer exists is no error.
    if (home && !name.empty() && name[0] == '@') std::remove((std::string(home) + name.substr(1)).c_str());
}

// Returns 0 without a terrain and leaves the status as it was.
int ed_save()
{
    if (!ed_state.terrain) return 0;
    static const char* const names[] = {"billboards", "timing_gates", "statues", "edinfo"};
    enum { FILES = 4 };
    std::string target[FILES], temp[FILES];
    // All four targets are resolved before anything is written, so a track without a usable path
    // fails with the disk unchanged.
    for (int i = 0; i < FILES; i++) {
        char path[1024];
        if (!ed_track_file(path, sizeof path, names[i])) {
            con_print("Can't save: the track is not an installed track");
            ed_state.status = "Not saved: no installed track";
            return 0;
        }
        target[i] = path;
        // The process id keeps two running games from sharing a temporary file: with id 4321 the
        // statues go to a name ending in "statues.4321.new".
        temp[i] = target[i] + "." + std::to_string((long)getpid()) + ".new"; // never another game's
    }
    // The other files first, to temporary names; the ground's own save writes all of its files
    // before it replaces any; only then are these renamed.
    const bool written = track_write_billboards(temp[0].c_str()) && track_write_timing_gates(temp[1].c_str()) &&
        track_write_statues(temp[2].c_str()) && ed_edinfo_write(temp[3].c_str()) && ter_save(ed_state.terrain);
    // The chain above stops at its first failure. ter_save is last in it, so the ground is not
    // saved unless the four other files were written.
    bool replaced = written;
    // The first failed replacement ends the loop, and the targets after it keep their old
    // contents.
    for (int i = 0; i < FILES && replaced; i++)
        if (!vfs_replace_file(temp[i].c_str(), target[i].c_str())) {
            con_print(("Can't replace '" + std::string(names[i]) + "'").c_str());
            replaced = false;
        }
    // Runs after success and failure alike, so temporary files from a broken chain don't stay
    // behind.
    for (const std::string& name : temp) remove_temp(name);
    ed_state.status = replaced ? "Saved!" : "Save failed!";
    return replaced ? 1 : 0;
}
