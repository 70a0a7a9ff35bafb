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
    // The robot riders and their racing lines, called by the race reset and tick.
    void (*autopilot_drive)(bike* b);                                   // a robot's controls for this tick
    void (*autopilot_line_sample)(bike* b);                             // a human rider's line sample of this tick
    void (*autopilot_incident_step)(bike* b);                           // stand-still incidents and their charge
    void (*autopilot_spoil_segment)(bike* b, int32_t segment);          // an incident spoils the recorded line
    void (*autopilot_gate_lines)(bike* b, int32_t crossing, int32_t k); // commit or test at a splitting gate
    float (*autopilot_path_position)(const bike* b);                    // the robot's fractional place on its path
    void (*autopilot_set_personality)(bike* b, const char* name);
    void (*autopilot_make_plans)();
    void (*set_free_camera)(float x, float y, float z); // the free camera's position
    void (*autopilot_line_teleport)(bike* b);           // the rider was moved: its recorded line is void
    int32_t (*menu_open_page)();                        // the open menu page, -1 = none
};

// Filled by the program's start-up; entries never null (harmless defaults until set).
extern import_table imports;

// Every entry back to its harmless default (does nothing, or answers 0). No result.
void imports_reset();
