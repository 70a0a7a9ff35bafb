// The bike's part models: frame (engine, tank, shrouds, seat, side panels, rear fender, exhaust, pegs,
// shock), fork upper (outer tubes, clamps, handlebar, front plate, front fender), fork lower (inner
// tubes, axle lugs, guards), swingarm with chain, the plates' number decals and the two spoked wheels
// with knobbly tyres. Authored in the bike's rest frame and moved to each body's origin.
#include "gen_bike.h"
#include <cmath>

namespace {

int32_t pick(int32_t level, int32_t fine, int32_t mid, int32_t coarse)
{
    return level == 0 ? fine : level == 1 ? mid : coarse;
}

const gv3 X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};

// The steering axis (up the fork) and the direction the front plate faces (forward and up).
const gv3 kFork = unit(gen_fork_upper_pos - gen_fork_lower_pos);
const gv3 kFront = cross(kFork, X); // perpendicular to the fork in the y-z plane, toward -z

// A point on a fork leg line: from the axle up the fork by t, across by x.
gv3 leg(float x, float t) { return gv3{x, gen_front_axle.y, gen_front_axle.z} + kFork * t; }

gen_mesh material(float shininess, float spec)
{
    gen_mesh m;
    m.shininess = shininess;
    m.r = m.g = m.b = spec;
    return m;
}

gen_rect inset(gen_rect r, float k = 4) { return {r.u0 + k, r.v0 + k, r.u1 - k, r.v1 - k}; }

// Tubes given in bike coordinates as (y, z) pairs at one x.
std::vector<gv3> yz_path(float x, std::initializer_list<float> yz)
{
    std::vector<gv3> p;
    for (auto it = yz.begin(); it != yz.end(); it += 2) p.push_back({x, *it, *(it + 1)});
    return p;
}

// Stations on the centre line reading front to back: centre (0, ys[i], zs[i]), half width hw[i]
// across x and half height hh[i] up y.
template <size_t N>
std::vector<gen_station> centre_stations(const float (&zs)[N], const float (&ys)[N], const float (&hw)[N],
                                         const float (&hh)[N])
{
    std::vector<gen_station> st;
    for (size_t i = 0; i < N; i++) {
        gen_station s;
        s.c = {0, ys[i], zs[i]};
        s.e1 = X;
        s.e2 = Y;
        s.s1 = hw[i];
        s.s2 = hh[i];
        st.push_back(s);
    }
    return st;
}

// An open arc (a shell such as a fender) seen end on: outside up, half width hw, rise h.
std::vector<float> arc_section(float hw, float h, int32_t n)
{
    std::vector<float> ab;
    for (int32_t k = 0; k <= n; k++) {
        float a = 1.0f - 2.0f * k / n; // +hw to -hw: the outside (up) lies on the right
        ab.push_back(hw * a);
        ab.push_back(h * (1 - a * a));
    }
    return ab;
}

// ---- frame ----

