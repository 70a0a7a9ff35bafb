// Contacts against the ground: the joint conventions, the triangle walk under a tyre or sphere, the
// tyre's friction curve, stiffness and rolling resistance, and sphere sets with fixed stiffness.
#include "bike/contact.h"

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/geom.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "services/shp.h"
#include "world/ter.h"

namespace {

// Finds how deep tyres and spheres sink into the height grid and turns that into soft ODE contact
// joints. A query walks the grid cells under the object, measures both triangles of each and keeps
// the deepest hit. contact_make then packs the hit with friction and softness, and contact_joint
// checks it and hands it to ODE. The wheel path also records the contact in the bike_wheel and
// adds rolling resistance straight to the body. Joints gather in the shared contact_group, so
// these calls belong before the world step that is to feel them.
constexpr float sphere_kp = 2500.0f; // body parts against the ground, whatever their own spring
constexpr float sphere_kd = 250.0f;
// Below this bound a cell index converts to float exactly and the casts to int64_t are in range.
constexpr double cell_limit = 16777216.0; // 2^24 cells: beyond this a position is nonsense
// Bounds the work of one query: a square of 256 by 256 cells is still walked, a larger one is
// refused.
constexpr double walk_cells_limit = 65536.0;

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
bool finite3(const dReal* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Guards the height queries, which divide by cell_size and clamp indices to side - 1. A NaN cell
// size fails the comparison too.
bool ground_ready(const terrain* t) { return t && t->heights && t->side > 0 && t->cell_size > 0.0f; }

// Heights lie row by row, side vertices to a row. Indices past an edge read the nearest edge
// vertex, so the border continues outward: with side 257, column -3 reads column 0 and column 300
// reads column 256.
float vertex_height(const terrain* t, int64_t c, int64_t r)
{
    const int64_t last = t->side - 1;
    c = c < 0 ? 0 : (c > last ? last : c);
    r = r < 0 ? 0 : (r > last ? last : r);
    return t->heights[r * t->side + c];
}

// The world point of grid vertex (c, r): unclamped position, clamped height.
void vertex(const terrain* t, int64_t c, int64_t r, float* out)
{
    out[0] = static_cast<float>(c) * t->cell_size;
    out[1] = vertex_height(t, c, r);
    out[2] = static_cast<float>(r) * t->cell_size;
}

// Calls visit(triangle) for both triangles of every cell under the square of half side extent about
// (x, z), rows outer, columns inner. False (nothing visited) for positions no ground can be under.
template <class Visit> bool walk(const terrain* t, float x, float z, float extent, Visit visit)
{
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(extent)) return false;
    const float inv = 1.0f / t->cell_size;
    // Rounding outward takes in every cell the square touches. With cell size 2, x = 5 and extent
    // 1 the bounds are floor(2) = 2 and ceil(3) = 3, so column 2 alone is visited, spanning 4 to
    // 6.
    const double x0 = std::floor((x - extent) * inv), x1 = std::ceil((x + extent) * inv);
    const double z0 = std::floor((z - extent) * inv), z1 = std::ceil((z + extent) * inv);
    // Phrased as "not all below" so that a NaN from the arithmetic above is refused as well;
    // casting one to int64_t would be undefined.
    if (!(std::fabs(x0) < cell_limit && std::fabs(x1) < cell_limit && std::fabs(z0) < cell_limit &&
          std::fabs(z1) < cell_limit) ||
        (x1 - x0) * (z1 - z0) > walk_cells_limit)
        return false;
    float v[9];
    for (int64_t r = static_cast<int64_t>(z0); r < static_cast<int64_t>(z1); ++r)
        for (int64_t c = static_cast<int64_t>(x0); c < static_cast<int64_t>(x1); ++c) {
            // The diagonal alternates like a checkerboard: where c + r is even it runs from (c, r)
            // to (c + 1, r + 1), elsewhere from (c, r + 1) to (c + 1, r). Both triangles list
            // their corners so that the cross product of their edges points up. Changing the order
            // here would flip that.
            const int64_t p = ((c ^ r) & 1) == 0 ? 1 : 0;
            vertex(t, c, r, v);
            vertex(t, c, r + 1, v + 3);
            vertex(t, c + 1, r + p, v + 6);
            // The same buffer is refilled for the second triangle, so visit must be done with the
            // corners when it returns.
            visit(v);
            vertex(t, c + 1, r + 1, v);
            vertex(t, c + 1, r, v + 3);
            vertex(t, c, r + 1 - p, v + 6);
            visit(v);
        }
    return true;
}

// A normal pointing down becomes horizontal, or straight up when it has no horizontal part to speak of.
void fix_normal(float* n)
{
    if (n[1] < 0.0f) {
        // The limit is on the squared length, so it means a horizontal part of 1/32. (0.6, -0.8,
        // 0) becomes (1, 0, 0) after scaling, while (0.01, -1, 0) has only 0.0001 and becomes
        // straight up.
        if (n[0] * n[0] + n[2] * n[2] >= 1.0f / 1024.0f) {
            n[1] = 0.0f;
        } else {
            n[0] = 0.0f;
            n[1] = 1.0f;
            n[2] = 0.0f;
        }
    }
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero or NaN length cannot be divided by, so such a normal also becomes straight up.
    if (!(l > 0.0f)) {
        n[0] = 0.0f, n[1] = 1.0f, n[2] = 0.0f;
        return;
    }
    for (int i = 0; i < 3; ++i) n[i] /= l;
}

// The deepest of the triangles under the square of half side extent about (x, z), as
// test(point, normal, triangle) measures them; written out only when the walk stayed on the ground
// and something went in.
template <class Test>
int32_t deepest_triangle(const terrain* t, float x, float z, float extent, float point[3], float normal[3],
                         float* depth, Test test)
{
    // Starting at zero means a triangle counts only with positive depth. A NaN depth never wins
    // the comparison, and of equal depths the first visited stays.
    float best = 0.0f, bp[3] = {}, bn[3] = {};
    const bool walked = walk(t, x, z, extent, [&](const float* v) {
        float p[3], n[3];
        const float d = test(p, n, v);
        if (d > best) {
            best = d;
            std::memcpy(bp, p, sizeof bp);
            std::memcpy(bn, n, sizeof bn);
        }
    });
    // An infinite depth would have won the comparison, so it is caught here, before the caller's
    // outputs are touched.
    if (!walked || !(best > 0.0f) || !std::isfinite(best)) return 0;
    // Only the winner's normal is corrected; its depth and point stay as measured.
    fix_normal(bn);
    std::memcpy(point, bp, sizeof bp);
    std::memcpy(normal, bn, sizeof bn);
    *depth = best;
    return 1;
}

// Gives the wheel's centre and its axle direction in world axes. The axle is turned by placing its
// tip in the world and subtracting the centre, so it keeps the length it has in the body.
void wheel_frame(const bike_wheel* w, float c[3], float a[3])
{
    const dReal* p = dBodyGetPosition(w->body);
    dVector3 tip;
    dBodyGetRelPointPos(w->body, w->axle[0], w->axle[1], w->axle[2], tip);
    for (int i = 0; i < 3; ++i) {
        c[i] = static_cast<float>(p[i]);
        a[i] = static_cast<float>(tip[i] - p[i]);
    }
}

} // namespace

