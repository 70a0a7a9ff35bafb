// The bike, wheels, riding-gear and helmet skins: atlases whose areas the models map (gen_bike.h),
// painted with plastic, paint, metal, rubber and cloth, the make's lettering on the shrouds, and
// plain plate backgrounds under the numbers.
#include "gen_bike.h"
#include "gen_rng.h"
#include <algorithm>
#include <cmath>

namespace {

// Multiplies red, green and blue by k and clamps each to 0..1, so k above 1 can brighten: 0.9 at k
// 1.2 stops at 1 instead of 1.08. Alpha passes through unchanged.
gen_color scale(gen_color c, float k)
{
    return {std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f), std::clamp(c.b * k, 0.0f, 1.0f), c.a};
}

// Linear blend from a at t = 0 to b at t = 1. The result is opaque whatever the inputs' alpha, and
// t is not clamped here.
gen_color mix(gen_color a, gen_color b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// Overwrites one pixel without blending and makes it opaque. Points off the canvas are dropped, so
// callers need no clipping of their own.
void put(gen_canvas& c, int32_t x, int32_t y, gen_color col)
{
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    // The cast to size_t comes before the multiplication, so the offset is not worked out in 32
    // bits.
    uint8_t* p = &c.rgba[((size_t)y * c.width + x) * 4];
    // Adding 0.5 rounds to the nearest level where the cast alone would cut down: 0.5 becomes 128,
    // not 127.
    p[0] = (uint8_t)(std::clamp(col.r, 0.0f, 1.0f) * 255 + 0.5f);
    p[1] = (uint8_t)(std::clamp(col.g, 0.0f, 1.0f) * 255 + 0.5f);
    p[2] = (uint8_t)(std::clamp(col.b, 0.0f, 1.0f) * 255 + 0.5f);
    p[3] = 255;
}

// A rect filled by fn(x, y) -> colour, x and y in 0..1 over the rect.
template <typename Fn> void paint(gen_canvas& c, gen_rect r, Fn fn)
{
    // The right and bottom edges are exclusive, so rects that share an edge don't overwrite each
    // other. The fractions are taken at pixel centres: over 256 pixels the first u is 0.5 / 256,
    // about 0.002. fn also gets the canvas pixel, which keeps grain the same size in pixels
    // whatever the rect's size.
    for (int32_t y = (int32_t)r.v0; y < (int32_t)r.v1; y++)
        for (int32_t x = (int32_t)r.u0; x < (int32_t)r.u1; x++)
            put(c, x, y, fn((x + 0.5f - r.u0) / (r.u1 - r.u0), (y + 0.5f - r.v0) / (r.v1 - r.v0), x, y));
}

// Glossy plastic or paint: a soft sheen and fine grain.
void plastic(gen_canvas& c, gen_rect r, gen_color col, uint32_t seed)
{
    // Before the grain, brightness falls from about 1.04 at the rect's top row to 0.92 at its
    // bottom.
    paint(c, r, [&](float, float v, int32_t x, int32_t y) {
        float k = 0.92f + 0.12f * (1 - v) + 0.04f * gen_noise(x * 0.7f, y * 0.7f, seed);
        return scale(col, k);
    });
}

void metal(gen_canvas& c, gen_rect r, gen_color col, uint32_t seed, float streak)
{
    // The half sine over u shades the area like a round tube, from 0.8 at both edges to 1.15 in
    // the middle. The noise changes slowly in x and quickly in y, which draws it out into streaks
    // along x; streak sets their strength.
    paint(c, r, [&](float u, float, int32_t x, int32_t y) {
        float k =
            0.8f + 0.35f * std::fabs(std::sin(u * 3.1415927f)) + streak * (gen_noise(x * 0.15f, y * 3.0f, seed) - 0.5f);
        return scale(col, k);
    });
}

// Bold stroke lettering on a unit cell (x right, y down).
struct glyph {
    char ch;
    // Each stroke is a flat list of x, y pairs joined into one open line; y is 0 at the top and 1
    // at the baseline. Round shapes are made of short straight pieces.
    std::vector<std::vector<float>> strokes;
};

// The table is built once, on the first call. A character without an entry here still takes up its
// width in letter_word but draws nothing.
const std::vector<glyph>& glyphs()
{
    static const std::vector<glyph> t = {
        {'T', {{0.05f, 0, 0.95f, 0}, {0.5f, 0, 0.5f, 1}}},
        {'E', {{0.9f, 0, 0.12f, 0, 0.12f, 1, 0.9f, 1}, {0.12f, 0.5f, 0.75f, 0.5f}}},
        {'R',
         {{0.12f, 1, 0.12f, 0, 0.62f, 0, 0.85f, 0.12f, 0.88f, 0.28f, 0.82f, 0.43f, 0.6f, 0.53f, 0.12f, 0.53f},
          {0.5f, 0.53f, 0.9f, 1}}},
        {'N', {{0.12f, 1, 0.12f, 0, 0.88f, 1, 0.88f, 0}}},
        {'K', {{0.14f, 0, 0.14f, 1}, {0.88f, 0, 0.16f, 0.62f}, {0.42f, 0.42f, 0.9f, 1}}},
        {'I', {{0.5f, 0, 0.5f, 1}}},
        {'W', {{0.02f, 0, 0.25f, 1, 0.5f, 0.35f, 0.75f, 1, 0.98f, 0}}},
        {'S', {{0.88f, 0.16f, 0.72f, 0.03f, 0.32f, 0.03f, 0.12f, 0.17f, 0.13f, 0.37f, 0.32f, 0.48f,
                0.68f, 0.52f, 0.87f, 0.63f, 0.89f, 0.83f, 0.7f,  0.97f, 0.3f,  0.97f, 0.11f, 0.84f}}},
        {'F', {{0.88f, 0, 0.14f, 0, 0.14f, 1}, {0.14f, 0.5f, 0.7f, 0.5f}}},
        {'M', {{0.08f, 1, 0.12f, 0, 0.5f, 0.7f, 0.88f, 0, 0.92f, 1}}},
        {'X', {{0.1f, 0, 0.9f, 1}, {0.9f, 0, 0.1f, 1}}},
        {'1', {{0.3f, 0.2f, 0.6f, 0, 0.6f, 1}}},
        {'2', {{0.12f, 0.2f, 0.35f, 0.02f, 0.68f, 0.02f, 0.88f, 0.22f, 0.82f, 0.45f, 0.12f, 1, 0.9f, 1}}},
        {'5', {{0.85f, 0, 0.2f, 0, 0.15f, 0.45f, 0.6f, 0.4f, 0.88f, 0.6f, 0.85f, 0.85f, 0.6f, 1, 0.12f, 0.92f}}},
    };
    return t;
}

// The steps must match letter_word's: 0.8 h for a character, 0.5 h for a space. A glyph is only
// 0.72 h wide, so the 0.08 h gap after the last one is taken off. Three letters at h = 46 give
// 110.4 - 3.68 = 106.72. The slant's overhang is not counted.
float word_width(const char* text, float h)
{
    float w = 0;
    for (const char* p = text; *p; p++) w += *p == ' ' ? 0.5f * h : 0.8f * h;
    return w - 0.08f * h;
}

// Draws the word with its upper left at (x, y). The slant shears each point by its height above
// the baseline: at h = 46 and slant 0.22 the top moves about 10 pixels right and the baseline
// stays put.
void letter_word(gen_canvas& c, const char* text, float x, float y, float h, float stroke, gen_color col, float slant)
{
    float w = 0.72f * h;
    for (const char* p = text; *p; p++) {
        if (*p == ' ') {
            x += 0.5f * h;
            continue;
        }
        for (const glyph& g : glyphs()) {
            if (g.ch != *p) continue;
            for (const auto& s : g.strokes)
                for (size_t i = 0; i + 3 < s.size(); i += 2)
                    gen_draw_line(c, x + s[i] * w + (1 - s[i + 1]) * slant * h, y + s[i + 1] * h,
                                  x + s[i + 2] * w + (1 - s[i + 3]) * slant * h, y + s[i + 3] * h, stroke, col);
        }
        x += 0.8f * h;
    }
}

} // namespace