void frame_geometry(gen_build b, gen_build shiny, const gen_bike_make& make, int32_t level, int32_t variant)
{
    gen_mesh& m = *b.mesh;
    int32_t tube = pick(level, 5, 4, 4), round = pick(level, 1, 1, 1);
    // twin beam spars from the steering head down to the swingarm pivot
    size_t start = m.verts.size();
    gen_tube(b, yz_path(0.30f, {3.25f, 2.55f, 3.18f, 3.05f, 2.85f, 3.65f, 2.25f, 4.05f, 1.55f, 4.15f, 1.05f, 3.98f}),
             0.1f, 0.09f, tube, X, inset(BK_FRAME));
    gen_mirror_copy_x(m, start);
    // steering head along the fork axis
    gen_tube(b, {gen_fork_lower_pos + kFork * 1.25f + kFront * -0.02f, gen_fork_lower_pos + kFork * 1.95f}, 0.13f,
             0.13f, tube + 2, X, inset(BK_FRAME));
    // down tube and the cradle under the engine
    gen_tube(b, yz_path(0, {3.05f, 2.3f, 2.3f, 2.42f, 1.45f, 2.6f}), 0.09f, 0.09f, tube, X, inset(BK_FRAME));
    if (level < 2) {
        start = m.verts.size();
        gen_tube(b, yz_path(0.2f, {1.5f, 2.6f, 0.98f, 3.0f, 1.1f, 4.0f}), 0.06f, 0.06f, tube, X, inset(BK_FRAME));
        gen_mirror_copy_x(m, start);
        // sub-frame rails and struts under the seat
        start = m.verts.size();
        gen_tube(b, yz_path(0.27f, {3.1f, 3.55f, 3.28f, 4.6f, 3.36f, 5.5f}), 0.05f, 0.045f, tube, X, inset(BK_FRAME));
        gen_mirror_copy_x(m, start);
    }
    // engine: crankcase, covers and cylinder
    const bool two = make.two_stroke;
    gen_prism_x(
        b, {2.75f, 1.35f, 2.95f, 1.08f, 3.7f, 1.02f, 4.05f, 1.25f, 4.05f, 1.85f, 3.7f, 2.15f, 3.0f, 2.2f, 2.7f, 1.9f},
        -0.27f, 0.27f, inset(BK_ALLOY), inset(BK_ALLOY));
    for (int side = 0; side < 2; side++) {
        start = m.verts.size();
        float r = side ? 0.36f : 0.3f;
        std::vector<float> cover = {0, 0.27f, r * 0.9f, 0.27f, r, 0.3f, r * 0.85f, 0.35f, 0, 0.36f};
        gen_lathe_x(b, cover, pick(level, 8, 6, 5), inset(BK_ALLOY));
        for (size_t i = start; i < m.verts.size(); i++) {
            if (!side) {
                m.verts[i].p.x = -m.verts[i].p.x;
                m.verts[i].n.x = -m.verts[i].n.x;
            }
        }
        if (!side)
            for (size_t t = 0; t < m.tris.size(); t += 3)
                if (m.tris[t] >= (int32_t)start) std::swap(m.tris[t + 1], m.tris[t + 2]);
        gen_translate(m, start, {0, side ? 1.55f : 1.6f, side ? 3.25f : 3.55f});
    }
    {
        // the cylinder leans forward; a finned barrel (two-stroke) or a tall head (four-stroke)
        gv3 base = {0, 2.05f, 3.0f}, top = {0, two ? 2.75f : 2.9f, two ? 2.78f : 2.72f};
        std::vector<gv3> path = {base, lerp(base, top, 0.5f), top};
        std::vector<float> w = {0.22f, two ? 0.26f : 0.22f, 0.24f}, d = {0.2f, two ? 0.25f : 0.2f, 0.22f};
        gen_sweep(b, gen_path_stations(path, X, w, d), gen_rounded_rect(1, 1, 0.35f, round), true, true,
                  inset(BK_ALLOY));
        if (two && level == 0)
            for (int f = 0; f < 3; f++) {
                gv3 c = lerp(base, top, 0.25f + 0.22f * f);
                gen_box(b, c, X, unit(top - base), cross(X, unit(top - base)), {0.3f, 0.02f, 0.27f}, inset(BK_ALLOY));
            }
    }
    // skid plate under the engine
    gen_prism_x(b, {2.6f, 1.3f, 2.85f, 0.93f, 3.85f, 0.9f, 4.08f, 1.12f, 3.9f, 1.02f, 2.9f, 1.05f}, -0.3f, 0.3f,
                inset(BK_BLACK), inset(BK_BLACK));
    // fuel tank under the shrouds and the seat's nose
    {
        const float zs[5] = {2.5f, 2.8f, 3.2f, 3.6f, 3.95f};
        const float ys[5] = {3.45f, 3.47f, 3.45f, 3.42f, 3.45f};
        const float hw[5] = {0.22f, 0.4f, 0.42f, 0.38f, 0.28f};
        const float hh[5] = {0.12f, 0.3f, 0.3f, 0.24f, 0.12f};
        const std::vector<gen_station> st = centre_stations(zs, ys, hw, hh);
        gen_sweep(b, st, gen_rounded_rect(1, 1, 0.45f, round), true, true, inset(BK_TANK));
        // fuel cap
        gen_tube(b, {{0, 3.74f, 2.85f}, {0, 3.8f, 2.85f}}, 0.1f, 0.1f, tube, Z, inset(BK_BLACK));
    }
    // radiators behind the shrouds
    for (float x : {-0.3f, 0.3f}) gen_box(b, {x, 2.9f, 2.72f}, X, Y, Z, {0.05f, 0.42f, 0.24f}, inset(BK_RADIATOR));
    // radiator shrouds, the big coloured plastics beside the tank (each side reads front to back)
    const std::vector<float> shroud = variant
        ? std::vector<float>{2.15f, 3.62f, 2.3f, 2.45f, 2.8f, 2.25f, 3.5f, 3.05f, 3.7f, 3.6f, 3.3f, 3.76f, 2.55f, 3.78f}
        : std::vector<float>{2.25f, 3.55f, 2.35f, 2.55f, 2.75f, 2.35f, 3.4f,
                             3.1f,  3.55f, 3.55f, 3.2f,  3.72f, 2.6f,  3.72f};
    gen_prism_x(b, shroud, 0.38f, 0.46f, BK_SHROUD, inset(BK_PLASTIC2));
    gen_prism_x(b, shroud, -0.46f, -0.38f, BK_SHROUD, inset(BK_PLASTIC2));
    // seat: long and flat from the tank to the tail
    {
        const float zs[6] = {3.2f, 3.55f, 4.1f, 4.8f, 5.4f, 5.72f};
        const float ys[6] = {3.64f, 3.58f, 3.5f, 3.47f, 3.48f, 3.5f};
        const float hw[6] = {0.16f, 0.28f, 0.3f, 0.29f, 0.25f, 0.2f};
        const float hh[6] = {0.05f, 0.1f, 0.12f, 0.12f, 0.11f, 0.08f};
        const std::vector<gen_station> st = centre_stations(zs, ys, hw, hh);
        gen_sweep(b, st, gen_rounded_rect(1, 1, 0.5f, round), true, true, inset(BK_SEAT));
    }
    // side panels below the seat; the number plates sit on them
    {
        std::vector<float> left = gen_side_panel_zy;
        gen_prism_x(b, gen_side_panel_zy, 0.33f, 0.39f, BK_PANEL, inset(BK_PLASTIC));
        gen_prism_x(b, left, -0.39f, -0.33f, BK_PANEL, inset(BK_PLASTIC));
    }
    // rear fender sweeping up behind the seat
    {
        std::vector<gv3> path = yz_path(0, {3.38f, 5.2f, 3.47f, 5.9f, 3.58f, 6.6f, 3.7f, 7.12f});
        gen_sweep(b, gen_path_stations(path, X, {1}, {1}), arc_section(0.34f, 0.1f, pick(level, 4, 3, 2)), false, false,
                  inset(BK_PLASTIC), true);
    }
    // exhaust on the right: a header (or a two-stroke's expansion chamber) into the silencer
    {
        std::vector<gv3> path;
        std::vector<float> r;
        if (two) {
            path = {{0.05f, 2.62f, 2.72f}, {0.16f, 2.35f, 2.45f}, {0.28f, 1.95f, 2.45f}, {0.36f, 1.75f, 2.85f},
                    {0.4f, 1.95f, 3.45f},  {0.42f, 2.3f, 4.0f},   {0.44f, 2.5f, 4.45f}};
            r = {0.08f, 0.11f, 0.17f, 0.21f, 0.2f, 0.11f, 0.07f};
        } else {
            path = {{0.05f, 2.82f, 2.62f}, {0.16f, 2.58f, 2.36f}, {0.3f, 2.22f, 2.4f}, {0.36f, 1.98f, 2.85f},
                    {0.4f, 2.12f, 3.55f},  {0.42f, 2.4f, 4.15f},  {0.44f, 2.52f, 4.5f}};
            r = {0.075f, 0.075f, 0.075f, 0.075f, 0.075f, 0.075f, 0.075f};
        }
        gen_sweep(b, gen_path_stations(path, Y, r, r), gen_circle(tube), true, true, inset(BK_PIPE));
        float sr = variant ? 0.15f : 0.17f;
        gv3 s0 = {0.45f, 2.5f, 4.42f}, s1 = {0.45f, variant ? 3.05f : 2.98f, variant ? 6.2f : 6.1f};
        gen_sweep(shiny,
                  gen_path_stations({s0, lerp(s0, s1, 0.1f), lerp(s0, s1, 0.9f), s1}, Y,
                                    {sr * 0.7f, sr, sr, sr * 0.85f}, {sr * 0.7f, sr, sr, sr * 0.85f}),
                  gen_circle(pick(level, 8, 6, 5)), true, true, inset(BK_SILENCER));
    }
    if (level < 2) {
        // footpegs, and the shock between the frame and the swingarm
        for (float x : {-0.6f, 0.6f}) gen_box(b, {x, 1.4f, 4.18f}, X, Y, Z, {0.16f, 0.035f, 0.07f}, inset(BK_BLACK));
        gen_tube(b, {{0, 3.1f, 4.05f}, {0, 1.8f, 4.5f}}, 0.13f, 0.13f, tube + 1, X, inset(BK_SPRING));
        // shift lever and brake pedal ahead of the pegs
        gen_box(b, {-0.42f, 1.52f, 3.85f}, X, Y, Z, {0.03f, 0.03f, 0.28f}, inset(BK_BLACK));
        gen_box(b, {0.42f, 1.3f, 3.85f}, X, Y, Z, {0.03f, 0.03f, 0.3f}, inset(BK_BLACK));
    }
}