int32_t contact_tile(const terrain* t, const float point[3])
{
    // Without a usable tile map the ground counts as tile type 0, and that type's curves apply.
    if (!t->tilemap || t->level < 0 || t->level > 20) return 0;
    const float last = static_cast<float>((1 << t->level) - 1);
    const float inv = 1.0f / t->cell_size;
    // One tile covers two cells each way, hence the half. With cell size 2, a point at 13 gives 13
    // * 0.5 * 0.5 = 3.25, which is tile column 3.
    float tx = point[0] * inv * 0.5f, tz = point[2] * inv * 0.5f;
    tx = tx > 0.0f ? (tx < last ? tx : last) : 0.0f; // NaN goes to 0
    tz = tz > 0.0f ? (tz < last ? tz : last) : 0.0f;
    return t->tilemap[static_cast<int32_t>(tz) * (1 << t->level) + static_cast<int32_t>(tx)];
}

// The tile indexes the tables unchecked, so it must be a valid type. Below the first key the first
// value holds, past the last key the last one does, and a NaN speed gets the first.
float contact_friction(const terrain* t, int32_t tile, float s2)
{
    const float* speed = t->friction_speeds[tile];
    const float* value = t->friction_values[tile];
    // i ends as the number of keys at or below the speed. Keys must ascend, and a zero key ends a
    // curve shorter than TILE_CURVE_POINTS.
    int i = 0;
    while (i < TILE_CURVE_POINTS && speed[i] != 0.0f && s2 >= speed[i] * speed[i]) ++i;
    if (i == 0) return value[0];
    if (i == TILE_CURVE_POINTS || speed[i] == 0.0f) return value[i - 1];
    // With keys 2 and 4 and s2 = 10, lo is 4 and hi is 16, so f = 6 / 12 and the result lies
    // halfway between the two values.
    const float lo = speed[i - 1] * speed[i - 1], hi = speed[i] * speed[i];
    float f = (s2 - lo) / (hi - lo);
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    return value[i - 1] + (value[i] - value[i - 1]) * f;
}

