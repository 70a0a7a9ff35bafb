// ter_: the ground of the loaded track, one static record reached through current_terrain, and the
// height, normal, frame and digging queries on it.
// Grid vertex (column c, row r) stands at world (c * cell_size, r * cell_size); columns run along +x,
// rows along +z; per-vertex arrays are row-major (r * side + c).
#pragma once
#include <cstdint>
#include "platform/vexa.h"

enum : int32_t {
    TILE_TYPES_MAX = 256,
    TILE_CURVE_POINTS = 8,
    TILE_ROOST_TYPES = 4,
    GROUND_RING_LEVELS = 6,
    GROUND_RING_SLOTS = 16,
    DECAL_GRID_CELLS = 64, // 8 x 8
    GROUND_SCRATCH_BYTES = 4194304,
};

// One kind of dirt thrown from a tile (64 bytes).
struct roost_type {
    int32_t kind; // 0 none (ends the list), 1 dirt, 2 dirt with splash
    uint32_t texture;
    float count;
    float dig;
    float slip_threshold;
    float slow_angle;
    float fast_angle;
    float slow_speed;
    float fast_speed;
    float size;
    float grow;
    float drag;
    float vscale;
    float randomize;
    uint8_t colour[4]; // r, g, b, a
    int8_t fade[4];    // colour change per 1/128 s step
};

// A picture painted into the ground textures.
struct decal {
    uint8_t* pixels; // RGBA with mip levels (Software method), else null
    int32_t width, height;
    uint32_t texture;   // GL texture (hardware methods), else 0
    float x, z;         // centre, world feet
    float angle;        // radians
    float size;         // feet
    float aspect;       // width to height
    float sine, cosine; // of angle
};

struct terrain {
    float* lod_error;      // per quadtree node: error bound in use
    float* lod_error_next; // bounds being rebuilt
    uint32_t* low_detail_textures;
    float* heights;          // side * side, feet
    uint8_t* vertex_colours; // side * side * 3, half scale (128 = full light)
    uint8_t* shadows;        // side * side, 0 lit .. 255 full shadow
    uint8_t* tilemap;        // 2^L * 2^L tile-type indices, one per 2 x 2 cells
    uint8_t* active_nodes;   // bit set of the frame's active nodes
    uint8_t* low_detail_dirty;
    uint8_t* base_tile_dirty;
    grow_array decals;                       // of decal; data null when the track has none
    grow_array decal_grid[DECAL_GRID_CELLS]; // i32 decal indices per cell, ascending
    grow_array decal_merge[2];
    uint32_t ring_tiles[GROUND_RING_LEVELS][GROUND_RING_SLOTS];
    uint32_t* base_tiles;
    int32_t ring_valid[GROUND_RING_LEVELS][GROUND_RING_SLOTS];
    int32_t ring_dirty_since[GROUND_RING_LEVELS][GROUND_RING_SLOTS];
    int32_t tile_texels;
    int32_t texture_method; // 1 Software, 2 Hardware/Copy, 3 Hardware/Direct
    uint32_t framebuffer;
    float field_size;  // feet, = (side - 1) * cell_size
    float cell_size;   // feet between neighbouring samples
    float double_cell; // 2 * cell_size
    float eye[3];
    float view_dir[3];
    float ground_detail_scale;
    float max_height; // highest height of the grid (dig and edits only raise it)
    float min_height; // lowest height (only lowered likewise)
    // tile types, field by field
    float friction_values[TILE_TYPES_MAX][TILE_CURVE_POINTS];
    float friction_speeds[TILE_TYPES_MAX][TILE_CURVE_POINTS];
    float rolling_pairs[TILE_TYPES_MAX][TILE_CURVE_POINTS][2];
    float rolling_speeds[TILE_TYPES_MAX][TILE_CURVE_POINTS];
    roost_type roost_types[TILE_TYPES_MAX][TILE_ROOST_TYPES];
    float low_detail_edge_scale;
    int32_t level; // L: 2^(L+1) cells per side
    int32_t side;  // samples per side, 2^(L+1) + 1
    int32_t eye_cell[2];
    uint32_t tile_textures[TILE_TYPES_MAX];
    uint8_t* tile_pixels[TILE_TYPES_MAX];
    int32_t tile_widths[TILE_TYPES_MAX];
    int32_t tile_heights[TILE_TYPES_MAX];
    int32_t tile_words[TILE_TYPES_MAX];
    int32_t tile_count; // 0..256
    int32_t ground_polygons;
    int32_t composed_polygons;
    int32_t view_octant;
    int32_t low_detail_blocks;
    int32_t height_version; // 1 after loading; editor edits raise it
    float lod_pass_deviation;
    int32_t lod_pass_version;
    int32_t lod_pass_budget;
    int32_t lod_pass_level, lod_pass_x, lod_pass_z;
    int32_t lod_pass_half;
    int32_t lod_pass_row;
    uint8_t scratch[GROUND_SCRATCH_BYTES];
    int32_t low_detail_cursor;
    int32_t draw_frame;
    int32_t modified; // 1 once digging or the editor changed the ground
    int32_t locked;   // online: digging and ground tools leave heights and tiles alone
};

// The one static record; main points current_terrain at it at start-up (the pointer is the shell's).
extern terrain ter_record;
extern terrain* current_terrain;

// Height of the ground at world (x, z); indices are clamped, so off the field the edge continues.
float ter_height_at(const terrain* t, float x, float z);
// Unnormalised upward normal of the ground triangle under (x, z); (0, cell_size^2, 0) on level ground.
void ter_normal_at(const terrain* t, float x, float z, float out[3]);
// Row-major 3 x 3 orientation of an object standing at (x, z) on current_terrain; columns are its
// x, up and z axes. heading >= 3.25 gives the identity; heading <= -2*pi a level frame.
void ter_frame_at(float out[9], float x, float z, float heading);
// Lowers (amount < 0) or raises the ground around (x, z) and re-colours the vertices there; while
// locked only the colours change.
void ter_dig(terrain* t, float x, float z, float amount);
// Moves the paint of vertex (column, row) (clamped) the fraction factor toward target, dithered.
void ter_dig_recolour_vertex(terrain* t, int32_t column, int32_t row, float factor, const int32_t target[3]);
