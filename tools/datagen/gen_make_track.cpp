// One sample track folder, from its course to every file the track loader reads.
#include "gen_assets.h"
#include "gen_lines.h"
#include "gen_make_track.h"
#include "gen_track_files.h"
#include "gen.h"
#include "services/img.h"
#include "services/vf.h"
#include "world/lighting.h"
#include "world/ter.h"
#include "world/ter_files.h"
#include "world/ter_shade.h"
#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

bool gen_make_track(const std::string& root, const gen_track_spec& spec)
{
    gen_track t = gen_track_build(spec);
    const std::string dir = root + spec.folder + "/";
    mkdir(dir.c_str(), 0755);

    gen_ground_kinds kinds;
    if (!gen_ground_tiles(dir, spec.seed, kinds)) return false;
    int32_t transition[17];
    std::copy(kinds.transition, kinds.transition + 16, transition);
    transition[16] = kinds.alt;
    if (!gen_write_file(dir + "tilemap", gen_track_tilemap(t, transition))) return false;

    // Heights as 16-bit samples between the lowest and highest point, as the editor's save writes them.
    const int32_t side = t.side;
    const float lo = *std::min_element(t.heights.begin(), t.heights.end());
    const float hi = *std::max_element(t.heights.begin(), t.heights.end());
    std::vector<uint16_t> samples(t.heights.size());
    std::vector<float> stored(t.heights.size());
    for (size_t i = 0; i < samples.size(); i++) {
        samples[i] = (uint16_t)(int32_t)((t.heights[i] - lo) / (hi - lo) * 65535.0f + 0.5f);
        stored[i] = lo + (hi - lo) * samples[i] / 65535.0f; // what the loader will read back
    }
    vf_stream* s = vf_open((dir + "terrain.hf").c_str(), "wb");
    if (!s) return false;
    ter_print_hf(s, spec.level, spec.cell_size, lo, hi);
    vf_close(s);
    if (!img_write_png16((dir + "terrain.png").c_str(), samples.data(), side, side)) return false;

    // Shadows of the afternoon sun, then the vertex colours from the game's own shading.
    const gen_sun sun = gen_afternoon_sun();
    std::vector<uint8_t> lit = gen_track_shadows(t, sun);
    if (!gen_write_pgm(dir + "shadows.pgm", lit, side, side)) return false;
    std::vector<uint8_t> shadow(lit.size()), colours(lit.size() * 3);
    for (size_t i = 0; i < lit.size(); i++)
        shadow[i] = (uint8_t)(255 - lit[i]); // stored inverted, as the loader keeps it
    std::unique_ptr<terrain> ground(new terrain{});
    ground->level = spec.level;
    ground->side = side;
    ground->cell_size = spec.cell_size;
    ground->double_cell = 2 * spec.cell_size;
    ground->field_size = (side - 1) * spec.cell_size;
    ground->min_height = lo;
    ground->max_height = hi;
    ground->heights = stored.data();
    ground->shadows = shadow.data();
    ground->vertex_colours = colours.data();
    std::copy(sun.vector, sun.vector + 3, lighting.sun_vector);
    std::copy(sun.colour, sun.colour + 3, lighting.sun_colour);
    std::copy(sun.ambient, sun.ambient + 3, lighting.ambient);
    std::copy(sun.global_ambient, sun.global_ambient + 3, lighting.global_ambient);
    for (int32_t r = 0; r < side; r++)
        for (int32_t c = 0; c < side; c++) ter_shade_vertex(ground.get(), c, r, &colours[((size_t)r * side + c) * 3]);
    if (!(s = vf_open((dir + "shadingx2.ppm").c_str(), "wb"))) return false;
    const bool shaded = ter_print_shading(s, side, colours.data(), false);
    vf_close(s);
    if (!shaded) return false;

    // Objects placed on the ground exactly as the game will see it.
    const terrain* g = ground.get();
    gen_layout layout = gen_track_layout(t, [g](float x, float z) { return ter_height_at(g, x, z); });
    return gen_write_track_texts(dir, t, layout, sun) && gen_write_track_map(dir + "map.png", t) &&
        gen_write_track_lines(dir, t, layout, [g](float x, float z) { return ter_height_at(g, x, z); });
}