void fork_upper_geometry(gen_build b, gen_build shiny, int32_t level)
{
    gen_mesh& m = *b.mesh;
    int32_t tube = pick(level, 6, 5, 4);
    // outer tubes
    for (float x : {-0.4167f, 0.4167f})
        gen_tube(shiny, {leg(x, 1.5f), leg(x, 2.95f)}, 0.11f, 0.11f, tube, X, inset(BK_FORK));
    // triple clamps, between the legs and the steering axis
    for (float t : {2.2f, 2.78f})
        gen_box(b, leg(0, t) + kFront * -0.06f, X, kFork, -kFront, {0.55f, 0.07f, 0.17f}, inset(BK_ALLOY));
    // handlebar on its risers, with grips
    gv3 riser_top = {0, 3.86f, 2.7f};
    for (float x : {-0.2f, 0.2f})
        gen_tube(b, {leg(x, 2.86f) + kFront * -0.1f, riser_top + gv3{x, 0, 0}}, 0.05f, 0.05f, pick(level, 4, 4, 3), X,
                 inset(BK_ALLOY));
    std::vector<gv3> bar;
    const float bx[7] = {-1.32f, -0.85f, -0.45f, 0, 0.45f, 0.85f, 1.32f};
    const float by[7] = {4.06f, 4.02f, 3.9f, 3.87f, 3.9f, 4.02f, 4.06f};
    const float bz[7] = {2.93f, 2.9f, 2.76f, 2.72f, 2.76f, 2.9f, 2.93f};
    for (int i = 0; i < 7; i++) bar.push_back({bx[i], by[i], bz[i]});
    gen_tube(shiny, bar, 0.045f, 0.045f, pick(level, 6, 4, 3), Y, inset(BK_CHROME));
    for (float s : {-1.0f, 1.0f}) {
        gen_tube(b, {{0.88f * s, 4.055f, 2.925f}, {1.34f * s, 4.06f, 2.93f}}, 0.07f, 0.07f, pick(level, 6, 5, 4), Y,
                 inset(BK_BLACK));
        if (level < 2) // levers
            gen_box(b, {0.95f * s, 4.05f, 2.75f}, unit(gv3{s, 0, 0.35f}), Y, cross(unit(gv3{s, 0, 0.35f}), Y),
                    {0.3f, 0.02f, 0.03f}, inset(BK_ALLOY));
    }
    if (level < 2) // bar pad
        gen_box(b, {0, 3.93f, 2.72f}, X, Y, Z, {0.3f, 0.06f, 0.06f}, inset(BK_PLASTIC2));
    // front number plate in front of the clamps
    gv3 plate = leg(0, 2.55f) + kFront * 0.27f;
    {
        std::vector<gen_station> st;
        gen_station s;
        s.e1 = X;
        s.e2 = kFork;
        s.c = plate - kFront * 0.03f;
        st.push_back(s);
        s.c = plate + kFront * 0.02f;
        st.push_back(s);
        std::vector<float> shield = {0.5f,  0.36f,  -0.5f, 0.36f,  -0.46f, -0.3f,
                                     -0.2f, -0.46f, 0.2f,  -0.46f, 0.46f,  -0.3f};
        // counter-clockwise in (x, up the fork): its outside is the rim; the front cap is the plate
        gen_sweep(b, st, shield, true, true, inset(BK_PLATE));
    }
    // high front fender under the lower clamp
    {
        // from the tip backward, so that the section's up is up
        std::vector<gv3> path =
            yz_path(0, {2.56f, -0.05f, 2.72f, 0.3f, 2.87f, 0.8f, 2.97f, 1.3f, 3.02f, 1.8f, 3.0f, 2.2f});
        gen_sweep(b, gen_path_stations(path, X, {1}, {1}), arc_section(0.27f, 0.12f, pick(level, 4, 3, 2)), false,
                  false, inset(BK_PLASTIC2), true);
    }
    (void)m;
}

