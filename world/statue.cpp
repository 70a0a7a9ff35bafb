// Statues: placing them on the ground with their model, textures, maps and shape copy, the
// "statues" file, and the 8 x 8 grid of the statues each field cell's contact test must see.
#include "world/statue.h"
#include "world/ter.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "services/glx.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/shp.h"
#include "services/tex.h"
#include "services/vf.h"
#include "services/vf_save.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

// Holds a track's statues in one growable array addressed by index, plus a grid whose cells list
// the indices of nearby statues that have a shape. Reading the file passes each line to
// track_statue_add, which loads its looks, takes a shape instance, seats it on current_terrain and
// appends it. Adding does not touch the grid, so an insert or a rebuild must follow, and the
// terrain must be there before either step. Saving writes the entries from first_editable_statue
// on, and track_statues_free releases shapes, cells and array.
grow_array statues = {nullptr, 0, 0, static_cast<int32_t>(sizeof(statue))};
int32_t first_editable_statue = 0;
// Cells store indices rather than pointers, so they stay usable when the statue array is
// reallocated. The cell for column cx and row cz is cx + STATUE_GRID_SIDE * cz.
grow_array statue_grid[STATUE_GRID_CELLS] = {
#define CELL                                                                                                           \
    {                                                                                                                  \
        nullptr, 0, 0, static_cast<int32_t>(sizeof(int32_t))                                                           \
    }
#define ROW CELL, CELL, CELL, CELL, CELL, CELL, CELL, CELL
    ROW, ROW, ROW, ROW, ROW,
    ROW, ROW, ROW
#undef ROW
#undef CELL
};

// Gives null for an index out of range. The pointer should not be kept across an add, since
// growing the array may move its elements.
statue* track_statue(int32_t index)
{
    if (index < 0 || index >= statues.count) return nullptr;
    return static_cast<statue*>(statues.data) + index;
}

static void warn_missing(const char* what, const char* name)
{
    char text[1024];
    vf_snprintf(text, sizeof text, "Warning: missing %s file %.900s", what, name);
    con_print(text);
}

