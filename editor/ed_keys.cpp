// The editor's keys and mouse buttons, and the undo that reads the ring.
#include "editor/ed_keys.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/ed.h"
#include "editor/ed_brush.h"
#include "editor/ed_objects.h"
#include "editor/ed_panel.h"
#include "editor/pov.h"
#include "game/ui.h"
#include "world/ter.h"
#include "world/ter_tiles.h"

// Turns each input event into an editor action by testing it in a fixed order: cursor buttons, the
// panel under the mouse, view scrolling, plain keys, and last the current tool's own keys. An
// event that a stage takes does not reach the later ones. The handlers share ed_state, where a
// press stores the drag or pan that later steps continue and a release ends. Changing tools and
// starting a ground stroke commit first, so undo can walk back through the ring of snapshots one
// commit at a time.
static char echo[64];

// A zero entry means no key is bound, so an event with code 0 cannot match it.
static bool is_menu_key(int32_t code, int32_t which) { return menu_keys[which] != 0 && code == menu_keys[which]; }

void ed_undo()
{
    editor_state& e = ed_state;
    e.status = "OK";
    // Commits first so that unfinished changes have a snapshot of their own and the step back
    // starts from the ground as it is now.
    ed_commit();
    if (e.terrain->locked) { // online the ground is the server's
        e.status = "Ground locked";
        return;
    }
    // The newest snapshot is the present state, so at least two must be held to have an earlier
    // one to return to.
    if (e.undo_held <= 1) {
        e.status = "No more undo levels!";
        return;
    }
    e.undo_held--;
    // undo_write is the next slot to fill. With it at 5 and three held, slots 2 to 4 are in use:
    // it drops to 4 and slot 3 is restored. Adding ED_UNDO_SLOTS - 1 instead of subtracting 1
    // keeps the remainder from going negative at slot 0.
    e.undo_write = (e.undo_write + ED_UNDO_SLOTS - 1) % ED_UNDO_SLOTS;
    const undo_snapshot& slot = e.undo[(e.undo_write + ED_UNDO_SLOTS - 1) % ED_UNDO_SLOTS];
    terrain* t = e.terrain;
    const size_t n = (size_t)t->side * t->side;
    e.pending = 0;
    // Committed and live heights get the same values, so the restored ground doesn't differ from
    // its committed copy.
    memcpy(e.committed_heights, slot.heights, n * sizeof(float));
    memcpy(t->heights, slot.heights, n * sizeof(float));
    memcpy(t->vertex_colours, slot.colours, n * 3);
    t->height_version++;
    ter_mark_tiles_dirty(t, 0, 0, t->side, t->side);
    e.status = "Undo!";
}

static void select_tool(int32_t tool)
{
    if (tool == ed_state.tool) return;
    ed_state.status = "OK";
    ed_commit();
    ed_state.tool = tool;
}

static void press_on_map()
{
    editor_state& e = ed_state;
    switch (e.tool) {
    case ED_TOOL_SMUDGE:
        e.smudge_point = ed_screen_to_map((float)mouse_position[0], (float)mouse_position[1]);
        [[fallthrough]];
    case ED_TOOL_RAISE:
    case ED_TOOL_LOWER:
    case ED_TOOL_SMOOTH:
    case ED_TOOL_SNAP:
        e.status = "OK";
        ed_commit();
        break;
    case ED_TOOL_GRADIENT_PLACEMENT:
    case ED_TOOL_GRADIENT_EDIT:
    case ED_TOOL_TIMING_GATE:
    case ED_TOOL_BILLBOARDS:
    case ED_TOOL_STATUES:
    case ED_TOOL_DECALS:
        ed_object_press(e.tool);
        break;
    default:
        break; // the brushes start in the same step
    }
}

static float clamped(double v, double lo, double hi) { return (float)(v < lo ? lo : v > hi ? hi : v); }