gen_canvas gen_bike_picture(const char* word, const gen_bike_colours& k, bool works, uint32_t seed)
{
    // Grey stays visible wherever no area below paints. Each area takes its own offset from seed,
    // so the grain differs between areas yet the same seed repeats the same picture.
    gen_canvas c = gen_canvas_make(GEN_BIKE_TEX_W, GEN_BIKE_TEX_H, gen_color{0.5f, 0.5f, 0.5f, 1});
    const gen_color black = {0.07f, 0.07f, 0.08f, 1};
    // shrouds: the make's colour with a sweep of the second colour, a pin line, and the word
    paint(c, BK_SHROUD, [&](float u, float v, int32_t x, int32_t y) {
        // The border between the two colours is a curve: 0.62 of the way down at u = 0, 0.8 near
        // the middle and about 0.65 at u = 1.
        float edge = 0.62f + 0.18f * std::sin(u * 3.0f);
        gen_color col = v > edge ? k.second : k.main;
        if (std::fabs(v - edge) < 0.025f) col = k.accent;
        // The works band comes last so that it wins over the colours above; it ends well short of
        // the pin line.
        if (works && v < 0.18f) col = black;
        return scale(col, 0.94f + 0.1f * (1 - v) + 0.03f * gen_noise(x * 0.5f, y * 0.5f, seed));
    });
    {
        float h = 46, w = word_width(word, h);
        // A long word is shrunk to 220 of the shroud's 256 pixels, and its height and stroke
        // shrink with it. Six letters at h = 46 are about 217 wide and stay as they are; seven are
        // about 254, so the scale is 0.87 and h becomes about 40.
        float scale_w = std::min(1.0f, 220.0f / w);
        h *= scale_w;
        w *= scale_w;
        // The word is centred across the width, but y0 is a canvas row and not an offset from the
        // rect, so it has to be changed by hand if the shroud area moves down.
        float x0 = BK_SHROUD.u0 + (256 - w) * 0.5f, y0 = 30;
        // A dark copy 3 pixels down and right goes first, so the coloured word covers it and
        // leaves a shadow.
        letter_word(c, word, x0 + 3, y0 + 3, h, 11 * scale_w, scale(k.main, 0.35f), 0.22f);
        // A light accent on a very pale main colour would be hard to read, so the word then takes
        // the second colour. White on white sums to 3 and 3 and switches; white on a red of 0.8,
        // 0.1, 0.1 sums to 3 and 1 and keeps the accent.
        letter_word(c, word, x0, y0, h, 11 * scale_w,
                    k.accent.r + k.accent.g + k.accent.b > 1.5f && k.main.r + k.main.g + k.main.b > 2.2f ? k.second
                                                                                                         : k.accent,
                    0.22f);
    }
    // side panels: colour with a dark plate area under the number
    paint(c, BK_PANEL, [&](float u, float v, int32_t x, int32_t y) {
        // The border slants: the second colour starts at u = 0.85 in the top row and at 0.45 in
        // the bottom one.
        gen_color col = (u + v * 0.4f) > 0.85f ? k.second : k.main;
        return scale(col, 0.95f + 0.08f * (1 - v) + 0.03f * gen_noise(x * 0.5f, y * 0.5f, seed + 1));
    });
    {
        // the plate area as the panel's faces map it (see gen_prism_x: the bounds fill the rect)
        const std::vector<float>& zy = gen_side_panel_zy;
        // The outline is a flat list of z, y pairs. Its bounds turn model coordinates into
        // fractions of the rect, so they have to come from the same outline the mesh uses.
        float zmin = 1e9f, zmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
        for (size_t i = 0; i < zy.size(); i += 2) {
            zmin = std::min(zmin, zy[i]);
            zmax = std::max(zmax, zy[i]);
            ymin = std::min(ymin, zy[i + 1]);
            ymax = std::max(ymax, zy[i + 1]);
        }
        // The box holds z low, z high, y low, y high.
        const float* q = gen_side_plate_box;
        float t0 = (q[0] - zmin) / (zmax - zmin), t1 = (q[1] - zmin) / (zmax - zmin);
        // One face maps z mirrored, so the painted span must cover both t and 1 - t. With t0 = 0.3
        // and t1 = 0.6 the mirror is 0.4 to 0.7, and the span becomes 0.3 to 0.7.
        float a = std::min(t0, 1 - t1), b = std::max(t1, 1 - t0); // both faces' mappings
        float x0 = BK_PANEL.u0 + 256 * a - 3, x1 = BK_PANEL.u0 + 256 * b + 3;
        // Model y points up and rows run down, so the box's upper edge, q[3], gives the first row.
        // The 3 pixels are a margin round the plate.
        float y0 = 128 * (ymax - q[3]) / (ymax - ymin) - 3, y1 = 128 * (ymax - q[2]) / (ymax - ymin) + 3;
        // The accent shape is 3 pixels larger on each side and must be drawn before the plate,
        // which leaves only its rim showing.
        gen_fill_round_rect(c, x0 - 3, y0 - 3, x1 + 3, y1 + 3, 10, k.accent);
        gen_fill_round_rect(c, x0, y0, x1, y1, 8, k.plate);
    }
    plastic(c, BK_PLASTIC, k.main, seed + 2);
    plastic(c, BK_PLASTIC2, k.second, seed + 3);
    plastic(c, BK_TANK, mix(k.main, gen_color{0.9f, 0.9f, 0.85f, 1}, 0.3f), seed + 4);
    plastic(c, BK_GUARD, k.second, seed + 5);
    plastic(c, BK_FRAME, k.frame, seed + 6);
    plastic(c, BK_PLATE, k.plate, seed + 7);
    // seat: gripper cover with a ribbed pattern
    paint(c, BK_SEAT, [&](float u, float v, int32_t, int32_t) {
        // The middle strip, u from 0.32 to 0.68, keeps the seat colour; the flanks lean towards
        // the main colour.
        gen_color col = std::fabs(u - 0.5f) < 0.18f ? k.seat : mix(k.seat, k.main, 0.35f);
        // Twenty-four bands alternate between 0.85 and 1.05 brightness, which makes twelve ribs.
        return scale(col, 0.85f + 0.2f * ((int)(v * 24) % 2));
    });
    metal(c, BK_ALLOY, {0.62f, 0.63f, 0.65f, 1}, seed + 8, 0.15f);
    plastic(c, BK_BLACK, black, seed + 9);
    metal(c, BK_FORK, k.fork, seed + 10, 0.08f);
    metal(c, BK_CHROME, {0.82f, 0.84f, 0.86f, 1}, seed + 11, 0.05f);
    // header: steel blued by heat toward the engine
    paint(c, BK_PIPE, [&](float u, float v, int32_t, int32_t) {
        gen_color steel = {0.6f, 0.58f, 0.55f, 1}, blue = {0.35f, 0.3f, 0.45f, 1};
        // The blue is at v = 0, so the mesh has to map its engine end to the top row.
        return scale(mix(blue, steel, v), 0.75f + 0.4f * std::fabs(std::sin(u * 3.1415927f)));
    });
    if (works) // carbon weave
        paint(c, BK_SILENCER, [&](float, float, int32_t x, int32_t y) {
            // Squares of 4 by 4 pixels alternate by the parity of their column plus row. Counting
            // in pixels keeps them square whatever the rect's shape.
            float k2 = ((x / 4 + y / 4) % 2) ? 0.18f : 0.1f;
            return gen_color{k2, k2, k2 * 1.1f, 1};
        });
    else
        metal(c, BK_SILENCER, {0.78f, 0.79f, 0.8f, 1}, seed + 12, 0.2f);
    paint(c, BK_RADIATOR, [&](float, float v, int32_t, int32_t) {
        float k2 = ((int)(v * 40) % 2) ? 0.18f : 0.28f;
        return gen_color{k2, k2, k2, 1};
    });
    paint(c, BK_SPRING, [&](float u, float v, int32_t, int32_t) {
        gen_color spring = works ? gen_color{0.9f, 0.75f, 0.15f, 1} : k.main;
        // Adding u once moves the stripe by exactly one coil across the width, so the right edge
        // meets the left without a seam. The factor of u has to stay a whole number for that.
        bool coil = std::fmod(v * 9 + u * 1.0f, 1.0f) < 0.6f;
        return coil ? scale(spring, 0.8f + 0.3f * std::sin(u * 3.1415927f)) : gen_color{0.12f, 0.12f, 0.12f, 1};
    });
    paint(c, BK_CHAIN, [&](float u, float, int32_t x, int32_t) {
        // The links repeat every 8 pixels, 5 light and 3 dark, counted from the canvas edge and
        // not from the rect's.
        float k2 = (x % 8) < 5 ? 0.3f : 0.12f;
        return gen_color{k2 + 0.1f * u, k2, k2 * 0.9f, 1};
    });
    return c;
}

