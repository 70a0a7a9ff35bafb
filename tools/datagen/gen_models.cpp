// Game-wide statues (starting gate, hay bale, banner, tyre stack) as ".zm" version 1 models in feet
// (+y up, the model's own -z forward) with one texture atlas each, their ".shp" sphere sets, and the
// roost particle picture.
#include "gen_assets.h"
#include "gen.h"
#include "gen_rng.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct vec3 {
    float x, y, z;
};

vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }

vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

vec3 normalised(vec3 a)
{
    float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? a * (1.0f / l) : a;
}

struct zm_vertex {
    vec3 p, n;
    float u, v; // picture coordinates, v = 0 at the picture's top row
};

struct zm_mesh {
    float shininess, alpha, r, g, b; // specular colour and exponent
    std::vector<zm_vertex> verts;
    std::vector<int32_t> tris; // counter-clockwise seen from outside
};

struct uv_rect {
    float u0, v0, u1, v1; // in pixels of the atlas
};

// One flat quad a, b, c, d counter-clockwise seen from outside; a takes the rect's bottom-left texel.
void quad(zm_mesh& m, vec3 a, vec3 b, vec3 c, vec3 d, uv_rect r, float w, float h)
{
    vec3 n = normalised(cross(b - a, d - a));
    int32_t base = (int32_t)m.verts.size();
    m.verts.push_back({a, n, r.u0 / w, r.v1 / h});
    m.verts.push_back({b, n, r.u1 / w, r.v1 / h});
    m.verts.push_back({c, n, r.u1 / w, r.v0 / h});
    m.verts.push_back({d, n, r.u0 / w, r.v0 / h});
    m.tris.insert(m.tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// An axis-aligned box; each face maps the whole rect (sides upright, top and bottom along x).
void box(zm_mesh& m, vec3 lo, vec3 hi, uv_rect side, uv_rect top, float w, float h)
{
    vec3 p[8];
    for (int i = 0; i < 8; i++) p[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    quad(m, p[4], p[5], p[7], p[6], side, w, h); // +z
    quad(m, p[1], p[0], p[2], p[3], side, w, h); // -z
    quad(m, p[5], p[1], p[3], p[7], side, w, h); // +x
    quad(m, p[0], p[4], p[6], p[2], side, w, h); // -x
    quad(m, p[6], p[7], p[3], p[2], top, w, h);  // +y
    quad(m, p[0], p[1], p[5], p[4], top, w, h);  // -y
}

// A surface of revolution about +y through the profile points (radius, height), n segments around;
// u runs around the texture rect, v along the profile. The outside lies to the right of the profile's
// direction (counter-clockwise with radius to the right and height up).
void lathe(zm_mesh& m, const float* profile, int32_t points, int32_t segments, float y0, uv_rect r, float w, float h)
{
    int32_t base = (int32_t)m.verts.size();
    for (int32_t i = 0; i < points; i++) {
        // profile normal from the neighbouring points, turned outward
        int32_t a = std::max(i - 1, 0), b = std::min(i + 1, points - 1);
        float dr = profile[2 * b] - profile[2 * a], dy = profile[2 * b + 1] - profile[2 * a + 1];
        float nr = dy, ny = -dr, len = std::sqrt(nr * nr + ny * ny);
        nr /= len;
        ny /= len;
        for (int32_t s = 0; s <= segments; s++) {
            float ang = 6.2831853f * s / segments;
            float c = std::cos(ang), sn = std::sin(ang);
            float rad = profile[2 * i];
            zm_vertex v;
            v.p = {rad * c, y0 + profile[2 * i + 1], -rad * sn};
            v.n = {nr * c, ny, -nr * sn};
            v.u = (r.u0 + (r.u1 - r.u0) * s / segments) / w;
            v.v = (r.v0 + (r.v1 - r.v0) * i / (points - 1)) / h;
            m.verts.push_back(v);
        }
    }
    int32_t row = segments + 1;
    for (int32_t i = 0; i + 1 < points; i++)
        for (int32_t s = 0; s < segments; s++) {
            int32_t a = base + i * row + s, b = a + 1, c = a + row, d = c + 1;
            if (profile[2 * i] > 0) // a ring of radius 0 (a cap's centre) makes no triangle
                m.tris.insert(m.tris.end(), {a, b, d});
            if (profile[2 * i + 2] > 0) m.tris.insert(m.tris.end(), {a, d, c});
        }
}

// Turns the vertices from `first` on about +x by the angle whose cosine and sine are given (+z toward +y).
void turn_x(zm_mesh& m, size_t first, float c, float s)
{
    for (size_t i = first; i < m.verts.size(); i++) {
        vec3& p = m.verts[i].p;
        vec3& n = m.verts[i].n;
        p = {p.x, p.y * c + p.z * s, -p.y * s + p.z * c};
        n = {n.x, n.y * c + n.z * s, -n.y * s + n.z * c};
    }
}

void move(zm_mesh& m, size_t first, vec3 d)
{
    for (size_t i = first; i < m.verts.size(); i++) m.verts[i].p = m.verts[i].p + d;
}

std::string num(float v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.4f", (double)v);
    std::string s = buf;
    return s == "-0.0000" ? "0.0000" : s;
}

std::vector<uint8_t> zm_bytes(const std::vector<zm_mesh>& meshes)
{
    std::string out = "ZM1\n";
    for (const zm_mesh& m : meshes) {
        out += num(m.shininess) + " " + num(m.alpha) + " " + num(m.r) + " " + num(m.g) + " " + num(m.b) + " " +
            std::to_string(m.verts.size()) + " " + std::to_string(m.tris.size() / 3) + "\n";
        for (const zm_vertex& v : m.verts)
            // the file's v counts from the picture's bottom row
            out += num(v.p.x) + " " + num(v.p.y) + " " + num(v.p.z) + " " + num(v.n.x) + " " + num(v.n.y) + " " +
                num(v.n.z) + " " + num(v.u) + " " + num(1.0f - v.v) + "\n";
        for (size_t i = 0; i < m.tris.size(); i += 3)
            out += std::to_string(m.tris[i]) + " " + std::to_string(m.tris[i + 1]) + " " +
                std::to_string(m.tris[i + 2]) + "\n";
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}

struct sphere {
    vec3 c;
    float radius, friction, spring, damping;
};

std::vector<uint8_t> shp_bytes(const std::vector<sphere>& spheres)
{
    std::string out = std::to_string(spheres.size()) + "\n";
    for (const sphere& s : spheres)
        out += num(s.c.x) + " " + num(s.c.y) + " " + num(s.c.z) + " " + num(s.radius) + " " + num(s.friction) + " " +
            num(s.spring) + " " + num(s.damping) + "\n";
    return std::vector<uint8_t>(out.begin(), out.end());
}

// ---- pictures ----

uint32_t mix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return h ^ (h >> 16);
}

float hash01(int32_t x, int32_t y, uint32_t seed)
{
    return (mix32((uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ seed * 83492791u) & 0xFFFFFF) / 16777215.0f;
}

void set_px(gen_canvas& c, int32_t x, int32_t y, float r, float g, float b, float a = 1.0f)
{
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    uint8_t* p = &c.rgba[((size_t)y * c.width + x) * 4];
    p[0] = (uint8_t)(std::clamp(r, 0.0f, 1.0f) * 255.0f + 0.5f);
    p[1] = (uint8_t)(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f);
    p[2] = (uint8_t)(std::clamp(b, 0.0f, 1.0f) * 255.0f + 0.5f);
    p[3] = (uint8_t)(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void shade_px(gen_canvas& c, int32_t x, int32_t y, float k)
{
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    uint8_t* p = &c.rgba[((size_t)y * c.width + x) * 4];
    for (int i = 0; i < 3; i++) p[i] = (uint8_t)std::clamp(p[i] * k + 0.5f, 0.0f, 255.0f);
}

// Darkens a rect toward its border (worn, shadowed edges of a face).
void edge_shade(gen_canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float width, float depth)
{
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) {
            float d = std::min({x + 0.5f - x0, x1 - x - 0.5f, y + 0.5f - y0, y1 - y - 0.5f});
            float t = std::clamp(d / width, 0.0f, 1.0f);
            shade_px(c, x, y, 1.0f - depth * (1.0f - t) * (1.0f - t));
        }
}

// Straw: long fibres along x (side faces) or short fibre ends (cut faces).
void straw(gen_canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool ends, uint32_t seed)
{
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) {
            float n = hash01(x / 3, y, seed) * 0.5f + hash01(x, y, seed + 1) * 0.5f;
            float k = 0.78f + 0.3f * n;
            set_px(c, x, y, 0.80f * k, 0.68f * k, 0.38f * k);
        }
    gen_rng r{seed * 7919u + 3u};
    int32_t count = (x1 - x0) * (y1 - y0) / (ends ? 6 : 10);
    for (int32_t i = 0; i < count; i++) {
        float x = r.range(x0, x1), y = r.range(y0, y1);
        float len = ends ? r.range(1.0f, 3.0f) : r.range(8.0f, 26.0f);
        float ang = ends ? r.range(0.0f, 6.2831853f) : r.range(-0.18f, 0.18f);
        float g = r.range(0.62f, 1.08f);
        gen_color col = {0.86f * g, 0.74f * g, 0.42f * g, r.range(0.5f, 0.9f)};
        if (r.unit() < 0.12f) col = {0.55f * g, 0.45f * g, 0.24f * g, 0.8f}; // a darker, older stalk
        float ex = x + std::cos(ang) * len, ey = y + std::sin(ang) * len;
        ex = std::clamp(ex, (float)x0, (float)x1);
        ey = std::clamp(ey, (float)y0, (float)y1);
        gen_draw_line(c, x, y, ex, ey, r.range(0.8f, 1.6f), col);
    }
}

gen_canvas haybale_picture()
{
    gen_canvas c = gen_canvas_make(256, 256, gen_color{0.7f, 0.6f, 0.35f, 1});
    straw(c, 0, 0, 256, 128, false, 11);  // long sides
    straw(c, 0, 128, 128, 256, true, 12); // cut ends
    edge_shade(c, 0, 0, 256, 128, 10, 0.35f);
    edge_shade(c, 0, 128, 128, 256, 10, 0.35f);
    // twine: orange plastic, twisted
    for (int32_t y = 128; y < 256; y++)
        for (int32_t x = 128; x < 256; x++) {
            float twist = ((x + y / 2) % 8) < 4 ? 1.0f : 0.8f;
            float n = 0.9f + 0.15f * hash01(x, y, 13);
            set_px(c, x, y, 0.85f * twist * n, 0.42f * twist * n, 0.12f * twist * n);
        }
    return c;
}

// Painted steel with chips that show bare metal.
void painted(gen_canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, gen_color paint, uint32_t seed)
{
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) {
            float n = gen_fbm(x / 9.0f, y / 9.0f, 4, seed);
            float k = 0.9f + 0.15f * hash01(x, y, seed + 1);
            if (n > 0.68f)
                set_px(c, x, y, 0.45f * k, 0.45f * k, 0.47f * k); // bare steel
            else if (n > 0.64f)
                set_px(c, x, y, paint.r * 0.6f, paint.g * 0.6f, paint.b * 0.6f); // chip rim
            else
                set_px(c, x, y, paint.r * k, paint.g * k, paint.b * k);
        }
}

gen_canvas startgate_picture()
{
    gen_canvas c = gen_canvas_make(128, 128, gen_color{0.5f, 0.5f, 0.5f, 1});
    painted(c, 0, 0, 128, 64, gen_color{0.95f, 0.76f, 0.08f, 1}, 21); // yellow bars
    for (int32_t y = 64; y < 128; y++)                                // galvanised hinge tube
        for (int32_t x = 0; x < 64; x++) {
            float k = 0.55f + 0.2f * gen_fbm(x / 5.0f, y / 14.0f, 3, 22) + 0.05f * hash01(x, y, 23);
            set_px(c, x, y, k, k, k * 1.04f);
        }
    for (int32_t y = 64; y < 128; y++) // hazard stripes
        for (int32_t x = 64; x < 128; x++) {
            bool black = ((x + y) / 12) % 2 == 0;
            float k = 0.9f + 0.12f * hash01(x, y, 24);
            if (black)
                set_px(c, x, y, 0.08f * k, 0.08f * k, 0.08f * k);
            else
                set_px(c, x, y, 0.95f * k, 0.76f * k, 0.08f * k);
        }
    edge_shade(c, 0, 0, 128, 64, 6, 0.4f);
    return c;
}

// Bold stroke letters on a unit cell (x right, y down).
struct letter {
    char ch;
    std::vector<std::vector<float>> strokes;
};

const std::vector<letter>& letters()
{
    static const std::vector<letter> table = {
        {'S', {{0.88f, 0.16f, 0.72f, 0.03f, 0.32f, 0.03f, 0.12f, 0.17f, 0.13f, 0.37f, 0.32f, 0.48f,
                0.68f, 0.52f, 0.87f, 0.63f, 0.89f, 0.83f, 0.70f, 0.97f, 0.30f, 0.97f, 0.11f, 0.84f}}},
        {'K', {{0.14f, 0.0f, 0.14f, 1.0f}, {0.86f, 0.0f, 0.18f, 0.6f}, {0.40f, 0.40f, 0.90f, 1.0f}}},
        {'A', {{0.06f, 1.0f, 0.5f, 0.0f, 0.94f, 1.0f}, {0.25f, 0.64f, 0.75f, 0.64f}}},
        {'R',
         {{0.14f, 1.0f, 0.14f, 0.0f, 0.60f, 0.0f, 0.82f, 0.10f, 0.88f, 0.27f, 0.82f, 0.42f, 0.60f, 0.52f, 0.14f, 0.52f},
          {0.52f, 0.52f, 0.90f, 1.0f}}},
        {'V', {{0.06f, 0.0f, 0.5f, 1.0f, 0.94f, 0.0f}}},
        {'E', {{0.86f, 0.0f, 0.14f, 0.0f, 0.14f, 1.0f, 0.86f, 1.0f}, {0.14f, 0.5f, 0.72f, 0.5f}}},
        {'L', {{0.14f, 0.0f, 0.14f, 1.0f, 0.86f, 1.0f}}},
        {'M', {{0.08f, 1.0f, 0.12f, 0.0f, 0.5f, 0.7f, 0.88f, 0.0f, 0.92f, 1.0f}}},
        {'X', {{0.1f, 0.0f, 0.9f, 1.0f}, {0.9f, 0.0f, 0.1f, 1.0f}}},
        {'O',
         {{0.5f, 0.0f, 0.82f, 0.12f, 0.95f, 0.5f, 0.82f, 0.88f, 0.5f, 1.0f, 0.18f, 0.88f, 0.05f, 0.5f, 0.18f, 0.12f,
           0.5f, 0.0f}}},
        {'T', {{0.06f, 0.0f, 0.94f, 0.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}},
        {'C',
         {{0.90f, 0.18f, 0.70f, 0.02f, 0.40f, 0.0f, 0.14f, 0.18f, 0.05f, 0.5f, 0.14f, 0.82f, 0.40f, 1.0f, 0.70f, 0.98f,
           0.90f, 0.82f}}},
        {'P',
         {{0.14f, 1.0f, 0.14f, 0.0f, 0.62f, 0.0f, 0.84f, 0.12f, 0.88f, 0.28f, 0.84f, 0.44f, 0.62f, 0.56f, 0.14f,
           0.56f}}},
        {'I', {{0.5f, 0.0f, 0.5f, 1.0f}}},
        {'N', {{0.12f, 1.0f, 0.12f, 0.0f, 0.88f, 1.0f, 0.88f, 0.0f}}},
    };
    return table;
}

// Draws text with the top-left of its first cell at (x, y); cells are h high and 0.72 h wide.
void draw_word(gen_canvas& c, const char* text, float x, float y, float h, float stroke, gen_color col, float slant)
{
    float w = 0.72f * h;
    for (const char* p = text; *p; p++, x += w * 1.12f) {
        for (const letter& l : letters()) {
            if (l.ch != *p) continue;
            for (const auto& s : l.strokes)
                for (size_t i = 0; i + 3 < s.size(); i += 2) {
                    float ax = x + s[i] * w + (1 - s[i + 1]) * slant * h, ay = y + s[i + 1] * h;
                    float bx = x + s[i + 2] * w + (1 - s[i + 3]) * slant * h, by = y + s[i + 3] * h;
                    gen_draw_line(c, ax, ay, bx, by, stroke, col);
                }
        }
    }
}

float word_width(const char* text, float h)
{
    size_t n = 0;
    while (text[n]) n++;
    return n ? 0.72f * h * (1.12f * (n - 1) + 1.0f) : 0.0f;
}

gen_canvas banner_picture()
{
    gen_canvas c = gen_canvas_make(512, 256, gen_color{0.8f, 0.1f, 0.08f, 1});
    // the board face: 512 x 160 (an 8 x 2.5 ft board)
    for (int32_t y = 0; y < 160; y++)
        for (int32_t x = 0; x < 512; x++) {
            float glow = 1.0f - 0.25f * std::fabs((y - 80) / 80.0f);
            float k = (0.93f + 0.07f * hash01(x, y, 31)) * glow;
            set_px(c, x, y, 0.82f * k, 0.08f * k, 0.07f * k);
        }
    for (int32_t y = 0; y < 160; y++) // checkered bands at top and bottom
        for (int32_t x = 0; x < 512; x++) {
            if (y >= 14 && y < 146) continue;
            bool white = ((x / 14) + (y / 7)) % 2 == 0;
            float k = 0.92f + 0.08f * hash01(x, y, 32);
            if (white)
                set_px(c, x, y, 0.95f * k, 0.95f * k, 0.95f * k);
            else
                set_px(c, x, y, 0.06f * k, 0.06f * k, 0.06f * k);
        }
    const char* word = "SKARVEL";
    float h = 76, wide = word_width(word, h) + 0.18f * h; // the slant leans the top to the right
    float x0 = (512 - wide) / 2, y0 = 40;
    draw_word(c, word, x0 + 4, y0 + 4, h, 17, gen_color{0.15f, 0.0f, 0.0f, 0.55f}, 0.18f); // drop shadow
    draw_word(c, word, x0, y0, h, 17, gen_color{1.0f, 0.97f, 0.9f, 1}, 0.18f);
    gen_draw_line(c, 40, 132, 472, 132, 5, gen_color{1.0f, 0.8f, 0.1f, 1});
    // weathered vinyl
    for (int32_t y = 0; y < 160; y++)
        for (int32_t x = 0; x < 512; x++) {
            float n = gen_fbm(x / 40.0f, y / 40.0f, 4, 33);
            shade_px(c, x, y, 0.9f + 0.16f * n);
        }
    edge_shade(c, 0, 0, 512, 160, 5, 0.35f);
    // wooden stakes: 0..256 x 160..256
    for (int32_t y = 160; y < 256; y++)
        for (int32_t x = 0; x < 256; x++) {
            float grain = gen_fbm(x / 40.0f, y / 2.5f, 4, 34);
            float k = 0.75f + 0.4f * grain;
            set_px(c, x, y, 0.55f * k, 0.40f * k, 0.25f * k);
        }
    // board edge: white plastic, 256..512 x 160..256
    for (int32_t y = 160; y < 256; y++)
        for (int32_t x = 256; x < 512; x++) {
            float k = 0.85f + 0.1f * hash01(x, y, 35);
            set_px(c, x, y, 0.9f * k, 0.9f * k, 0.88f * k);
        }
    return c;
}

gen_canvas tyres_picture()
{
    gen_canvas c = gen_canvas_make(128, 128, gen_color{0.1f, 0.1f, 0.1f, 1});
    for (int32_t y = 0; y < 128; y++)
        for (int32_t x = 0; x < 128; x++) {
            int32_t row = y % 64;             // v runs along the tyre's profile
            bool tread = row > 7 && row < 31; // the running surface (outer wall of the lying tyre)
            float k = 0.09f + 0.03f * hash01(x, y, 41);
            if (tread && ((x / 4 + (row / 7) % 2 * 2) % 4 == 0 || (row % 7) == 0)) k *= 0.55f; // tread grooves
            if (row > 38 && row < 44 && (x % 16) < 9) k += 0.05f; // moulded lettering on the sidewall
            float r = k, g = k, b = k;
            if (y >= 64) { // painted barrier tyre
                float paint = gen_fbm(x / 10.0f, y / 10.0f, 3, 42);
                if (paint < 0.7f) {
                    float pk = 0.82f + 0.12f * hash01(x, y, 43);
                    r = 0.92f * pk, g = 0.92f * pk, b = 0.9f * pk;
                    if (tread && (x / 4 + (row / 7) % 2 * 2) % 4 == 0) r *= 0.8f, g *= 0.8f, b *= 0.8f;
                }
            }
            set_px(c, x, y, r, g, b);
        }
    return c;
}

// A soft clod of dirt with a few crumbs, alpha fading out; transparent border for clamped sampling.
gen_canvas roost_picture()
{
    const int32_t n = 64;
    gen_canvas c = gen_canvas_make(n, n, gen_color{0, 0, 0, 0});
    struct blob {
        float x, y, r;
    };
    gen_rng r{4242u};
    std::vector<blob> blobs = {{32, 32, 13}};
    for (int i = 0; i < 5; i++) blobs.push_back({32 + r.range(-10, 10), 32 + r.range(-10, 10), r.range(5, 9)});
    for (int i = 0; i < 7; i++) blobs.push_back({32 + r.range(-22, 22), 32 + r.range(-22, 22), r.range(1.5f, 3.0f)});
    for (int32_t y = 1; y < n - 1; y++)
        for (int32_t x = 1; x < n - 1; x++) {
            float best = 0, lit = 0;
            for (const blob& b : blobs) {
                float dx = x + 0.5f - b.x, dy = y + 0.5f - b.y;
                float d = std::sqrt(dx * dx + dy * dy) / b.r;
                float rough = 0.25f * (gen_fbm(x / 4.0f, y / 4.0f, 3, 51) - 0.5f);
                float inside = 1.0f - d + rough;
                if (inside > best) {
                    best = inside;
                    lit = -(dx + dy) / (b.r * 1.414f); // light from the upper left
                }
            }
            if (best <= 0) continue;
            float a = std::clamp(best * 3.0f, 0.0f, 1.0f);
            float k = (0.75f + 0.3f * lit) * (0.85f + 0.25f * hash01(x, y, 52));
            set_px(c, x, y, 0.80f * k, 0.72f * k, 0.62f * k, a);
        }
    return c;
}

// ---- models ----

// The fallen grate lies flat on the ground: riders of later laps cross it at full speed, and a grate
// resting up on its bars would be a kicker with a lip.
const float kGateTilt = 0.0f;

std::vector<zm_mesh> startgate_model()
{
    // Hinge along x through the origin; the grate lies toward +z (the rider's side): the race tilts the
    // statue about x to lift it in front of the front wheel and lowers it back to this rest pose.
    const float W = 128, H = 128;
    const uv_rect yellow = {4, 4, 124, 60}, steel = {0, 64, 64, 128}, stripes = {64, 64, 128, 128};
    zm_mesh grate = {24, 1, 0.5f, 0.5f, 0.45f, {}, {}};
    const float half = 1.6f, len = 1.9f, t = 0.07f;
    box(grate, {-half, -t, 0.08f}, {-half + 0.12f, t, len}, yellow, yellow, W, H); // side rails
    box(grate, {half - 0.12f, -t, 0.08f}, {half, t, len}, yellow, yellow, W, H);
    box(grate, {-half, -t, len - 0.16f}, {half, t, len}, stripes, stripes, W, H);         // top rail
    box(grate, {-half, -t * 0.8f, 0.95f}, {half, t * 0.8f, 1.05f}, yellow, yellow, W, H); // middle rail
    for (int i = 0; i < 7; i++) {
        float x = -half + 0.12f + (2 * half - 0.24f) * (i + 0.5f) / 7;
        box(grate, {x - 0.03f, -t * 0.6f, 0.1f}, {x + 0.03f, t * 0.6f, len - 0.16f}, yellow, yellow, W, H);
    }
    turn_x(grate, 0, std::cos(kGateTilt), std::sin(kGateTilt));
    move(grate, 0, {0, 0.07f, 0});
    zm_mesh hinge = {40, 1, 0.7f, 0.7f, 0.7f, {}, {}};
    const float tube[] = {0.0f, -0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 0.0f, 0.1f}; // a closed tube along x
    lathe(hinge, tube, 4, 8, 0, steel, W, H);
    // the lathe turns about y: lay the tube along x and lift it onto the ground
    for (zm_vertex& v : hinge.verts) {
        v.p = {v.p.y, v.p.x, v.p.z};
        v.n = {v.n.y, v.n.x, v.n.z};
    }
    for (size_t i = 0; i < hinge.tris.size(); i += 3) // the swap mirrored it: keep triangles facing out
        std::swap(hinge.tris[i + 1], hinge.tris[i + 2]);
    for (zm_vertex& v : hinge.verts) {
        v.p.x *= 17.0f; // the unit profile spans 0.2 ft: stretch to 3.4 ft
        v.p.y += 0.1f;
    }
    return {grate, hinge};
}

std::vector<sphere> startgate_shape()
{
    std::vector<sphere> s;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 5; i++) {
            float x = -1.3f + 0.65f * i, d = 0.35f + 0.7f * j;
            // Sunk to within 0.12 ft of the ground when down; standing, the same spheres block the bike.
            s.push_back({{x, -0.08f + d * std::sin(kGateTilt), d * std::cos(kGateTilt)}, 0.2f, 0.6f, 25000, 2500});
        }
    return s;
}

std::vector<zm_mesh> haybale_model()
{
    const float W = 256, H = 256;
    const uv_rect side = {0, 0, 256, 128}, end = {0, 128, 128, 256}, twine = {128, 128, 256, 256};
    zm_mesh bale = {6, 1, 0.08f, 0.08f, 0.06f, {}, {}};
    const float hx = 2.0f, hz = 1.25f, top = 2.0f;
    vec3 lo = {-hx, 0, -hz}, hi = {hx, top, hz};
    vec3 p[8];
    for (int i = 0; i < 8; i++) p[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    quad(bale, p[4], p[5], p[7], p[6], side, W, H); // long faces show the fibres
    quad(bale, p[1], p[0], p[2], p[3], side, W, H);
    quad(bale, p[6], p[7], p[3], p[2], side, W, H); // top
    quad(bale, p[5], p[1], p[3], p[7], end, W, H);  // cut ends
    quad(bale, p[0], p[4], p[6], p[2], end, W, H);
    zm_mesh band = {30, 1, 0.3f, 0.2f, 0.1f, {}, {}};
    for (float x : {-1.0f, 1.0f}) {
        // the twine rides just above the straw on the top and the long faces
        box(band, {x - 0.04f, -0.01f, -hz - 0.015f}, {x + 0.04f, top + 0.015f, hz + 0.015f}, twine, twine, W, H);
    }
    return {bale, band};
}

std::vector<sphere> haybale_shape()
{
    std::vector<sphere> s;
    for (int i = 0; i < 3; i++) s.push_back({{-1.2f + 1.2f * i, 1.0f, 0}, 1.05f, 0.8f, 8000, 800});
    return s;
}

std::vector<zm_mesh> banner_model()
{
    // An 8 x 2.5 ft sponsor board on two stakes, printed on both faces (each reads left to right).
    const float W = 512, H = 256;
    const uv_rect face = {0, 0, 512, 160}, wood = {0, 160, 256, 256}, edge = {256, 160, 512, 256};
    zm_mesh board = {12, 1, 0.25f, 0.25f, 0.25f, {}, {}};
    const float hx = 4.0f, y0 = 0.6f, y1 = 3.1f, hz = 0.04f;
    quad(board, {-hx, y0, hz}, {hx, y0, hz}, {hx, y1, hz}, {-hx, y1, hz}, face, W, H);
    quad(board, {hx, y0, -hz}, {-hx, y0, -hz}, {-hx, y1, -hz}, {hx, y1, -hz}, face, W, H);
    quad(board, {-hx, y1, hz}, {hx, y1, hz}, {hx, y1, -hz}, {-hx, y1, -hz}, edge, W, H);
    quad(board, {-hx, y0, -hz}, {hx, y0, -hz}, {hx, y0, hz}, {-hx, y0, hz}, edge, W, H);
    quad(board, {hx, y0, hz}, {hx, y0, -hz}, {hx, y1, -hz}, {hx, y1, hz}, edge, W, H);
    quad(board, {-hx, y0, -hz}, {-hx, y0, hz}, {-hx, y1, hz}, {-hx, y1, -hz}, edge, W, H);
    zm_mesh stakes = {4, 1, 0.05f, 0.05f, 0.05f, {}, {}};
    for (float x : {-3.4f, 3.4f})
        box(stakes, {x - 0.12f, 0, -hz - 0.24f}, {x + 0.12f, y1 + 0.2f, -hz}, wood, wood, W, H);
    return {board, stakes};
}

std::vector<sphere> banner_shape()
{
    std::vector<sphere> s;
    for (int i = 0; i < 8; i++) s.push_back({{-3.5f + i, 1.1f, 0}, 0.5f, 0.5f, 20000, 2000});
    for (int i = 0; i < 8; i++) s.push_back({{-3.5f + i, 2.4f, 0}, 0.5f, 0.5f, 20000, 2000});
    for (float x : {-3.4f, 3.4f}) // the stakes' feet, under the board
        s.push_back({{x, 0.3f, -0.16f}, 0.3f, 0.5f, 20000, 2000});
    return s;
}

std::vector<zm_mesh> tyres_model()
{
    // Three car tyres, the middle one painted white, 2 ft across and 2 ft high.
    const float W = 128, H = 128;
    // the cross-section runs counter-clockwise (outside on the right): up the tread, over the top, down the hole
    const float profile[] = {0.85f, 0.01f, 0.98f, 0.15f, 1.00f, 0.33f, 0.98f, 0.50f,
                             0.85f, 0.65f, 0.55f, 0.62f, 0.50f, 0.33f, 0.52f, 0.05f};
    zm_mesh m = {10, 1, 0.12f, 0.12f, 0.12f, {}, {}};
    for (int i = 0; i < 3; i++) {
        uv_rect r = i == 1 ? uv_rect{0, 64, 128, 128} : uv_rect{0, 0, 128, 64};
        lathe(m, profile, 8, 12, 0.66f * i, r, W, H);
    }
    return {m};
}

std::vector<sphere> tyres_shape()
{
    return {{{0, 0.5f, 0}, 1.0f, 0.7f, 6000, 600}, {{0, 1.5f, 0}, 1.0f, 0.7f, 6000, 600}};
}

bool write_object(const std::string& root, const std::string& name, const std::vector<zm_mesh>& model,
                  const gen_canvas& picture, const std::vector<sphere>& shape)
{
    return gen_write_file(root + name + ".zm", zm_bytes(model)) &&
        gen_write_file(root + name + ".ppm", gen_ppm_bytes(picture)) &&
        gen_write_file(root + name + ".shp", shp_bytes(shape));
}

} // namespace

bool gen_object_assets(const std::string& data_root)
{
    std::string root = data_root;
    if (root.empty() || root.back() != '/') root += '/';
    return write_object(root, "startgate", startgate_model(), startgate_picture(), startgate_shape()) &&
        write_object(root, "haybale", haybale_model(), haybale_picture(), haybale_shape()) &&
        write_object(root, "banner", banner_model(), banner_picture(), banner_shape()) &&
        write_object(root, "tyres", tyres_model(), tyres_picture(), tyres_shape()) &&
        gen_write_png_rgba(root + "roost.png", roost_picture());
}
