// The rider: a skinned body in gear (jersey, pants, knee guards, boots, gloves) standing with its arms
// spread along x and its legs hanging along -y, weighted to the nine bones at their pivots; the
// first-person body (arms and legs only); the number on the jersey's back; and the helmet (shell,
// chin bar, goggles with strap, peak) in the head's frame, facing -z.
#include "gen_bike.h"
#include <algorithm>
#include <cmath>

namespace {

const gv3 X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};

int32_t pick(int32_t level, int32_t fine, int32_t mid, int32_t coarse)
{
    return level == 0 ? fine : level == 1 ? mid : coarse;
}

gen_rect inset(gen_rect r, float k = 3) { return {r.u0 + k, r.v0 + k, r.u1 - k, r.v1 - k}; }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Pivots by bone.
enum { L_FORE, R_FORE, L_UPPER, R_UPPER, L_SHIN, R_SHIN, L_THIGH, R_THIGH, TORSO };
float pivot(int bone, int axis) { return gen_rider_bone_pivots[bone][axis]; }

// Around the torso the section starts at the back centre and runs counter-clockwise seen from above
// (over the left side to the front), so that the jersey's u = 0.5 is the chest.
std::vector<float> torso_section(int32_t n)
{
    std::vector<float> ab;
    for (int32_t k = 0; k < n; k++) {
        float a = 6.2831853f * k / n;
        ab.push_back(-std::sin(a)); // along x
        ab.push_back(std::cos(a));  // along z
    }
    return ab;
}

struct torso_ring {
    float y, hw, hd, z;
};
const torso_ring kTorso[] = {
    {-1.05f, 0.32f, 0.27f, 0.03f}, {-0.85f, 0.42f, 0.32f, 0.02f}, {-0.45f, 0.39f, 0.31f, 0.0f},
    {0.0f, 0.43f, 0.35f, -0.02f},  {0.45f, 0.52f, 0.39f, -0.04f}, {0.78f, 0.56f, 0.35f, -0.01f},
    {0.97f, 0.36f, 0.25f, 0.02f},  {1.06f, 0.17f, 0.15f, 0.02f},
};

// The torso's back surface at height y and across x (for the number on the jersey).
float torso_back(float x, float y)
{
    const int n = sizeof kTorso / sizeof kTorso[0];
    for (int i = 0; i + 1 < n; i++)
        if (y >= kTorso[i].y && y <= kTorso[i + 1].y) {
            float t = (y - kTorso[i].y) / (kTorso[i + 1].y - kTorso[i].y);
            float hw = kTorso[i].hw + (kTorso[i + 1].hw - kTorso[i].hw) * t;
            float hd = kTorso[i].hd + (kTorso[i + 1].hd - kTorso[i].hd) * t;
            float z = kTorso[i].z + (kTorso[i + 1].z - kTorso[i].z) * t;
            float q = std::max(0.0f, 1 - (x / hw) * (x / hw));
            return z + hd * std::sqrt(q);
        }
    return 0;
}

void torso(gen_build b, int32_t level)
{
    std::vector<gen_station> st;
    for (const torso_ring& r : kTorso) {
        gen_station s;
        s.c = {0, r.y, r.z};
        s.e1 = X;
        s.e2 = Z;
        s.s1 = r.hw;
        s.s2 = r.hd;
        st.push_back(s);
    }
    gen_sweep(b, st, torso_section(pick(level, 12, 10, 7)), true, true, inset(RG_JERSEY));
}

// Weights of a point of the torso: the shoulders follow the upper arms, the hips the thighs a little.
void torso_weights(gv3 p, float* w)
{
    float arm = clamp01((std::fabs(p.x) - 0.42f) / 0.2f) * clamp01((p.y - 0.55f) / 0.2f) * 0.6f;
    float leg = clamp01((-0.8f - p.y) / 0.25f) * clamp01((std::fabs(p.x) - 0.08f) / 0.15f) * 0.5f;
    w[TORSO] = 1 - arm - leg;
    w[p.x < 0 ? L_UPPER : R_UPPER] += arm;
    w[p.x < 0 ? L_THIGH : R_THIGH] += leg;
}

