// Software raster for the generated pictures: coverage by 4 x 4 sub-samples, source-over blending.
#include "gen.h"
#include <algorithm>
#include <cmath>

// Draws shapes into an RGBA byte canvas and makes smooth noise from hashed lattice points. The
// fill functions and the line each pass a bounding box and an inside test to fill_shape, which
// turns 16 tests per pixel into a coverage and hands it to gen_blend. Colours come in as floats
// and are clamped and rounded to bytes here, so 0.5 is stored as 128. The noise functions don't
// touch a canvas, and the same seed gives the same values.
static uint8_t to_byte(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    return (uint8_t)(v * 255.0f + 0.5f);
}

gen_canvas gen_canvas_make(int32_t width, int32_t height, gen_color fill)
{
    gen_canvas c;
    c.width = width;
    c.height = height;
    c.rgba.resize((size_t)width * height * 4);
    for (size_t i = 0; i < c.rgba.size(); i += 4) {
        c.rgba[i] = to_byte(fill.r);
        c.rgba[i + 1] = to_byte(fill.g);
        c.rgba[i + 2] = to_byte(fill.b);
        c.rgba[i + 3] = to_byte(fill.a);
    }
    return c;
}

void gen_blend(gen_canvas& c, int32_t x, int32_t y, gen_color col, float coverage)
{
    // Pixels off the canvas are dropped here, so callers may pass positions past its edges.
    if (x < 0 || y < 0 || x >= c.width || y >= c.height || coverage <= 0.0f) return;
    uint8_t* p = &c.rgba[((size_t)y * c.width + x) * 4];
    float sa = std::min(coverage, 1.0f) * col.a;
    float da = p[3] / 255.0f;
    // White at coverage 0.5 over opaque black: sa 0.5, da 1, oa 1, and each channel becomes 128.
    float oa = sa + da * (1.0f - sa);
    // Nothing visible in either layer: leave before the division by oa below.
    if (oa <= 0.0f) {
        p[0] = p[1] = p[2] = p[3] = 0;
        return;
    }
    const float src[3] = {col.r, col.g, col.b};
    for (int k = 0; k < 3; k++) {
        float d = p[k] / 255.0f;
        // Stored colour isn't multiplied by alpha, so both layers are weighted by theirs and the
        // sum divided by the resulting alpha.
        p[k] = to_byte((src[k] * sa + d * da * (1.0f - sa)) / oa);
    }
    p[3] = to_byte(oa);
}

// Coverage of a shape over the pixels of a bounding box, by sub-sample tests.
template <typename Inside>
static void fill_shape(gen_canvas& c, float x0, float y0, float x1, float y1, gen_color col, Inside inside)
{
    // Clipping to the canvas also handles a box wholly outside it: the first index then exceeds
    // the last and the loops don't run.
    int32_t ix0 = std::max(0, (int32_t)std::floor(x0)), iy0 = std::max(0, (int32_t)std::floor(y0));
    int32_t ix1 = std::min(c.width - 1, (int32_t)std::ceil(x1)), iy1 = std::min(c.height - 1, (int32_t)std::ceil(y1));
    for (int32_t y = iy0; y <= iy1; y++)
        for (int32_t x = ix0; x <= ix1; x++) {
            int hits = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++) hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
            // Eight of 16 samples inside give coverage 0.5.
            if (hits) gen_blend(c, x, y, col, hits / 16.0f);
        }
}

void gen_fill_disc(gen_canvas& c, float cx, float cy, float r, gen_color col)
{
    fill_shape(c, cx - r, cy - r, cx + r, cy + r, col,
               [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
}

void gen_fill_ring(gen_canvas& c, float cx, float cy, float r0, float r1, gen_color col)
{
    fill_shape(c, cx - r1, cy - r1, cx + r1, cy + r1, col, [&](float x, float y) {
        float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d >= r0 * r0 && d <= r1 * r1;
    });
}

void gen_fill_polygon(gen_canvas& c, const float* xy, int32_t n, gen_color col)
{
    // The box starts from the first point, so n must be at least 1.
    float x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
    for (int32_t i = 1; i < n; i++) {
        x0 = std::min(x0, xy[2 * i]);
        x1 = std::max(x1, xy[2 * i]);
        y0 = std::min(y0, xy[2 * i + 1]);
        y1 = std::max(y1, xy[2 * i + 1]);
    }
    fill_shape(c, x0, y0, x1, y1, col, [&](float x, float y) {
        bool in = false; // even-odd rule
        for (int32_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
            // An edge counts only if its ends lie on different sides of y, which skips horizontal
            // edges and keeps yj - yi from being zero.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    });
}

void gen_fill_round_rect(gen_canvas& c, float x0, float y0, float x1, float y1, float radius, gen_color col)
{
    fill_shape(c, x0, y0, x1, y1, col, [&](float x, float y) {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        // Measures from the nearest point of the rectangle shrunk by radius, so only corners are
        // rounded. The radius must not exceed half the shorter side, or clamp gets its bounds
        // reversed.
        float cx = std::clamp(x, x0 + radius, x1 - radius), cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    });
}

void gen_draw_line(gen_canvas& c, float x0, float y0, float x1, float y1, float width, gen_color col)
{
    float h = width / 2;
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    fill_shape(c, std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h, col,
               [&](float x, float y) {
                   // Nearest point on the segment, clamped to its ends, which gives round caps. A
                   // zero-length line becomes a dot.
                   float t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0f, 1.0f) : 0.0f;
                   float px = x0 + t * dx - x, py = y0 + t * dy - y;
                   return px * px + py * py <= h * h;
               });
}

void gen_fill_sector(gen_canvas& c, float cx, float cy, float r0, float r1, float a0, float a1, gen_color col)
{
    fill_shape(c, cx - r1, cy - r1, cx + r1, cy + r1, col, [&](float x, float y) {
        float dx = x - cx, dy = y - cy, d = dx * dx + dy * dy;
        if (d < r0 * r0 || d > r1 * r1) return false;
        // The angle lies in -pi to pi, with right at pi/2; a sector across straight down needs two
        // calls.
        float a = std::atan2(dx, -dy); // clockwise from up
        return a >= a0 && a <= a1;
    });
}

static uint32_t hash2(int32_t x, int32_t y, uint32_t seed)
{
    // Unsigned arithmetic wraps, so negative coordinates hash well-defined too.
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float gen_noise(float x, float y, uint32_t seed)
{
    // Floor, not truncation, keeps cells even below zero: -0.25 falls in cell -1 at fraction 0.75.
    float fx = std::floor(x), fy = std::floor(y);
    int32_t ix = (int32_t)fx, iy = (int32_t)fy;
    float tx = x - fx, ty = y - fy;
    // Eases the fraction so the slope is zero at lattice points and cell borders don't show as
    // creases.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto v = [&](int32_t a, int32_t b) { return (hash2(a, b, seed) & 0xFFFF) / 65535.0f; };
    float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
    float bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

float gen_fbm(float x, float y, int32_t octaves, uint32_t seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int32_t i = 0; i < octaves; i++) {
        // A different seed per octave keeps them from sharing lattice values.
        sum += gen_noise(x, y, seed + (uint32_t)i * 101u) * amp;
        norm += amp;
        x *= 2.0f;
        y *= 2.0f;
        amp *= 0.5f;
    }
    // Four octaves sum to a weight of 0.9375; dividing keeps the result within 0 to 1. Needs at
    // least one octave.
    return sum / norm;
}
