// The calls that lower layers make into higher ones (the track loader drawing the loading screen,
// the editor set up for a new track, the scene asking the race). The program fills the table at
// start-up; every entry starts harmless, so tools and tests run the lower layers alone.
#pragma once
#include <cstdint>

struct bike;
struct terrain;
struct vexa_window;

struct import_table {
    void (*loading_draw)(const char* message);          // draws the loading screen into an open frame
    void (*ui_set_projection)(float width, float height); // the 3-D projection of every frame
    void (*ed_init)(vexa_window* window, terrain* t);   // editor set-up for the track just loaded
    void (*ed_shutdown)();                              // editor release before the track is freed
    int32_t (*race_rider_off_course)(const bike* b);    // 1 when the rider has left the course
};

// Filled by the program's start-up; entries never null (harmless defaults until set).
extern import_table imports;

// Every entry back to its harmless default (does nothing, or answers 0). No result.
void imports_reset();