// A limb chain along one axis: upper bone from its pivot to the joint, lower bone past it.
void arm(gen_build b, float side, int32_t level, bool first_person)
{
    gen_mesh& m = *b.mesh;
    int32_t seg = pick(level, 8, 6, 5);
    float sh = pivot(side < 0 ? L_UPPER : R_UPPER, 0), el = pivot(side < 0 ? L_FORE : R_FORE, 0);
    float y = pivot(L_UPPER, 1), z = pivot(L_UPPER, 2);
    size_t first = m.verts.size();
    if (!first_person)
        gen_tube(
            b,
            {{sh * 0.8f, y + 0.02f, z}, {sh + side * 0.08f, y + 0.01f, z}, {sh + (el - sh) * 0.5f, y, z}, {el, y, z}},
            0.22f, 0.18f, seg, Y, inset(RG_SLEEVE));
    float wrist = el + side * 1.0f, hand = el + side * 1.15f;
    // the first-person body starts at the elbow
    gen_tube(
        b,
        {{el + side * (first_person ? 0.02f : -0.05f), y, z}, {el + side * 0.1f, y, z}, {wrist - side * 0.12f, y, z}},
        0.175f, 0.135f, seg, Y, inset(RG_SLEEVE));
    // glove: cuff and fist round the grip
    gen_tube(b, {{wrist - side * 0.15f, y, z}, {wrist + side * 0.02f, y, z}}, 0.155f, 0.15f, seg, Y, inset(RG_GLOVE));
    gen_ellipsoid(b, {hand - side * 0.02f, y - 0.02f, z}, X, Y, Z, {0.16f, 0.13f, 0.15f}, seg, pick(level, 5, 4, 3),
                  inset(RG_GLOVE));
    gen_weights(m, first, [&](gv3 p, float* w) {
        float ax = std::fabs(p.x), fore = clamp01((ax - (std::fabs(el) - 0.07f)) / 0.14f);
        float torso_w = first_person ? 0 : clamp01((std::fabs(sh) + 0.1f - ax) / 0.2f) * 0.5f;
        w[side < 0 ? L_FORE : R_FORE] = fore;
        w[side < 0 ? L_UPPER : R_UPPER] = (1 - fore) * (1 - torso_w);
        w[TORSO] = (1 - fore) * torso_w;
    });
}

void leg(gen_build b, float side, int32_t level)
{
    gen_mesh& m = *b.mesh;
    int32_t seg = pick(level, 8, 6, 5);
    float x = pivot(side < 0 ? L_THIGH : R_THIGH, 0), hip = pivot(L_THIGH, 1), knee = pivot(L_SHIN, 1);
    float foot = knee - 1.701f, z = pivot(L_THIGH, 2);
    size_t first = m.verts.size();
    gen_tube(b, {{x * 1.1f, hip + 0.1f, z}, {x * 1.15f, hip - 0.6f, z}, {x, knee + 0.05f, z}}, 0.29f, 0.22f, seg, Z,
             inset(RG_PANTS));
    // knee guard over the joint
    gen_ellipsoid(b, {x, knee + 0.02f, z - 0.15f}, X, Y, Z, {0.2f, 0.27f, 0.14f}, seg, pick(level, 5, 3, 3),
                  inset(RG_KNEE));
    // boot shaft to below the knee, the foot on the peg with its toe forward
    gen_tube(b, {{x, knee - 0.12f, z}, {x, foot + 0.5f, z}, {x, foot + 0.18f, z + 0.02f}}, 0.21f, 0.18f, seg, Z,
             inset(RG_BOOT));
    {
        std::vector<gen_station> st;
        const float zs[4] = {0.28f, 0.05f, -0.3f, -0.52f};
        const float hh[4] = {0.16f, 0.16f, 0.11f, 0.07f};
        const float hw[4] = {0.15f, 0.16f, 0.15f, 0.11f};
        for (int i = 0; i < 4; i++) {
            gen_station s;
            s.c = {x, foot + 0.04f + hh[i], zs[i] + z};
            s.e1 = X;
            s.e2 = Y;
            s.s1 = hw[i];
            s.s2 = hh[i];
            st.push_back(s);
        }
        // run the stations toes first so that the sweep travels +z with (x, y, z) right-handed
        std::reverse(st.begin(), st.end());
        gen_sweep(b, st, gen_rounded_rect(1, 1, 0.4f, pick(level, 2, 1, 1)), true, true, inset(RG_SOLE));
    }
    gen_weights(m, first, [&](gv3 p, float* w) {
        float shin = clamp01(((knee + 0.08f) - p.y) / 0.16f);
        float torso_w = clamp01((p.y - (hip - 0.1f)) / 0.25f) * 0.5f;
        w[side < 0 ? L_SHIN : R_SHIN] = shin;
        w[side < 0 ? L_THIGH : R_THIGH] = (1 - shin) * (1 - torso_w);
        w[TORSO] = (1 - shin) * torso_w;
    });
}

} // namespace

