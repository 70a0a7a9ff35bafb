// The terrain-grooming rig.
#include "editor/grader.h"

#include <cmath>
#include <cstdlib>

#include "bike/contact.h"
#include "common/globals.h"
#include "world/ter.h"
#include "world/ter_shade.h"

// Simulates a wheeled rig of ODE bodies and lets its blade reshape the current terrain. A caller
// creates the rig, sets its speed, turns that into wheel velocities with grader_set_motors, and
// calls grader_step before the physics world steps. The step first gives the wheels their ground
// contacts, then works out the blade as a level segment ahead of the chassis and cuts, fills or
// smooths the grid points near it. Height changes pass through store, which guards the grid and
// marks the terrain modified; tile changes go through grader_paint_tile. grader_create leaves
// grader_active alone, while grader_destroy clears it when it points at the dying rig.
grader_rig* grader_active = nullptr;

static const float WHEEL_THIRD = 0.33333334f;

// Even i is the left side, odd i the right, and i / 2 picks the axle, spread evenly from z = -5 to
// z = 5. For i = 3, k is 1, so the wheel starts at (5, 1, -1.67). Create and reset both use this,
// so the hinge anchors match the reset positions.
static void wheel_start(int32_t i, float out[3])
{
    const int32_t k = i / 2;
    out[0] = (i & 1) ? 5.0f : -5.0f;
    out[1] = 1.0f;
    out[2] = ((float)k * WHEEL_THIRD - 0.5f) * 10.0f;
}

// An angle of 0 gives the identity rotation. Clearing both velocities matters on a reset, where
// the body may still be moving.
static void at_rest(dBodyID b, float x, float y, float z)
{
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, 0);
    dBodySetPosition(b, x, y, z);
    dBodySetRotation(b, r);
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
}

static void first_settings(grader_rig* r)
{
    r->speed = 0;
    r->blade_tilt = 0.5f;
    r->spare_a = 0.5f;
    r->spare_b = 0;
    r->blade_mode = 0;
}

grader_rig* grader_create()
{
    if (!world) return nullptr;
    grader_rig* r = (grader_rig*)calloc(1, sizeof(grader_rig));
    if (!r) return nullptr;
    dMass m;
    r->chassis = dBodyCreate(world);
    dMassSetBoxTotal(&m, 7.8125, 10, 5, 10);
    dBodySetMass(r->chassis, &m);
    at_rest(r->chassis, 0, 2, 0);
    for (int32_t i = 0; i < 8; i++) {
        float p[3];
        wheel_start(i, p);
        r->wheels[i] = dBodyCreate(world);
        dMassSetSphereTotal(&m, 1.25, 1.5);
        dBodySetMass(r->wheels[i], &m);
        at_rest(r->wheels[i], p[0], p[1], p[2]);
        // ODE stores a hinge's anchor and axis relative to the attached bodies, so the bodies must
        // be in place and the joint attached before either is set.
        r->hinges[i] = dJointCreateHinge(world, nullptr);
        dJointAttach(r->hinges[i], r->chassis, r->wheels[i]);
        dJointSetHingeAnchor(r->hinges[i], p[0], p[1], p[2]);
        dJointSetHingeAxis(r->hinges[i], 1, 0, 0);
    }
    first_settings(r);
    // Needs first_settings before it, because it reads speed. A target velocity of 0 with a large
    // force limit makes the motors hold the wheels still.
    grader_set_motors(r, 0);
    return r;
}

void grader_destroy(grader_rig* r)
{
    if (!r) return;
    // Destroying an ODE body only detaches its joints, so each hinge has to be destroyed
    // explicitly.
    for (int32_t i = 0; i < 8; i++) {
        dJointDestroy(r->hinges[i]);
        dBodyDestroy(r->wheels[i]);
    }
    dBodyDestroy(r->chassis);
    if (grader_active == r) grader_active = nullptr;
    free(r);
}

// The hinge motors keep the velocities they were last given; the cleared speed reaches them at the
// next grader_set_motors.
void grader_reset(grader_rig* r)
{
    at_rest(r->chassis, 0, 2, 0);
    for (int32_t i = 0; i < 8; i++) {
        float p[3];
        wheel_start(i, p);
        at_rest(r->wheels[i], p[0], p[1], p[2]);
    }
    first_settings(r);
}

