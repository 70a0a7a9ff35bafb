// Lays out a sample track's objects along its course and writes the track folder's text files in the
// exact forms the game's own writers produce.
#include "gen_track_files.h"
#include "gen.h"
#include "services/img.h"
#include "services/vf.h"
#include "world/billboard.h"
#include "world/statue.h"
#include "world/ter_files.h"
#include "world/track.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

static const float kPi = 3.14159265358979f;

gen_sun gen_afternoon_sun()
{
    gen_sun s = {{-1.0f, 0.45f, 0.3f}, {1.0f, 0.9f, 0.75f}, {0.42f, 0.45f, 0.55f}, {0.2f, 0.2f, 0.22f}};
    float len = std::sqrt(s.vector[0] * s.vector[0] + s.vector[1] * s.vector[1] + s.vector[2] * s.vector[2]);
    for (float& v : s.vector) v /= len;
    return s;
}

static float heading_facing(float dx, float dz) // an object faces its -z axis
{
    return std::atan2(-dx, -dz);
}

static void point_at(const gen_course_point& p, float lateral, float& x, float& z) // lateral > 0: left
{
    x = p.x - lateral * p.dz;
    z = p.z + lateral * p.dx;
}

static bool on_dirt(const gen_track& t, float x, float z)
{
    int32_t c = (int32_t)std::lround(x / t.spec.cell_size), r = (int32_t)std::lround(z / t.spec.cell_size);
    if (c < 0 || r < 0 || c >= t.side || r >= t.side) return true; // off the field counts as taken
    return t.dirt[(size_t)r * t.side + c] != 0;
}