gen_canvas gen_wheels_picture(gen_color rim, gen_color hub, uint32_t seed)
{
    gen_canvas c = gen_canvas_make(GEN_WHEEL_TEX, GEN_WHEEL_TEX, gen_color{0.1f, 0.1f, 0.1f, 1});
    // carcass: rubber, moulded lettering on the walls, a dusty tread
    paint(c, WH_WALL, [&](float u, float v, int32_t x, int32_t y) {
        float k = 0.09f + 0.03f * gen_noise(x * 0.6f, y * 0.6f, seed);
        bool wall = v < 0.28f || v > 0.72f;
        // Raised marks lie in two narrow bands, v 0.12 to 0.2 and 0.8 to 0.88, in twelve blocks
        // round the tyre.
        if (wall && std::fabs(v - 0.5f) > 0.3f && std::fabs(v - 0.5f) < 0.38f && std::fmod(u * 12, 1.0f) < 0.45f)
            k += 0.07f;
        gen_color col = {k, k, k, 1};
        if (!wall) col = mix(col, gen_color{0.35f, 0.28f, 0.2f, 1}, 0.25f * gen_noise(x * 0.2f, y * 0.2f, seed + 1));
        return col;
    });
    paint(c, WH_KNOB, [&](float, float v, int32_t x, int32_t y) {
        float k = 0.13f + 0.04f * gen_noise(x * 0.8f, y * 0.8f, seed + 2);
        // Dust grows with v, from none at the top row to 35 percent at the bottom.
        return mix(gen_color{k, k, k, 1}, gen_color{0.42f, 0.34f, 0.25f, 1}, 0.35f * v);
    });
    metal(c, WH_RIM, rim, seed + 3, 0.1f);
    metal(c, WH_HUB, hub, seed + 4, 0.1f);
    metal(c, WH_SPOKE, {0.78f, 0.78f, 0.8f, 1}, seed + 5, 0.05f);
    // disc: carrier (inner half) and a braking band with drilled holes
    paint(c, WH_DISC, [&](float u, float v, int32_t, int32_t) {
        if (v < 0.45f) return scale(hub, 0.8f);
        // Eighteen cells go round the disc, each with a hole at its centre. The factor 6 sets the
        // hole's height: a limit of 0.22 reaches about 0.037 either side of v = 0.75.
        float hole = std::hypot(std::fmod(u * 18, 1.0f) - 0.5f, (v - 0.75f) * 6);
        gen_color steel = {0.66f, 0.66f, 0.68f, 1};
        return hole < 0.22f ? gen_color{0.08f, 0.08f, 0.08f, 1} : scale(steel, 0.9f + 0.15f * std::sin(v * 40));
    });
    // sprocket: the face of a toothed disc with lightening holes
    paint(c, WH_SPROCKET, [&](float u, float v, int32_t, int32_t) {
        // This area is a flat picture of the face, so polar coordinates are worked out from the
        // rect's centre.
        float dx = u - 0.5f, dy = v - 0.5f, r = std::hypot(dx, dy);
        float a = std::atan2(dy, dx);
        float ring = std::hypot(r - 0.3f, 0.0f);
        float lobe = std::fabs(std::sin(a * 3));
        gen_color metal_col = scale(hub, 0.9f + 0.1f * std::cos(a * 2));
        if (r < 0.1f) return gen_color{0.15f, 0.15f, 0.15f, 1};
        // Holes lie between radius 0.2 and 0.4. The sine of three times the angle, without its
        // sign, has six humps a turn, and the 0.5 limit leaves six holes of 40 degrees with 20
        // degrees of metal between them.
        if (ring < 0.1f && lobe > 0.5f) return gen_color{0.06f, 0.06f, 0.06f, 1};
        return metal_col;
    });
    return c;
}

