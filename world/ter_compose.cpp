// Ground-tile composition by the three methods.
#include "world/ter_compose.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/glx.h"
#include "services/glx_shaders.h"
#include "services/img.h"
#include "services/mem.h"
#include "services/mmx.h"
#include "world/ter.h"
#include "world/ter_decal.h"
#include "world/ter_files.h"
#include "world/ter_tiles.h"

// A float as an int32 after clamping it in floating point (NaN gives lo): no conversion out of range.
static int32_t to_int(float v, int32_t lo, int32_t hi)
{
    // Written as a negated comparison so that NaN, which fails every comparison, takes this exit
    // too and never reaches the cast.
    if (!(v > static_cast<float>(lo))) return lo;
    // The cast truncates toward zero. The limit that fixed() passes, 2147483520, is the largest
    // float below 2^31, so whatever passes this test fits an int32.
    return v < static_cast<float>(hi) ? static_cast<int32_t>(v) : hi;
}
// 16.16 fixed point of a texel position, truncated toward zero.
static int32_t fixed(float v) { return to_int(v * 65536.0f, -2147483520, 2147483520); }
static int32_t clamp_i(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Adds modulo 2^32. Span positions may sit near the limits fixed() clamps to, and a further step
// could overflow, which is undefined for signed integers; the unsigned detour makes it wrap.
static int32_t wrap_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Pixels whose centres lie past lo and up to hi: first = floor(lo - 0.5) + 1, last = floor(hi - 0.5),
// clamped to the image; empty when first > last.
static void pixel_range(float lo, float hi, int32_t T, int32_t* first, int32_t* last)
{
    *first = to_int(std::floor(lo - 0.5f) + 1.0f, 0, T);
    *last = to_int(std::floor(hi - 0.5f), -1, T - 1);
}

// ---- Software spans without the packed-integer path ----

static void blend_scalar(uint8_t* p, const uint32_t s[3], uint32_t a)
{
    // Colours mix as (old * (255 - a) + new * a) / 255, rounded down: old 100, new 200, a 128
    // gives 38300 / 255 = 150. Alpha 0 and 255 skip the division and give exactly the old or the
    // new colour.
    if (a == 0) return;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(a == 255 ? s[c] : (p[c] * (255 - a) + s[c] * a) / 255);
}

// Draws count RGB pixels from an RGBA picture, stepping a 16.16 texel position by (du, dv) per
// pixel. The whole part is clamped to the picture, so a position slightly outside, as rounding at
// a decal's border can give, repeats the edge texel instead of reading past the data.
static void span_nearest(uint8_t* dest, int32_t count, const uint8_t* tex, int32_t w, int32_t h, int32_t u, int32_t v,
                         int32_t du, int32_t dv)
{
    for (int32_t i = 0; i < count; ++i, dest += 3) {
        const uint8_t* s =
            tex + (static_cast<int64_t>(clamp_i(v >> 16, 0, h - 1)) * w + clamp_i(u >> 16, 0, w - 1)) * 4;
        const uint32_t c[3] = {s[0], s[1], s[2]};
        blend_scalar(dest, c, s[3]);
        u = wrap_add(u, du);
        v = wrap_add(v, dv);
    }
}

static void span_bilinear(uint8_t* dest, int32_t count, const uint8_t* tex, int32_t w, int32_t h, int32_t u, int32_t v,
                          int32_t du, int32_t dv)
{
    // Half a texel (32768 in 16.16) is taken off because texel centres lie at .5: position 3.5
    // becomes 3.0 and takes texel 3 alone, with no share of texel 4.
    u = wrap_add(u, -32768);
    v = wrap_add(v, -32768);
    // Limits in 24.8 that keep the right and lower neighbours inside the picture. For w = 64 the
    // limit is 16127, texel 62 with fraction 255, so the neighbour is at most 63. A side of 1
    // would give -1 and is held at 0.
    const int32_t umax = 256 * w - 257 > 0 ? 256 * w - 257 : 0, vmax = 256 * h - 257 > 0 ? 256 * h - 257 : 0;
    for (int32_t i = 0; i < count; ++i, dest += 3) {
        const int32_t U = clamp_i(u >> 8, 0, umax), V = clamp_i(v >> 8, 0, vmax);
        const uint32_t fu = U & 255, fv = V & 255;
        const uint8_t* t00 = tex + (static_cast<int64_t>(V >> 8) * w + (U >> 8)) * 4;
        // With a side of one texel there is no neighbour, so the same texel stands in for it and
        // nothing beyond the row or the picture is read.
        const uint8_t* t10 = w > 1 ? t00 + 4 : t00;
        const uint8_t* t01 = h > 1 ? t00 + static_cast<int64_t>(w) * 4 : t00;
        const uint8_t* t11 = w > 1 ? t01 + 4 : t01;
        // The four weights add up to 65536, hence the shift by 16. Alpha is filtered along with
        // the colours, so a decal's cut-out edges are smoothed as well.
        uint32_t f[4];
        for (int c = 0; c < 4; ++c)
            f[c] = (t00[c] * (256 - fu) * (256 - fv) + t10[c] * fu * (256 - fv) + t01[c] * (256 - fu) * fv +
                    t11[c] * fu * fv) >>
                16;
        blend_scalar(dest, f, f[3]);
        u = wrap_add(u, du);
        v = wrap_add(v, dv);
    }
}

// Multiplies a finished row by the n x n RGB shade map, filtered bilinearly. Only the upper end of
// u and v is clamped, so both must start at 0 or more, and n must be at least 2 for row1 and the
// right-hand column to exist.
static void span_shade(uint8_t* dest, int32_t count, const uint8_t* map, int32_t n, int32_t u, int32_t v, int32_t du)
{
    const int32_t V = std::min(v >> 8, 256 * n - 257), fv = V & 255;
    const uint8_t* row0 = map + static_cast<int64_t>(V >> 8) * n * 3;
    const uint8_t* row1 = row0 + static_cast<int64_t>(n) * 3;
    for (int32_t i = 0; i < count; ++i, dest += 3) {
        const int32_t U = std::min(u >> 8, 256 * n - 257), fu = U & 255;
        const int32_t c0 = (U >> 8) * 3;
        for (int c = 0; c < 3; ++c) {
            const uint32_t s = row0[c0 + c] * (256 - fu) * (256 - fv) + row0[c0 + 3 + c] * fu * (256 - fv) +
                row1[c0 + c] * (256 - fu) * fv + row1[c0 + 3 + c] * fu * fv;
            // The shift by 23 removes the 16 bits of the filter weights and 7 more for the half
            // scale, so shade 128 is neutral: 100 * (128 * 65536) >> 23 = 100. Shade 255 can
            // nearly double a colour, up to 508, so the result is capped.
            const uint64_t d = (static_cast<uint64_t>(dest[c]) * s) >> 23;
            dest[c] = static_cast<uint8_t>(d > 255 ? 255 : d);
        }
        u += du;
    }
}

// ---- Software rasteriser ----

static float chain_x(ter_point a, ter_point b, float y)
{
    // A level edge has no slope to divide by, so it yields a.x for every y.
    const float dy = b.y - a.y;
    return a.x + (y - a.y) * (dy != 0.0f ? (b.x - a.x) / dy : 0.0f);
}

// Fills a convex quad clipped to the T x T image. q0 must be the corner with the smallest y and q2
// the one with the largest; the left side runs q0, q1, q2 and the right side q0, q3, q2. Corners
// in another order give empty or wrong spans. origin is the pixel position of the picture's texel
// (0, 0), and g1 and g2 are the texel steps for one pixel along x and y.
void ter_sw_raster_quad(uint8_t* image, int32_t T, const uint8_t* pixels, int32_t w, int32_t h, ter_point q0,
                        ter_point q1, ter_point q2, ter_point q3, ter_point origin, ter_point g1, ter_point g2)
{
    int32_t r0, r1;
    pixel_range(q0.y, q2.y, T, &r0, &r1);
    // Squared step lengths are compared, which saves the roots. Under one texel per pixel in
    // either direction the picture is being enlarged, and nearest sampling would show blocks.
    const bool bilinear = g1.x * g1.x + g1.y * g1.y < 1.0f || g2.x * g2.x + g2.y * g2.y < 1.0f;
    const int32_t du = fixed(g1.x), dv = fixed(g1.y);
    for (int32_t r = r0; r <= r1; ++r) {
        const float y = static_cast<float>(r);
        const float left = y >= q1.y - 0.5f ? chain_x(q1, q2, y) : chain_x(q0, q1, y);
        const float right = y >= q3.y - 0.5f ? chain_x(q3, q2, y) : chain_x(q0, q3, y);
        int32_t xs, xe;
        pixel_range(left, right, T, &xs, &xe);
        if (xs > xe) continue;
        // The texel position is computed afresh at the centre of each row's first pixel, so the
        // rounding of du and dv builds up along one span only, not down the quad.
        const float px = static_cast<float>(xs) + 0.5f - origin.x, py = static_cast<float>(r) + 0.5f - origin.y;
        const int32_t u = fixed(px * g1.x + py * g2.x), v = fixed(px * g1.y + py * g2.y);
        uint8_t* dest = image + (static_cast<size_t>(r) * T + xs) * 3;
        const int32_t count = xe - xs + 1;
        // Both paths take the same arguments and rely on the clipping above: dest and count
        // already lie inside the image.
        if (has_mmx)
            (bilinear ? mmx_span_blend_bilinear : mmx_span_blend_nearest)(dest, count, pixels, w, h, u, v, du, dv);
        else
            (bilinear ? span_bilinear : span_nearest)(dest, count, pixels, w, h, u, v, du, dv);
    }
}

// ---- Software method ----

// Texel steps of a decal's picture per pixel, and its corners in pixels.
struct decal_frame {
    // Corners are named by picture side: p10 is the end of u and the start of v. g1 holds the
    // change of (u, v) in texels for one pixel along x, g2 for one pixel along y.
    ter_point p00, p10, p11, p01, g1, g2;
};

// Places a decal in a tile whose corner is at (wx0, wz0), at k pixels per foot. The half axes are
// size * aspect / 2 along (cosine, -sine) and size / 2 along (sine, cosine). size, aspect and k
// are divided by and must not be 0.
static decal_frame decal_in_tile(const decal* d, float wx0, float wz0, float k, int32_t w, int32_t h)
{
    const float ux = d->size * d->aspect / 2 * d->cosine, uz = d->size * d->aspect / 2 * -d->sine;
    const float vx = d->size / 2 * d->sine, vz = d->size / 2 * d->cosine;
    auto pixel = [&](float su, float sv) {
        return ter_point{(d->x + su * ux + sv * vx - wx0) * k, (d->z + su * uz + sv * vz - wz0) * k};
    };
    decal_frame f;
    f.p00 = pixel(-1, -1);
    f.p10 = pixel(1, -1);
    f.p11 = pixel(1, 1);
    f.p01 = pixel(-1, 1);
    // The inverse of the corner mapping: a pixel step projected on each picture axis, scaled to
    // texels. An unturned decal of 16 ft with aspect 1 at k = 4 covers 64 pixels, so a picture 128
    // wide gives g1.x = 128 / 64 = 2.
    f.g1 = {static_cast<float>(w) * d->cosine / (d->aspect * d->size * k),
            static_cast<float>(h) * d->sine / (d->size * k)};
    f.g2 = {-static_cast<float>(w) * d->sine / (d->aspect * d->size * k),
            static_cast<float>(h) * d->cosine / (d->size * k)};
    return f;
}

// Paints the tile types under the tile into scratch. x, z and size count tilemap cells, each of
// which gets T / size pixels: with T = 256 and size = 4, cell 1 covers pixels 64 to 127.
static void sw_ground(terrain* t, int32_t x, int32_t z, int32_t size)
{
    const int32_t T = t->tile_texels, cells = 1 << t->level;
    const float sigma = 2.0f / static_cast<float>(size), half = static_cast<float>(T) / 2.0f;
    uint8_t* image = t->scratch;
    for (int32_t j = 0; j < size; ++j)
        for (int32_t i = 0; i < size; ++i) {
            const int32_t type = t->tilemap[static_cast<size_t>(z + j) * cells + x + i];
            const uint8_t* level = t->tile_pixels[type];
            int32_t w = t->tile_widths[type], h = t->tile_heights[type];
            // A type without a picture leaves its pixels at the black that ter_sw_compose cleared
            // them to.
            if (!level || w < 1 || h < 1) continue;
            const float px0 = (-1.0f + static_cast<float>(i) * sigma + 1.0f) * half;
            const float px1 = (-1.0f + static_cast<float>(i + 1) * sigma + 1.0f) * half;
            const float py0 = (-1.0f + static_cast<float>(j) * sigma + 1.0f) * half;
            const float py1 = (-1.0f + static_cast<float>(j + 1) * sigma + 1.0f) * half;
            // Only the inner 7/8 of the picture is spread over the cell, starting 1/16 in from
            // each side, which matches the 0.0625 to 0.9375 texture coordinates of hw_draw.
            float du = 0.875f * static_cast<float>(w) / (px1 - px0), dv = 0.875f * static_cast<float>(h) / (py1 - py0);
            // Mip levels lie one after another in memory. A 128 x 128 picture on a 64 pixel cell
            // starts at 1.75 texels per pixel; one level down w is 64 and the step 0.875. The
            // offsets below use the reduced w and h, so they must come after this loop.
            while (w > 1 && h > 1 && du > 1.0f && dv > 1.0f) {
                level += static_cast<size_t>(w) * h * 4;
                du /= 2, dv /= 2, w /= 2, h /= 2;
            }
            int32_t r0, r1, c0, c1;
            // pixel_range gives neighbouring cells adjoining ranges with no pixel shared or
            // missed: 0 to 64 yields pixels 0..63, and 64 to 128 yields 64..127.
            pixel_range(py0, py1, T, &r0, &r1);
            pixel_range(px0, px1, T, &c0, &c1);
            if (c0 > c1) continue;
            const int32_t step = fixed(du);
            const int32_t u0 = fixed((static_cast<float>(c0) + 0.5f - px0) * du + 0.0625f * static_cast<float>(w));
            for (int32_t r = r0; r <= r1; ++r) {
                const int32_t row =
                    to_int((static_cast<float>(r) + 0.5f - py0) * dv + 0.0625f * static_cast<float>(h), 0, h - 1);
                const uint8_t* src = level + static_cast<size_t>(row) * w * 4;
                uint8_t* dest = image + (static_cast<size_t>(r) * T + c0) * 3;
                int32_t u = u0;
                for (int32_t c = c0; c <= c1; ++c, dest += 3) {
                    const uint8_t* s = src + clamp_i(u >> 16, 0, w - 1) * 4;
                    // Ground pictures are copied as opaque; their alpha byte is ignored.
                    dest[0] = s[0], dest[1] = s[1], dest[2] = s[2];
                    u = wrap_add(u, step);
                }
            }
        }
}

// Blends the listed decals over the ground in list order, so a later one covers an earlier one.
// The list holds indices into t->decals, and W is the tile's width in feet.
static void sw_decals(terrain* t, const grow_array* list, float wx0, float wz0, float W)
{
    const int32_t T = t->tile_texels;
    const float k = static_cast<float>(T) / W;
    const decal* decals = static_cast<const decal*>(t->decals.data);
    for (int32_t n = 0; n < list->count; ++n) {
        const decal* d = decals + static_cast<const int32_t*>(list->data)[n];
        const uint8_t* level = d->pixels;
        int32_t w = d->width, h = d->height;
        if (!level || w < 1 || h < 1) continue;
        decal_frame f = decal_in_tile(d, wx0, wz0, k, w, h);
        auto big = [](ter_point g) { return g.x * g.x + g.y * g.y >= 4.0f; };
        // Goes down a mip level while either step is 2 texels or longer, halving the steps with
        // the picture: a step of 5 becomes 2.5, then 1.25. It stops early when a side reaches one
        // texel.
        while (w > 1 && h > 1 && (big(f.g1) || big(f.g2))) {
            level += static_cast<size_t>(w) * h * 4;
            f.g1 = {f.g1.x / 2, f.g1.y / 2};
            f.g2 = {f.g2.x / 2, f.g2.y / 2};
            w /= 2, h /= 2;
        }
        // Turns the corners into the order ter_sw_raster_quad needs, by finding which is topmost
        // for the decal's angle. Unturned, p00 and p10 share the smallest y and the last but one
        // case applies: q0 = p10, q1 = p00 to its left, q2 = p01, q3 = p11.
        ter_point q[4];
        if (f.p00.y < f.p10.y) {
            if (f.p01.y <= f.p00.y)
                q[0] = f.p01, q[1] = f.p11, q[2] = f.p10, q[3] = f.p00;
            else
                q[0] = f.p00, q[1] = f.p01, q[2] = f.p11, q[3] = f.p10;
        } else {
            if (f.p10.y < f.p11.y)
                q[0] = f.p10, q[1] = f.p00, q[2] = f.p01, q[3] = f.p11;
            else
                q[0] = f.p11, q[1] = f.p10, q[2] = f.p00, q[3] = f.p01;
        }
        // Whichever corner came out on top, texel (0, 0) stays at p00, so that is the origin
        // passed.
        ter_sw_raster_quad(t->scratch, T, level, w, h, q[0], q[1], q[2], q[3], f.p00, f.g1, f.g2);
    }
}

static void sw_shade(terrain* t, int32_t x, int32_t z, int32_t size)
{
    const int32_t T = t->tile_texels, n = t->side;
    // Grid vertices per pixel in 16.16. A tilemap cell spans two grid cells, hence the 2: size 4
    // at T = 256 gives 2048, or 1/32 of a vertex per pixel.
    const int32_t d = size * 2 * 65536 / T;
    for (int32_t y = 0; y < T; ++y) {
        uint8_t* row = t->scratch + static_cast<size_t>(y) * T * 3;
        const int32_t u = 2 * x * 65536, v = 2 * z * 65536 + y * d;
        if (has_mmx)
            mmx_span_shade_bilinear(row, T, t->vertex_colours, n, u, v, d);
        else
            span_shade(row, T, t->vertex_colours, n, u, v, d);
    }
}

// World feet of a tilemap cell's lower edge; the field is square, so it serves z as well as x.
static float world_x(const terrain* t, int32_t cells) { return static_cast<float>(2 * cells) * t->cell_size; }

// Builds the tile in scratch as T x T RGB. Shading comes last so that it darkens the decals
// together with the ground.
void ter_sw_compose(terrain* t, int32_t x, int32_t z, int32_t size)
{
    const int32_t T = t->tile_texels;
    memset(t->scratch, 0, static_cast<size_t>(T) * T * 3);
    sw_ground(t, x, z, size);
    if (t->decals.data) {
        const float wx0 = world_x(t, x), wz0 = world_x(t, z), wx1 = world_x(t, x + size), wz1 = world_x(t, z + size);
        const grow_array* list = ter_decals_in_rect(t, wx0, wz0, wx1, wz1);
        if (list) {
            sw_decals(t, list, wx0, wz0, wx1 - wx0);
            t->composed_polygons += list->count;
        }
    }
    sw_shade(t, x, z, size);
}

static void sw_upload(terrain* t, uint32_t texture)
{
    int32_t T = t->tile_texels;
    // The levels follow each other in scratch, which limits T: at 1024 the whole chain takes
    // 4194303 of its 4194304 bytes.
    img_build_mips(t->scratch, T, T);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are packed at 3 bytes per pixel. Under GL's default alignment of 4, the 6-byte rows of
    // the 2 x 2 level would be read as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* level = t->scratch;
    for (int32_t m = 0, side = T;; ++m) {
        // Replaces existing storage only, so the texture must already have every level down to 1 x
        // 1: nine of them for T = 256.
        glTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, level);
        if (side == 1) break;
        level += static_cast<size_t>(side) * side * 3;
        side /= 2;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- hardware methods ----

static void bind_if_new(uint32_t texture, uint32_t* bound, bool* open)
{
    // An equal texture means its quad batch is still open, so vertices can simply follow.
    // Otherwise the batch is closed first, since GL forbids binding between glBegin and glEnd. The
    // caller must close the last batch.
    if (texture == *bound) return;
    if (*open) glEnd();
    glBindTexture(GL_TEXTURE_2D, texture);
    *bound = texture;
    glBegin(GL_QUADS);
    *open = true;
}

// Emits the decal's quads into the batch bind_if_new opened, using the same axes as decal_in_tile
// but scaled to -1..1 across the tile. Parts beyond the tile are clipped by GL.
static void hw_decal(const decal* d, float wx0, float wz0, float W)
{
    const float ux = d->size * d->aspect / 2 * d->cosine, uz = d->size * d->aspect / 2 * -d->sine;
    const float vx = d->size / 2 * d->sine, vz = d->size / 2 * d->cosine;
    // Older drivers draw decals over 256 ft wrongly: those go in k x k pieces.
    int32_t k = 1;
    // A decal of 1000 ft halves to 500, then 250, giving k = 4 and 16 pieces. The cap keeps k at
    // 64 or less.
    if (split_large_decals)
        while (d->size / static_cast<float>(k) > 256.0f && k < 64) k *= 2;
    auto vertex = [&](float s, float tc) {
        const float su = 2 * s - 1, sv = 2 * tc - 1;
        glTexCoord2f(s, tc);
        glVertex3f((d->x + su * ux + sv * vx - wx0) * 2 / W - 1, (d->z + su * uz + sv * vz - wz0) * 2 / W - 1, -1.0f);
    };
    const float step = 1.0f / static_cast<float>(k);
    for (int32_t b = 0; b < k; ++b)
        for (int32_t a = 0; a < k; ++a) {
            const float s0 = static_cast<float>(a) * step, s1 = static_cast<float>(a + 1) * step;
            const float t0 = static_cast<float>(b) * step, t1 = static_cast<float>(b + 1) * step;
            vertex(s0, t0);
            vertex(s1, t0);
            vertex(s1, t1);
            vertex(s0, t1);
        }
}

// Draws the tile into the viewport (0, 0, T, T) of the bound frame or framebuffer object.
static void hw_draw(terrain* t, int32_t x, int32_t z, int32_t size)
{
    const int32_t cells = 1 << t->level;
    const float sigma = 2.0f / static_cast<float>(size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane at 0.5 is 1 wide, so at depth 1 the view spans -1..1 on both axes, and quads
    // drawn at z = -1 in that range fill the viewport exactly.
    glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor3f(1, 1, 1);
    // A value no real texture is expected to have, so the first cell binds its texture and opens
    // the batch.
    uint32_t bound = 0xffffffffu;
    bool open = false;
    for (int32_t j = 0; j < size; ++j)
        for (int32_t i = 0; i < size; ++i) {
            const int32_t type = t->tilemap[static_cast<size_t>(z + j) * cells + x + i];
            bind_if_new(t->tile_textures[type], &bound, &open);
            const float X0 = -1 + static_cast<float>(i) * sigma, X1 = -1 + static_cast<float>(i + 1) * sigma;
            const float Y0 = -1 + static_cast<float>(j) * sigma, Y1 = -1 + static_cast<float>(j + 1) * sigma;
            glTexCoord2f(0.0625f, 0.0625f);
            glVertex3f(X0, Y0, -1);
            glTexCoord2f(0.9375f, 0.0625f);
            glVertex3f(X1, Y0, -1);
            glTexCoord2f(0.9375f, 0.9375f);
            glVertex3f(X1, Y1, -1);
            glTexCoord2f(0.0625f, 0.9375f);
            glVertex3f(X0, Y1, -1);
        }
    // State changes such as glEnable are not allowed inside a batch, so it is closed before the
    // decals and the shading.
    if (open) glEnd();
    open = false;

    if (t->decals.data) {
        const float wx0 = world_x(t, x), wz0 = world_x(t, z), wx1 = world_x(t, x + size), wz1 = world_x(t, z + size);
        const grow_array* list = ter_decals_in_rect(t, wx0, wz0, wx1, wz1);
        if (list && list->count > 0) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glColor3f(1, 1, 1);
            // Forgets the last ground texture. Its batch is closed, and a decal with the same
            // texture would otherwise return early from bind_if_new and send vertices outside any
            // batch.
            bound = 0xffffffffu;
            const decal* decals = static_cast<const decal*>(t->decals.data);
            for (int32_t n = 0; n < list->count; ++n) {
                const decal* d = decals + static_cast<const int32_t*>(list->data)[n];
                bind_if_new(d->texture, &bound, &open);
                hw_decal(d, wx0, wz0, wx1 - wx0);
            }
            if (open) glEnd();
            open = false;
            t->composed_polygons += list->count;
        }
    }

    // Shading: 2 * texture * shade, so 128 leaves the ground as it is.
    glEnable(GL_BLEND);
    // Source times destination is added to destination times source, which is where the factor 2
    // comes from.
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const int32_t B = t->low_detail_blocks;
    const int32_t cx_lo = 2 * x, cx_hi = 2 * (x + size), cz_lo = 2 * z, cz_hi = 2 * (z + size);
    // Grid cell to view coordinate; c / 2 turns it into tilemap cells. With size 4 and origin 8,
    // cell 18 gives (9 - 8) * 0.5 - 1 = -0.5.
    auto X = [&](int32_t c, int32_t origin) {
        return (static_cast<float>(c) / 2 - static_cast<float>(origin)) * sigma - 1;
    };
    // The shade is drawn in patches of 64 grid cells. A low-detail block covers 448 = 7 * 64
    // cells, so no patch straddles two block textures. When the tile ends on a multiple of 64, the
    // last index gives an empty patch, skipped below.
    for (int32_t pz = cz_lo / 64; pz <= cz_hi / 64; ++pz)
        for (int32_t px = cx_lo / 64; px <= cx_hi / 64; ++px) {
            const int32_t cx0 = std::max(px * 64, cx_lo), cx1 = std::min(px * 64 + 64, cx_hi);
            const int32_t cz0 = std::max(pz * 64, cz_lo), cz1 = std::min(pz * 64 + 64, cz_hi);
            if (cx0 >= cx1 || cz0 >= cz1) continue;
            const int32_t bx = std::min(cx0 / 448, B - 1), bz = std::min(cz0 / 448, B - 1);
            if (bx < 0 || bz < 0 || !t->low_detail_textures) continue;
            const float fs = bx == B - 1 ? t->low_detail_edge_scale : 1.0f / 512;
            const float ft = bz == B - 1 ? t->low_detail_edge_scale : 1.0f / 512;
            // Cell 0 of a block sits at texel 32, and the extra half aims at the texel's centre.
            // Cell 512 lies in block 1: (512 - 448 + 32.5) / 512 = 0.188. The last block in each
            // direction uses its own scale.
            const float s0 = (static_cast<float>(cx0 - bx * 448) + 32.5f) * fs,
                        s1 = (static_cast<float>(cx1 - bx * 448) + 32.5f) * fs;
            const float t0 = (static_cast<float>(cz0 - bz * 448) + 32.5f) * ft,
                        t1 = (static_cast<float>(cz1 - bz * 448) + 32.5f) * ft;
            glBindTexture(GL_TEXTURE_2D, t->low_detail_textures[bz * B + bx]);
            glBegin(GL_QUADS);
            glTexCoord2f(s0, t0);
            glVertex3f(X(cx0, x), X(cz0, z), -1);
            glTexCoord2f(s1, t0);
            glVertex3f(X(cx1, x), X(cz0, z), -1);
            glTexCoord2f(s1, t1);
            glVertex3f(X(cx1, x), X(cz1, z), -1);
            glTexCoord2f(s0, t1);
            glVertex3f(X(cx0, x), X(cz1, z), -1);
            glEnd();
        }
    glDisable(GL_BLEND);
}

// Composes one ground tile into texture by the method in use. x, z and size count tilemap cells; a
// tile reaching outside the map, or a terrain without heights or tilemap, leaves the texture
// untouched.
void ter_render_ground_tile(terrain* t, uint32_t texture, int32_t x, int32_t z, int32_t size)
{
    const int32_t cells = 1 << t->level;
    if (!t->heights || !t->tilemap || size < 1 || x < 0 || z < 0 || x + size > cells || z + size > cells) return;
    t->composed_polygons += size * size;
    if (t->texture_method == TER_METHOD_SOFTWARE) {
        ter_sw_compose(t, x, z, size);
        sw_upload(t, texture);
        return;
    }
    const int32_t T = t->tile_texels;
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    // Saves the enable flags changed from here on, including those in hw_draw. The depth mask is
    // not among them, so both ways out set it back by hand.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glx_use_program(GLX_FIXED);
    glViewport(0, 0, T, T);
    if (t->texture_method == TER_METHOD_FBO) {
        gl_procs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->framebuffer);
        // Attaches the tile's texture itself, so drawing lands directly in its level 0.
        // Completeness depends on the attached texture and is therefore checked for each tile.
        gl_procs.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        const GLenum status = gl_procs.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
            // Said once; the run goes on with the Software method, starting with this tile.
            char text[64];
            snprintf(text, sizeof text, "Framebuffer error %x", static_cast<unsigned>(status));
            con_print(text);
            // The GL state is unwound before the retry, which returns by the software path and
            // would not restore it.
            gl_procs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            glPopAttrib();
            glDepthMask(GL_TRUE);
            ter_fall_back_to_software(t);
            // The repeated call counts these cells again, so they are taken off first. The retry
            // relies on ter_fall_back_to_software having changed texture_method; with the old
            // value the same failure would recurse.
            t->composed_polygons -= size * size;
            ter_render_ground_tile(t, texture, x, z, size);
            return;
        }
    }
    hw_draw(t, x, z, size);
    if (t->texture_method == TER_METHOD_COPY) {
        glBindTexture(GL_TEXTURE_2D, texture);
        // Copies the lower left T x T pixels of the frame just drawn, so the window has to be at
        // least that large.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, T, T);
    } else {
        gl_procs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Drawing filled level 0 only; the smaller levels are rebuilt from it.
        gl_procs.glGenerateMipmapEXT(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
    glDepthMask(GL_TRUE);
}
