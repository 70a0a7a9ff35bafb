// In-memory image cache: RGBA mip chains for pictures composed in software (ground tiles,
// decals), with the texture cache's names, detail and generations.
#include "services/img.h"
#include "services/tex.h"
#include "services/mem.h"
#include "services/vf.h"
#include "common/globals.h"
#include "platform/vexa.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct image_entry {
    int32_t width, height; // level 0, powers of two
    int32_t depth;         // always 4
    uint8_t* pixels;       // RGBA chain, owned by the cache
    int32_t gen;           // generation of the last use; 0 = permanent
    int32_t bytes;         // width x height x 4
    char* name;            // the key: the requested name without a leading '!'
};

static grow_array image_list = {nullptr, 0, 0, sizeof(image_entry*)};

static image_entry** img_entries() { return static_cast<image_entry**>(image_list.data); }

// Reads the picture of an open file by its first word (PNG when the word is none of the
// others) and prepares it; null when nothing could be read.
static uint8_t* img_cache_read(const char* key, int32_t detail, int32_t* width, int32_t* height, int32_t* depth)
{
    vf_stream* s = vf_open(key, "rb");
    if (!s) {
        if (debug_level != 0) {
            char text[1024];
            std::snprintf(text, sizeof text, "Can't open texture \"%.900s\"", key);
            con_print(text);
        }
        return nullptr;
    }
    char magic[16];
    if (vf_scanf(s, "%15s", magic) != 1) {
        vf_close(s);
        return nullptr;
    }
    uint8_t* pixels = nullptr;
    if (std::strcmp(magic, "Z7") == 0 || std::strcmp(magic, "Z6") == 0) {
        *depth = magic[1] == '7' ? 4 : 3;
        if (!img_read_z67(magic, s, &pixels, width, height, *depth)) pixels = nullptr;
    } else if (std::strcmp(magic, "P3") == 0 || std::strcmp(magic, "P6") == 0) {
        *depth = 3;
        if (!img_read_ppm(magic, s, &pixels, width, height)) pixels = nullptr;
    }
    vf_close(s);
    if (!pixels && !img_read_png(key, &pixels, width, height, depth)) return nullptr;
    return img_prepare(pixels, width, height, *depth, detail);
}

int img_get(const char* name, uint8_t** pixels, int32_t* width, int32_t* height)
{
    if (!name) return 0;
    int32_t detail = texture_detail;
    const char* key = name;
    if (key[0] == '!') {
        key++;
        detail = 0;
    }
    image_entry** entries = img_entries();
    for (int32_t i = 0; i < image_list.count; i++) {
        image_entry* e = entries[i];
        if (!tex_cache_match(e->name, key)) continue;
        if (e->gen != 0 && e->gen != texture_generation) e->gen = texture_generation;
        *pixels = e->pixels;
        *width = e->width;
        *height = e->height;
        return 1;
    }

    int32_t w = 0, h = 0, depth = 0;
    uint8_t* read = img_cache_read(key, detail, &w, &h, &depth);
    if (!read) return 0;
    if (depth == 3) {
        uint8_t* rgba = img_chain_to_rgba(read, w, h);
        std::free(read);
        read = rgba;
    }
    size_t length = std::strlen(key);
    image_entry* e = static_cast<image_entry*>(mem_alloc(sizeof(image_entry) + length + 1));
    e->width = w;
    e->height = h;
    e->depth = 4;
    e->pixels = read;
    e->gen = texture_generation;
    e->bytes = w * h * 4;
    e->name = reinterpret_cast<char*>(e + 1);
    std::memcpy(e->name, key, length + 1);
    if (!vexa_array_push(&image_list, &e)) std::free(e); // handed back uncached
    *pixels = read;
    *width = w;
    *height = h;
    return 1;
}

const char* img_name_of(const uint8_t* pixels)
{
    image_entry** entries = img_entries();
    for (int32_t i = 0; i < image_list.count; i++)
        if (entries[i]->pixels == pixels) return entries[i]->name;
    return nullptr;
}

void img_cache_purge()
{
    image_entry** entries = img_entries();
    for (int32_t i = image_list.count - 1; i >= 0; i--) {
        image_entry* e = entries[i];
        if (e->gen == 0 || e->gen == texture_generation) continue;
        if (debug_level != 0) {
            char text[1024];
            std::snprintf(text, sizeof text, "deleting image %.900s", e->name);
            con_print(text);
        }
        std::free(e->pixels);
        std::free(e);
        std::memmove(entries + i, entries + i + 1, size_t(image_list.count - i - 1) * sizeof(image_entry*));
        image_list.count--;
    }
}
