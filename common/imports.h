// The calls that lower layers make into higher ones (the track loader drawing the loading screen,
// the scene asking the race). The program fills the table at
// start-up; every entry starts harmless, so tools and tests run the lower layers alone.
#pragma once
#include <cstdint>

struct bike;
struct dxBody; // the physics library's body (dBodyID)
struct terrain;
struct vexa_window;

struct import_table {
    void (*loading_draw)(const char* message);            // draws the loading screen into an open frame
    void (*ui_set_projection)(float width, float height); // the 3-D projection of every frame
    int32_t (*race_rider_off_course)(const bike* b);      // 1 when the rider has left the course
    // The bike and rider into the current 3-D view (view_kind 0, 1 or 2 as the scene decides).
    void (*bike_draw)(bike* b, int32_t view_kind, const float eye[3]);
    dxBody* (*bike_frame_body)(const bike* b);       // the bike's frame body (null: nothing drawn)
    int32_t (*bike_incident_pending)(const bike* b); // 1 while an incident is pending
    int32_t (*net_online)();                         // 1 while the race-server socket is open
    int32_t (*net_own_slot)();                       // this client's slot, 160 = none yet
    int32_t (*net_rider_last_update)(int32_t slot);  // race tick of the slot's newest applied state
    // The race into the shell: the reset's bike set-up and free camera, the network client's open page.
    void (*cfg_apply_bike_setup)(bike* b);              // the player's set-up options onto the bike
    void (*set_free_camera)(float x, float y, float z); // the free camera's position
    int32_t (*menu_open_page)();                        // the open menu page, -1 = none
};

// Filled by the program's start-up; entries never null (harmless defaults until set).
extern import_table imports;

// Every entry back to its harmless default (does nothing, or answers 0). No result.
void imports_reset();
