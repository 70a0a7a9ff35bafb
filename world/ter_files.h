// The ground's files in a track folder: "terrain.hf" (+ "terrain.png"), "shadingx2.ppm" / "shading.ppm",
// "shadows.pgm", "tileinfo" / "texturelist", "tilemap" and "decals"; loading, saving, freeing, upkeep.
#pragma once
#include <cstdint>

struct vf_stream;
struct terrain;

enum : int32_t {
    TER_LEVEL_MIN = 7,       // below, the renderer's base grid reads outside the tile map
    TER_LEVEL_MAX = 11,      // above, the grid and its renderer arrays grow out of all proportion
    TER_METHOD_SOFTWARE = 1, // ground-texture methods
    TER_METHOD_COPY = 2,
    TER_METHOD_FBO = 3,
};

// Header of "terrain.hf" as read; ter_hf_header_ok tells whether a terrain may be built from it.
struct ter_hf_header {
    int32_t level;
    float cell_size;
    float min_height;
    float max_height;
};
int ter_read_hf_header(vf_stream* s, ter_hf_header* h); // 1 when the four numbers were read
int ter_hf_header_ok(const ter_hf_header* h);           // 1 for a level the renderer serves, a finite
                                                        // positive cell size and min <= max, both
                                                        // within +-1e6 ft

// Loads the ground of the track folder (a data name, "@" + folder) with ground-texture method 1-3;
// 1 when loaded, 0 after logging why (the record is then empty).
int ter_load(terrain* t, const char* folder, int32_t method);
// Writes the editable files back into the folder last loaded: each to a temporary name first, renamed
// over the old files only when all were written. 1 on success, 0 (logged) when anything failed.
int ter_save(terrain* t);
// The save's text and picture forms on plain values, for tools that write a folder without a loaded
// terrain. Each gives true when every byte was handed to the stream.
bool ter_print_hf(vf_stream* s, int32_t level, float cell_size, float min_height, float max_height); // "terrain.hf"
bool ter_print_shading(vf_stream* s, int32_t side, const uint8_t* colours, bool doubled); // P6 of side x side RGB
bool ter_print_decal(vf_stream* s, float x, float z, float angle, float size, float aspect, const char* name);
void ter_free(terrain* t); // releases everything; the record is empty again
// Stream of folder + "/" + name, or null; when required, a failure logs "Can't open '<path>'".
vf_stream* ter_open_file(const char* folder, const char* name, const char* mode, int required);
// GL texture of a placeholder ground tile (checker cells of `cell` texels, brightness 0-255); 0 on failure.
uint32_t ter_new_ground_tile(terrain* t, int32_t cell, int32_t brightness);
void ter_update_step(terrain* t); // per-frame upkeep: bounded error-bound work and one low-detail block
void ter_update_all(terrain* t);  // the same without a budget, then every ground tile recomposed
