// The scene export of the loaded track.
#include "editor/pov.h"

#include <unistd.h>
#include <cctype>
#include <cstring>
#include <vector>

#include "editor/ed.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/tex.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "world/billboard.h"
#include "world/statue.h"
#include "world/ter.h"

// Writes the loaded track as POV-Ray scene text: statue meshes, unions that place the statues and
// billboards, and a height field for the ground. pov_export_track is the entry point; it has
// write_scene fill a temporary file and puts that in place of track.pov only once the writing has
// succeeded. Names become scene identifiers through pov_identifier, and statue models also pass
// through unique_identifier, so two names that reduce to the same word stay apart.
std::string pov_identifier(const char* name)
{
    if (!name) return "_";
    if (*name == '@') name++;
    const char* start = strrchr(name, '/');
    if (!start) start = name;
    // Searching from the last slash keeps dots in directory names out of it. The slash itself
    // stays and turns into an underscore, so "@models/tree.v2.png" gives "_tree_v2".
    const char* end = strrchr(start, '.');
    if (!end) end = start + strlen(start);
    std::string out;
    if (start < end && std::isdigit((unsigned char)*start)) out += '_';
    for (const char* c = start; c < end; c++) out += std::isalnum((unsigned char)*c) ? *c : '_';
    return out;
}

void pov_write_identifier(vf_stream* s, const char* name) { vf_puts(s, pov_identifier(name).c_str()); }

// Positions, normals and texture coordinates are written with the same count and order, so the one
// face_indices list serves them all. Commas separate entries, hence none after the last.
void pov_write_mesh2(vf_stream* s, const model* m)
{
    const int32_t v = m->vertex_count, t = m->triangle_count;
    vf_printf(s, "mesh2 {\n\tvertex_vectors {\n\t\t%d\n", v);
    for (int32_t i = 0; i < v; i++)
        vf_printf(s, "\t\t<%f,%f,%f>%s\n", m->positions[3 * i], m->positions[3 * i + 1], m->positions[3 * i + 2],
                  i + 1 < v ? "," : "");
    vf_printf(s, "\t}\n\tnormal_vectors {\n\t\t%d\n", v);
    for (int32_t i = 0; i < v; i++)
        vf_printf(s, "\t\t<%f,%f,%f>%s\n", m->normals[3 * i], m->normals[3 * i + 1], m->normals[3 * i + 2],
                  i + 1 < v ? "," : "");
    vf_printf(s, "\t}\n\tuv_vectors {\n\t\t%d\n", v);
    for (int32_t i = 0; i < v; i++)
        vf_printf(s, "\t\t<%f,%f>%s\n", m->texcoords[2 * i], m->texcoords[2 * i + 1], i + 1 < v ? "," : "");
    vf_printf(s, "\t}\n\tface_indices {\n\t\t%d\n", t);
    for (int32_t i = 0; i < t; i++)
        vf_printf(s, "\t\t<%d,%d,%d>%s\n", m->triangles[3 * i], m->triangles[3 * i + 1], m->triangles[3 * i + 2],
                  i + 1 < t ? "," : "");
    vf_puts(s, "\t}\n}\n");
}

// A name inside a scene string: quotes, backslashes and control characters escaped.
static std::string quoted(const char* text)
{
    std::string out;
    for (const unsigned char* c = (const unsigned char*)text; *c; c++) {
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += (char)*c;
        } else if (*c < 32 || *c == 127) {
            char code[8];
            snprintf(code, sizeof code, "\\u%04X", *c);
            out += code;
        } else {
            out += (char)*c;
        }
    }
    return out;
}

// Identifiers of the declared models: one per distinct model name; a name whose identifier another
// name already took gets a numbered suffix.
struct declared_model {
    // Borrowed from mdl_name, not copied, so it must stay valid while the scene is written.
    const char* name;
    std::string identifier;
};

// The result points into the list, so adding a model can invalidate it.
static const std::string* identifier_of(const std::vector<declared_model>& list, const char* name)
{
    for (const declared_model& d : list)
        if (!strcmp(d.name, name)) return &d.identifier;
    return nullptr;
}

// Suffixes count up from 2 until one is free: "a/tree.mdl" gives "_tree" and "b/tree.mdl" then
// gives "_tree_2".
static std::string unique_identifier(const std::vector<declared_model>& list, const char* name)
{
    const std::string base = pov_identifier(name);
    std::string id = base;
    for (int n = 2;; n++) {
        bool taken = false;
        for (const declared_model& d : list) taken = taken || d.identifier == id;
        if (!taken) return id;
        id = base + "_" + std::to_string(n);
    }
}