void contact_rolling(const terrain* t, int32_t tile, float s, float* a, float* b)
{
    const float* speed = t->rolling_speeds[tile];
    const float(*pair)[2] = t->rolling_pairs[tile];
    // The same search as in contact_friction, but on plain speed: with keys 10 and 20, a speed of
    // 15 gives f = 0.5 below.
    int i = 0;
    while (i < TILE_CURVE_POINTS && speed[i] != 0.0f && s >= speed[i]) ++i;
    if (i == 0 || i == TILE_CURVE_POINTS || speed[i] == 0.0f) {
        // Outside the curve the nearest end's pair holds, with no extrapolation.
        const int k = i == 0 ? 0 : i - 1;
        *a = pair[k][0];
        *b = pair[k][1];
        return;
    }
    float f = (s - speed[i - 1]) / (speed[i] - speed[i - 1]);
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    *a = pair[i - 1][0] + (pair[i][0] - pair[i - 1][0]) * f;
    *b = pair[i - 1][1] + (pair[i][1] - pair[i - 1][1]) * f;
}

void contact_tyre_spring(float x, float* kp, float* kd)
{
    // The cube keeps a lightly pressed tyre soft and stiffens it late: x = 0.5 gives kp 4000 and
    // kd 487.5, x = 1 gives 25000 and 2500. A NaN is taken as 1.
    x = x < 1.0f ? x : 1.0f;
    const float x3 = x * x * x;
    *kp = 24000.0f * x3 + 1000.0f;
    *kd = 2300.0f * x3 + 200.0f;
}

namespace {

// Cross product u x v, returning its squared length so that callers can detect parallel vectors
// before taking a root. out must not overlap u or v, which are still read after the first write.
float cross_into(const float* u, const float* v, float* out)
{
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
    return out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
}

} // namespace

void contact_erp_cfm(float kp, float kd, float* erp, float* cfm)
{
    // ERP depends only on the ratio of kd to kp, while CFM falls as both grow: doubling both
    // leaves ERP alone and halves CFM. With both zero the results are not finite, and
    // contact_joint then drops the contact.
    const float hkp = tick_seconds * kp;
    *erp = hkp / (hkp + kd);
    *cfm = 1.0f / (hkp + kd);
}

dContact contact_make(const float* point, const float* normal, float depth, float mu, float kp, float kd)
{
    dContact c;
    // Fields left at zero have no effect until their mode bit is set: callers that fill mu2 or
    // fdir1 must add dContactMu2 or dContactFDir1 themselves.
    std::memset(&c, 0, sizeof c);
    c.surface.mode = contact_base_mode;
    c.surface.mu = mu;
    float erp, cfm;
    contact_erp_cfm(kp, kd, &erp, &cfm);
    c.surface.soft_erp = erp;
    c.surface.soft_cfm = cfm;
    for (int i = 0; i < 3; ++i) {
        c.geom.pos[i] = point[i];
        c.geom.normal[i] = normal[i];
    }
    c.geom.depth = depth;
    return c;
}