gen_layout gen_track_layout(const gen_track& t, const std::function<float(float, float)>& ground)
{
    gen_layout l;
    const float hw = t.spec.half_width;
    const float finish_s = gen_track_s(t, t.spec.finish_at); // just after the finish-line jump
    const float grid_s = gen_track_s(t, t.spec.grid_at);

    // Start grid: three rows of eight on the start straight, facing down it toward the first gate.
    // Riders past the 24 slots stand 10 ft behind a slot: the rows are 24 ft apart so that a full
    // field (40 robots and the player) stands clear of the next row and its gate.
    const int rows = 3;
    for (int row = 0; row < rows; row++) {
        const gen_course_point& p = gen_course_at(t, grid_s - row * 24.0f);
        if (row == rows - 1) l.grid_s0 = p.s;
        if (row == 0) l.grid_s1 = p.s;
        for (int k = 0; k < GEN_GRID_COLUMNS; k++) {
            float x, z;
            point_at(p, gen_grid_offset(k), x, z);
            // The slot's y is its gate statue's height above the ground: the gate stands on it.
            l.grid.push_back({x, 0.0f, z, heading_facing(p.dx, p.dz)});
        }
    }
    // Checkpoints: the finish line, the end of the start straight, and gates spread over the rest.
    int32_t n = std::max(4, (int32_t)(t.length / 650.0f));
    std::vector<float> at = {finish_s, gen_track_s(t, t.spec.first_gate_at)};
    float rest = std::fmod(finish_s - at[1] + 2 * t.length, t.length);
    for (int32_t k = 1; k < n - 1; k++) at.push_back(std::fmod(at[1] + rest * k / (n - 1), t.length));
    for (float s : at) {
        const gen_course_point& p = gen_course_at(t, s);
        l.gates.push_back({hw + 8, p.x, ground(p.x, p.z), p.z, p.dx, 0, p.dz});
        l.gate_s.push_back(s);
    }
    for (int32_t k = 1; k <= n; k++) { // from the grid: every gate in course order, the finish last
        l.first_lap.push_back(k % n);
        l.normal_lap.push_back(k % n);
    }
    // Hay bales on the outside of every real turn, banners along the start straight.
    for (const gen_course_point& p : t.course) {
        if (std::fabs(p.curvature) < 1.0f / 140.0f || ((int32_t)(p.s / 2.0f)) % 5 != 0) continue;
        float side = p.curvature > 0 ? -1.0f : 1.0f, x, z;
        point_at(p, side * (hw + 8), x, z); // beyond the dirt shoulder
        bool clear = true;                  // never on another part of the course
        for (float d = -3; d <= 3 && clear; d += 3) clear = !on_dirt(t, x + d * p.dx, z + d * p.dz);
        if (clear)
            l.statues.push_back({x, 0, z, std::atan2(-p.dz, p.dx), "@haybale.zm", "@haybale.ppm", "@haybale.shp"});
    }
    for (const gen_feature& f : t.spec.features) { // tyre stacks mark the inside of every berm
        if (f.kind != gen_feature::berm) continue;
        for (float s = f.s0 + 10; s < f.s1 - 10; s += 14) {
            const gen_course_point& p = gen_course_at(t, s);
            float x, z;
            point_at(p, (p.curvature > 0 ? 1.0f : -1.0f) * (hw + 7), x, z);
            if (!on_dirt(t, x, z) && !on_dirt(t, x + 3 * p.dx, z + 3 * p.dz) && !on_dirt(t, x - 3 * p.dx, z - 3 * p.dz))
                l.statues.push_back({x, 0, z, 0, "@tyres.zm", "@tyres.ppm", "@tyres.shp"});
        }
    }
    for (float s = gen_track_s(t, 0.1f); s < gen_track_s(t, 1.9f); s += 45) {
        const gen_course_point& p = gen_course_at(t, s);
        for (float side : {1.0f, -1.0f}) {
            float x, z;
            point_at(p, side * (hw + 9), x, z);
            if (on_dirt(t, x, z)) continue;
            float a = side > 0 ? std::atan2(-p.dz, p.dx) : std::atan2(p.dz, -p.dx); // facing the track
            l.statues.push_back({x, 0, z, a, "@banner.zm", "@banner.ppm", "@banner.shp"});
        }
    }
    // A line of hay bales all round the field at the foot of its bank, with gaps a bike passes through:
    // a rider lost in the run-off rides along it back to the course. None near the course.
    if (t.spec.edge) {
        const float field = (t.side - 1) * t.spec.cell_size, in = gen_bank_width - 20, step = 9;
        const float keep = hw + 30;
        for (int side = 0; side < 4; side++)
            for (float along = in; along < field - in; along += step) {
                const float x = side == 0 ? along : side == 1 ? field - in : side == 2 ? field - along : in;
                const float z = side == 0 ? in : side == 1 ? along : side == 2 ? field - in : field - along;
                bool clear = true;
                for (const gen_course_point& p : t.course)
                    if ((p.x - x) * (p.x - x) + (p.z - z) * (p.z - z) < keep * keep) {
                        clear = false;
                        break;
                    }
                if (clear)
                    l.statues.push_back(
                        {x, 0, z, side % 2 ? -1.5707964f : 0.0f, "@haybale.zm", "@haybale.ppm", "@haybale.shp"});
            }
    }
    // Course flaggers at every jump, looking after the gate the riders meet next.
    for (const gen_feature& f : t.spec.features) {
        if (f.kind == gen_feature::berm || f.kind == gen_feature::off_camber) continue;
        const gen_course_point& p = gen_course_at(t, f.s0);
        float x, z;
        point_at(p, (p.curvature > 0 ? 1.0f : -1.0f) * (hw + 10), x, z);
        int32_t next = 0;
        for (int32_t k = 0; k < n; k++) {
            float ahead = std::fmod(l.gate_s[k] - f.s0 + 2 * t.length, t.length);
            float best = std::fmod(l.gate_s[next] - f.s0 + 2 * t.length, t.length);
            if (ahead < best) next = k;
        }
        l.flaggers.push_back(
            {x, 0, z, 6.5f, 0.5f, {next, -1, -1, -1}, "@flagger.png", "@flag.seq"}); // frames 128 x 256: aspect 0.5
    }
    { // the start flagger walks off the track after the drop; the lap flagger stands at the finish
        const gen_course_point& p = gen_course_at(t, grid_s + 14);
        float x0, z0, x1, z1;
        point_at(p, -4.0f, x0, z0);
        point_at(p, -(hw + 8), x1, z1);
        float sf[6] = {x0, 0, z0, x1, 0, z1};
        std::copy(sf, sf + 6, l.start_flagger);
        const gen_course_point& q = gen_course_at(t, finish_s);
        float x, z;
        point_at(q, hw + 6, x, z);
        l.lap_flagger[0] = x;
        l.lap_flagger[1] = 0;
        l.lap_flagger[2] = z;
    }
    // Trees on the open ground, kept clear of the course.
    const float field = (t.side - 1) * t.spec.cell_size;
    uint32_t h = t.spec.seed * 2654435761u;
    for (int i = 0; i < 600 && l.billboards.size() < 140; i++) {
        h = h * 1664525u + 1013904223u;
        float x = 60 + (h >> 8) % 10000 / 10000.0f * (field - 120);
        h = h * 1664525u + 1013904223u;
        float z = 60 + (h >> 8) % 10000 / 10000.0f * (field - 120);
        bool clear = true;
        for (float dz = -30; dz <= 30 && clear; dz += 10)
            for (float dx = -30; dx <= 30 && clear; dx += 10) clear = !on_dirt(t, x + dx, z + dz);
        if (!clear) continue;
        h = h * 1664525u + 1013904223u;
        float size = 22 + (h >> 8) % 1000 / 1000.0f * 16;
        static const char* tints[] = {"", "#e0f0c8#", "#c8e0b0#", "#f0e8c0#"}; // white needs no prefix
        l.billboards.push_back({x, -0.5f, z, size, 0.75f, std::string(tints[(h >> 4) % 4]) + "@tree.png"});
    }
    // The finish line painted across the track.
    {
        const gen_course_point& p = gen_course_at(t, finish_s);
        l.decals.push_back({p.x, p.z, std::atan2(-p.dx, -p.dz), 4.0f, 2 * hw / 4.0f, "@finishline.png"});
    }
    return l;
}

