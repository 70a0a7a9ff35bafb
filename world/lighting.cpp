// The "lighting" file: sun, ambient, sky box, environment map, fog and the lens flares.
#include "world/lighting.h"
#include "services/tex.h"
#include "services/mem.h"
#include "services/vf.h"
#include <GL/gl.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

static const float default_sun_vector[3] = {1.0f, 1.0f, 1.0f};
static const float default_sun_colour[3] = {1.0f, 1.0f, 1.0f};
static const float default_ambient[3] = {0.5f, 0.5f, 0.5f};
static const float default_global_ambient[3] = {0.2f, 0.2f, 0.2f};
static const char* const default_sky[SKY_FACES] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm",
                                                   "@sky-u.ppm"};
static const char* const sky_keywords[SKY_FACES] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};

// Before any track is read the sun already stands at its default direction, as a unit vector.
lighting_values lighting = {{0.57735026f, 0.57735026f, 0.57735026f},
                            {1, 1, 1},
                            {0.5f, 0.5f, 0.5f},
                            {0.2f, 0.2f, 0.2f},
                            {0, 0, 0, 0, 0},
                            {1, 1, 1},
                            0.0f};
uint32_t sky_env_texture = 0;
grow_array lens_flares = {nullptr, 0, 0, static_cast<int32_t>(sizeof(lens_flare))};

static_assert(sizeof(lens_flare) == 256, "lens_flare is stored as 256-byte elements");

static void flare_reset(lens_flare* f)
{
    std::memset(f, 0, sizeof *f);
    f->kind = FLARE_DIRECTION;
    for (int i = 0; i < FLARE_ELEMENTS; ++i) {
        f->colours[i][0] = f->colours[i][1] = f->colours[i][2] = 1.0f;
        f->sizes[i] = 1.0f;
    }
}

// A sun vector that cannot be normalised (zero, or too long to measure) takes the default
// direction, so the shading never sees NaN.
static void normalise_sun()
{
    float* v = lighting.sun_vector;
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        std::memcpy(v, default_sun_vector, sizeof default_sun_vector);
        const float d = 1.0f / std::sqrt(3.0f);
        v[0] *= d, v[1] *= d, v[2] *= d;
        return;
    }
    const float inverse = 1.0f / length;
    v[0] *= inverse, v[1] *= inverse, v[2] *= inverse;
}

static void end_read()
{
    normalise_sun();
    for (int i = 0; i < SKY_FACES; ++i)
        if (lighting.sky[i] == 0) lighting.sky[i] = tex_get(default_sky[i]);
    if (sky_env_texture == 0) sky_env_texture = tex_get("@sky-env.ppm");
    const float colour[4] = {lighting.fog_colour[0], lighting.fog_colour[1], lighting.fog_colour[2], 1.0f};
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, lighting.fog_density);
    glFogfv(GL_FOG_COLOR, colour);
}