dJointID contact_joint(const dContact& c, dBodyID body1, dBodyID body2, dJointFeedback* feedback)
{
    // A joint needs a world, a group and at least one body, since two static sides have nothing to
    // move. ODE pushes body1 along the normal, so callers put first the body the normal points
    // into.
    if (!world || !contact_group || (!body1 && !body2)) return nullptr;
    bool ok = std::isfinite(c.surface.mu) && std::isfinite(c.surface.soft_erp) && std::isfinite(c.surface.soft_cfm) &&
        finite3(c.geom.pos) && finite3(c.geom.normal) && std::isfinite(c.geom.depth);
    // The second friction and the first direction count only when their mode bit is set, so they
    // are checked only then.
    if (c.surface.mode & dContactMu2) ok = ok && std::isfinite(c.surface.mu2);
    if (c.surface.mode & dContactFDir1) ok = ok && finite3(c.fdir1);
    if (!ok) return nullptr;
    dJointID j = dJointCreateContact(world, contact_group, &c);
    dJointAttach(j, body1, body2);
    // ODE copies the contact but keeps just a pointer to the feedback and fills it during the
    // step, so the record must outlive that step.
    if (feedback) dJointSetFeedback(j, feedback);
    return j;
}

int32_t contact_torus_terrain(const terrain* t, const bike_wheel* wheel, float point[3], float normal[3], float* depth)
{
    if (!ground_ready(t) || !wheel->body) return 0;
    float c[3], a[3];
    wheel_frame(wheel, c, a);
    if (!finite3(c) || !finite3(a)) return 0;
    const float R = wheel->ring_radius, r = wheel->tube_radius;
    // Centre to tread is at most R + r however the wheel leans, so this square covers all the
    // ground the tyre can reach.
    return deepest_triangle(t, c[0], c[2], R + r, point, normal, depth, [&](float* p, float* n, const float* v) {
        return geom_torus_triangle_contact(p, n, c, a, R, r, v);
    });
}

int32_t contact_sphere_terrain(const terrain* t, const float centre[3], float radius, float point[3], float normal[3],
                               float* depth)
{
    if (!ground_ready(t) || !finite3(centre)) return 0;
    return deepest_triangle(
        t, centre[0], centre[2], radius, point, normal, depth,
        [&](float* p, float* n, const float* v) { return geom_sphere_triangle(p, n, centre, radius, v); });
}