std::vector<uint8_t> gen_track_shadows(const gen_track& t, const gen_sun& sun)
{
    std::vector<uint8_t> lit((size_t)t.side * t.side, 255);
    const float cell = t.spec.cell_size;
    const float top = *std::max_element(t.heights.begin(), t.heights.end());
    // Four sun directions a little apart soften the shadow edges.
    const float spread[4][2] = {{0.02f, 0}, {-0.02f, 0}, {0, 0.02f}, {0, -0.02f}};
    for (int32_t r = 0; r < t.side; r++)
        for (int32_t c = 0; c < t.side; c++) {
            float x0 = c * cell, z0 = r * cell, y0 = t.heights[(size_t)r * t.side + c] + 0.2f;
            int blocked = 0;
            for (const auto& d : spread) {
                float sx = sun.vector[0] + d[0], sy = sun.vector[1] + d[1], sz = sun.vector[2];
                float flat = std::sqrt(sx * sx + sz * sz);
                for (float step = cell; step < 600; step += cell) {
                    float x = x0 + sx / flat * step, z = z0 + sz / flat * step;
                    float y = y0 + sy / flat * step;
                    if (x < 0 || z < 0 || x > (t.side - 1) * cell || z > (t.side - 1) * cell || y > top)
                        break; // off the field, or above everything that could hide the sun
                    if (gen_track_height(t, x, z) > y) {
                        blocked++;
                        break;
                    }
                }
            }
            lit[(size_t)r * t.side + c] = (uint8_t)(255 - blocked * 40); // a shadow still sees the sky
        }
    return lit;
}

std::vector<uint8_t> gen_track_tilemap(const gen_track& t, const int32_t transition[17])
{
    int32_t n = (t.side - 1) / 2;
    std::vector<uint8_t> map((size_t)n * n);
    auto grass = [&](int32_t c, int32_t r) { return t.dirt[(size_t)r * t.side + c] == 0 ? 1 : 0; };
    uint32_t h = t.spec.seed;
    for (int32_t j = 0; j < n; j++)
        for (int32_t i = 0; i < n; i++) {
            // Corner bits: 8 lower x/lower z, 4 higher x/lower z, 2 lower x/higher z, 1 higher x/higher z.
            int32_t mask = grass(2 * i, 2 * j) * 8 + grass(2 * i + 2, 2 * j) * 4 + grass(2 * i, 2 * j + 2) * 2 +
                grass(2 * i + 2, 2 * j + 2);
            int32_t tile = transition[mask];
            h = h * 1664525u + 1013904223u;
            if (mask == 0 && transition[16] >= 0 && (h >> 24) < 40)
                tile = transition[16]; // now and then the alternative dirt
            map[(size_t)j * n + i] = (uint8_t)tile;
        }
    return map;
}

