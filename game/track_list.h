// The lists the menus offer from what is installed: tracks (every data folder with a terrain file,
// titled by the first line of its "desc"), the demos under "demos/", the skins of each kind (".png"
// files whose base names begin with the kind's prefix) and the desktop's display modes.
#pragma once
#include <cstdint>

#include "common/globals.h"
#include "platform/vexa.h"

struct grow_array;

extern char** track_titles; // same order as track_dirs; owned by the list

// Builds track_dirs, track_titles and the "Track" choice from the file layer's names, sorted by title
// ignoring letter case; returns the number of tracks (0: the game has none to offer). Built once.
int32_t main_build_track_list();
// Selects in the "Track" choice the first track in folder (null: "quarry"); 0 and unchanged when none is.
int track_list_select(const char* folder);

struct demo_list_set {
    const char** paths;  // data file names ("demos/....skdemo"), pointers into the file layer's list
    const char** labels; // base names up to their last '.', owned by the list
    int32_t count;
};
extern demo_list_set demo_list;
// Builds demo_list from the file layer's names, in its order; returns the count. Built once.
int32_t main_build_demo_list();

// Rebuilds one skin list pair in place (each array made on first use): entry 0 is null / "default",
// then every ".png" but normal and specular maps whose base name begins with prefix, in file-layer
// order. Names holding '|', CR or LF are left out: the demo header and the client info cannot carry them.
void skin_list_build(grow_array* files, grow_array* labels, const char* prefix);
// Rebuilds the list of one skin kind (SKIN_BIKE: with prefix, else the kind's own) and points its
// choice at the labels with index 0.
void skin_choice_rebuild(int32_t kind, const char* prefix);
// All four lists: riding gear, helmet, the current bike's graphics, wheels (the start-up's set).
void skin_lists_build_all();

extern pixel_size* video_mode_sizes; // size of each "Video Mode" choice (0 x 0 for the first two)
// Builds the "Video Mode" choice and video_mode_sizes from the platform's display modes.
void main_build_video_modes();
// The same from a mode list (desktop's mode first, ended by a zero width): its depth's modes, each once.
void main_build_video_modes_from(const display_mode* modes);

// Tests only: forgets the track and demo lists so that the next build sees the file layer afresh.
void main_lists_reset_for_tests();
