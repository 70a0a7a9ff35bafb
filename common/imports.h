// The calls that lower layers make into higher ones (the track loader drawing the loading screen,
// the race reset asking the shell). The program fills the table at
// start-up; every entry starts harmless, so tools and tests run the lower layers alone.
#pragma once
#include <cstdint>

struct bike;
struct terrain;
struct vexa_window;

struct import_table {
    void (*loading_draw)(const char* message);            // draws the loading screen into an open frame
    void (*ui_set_projection)(float width, float height); // the 3-D projection of every frame
    // The race into the shell: the reset's free camera, the network client's open page.
    void (*set_free_camera)(float x, float y, float z); // the free camera's position
    int32_t (*menu_open_page)();                        // the open menu page, -1 = none
};

// Filled by the program's start-up; entries never null (harmless defaults until set).
extern import_table imports;

// Every entry back to its harmless default (does nothing, or answers 0). No result.
void imports_reset();
