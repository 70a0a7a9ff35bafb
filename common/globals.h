// Module-wide state of the game shell that the lower layers read: the clock, the devices and the
// physics world main owns, the terrain pointer, the view, and the rendering parameters derived
// from the settings at start-up (which the command line may then override).
#pragma once
#include <cstdint>
#include <ode/ode.h>

#include "platform/vexa.h"

struct terrain;

struct pixel_size {
    int32_t width;
    int32_t height;
};

struct view_tangents { // half extents of the view at distance 1
    float x;
    float y;
};

struct render_counters { // zeroed at the start of every drawn frame
    int32_t shader_changes;
    int32_t texture_changes;
    int32_t vertices;
    int32_t triangles;
    int32_t billboards;
};

extern double clock_seconds;        // main loop's wall clock, advanced by every frame time
extern vexa_audio audio_device;     // 0 while no audio device is open
extern vexa_window* window;         // null until main opens the window
extern dWorldID world;              // physics world, gravity (0, -32, 0); null until main creates it
extern dJointGroupID contact_group; // contact and step joints of every tick; null until created
extern terrain* current_terrain;    // the one static terrain record once main has pointed it there
extern pixel_size viewport;         // drawing area of the window in pixels
extern view_tangents view_tan;      // set by the projection set-up every drawn frame
extern int32_t debug_level;         // 0; 1 with --debug (verbose log lines), 2 with --super-debug

// Rendering parameters (defaults are those the default settings give).
extern int32_t texture_detail;               // finest mip levels dropped from cached textures, 0..4
extern float lod_scale;                      // model level-of-detail scale
extern float lod_bias;                       // model level-of-detail bias
extern int32_t no_vertex_arrays;             // 1: meshes and terrain drawn in immediate mode
extern float ground_detail;                  // divisor of height deviations in the terrain error bounds
extern int32_t ground_texture_detail;        // finest ground-texture ring level drawn, 0..10 (above 5: base grid)
extern int32_t ground_texture_size;          // side of a ground-texture tile in texels
extern int32_t has_mmx;                      // set by mmx_detect, cleared by --nommx
extern int32_t roost_frequency;              // particles per wheel, roost type and tick, in hundredths, 0..1000
extern float erode;                          // 0..1: how much roost particles dig and give back
extern int32_t flat_shading;                 // --fugly
extern int32_t print_orientation;            // --print-orientation
extern int32_t editor_enabled;               // --editor
extern int32_t billboard_optimize_lookahead; // billboard regrouping look-ahead ("bbopt")
extern render_counters render_stats;         // this frame's drawing counters, shown by the HUD

// The installed tracks' folder names, in the order of the "Track" choice's titles
// (track_option.count of them); null until the track list is built.
extern char** track_dirs;