// Moves the nine bodies by the same offset, so the hinges stay aligned and the solver has no error
// to pull back. Rotations and velocities are kept.
void grader_translate(grader_rig* r, float dx, float dy, float dz)
{
    dBodyID bodies[9] = {r->chassis};
    for (int32_t i = 0; i < 8; i++) bodies[i + 1] = r->wheels[i];
    for (dBodyID b : bodies) {
        const dReal* p = dBodyGetPosition(b);
        dBodySetPosition(b, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

grader_rig* grader_set_speed(grader_rig* r, float speed)
{
    r->speed = speed;
    return r;
}

// Odd wheels are the right side. With drive 3 and speed 1 the left wheels get 2 and the right ones
// 4, which turns the rig.
void grader_set_motors(grader_rig* r, float drive)
{
    for (int32_t i = 0; i < 8; i++) {
        dJointSetHingeParam(r->hinges[i], dParamVel, (i & 1) ? drive + r->speed : drive - r->speed);
        dJointSetHingeParam(r->hinges[i], dParamFMax, 10000);
    }
}

grader_rig* grader_set_spare_a(grader_rig* r, float value)
{
    r->spare_a = value;
    return r;
}

grader_rig* grader_set_spare_b(grader_rig* r, float value)
{
    r->spare_b = value;
    return r;
}

grader_rig* grader_set_blade_mode(grader_rig* r, int32_t mode)
{
    r->blade_mode = mode;
    return r;
}

dBodyID grader_chassis_body(const grader_rig* r) { return r ? r->chassis : nullptr; }

// ---- the ground ----

static int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Drops the write when the terrain is locked, the point is off the grid or the value is not
// finite. The height range only widens here: lowering the highest point leaves max_height as it
// was.
static void store(terrain* t, int32_t x, int32_t z, float v)
{
    const int32_t n = t->side;
    if (t->locked || x < 0 || z < 0 || x >= n || z >= n || !std::isfinite(v)) return;
    t->heights[(size_t)z * n + x] = v;
    t->modified = 1;
    if (v > t->max_height) t->max_height = v;
    if (v < t->min_height) t->min_height = v;
}

// Points off the grid read the nearest edge point, so averaging near the border needs no special
// case.
static float height(const terrain* t, int32_t x, int32_t z)
{
    const int32_t n = t->side;
    return t->heights[(size_t)clamp(z, 0, n - 1) * n + clamp(x, 0, n - 1)];
}

void grader_move_soil(terrain* t, int32_t x, int32_t z, const float push[2], float amount, int32_t skip_first)
{
    const int32_t n = t->side;
    // Only the signs of the push count, so a step goes one point along x or z, never diagonally.
    const int32_t sx = push[0] > 0 ? 1 : push[0] < 0 ? -1 : 0, sz = push[1] > 0 ? 1 : push[1] < 0 ? -1 : 0;
    if (x < 0 || z < 0 || x >= n || z >= n) return;
    bool skip = skip_first != 0;
    // Every step moves one grid step along the push: the walk is bounded by the grid's side.
    for (int32_t steps = 0; steps <= 2 * n; steps++) {
        const float here = height(t, x, z);
        // The lower of the neighbours along the push inside the grid (a tie goes to z); at the
        // grid's edge there is none and what is still carried leaves the field.
        int32_t nx = -1, nz = -1;
        float next = 0;
        if (sz != 0 && z + sz >= 0 && z + sz < n) {
            nx = x;
            nz = z + sz;
            next = height(t, nx, nz);
        }
        if (sx != 0 && x + sx >= 0 && x + sx < n && (nx < 0 || height(t, x + sx, z) < next)) {
            nx = x + sx;
            nz = z;
            next = height(t, nx, nz);
        }
        // Must come before the edge test: with no push nx is still -1, and the soil would be
        // dropped instead of stored.
        if (sx == 0 && sz == 0) { // no push: it stays where it is
            if (!skip) store(t, x, z, here + amount);
            return;
        }
        if (nx < 0) return;
        // The soil settles here if the slope down to the next point would be at most 0.5.
        if (!skip && (here + amount - next) / t->cell_size <= 0.5f) {
            store(t, x, z, here + amount);
            return;
        }
        if (!skip) {
            // Leaves just enough to reach that slope and carries the rest on. With cell size 1,
            // both heights 1 and amount 2, this point rises to 1.5 and 1.5 moves on.
            const float raised = next + 0.5f * t->cell_size;
            if (raised > here) {
                amount -= raised - here;
                store(t, x, z, raised);
            }
        }
        skip = false;
        x = nx;
        z = nz;
    }
}

// Each of the low four bits chooses between two corner types: set takes the byte at bits 8 to 15,
// clear the one at bits 16 to 23. The word 0x020105 gives 2, 1, 2, 1.
static void corner_types(int32_t word, int32_t out[4])
{
    const int32_t a = (word >> 16) & 0xff, b = (word >> 8) & 0xff;
    static const int32_t bits[4] = {8, 4, 2, 1};
    for (int32_t c = 0; c < 4; c++) out[c] = (word & bits[c]) ? b : a;
}

// The editor's corner fitting, kept apart: it fits also cells that already match, ignores the lock
// and leaves the modified flag alone.
static void tile_set_corners(terrain* t, int32_t cx, int32_t cz, int32_t type, int32_t mask)
{
    const int32_t cells = 1 << t->level;
    const int32_t tile = t->tilemap[(size_t)clamp(cz, 0, cells - 1) * cells + clamp(cx, 0, cells - 1)];
    int32_t have[4], want[4];
    corner_types(tile < t->tile_count ? t->tile_words[tile] : 0, have);
    static const int32_t bits[4] = {8, 4, 2, 1};
    for (int32_t c = 0; c < 4; c++) want[c] = (mask & bits[c]) ? type : have[c];
    // The first tile whose four corners match exactly wins. If none does, the cell keeps its tile.
    for (int32_t i = 0; i < t->tile_count && i < TILE_TYPES_MAX; i++) {
        int32_t got[4];
        corner_types(t->tile_words[i], got);
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != want[3]) continue;
        if (cx >= 0 && cz >= 0 && cx < cells && cz < cells) t->tilemap[(size_t)cz * cells + cx] = (uint8_t)i;
        return;
    }
}

void grader_paint_tile(terrain* t, int32_t x, int32_t z, int32_t type)
{
    const int32_t cells = 1 << t->level;
    const int32_t cx = x / 2, cz = z / 2;
    // A cell that already holds the tile returns early, so its neighbours are not fitted again.
    if (t->tilemap[(size_t)clamp(cz, 0, cells - 1) * cells + clamp(cx, 0, cells - 1)] == type) return;
    if (t->locked) return;
    if (cx >= 0 && cz >= 0 && cx < cells && cz < cells) t->tilemap[(size_t)cz * cells + cx] = (uint8_t)type;
    // Each entry is a neighbour's offset and the mask of its corners that touch the painted cell.
    // Bit 8 is low x and low z, 4 high x and low z, 2 low x and high z, 1 high x and high z; the
    // neighbour at (-1, 0) therefore gets 4 + 1 = 5.
    static const int32_t around[8][3] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5},
                                         {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
    for (const auto& a : around) tile_set_corners(t, cx + a[0], cz + a[1], type, a[2]);
}

void grader_step(grader_rig* r)
{
    terrain* t = current_terrain;
    if (!r || !t || !t->heights) return;
    for (dBodyID w : r->wheels) {
        const dReal* p = dBodyGetPosition(w);
        const float centre[3] = {(float)p[0], (float)p[1], (float)p[2]};
        dVector3 axis;
        dBodyVectorToWorld(w, -1, 0, 0, axis);
        const float fdir[3] = {(float)axis[0], (float)axis[1], (float)axis[2]};
        contact_sphere_terrain_fdir(t, centre, 1.0f, 1.0f, 0.25f, fdir, w);
    }
    dVector3 fwd, mid;
    dBodyVectorToWorld(r->chassis, 0, 0, -1, fwd);
    float f[3] = {(float)fwd[0], 0, (float)fwd[2]};
    float len = std::hypot(f[0], f[2]);
    if (!(len > 0)) return; // pointing straight up or down: the blade has no forward
    f[0] /= len;
    f[2] /= len;
    // Replacing the vertical part keeps the chassis pitch out of the blade's direction. Heading
    // along -z with a tilt of 0.5, f becomes about (0, 0.447, -0.894).
    f[1] = r->blade_tilt;
    len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f) v /= len;
    dBodyGetRelPointPos(r->chassis, 0, -2, 0, mid);
    const float centre[3] = {(float)mid[0] + 7 * f[0], (float)mid[1] + 7 * f[1], (float)mid[2] + 7 * f[2]};
    // The horizontal perpendicular of the heading, so both blade ends share one height and lie 12
    // apart.
    float side[2] = {-f[2], f[0]};
    const float sl = std::hypot(side[0], side[1]);
    side[0] /= sl;
    side[1] /= sl;
    const float a[3] = {centre[0] - 6 * side[0], centre[1], centre[2] - 6 * side[1]};
    const float b[3] = {centre[0] + 6 * side[0], centre[1], centre[2] + 6 * side[1]};

    const float K = t->double_cell, cell = t->cell_size;
    const int32_t n = t->side;
    // The blade's bounding box widened by K and clamped to the grid. A blade beyond the field
    // still leaves edge points in the range, which the distance tests below reject.
    const int32_t x0 = clamp((int32_t)std::floor((std::fmin(a[0], b[0]) - K) / cell), 0, n - 1);
    const int32_t x1 = clamp((int32_t)std::ceil((std::fmax(a[0], b[0]) + K) / cell), 0, n - 1);
    const int32_t z0 = clamp((int32_t)std::floor((std::fmin(a[2], b[2]) - K) / cell), 0, n - 1);
    const int32_t z1 = clamp((int32_t)std::ceil((std::fmax(a[2], b[2]) + K) / cell), 0, n - 1);
    bool acted = false;
    for (int32_t z = z0; z <= z1; z++)
        for (int32_t x = x0; x <= x1; x++) {
            const float px = (float)x * cell, pz = (float)z * cell;
            // The nearest point of the blade segment in the ground plane.
            const float ex = b[0] - a[0], ez = b[2] - a[2];
            float u = ((px - a[0]) * ex + (pz - a[2]) * ez) / (ex * ex + ez * ez);
            u = u < 0 ? 0 : u > 1 ? 1 : u;
            const float bx = a[0] + u * ex, bz = a[2] + u * ez, by = a[1];
            const float d = std::hypot(px - bx, pz - bz);
            const float h = height(t, x, z);
            if (r->blade_mode == 3) {
                if (!(d <= 0.5f)) continue;
                // The mean of a 21 by 21 block, 441 samples. It works in place, so points smoothed
                // earlier in the scan feed into later ones.
                float sum = 0;
                for (int32_t j = -10; j <= 10; j++)
                    for (int32_t i = -10; i <= 10; i++) sum += height(t, x + i, z + j);
                store(t, x, z, sum / 441.0f);
                acted = true;
            } else if (r->blade_mode == 2) {
                if (!(d <= 0.5f) || !(h < by)) continue;
                // Fill starts at the point itself and spreads any excess towards the blade line.
                const float push[2] = {bx - px, bz - pz};
                grader_move_soil(t, x, z, push, by - h, 0);
                grader_paint_tile(t, x, z, 0);
                acted = true;
            } else {
                if (!(d < K)) continue;
                // The cut is a circular trough of radius K whose bottom is at blade height. With K
                // = 2 and d = 1.2 the floor is 0.4 above the blade; d < K keeps the root real.
                const float floor_h = by + K - std::sqrt(K * K - d * d);
                if (!(h > floor_h)) continue;
                store(t, x, z, floor_h);
                grader_paint_tile(t, x, z, 0);
                if (r->blade_mode == 0) {
                    // The cut soil is pushed away from the blade line. Skipping the first point
                    // keeps it from refilling what was just cut.
                    const float push[2] = {px - bx, pz - bz};
                    grader_move_soil(t, x, z, push, h - floor_h, 1);
                }
                acted = true;
            }
        }
    if (acted) {
        ter_reshade_rect(t, x0, z0, x1, z1);
        t->height_version++;
    }
}
