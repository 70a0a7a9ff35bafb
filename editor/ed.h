// ed_: the track editor's state, its set-up for a loaded track and tear-down, the committed copy of
// the heights with the undo ring, the gradients and the "edinfo" file that keeps them.
// Map coordinates are the world's x and z in the terrain's units. Game thread only.
#pragma once
#include <cstdint>

#include "platform/vexa.h"

struct terrain;

enum : int32_t {
    ED_UNDO_SLOTS = 8,
    ED_DRAG_PANEL = 0x10000, // drag = this + panel index while a panel widget is held
    ED_SEGMENT_LINE = 0,
    ED_SEGMENT_CURVE = 1,
};

struct ed_point {
    float x, z;
};

struct profile_point {
    float t; // distance along the axis from its start
    float h; // height painted or added there
};

struct undo_snapshot {
    uint8_t* colours; // side * side * 3, the terrain's vertex colours
    float* heights;   // side * side
};

// A profiled ramp: an axis on the map and a height profile along it. points (profile_point) and
// types (u8, 0 Line / 1 Curve: the segment from that point to the next) always have one count.
struct gradient {
    float x0, z0; // axis start
    float x1, z1; // axis end
    grow_array points;
    grow_array types;
};

struct editor_state {
    vexa_window* window;
    struct terrain* terrain;
    float* committed_heights;  // side * side, the heights as of the last commit
    int32_t pending;           // heights changed since the last commit
    ed_point view_centre;      // map point at the middle of the window
    int32_t drag;              // 0 idle, 1 a stroke on the map, ED_DRAG_PANEL + index: a panel widget held
    int32_t panning;           // the right button is held and the map follows the mouse
    int32_t brush_counter;     // brush steps since the last left press
    float pan_anchor[2];       // mouse pixels at the last pan step
    int32_t tool;              // 0-15, index into ed_tool_buttons
    int32_t selected_gate;     // -1 none
    int32_t drag_mode;         // 0 nothing picked, 1 moving it, 2 moving its end or turning it
    ed_point smudge_point;     // the previous Smudge sample
    grow_array gradients;      // of gradient, in creation order
    int32_t selected_point;    // of the selected gradient's profile, -1 none
    int32_t selected_gradient; // -1 none
    int32_t picked_billboard;
    int32_t last_billboard; // placed last by painting, -1 none
    int32_t selected_statue;
    int32_t selected_decal;
    undo_snapshot undo[ED_UNDO_SLOTS];
    int32_t undo_write; // slot the next commit writes
    int32_t undo_held;  // snapshots in the ring, 0-8
    const char* status; // the panel's status line
};

extern editor_state ed_state;
extern int32_t panel_hit;          // index into ed_panel_hits under the mouse, -1 none
extern int32_t panel_hit_mouse[2]; // the mouse position panel_hit was computed for
void ed_panel_hit_refresh();       // recomputes panel_hit when the mouse moved since

// Sets the editor up for the track just loaded (state, height copy, undo ring, Tile range, "edinfo").
void ed_init(vexa_window* window, terrain* t);
// Frees the undo snapshots, the height copy and the gradients. No result.
void ed_shutdown();
// The map point under a window pixel for the current view centre and Zoom.
ed_point ed_screen_to_map(float sx, float sy);
// When heights are pending: they become the committed heights and the newest undo snapshot.
void ed_commit();
// The end of a stroke as the left button's release makes it: tools 0-4 commit, a flat profile of a
// placed gradient follows its axis; no stroke held afterwards. No result.
void ed_stroke_end();
// Lets go of the stroke and the pan as a release of both buttons does (the menu or another window
// took the mouse). No result.
void ed_release();
// The selected gradient, or null when selected_gradient indexes none.
gradient* ed_selected_gradient();
// Appends a gradient from the view centre 50 units along +x with a flat profile, and selects it.
void ed_gradient_new();
// The selected gradient's profile becomes (0, 0) - (axis length, 0), both Line; no point selected.
void ed_gradient_flatten();
// Appends a profile point and its segment type in step; 0 (nothing appended) on no memory.
int ed_profile_append(gradient* g, float t, float h, uint8_t type);
// "@" + track folder + "/" + name into out (size bytes); 0 when no installed track is loaded, so the
// editor never writes anywhere else.
int ed_track_file(char* out, int32_t size, const char* name);
// Writes every gradient as "edinfo" text to the data name given (null: the track's "edinfo" via a
// temporary file). 1 when all of it was written; 0 after "Can't open 'edinfo'" or a write failure.
int ed_edinfo_write(const char* file_name = nullptr);
// Reads "edinfo" of the data name given into the gradients (appending). No result.
void ed_edinfo_read(const char* file_name);
