// Statues: the fixed 3-D objects of a track (fences, trees, buildings, the starting gates), each
// with a model, textures and an optional collision shape, the 8 x 8 grid that lists them by the
// field cells their shapes reach, and their drawing.
#pragma once
#include <cstdint>
#include "platform/vexa.h"

struct vf_stream;

struct model;
struct shape;

enum : int32_t { STATUE_GRID_SIDE = 8, STATUE_GRID_CELLS = 64 };

struct statue {
    struct model* model; // from the model cache; null when none is named or it cannot be read
    struct shape* shape; // the statue's own copy of its collision shape, or null
    uint32_t texture;    // GL textures, 0 = none
    uint32_t normal_map;
    uint32_t specular_map;
    float position[3]; // world feet; y = ground height + y_offset
    float y_offset;
    float heading;         // radians; >= 3.25 camera-facing; <= -2*pi level
    float orientation[9];  // row-major; columns are the statue's x, up and z axes
    float facing_distance; // 2^heading for a camera-facing statue, else 0
    int32_t hit_tick;      // race tick at which a bike last touched it (0 when created)
    // The names as given, kept even when a file could not be loaded, so that writing the statues
    // back never loses one; null = none.
    const char* model_name;
    const char* texture_name;
    const char* shape_name;
};

extern grow_array statues;                        // of statue
extern int32_t first_editable_statue;             // first statue read from the "statues" file
extern grow_array statue_grid[STATUE_GRID_CELLS]; // i32 statue indices per cell (cx + 8 * cz), ascending
extern char* track_dir;                           // folder of the loaded track

// The statue at index (no bounds check beyond the array: null when out of range).
statue* track_statue(int32_t index);
// Adds a statue standing on current_terrain; names may be null. A model, texture or shape that
// cannot be loaded logs a warning and leaves that part out. The new index (when the array cannot
// grow, the statue is dropped and the last index is returned).
int32_t track_statue_add(float x, float y_offset, float z, float heading, const char* model_name,
                         const char* texture_name, const char* shape_name);
// After a ground change or a move: y = ground height + y_offset, orientation from the heading.
void track_statue_reseat(statue* s);
// GL texture of name with its trailing suffix replaced by replacement; 0 when the name does not end
// in the suffix or that texture cannot be loaded.
uint32_t track_tex_get_suffixed(const char* name, const char* suffix, const char* replacement);
// Reads the statues file at path, adding every complete entry ("null" = no file); 0 when it cannot
// be opened (nothing added), else 1.
int track_read_statues(const char* path);
// Writes the statues from first_editable_statue on to the data name given (null: "@" + track_dir +
// "/statues"); 1, or 0 after logging "Can't open 'statues'" (or "Can't write") when it failed.
int track_write_statues(const char* file_name = nullptr);
// Prints one "statues" line to an open stream; a null name prints as "null". No result.
void track_print_statue(vf_stream* s, float x, float y_offset, float z, float heading, const char* model,
                        const char* texture, const char* shape);
// Grid cell (column or row, 0..7) of a field coordinate on current_terrain.
int32_t track_statue_cell(float v);
// Adds the statue to every grid cell its shape's bounding square reaches; nothing without a shape.
void track_statue_grid_insert(int32_t index);
// Empties every cell and inserts all statues again in index order.
void track_statue_grid_rebuild();
// 1 when a bike touched the statue at the current race tick (a starting gate touched now stays up).
int track_statue_hit_now(int32_t index);
// Frees the grid cells, every statue's shape copy and the statue array (the track free).
void track_statues_free();

// Draws one statue, pass 0 (ordinary meshes) or 1 (environment-mapped meshes).
void scene_draw_statue(statue* s, const float eye[3], int32_t pass);
// Draws all statues in both passes, binding textures, maps and programs only when they change.
void scene_draw_statues(const float eye[3]);