void fork_lower_geometry(gen_build b, gen_build shiny, int32_t level)
{
    int32_t tube = pick(level, 8, 6, 4);
    for (float x : {-0.4167f, 0.4167f}) {
        gen_tube(shiny, {leg(x, 0.3f), leg(x, 1.85f)}, 0.075f, 0.075f, tube, X, inset(BK_CHROME));
        gen_box(b, leg(x, 0.12f) + kFront * -0.02f, X, kFork, -kFront, {0.075f, 0.2f, 0.1f}, inset(BK_ALLOY));
        if (level < 2) // guard in front of the tube
            gen_box(b, leg(x, 0.85f) + kFront * 0.1f, X, kFork, -kFront, {0.085f, 0.5f, 0.025f}, inset(BK_GUARD));
    }
    // axle and the front brake caliper on the left leg
    gen_tube(b, {{-0.47f, gen_front_axle.y, gen_front_axle.z}, {0.47f, gen_front_axle.y, gen_front_axle.z}}, 0.04f,
             0.04f, pick(level, 6, 4, 3), Y, inset(BK_ALLOY));
    if (level < 2)
        gen_box(b, leg(-0.3f, 0.35f) + kFront * -0.3f, X, kFork, -kFront, {0.05f, 0.12f, 0.08f}, inset(BK_BLACK));
}

