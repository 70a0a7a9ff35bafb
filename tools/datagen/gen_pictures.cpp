// The HUD instruments, the title picture and the default sky box.
#include "gen.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

static const float kPi = 3.14159265358979f;

static gen_color mix(gen_color a, gen_color b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// ---- tachometer: 0 rpm at -135 degrees, 8000 straight up, 16000 at +135 ----
static float tach_angle(float rpm) { return (rpm / 16000.0f * 270.0f - 135.0f) * kPi / 180.0f; }

gen_canvas gen_tach()
{
    const float cx = 128, cy = 128;
    gen_canvas c = gen_canvas_make(256, 256, {0, 0, 0, 0});
    gen_fill_disc(c, cx, cy, 126, {0.55f, 0.57f, 0.60f, 1}); // bezel
    gen_fill_ring(c, cx, cy, 118, 126, {0.82f, 0.84f, 0.86f, 1});
    for (int r = 118; r > 0; r -= 2) { // face, lighter toward the top
        float t = r / 118.0f;
        gen_fill_disc(c, cx, cy - (1 - t) * 10, (float)r, mix({0.16f, 0.17f, 0.19f, 1}, {0.05f, 0.05f, 0.06f, 1}, t));
    }
    gen_fill_sector(c, cx, cy, 96, 112, tach_angle(12000), tach_angle(16000), {0.85f, 0.10f, 0.08f, 1});
    gen_fill_sector(c, cx, cy, 96, 112, tach_angle(10500), tach_angle(12000), {0.95f, 0.65f, 0.05f, 1});
    for (int rpm = 0; rpm <= 16000; rpm += 500) {
        float a = tach_angle((float)rpm), s = std::sin(a), co = -std::cos(a);
        bool major = rpm % 2000 == 0, mid = rpm % 1000 == 0;
        float r0 = major ? 90 : mid ? 98 : 104, r1 = 113;
        gen_color col = rpm >= 12000 ? gen_color{1, 0.85f, 0.8f, 1} : gen_color{0.95f, 0.95f, 0.95f, 1};
        gen_draw_line(c, cx + s * r0, cy + co * r0, cx + s * r1, cy + co * r1, major ? 4.0f : mid ? 2.5f : 1.5f, col);
        if (major) {
            char label[8];
            snprintf(label, sizeof label, "%d", rpm / 1000);
            float w = gen_text_width(label, 20);
            gen_draw_text(c, label, cx + s * 72 - w / 2, cy + co * 72 + 7, 20, {1, 1, 1, 1});
        }
    }
    float w = gen_text_width("x1000 rpm", 12);
    gen_draw_text(c, "x1000 rpm", cx - w / 2, cy + 78, 12, {0.75f, 0.78f, 0.8f, 1});
    gen_fill_disc(c, cx, cy, 44, {0.03f, 0.03f, 0.04f, 1}); // room for the gear symbol
    gen_fill_ring(c, cx, cy, 42, 45, {0.45f, 0.47f, 0.5f, 1});
    return c;
}

// ---- gear symbols: 3 x 3 cells, gear g in column g % 3, row g / 3 ----
gen_canvas gen_shifter()
{
    // 256 square (a power of two for every GL); the HUD picks the cell of gear index g (column g mod
    // 3, row g / 3): there is no neutral, index 0 is first gear.
    const float cell = 256.0f / 3;
    gen_canvas c = gen_canvas_make(256, 256, {1, 1, 1, 0});
    const char* symbols[6] = {"1", "2", "3", "4", "5", "6"};
    for (int g = 0; g < 6; g++) {
        float x0 = (g % 3) * cell, y0 = (g / 3) * cell;
        gen_color col = {1.0f, 0.78f, 0.2f, 1};
        float w = gen_text_width(symbols[g], 60);
        for (int dy = -2; dy <= 2; dy += 2) // dark outline
            for (int dx = -2; dx <= 2; dx += 2)
                gen_draw_text(c, symbols[g], x0 + cell / 2 - w / 2 + dx, y0 + 64 + dy, 60, {0, 0, 0, 0.85f});
        gen_draw_text(c, symbols[g], x0 + cell / 2 - w / 2, y0 + 64, 60, col);
    }
    return c;
}

// ---- pit board: rows 48..224 show (texture rows 0.1875 .. 0.875) ----
gen_canvas gen_pitboard()
{
    gen_canvas c = gen_canvas_make(256, 256, {1, 1, 1, 0});
    gen_fill_round_rect(c, 4, 50, 252, 222, 10, {0.08f, 0.08f, 0.09f, 1});
    gen_fill_round_rect(c, 10, 56, 246, 216, 6, {0.97f, 0.94f, 0.80f, 1});
    for (int y = 58; y < 215; y++) // a little grain in the paint
        for (int x = 12; x < 245; x++)
            gen_blend(c, x, y, {0.55f, 0.5f, 0.35f, 1}, gen_fbm(x * 0.15f, y * 0.15f, 3, 7) * 0.12f);
    for (int j = 0; j < 8; j++) // chequered strip on the left
        for (int i = 0; i < 2; i++)
            if ((i + j) % 2 == 0)
                gen_fill_round_rect(c, 18 + i * 16.0f, 64 + j * 18.5f, 34 + i * 16.0f, 82.5f + j * 18.5f, 0,
                                    {0.1f, 0.1f, 0.1f, 1});
    gen_draw_line(c, 60, 62, 60, 210, 2, {0.6f, 0.55f, 0.4f, 1});
    return c;
}

// ---- title (pure arithmetic: it lives in zzzz.kaf, whose bytes must never change) ----
static float ground_line(float x, float base, float amp, float freq, uint32_t seed)
{
    return base - amp * gen_fbm(x * freq, 0.5f, 4, seed);
}

static void stroke_letters(gen_canvas& c, float x, float y, float scale, float width, gen_color col)
{
    // Letters as polylines on a 1 x 1.4 cell, y down; -1 separates strokes.
    static const float S[] = {0.95f, 0.12f, 0.75f, 0,     0.25f, 0,     0.05f, 0.15f, 0.05f, 0.5f,  0.25f, 0.68f, 0.75f,
                              0.72f, 0.95f, 0.9f,  0.95f, 1.25f, 0.75f, 1.4f,  0.25f, 1.4f,  0.05f, 1.28f, -1};
    static const float K[] = {0.05f, 0, 0.05f, 1.4f, -1, 0.95f, 0, 0.05f, 0.8f, -1, 0.38f, 0.58f, 0.95f, 1.4f, -1};
    static const float A[] = {0.02f, 1.4f, 0.5f, 0, 0.98f, 1.4f, -1, 0.2f, 0.92f, 0.8f, 0.92f, -1};
    static const float R[] = {0.05f, 1.4f, 0.05f, 0,    0.7f, 0,    0.95f, 0.18f, 0.95f, 0.52f,
                              0.7f,  0.7f, 0.05f, 0.7f, -1,   0.5f, 0.7f,  0.95f, 1.4f,  -1};
    static const float V[] = {0.02f, 0, 0.5f, 1.4f, 0.98f, 0, -1};
    static const float E[] = {0.95f, 0, 0.05f, 0, 0.05f, 1.4f, 0.95f, 1.4f, -1, 0.05f, 0.7f, 0.75f, 0.7f, -1};
    static const float L[] = {0.05f, 0, 0.05f, 1.4f, 0.92f, 1.4f, -1};
    const float* letters[] = {S, K, A, R, V, E, L};
    int counts[] = {sizeof S, sizeof K, sizeof A, sizeof R, sizeof V, sizeof E, sizeof L};
    for (int l = 0; l < 7; l++) {
        const float* p = letters[l];
        int n = counts[l] / (int)sizeof(float);
        float px = 0, py = 0;
        bool have = false;
        for (int i = 0; i < n;) {
            if (p[i] < 0) {
                have = false;
                i++;
                continue;
            }
            float lx = p[i], ly = p[i + 1];
            float sx = x + (l * 1.35f + lx + (1.4f - ly) * 0.28f) * scale, sy = y + ly * scale; // slanted
            if (have) gen_draw_line(c, px, py, sx, sy, width, col);
            px = sx;
            py = sy;
            have = true;
            i += 2;
        }
    }
}

gen_canvas gen_title()
{
    const int n = 512;
    gen_canvas c = gen_canvas_make(n, n, {0, 0, 0, 1});
    const gen_color zenith = {0.10f, 0.14f, 0.32f, 1}, mid = {0.55f, 0.36f, 0.45f, 1},
                    horizon = {1.0f, 0.62f, 0.30f, 1};
    const float sun_x = 360, sun_y = 300;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float t = y / 330.0f;
            gen_color col =
                t < 0.55f ? mix(zenith, mid, t / 0.55f) : mix(mid, horizon, std::min(1.0f, (t - 0.55f) / 0.45f));
            float dx = x - sun_x, dy = y - sun_y, d = std::sqrt(dx * dx + dy * dy);
            float glow = std::max(0.0f, 1.0f - d / 260.0f);
            col = mix(col, {1.0f, 0.85f, 0.55f, 1}, glow * glow * 0.8f);
            float cloud = gen_fbm(x * 0.012f, y * 0.045f, 5, 11);
            cloud = std::clamp((cloud - 0.55f) * 3.0f, 0.0f, 1.0f) * std::clamp(1.0f - t, 0.0f, 1.0f);
            col = mix(col, {1.0f, 0.75f, 0.6f, 1}, cloud * 0.5f);
            gen_blend(c, x, y, col, 1);
        }
    gen_fill_disc(c, sun_x, sun_y, 38, {1.0f, 0.93f, 0.75f, 1});
    struct layer {
        float base, amp, freq;
        uint32_t seed;
        gen_color col;
    };
    const layer layers[] = {
        {330, 90, 0.006f, 3, {0.42f, 0.30f, 0.42f, 1}},
        {370, 70, 0.010f, 5, {0.26f, 0.20f, 0.30f, 1}},
        {420, 40, 0.014f, 9, {0.16f, 0.13f, 0.16f, 1}},
    };
    for (const layer& L : layers)
        for (int x = 0; x < n; x++) {
            float top = ground_line((float)x, L.base, L.amp, L.freq, L.seed);
            for (int y = std::max(0, (int)top); y < n; y++)
                gen_blend(c, x, y, L.col, y == (int)top ? 1.0f - (top - (int)top) : 1.0f);
        }
    // The dirt: a jump face on the left, a landing on the right.
    for (int x = 0; x < n; x++) {
        float fx = (float)x;
        // Take-off: a face curving up to its lip at x = 200, then the back side falling away.
        float u = (fx - 40) / 160.0f;
        float ramp = fx < 40 ? 470 : fx <= 200 ? 470 - 80 * u * u : 390 + (fx - 200) * 2.2f;
        // Landing: a knuckle at x = 320 sloping down to the right.
        float land = fx < 300 ? 512 : fx < 320 ? 420 + (320 - fx) * 2.5f : 420 + std::min(50.0f, (fx - 320) * 0.45f);
        float top = std::min(ramp, land);
        for (int y = std::max(0, (int)top); y < n; y++) {
            float grain = gen_fbm(x * 0.08f, y * 0.3f, 3, 21);
            gen_blend(c, x, y, mix({0.30f, 0.18f, 0.10f, 1}, {0.45f, 0.28f, 0.15f, 1}, grain), 1);
        }
    }
    // Rider and bike in the air, a silhouette against the sun.
    const gen_color dark = {0.06f, 0.05f, 0.06f, 1};
    const float bx = 300, by = 300;
    gen_fill_ring(c, bx - 42, by + 22, 12, 19, dark);
    gen_fill_ring(c, bx + 40, by + 8, 12, 19, dark);
    const float frame[] = {bx - 42, by + 22, bx - 8,  by - 4,  bx + 28, by - 14, bx + 40, by + 8,
                           bx + 34, by - 22, bx + 14, by - 24, bx - 18, by - 10, bx - 50, by - 6};
    gen_fill_polygon(c, frame, 8, dark);
    gen_draw_line(c, bx + 40, by + 8, bx + 26, by - 26, 5, dark); // fork
    const float rider[] = {bx - 14, by - 12, bx - 2, by - 48, bx + 12, by - 54, bx + 22, by - 36, bx + 4, by - 10};
    gen_fill_polygon(c, rider, 5, dark);
    gen_fill_disc(c, bx + 16, by - 64, 10, dark);                  // helmet
    gen_draw_line(c, bx + 14, by - 44, bx + 30, by - 28, 5, dark); // arm
    gen_draw_line(c, bx - 6, by - 12, bx + 6, by + 6, 6, dark);    // leg
    // Lettering.
    stroke_letters(c, 42, 58, 44, 15, {0.05f, 0.03f, 0.05f, 1});
    stroke_letters(c, 38, 54, 44, 9, {1.0f, 0.80f, 0.25f, 1});
    return c;
}

