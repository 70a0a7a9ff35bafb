// mdl_: ".zm" triangle-mesh models, their cache with "_lod" levels of detail, and their drawing.
// A model is the chain of its meshes; the first mesh stands for the whole model.
#pragma once
#include <cstdint>

struct vf_stream;

struct model {              // one allocation per mesh: record, arrays and name
    char* name;             // file the model was read from (the same in every mesh of a file)
    model* next;            // next mesh of the same model, null for the last
    int32_t gen;            // cache generation (first mesh of a cached model only)
    int32_t env;            // 1 for shininess -1; in the first mesh, 1 when any mesh is
    uint32_t list;          // GL display list, 0 when drawn from the arrays each time
    int32_t vertex_count;   // V
    int32_t triangle_count; // T
    int32_t bone_count;     // B, 0 for rigid meshes
    float colour[4];        // specular R, G, B, A (A is 1 unless shininess < 0)
    float shininess;        // specular exponent; -1 for an environment-mapped mesh
    float* positions;       // V x 3; with bones 2V x 3: current (skinned) V, then rest V
    float* normals;         // laid out like the positions
    float* tangents;        // laid out like the positions
    float* texcoords;       // V x 2, v stored as 1 - v of the file
    float* weights;         // V x B, vertex-major; null without bones
    int32_t* triangles;     // T x 3 vertex indices, counter-clockwise
    float detail_factor;    // 2^n for a "_lod<n>" level, 0 in a base model
    model* coarser;         // next coarser level of detail, null when none
};

// Limits past which a count read from a file is refused as damaged.
enum : int32_t {
    MDL_MAX_VERTICES = 1 << 18,
    MDL_MAX_TRIANGLES = 1 << 19,
    MDL_MAX_BONES = 64,
    MDL_MAX_WEIGHTS = 1 << 21, // V x B
};

// ---- reading (mdl_read.cpp) ----
model* mdl_read_zm(const char* name); // new model, or null: unopenable, bad version, no readable mesh
model* mdl_read_mesh(vf_stream* s, const char* name, int32_t bone_count); // one mesh, or null when not read completely
void mdl_compute_tangents(model* mesh); // fills the tangents from positions, uvs and triangles

// ---- cache (mdl_cache.cpp) ----
extern int32_t model_generation;   // raised by the race reset on every track load
model* mdl_get(const char* name);  // cached model, read on a miss; null when unreadable
void mdl_purge_unused();           // frees every model whose gen is neither 0 nor model_generation
void mdl_free_meshes(model* mesh); // frees mesh and every mesh after it, display lists included
void mdl_free_lods(model* level);  // frees level and every coarser one, each with all its meshes
int32_t mdl_cache_count();         // models in the cache (base models only)
void mdl_free_all();               // frees every cached model and the list (shutdown, tests)

// ---- drawing (mdl_draw.cpp); the caller has set the transform that places the model ----
extern float camera_position[3]; // the eye in world coordinates, set for every 3-D frame
void mdl_draw(model* m, const float* eye, const float* position, const float* orientation, const float* pivots,
              const float* bone_positions, const float* rotations,
              int32_t bone_count); // ordinary meshes of the level chosen for position
void mdl_draw_env(model* m, const float* eye, const float* position, const float* orientation, const float* pivots,
                  const float* bone_positions, const float* rotations,
                  int32_t bone_count); // environment-mapped meshes of that level
void mdl_draw_plain(model* m, const float* eye, const float* position, const float* orientation);
void mdl_draw_env_plain(model* m, const float* eye, const float* position, const float* orientation);
model* mdl_choose_level(model* m, const float* position); // the level of detail drawn at position
void mdl_draw_arrays(const model* mesh);                  // one mesh from client arrays (arrays disabled after)
void mdl_draw_immediate(const model* mesh);               // one mesh in immediate mode
void mdl_skin(model* mesh, const float* pivots, const float* bone_positions, const float* rotations,
              int32_t bone_count); // rewrites the current halves; nothing unless counts agree
void mdl_env_texcoords(model* mesh, const float* eye, const float* position,
                       const float* orientation); // reflection uvs for drawing without shaders
void mdl_draw_wire(const model* mesh);            // every triangle as a line loop
void mdl_draw_mesh_counted(const model* mesh);    // counts and draws one mesh
int32_t mdl_has_env(const model* m);              // 1 when any mesh of the model is environment-mapped
const char* mdl_name(const model* m);             // the file the model was read from