int32_t ed_key_event(int32_t code, int32_t pressed)
{
    editor_state& e = ed_state;
    if (!e.terrain) return 0;
    if (code == 9) return 0; // Tab leaves the editor view
    // std::isgraph is defined only for unsigned char values and EOF, hence the range check before
    // it.
    if (pressed && code >= 0 && code <= 255) {
        if (std::isgraph(code) || code == ' ')
            snprintf(echo, sizeof echo, "Pressed 0x%02x ('%c')", code, code);
        else
            snprintf(echo, sizeof echo, "Pressed 0x%02x", code);
        e.status = echo;
    }
    // panel_hit decides below whether the event belongs to the panel or the map, so it must match
    // the mouse position of this event.
    ed_panel_hit_refresh();
    if (is_menu_key(code, MENU_KEY_CURSOR_LEFT)) {
        if (pressed) {
            e.brush_counter = 0;
            if (panel_hit >= 0) {
                e.drag = ED_DRAG_PANEL + panel_hit;
                ed_panel_event(code);
                return 0;
            }
            e.drag = 1;
            press_on_map();
            return 1;
        }
        // A click whose release came in the step of its press still gets the stroke's first application.
        if (e.drag == 1 && e.brush_counter == 0) ed_update();
        ed_stroke_end();
        return 1;
    }
    if (is_menu_key(code, MENU_KEY_CURSOR_RIGHT)) {
        // Tested before the panel, so panning can also start with the mouse over it.
        e.panning = pressed ? 1 : 0;
        if (pressed) {
            e.pan_anchor[0] = (float)mouse_position[0];
            e.pan_anchor[1] = (float)mouse_position[1];
        }
        return 1;
    }
    if (panel_hit >= 0) {
        if (pressed) ed_panel_event(code);
        return 1;
    }
    if (pressed) {
        // A quarter of the field, halved per zoom level: a field of 1024 at zoom 2 scrolls by 64.
        const float k = (float)(0.25 * e.terrain->field_size / std::pow(2.0, ed_zoom_slider.value));
        if (is_menu_key(code, MENU_KEY_LEFT)) {
            e.view_centre.x -= k;
            return 1;
        }
        if (is_menu_key(code, MENU_KEY_RIGHT)) {
            e.view_centre.x += k;
            return 1;
        }
        if (is_menu_key(code, MENU_KEY_UP)) {
            e.view_centre.z -= k;
            return 1;
        }
        if (is_menu_key(code, MENU_KEY_DOWN)) {
            e.view_centre.z += k;
            return 1;
        }
    }
    switch (code) {
    case '=':
        ed_zoom_slider.value = clamped(ed_zoom_slider.value + 0.5, ed_zoom_slider.min, ed_zoom_slider.max);
        return 1;
    case '-':
        ed_zoom_slider.value = clamped(ed_zoom_slider.value - 0.5, ed_zoom_slider.min, ed_zoom_slider.max);
        return 1;
    case ']':
        ed_strength_slider.value =
            clamped(ed_strength_slider.value + ed_strength_slider.step, ed_strength_slider.min, ed_strength_slider.max);
        return 1;
    case '[':
        ed_strength_slider.value =
            clamped(ed_strength_slider.value - ed_strength_slider.step, ed_strength_slider.min, ed_strength_slider.max);
        return 1;
    case 's':
        ed_save();
        return 1;
    case 'p':
        e.status = pov_export_track() ? "Pov!" : "Can't open 'track.pov'";
        return 1;
    case 'u':
        e.status = "OK";
        ed_commit();
        return 1;
    case 8:
        ed_undo();
        return 1;
    case 'f':
        ed_gradient_flatten();
        return 1;
    default:
        break;
    }
    if (code >= '1' && code <= '9') {
        // Digits map to tool numbers with a gap: '1' gives 2, '2' gives 4 and '9' gives 11.
        static const int32_t by_digit[9] = {2, 4, 5, 6, 7, 8, 9, 10, 11};
        select_tool(by_digit[code - '1']);
        return 1;
    }
    return ed_object_key(e.tool, code);
}