// ---- sky box of a late afternoon: faces n, e, s, w (horizon across the middle), up, environment ----
// Every pixel of the five box faces is coloured by the direction it is seen in, so that neighbouring
// faces meet without a seam. The corners are the scene's: image row 0 at the top, the texture
// coordinates inset by 1/128 from the face's corners (pixels outside the inset continue the face).
static const float sky_corners[5][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}, {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},     {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
};

// Unit direction of pixel (x, y) of box face `face` in an n x n picture.
static void sky_direction(int32_t face, float x, float y, int32_t n, float d[3])
{
    const float inset = 1.0f / 128.0f;
    const float u = ((x + 0.5f) / n - inset) / (1 - 2 * inset), v = ((y + 0.5f) / n - inset) / (1 - 2 * inset);
    const float(*c)[3] = sky_corners[face];
    float len = 0;
    for (int k = 0; k < 3; k++) {
        d[k] = c[0][k] + u * (c[3][k] - c[0][k]) + v * (c[1][k] - c[0][k]);
        len += d[k] * d[k];
    }
    len = std::sqrt(len);
    for (int k = 0; k < 3; k++) d[k] /= len;
}

gen_canvas gen_sky(int32_t face)
{
    const int n = 256;
    gen_canvas c = gen_canvas_make(n, n, {0, 0, 0, 1});
    const gen_color zenith = {0.22f, 0.38f, 0.68f, 1}, horizon = {0.95f, 0.78f, 0.58f, 1};
    if (face == 5) { // the environment map the shiny models reflect
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                float dx = (x - 127.5f) / 128.0f, dy = (y - 127.5f) / 128.0f;
                float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
                gen_color col =
                    mix(mix(zenith, horizon, r * r), {0.35f, 0.3f, 0.22f, 1}, r > 0.8f ? (r - 0.8f) * 5.0f : 0.0f);
                float cloud = std::clamp((gen_fbm(x / 40.0f, y / 40.0f, 4, 57) - 0.55f) * 2.5f, 0.0f, 1.0f) * 0.3f;
                gen_blend(c, x, y, mix(col, {1.0f, 0.96f, 0.92f, 1}, cloud * 0.75f), 1);
            }
        return c;
    }
    // The low afternoon sun stands in the west, a little above the horizon.
    float sun[3];
    sky_direction(3, 90, 73, n, sun);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float d[3];
            sky_direction(face, (float)x, (float)y, n, d);
            const float e = d[1]; // sine of the elevation
            gen_color col;
            if (e >= 0) {
                const float t = 1 - e;
                col = mix(zenith, horizon, t * t * std::sqrt(t));
            } else { // below the horizon a haze that the ground mostly hides
                col = mix(horizon, {0.55f, 0.5f, 0.42f, 1}, std::min(1.0f, -e * 6));
            }
            const float dot = d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2];
            const float away = std::sqrt(std::max(0.0f, 2 * (1 - dot))); // about the angle from the sun
            col = mix(col, {1.0f, 0.92f, 0.72f, 1}, std::max(0.0f, 1.0f - away / 0.75f) * 0.7f);
            if (away < 0.055f) col = {1.0f, 0.98f, 0.9f, 1};
            // Clouds on a plane high above, fading toward the horizon where they would crowd.
            float cloud = 0;
            if (e > 0.01f) {
                const float fade = std::min(1.0f, e / 0.25f);
                const float px = d[0] / e * 3.2f + 10, pz = d[2] / e * 3.2f + 10;
                cloud = std::clamp((gen_fbm(px, pz, 4, 57) - 0.55f) * 2.5f, 0.0f, 1.0f) * 0.8f * fade * fade;
            }
            col = mix(col, {1.0f, 0.96f, 0.92f, 1}, cloud * 0.75f);
            gen_blend(c, x, y, col, 1);
        }
    return c;
}