static bool ends_with(const char* text, const char* suffix)
{
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// Swaps the ending of a name and loads the result: "wall.png" with ".png" and "_norm.png" asks for
// "wall_norm.png". A name without that ending gives 0 and loads nothing.
uint32_t track_tex_get_suffixed(const char* name, const char* suffix, const char* replacement)
{
    if (!name || !suffix || !replacement || !ends_with(name, suffix)) return 0;
    std::string shortened(name, std::strlen(name) - std::strlen(suffix));
    return tex_get((shortened + replacement).c_str());
}

// Normal or specular map of a statue (kind "_norm" or "_spec"): variants of the texture name,
// then of the model name; 0 when none loads.
static uint32_t find_map(const char* texture_name, const char* model_name, const char* kind, int32_t units)
{
    // With fragment shaders, a map is not searched for when there are too few texture units: the
    // normal map asks for 2, the specular map for 3.
    if (gl_caps.has_fragment_shader && gl_caps.texture_units < units) return 0;
    const bool repeat = ends_with(texture_name, "-repeat.png") || ends_with(texture_name, "-repeat.ppm") ||
        ends_with(texture_name, "-repeat.seq");
    // The kind goes before "-repeat", so "wall-repeat.png" leads to "wall_norm-repeat.seq" and
    // then the other formats. A texture name with no extension ends the search before the model
    // name is tried.
    const char* tail = std::strrchr(texture_name, repeat ? '-' : '.');
    if (!tail) return 0;
    const std::string k = kind;
    static const char* const formats[3] = {".seq", ".png", ".ppm"};
    for (const char* format : formats) {
        const std::string replacement = k + (repeat ? "-repeat" : "") + format;
        if (uint32_t map = track_tex_get_suffixed(texture_name, tail, replacement.c_str())) return map;
    }
    const char* dot = model_name ? std::strrchr(model_name, '.') : nullptr;
    if (!dot) return 0;
    for (const char* format : formats)
        if (uint32_t map = track_tex_get_suffixed(model_name, dot, (k + format).c_str())) return map;
    return 0;
}

// Derives height and orientation from the ground under x and z, leaving y_offset and heading as
// given, so it can be repeated after the terrain or the position changes.
void track_statue_reseat(statue* s)
{
    s->position[1] = ter_height_at(current_terrain, s->position[0], s->position[2]) + s->y_offset;
    ter_frame_at(s->orientation, s->position[0], s->position[2], s->heading);
}

// What a statue's names load, found once per distinct names while a statues file is read: a track
// lists the same few statues thousands of times, and each search for a map that is not there
// walks the folders again.
struct statue_looks {
    struct model* model;
    uint32_t texture, normal_map, specular_map;
    // Only the failure is remembered here. A shape that loads is instanced per statue, because
    // each statue owns and frees its own.
    bool shape_missing;
};
static std::unordered_map<std::string, statue_looks>* looks_seen; // only while a file is read

// The mark after each name also keeps the boundaries distinct: "ab", "c" and "a", "bc" give
// different keys.
static std::string looks_key(const char* model_name, const char* texture_name, const char* shape_name)
{
    std::string key;
    for (const char* name : {model_name, texture_name, shape_name}) {
        key += name ? name : "";
        key += name ? '\n' : '\0'; // none differs from an empty name
    }
    return key;
}

// Texture and maps are looked up only once the model has loaded, so a missing model gives one
// warning and leaves the rest 0.
static statue_looks find_looks(const char* model_name, const char* texture_name)
{
    statue_looks l = {};
    if (model_name) {
        l.model = mdl_get(model_name);
        if (!l.model) warn_missing("model", model_name);
    }
    if (l.model && texture_name) {
        l.texture = tex_get(texture_name);
        if (!l.texture) warn_missing("texture", texture_name);
        l.normal_map = find_map(texture_name, model_name, "_norm", 2);
        l.specular_map = find_map(texture_name, model_name, "_spec", 3);
    }
    return l;
}

int32_t track_statue_add(float x, float y_offset, float z, float heading, const char* model_name,
                         const char* texture_name, const char* shape_name)
{
    statue s;
    std::memset(&s, 0, sizeof s);
    // A heading of 3.25 or more also encodes a distance as a power of two: 5 gives 32, while 1.5
    // gives 0. The raw number stays in heading and is what gets saved.
    s.facing_distance = heading >= 3.25f ? std::pow(2.0f, heading) : 0.0f;
    // The reader reuses its name buffers for every line, so the statue must hold interned strings
    // instead.
    s.model_name = str_intern(model_name);
    s.texture_name = str_intern(texture_name);
    s.shape_name = str_intern(shape_name);

    statue_looks* seen = nullptr;
    statue_looks looks;
    if (looks_seen) {
        // A new key gets a zeroed entry, filled just below; later statues with the same three
        // names copy it without searching or warning again.
        auto [at, added] = looks_seen->try_emplace(looks_key(model_name, texture_name, shape_name));
        seen = &at->second;
        if (added) *seen = find_looks(model_name, texture_name);
        looks = *seen;
    } else {
        looks = find_looks(model_name, texture_name);
    }
    s.model = looks.model;
    s.texture = looks.texture;
    s.normal_map = looks.normal_map;
    s.specular_map = looks.specular_map;
    if (shape_name && !looks.shape_missing) {
        s.shape = shp_instance(shape_name);
        if (!s.shape) {
            warn_missing("shape", shape_name);
            if (seen) seen->shape_missing = true;
        }
    }

    s.position[0] = x;
    s.position[2] = z;
    s.y_offset = y_offset;
    s.heading = heading;
    // Needs x, z, y_offset and heading already set.
    track_statue_reseat(&s);
    s.hit_tick = 0;

    if (!vexa_array_push(&statues, &s)) std::free(s.shape); // dropped: the last index stands
    // After a failed push this is the previous last statue, or -1 when there is none.
    return statues.count - 1;
}

// Appends to the statues already present. Reading stops at the first entry that does not yield all
// seven fields, and the result is still 1; 0 means the file could not be opened.
int track_read_statues(const char* path)
{
    vf_stream* f = path ? vf_open(path, "rb") : nullptr;
    if (!f) return 0;
    std::unordered_map<std::string, statue_looks> seen;
    looks_seen = &seen;
    float x, y, z, heading;
    char names[3][1024];
    while (vf_scanf(f, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &y, &z, &heading, names[0], names[1], names[2]) ==
           7) {
        const char* given[3];
        for (int i = 0; i < 3; ++i) given[i] = std::strcmp(names[i], "null") ? names[i] : nullptr;
        track_statue_add(x, y, z, heading, given[0], given[1], given[2]);
    }
    // The map is local to this call, so the pointer must be cleared before it goes; later adds
    // then search directly.
    looks_seen = nullptr;
    vf_close(f);
    return 1;
}

int track_write_statues(const char* file_name)
{
    // Without a file name the target is "statues" in the track folder. A track must be loaded even
    // when a name is given.
    std::string path = file_name ? file_name : std::string("@") + (track_dir ? track_dir : "") + "/statues";
    vf_save save;
    vf_stream* f = track_dir ? vf_save_begin(&save, path.c_str()) : nullptr;
    if (!f) {
        con_print("Can't open 'statues'\n");
        return 0;
    }
    for (int32_t i = first_editable_statue; i < statues.count; ++i) {
        const statue* s = track_statue(i);
        if (!s) continue;
        track_print_statue(f, s->position[0], s->y_offset, s->position[2], s->heading, s->model_name, s->texture_name,
                           s->shape_name);
    }
    const bool written = vf_save_end(&save);
    if (!written) con_print("Can't write 'statues'\n");
    return written;
}

// Writes the seven fields the reader expects. A missing name becomes the word "null", since an
// empty one would shift the fields after it.
void track_print_statue(vf_stream* s, float x, float y_offset, float z, float heading, const char* model,
                        const char* texture, const char* shape)
{
    vf_printf(s, "[%f %f %f] %f %s %s %s\n", x, y_offset, z, heading, model ? model : "null",
              texture ? texture : "null", shape ? shape : "null");
}

int32_t track_statue_cell(float v)
{
    // The grid spans the field from 1/8 to 7/8, each cell 3/32 of its size. On a field of 1000,
    // 450 gives 3.47, cell 3; 50 and 950 fall outside and are clamped to cells 0 and 7.
    const float c = std::floor((v / current_terrain->field_size - 0.125f) * (4.0f / 3.0f) * 8.0f);
    if (!(c > 0.0f)) return 0; // NaN (no field) lands in the first cell too
    return c < 7.0f ? static_cast<int32_t>(c) : 7;
}

void track_statue_grid_insert(int32_t index)
{
    const statue* s = track_statue(index);
    if (!s || !s->shape) return;
    const float r = shp_radius(s->shape);
    // Covers the square around the shape's radius, so a statue may be listed in several cells. On
    // a field of 1000, x = 200 with radius 20 reaches from cell 0 into cell 1.
    const int32_t cx0 = track_statue_cell(s->position[0] - r), cx1 = track_statue_cell(s->position[0] + r);
    const int32_t cz0 = track_statue_cell(s->position[2] - r), cz1 = track_statue_cell(s->position[2] + r);
    for (int32_t cz = cz0; cz <= cz1; ++cz)
        for (int32_t cx = cx0; cx <= cx1; ++cx)
            vexa_array_push(&statue_grid[cx + STATUE_GRID_SIDE * cz], &index); // dropped when it cannot grow
}

void track_statue_grid_rebuild()
{
    // Emptying the cells first prevents duplicate and outdated entries, as an insert never removes
    // any. Their storage is kept for refilling.
    for (grow_array& cell : statue_grid) cell.count = 0;
    for (int32_t i = 0; i < statues.count; ++i) track_statue_grid_insert(i);
}

int track_statue_hit_now(int32_t index)
{
    const statue* s = track_statue(index);
    return s && s->hit_tick == race_clock.tick;
}

void track_statues_free()
{
    for (grow_array& cell : statue_grid) {
        std::free(cell.data);
        cell.data = nullptr;
        cell.capacity = 0;
        cell.count = 0;
    }
    // Shapes belong to the statues and must go before the array that holds their pointers; models
    // and textures are not released here.
    for (int32_t i = 0; i < statues.count; ++i) {
        statue* s = track_statue(i);
        std::free(s->shape);
        s->shape = nullptr;
    }
    std::free(statues.data);
    statues.data = nullptr;
    statues.capacity = 0;
    statues.count = 0;
}
