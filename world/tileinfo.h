// Tile types: the ground kinds of a track (grip and rolling-resistance curves, thrown dirt, picture,
// corner kinds), read from the track's "tileinfo" or, without it, its "texturelist".
#pragma once
#include <cstdint>
#include "world/ter.h"

struct vf_stream;

enum : int32_t { TILE_LINE_MAX = 1023 }; // longest line read from either file
enum : int32_t { ROOST_NONE = 0, ROOST_DIRT = 1, ROOST_SPLASH = 2 };

// One tile type while it is read; ter_load stores it column by column into the terrain.
struct tile_desc {
    float friction[TILE_CURVE_POINTS];       // friction coefficient per point
    float friction_speed[TILE_CURVE_POINTS]; // ascending; the curve ends at the first speed 0
    float roll[TILE_CURVE_POINTS][2];        // rolling-resistance coefficients a, b per point
    float roll_speed[TILE_CURVE_POINTS];     // ascending; ends like friction_speed
    roost_type roost[TILE_ROOST_TYPES];
    uint32_t texture; // hardware methods: GL texture, else 0
    uint8_t* pixels;  // Software method: RGBA mip chain (image cache), else null
    int32_t width, height;
    int32_t word; // kind A << 16 | kind B << 8 | corner mask
};

// Where tile, roost and decal pictures come from: the texture cache (hardware ground-texture methods)
// and the image cache (Software method). The pictures belong to the caches, never to the terrain.
struct ter_picture_source {
    uint32_t (*get_texture)(const char* name);                                    // 0 when unreadable
    int (*get_image)(const char* name, uint8_t** pixels, int32_t* w, int32_t* h); // 1, or 0 when unreadable
    const char* (*texture_name)(uint32_t texture);                                // cache name, or null
    const char* (*image_name)(const uint8_t* pixels);                             // cache name, or null
};
extern ter_picture_source ter_pictures;

void roost_type_default(roost_type* r); // the table's defaults with kind ROOST_NONE
void tile_desc_reset(tile_desc* t);     // curves (1.0) and (5, 15) at speed 1, no roost, no picture
// Reads a "tileinfo" file into tiles[0..TILE_TYPES_MAX-1] with their words; returns the number of tiles (0-256).
int32_t tileinfo_read(vf_stream* s, int32_t software, tile_desc* tiles);
// Reads a "texturelist" file the same way; returns the number of tiles (0-256).
int32_t texturelist_read(vf_stream* s, int32_t software, tile_desc* tiles);
// Tile word of a tile named like "dirt-mud-0110.png" over the short names of all tiles; -1 when its
// first part names no tile.
int32_t tileinfo_parse_name(const char* name, const char* const* names, int32_t count);

// Into the terrain's tile types and tile_count (the terrain's ground-texture method picks pictures);
// both return 1. A file without tiles leaves tile_count 0.
int tileinfo_parse(terrain* t, vf_stream* s);
int texturelist_parse(terrain* t, vf_stream* s);
void ter_store_tile(terrain* t, int32_t index, const tile_desc* tile); // tile index 0..TILE_TYPES_MAX-1