int32_t contact_wheel_ground(const terrain* t, bike_wheel* wheel, float traction)
{
    float point[3], normal[3], depth;
    if (!contact_torus_terrain(t, wheel, point, normal, &depth)) {
        // Zero depth is the mark of a tyre off the ground, which contact_shape_wheel looks for.
        wheel->depth = 0.0f;
        return 0;
    }
    dBodyID body = wheel->body;
    dVector3 pv;
    // Velocity of the tyre's material at the contact, spin included: for a wheel rolling without
    // slip it is near zero, so it measures sliding and not travel.
    dBodyGetPointVel(body, point[0], point[1], point[2], pv);
    for (int i = 0; i < 3; ++i) {
        wheel->contact_velocity[i] = static_cast<float>(pv[i]);
        wheel->contact_point[i] = point[i];
        wheel->contact_normal[i] = normal[i];
    }
    wheel->depth = depth;

    const int32_t tile = contact_tile(t, point);
    const float* cv = wheel->contact_velocity;
    const float s2 = cv[0] * cv[0] + cv[1] * cv[1] + cv[2] * cv[2];
    const float mu = contact_friction(t, tile, s2) * traction;

    // Penetration as a share of the tube radius, used for the spring here and for the rolling
    // resistance below.
    float x = depth / wheel->tube_radius;
    x = x < 1.0f ? x : 1.0f;
    float kp, kd;
    contact_tyre_spring(x, &kp, &kd);
    dContact c = contact_make(point, normal, depth, mu, kp, kd);

    // First friction direction across the slide, or along the rolling path when barely sliding.
    float d[3];
    // With normal (0, 1, 0) and slide (3, 0, 0) this gives (0, 0, -3) and d2 = 9, so the direction
    // becomes (0, 0, -1).
    float d2 = cross_into(normal, cv, d);
    // The normal has unit length, so the limit is a slide of 1/32 ft/s along the ground. Below it
    // the slide's direction is mostly noise.
    if (d2 < 1.0f / 1024.0f) {
        dVector3 aw;
        dBodyVectorToWorld(body, wheel->axle[0], wheel->axle[1], wheel->axle[2], aw);
        const float axle[3] = {static_cast<float>(aw[0]), static_cast<float>(aw[1]), static_cast<float>(aw[2])};
        d2 = cross_into(normal, axle, d);
    }
    // If the axle is parallel to the normal there is still no direction. The mode bit then stays
    // off and ODE chooses its own pair.
    if (d2 > 0.0f) {
        const float l = std::sqrt(d2);
        c.surface.mode |= dContactFDir1;
        for (int i = 0; i < 3; ++i) c.fdir1[i] = d[i] / l;
    }
    if (!contact_joint(c, body, nullptr, &wheel->feedback)) {
        wheel->depth = 0.0f; // a contact ODE cannot take is no contact
        return 0;
    }

    // Rolling resistance against the travel along the ground, fading in below 1 ft/s.
    const dReal* v = dBodyGetLinearVel(body);
    // Taking out the part along the normal leaves the travel along the ground.
    const double vn = v[0] * normal[0] + v[1] * normal[1] + v[2] * normal[2];
    float vt[3];
    for (int i = 0; i < 3; ++i) vt[i] = static_cast<float>(v[i] - normal[i] * vn);
    const float s = std::sqrt(vt[0] * vt[0] + vt[1] * vt[1] + vt[2] * vt[2]);
    float ra, rb;
    contact_rolling(t, tile, s, &ra, &rb);
    // At 4 ft/s vt shrinks to length 1 and the full force acts; at 0.5 ft/s it stays 0.5 long and
    // half the force acts. This also avoids dividing by zero at rest.
    if (s > 1.0f)
        for (float& k : vt) k /= s;
    // Blends from the tile's first figure at a light touch to its second at full penetration. The
    // force acts at the centre of mass, so it slows the wheel without turning it.
    const float F = ra + (rb - ra) * x;
    if (std::isfinite(F) && finite3(vt)) dBodyAddForce(body, -F * vt[0], -F * vt[1], -F * vt[2]);
    return 1;
}

void contact_shape_to_world(shape* s, const float position[3], const float rotation[9])
{
    if (!s || !s->cached) return;
    // Local centres are read from the cached shape and world centres written to the copy, so
    // repeated calls do not pile up motion. The smaller count keeps both arrays in bounds.
    const int32_t n = s->count < s->cached->count ? s->count : s->cached->count;
    for (int32_t i = 0; i < n; ++i) {
        const shape_sphere& l = s->cached->spheres[i];
        shape_sphere& w = s->spheres[i];
        const float* m = rotation;
        w.x = m[0] * l.x + m[1] * l.y + m[2] * l.z + position[0];
        w.y = m[3] * l.x + m[4] * l.y + m[5] * l.z + position[1];
        w.z = m[6] * l.x + m[7] * l.y + m[8] * l.z + position[2];
    }
}