static vf_stream* open_out(const std::string& path)
{
    vf_stream* s = vf_open(path.c_str(), "wb");
    if (!s) fprintf(stderr, "Can't open '%.950s'\n", path.c_str());
    return s;
}

bool gen_write_track_texts(const std::string& dir, const gen_track& t, const gen_layout& l, const gen_sun& sun)
{
    vf_stream* s;
    if (!(s = open_out(dir + "desc"))) return false;
    vf_printf(s, "%s\n", t.spec.title.c_str());
    vf_close(s);

    if (!(s = open_out(dir + "timing_gates"))) return false;
    {
        // Printed by the game's own writer, from the same records a loaded track holds.
        static starting_gate_grid grid;
        grid = {};
        grid.count = (int32_t)l.grid.size();
        for (int32_t i = 0; i < grid.count; i++) {
            const gen_slot& g = l.grid[i];
            grid.positions[i][0] = g.x, grid.positions[i][1] = g.y, grid.positions[i][2] = g.z;
            grid.angles[i] = g.angle;
        }
        std::vector<timing_gate> list;
        for (const gen_gate& g : l.gates) list.push_back({{g.x, g.y, g.z}, {g.dx, g.dy, g.dz}, g.radius, 0});
        std::vector<int32_t> order(l.first_lap);
        order.insert(order.end(), l.normal_lap.begin(), l.normal_lap.end());
        track_print_timing_gates(s, &grid, list.data(), (int32_t)list.size(), order.data(), (int32_t)l.first_lap.size(),
                                 (int32_t)l.normal_lap.size());
    }
    vf_close(s);

    if (!(s = open_out(dir + "statues"))) return false;
    for (const gen_statue& st : l.statues)
        track_print_statue(s, st.x, st.y_offset, st.z, st.heading, st.model.c_str(), st.texture.c_str(),
                           st.shape.c_str());
    vf_close(s);

    if (!(s = open_out(dir + "billboards"))) return false;
    for (const gen_billboard& b : l.billboards) {
        uint8_t colour[3];
        const char* name = track_billboard_spec(b.spec.c_str(), colour);
        track_print_billboard(s, b.x, b.y_offset, b.z, b.size, b.aspect, colour, name);
    }
    vf_close(s);

    if (!(s = open_out(dir + "flaggers"))) return false;
    vf_printf(s, "[%f %f %f] [%f %f %f] %f %f %f\n", l.start_flagger[0], l.start_flagger[1], l.start_flagger[2],
              l.start_flagger[3], l.start_flagger[4], l.start_flagger[5], 6.5f, 0.5f, 1.0f);
    vf_printf(s, "@board15.png @board5.png @board-side.png @flag-green.png @flag-down.png\n");
    vf_printf(s, "[%f %f %f] %f %f\n", l.lap_flagger[0], l.lap_flagger[1], l.lap_flagger[2], 6.5f, 0.5f);
    vf_printf(s, "@flag-green.png @flag-crossed.png @flag-white.png @flag-checkered.png\n");
    for (const gen_course_flagger& f : l.flaggers)
        vf_printf(s, "[%f %f %f] %f %f %d %d %d %d %s %s\n", f.x, f.height, f.z, f.size, f.aspect, f.gates[0],
                  f.gates[1], f.gates[2], f.gates[3], f.normal.c_str(), f.warning.c_str());
    vf_close(s);

    if (!(s = open_out(dir + "decals"))) return false;
    for (const gen_decal& d : l.decals) ter_print_decal(s, d.x, d.z, d.angle, d.size, d.aspect, d.texture.c_str());
    vf_close(s);

    if (!(s = open_out(dir + "lighting"))) return false;
    vf_printf(s, "sun_vector [%f %f %f]\n", sun.vector[0], sun.vector[1], sun.vector[2]);
    vf_printf(s, "sun_color [%f %f %f]\n", sun.colour[0], sun.colour[1], sun.colour[2]);
    vf_printf(s, "ambient [%f %f %f]\n", sun.ambient[0], sun.ambient[1], sun.ambient[2]);
    vf_printf(s, "global_ambient [%f %f %f]\n", sun.global_ambient[0], sun.global_ambient[1], sun.global_ambient[2]);
    vf_printf(s, "sky_n @sky-n.ppm\nsky_e @sky-e.ppm\nsky_s @sky-s.ppm\nsky_w @sky-w.ppm\nsky_u @sky-u.ppm\n");
    vf_printf(s, "sky_env @sky-env.ppm\n");
    // A glare at the sun and a few rings along the line through the screen centre.
    vf_printf(s, "flare_element [0 1] [1 0.95 0.8] 0.35 @flare-disc.png\n");
    vf_printf(s, "flare_element [0 0.55] [0.6 0.8 1] 0.08 @flare-ring.png\n");
    vf_printf(s, "flare_element [0 0.2] [1 0.7 0.4] 0.05 @flare-disc.png\n");
    vf_printf(s, "flare_element [0 -0.3] [0.5 1 0.6] 0.12 @flare-ring.png\n");
    vf_printf(s, "flare_element [0 -0.7] [1 0.6 0.8] 0.2 @flare-ring.png\n");
    vf_printf(s, "flare_vector [%f %f %f]\n", sun.vector[0], sun.vector[1], sun.vector[2]);
    vf_printf(s, "fog [0.86 0.78 0.68] 0.00035\n");
    vf_close(s);
    return true;
}