// Applies one keyword; 0 for a keyword not in the table.
static int apply(const char* keyword, const char* value, lens_flare* building)
{
    if (!std::strcmp(keyword, "sun_vector")) {
        float* v = lighting.sun_vector;
        vf_sscanf(value, " [ %f %f %f ] ", &v[0], &v[1], &v[2]);
    } else if (!std::strcmp(keyword, "sun_color")) {
        float* v = lighting.sun_colour;
        vf_sscanf(value, " [ %f %f %f ] ", &v[0], &v[1], &v[2]);
    } else if (!std::strcmp(keyword, "ambient")) {
        float* v = lighting.ambient;
        vf_sscanf(value, " [ %f %f %f ] ", &v[0], &v[1], &v[2]);
    } else if (!std::strcmp(keyword, "global_ambient")) {
        float* v = lighting.global_ambient;
        vf_sscanf(value, " [ %f %f %f ] ", &v[0], &v[1], &v[2]);
    } else if (!std::strcmp(keyword, "sky_env")) {
        sky_env_texture = tex_get(value);
    } else if (!std::strcmp(keyword, "flare_element")) {
        float a, b, r, g, bl, size;
        char name[1024];
        if (vf_sscanf(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &a, &b, &r, &g, &bl, &size, name) != 7) return 1;
        if (building->element_count >= FLARE_ELEMENTS) return 1;
        const int i = building->element_count++;
        building->placements[i][0] = a;
        building->placements[i][1] = b;
        building->colours[i][0] = r;
        building->colours[i][1] = g;
        building->colours[i][2] = bl;
        building->sizes[i] = size;
        building->textures[i] = tex_get(name);
    } else if (!std::strcmp(keyword, "flare_point") || !std::strcmp(keyword, "flare_vector")) {
        float* v = building->source;
        vf_sscanf(value, " [ %f %f %f ] ", &v[0], &v[1], &v[2]);
        building->kind = keyword[6] == 'p' ? FLARE_POINT : FLARE_DIRECTION;
        vexa_array_push(&lens_flares, building); // dropped when the array cannot grow
        flare_reset(building);
    } else if (!std::strcmp(keyword, "fog")) {
        float r, g, b, density;
        if (vf_sscanf(value, " [ %f %f %f ] %f ", &r, &g, &b, &density) != 4) return 1;
        lighting.fog_colour[0] = r;
        lighting.fog_colour[1] = g;
        lighting.fog_colour[2] = b;
        lighting.fog_density = density;
    } else {
        for (int i = 0; i < SKY_FACES; ++i) {
            if (!std::strcmp(keyword, sky_keywords[i])) {
                lighting.sky[i] = tex_get(value);
                return 1;
            }
        }
        return 0;
    }
    return 1;
}

void track_lighting_free()
{
    std::free(lens_flares.data);
    lens_flares.data = nullptr;
    lens_flares.capacity = 0;
    lens_flares.count = 0;
}

// One line of at most size - 1 bytes, without its end: a LF, a CR or a CR LF ends it, so files
// saved on other systems read the same; a longer line goes on as the next one. 0 at the end of
// the file.
static int read_line(vf_stream* s, char* line, int32_t size)
{
    int c = vf_getc(s);
    if (c < 0) return 0;
    int32_t n = 0;
    while (c >= 0 && c != '\n' && c != '\r') {
        line[n++] = static_cast<char>(c);
        if (n == size - 1) break;
        c = vf_getc(s);
    }
    if (c == '\r' && vf_peekc(s) == '\n') vf_getc(s);
    line[n] = '\0';
    return 1;
}

void track_read_lighting(const char* path)
{
    track_lighting_free();
    std::memcpy(lighting.sun_vector, default_sun_vector, sizeof default_sun_vector);
    std::memcpy(lighting.sun_colour, default_sun_colour, sizeof default_sun_colour);
    std::memcpy(lighting.ambient, default_ambient, sizeof default_ambient);
    std::memcpy(lighting.global_ambient, default_global_ambient, sizeof default_global_ambient);
    std::memset(lighting.sky, 0, sizeof lighting.sky);
    sky_env_texture = 0;
    lighting.fog_density = 0.0f;

    vf_stream* s = path ? vf_open(path, "rb") : nullptr;
    if (!s) {
        // A track without the file still gets a unit sun vector and the default skies.
        end_read();
        return;
    }

    lens_flare building;
    flare_reset(&building);
    char line[1024];
    while (read_line(s, line, sizeof line)) {
        // Trailing blanks are not part of a value.
        size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t')) line[--length] = '\0';
        char* keyword = line;
        while (*keyword == ' ' || *keyword == '\t') ++keyword;
        if (*keyword == '\0') continue;
        char* value = keyword;
        while (*value && *value != ' ' && *value != '\t') ++value;
        if (*value) {
            *value++ = '\0';
            while (*value == ' ' || *value == '\t') ++value;
        }
        if (!apply(keyword, value, &building)) {
            char text[1024];
            vf_snprintf(text, sizeof text, "Error reading lighting: Unknown identifier '%.950s'\n", keyword);
            con_print(text);
            break;
        }
    }
    vf_close(s);
    end_read();
}

float scene_depth_to_distance(float depth) { return ((-1250.0f / (4999.75f * depth - 5000.0f)) - 0.25f) * 0.00020001f; }
