// Course geometry of the sample tracks.
#include "gen_track.h"
#include "gen.h"
#include <algorithm>
#include <cmath>

static float smooth01(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

static float hump(float u) // 0 at both ends, 1 in the middle, flat-topped enough to ride
{
    if (u <= 0 || u >= 1) return 0;
    float w = 2 * u - 1;
    return (1 - w * w) * (1 - w * w);
}

gen_track_spec gen_quarry_spec()
{
    gen_track_spec s;
    s.folder = "quarry";
    s.title = "Quarry";
    s.level = 8;
    s.cell_size = 3.0f; // 512 cells: a field of 1536 ft
    s.origin[0] = 84;   // the course in the middle of the field
    s.origin[1] = -30;
    s.control = {250,  300,  650,  300,  1000, 300,  1180, 360,  1220, 520,  1100, 620, 800,  640,
                 560,  600,  380,  680,  300,  840,  420,  980,  760,  1000, 1000, 940, 1200, 1020,
                 1250, 1200, 1080, 1300, 700,  1260, 330,  1230, 160,  1080, 120,  700, 150,  420};
    // Features at fractional control-point positions (converted to arc lengths when built).
    s.features = {
        {gen_feature::berm, 2.6f, 4.3f, 5.0f}, // first-turn berm
        {gen_feature::tabletop, 5.15f, 5.85f, 7.0f},
        {gen_feature::double_jump, 6.55f, 7.35f, 7.5f},
        {gen_feature::berm, 8.5f, 9.8f, 4.0f},
        {gen_feature::rhythm, 10.15f, 10.95f, 3.0f},
        {gen_feature::whoops, 11.55f, 12.5f, 1.4f},
        {gen_feature::off_camber, 13.5f, 14.9f, 3.5f},
        {gen_feature::berm, 17.7f, 18.6f, 4.0f},
        {gen_feature::finish_jump, 19.1f, 19.65f, 6.0f}, // landing just before the finish line
    };
    s.finish_at = 19.8f;
    s.grid_at = 0.6f;
    s.first_gate_at = 2.0f;
    s.half_width = 16;
    s.hills = 26;
    s.seed = 1;
    return s;
}

gen_track_spec gen_meadow_spec()
{
    gen_track_spec s;
    s.folder = "meadow";
    s.title = "Meadow Loop";
    s.level = 8;
    s.cell_size = 2.0f; // a field of 1024 ft
    s.origin[0] = 8; // whole cells: the course keeps its own ground
    s.origin[1] = 8;
    s.control = {200, 250, 500, 250, 780, 260, 860, 420, 820, 640, 600, 760, 360, 740, 200, 600, 150, 400};
    s.features = {
        {gen_feature::berm, 2.4f, 3.6f, 3.5f},          {gen_feature::tabletop, 4.2f, 4.8f, 5.0f},
        {gen_feature::rhythm, 5.2f, 5.9f, 2.5f},        {gen_feature::berm, 6.6f, 7.2f, 3.0f},
        {gen_feature::finish_jump, 7.35f, 7.75f, 4.0f},
    };
    s.finish_at = 7.85f;
    s.grid_at = 0.6f;
    s.first_gate_at = 1.9f;
    s.half_width = 14;
    s.hills = 10;
    s.seed = 2;
    return s;
}

// Closed Catmull-Rom loop through the control points, resampled every 2 ft of arc length.
static void build_course(gen_track& t, std::vector<float>& control_s)
{
    const std::vector<float>& c = t.spec.control;
    int32_t n = (int32_t)c.size() / 2;
    auto P = [&](int32_t i, int k) { return c[2 * (((i % n) + n) % n) + k]; };
    std::vector<float> px, pz, ps;
    float s = 0;
    control_s.assign(n + 1, 0);
    for (int32_t i = 0; i < n; i++) {
        control_s[i] = s;
        for (int32_t j = 0; j < 200; j++) {
            float u = j / 200.0f, u2 = u * u, u3 = u2 * u;
            auto spline = [&](int k) {
                return 0.5f *
                    ((2 * P(i, k)) + (-P(i - 1, k) + P(i + 1, k)) * u +
                     (2 * P(i - 1, k) - 5 * P(i, k) + 4 * P(i + 1, k) - P(i + 2, k)) * u2 +
                     (-P(i - 1, k) + 3 * P(i, k) - 3 * P(i + 1, k) + P(i + 2, k)) * u3);
            };
            float x = spline(0), z = spline(1);
            if (!px.empty()) s += std::sqrt((x - px.back()) * (x - px.back()) + (z - pz.back()) * (z - pz.back()));
            px.push_back(x);
            pz.push_back(z);
            ps.push_back(s);
        }
    }
    float closing = std::sqrt((px[0] - px.back()) * (px[0] - px.back()) + (pz[0] - pz.back()) * (pz[0] - pz.back()));
    t.length = s + closing;
    control_s[n] = t.length;
    int32_t count = (int32_t)(t.length / 2.0f);
    float step = t.length / count;
    size_t k = 0;
    for (int32_t i = 0; i < count; i++) {
        float target = i * step;
        while (k + 1 < ps.size() && ps[k + 1] < target) k++;
        float x, z;
        if (k + 1 < ps.size()) {
            float f = (target - ps[k]) / std::max(1e-6f, ps[k + 1] - ps[k]);
            x = px[k] + (px[k + 1] - px[k]) * f;
            z = pz[k] + (pz[k + 1] - pz[k]) * f;
        } else {
            x = px.back();
            z = pz.back();
        }
        t.course.push_back({x, z, target, 0, 0, 0});
    }
    int32_t m = (int32_t)t.course.size();
    for (int32_t i = 0; i < m; i++) {
        gen_course_point& a = t.course[(i + m - 1) % m];
        gen_course_point& b = t.course[(i + 1) % m];
        float dx = b.x - a.x, dz = b.z - a.z, len = std::sqrt(dx * dx + dz * dz);
        t.course[i].dx = dx / len;
        t.course[i].dz = dz / len;
    }
    for (int32_t i = 0; i < m; i++) {
        const gen_course_point& a = t.course[(i + m - 2) % m];
        const gen_course_point& b = t.course[(i + 2) % m];
        float cross = a.dx * b.dz - a.dz * b.dx; // sine of the heading change over 8 ft
        t.course[i].curvature = cross / (4 * step);
    }
}

float gen_track_s(const gen_track& t, float idx)
{
    int32_t n = (int32_t)t.control_s.size() - 1;
    int32_t i = std::clamp((int32_t)idx, 0, n - 1);
    return t.control_s[i] + (t.control_s[i + 1] - t.control_s[i]) * (idx - i);
}

const gen_course_point& gen_course_at(const gen_track& t, float s)
{
    int32_t m = (int32_t)t.course.size();
    float w = std::fmod(s, t.length);
    if (w < 0) w += t.length;
    int32_t i = (int32_t)(w / t.length * m + 0.5f) % m;
    return t.course[i];
}

float gen_track_height(const gen_track& t, float x, float z)
{
    float gx = std::clamp(x / t.spec.cell_size, 0.0f, (float)(t.side - 1));
    float gz = std::clamp(z / t.spec.cell_size, 0.0f, (float)(t.side - 1));
    int32_t c = std::min((int32_t)gx, t.side - 2), r = std::min((int32_t)gz, t.side - 2);
    float fx = gx - c, fz = gz - r;
    const float* h = t.heights.data();
    float a = h[r * t.side + c] + (h[r * t.side + c + 1] - h[r * t.side + c]) * fx;
    float b = h[(r + 1) * t.side + c] + (h[(r + 1) * t.side + c + 1] - h[(r + 1) * t.side + c]) * fx;
    return a + (b - a) * fz;
}

// Height of the riding surface above the course's base line at arc length s and lateral offset lat
// (positive to the left of the travel direction).
static float feature_height(const gen_track& t, const std::vector<gen_feature>& feats, float s, float lat,
                            float curvature)
{
    float h = 0;
    for (const gen_feature& f : feats) {
        if (s < f.s0 || s > f.s1) continue;
        float u = (s - f.s0) / (f.s1 - f.s0), len = f.s1 - f.s0;
        switch (f.kind) {
        case gen_feature::tabletop: // ramp up, a long flat top, a gentler way down
            h += f.size * (u < 0.25f ? smooth01(u / 0.25f) : u < 0.7f ? 1.0f : 1.0f - smooth01((u - 0.7f) / 0.3f));
            break;
        case gen_feature::double_jump: { // take-off face, a gap, a landing that runs out long
            float a = u / 0.3f, b = (u - 0.62f) / 0.38f;
            if (u < 0.3f)
                h += f.size * (a < 0.85f ? smooth01(a / 0.85f) : 1.0f - (a - 0.85f) / 0.15f * 0.8f);
            else if (u > 0.62f)
                h += f.size * (b < 0.15f ? 0.2f + 0.8f * smooth01(b / 0.15f) : 1.0f - smooth01((b - 0.15f) / 0.85f));
            break;
        }
        case gen_feature::rhythm: {
            int32_t n = std::max(3, (int32_t)(len / 24.0f));
            h += f.size * hump(std::fmod(u * n, 1.0f));
            break;
        }
        case gen_feature::whoops: {
            int32_t n = std::max(4, (int32_t)(len / 9.0f));
            h += f.size * hump(std::fmod(u * n, 1.0f)) * smooth01(std::min(u, 1 - u) * 10);
            break;
        }
        case gen_feature::finish_jump: // one kicker and its landing slope
            h += f.size * (u < 0.35f ? smooth01(u / 0.35f) : u < 0.45f ? 1.0f : 1.0f - smooth01((u - 0.45f) / 0.55f));
            break;
        case gen_feature::berm: { // the outside of the turn rises
            float outside = curvature > 0 ? -lat : lat;
            float env = smooth01(std::min(u, 1 - u) * 5);
            h += f.size * env * smooth01((outside / t.spec.half_width + 0.2f) / 1.2f) *
                smooth01(std::fabs(curvature) * 60);
            break;
        }
        case gen_feature::off_camber: { // the outside of the turn falls away
            float outside = curvature > 0 ? -lat : lat;
            float env = smooth01(std::min(u, 1 - u) * 5);
            h -= f.size * env * (outside / t.spec.half_width);
            break;
        }
        }
    }
    return h;
}

gen_track gen_track_build(const gen_track_spec& spec)
{
    gen_track t;
    t.spec = spec;
    t.side = (1 << (spec.level + 1)) + 1;
    build_course(t, t.control_s);
    for (gen_feature& f : t.spec.features) { // fractional control indices to arc lengths
        f.s0 = gen_track_s(t, f.s0);
        f.s1 = gen_track_s(t, f.s1);
    }
    const float cell = spec.cell_size, field = (t.side - 1) * cell;
    const float ox = spec.origin[0], oz = spec.origin[1];
    // The course's own ground, in the drawing's frame: moving the drawing within the field moves it along.
    auto natural = [&](float x, float z) {
        float edge = std::min(std::min(x, z), std::min(field - x, field - z));
        return spec.hills * gen_fbm(x / 420.0f, z / 420.0f, 4, spec.seed) + 40.0f * (1.0f - smooth01(edge / 220.0f));
    };
    // The field's edge, by field position: a bank and then a wall steeper than a bike climbs, so that a
    // rider who leaves the course comes back down to it and never sees past the end of the ground. Both
    // are nothing farther in, where the course lies.
    auto rim = [&](float fx, float fz) {
        float edge = std::min(std::min(fx, fz), std::min(field - fx, field - fz));
        return 20.0f * (1.0f - smooth01(edge / gen_bank_width)) + 50.0f * (1.0f - smooth01(edge / gen_wall_width));
    };
    // The course's base line: the natural ground along it, smoothed over +-80 ft so that it rolls gently.
    int32_t m = (int32_t)t.course.size();
    std::vector<float> raw(m), base(m);
    for (int32_t i = 0; i < m; i++) raw[i] = natural(t.course[i].x, t.course[i].z);
    const int32_t win = 40;
    for (int32_t i = 0; i < m; i++) {
        float sum = 0;
        for (int32_t k = -win; k <= win; k++) sum += raw[(i + k + m) % m];
        base[i] = sum / (2 * win + 1);
    }
    // Bucket the centreline samples for nearest-sample queries.
    const float bucket = 32.0f;
    int32_t nb = (int32_t)(field / bucket) + 1;
    std::vector<std::vector<int32_t>> buckets((size_t)nb * nb);
    for (int32_t i = 0; i < m; i++) {
        int32_t bx = std::clamp((int32_t)((t.course[i].x + ox) / bucket), 0, nb - 1);
        int32_t bz = std::clamp((int32_t)((t.course[i].z + oz) / bucket), 0, nb - 1);
        buckets[(size_t)bz * nb + bx].push_back(i);
    }
    const float shoulder = 14.0f, reach = spec.half_width + shoulder;
    t.heights.assign((size_t)t.side * t.side, 0);
    t.dirt.assign((size_t)t.side * t.side, 0);
    for (int32_t r = 0; r < t.side; r++)
        for (int32_t c = 0; c < t.side; c++) {
            const float fx = c * cell, fz = r * cell, x = fx - ox, z = fz - oz; // field, drawing
            float g = natural(x, z);
            int32_t bx = (int32_t)(fx / bucket), bz = (int32_t)(fz / bucket);
            int32_t best = -1;
            float best_d2 = reach * reach;
            for (int32_t j = bz - 1; j <= bz + 1; j++)
                for (int32_t i = bx - 1; i <= bx + 1; i++) {
                    if (i < 0 || j < 0 || i >= nb || j >= nb) continue;
                    for (int32_t k : buckets[(size_t)j * nb + i]) {
                        float dx = x - t.course[k].x, dz = z - t.course[k].z, d2 = dx * dx + dz * dz;
                        if (d2 < best_d2) {
                            best_d2 = d2;
                            best = k;
                        }
                    }
                }
            float h = g;
            if (best >= 0) {
                const gen_course_point& p = t.course[best];
                float lat = -(x - p.x) * p.dz + (z - p.z) * p.dx; // left of travel positive
                float d = std::sqrt(best_d2);
                float surface = base[best] + feature_height(t, t.spec.features, p.s, lat, p.curvature);
                float blend = 1.0f - smooth01((d - spec.half_width) / shoulder);
                h = g + (surface - g) * blend;
                if (d < spec.half_width + 5.0f) // dirt runs onto the shoulders
                    t.dirt[(size_t)r * t.side + c] = 1;
            }
            t.heights[(size_t)r * t.side + c] = spec.edge ? h + rim(fx, fz) : h;
        }
    for (gen_course_point& p : t.course) { // into the field
        p.x += ox;
        p.z += oz;
    }
    return t;
}