bool gen_write_track_map(const std::string& path, const gen_track& t)
{
    const int n = 256;
    std::vector<uint8_t> rgb((size_t)n * n * 3);
    float lo = *std::min_element(t.heights.begin(), t.heights.end());
    float hi = *std::max_element(t.heights.begin(), t.heights.end());
    const float field = (t.side - 1) * t.spec.cell_size;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float wx = (x + 0.5f) / n * field, wz = (y + 0.5f) / n * field;
            float v = (gen_track_height(t, wx, wz) - lo) / std::max(1.0f, hi - lo);
            bool dirt = on_dirt(t, wx, wz) && wx > 0 && wz > 0;
            uint8_t r = dirt ? 205 : (uint8_t)(40 + v * 60), g = dirt ? 160 : (uint8_t)(80 + v * 70),
                    b = dirt ? 110 : (uint8_t)(40 + v * 40);
            // The writer takes the bottom row first: world z grows down the picture.
            uint8_t* p = &rgb[((size_t)(n - 1 - y) * n + x) * 3];
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    return img_write_png_rgb(path.c_str(), rgb.data(), n, n) == 1;
}

bool gen_write_pgm(const std::string& path, const std::vector<uint8_t>& grey, int32_t width, int32_t height)
{
    std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), grey.begin(), grey.end());
    return gen_write_file(path, bytes);
}

// ---- pictures: flags and boards for the flaggers, trees, the finish line, lens flares ----
static gen_canvas flag_picture(int style) // a pole with a flag; 64 x 128, foot at the bottom
{
    gen_canvas c = gen_canvas_make(64, 128, {1, 1, 1, 0});
    gen_draw_line(c, 14, 10, 14, 127, 3, {0.35f, 0.3f, 0.25f, 1});
    if (style == 0) { // furled
        const float furl[] = {15, 12, 22, 14, 18, 40, 15, 44};
        gen_fill_polygon(c, furl, 4, {0.95f, 0.8f, 0.1f, 1});
        return c;
    }
    const gen_color green = {0.1f, 0.75f, 0.2f, 1}, white = {0.97f, 0.97f, 0.95f, 1};
    for (int y = 12; y < 52; y++)
        for (int x = 16; x < 60; x++) {
            float wave = 2.5f * std::sin((x - 16) * 0.18f);
            int yy = (int)(y + wave);
            if (yy < 0 || yy >= 128) continue;
            gen_color col = style == 1 ? green : white;
            if (style == 4) col = (((x - 16) / 8 + (y - 12) / 8) % 2) ? gen_color{0.05f, 0.05f, 0.05f, 1} : white;
            if (style == 3 && std::fabs((x - 16) - (y - 12) * 1.1f) < 4)
                col = {0.1f, 0.1f, 0.1f, 1}; // the halfway flag carries a diagonal band
            gen_blend(c, x, yy, col, 1);
        }
    return c;
}

