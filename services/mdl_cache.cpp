// The model cache: each ".zm" file read once, with its "_lod<n>" siblings hung off it as coarser
// levels; swept by generation after a track load instead of counting references.
#include "services/mdl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <GL/gl.h>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/mem.h"
#include "services/vfs.h"

// Keeps a list of base models and stamps each with model_generation whenever it is asked for. On a
// miss, mdl_get reads the file, lists the model and hangs the levels found among the data files
// off it, by rising factor. Once the generation has been raised, models requested again carry the
// new number and mdl_purge_unused frees the rest with all their levels, so it has to run after the
// new requests. Pointers to a purged model are dead from then on.
int32_t model_generation = 0;

static grow_array model_list = {nullptr, 0, 0, sizeof(model*)};
static bool list_made = false;

static model** entries() { return static_cast<model**>(model_list.data); }

int32_t mdl_cache_count() { return model_list.count; }

static bool equal_ignoring_case(const char* a, const char* b)
{
    // Only A to Z are folded, so the result does not depend on the locale. Strings of unequal
    // length part at the shorter one's terminator.
    for (;; a++, b++) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

static void free_mesh(model* mesh)
{
    // The display list lives in GL, not in the mesh's block, so the GL context must still be
    // current when models are freed.
    if (mesh->list) glDeleteLists(mesh->list, 1);
    free(mesh);
}

void mdl_free_meshes(model* mesh)
{
    while (mesh) { // the same order as freeing the tail first, without recursion
        model* next = mesh->next;
        free_mesh(mesh);
        mesh = next;
    }
}

void mdl_free_lods(model* level)
{
    while (level) {
        // Read first, because the link sits in the mesh about to be freed.
        model* coarser = level->coarser;
        mdl_free_meshes(level);
        level = coarser;
    }
}

// Inserts level into base's chain before the first level whose factor is not below its own.
static void insert_level(model* base, model* level)
{
    // Walking the links themselves lets the head and the middle be treated alike: 4 goes between 2
    // and 8, and an equal factor goes in front. mdl_choose_level relies on this rising order.
    model** link = &base->coarser;
    while (*link && (*link)->detail_factor < level->detail_factor) link = &(*link)->coarser;
    level->coarser = *link;
    *link = level;
}

// Data files named <stem>_lod<n>... beside "@<stem>.<ext>" become levels of factor 2^n.
static void find_levels(model* base, const char* name)
{
    // For "@car.zm" the entries sought start with "car_lod".
    if (name[0] != '@') return;
    const char* bare = name + 1;
    const char* dot = strrchr(bare, '.');
    if (!dot) return;
    std::string prefix(bare, size_t(dot - bare));
    prefix += "_lod";
    const char* const* names = vfs_list();
    if (!names) return;
    for (; *names; names++) {
        const char* entry = *names;
        if (strncmp(entry, prefix.c_str(), prefix.size()) != 0) continue;
        const char* digits = entry + prefix.size();
        char* end = nullptr;
        // strtod stops at the first character that is not part of a number, so "1.zm" yields 1 and
        // a factor of 2.
        double n = strtod(digits, &end);
        if (end == digits) continue;
        std::string level_name = std::string("@") + entry;
        if (level_name.size() >= 3 && level_name.compare(level_name.size() - 3, 3, ".gz") == 0)
            level_name.resize(level_name.size() - 3);
        model* level = mdl_read_zm(level_name.c_str());
        if (!level) continue;
        level->detail_factor = float(std::pow(2.0, n));
        level->coarser = nullptr;
        level->gen = model_generation;
        insert_level(base, level);
    }
}

model* mdl_get(const char* name)
{
    if (!list_made) {
        mem_array_create(&model_list, sizeof(model*));
        list_made = true;
    }
    model* found = nullptr;
    // The whole list is tried for an exact match first, so a name differing only in case cannot
    // hide the right entry.
    for (int32_t i = 0; i < model_list.count && !found; i++)
        if (strcmp(entries()[i]->name, name) == 0) found = entries()[i];
    if (!found) {
        for (int32_t i = 0; i < model_list.count; i++) {
            if (equal_ignoring_case(entries()[i]->name, name)) {
                char text[960];
                snprintf(text, sizeof text, "Warning: case mismatch on '%.900s'", name);
                con_print(text);
                found = entries()[i];
                break;
            }
        }
    }
    if (found) {
        found->gen = model_generation; // every lookup re-stamps, generation 0 included
        return found;
    }

    model* m = mdl_read_zm(name);
    if (!m) return nullptr;
    m->detail_factor = 0;
    m->coarser = nullptr;
    m->gen = model_generation;
    if (!vexa_array_push(&model_list, &m)) return m; // returned uncached when the list cannot grow
    find_levels(m, name);
    return m;
}

void mdl_purge_unused()
{
    // Going backwards, a removal shifts only entries already examined: taking out 2 of 0 to 4
    // moves 3 and 4 down, and 1 is next.
    for (int32_t i = model_list.count - 1; i >= 0; i--) {
        model* m = entries()[i];
        // A model last requested in generation 0 is kept until a later request stamps it with
        // another number.
        if (m->gen == 0 || m->gen == model_generation) continue;
        if (debug_level) {
            char text[960];
            snprintf(text, sizeof text, "deleting model %.900s", m->name);
            con_print(text);
        }
        mdl_free_lods(m);
        memmove(entries() + i, entries() + i + 1, size_t(model_list.count - i - 1) * sizeof(model*));
        model_list.count--;
    }
}

void mdl_free_all()
{
    for (int32_t i = 0; i < model_list.count; i++) mdl_free_lods(entries()[i]);
    free(model_list.data);
    // Back to the state before first use, so the next mdl_get creates the list again.
    model_list = {nullptr, 0, 0, sizeof(model*)};
    list_made = false;
}
