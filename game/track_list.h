// The installed tracks: every data folder with a terrain file, titled by the first line of its "desc".
#pragma once
#include <cstdint>

extern char** track_titles;         // same order as track_dirs; owned by the list

// Builds track_dirs, track_titles and the "Track" choice from the file layer's names, sorted by title
// ignoring letter case; returns the number of tracks (0: the game has none to offer). Built once.
int32_t main_build_track_list();
