// Ground tiles of the sample tracks and their "tileinfo". A tile picture covers one tile-map cell, but the
// terrain shows only its middle 7/8 (texels 16..112 of 128 for each mip level's share), so every picture
// is cut from one pattern that repeats every 7/8 of the picture: the visible windows of neighbouring
// tiles join without a seam, and the border texels hold what the neighbour shows, for filtering.
#include "gen_assets.h"
#include "gen.h"
#include "gen_rng.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

static const int32_t kSide = GEN_GROUND_TILE_SIZE; // picture side
static const int32_t kPeriod = kSide * 7 / 8;      // the visible window, and the pattern's repeat
static const int32_t kMargin = kSide / 16;         // texels left of the window

struct rgb {
    float r, g, b;
};

static rgb mix(rgb a, rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

static rgb scale(rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

static float smooth(float e0, float e1, float x)
{
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

static uint32_t hash3(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u + 0x9E3779B9u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return h * 2654435761u ^ (h >> 15);
}

static float hash01(int32_t x, int32_t y, uint32_t seed) { return (hash3(x, y, seed) & 0xFFFFFF) / 16777215.0f; }

// Value noise on a lattice that wraps every `period` cells: x, y in lattice units.
static float wrap_noise(float x, float y, int32_t period, uint32_t seed)
{
    float fx = std::floor(x), fy = std::floor(y);
    int32_t ix = (int32_t)fx, iy = (int32_t)fy;
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto w = [&](int32_t a) { return ((a % period) + period) % period; };
    auto v = [&](int32_t a, int32_t b) { return hash01(w(a), w(b), seed); };
    float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
    float bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Fractal noise over the unit tile (u, v in 0..1 repeat), coarsest lattice `period` cells per tile.
static float tile_fbm(float u, float v, int32_t period, int32_t octaves, uint32_t seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int32_t i = 0; i < octaves; i++) {
        sum += wrap_noise(u * period, v * period, period, seed + (uint32_t)i * 131u) * amp;
        norm += amp;
        period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// A pattern of kPeriod x kPeriod texels that repeats in both directions.
struct pattern {
    std::vector<rgb> col;
    std::vector<float> alpha; // coverage of an overlay layer
    pattern() : col((size_t)kPeriod * kPeriod, rgb{0, 0, 0}), alpha((size_t)kPeriod * kPeriod, 0.0f) {}
    static int32_t wrap(int32_t a) { return ((a % kPeriod) + kPeriod) % kPeriod; }
    size_t at(int32_t x, int32_t y) const { return (size_t)wrap(y) * kPeriod + wrap(x); }
};

static float texel_u(int32_t x) { return (x + 0.5f) / kPeriod; }

// Source-over onto a pattern texel.
static void put(pattern& p, int32_t x, int32_t y, rgb c, float a)
{
    if (a <= 0) return;
    size_t i = p.at(x, y);
    a = std::min(a, 1.0f);
    p.col[i] = mix(p.col[i], c, a);
    p.alpha[i] = p.alpha[i] + (1 - p.alpha[i]) * a;
}

// A shaded pebble: lit from the upper left (toward lower x and z), with a soft shadow on the other side.
static void pebble(pattern& p, float cx, float cy, float r, rgb c)
{
    int32_t x0 = (int32_t)std::floor(cx - r - 2), x1 = (int32_t)std::ceil(cx + r + 2);
    int32_t y0 = (int32_t)std::floor(cy - r - 2), y1 = (int32_t)std::ceil(cy + r + 2);
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            // shadow: the pebble's disc moved down-right
            float sx = dx - r * 0.35f, sy = dy - r * 0.35f;
            float sd = std::sqrt(sx * sx + sy * sy);
            float shadow = std::clamp(r + 0.8f - sd, 0.0f, 1.0f) * 0.45f;
            if (shadow > 0) put(p, x, y, rgb{0.12f, 0.08f, 0.05f}, shadow);
        }
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            float cover = std::clamp(r + 0.5f - d, 0.0f, 1.0f);
            if (cover <= 0) continue;
            float light = 1.0f - 0.45f * (dx + dy) / (r * 1.414f) - 0.25f * (d / r) * (d / r);
            put(p, x, y, scale(c, std::clamp(light, 0.45f, 1.35f)), cover);
        }
}

// A tapered stroke: one grass blade from (x0, y0) to (x1, y1), darker at its root.
static void blade(pattern& p, float x0, float y0, float x1, float y1, float width, rgb root, rgb tip)
{
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    int32_t bx0 = (int32_t)std::floor(std::min(x0, x1) - width), bx1 = (int32_t)std::ceil(std::max(x0, x1) + width);
    int32_t by0 = (int32_t)std::floor(std::min(y0, y1) - width), by1 = (int32_t)std::ceil(std::max(y0, y1) + width);
    for (int32_t y = by0; y <= by1; y++)
        for (int32_t x = bx0; x <= bx1; x++) {
            float px = x + 0.5f - x0, py = y + 0.5f - y0;
            float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
            float ex = px - t * dx, ey = py - t * dy;
            float d = std::sqrt(ex * ex + ey * ey);
            float half = width * 0.5f * (1.0f - 0.7f * t);
            float cover = std::clamp(half + 0.5f - d, 0.0f, 1.0f);
            put(p, x, y, mix(root, tip, t), cover);
        }
}

static pattern make_dirt(uint32_t seed)
{
    pattern p;
    const rgb dark = {0.34f, 0.24f, 0.155f}, light = {0.56f, 0.42f, 0.28f}, red = {0.52f, 0.33f, 0.20f};
    for (int32_t y = 0; y < kPeriod; y++)
        for (int32_t x = 0; x < kPeriod; x++) {
            float u = texel_u(x), v = texel_u(y);
            // Little broad variation: the pattern repeats every tile, and the shading brings the large scale.
            float base = tile_fbm(u, v, 7, 4, seed + 1);
            float tint = tile_fbm(u, v, 4, 3, seed + 2);
            float damp = tile_fbm(u, v, 2, 4, seed + 3);
            float ridge = 1.0f - std::fabs(2.0f * tile_fbm(u, v, 7, 3, seed + 4) - 1.0f);
            rgb c = mix(dark, light, 0.3f + 0.45f * smooth(0.2f, 0.8f, base));
            c = mix(c, red, 0.25f * smooth(0.45f, 0.75f, tint));
            c = scale(c, 1.0f - 0.07f * smooth(0.45f, 0.8f, damp));   // damp patches
            c = scale(c, 1.0f - 0.16f * smooth(0.88f, 0.97f, ridge)); // fine cracks between clods
            c = scale(c, 0.93f + 0.14f * hash01(x, y, seed + 5));     // grain
            p.col[p.at(x, y)] = c;
        }
    gen_rng r{seed * 2654435761u + 17u};
    for (int32_t i = 0; i < 55; i++) {
        float cx = r.range(0, kPeriod), cy = r.range(0, kPeriod);
        float rad = 0.6f + 2.0f * r.unit() * r.unit();
        float g = r.range(0.36f, 0.56f);
        rgb c = {g * r.range(1.0f, 1.12f), g * r.range(0.86f, 0.96f), g * r.range(0.66f, 0.8f)};
        pebble(p, cx, cy, rad, c);
    }
    for (int32_t i = 0; i < 260; i++) { // loose grit
        int32_t x = (int32_t)r.range(0, kPeriod), y = (int32_t)r.range(0, kPeriod);
        float g = r.range(0.25f, 0.75f);
        put(p, x, y, rgb{g, g * 0.86f, g * 0.7f}, r.range(0.3f, 0.7f));
    }
    return p;
}

// The alternative dirt: the same ground, with clods, stones and a dark damp hollow kept away from the
// edges, so it joins every neighbour exactly as plain dirt does.
static pattern make_dirt_alt(const pattern& dirt, uint32_t seed)
{
    pattern p = dirt;
    gen_rng r{seed * 40503u + 99u};
    for (int32_t y = 0; y < kPeriod; y++)
        for (int32_t x = 0; x < kPeriod; x++) {
            float u = texel_u(x), v = texel_u(y);
            float du = u - 0.55f, dv = v - 0.45f;
            float hollow = 1.0f -
                smooth(0.05f, 0.30f, std::sqrt(du * du + dv * dv) + 0.12f * (tile_fbm(u, v, 4, 3, seed + 7) - 0.5f));
            size_t i = p.at(x, y);
            p.col[i] = scale(p.col[i], 1.0f - 0.14f * hollow);
        }
    for (int32_t i = 0; i < 16; i++) { // clods thrown up by wheels
        float cx = r.range(0.2f, 0.8f) * kPeriod, cy = r.range(0.2f, 0.8f) * kPeriod;
        float g = r.range(0.85f, 1.1f);
        pebble(p, cx, cy, r.range(1.8f, 4.5f), rgb{0.44f * g, 0.32f * g, 0.21f * g});
    }
    for (int32_t i = 0; i < 8; i++) {
        float cx = r.range(0.2f, 0.8f) * kPeriod, cy = r.range(0.2f, 0.8f) * kPeriod;
        float g = r.range(0.4f, 0.55f);
        pebble(p, cx, cy, r.range(1.0f, 2.4f), rgb{g * 1.05f, g * 0.95f, g * 0.8f});
    }
    return p;
}

struct grass_layers {
    pattern base;   // the ground between the blades
    pattern blades; // colour and coverage of the blades
};

static grass_layers make_grass(uint32_t seed)
{
    grass_layers gl;
    const rgb soil = {0.20f, 0.23f, 0.10f}, moss = {0.27f, 0.40f, 0.13f};
    for (int32_t y = 0; y < kPeriod; y++)
        for (int32_t x = 0; x < kPeriod; x++) {
            float u = texel_u(x), v = texel_u(y);
            float n = tile_fbm(u, v, 8, 4, seed + 11);
            rgb c = mix(soil, moss, smooth(0.3f, 0.7f, n));
            c = scale(c, 0.9f + 0.2f * hash01(x, y, seed + 12));
            gl.base.col[gl.base.at(x, y)] = c;
        }
    gen_rng r{seed * 2246822519u + 5u};
    const rgb deep = {0.16f, 0.30f, 0.07f}, fresh = {0.38f, 0.58f, 0.16f}, dry = {0.62f, 0.62f, 0.30f};
    for (int32_t i = 0; i < 2600; i++) {
        float x = r.range(0, kPeriod), y = r.range(0, kPeriod);
        float u = x / kPeriod, v = y / kPeriod;
        // blades lean with a slowly turning direction, so the lawn has a grain
        float lean = tile_fbm(u, v, 4, 2, seed + 13) * 6.2831853f + r.range(-1.4f, 1.4f);
        float len = r.range(2.5f, 7.0f);
        float lush = tile_fbm(u, v, 7, 3, seed + 14);
        rgb tip = mix(fresh, dry, smooth(0.62f, 0.9f, lush) * r.unit());
        tip = scale(tip, r.range(0.85f, 1.15f));
        rgb root = mix(deep, tip, 0.25f);
        blade(gl.blades, x, y, x + std::cos(lean) * len, y + std::sin(lean) * len, r.range(1.0f, 1.8f), root, tip);
    }
    return gl;
}

static gen_canvas compose(const pattern& dirt, const grass_layers& grass, int32_t mask, uint32_t seed)
{
    // corner grass: bit 3 top-left (lower x, lower z), bit 2 top-right, bit 1 bottom-left, bit 0 bottom-right
    float c00 = (mask >> 3) & 1, c10 = (mask >> 2) & 1, c01 = (mask >> 1) & 1, c11 = mask & 1;
    gen_canvas out = gen_canvas_make(kSide, kSide, gen_color{0, 0, 0, 1});
    for (int32_t py = 0; py < kSide; py++)
        for (int32_t px = 0; px < kSide; px++) {
            int32_t wx = px - kMargin, wy = py - kMargin;
            float u = std::clamp((wx + 0.5f) / kPeriod, 0.0f, 1.0f), v = std::clamp((wy + 0.5f) / kPeriod, 0.0f, 1.0f);
            float b = (1 - u) * (1 - v) * c00 + u * (1 - v) * c10 + (1 - u) * v * c01 + u * v * c11;
            // Noise moves the boundary only where the corners differ: along an edge whose two corners are
            // alike the tile is plain, and along any edge the value depends on that edge's corners alone.
            float pu = texel_u(pattern::wrap(wx)), pv = texel_u(pattern::wrap(wy));
            float wiggle =
                (tile_fbm(pu, pv, 2, 4, seed + 21) - 0.5f) * 0.6f + (tile_fbm(pu, pv, 14, 2, seed + 22) - 0.5f) * 0.25f;
            // plus a shape of this tile's own inside, so that the tiles of different masks differ
            float inner = 16.0f * u * (1 - u) * v * (1 - v);
            wiggle += inner * (tile_fbm(pu, pv, 2, 3, seed + 23 + (uint32_t)mask * 7u) - 0.5f) * 1.0f;
            float g = b + 4.0f * b * (1 - b) * wiggle;
            float ground = smooth(0.44f, 0.56f, g); // grassy ground under the blades
            float blades = smooth(0.30f, 0.46f, g); // blades reach a little over the dirt
            size_t i = dirt.at(wx, wy);
            rgb d = scale(dirt.col[i], 1.0f - 0.2f * 4.0f * blades * (1 - blades)); // darker humus at the edge
            rgb c = mix(d, grass.base.col[i], ground);
            c = mix(c, grass.blades.col[i], grass.blades.alpha[i] * blades);
            uint8_t* q = &out.rgba[((size_t)py * kSide + px) * 4];
            q[0] = (uint8_t)(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            q[1] = (uint8_t)(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            q[2] = (uint8_t)(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            q[3] = 255;
        }
    return out;
}

static std::string folder_of(const std::string& dir)
{
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    size_t slash = d.rfind('/');
    return slash == std::string::npos ? d : d.substr(slash + 1);
}

static std::string mask_text(int32_t mask)
{
    std::string s;
    for (int32_t bit = 3; bit >= 0; bit--) s += ((mask >> bit) & 1) ? '1' : '0';
    return s;
}

// Dirt grips well and rolls freely; grass grips less, drags more and throws little. A slowly
// spinning tyre throws from at most 0.5 rad back along its tread (not the default quarter turn,
// whose dirt leaves straight up at the tread's speed and flies far above the riders).
static const char* kDirtPhysics =
    "friction 1.15 1\n"
    "friction 1.05 8\n"
    "friction 0.9 25\n"
    "friction 0.8 60\n"
    "roll_resist 4 12 1\n"
    "roll_resist 5 14 60\n"
    "roost texture=@roost.png count=10 dig=1 slip_threshold=4 slow_angle=0.5 size=0.3 grow=2.5 drag=0.6 vscale=1"
    " randomize=12 r=150 g=112 b=78 a=255 fade_a=-192\n";
static const char* kGrassPhysics =
    "friction 0.95 1\n"
    "friction 0.8 8\n"
    "friction 0.65 25\n"
    "friction 0.55 60\n"
    "roll_resist 7 20 1\n"
    "roll_resist 9 24 60\n"
    "roost texture=@roost.png count=4 dig=0.3 slip_threshold=6 slow_angle=0.5 size=0.22 grow=2 drag=0.8 vscale=0.7"
    " randomize=10 r=118 g=128 b=70 a=220 fade_a=-320\n";

bool gen_ground_tiles(const std::string& track_dir, uint32_t seed, gen_ground_kinds& out)
{
    std::string dir = track_dir;
    if (dir.empty() || dir.back() != '/') dir += '/';
    std::string prefix = "@" + folder_of(track_dir) + "/";

    pattern dirt = make_dirt(seed);
    pattern alt = make_dirt_alt(dirt, seed);
    grass_layers grass = make_grass(seed);

    std::string info;
    auto add = [&](const std::string& name, const gen_canvas& picture, bool grassy) {
        info += "texture " + prefix + name + "\n";
        info += grassy ? kGrassPhysics : kDirtPhysics;
        info += "addtile\n";
        return gen_write_png_rgba(dir + name, picture);
    };
    bool ok = true;
    ok = ok && add("dirt.png", compose(dirt, grass, 0, seed), false);
    ok = ok && add("grass.png", compose(dirt, grass, 15, seed), true);
    ok = ok && add("dirt-alt1.png", compose(alt, grass, 0, seed), false);
    out.dirt = 0;
    out.grass = 1;
    out.alt = 2;
    out.transition[0] = 0;
    out.transition[15] = 1;
    for (int32_t mask = 1; ok && mask < 15; mask++) {
        // a tile mostly of grass rides like grass
        int32_t corners = ((mask >> 3) & 1) + ((mask >> 2) & 1) + ((mask >> 1) & 1) + (mask & 1);
        ok = add("dirt-grass-" + mask_text(mask) + ".png", compose(dirt, grass, mask, seed), corners >= 3);
        out.transition[mask] = 2 + mask;
    }
    return ok && gen_write_file(dir + "tileinfo", std::vector<uint8_t>(info.begin(), info.end()));
}