namespace {

// True when every sphere of the shape (as placed in the world) is more than its radius above the
// highest ground vertex of all the cells their walks would visit: no triangle there can reach one, so
// the walks would find nothing. False whenever in doubt (no ground, a position no walk takes, a
// shape spread over many cells).
bool shape_clear_of_ground(const terrain* t, const shape* s)
{
    // Beyond this many cells scanning the vertices is no longer a cheap shortcut, so the spheres
    // are walked instead.
    constexpr double max_cells = 64.0;
    constexpr double margin = 1.0 / 1024.0; // feet, far above the rounding of the triangle tests
    if (!ground_ready(t) || s->count <= 0) return false;
    const float inv = 1.0f / t->cell_size;
    double x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY, lowest = INFINITY;
    for (int32_t i = 0; i < s->count; ++i) {
        const shape_sphere& sp = s->spheres[i];
        if (!std::isfinite(sp.x) || !std::isfinite(sp.y) || !std::isfinite(sp.z) || !std::isfinite(sp.radius))
            return false;
        // The cells as walk() takes them.
        x0 = std::fmin(x0, std::floor((sp.x - sp.radius) * inv));
        x1 = std::fmax(x1, std::ceil((sp.x + sp.radius) * inv));
        z0 = std::fmin(z0, std::floor((sp.z - sp.radius) * inv));
        z1 = std::fmax(z1, std::ceil((sp.z + sp.radius) * inv));
        // One lowest point and one highest vertex stand for the whole shape. That can only err
        // toward walking needlessly.
        lowest = std::fmin(lowest, static_cast<double>(sp.y) - sp.radius);
    }
    if (!(std::fabs(x0) < cell_limit && std::fabs(x1) < cell_limit && std::fabs(z0) < cell_limit &&
          std::fabs(z1) < cell_limit) ||
        (x1 - x0) * (z1 - z0) > max_cells)
        return false;
    float highest = -INFINITY;
    // The bounds are inclusive here, unlike in walk(), because cell c also uses vertex c + 1.
    for (int64_t r = static_cast<int64_t>(z0); r <= static_cast<int64_t>(z1); ++r)
        for (int64_t c = static_cast<int64_t>(x0); c <= static_cast<int64_t>(x1); ++c)
            highest = std::fmax(highest, vertex_height(t, c, r));
    // A triangle never rises above its highest corner. With the highest vertex at 3 ft, a lowest
    // sphere point at 3.5 skips the walks and one at 2.9 does not.
    return lowest > static_cast<double>(highest) + margin;
}

} // namespace

int32_t contact_shape_terrain(shape* s, dBodyID body, const float position[3], const float rotation[9],
                              const terrain* t)
{
    if (!s) return 0;
    // Must come first: the clearance test and the loop both read the world centres this writes.
    contact_shape_to_world(s, position, rotation);
    if (shape_clear_of_ground(t, s)) return 0;
    int32_t any = 0;
    for (int32_t i = 0; i < s->count; ++i) {
        const shape_sphere& sp = s->spheres[i];
        const float centre[3] = {sp.x, sp.y, sp.z};
        float point[3], normal[3], depth;
        if (!contact_sphere_terrain(t, centre, sp.radius, point, normal, &depth)) continue;
        any = 1;
        // Without a body the call is a pure test, and the touch is still reported.
        if (body)
            contact_joint(contact_make(point, normal, depth, sp.friction, sphere_kp, sphere_kd), body, nullptr,
                          nullptr);
    }
    return any;
}

int32_t contact_sphere_terrain_joint(const terrain* t, const float centre[3], float radius, float friction,
                                     dBodyID body)
{
    float point[3], normal[3], depth;
    if (!contact_sphere_terrain(t, centre, radius, point, normal, &depth)) return 0;
    if (body) contact_joint(contact_make(point, normal, depth, friction, sphere_kp, sphere_kd), body, nullptr, nullptr);
    return 1;
}

int32_t contact_sphere_terrain_fdir(const terrain* t, const float centre[3], float radius, float friction,
                                    float friction2, const float axis[3], dBodyID body)
{
    float point[3], normal[3], depth;
    if (!contact_sphere_terrain(t, centre, radius, point, normal, &depth)) return 0;
    if (!body) return 1;
    dContact c = contact_make(point, normal, depth, friction, sphere_kp, sphere_kd);
    // friction acts along the first direction and friction2 across it. With normal (0, 1, 0) and
    // axis (1, 0, 0) the first direction is (0, 0, -1), so friction works along the rolling path
    // and friction2 along the axle.
    c.surface.mode |= dContactMu2;
    c.surface.mu2 = friction2;
    float d[3];
    const float d2 = cross_into(normal, axis, d);
    // An axis parallel to the normal gives no direction; the joint is still made, with directions
    // chosen by ODE.
    if (d2 > 0.0f) {
        const float l = std::sqrt(d2);
        c.surface.mode |= dContactFDir1;
        for (int i = 0; i < 3; ++i) c.fdir1[i] = d[i] / l;
    }
    contact_joint(c, body, nullptr, nullptr);
    return 1;
}