void swingarm_geometry(gen_build b, int32_t level)
{
    gen_mesh& m = *b.mesh;
    size_t start = m.verts.size();
    std::vector<gv3> arm = yz_path(0.36f, {1.6f, 4.25f, 1.3f, 5.1f, 1.04f, 6.0f, 1.0f, 6.18f});
    gen_sweep(b, gen_path_stations(arm, Y, {0.12f, 0.1f, 0.07f, 0.07f}, {0.05f}), gen_rounded_rect(1, 1, 0.3f, 1), true,
              true, inset(BK_ALLOY));
    gen_mirror_copy_x(m, start);
    // pivot, the brace in front of the tyre and the axle
    gen_tube(b, {{-0.4f, 1.58f, 4.17f}, {0.4f, 1.58f, 4.17f}}, 0.1f, 0.1f, pick(level, 6, 5, 4), Y, inset(BK_ALLOY));
    gen_box(b, {0, 1.5f, 4.6f}, X, Y, Z, {0.36f, 0.07f, 0.06f}, inset(BK_ALLOY));
    gen_tube(b, {{-0.42f, gen_rear_axle.y, gen_rear_axle.z}, {0.42f, gen_rear_axle.y, gen_rear_axle.z}}, 0.04f, 0.04f,
             pick(level, 6, 4, 3), Y, inset(BK_ALLOY));
    if (level < 2) {
        // chain on the left, from the countershaft to the rear sprocket
        gv3 fs = {-0.26f, 1.72f, 3.9f};
        float rf = 0.12f, rr = 0.4f;
        gv3 rs = {-0.26f, gen_rear_axle.y, gen_rear_axle.z};
        for (float side : {1.0f, -1.0f}) {
            gv3 a = fs + gv3{0, side * rf, 0}, c = rs + gv3{0, side * rr, 0};
            gv3 d = unit(c - a);
            gen_box(b, lerp(a, c, 0.5f), X, cross(d, X), d, {0.03f, 0.025f, len(c - a) * 0.5f}, inset(BK_CHAIN));
        }
        // chain slider on top of the left arm and the rear brake caliper on the right
        gen_box(b, {-0.36f, 1.5f, 4.6f}, X, unit(gv3{0, -0.3f, 1}), cross(X, unit(gv3{0, -0.3f, 1})),
                {0.06f, 0.08f, 0.35f}, inset(BK_BLACK));
        gen_box(b, {0.3f, 1.3f, 5.75f}, X, Y, Z, {0.04f, 0.1f, 0.12f}, inset(BK_BLACK));
    }
}

} // namespace

