#include "common/globals.h"

double clock_seconds = 0.0;
vexa_audio audio_device = 0;
vexa_window* window = nullptr;
dWorldID world = nullptr;
dJointGroupID contact_group = nullptr;
terrain* current_terrain = nullptr;
pixel_size viewport = {640, 480};
view_tangents view_tan = {1.42814801f, 1.07111101f}; // 640 x 480 at the default 110 degrees
int32_t debug_level = 0;

// What the start-up derives from "Model Texture Detail" 9, "Model Geometric Detail" 50,
// "Ground Geometric Detail" 70, "Ground Texture Levels" 9 and "Ground Texture Resolution" 64x64.
int32_t texture_detail = 1;
float lod_scale = 1.0f;
float lod_bias = 0.0f;
int32_t no_vertex_arrays = 0;
float ground_detail = 0.125f / 70.0f;
int32_t ground_texture_detail = 1;
int32_t ground_texture_size = 64;
int32_t has_mmx = 0;
int32_t roost_frequency = 1000;
float erode = 0.0f;
int32_t flat_shading = 0;
int32_t print_orientation = 0;
int32_t editor_enabled = 0;
int32_t billboard_optimize_lookahead = 8;
render_counters render_stats = {};

char** track_dirs = nullptr;