static gen_canvas board_picture(const char* text, bool sideways)
{
    gen_canvas c = gen_canvas_make(64, 128, {1, 1, 1, 0});
    gen_draw_line(c, 32, 50, 32, 127, 3, {0.35f, 0.3f, 0.25f, 1});
    if (sideways) {
        gen_fill_round_rect(c, 29, 8, 35, 56, 1, {0.85f, 0.85f, 0.85f, 1});
        return c;
    }
    gen_fill_round_rect(c, 4, 8, 60, 56, 4, {0.1f, 0.1f, 0.1f, 1});
    gen_fill_round_rect(c, 7, 11, 57, 53, 3, {0.98f, 0.98f, 0.95f, 1});
    float w = gen_text_width(text, 30);
    gen_draw_text(c, text, 32 - w / 2, 44, 30, {0.05f, 0.05f, 0.05f, 1});
    return c;
}

static gen_canvas tree_picture()
{
    gen_canvas c = gen_canvas_make(128, 256, {0.2f, 0.3f, 0.15f, 0});
    const float trunk[] = {58, 255, 70, 255, 67, 150, 61, 150};
    gen_fill_polygon(c, trunk, 4, {0.3f, 0.22f, 0.15f, 1});
    for (int i = 0; i < 60; i++) { // leafy blobs, darker below and lighter where the sun falls
        uint32_t h = (uint32_t)i * 2654435761u;
        float t = (h >> 8) % 1000 / 1000.0f;
        float y = 30 + t * 150, spread = 20 + 34 * std::sin(t * kPi);
        float x = 64 + (((h >> 4) % 1000) / 500.0f - 1) * spread;
        float r = 14 + (h >> 12) % 10;
        float shade = 0.55f + 0.45f * (1 - t) * 0.8f + ((x < 64) ? 0.1f : -0.05f);
        gen_fill_disc(c, x, y, r, {0.16f * shade, 0.36f * shade, 0.12f * shade, 1});
    }
    return c;
}

static gen_canvas finish_line_picture()
{
    gen_canvas c = gen_canvas_make(256, 32, {1, 1, 1, 0});
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 256; x++) {
            bool black = ((x / 16) + (y / 16)) % 2;
            float edge = std::min({x, 255 - x, y, 31 - y}) / 3.0f;
            gen_blend(c, x, y, black ? gen_color{0.05f, 0.05f, 0.05f, 0.85f} : gen_color{0.95f, 0.95f, 0.92f, 0.85f},
                      std::min(1.0f, edge));
        }
    return c;
}

static gen_canvas flare_picture(bool ring)
{
    gen_canvas c = gen_canvas_make(64, 64, {1, 1, 1, 0});
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            float dx = x - 31.5f, dy = y - 31.5f, d = std::sqrt(dx * dx + dy * dy) / 32.0f;
            float a = ring ? std::max(0.0f, 1.0f - std::fabs(d - 0.8f) * 8.0f)
                           : std::max(0.0f, 1.0f - d) * std::max(0.0f, 1.0f - d);
            gen_blend(c, x, y, {1, 1, 1, a}, 1);
        }
    return c;
}

bool gen_flag_pictures(const std::string& root)
{
    bool ok = true;
    ok = ok && gen_write_png_rgba(root + "flag-down.png", flag_picture(0));
    ok = ok && gen_write_png_rgba(root + "flag-green.png", flag_picture(1));
    ok = ok && gen_write_png_rgba(root + "flag-white.png", flag_picture(2));
    ok = ok && gen_write_png_rgba(root + "flag-crossed.png", flag_picture(3));
    ok = ok && gen_write_png_rgba(root + "flag-checkered.png", flag_picture(4));
    ok = ok && gen_write_png_rgba(root + "board15.png", board_picture("15", false));
    ok = ok && gen_write_png_rgba(root + "board5.png", board_picture("5", false));
    ok = ok && gen_write_png_rgba(root + "board-side.png", board_picture("", true));
    ok = ok && gen_write_png_rgba(root + "tree.png", tree_picture());
    ok = ok && gen_write_png_rgba(root + "finishline.png", finish_line_picture());
    ok = ok && gen_write_png_rgba(root + "flare-disc.png", flare_picture(false));
    ok = ok && gen_write_png_rgba(root + "flare-ring.png", flare_picture(true));
    return ok;
}