std::vector<gen_mesh> gen_rider_body_model(bool first_person, int32_t level)
{
    gen_mesh m;
    m.shininess = 8;
    m.r = m.g = m.b = 0.2f;
    gen_build b{&m, GEN_GEAR_TEX, GEN_GEAR_TEX};
    if (!first_person) {
        torso(b, level);
        gen_weights(m, 0, torso_weights);
    }
    for (float side : {-1.0f, 1.0f}) {
        arm(b, side, level, first_person);
        leg(b, side, level);
    }
    return {m};
}

std::vector<gen_mesh> gen_rider_plate_model(int32_t level)
{
    // a strip of quads that follows the jersey's curved back
    gen_mesh m;
    m.shininess = 4;
    m.r = m.g = m.b = 0.1f;
    int32_t cols = pick(level, 6, 4, 2);
    const float hx = 0.32f, y0 = -0.15f, y1 = 0.45f;
    for (int32_t i = 0; i < cols; i++) {
        float xa = hx - 2 * hx * i / cols, xb = hx - 2 * hx * (i + 1) / cols; // seen from behind, +x is on the right
        auto at = [&](float x, float y) { return gv3{x, y, torso_back(x, y) + 0.015f}; };
        gen_build p{&m, GEN_PLATE_TEX, GEN_PLATE_TEX};
        float ua = (hx - xa) / (2 * hx) * (float)GEN_PLATE_TEX, ub = (hx - xb) / (2 * hx) * (float)GEN_PLATE_TEX;
        gen_quad(p, at(-xa, y0), at(-xb, y0), at(-xb, y1), at(-xa, y1), {ua, 0, ub, (float)GEN_PLATE_TEX});
    }
    gen_weights(m, 0, [](gv3, float* w) { w[TORSO] = 1; });
    return {m};
}

std::vector<gen_mesh> gen_helmet_model(int32_t level)
{
    gen_mesh shell, lens;
    shell.shininess = 40;
    shell.r = shell.g = shell.b = 0.7f;
    lens.shininess = 80;
    lens.r = lens.g = lens.b = 0.9f;
    gen_build b{&shell, GEN_HELMET_TEX, GEN_HELMET_TEX}, l{&lens, GEN_HELMET_TEX, GEN_HELMET_TEX};
    const gv3 c = {0, 0.42f, 0.02f}, r = {0.43f, 0.46f, 0.52f};
    // the shell, the texture's u running round it from the back
    gen_ellipsoid(b, c, -X, Y, Z, r, pick(level, 14, 11, 8), pick(level, 9, 7, 5), HM_SHELL);
    // chin bar jutting forward under the eye port
    gen_ellipsoid(b, {0, 0.16f, -0.4f}, X, Y, Z, {0.3f, 0.17f, 0.26f}, pick(level, 12, 8, 6), pick(level, 6, 4, 3),
                  inset(HM_CHIN));
    if (level < 2) {
        // goggle strap round the back, lens across the eye port
        auto ring = [&](float a0, float a1, int32_t n, float grow) {
            std::vector<gv3> p;
            for (int32_t i = 0; i <= n; i++) {
                float a = a0 + (a1 - a0) * i / n;
                p.push_back({(r.x + grow) * 0.985f * std::sin(a), 0.5f, c.z + (r.z + grow) * 0.985f * std::cos(a)});
            }
            return p;
        };
        gen_sweep(b, gen_path_stations(ring(-2.0f, 2.0f, pick(level, 10, 6, 4), 0.015f), Y, {0.075f}, {0.02f}),
                  gen_rounded_rect(1, 1, 0.2f, 1), true, true, inset(HM_STRAP));
        gen_sweep(l, gen_path_stations(ring(2.05f, 4.23f, pick(level, 8, 5, 3), 0.03f), Y, {0.1f}, {0.05f}),
                  gen_rounded_rect(1, 1, 0.4f, 1), true, true, inset(HM_LENS));
    }
    // the peak over the eye port
    {
        std::vector<gv3> path = {{0, 0.86f, -0.2f}, {0, 0.84f, -0.45f}, {0, 0.8f, -0.7f}};
        std::vector<float> ab;
        int32_t n = pick(level, 6, 4, 2);
        for (int32_t k = 0; k <= n; k++) {
            float a = 1.0f - 2.0f * k / n;
            ab.push_back(0.36f * a);
            ab.push_back(0.08f * (1 - a * a) - 0.02f);
        }
        // run the path backward so that the section's up is up
        std::reverse(path.begin(), path.end());
        gen_sweep(b, gen_path_stations(path, X, {1}, {1}), ab, false, false, inset(HM_PEAK), true);
    }
    std::vector<gen_mesh> out = {shell};
    if (!lens.tris.empty()) out.push_back(lens);
    return out;
}