std::vector<gen_mesh> gen_bike_part_model(const gen_bike_make& make, gen_bike_part part, int32_t level, int32_t variant)
{
    gen_mesh body = material(12, 0.35f), shiny = material(48, 0.8f);
    gen_build b{&body, GEN_BIKE_TEX_W, GEN_BIKE_TEX_H}, s{&shiny, GEN_BIKE_TEX_W, GEN_BIKE_TEX_H};
    gv3 origin = gen_frame_pos;
    switch (part) {
    case GEN_FRAME:
        frame_geometry(b, s, make, level, variant);
        break;
    case GEN_FORK_UPPER:
        fork_upper_geometry(b, s, level);
        origin = gen_fork_upper_pos;
        break;
    case GEN_FORK_LOWER:
        fork_lower_geometry(b, s, level);
        origin = gen_fork_lower_pos;
        break;
    case GEN_SWINGARM:
        swingarm_geometry(b, level);
        origin = gen_swingarm_pos;
        break;
    case GEN_SIDE_PLATES: {
        // the number on both side panels, just outside them; reads front to back from either side
        gen_build p{&body, GEN_PLATE_TEX, GEN_PLATE_TEX};
        const float* q = gen_side_plate_box;
        const gen_rect all = {0, 0, GEN_PLATE_TEX, GEN_PLATE_TEX};
        float x = 0.395f;
        gen_quad(p, {x, q[2], q[1]}, {x, q[2], q[0]}, {x, q[3], q[0]}, {x, q[3], q[1]}, all);
        gen_quad(p, {-x, q[2], q[0]}, {-x, q[2], q[1]}, {-x, q[3], q[1]}, {-x, q[3], q[0]}, all);
        break;
    }
    case GEN_FRONT_PLATE: {
        gen_build p{&body, GEN_PLATE_TEX, GEN_PLATE_TEX};
        gv3 c = leg(0, 2.55f) + kFront * 0.302f; // just in front of the plate's face
        gv3 r = X * 0.42f, u = kFork * 0.34f;
        // seen from the front, +x is on the left
        gen_quad(p, c + r - u, c - r - u, c - r + u, c + r + u, {0, 0, GEN_PLATE_TEX, GEN_PLATE_TEX});
        origin = gen_fork_upper_pos;
        break;
    }
    }
    std::vector<gen_mesh> out;
    for (gen_mesh* m : {&body, &shiny})
        if (!m->tris.empty()) {
            gen_translate(*m, 0, -origin);
            out.push_back(*m);
        }
    return out;
}

// ---- wheels ----

