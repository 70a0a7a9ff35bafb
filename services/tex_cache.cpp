// Texture cache: one GL texture per file name, kept across races by generation stamps instead
// of reference counts.
#include "services/tex.h"
#include "services/img.h"
#include "services/mem.h"
#include "services/vf.h"
#include "common/globals.h"
#include "platform/vexa.h"
#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Finds textures by key in a flat list and loads them on a miss. tex_get picks a reader by the
// file's first word, falls back to PNG, and stamps the new entry with texture_generation; a later
// hit renews the stamp. tex_purge_unused then deletes what still carries an older one. A track
// load therefore has to raise the generation, request its textures and only then purge, or
// textures it still needs are deleted. Entries made at generation 0 are never swept.
int32_t texture_generation = 0;

struct texture_entry {
    uint32_t tid;
    int32_t gen;   // generation of the last use; 0 = permanent
    int32_t bytes; // texture memory the texture took when it was made
    char* name;    // the key: the requested name without a leading '!'
};

// Entry pointers in insertion order.
static grow_array texture_list = {nullptr, 0, 0, sizeof(texture_entry*)};

static texture_entry** tex_entries() { return static_cast<texture_entry**>(texture_list.data); }

// An exact match returns before the folding loop, so it logs nothing. The loop folds ASCII letters
// only and ends in a match when both strings finish together; a mere prefix fails because its
// terminator differs from the other's next character.
int tex_cache_match(const char* entry_name, const char* key)
{
    if (std::strcmp(entry_name, key) == 0) return 1;
    for (size_t i = 0;; i++) {
        unsigned char a = static_cast<unsigned char>(entry_name[i]);
        unsigned char b = static_cast<unsigned char>(key[i]);
        if (a >= 'A' && a <= 'Z') a = uint8_t(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = uint8_t(b - 'A' + 'a');
        if (a != b) return 0;
        if (a == 0) break;
    }
    char text[1024];
    std::snprintf(text, sizeof text, "Warning: case mismatch on '%.900s'", key);
    con_print(text);
    return 1;
}

// Gives the list index, or -1. tex_get adds an entry only after a miss here, so no two keys in the
// list differ by letter case alone.
static int32_t tex_find(const char* key)
{
    texture_entry** entries = tex_entries();
    for (int32_t i = 0; i < texture_list.count; i++)
        if (tex_cache_match(entries[i]->name, key)) return i;
    return -1;
}

static void tex_log_missing(const char* key)
{
    if (debug_level == 0) return;
    char text[1024];
    std::snprintf(text, sizeof text, "Can't open texture \"%.900s\"", key);
    con_print(text);
}

// Reads the picture of an open file by its first word; 0 when the word is unknown or the
// reader fails (the caller then tries PNG). Sets the size as read for the non-power-of-two check.
static uint32_t tex_read_by_magic(vf_stream* s, const char* magic, int32_t repeat_s, int32_t repeat_t, int32_t detail,
                                  int32_t* width, int32_t* height, bool* animated)
{
    uint8_t* pixels = nullptr;
    int32_t depth = 0;
    if (std::strcmp(magic, "Z7") == 0 || std::strcmp(magic, "Z6") == 0) {
        depth = magic[1] == '7' ? 4 : 3;
        if (!img_read_z67(magic, s, &pixels, width, height, depth)) return 0;
    } else if (std::strcmp(magic, "P3") == 0 || std::strcmp(magic, "P6") == 0) {
        depth = 3;
        if (!img_read_ppm(magic, s, &pixels, width, height)) return 0;
    } else if (std::strcmp(magic, "ANIM1") == 0) {
        *animated = true;
        return tex_anim_load(s, repeat_s, repeat_t);
    } else {
        return 0;
    }
    uint32_t tid = tex_create_scaled(pixels, *width | (repeat_s ? TEX_REPEAT_FLAG : 0),
                                     *height | (repeat_t ? TEX_REPEAT_FLAG : 0), depth, detail);
    std::free(pixels);
    return tid;
}

uint32_t tex_get(const char* name)
{
    if (!name) return 0;
    int32_t bytes_before = texture_bytes;
    int32_t detail = texture_detail;
    const char* key = name;
    if (key[0] == '!') {
        key++;
        detail = 0;
    }

    int32_t found = tex_find(key);
    if (found >= 0) {
        // The key lacks the '!', so a hit returns the resolution of whichever request loaded the
        // file first.
        texture_entry* e = tex_entries()[found];
        // Permanent entries keep 0; a re-used texture counts toward this track's memory again.
        if (e->gen != 0 && e->gen != texture_generation) {
            // An entry stamped 3 and requested in generation 4 becomes 4 and survives the next
            // purge.
            e->gen = texture_generation;
            texture_bytes += e->bytes;
        }
        return e->tid;
    }

    vf_stream* s = vf_open(key, "rb");
    if (!s) {
        tex_log_missing(key);
        return 0;
    }
    char magic[16];
    // Fails for an empty or all-blank file, which is given up without a PNG attempt.
    if (vf_scanf(s, "%15s", magic) != 1) {
        vf_close(s);
        return 0;
    }
    int32_t repeat_s = std::strstr(key, "-hrepeat.") || std::strstr(key, "-repeat.");
    int32_t repeat_t = std::strstr(key, "-vrepeat.") || std::strstr(key, "-repeat.");
    int32_t width = 0, height = 0;
    bool animated = false;
    uint32_t tid = tex_read_by_magic(s, magic, repeat_s, repeat_t, detail, &width, &height, &animated);
    vf_close(s);
    if (!tid) {
        animated = false;
        uint8_t* pixels = nullptr;
        int32_t depth = 0;
        // Opens the file again by name, so it does not matter how far the failed reader got in the
        // stream.
        if (!img_read_png(key, &pixels, &width, &height, &depth)) return 0;
        tid = tex_create_scaled(pixels, width | (repeat_s ? TEX_REPEAT_FLAG : 0),
                                height | (repeat_t ? TEX_REPEAT_FLAG : 0), depth, detail);
        std::free(pixels);
        if (!tid) return 0;
    }
    if (!animated && (!tex_is_pow2(width) || !tex_is_pow2(height))) {
        char text[1024];
        std::snprintf(text, sizeof text, "Warning: Non power of 2 texture '%.950s'", key);
        con_print(text);
    }

    size_t length = std::strlen(key);
    texture_entry* e = static_cast<texture_entry*>(mem_alloc(sizeof(texture_entry) + length + 1));
    e->tid = tid;
    e->gen = texture_generation;
    // The growth of the global counter since entry is what this texture's levels added.
    e->bytes = texture_bytes - bytes_before;
    // The name lies behind the record, so one free releases both.
    e->name = reinterpret_cast<char*>(e + 1);
    std::memcpy(e->name, key, length + 1);
    if (!vexa_array_push(&texture_list, &e)) std::free(e); // the texture still works, only uncached
    return tid;
}

const char* tex_name_of(uint32_t tid)
{
    texture_entry** entries = tex_entries();
    for (int32_t i = 0; i < texture_list.count; i++)
        if (entries[i]->tid == tid) return entries[i]->name;
    return nullptr;
}

void tex_purge_unused()
{
    texture_entry** entries = tex_entries();
    // Backwards, because each removal shifts the later pointers down: with 5 entries, removing
    // index 2 moves 3 and 4 into 2 and 3, both already checked.
    for (int32_t i = texture_list.count - 1; i >= 0; i--) {
        texture_entry* e = entries[i];
        if (e->gen == 0 || e->gen == texture_generation) continue;
        if (debug_level != 0) {
            char text[1024];
            std::snprintf(text, sizeof text, "deleting tid %d (%.900s)", int(e->tid), e->name);
            con_print(text);
        }
        GLuint name = e->tid;
        glDeleteTextures(1, &name);
        std::free(e);
        std::memmove(entries + i, entries + i + 1, size_t(texture_list.count - i - 1) * sizeof(texture_entry*));
        texture_list.count--;
    }
    img_cache_purge();
    // Must follow the sweep, since it keeps each animation whose texture tex_name_of still finds.
    // It also has to run before GL can hand a deleted name to a new texture, which the old
    // animation would then overwrite.
    tex_anim_purge();
}
