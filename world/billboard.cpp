// Billboards with tinted texture specs, the "billboards" file and its writer, and the flaggers.
#include "world/billboard.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/globals.h"
#include "services/mem.h"
#include "services/tex.h"
#include "services/vf.h"
#include "services/vf_save.h"
#include "world/ter.h"
#include "world/track.h"

grow_array billboards = {nullptr, 0, 0, sizeof(billboard)};
grow_array billboard_order = {nullptr, 0, 0, sizeof(int32_t)};
grow_array flaggers = {nullptr, 0, 0, sizeof(flagger)};
int32_t first_editable_billboard = 0;
start_flagger_record start_flagger = {-1, {}, {}, {}, 1.0f};
lap_flagger_record lap_flagger = {-1, {}};

static uint32_t texture_get(const char* name) { return tex_get(name); }
// Null for texture 0 makes track_write_billboards pass over billboards without a picture.
static const char* texture_name(uint32_t texture) { return texture ? tex_name_of(texture) : nullptr; }

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The colour is written only after all six digits have parsed, so a bad digit leaves it white and
// hands back the whole spec. "#ff8000#tree.png" gives 255, 128, 0 and a pointer to "tree.png", 8
// characters in; the result lives only as long as spec does.
const char* track_billboard_spec(const char* spec, uint8_t colour[3])
{
    colour[0] = colour[1] = colour[2] = 255;
    if (strlen(spec) < 8 || spec[0] != '#' || spec[7] != '#') return spec;
    uint32_t value = 0;
    for (int i = 1; i <= 6; i++) {
        int d = hex_digit(spec[i]);
        if (d < 0) return spec;
        value = value * 16 + (uint32_t)d;
    }
    colour[0] = (uint8_t)(value >> 16);
    colour[1] = (uint8_t)(value >> 8);
    colour[2] = (uint8_t)value;
    return spec + 8;
}

int32_t track_billboard_add(float x, float y_offset, float z, float size, float aspect, const char* spec)
{
    billboard b = {};
    b.position[0] = x;
    b.position[2] = z;
    b.size = size;
    b.y_offset = y_offset;
    b.aspect = aspect;
    b.colour[3] = 255;
    b.colour[0] = b.colour[1] = b.colour[2] = 255;
    if (spec) {
        const char* name = track_billboard_spec(spec, b.colour);
        b.texture = texture_get(name);
    }
    // The height is taken from current_terrain at this moment, so the terrain must be in place
    // before billboards are added; y_offset is kept apart for writing the file.
    b.position[1] = ter_height_at(current_terrain, x, z) + y_offset;
    // Both order entries go in before the billboard, so that a billboard is not added without its
    // two.
    int32_t zero = 0;
    // When either array cannot grow nothing is added; order entries already appended stay.
    if (vexa_array_push(&billboard_order, &zero) && vexa_array_push(&billboard_order, &zero))
        vexa_array_push(&billboards, &b);
    // With no billboards at all this is -1, the same value the flagger records use for none.
    return billboards.count - 1;
}

int track_write_billboards(const char* file_name)
{
    std::string path = file_name ? file_name : std::string("@") + (track_dir ? track_dir : "") + "/billboards";
    vf_save save;
    vf_stream* s = vf_save_begin(&save, path.c_str());
    if (!s) {
        con_print("Can't open 'billboards'\n");
        return 0;
    }
    for (int32_t i = first_editable_billboard; i < billboards.count; i++) {
        const billboard* b = billboard_at(i);
        const char* name = texture_name(b->texture);
        if (!name) continue;
        // y_offset is written rather than the height in position, since reading the file adds the
        // ground height again.
        track_print_billboard(s, b->position[0], b->y_offset, b->position[2], b->size, b->aspect, b->colour, name);
    }
    const bool written = vf_save_end(&save);
    if (!written) con_print("Can't write 'billboards'\n");
    return written;
}

void track_print_billboard(vf_stream* s, float x, float y_offset, float z, float size, float aspect,
                           const uint8_t colour[3], const char* texture_name)
{
    vf_printf(s, "[%f %f %f] %f %f ", x, y_offset, z, size, aspect);
    // Alpha is neither tested nor written; reading the line back gives 255.
    if (colour[0] == 255 && colour[1] == 255 && colour[2] == 255)
        vf_printf(s, "%s\n", texture_name);
    else
        vf_printf(s, "#%02x%02x%02x#%s\n", colour[0], colour[1], colour[2], texture_name);
}

