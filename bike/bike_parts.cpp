// A bike's dress: skin words and variant part names, part models, normal and specular maps, and the
// mass of a wheel.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "bike/bike.h"
#include "services/glx.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/tex.h"
#include "services/vfs.h"

// Gives wheel bodies their mass and finds the models and textures that dress a bike. A wheel is
// approximated by a solid hub and a ring of small spheres. For the dress, a word cut from the
// skin's file name is inserted into part names to reach variant models, while texture maps are
// found by swapping the ending of the skin's or a fallback's name. Names built along the way are
// heap strings owned by whoever asked for them, and the loaders here free theirs before returning.
void bike_wheel_mass(dBodyID body, float hub_mass, float hub_radius, float tyre_mass, float tube_radius,
                     float ring_radius)
{
    dMass total, point;
    dMassSetSphereTotal(&total, hub_mass, hub_radius);
    // Each of the 16 spheres carries an equal share of the tyre, so the total stays hub_mass +
    // tyre_mass.
    dMassSetSphereTotal(&point, tyre_mass / 16, tube_radius);
    dMassTranslate(&point, 0, ring_radius, 0);
    dMatrix3 step;
    // Sixteen steps of pi / 8 make one full turn about x, the axle, so the ring lies in the y-z
    // plane.
    dRFromAxisAndAngle(step, 1, 0, 0, M_PI / 8);
    for (int i = 0; i < 16; i++) {
        dMassAdd(&total, &point);
        dMassRotate(&point, step);
    }
    // The ring's points do not sum to exactly zero; the body's origin must be its centre of mass.
    dMassTranslate(&total, -total.c[0], -total.c[1], -total.c[2]);
    dBodySetMass(body, &total);
}

// Checks the rest of the name without its '@', the form vfs_data_name_ok is given here.
int bike_skin_name_ok(const char* skin) { return skin != nullptr && skin[0] == '@' && vfs_data_name_ok(skin + 1); }

// The caller owns the result and releases it with std::free, as the functions below do.
static char* copy_of(const std::string& text)
{
    char* out = static_cast<char*>(mem_alloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Cuts out the text from the first '-' of the file name up to the second, keeping the first:
// "@skins/tern-red-x.png" gives "-red". Dashes in directory names are ignored. Returns 0 with an
// empty word when there are not two dashes.
int bike_skin_word(const char* skin, char* word, size_t size)
{
    if (size > 0) word[0] = 0;
    if (skin == nullptr) return 0;
    const char* base = std::strrchr(skin, '/');
    base = base ? base + 1 : skin;
    const char* first = std::strchr(base, '-');
    const char* second = first ? std::strchr(first + 1, '-') : nullptr;
    if (second == nullptr) return 0;
    size_t length = size_t(second - first);
    // A word that does not fit with its terminator is refused, not cut, since a shortened word
    // would name a different part.
    if (length + 1 > size) return 0;
    std::memcpy(word, first, length);
    word[length] = 0;
    return 1;
}

char* bike_skin_variant_name(const char* part, const char* skin, const char* extension)
{
    if (part == nullptr || extension == nullptr) return nullptr;
    const char* dot = std::strrchr(part, '.');
    // A last dot that comes before a '/' belongs to a directory, so the file itself has no
    // extension to replace.
    if (dot == nullptr || std::strchr(dot, '/')) return nullptr;
    char word[256];
    if (!bike_skin_word(skin, word, sizeof word)) return nullptr;
    // "@tern250_frame.zm" with the word "-red" and ".zm" becomes "@tern250_frame-red.zm".
    return copy_of(std::string(part, dot) + word + extension);
}

static void warn(const char* first, const char* second)
{
    char line[1024];
    if (second)
        std::snprintf(line, sizeof line, "Warning: Can't load %.450s or %.450s", first, second);
    else
        std::snprintf(line, sizeof line, "Warning: Can't load %.900s", first);
    con_print(line);
}

model* bike_load_part_model(const char* part, const char* skin, int warn_missing)
{
    if (part == nullptr) return nullptr;
    // A rejected skin counts as no skin, so the plain part is loaded.
    if (!bike_skin_name_ok(skin)) skin = nullptr;
    char* variant = skin ? bike_skin_variant_name(part, skin, ".zm") : nullptr;
    if (variant == nullptr) {
        model* m = mdl_get(part);
        if (m == nullptr && warn_missing) warn(part, nullptr);
        return m;
    }
    // Once the skin yields a word, the plain part is no longer tried: if the variant is missing in
    // both places the result is null.
    model* m = mdl_get(variant);
    if (m == nullptr) {
        if (const char* slash = std::strrchr(skin, '/')) {
            // The variant may sit beside the skin instead of beside the part.
            const char* file = std::strrchr(variant, '/');
            // The folder taken from the skin already starts with '@', so the variant's own '@' or
            // path is dropped: "@skins/" plus "tern250_frame-red.zm".
            file = file ? file + 1 : variant[0] == '@' ? variant + 1 : variant;
            std::string beside = std::string(skin, slash + 1) + file;
            m = mdl_get(beside.c_str());
            if (m == nullptr && warn_missing) warn(variant, beside.c_str());
        } else if (warn_missing) {
            warn(variant, nullptr);
        }
    }
    // Both warnings read variant, so it is freed only after them.
    std::free(variant);
    return m;
}

char* bike_replace_suffix(const char* name, const char* old_suffix, const char* new_suffix)
{
    if (name == nullptr || old_suffix == nullptr || new_suffix == nullptr) return nullptr;
    size_t length = std::strlen(name), old_length = std::strlen(old_suffix);
    // The length test must come first; a suffix longer than the name would make the subtraction
    // wrap around.
    if (old_length > length || std::strcmp(name + length - old_length, old_suffix) != 0) return nullptr;
    return copy_of(std::string(name, length - old_length) + new_suffix);
}

static uint32_t find_map(const char* skin, const char* fallback, const char* const suffixes[3])
{
    // Drawn with shaders, a map needs a second texture unit.
    if (gl_caps.has_fragment_shader && gl_caps.texture_units < 2) return 0;
    // Every ending is tried for the skin before the fallback is looked at, so any map of the skin
    // wins.
    for (const char* name : {skin, fallback}) {
        if (name == nullptr) continue;
        const char* dot = std::strrchr(name, '.');
        if (dot == nullptr) continue;
        for (int i = 0; i < 3; i++) {
            // The suffix to replace is the name's own tail from its last dot, so it matches:
            // "@tern250.png" becomes "@tern250_norm.seq".
            char* map_name = bike_replace_suffix(name, dot, suffixes[i]);
            uint32_t tid = map_name ? tex_get(map_name) : 0;
            std::free(map_name);
            if (tid) return tid;
        }
    }
    return 0;
}

uint32_t bike_find_normal_map(const char* skin, const char* fallback)
{
    // Listed in order of preference: a .seq map hides a .png or .ppm of the same name.
    static const char* const suffixes[3] = {"_norm.seq", "_norm.png", "_norm.ppm"};
    return find_map(skin, fallback, suffixes);
}

uint32_t bike_find_specular_map(const char* skin, const char* fallback)
{
    static const char* const suffixes[3] = {"_spec.seq", "_spec.png", "_spec.ppm"};
    return find_map(skin, fallback, suffixes);
}