gen_canvas gen_gear_picture(gen_color jersey, gen_color second, gen_color pants, gen_color boots, uint32_t seed)
{
    gen_canvas c = gen_canvas_make(GEN_GEAR_TEX, GEN_GEAR_TEX, gen_color{0.2f, 0.2f, 0.2f, 1});
    const gen_color black = {0.08f, 0.08f, 0.09f, 1};
    // jersey: u round from the back centre (0.5 = chest), v from the waist (top row) to the collar
    paint(c, RG_JERSEY, [&](float u, float v, int32_t x, int32_t y) {
        // Later tests overwrite earlier ones, so the waist and collar cut across the side panels.
        gen_color col = jersey;
        float side = std::min(std::fabs(u - 0.25f), std::fabs(u - 0.75f));
        if (side < 0.06f) col = second;                                         // side panels
        if (std::fabs(u - 0.5f) < 0.2f && v > 0.56f && v < 0.68f) col = second; // chest band
        if (std::fabs(u - 0.5f) < 0.2f && std::fabs(v - 0.7f) < 0.008f) col = black;
        if (v < 0.14f) col = pants; // belt line and waist of the pants
        if (v > 0.94f) col = black; // collar
        float cloth = 0.9f + 0.08f * gen_noise(x * 0.9f, y * 0.9f, seed) + 0.05f * std::sin(v * 60);
        return scale(col, cloth);
    });
    paint(c, RG_SLEEVE, [&](float, float v, int32_t x, int32_t y) {
        gen_color col = std::fabs(v - 0.45f) < 0.08f ? second : jersey;
        if (v > 0.92f) col = black; // cuff
        return scale(col, 0.9f + 0.08f * gen_noise(x * 0.9f, y * 0.9f, seed + 1));
    });
    paint(c, RG_PANTS, [&](float u, float v, int32_t x, int32_t y) {
        // Doubling u repeats the stripe, which puts one at u = 0.25 and one at 0.75, each 0.08
        // wide.
        gen_color col = std::fabs(std::fmod(u * 2, 1.0f) - 0.5f) < 0.08f ? second : pants;
        if (v > 0.55f && v < 0.62f) col = black;
        return scale(col, 0.88f + 0.1f * gen_noise(x * 0.9f, y * 0.9f, seed + 2));
    });
    paint(c, RG_GLOVE, [&](float u, float v, int32_t, int32_t) {
        gen_color col = std::fmod(u * 4, 1.0f) < 0.25f ? second : black;
        return scale(col, 0.9f + 0.15f * v);
    });
    paint(c, RG_KNEE,
          [&](float u, float, int32_t, int32_t) { return scale(black, 1.2f + 0.6f * std::sin(u * 3.1415927f)); });
    plastic(c, RG_COLLAR, black, seed + 3);
    // boots: leather with three dark buckle straps down the shaft; the foot's lower half is sole
    paint(c, RG_BOOT, [&](float u, float v, int32_t x, int32_t y) {
        bool strap = std::fmod(v * 3.5f, 1.0f) < 0.18f && (u > 0.55f && u < 0.95f);
        gen_color col = strap ? black : boots;
        return scale(col, 0.88f + 0.1f * gen_noise(x * 0.7f, y * 0.7f, seed + 4));
    });
    paint(c, RG_SOLE, [&](float u, float, int32_t, int32_t) {
        bool sole = u > 0.45f && u < 0.8f;
        return sole ? gen_color{0.1f, 0.1f, 0.1f, 1} : scale(boots, 0.92f);
    });
    return c;
}