static void write_scene(vf_stream* s)
{
    std::vector<declared_model> models;
    if (statues.count > 0) {
        // The meshes are declared in a pass of their own, because the scene language needs an
        // identifier declared before its use and a declaration cannot sit among the union's
        // objects.
        for (int32_t i = 0; i < statues.count; i++) {
            const statue* st = track_statue(i);
            if (!st || !st->model) continue;
            const char* name = mdl_name(st->model);
            if (!name || identifier_of(models, name)) continue;
            models.push_back({name, unique_identifier(models, name)});
            vf_printf(s, "#declare %s = ", models.back().identifier.c_str());
            pov_write_mesh2(s, st->model);
        }
        vf_puts(s, "#declare statues = union {\n");
        for (int32_t i = 0; i < statues.count; i++) {
            const statue* st = track_statue(i);
            // The same conditions as in the first pass, so identifier_of finds an entry for each
            // statue that gets this far.
            if (!st || !st->model || !mdl_name(st->model)) continue;
            vf_printf(s, "\tobject {\n\t\t%s\n", identifier_of(models, mdl_name(st->model))->c_str());
            if (const char* tex = st->texture ? tex_name_of(st->texture) : nullptr) {
                const size_t n = strlen(tex);
                const bool ppm = n > 4 && !strcmp(tex + n - 4, ".ppm");
                vf_printf(s, "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n",
                          ppm ? "ppm" : "png", quoted(tex[0] == '@' ? tex + 1 : tex).c_str());
            }
            const float* r = st->orientation;
            // The matrix goes out transposed: POV-Ray multiplies row vectors, while the
            // orientation is stored row by row for column vectors. The translation follows, so the
            // statue turns about its own origin.
            vf_printf(s, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", r[0], r[3], r[6], r[1], r[4], r[7], r[2],
                      r[5], r[8]);
            vf_printf(s, "\t\ttranslate <%f,%f,%f>\n\t}\n", st->position[0], st->position[1], st->position[2]);
        }
        vf_puts(s, "}\n");
    }
    vf_puts(s, "#declare billboards = union {\n");
    for (int32_t i = 0; i < billboards.count; i++) {
        const billboard* b = (const billboard*)billboards.data + i;
        const char* tex = b->texture ? tex_name_of(b->texture) : nullptr;
        if (!tex) continue;
        vf_puts(s, "object {\n\t");
        // The parentheses make this a macro call. No macro is defined in this output, so the scene
        // that includes it has to supply one for each billboard texture.
        pov_write_identifier(s, tex);
        vf_printf(s, "()\n\ttranslate <%f,%f,%f>\n}\n", b->position[0], b->position[1], b->position[2]);
    }
    vf_puts(s, "}\n");
    const terrain* t = ed_state.terrain ? ed_state.terrain : current_terrain;
    vf_puts(s, "#declare ground = height_field {\n\tpng \"terrain.png\"\n");
    // A height field fills the unit cube. It is mirrored in z within that cube first, then
    // stretched to the field and lifted to the lowest height: with heights from -2 to 6, y is
    // scaled by 8 and moved by -2.
    vf_printf(s, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n", t->field_size,
              t->max_height - t->min_height, t->field_size);
    vf_printf(s, "\ttranslate <0,%f,0>\n}\n", t->min_height);
}

// Handles only names that start with '@', which stands for the first search directory; other names
// are left alone.
static void remove_data_file(const std::string& name)
{
    const char* home = vfs_search_dir(0);
    if (home && !name.empty() && name[0] == '@') std::remove((std::string(home) + name.substr(1)).c_str());
}

int pov_export_track()
{
    char target[1024];
    if (!current_terrain || !ed_track_file(target, sizeof target, "track.pov")) {
        con_print("Can't open 'track.pov'");
        return 0;
    }
    const std::string temp = std::string(target) + "." + std::to_string((long)getpid()) + ".new"; // this run's own
    vf_stream* s = vf_open(temp.c_str(), "wb");
    if (!s) {
        con_print("Can't open 'track.pov'");
        return 0;
    }
    write_scene(s);
    // Flushing first brings out errors in data still buffered, such as on a full disk. Both checks
    // need the stream, so they come before vf_close.
    const bool written = vf_flush(s) == 0 && !ferror(s->file);
    vf_close(s);
    // After a failed write the replacement is not attempted, so an earlier track.pov stays as it
    // was.
    if (!written || !vfs_replace_file(temp.c_str(), target)) {
        con_print("Can't write 'track.pov'");
        remove_data_file(temp);
        return 0;
    }
    return 1;
}
