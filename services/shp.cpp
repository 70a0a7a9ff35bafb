// The ".shp" reader, the exact-path shape cache and per-owner copies.
// File: the sphere count ("%d"), then per sphere x, y, z and radius, friction, spring, damping;
// any whitespace separates the numbers and anything after the last sphere is ignored.
#include "services/shp.h"
#include "services/mem.h"
#include "services/vf.h"
#include "platform/vexa.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Real shapes have tens of spheres; a count beyond this is a damaged file, not a request to allocate.
static constexpr int32_t shp_max_spheres = 65536;

static grow_array shape_cache; // of shape*, never shrinks

static size_t shape_block_size(int32_t count, size_t name_length)
{
    return sizeof(shape) + static_cast<size_t>(count) * sizeof(shape_sphere) + name_length + 1;
}

static void shp_warn(const char* what, const char* path)
{
    char text[400];
    snprintf(text, sizeof text, "Bad collision shape %.300s: %s\n", path, what);
    con_print(text);
}

static shape* read_shape(const char* path)
{
    vf_stream* s = vf_open(path, "rb");
    if (!s) return nullptr;
    int32_t count = 0;
    if (vf_scanf(s, "%d", &count) != 1) {
        shp_warn("no sphere count", path);
        vf_close(s);
        return nullptr;
    }
    if (count < 0 || count > shp_max_spheres) {
        char what[64];
        snprintf(what, sizeof what, "sphere count %d", count);
        shp_warn(what, path);
        vf_close(s);
        return nullptr;
    }
    const size_t name_length = strlen(path);
    shape* sh = static_cast<shape*>(mem_alloc(shape_block_size(count, name_length)));
    sh->cached = nullptr;
    sh->count = count;
    sh->spheres = reinterpret_cast<shape_sphere*>(sh + 1);
    sh->name = reinterpret_cast<char*>(sh->spheres + count);
    memcpy(sh->name, path, name_length + 1);
    for (int32_t i = 0; i < count; ++i) {
        shape_sphere& p = sh->spheres[i];
        if (vf_scanf(s, "%f", &p.x) != 1 || vf_scanf(s, "%f", &p.y) != 1 || vf_scanf(s, "%f", &p.z) != 1 ||
            vf_scanf(s, "%f %f %f %f", &p.radius, &p.friction, &p.spring, &p.damping) != 4) {
            char what[64];
            snprintf(what, sizeof what, "sphere %d of %d is short", i + 1, count);
            shp_warn(what, path);
            free(sh);
            vf_close(s);
            return nullptr;
        }
    }
    float radius = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const shape_sphere& p = sh->spheres[i];
        const double centre =
            std::sqrt(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y + static_cast<double>(p.z) * p.z);
        const float reach = static_cast<float>(centre + p.radius);
        if (reach > radius) radius = reach;
    }
    sh->radius = radius;
    vf_close(s);
    return sh;
}

shape* shp_load(const char* path)
{
    if (shape_cache.element_size == 0) shape_cache = {nullptr, 0, 0, sizeof(shape*)};
    shape** entries = static_cast<shape**>(shape_cache.data);
    for (int32_t i = 0; i < shape_cache.count; ++i)
        if (strcmp(entries[i]->name, path) == 0) return entries[i];
    shape* sh = read_shape(path);
    if (sh) vexa_array_push(&shape_cache, &sh); // a cache that cannot grow still hands it out
    return sh;
}

shape* shp_instance(const char* path)
{
    shape* cached = shp_load(path);
    if (!cached) return nullptr;
    const size_t size = shape_block_size(cached->count, strlen(path));
    shape* copy = static_cast<shape*>(mem_alloc(size));
    memcpy(copy, cached, size);
    copy->cached = cached;
    copy->spheres = reinterpret_cast<shape_sphere*>(copy + 1);
    copy->name = reinterpret_cast<char*>(copy->spheres + copy->count);
    return copy;
}

const char* shp_name(const shape* s) { return s->name; }

float shp_radius(const shape* s) { return s->radius; }