std::vector<gen_mesh> gen_wheel_model(bool rear, int32_t level)
{
    gen_mesh rubber = material(6, 0.15f), metal = material(40, 0.7f);
    gen_build t{&rubber, GEN_WHEEL_TEX, GEN_WHEEL_TEX}, w{&metal, GEN_WHEEL_TEX, GEN_WHEEL_TEX};
    const float outer = rear ? 1.05f : 1.13f, rim = rear ? 0.78f : 0.86f, half = rear ? 0.19f : 0.14f;
    const int32_t around = pick(level, 16, 12, 8);
    // tyre carcass, open toward the rim
    std::vector<float> tyre = {
        rim,           -half * 0.75f, rim + (outer - rim) * 0.5f, -half, outer - 0.03f, -half * 0.7f,
        outer - 0.03f, half * 0.7f,   rim + (outer - rim) * 0.5f, half,  rim,           half * 0.75f};
    if (level == 2) tyre = {rim, -half * 0.75f, outer - 0.04f, -half, outer, 0, outer - 0.04f, half, rim, half * 0.75f};
    gen_lathe_x(t, tyre, around, WH_WALL);
    // knobs: rows around the tread, a centre knob and a shoulder pair in turn
    int32_t rows = pick(level, 14, 10, 0);
    for (int32_t i = 0; i < rows; i++) {
        float a = 6.2831853f * (i + 0.5f) / rows;
        gv3 radial = {0, std::cos(a), std::sin(a)}, tang = {0, -std::sin(a), std::cos(a)};
        std::vector<float> xs;
        if (i % 2)
            xs = {0};
        else
            xs = {-half * 0.62f, half * 0.62f};
        for (float x : xs) {
            float hx = i % 2 ? half * 0.35f : half * 0.3f;
            gen_mesh& m = rubber;
            size_t first = m.verts.size();
            gen_box(t, radial * (outer + 0.005f) + X * x, X, radial, tang, {hx, 0.035f, 0.06f}, WH_KNOB);
            // drop the box's inner face (it sits in the carcass): the -y face of gen_box is the last quad
            m.tris.resize(m.tris.size() - 6);
            m.verts.resize(m.verts.size() - 4);
            (void)first;
        }
    }
    // rim: a channel of bright alloy
    std::vector<float> rim_p = {rim + 0.015f, half * 0.8f,  rim - 0.06f,  half * 0.7f,
                                rim - 0.06f,  -half * 0.7f, rim + 0.015f, -half * 0.8f};
    gen_lathe_x(w, rim_p, around, WH_RIM);
    // hub
    gen_tube(w, {{-half * 0.9f, 0, 0}, {half * 0.9f, 0, 0}}, 0.16f, 0.16f, pick(level, 8, 6, 5), Y, WH_HUB);
    if (level < 2) {
        // spokes: thin blades from the hub flanges to the rim, crossing, seen from both sides
        int32_t spokes = pick(level, 16, 10, 0);
        for (int32_t i = 0; i < spokes; i++) {
            float a = 6.2831853f * i / spokes;
            float side = i % 2 ? 1.0f : -1.0f;
            float a_hub = a + side * 0.35f;
            gv3 h = {side * half * 0.7f, 0.15f * std::cos(a_hub), 0.15f * std::sin(a_hub)};
            gv3 r = {side * half * 0.25f, (rim - 0.05f) * std::cos(a), (rim - 0.05f) * std::sin(a)};
            gv3 d = unit(r - h), across = unit(cross(d, X)) * 0.012f;
            gen_quad(w, h - across, r - across, r + across, h + across, WH_SPOKE);
            gen_quad(w, h + across, r + across, r - across, h - across, WH_SPOKE);
        }
        // brake disc: front on the left, rear on the right; the rear sprocket on the left
        float dx = rear ? half * 0.95f + 0.02f : -(half * 0.95f + 0.02f);
        float dr = rear ? 0.38f : 0.45f;
        std::vector<float> disc = {0.2f, dx - 0.012f, dr, dx - 0.012f, dr, dx + 0.012f, 0.2f, dx + 0.012f};
        gen_lathe_x(w, disc, pick(level, 12, 8, 6), WH_DISC);
        if (rear) {
            std::vector<float> teeth;
            int32_t n = pick(level, 10, 8, 6);
            for (int32_t k = 0; k < 2 * n; k++) {
                float a = 6.2831853f * k / (2 * n);
                float r = k % 2 ? 0.42f : 0.38f;
                teeth.push_back(r * std::cos(a));
                teeth.push_back(r * std::sin(a));
            }
            gen_prism_x(w, teeth, -half - 0.06f, -half - 0.035f, WH_SPROCKET, WH_SPROCKET);
        }
    }
    return {rubber, metal};
}