static void array_release(grow_array* a)
{
    free(a->data);
    a->data = nullptr;
    a->capacity = a->count = 0;
}

static void flaggers_reset()
{
    start_flagger = {-1, {}, {}, {}, 1.0f};
    lap_flagger = {-1, {}};
}

void track_billboards_create()
{
    mem_array_create(&billboard_order, sizeof(int32_t));
    mem_array_create(&billboards, sizeof(billboard));
    mem_array_create(&flaggers, sizeof(flagger));
}

void track_billboards_free()
{
    array_release(&billboards);
    array_release(&billboard_order);
    array_release(&flaggers);
    first_editable_billboard = 0;
    // The start and lap records hold indices into the billboards array, so they go back to -1
    // together with it.
    flaggers_reset();
}

void track_read_billboards(const char* path)
{
    vf_stream* s = vf_open(path, "rb");
    if (!s) return;
    float x, y, z, size, aspect;
    char spec[1024];
    // The count of 6 stops the loop at the end of the file or at the first malformed entry;
    // earlier entries stay. The width 1023 leaves room for the terminator in spec.
    while (vf_scanf(s, "[ %f %f %f ] %f %f %1023s ", &x, &y, &z, &size, &aspect, spec) == 6)
        track_billboard_add(x, y, z, size, aspect, spec);
    vf_close(s);
}

static bool read_name(vf_stream* s, char name[1024]) { return vf_scanf(s, " %1023s ", name) == 1; }

// Limits a gate index to -1..gate_count - 1, so gate_count must be known before the flaggers are
// read. With 10 gates, 12 becomes 9 and -5 becomes -1; with none, every index becomes -1.
static int32_t clamp_gate(int32_t g)
{
    if (g < -1) g = -1;
    if (g > gate_count - 1) g = gate_count - 1;
    return g;
}

// The three parts of the file in order; the first read that fails ends it.
static void read_flaggers(vf_stream* s)
{
    char name[1024];
    start_flagger_record& st = start_flagger;
    float a[3], b[3], size, aspect, duration;
    // The values go into locals first, so a line that breaks off leaves the record as
    // flaggers_reset set it.
    if (vf_scanf(s, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &a[0], &a[1], &a[2], &b[0], &b[1], &b[2], &size, &aspect,
                 &duration) != 9)
        return;
    memcpy(st.start, a, sizeof a);
    memcpy(st.end, b, sizeof b);
    st.walk_duration = duration;
    if (!read_name(s, name)) return;
    // The first name serves twice, as the billboard's starting picture and as pictures[0]; the
    // four others are only stored. A failed read leaves the remaining pictures at 0.
    st.billboard = track_billboard_add(st.start[0], st.start[1], st.start[2], size, aspect, name);
    st.pictures[0] = texture_get(name);
    for (int i = 1; i < 5; i++) {
        if (!read_name(s, name)) return;
        st.pictures[i] = texture_get(name);
    }

    float x, y, z;
    if (vf_scanf(s, " [ %f %f %f ] %f %f ", &x, &y, &z, &size, &aspect) != 5 || !read_name(s, name)) return;
    lap_flagger.billboard = track_billboard_add(x, y, z, size, aspect, name);
    lap_flagger.pictures[0] = texture_get(name);
    for (int i = 1; i < 4; i++) {
        if (!read_name(s, name)) return;
        lap_flagger.pictures[i] = texture_get(name);
    }

    // The course flaggers have no count in the file: the loop ends when the nine values of a next
    // entry can't be read.
    for (;;) {
        flagger f = {};
        if (vf_scanf(s, " [ %f %f %f ] %f %f %d %d %d %d", &x, &y, &z, &size, &aspect, &f.gates[0], &f.gates[1],
                     &f.gates[2], &f.gates[3]) != 9)
            return;
        for (int32_t& g : f.gates) g = clamp_gate(g);
        if (!read_name(s, name)) return;
        f.billboard = track_billboard_add(x, y, z, size, aspect, name);
        f.normal_picture = texture_get(name);
        if (!read_name(s, name)) return;
        f.warning_picture = texture_get(name);
        vexa_array_push(&flaggers, &f); // a flagger that does not fit is dropped; its billboard stays
    }
}

void track_read_flaggers(const char* path)
{
    // Resetting before the open means that a missing file also clears the records of an earlier
    // read, leaving both billboard indices at -1.
    flaggers_reset();
    vf_stream* s = vf_open(path, "rb");
    if (!s) return;
    read_flaggers(s);
    vf_close(s);
}