gen_canvas gen_helmet_picture(gen_color shell, gen_color second, gen_color lens, uint32_t seed)
{
    gen_canvas c = gen_canvas_make(GEN_HELMET_TEX, GEN_HELMET_TEX, gen_color{0.1f, 0.1f, 0.1f, 1});
    const gen_color black = {0.06f, 0.06f, 0.07f, 1};
    // shell: u round from the back (0.5 = the face), v from the bottom rim (top row) to the crown
    paint(c, HM_SHELL, [&](float u, float v, int32_t x, int32_t y) {
        gen_color col = shell;
        float around = std::min(std::fabs(u - 0.25f), std::fabs(u - 0.75f));
        // The back lies on the seam where u wraps, so its half of the stripe needs both ends of
        // the range; together they are as wide as the front, 0.07.
        if (v > 0.55f && (std::fabs(u - 0.5f) < 0.035f || u < 0.035f || u > 0.965f))
            col = second; // centre stripe over the crown
        if (around < 0.12f && std::fabs(v - 0.45f - 0.2f * (0.12f - around)) < 0.06f) col = second; // side flash
        // Must follow the stripe, which starts at v = 0.55 and would otherwise run into the port's
        // upper part.
        if (std::fabs(u - 0.5f) < 0.14f && v > 0.36f && v < 0.58f) col = black; // the eye port behind the goggles
        if (v < 0.08f) col = black;                                             // rim trim
        return scale(col, 0.9f + 0.2f * v + 0.03f * gen_noise(x * 0.6f, y * 0.6f, seed));
    });
    plastic(c, HM_PEAK, second, seed + 1);
    paint(c, HM_LENS, [&](float u, float v, int32_t, int32_t) {
        // A soft glint centred on u = 0.35 fades out 0.25 to either side and towards the bottom;
        // it reaches at most half white.
        return mix(lens, gen_color{0.95f, 0.95f, 1.0f, 1},
                   0.5f * std::max(0.0f, 1 - std::fabs(u - 0.35f) * 4) * (1 - v));
    });
    paint(c, HM_STRAP,
          [&](float u, float, int32_t, int32_t) { return std::fmod(u * 10, 1.0f) < 0.5f ? second : black; });
    paint(c, HM_CHIN, [&](float u, float v, int32_t, int32_t) {
        // Five slots down the middle, each filling 40 percent of its step.
        bool vent = std::fabs(u - 0.5f) < 0.12f && std::fmod(v * 5, 1.0f) < 0.4f;
        return vent ? black : scale(shell, 0.95f);
    });
    plastic(c, HM_DARK, black, seed + 2);
    return c;
}
