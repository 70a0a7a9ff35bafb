// The span routines in the arithmetic of 16-bit packed lanes: bytes widened to b * 257, products
// keep their high 16 bits, lane sums saturate, shifts are logical.
#include "services/mmx.h"
#include "common/globals.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Composes horizontal runs of RGB pixels in plain integer arithmetic. Two of the span routines
// sample an RGBA texture, nearest or bilinear, and hand each texel to blend; the third multiplies
// the pixels already there by a bilinearly sampled RGB map. Each loop moves dest on by three bytes
// and the coordinates on by step. mmx_detect only sets a flag, and the spans compute the same
// whatever its value.
void mmx_detect()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 23))) has_mmx = 1;
#endif
}

// Maps 0..255 onto the full 0..65535, since 255 * 257 = 65535.
static inline uint32_t wide(uint32_t b) { return b * 257u; }
// Both operands must be at most 65535; the largest product then still fits in 32 bits.
static inline uint32_t mulhi(uint32_t a, uint32_t b) { return (a * b) >> 16; }
static inline uint32_t sat16(uint32_t v) { return v > 65535u ? 65535u : v; }
// Steps wrap as the 32-bit lanes do.
static inline int32_t step(int32_t v, int32_t d)
{
    // The sum is taken unsigned because signed overflow is undefined in C++.
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
}

static inline void blend(uint8_t* p, const uint32_t s[3], uint32_t a)
{
    if (a == 0) return;
    // A shortcut with the same result: mulhi(s * 257, 65535) is s * 257 - 1 for s above 0, and its
    // high byte is still s.
    if (a == 255) {
        p[0] = static_cast<uint8_t>(s[0]), p[1] = static_cast<uint8_t>(s[1]), p[2] = static_cast<uint8_t>(s[2]);
        return;
    }
    // Source 200 over 100 at alpha 128 gives 25800 + 12799 = 38599, whose high byte is 150.
    for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(sat16(mulhi(wide(s[c]), wide(a)) + mulhi(wide(p[c]), wide(255 - a))) >> 8);
}

static inline int32_t clamp_i(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void mmx_span_blend_nearest(uint8_t* dest, int32_t count, const uint8_t* texture, int32_t width, int32_t height,
                            int32_t u, int32_t v, int32_t du, int32_t dv)
{
    for (int32_t i = 0; i < count; ++i, dest += 3) {
        // Coordinates outside the texture repeat its edge texel.
        const int32_t iu = clamp_i(u >> 16, 0, width - 1), iv = clamp_i(v >> 16, 0, height - 1);
        const uint8_t* t = texture + (static_cast<int64_t>(iv) * width + iu) * 4;
        const uint32_t s[3] = {t[0], t[1], t[2]};
        blend(dest, s, t[3]);
        u = step(u, du);
        v = step(v, dv);
    }
}

// The four bilinear weights of fractions fu, fv (16 bits each): 00, 10, 11, 01.
static inline void weights(uint32_t fu, uint32_t fv, uint32_t w[4])
{
    // Each product is rounded down, so the weights sum to slightly less than 65536: two fractions
    // of 32768 give 16383, 16383, 16384, 16383.
    w[0] = mulhi(65535 - fu, 65535 - fv);
    w[1] = mulhi(fu, 65535 - fv);
    w[2] = mulhi(fu, fv);
    w[3] = mulhi(65535 - fu, fv);
}

void mmx_span_blend_bilinear(uint8_t* dest, int32_t count, const uint8_t* texture, int32_t width, int32_t height,
                             int32_t u, int32_t v, int32_t du, int32_t dv)
{
    // Moves back half a texel so that texel centres fall on whole numbers: 1.5 texels becomes
    // exactly texel 1 with fraction 0.
    u = step(u, -32768);
    v = step(v, -32768);
    // The last position whose right or lower neighbour still exists. Width 4 gives 196607, which
    // is texel 2 with fraction 65535; width 1 gives -1, raised to 0 below.
    const int32_t umax = width * 65536 - 65537, vmax = height * 65536 - 65537;
    const int64_t row = static_cast<int64_t>(width) * 4;
    for (int32_t i = 0; i < count; ++i, dest += 3) {
        const int32_t U = clamp_i(u, 0, umax < 0 ? 0 : umax), V = clamp_i(v, 0, vmax < 0 ? 0 : vmax);
        uint32_t w[4];
        weights(static_cast<uint32_t>(U) & 65535u, static_cast<uint32_t>(V) & 65535u, w);
        const uint8_t* t00 = texture + (U >> 16) * 4 + (V >> 16) * row;
        // A texture of one texel along an axis has no neighbour there: its weight is 0 anyway.
        const uint8_t* t10 = width > 1 ? t00 + 4 : t00;
        const uint8_t* t01 = height > 1 ? t00 + row : t00;
        const uint8_t* t11 = width > 1 ? t01 + 4 : t01;
        uint32_t f[4];
        for (int c = 0; c < 4; ++c)
            f[c] = sat16(mulhi(wide(t00[c]), w[0]) + mulhi(wide(t10[c]), w[1]) + mulhi(wide(t11[c]), w[2]) +
                         mulhi(wide(t01[c]), w[3])) >>
                8;
        // Alpha is filtered like the colours, and the filtered value drives the blend.
        blend(dest, f, f[3]);
        u = step(u, du);
        v = step(v, dv);
    }
}

void mmx_span_shade_bilinear(uint8_t* dest, int32_t count, const uint8_t* map, int32_t map_width, int32_t u, int32_t v,
                             int32_t du)
{
    // v is constant along the run, so its row and fraction are worked out once.
    const uint32_t fv = static_cast<uint32_t>(v) & 65535u;
    const int64_t row = static_cast<int64_t>(map_width) * 3;
    const uint8_t* row0 = map + (v >> 16) * row;
    for (int32_t i = 0; i < count; ++i, dest += 3) {
        uint32_t w[4];
        weights(static_cast<uint32_t>(u) & 65535u, fv, w);
        const uint8_t* m00 = row0 + (u >> 16) * 3;
        const uint8_t* m01 = m00 + row;
        for (int c = 0; c < 3; ++c) {
            const uint32_t s = sat16(mulhi(wide(m00[c]), w[0]) + mulhi(wide(m00[3 + c]), w[1]) +
                                     mulhi(wide(m01[3 + c]), w[2]) + mulhi(wide(m01[c]), w[3]));
            // Shifting by 7 instead of 8 doubles the product, which makes 128 neutral: a pixel of
            // 100 gives 12899, and 12899 >> 7 is 100. Brighter map values can pass 255, hence the
            // clamp.
            const uint32_t d = mulhi(s, wide(dest[c])) >> 7;
            dest[c] = static_cast<uint8_t>(d > 255 ? 255 : d);
        }
        u = step(u, du);
    }
}
