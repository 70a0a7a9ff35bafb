// World contacts of a bike (ground and statues) and bike against bike.
#include "bike/bike_contacts.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_crash.h"
#include "bike/contact.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "services/mem.h"
#include "services/shp.h"
#include "world/statue.h"
#include "world/ter.h"

namespace {

// Tests a bike part by part against the ground, nearby statues and another bike, and turns the
// touches into crashes, an incident mark or contact timers. bike_world_contacts runs the ground
// pass first, then sends each candidate statue through bike_collide_object, which shares
// bike_collide_shape with the pair test. contact_timer links the passes: bike_pair_collide sets
// it, and while it is negative neither crash test here throws the rider. The merge lists are
// shared by all calls, so a list from statues_near holds only until the next query.
constexpr float upside_down_speed2 = 25.0f; // rider faster than 5 ft/s
constexpr float impact_speed2 = 400.0f;     // rider into an object faster than 20 ft/s
constexpr float pair_speed2 = 25.0f;        // a bike counts as moving in a pair from 5 ft/s
// The timers run at 128 to the second: 192 / 128 = 1.5. The sign carries the role, positive for a
// striker or a head-on, negative for a bike that was struck.
constexpr float head_on_timer = 192.0f;     // 1.5 s
constexpr float striker_timer = 256.0f;     // 2 s
constexpr float struck_timer = -640.0f;     // 5 s
constexpr float box_half = 6.0f;            // statue query box around the frame body
constexpr double reach_margin = 0.25;       // feet; the part tests round in 32-bit floats

const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

grow_array collision_lists[2]; // statue indices (i32), emptied at each use

// Squared speed, so the thresholds are squares too (20 x 20 = 400) and no root is taken.
float speed2(dBodyID body)
{
    const dReal* v = dBodyGetLinearVel(body);
    return static_cast<float>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

struct part {
    int32_t bit;
    int32_t body;
    // A pointer to member lets one loop walk the shapes of whichever bike it is given; a null
    // shape means the part is skipped.
    shape* bike::*field;
};

// The parts of bike_collide_shape after the wheels, in their order; the frame is part of the list.
const part body_parts[] = {
    {PART_FRAME, BODY_FRAME, &bike::frame_shape},
    {PART_FORK_UPPER, BODY_FORK_UPPER, &bike::fork_upper_shape},
    {PART_FORK_LOWER, BODY_FORK_LOWER, &bike::fork_lower_shape},
    {PART_SWINGARM, BODY_SWINGARM, &bike::swingarm_shape},
    {PART_RIDER, BODY_RIDER, &bike::rider_shape},
};

bool front_part(int32_t bit) { return bit == PART_FRONT_WHEEL || bit == PART_FORK_UPPER || bit == PART_FORK_LOWER; }

// Raise to n: x = max(x, n). Drive down to n: a struck bike's timer goes to n or below, unless it
// is positive (it struck someone itself).
void raise(float& x, float n) { x = x > n ? x : n; }
// With n = -640, a timer of 0 becomes -640, -700 stays -700 and 100 stays 100.
void drive_down(float& x, float n)
{
    if (!(x > 0.0f)) x = x < n ? x : n;
}

// The candidate statues near p: one cell's list itself, or the sorted union of the cells in the box.
const grow_array* statues_near(const float* p)
{
    // The query is a 12 ft square in x and z around the point; height plays no part.
    const int32_t x0 = track_statue_cell(p[0] - box_half), x1 = track_statue_cell(p[0] + box_half);
    const int32_t z0 = track_statue_cell(p[2] - box_half), z1 = track_statue_cell(p[2] + box_half);
    // When the whole box lies in one cell the grid's own list is returned without a copy, so
    // callers must only read it.
    if (x0 == x1 && z0 == z1) return &statue_grid[x0 + STATUE_GRID_SIDE * z0];
    for (grow_array& list : collision_lists) {
        if (list.element_size == 0) list.element_size = sizeof(int32_t); // grows on first use
        // Both lists start empty because the first merge reads list 0 as its previous result.
        list.count = 0;
    }
    int32_t dest = 0;
    for (int32_t cz = z0; cz <= z1; ++cz)
        for (int32_t cx = x0; cx <= x1; ++cx) {
            const grow_array& prev = collision_lists[dest];
            // The lists swap roles at each cell: the last result is read while the other list is
            // filled. Cells {3, 7} and {7, 9} give {3, 7} in list 1, then {3, 7, 9} in list 0.
            // This relies on each cell's list being in ascending order.
            dest ^= 1;
            grow_array& out = collision_lists[dest];
            out.count = 0;
            const grow_array& cell = statue_grid[cx + STATUE_GRID_SIDE * cz];
            const int32_t* a = static_cast<const int32_t*>(prev.data);
            const int32_t* c = static_cast<const int32_t*>(cell.data);
            int32_t i = 0, j = 0;
            while (i < prev.count && j < cell.count) {
                int32_t v;
                if (a[i] < c[j]) {
                    v = a[i++];
                } else if (c[j] < a[i]) {
                    v = c[j++];
                } else {
                    // An index in both lists is stored once and both cursors advance, so a statue
                    // spanning cells is not collided twice.
                    v = a[i++];
                    ++j;
                }
                vexa_array_push(&out, &v); // dropped when the list cannot grow
            }
            // One side is used up by now, so at most one of these two loops has anything to copy.
            for (; i < prev.count; ++i) vexa_array_push(&out, &a[i]);
            for (; j < cell.count; ++j) vexa_array_push(&out, &c[j]);
        }
    return &collision_lists[dest];
}

} // namespace

void bike_contacts_open()
{
    for (grow_array& list : collision_lists) {
        // Freeing first lets the lists be opened again without losing the old storage.
        std::free(list.data);
        mem_array_create(&list, sizeof(int32_t));
    }
}

void bike_contacts_close()
{
    for (grow_array& list : collision_lists) {
        std::free(list.data);
        // The reset drops the freed pointer, so a second close or a later query does not use it.
        list = grow_array{};
    }
}

void bike_body_pose(dBodyID body, float position[3], float rotation[9])
{
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);
    for (int i = 0; i < 3; ++i) {
        position[i] = static_cast<float>(p[i]);
        // ODE stores each rotation row as four values, the fourth being padding, so r[6] lands in
        // rotation[5].
        for (int k = 0; k < 3; ++k) rotation[3 * i + k] = static_cast<float>(r[4 * i + k]);
    }
}

int32_t bike_terrain_contacts(bike* b)
{
    const terrain* t = current_terrain;
    float traction = 1.0f;
    if (b->assist_flags & ASSIST_ARCADE) {
        const float lean = std::fabs(bike_body_lean_angle(b->bodies[BODY_FRAME]) / static_cast<float>(M_PI));
        // Arcade grip falls with lean and bottoms out at 45 degrees. A lean of pi/8 gives 0.125,
        // times 4 is 0.5, so traction is 0.8125; from pi/4 on it stays at 0.625.
        traction = 1.0f - 0.375f * std::fmin(1.0f, 4.0f * lean);
    }
    int32_t result = contact_wheel_ground(t, &b->front_wheel, traction);
    result |= contact_wheel_ground(t, &b->rear_wheel, traction);

    float pos[3], rot[9];
    int32_t touches = 0;
    for (const part& p : body_parts) {
        shape* s = b->*p.field;
        if (!s) continue;
        dBodyID body = b->bodies[p.body];
        bike_body_pose(body, pos, rot);
        if (!contact_shape_terrain(s, body, pos, rot, t)) continue;
        if (p.bit == PART_FRAME) {
            result = 1; // the frame on the ground is no incident
            continue;
        }
        touches = 1;
        if (p.bit == PART_RIDER) {
            const dReal* r = dBodyGetRotation(body);
            // r[5] is the height component of the body's up axis, below 0 when the rider is upside
            // down. A rider already crashed, or on a bike whose timer is negative, is not thrown.
            if (r[5] < 0 && speed2(body) > upside_down_speed2 && b->crash_counter <= 0 && b->contact_timer >= 0.0f)
                bike_throw_rider(b);
        }
    }
    // Only a zero incident is raised, so a value already set is kept.
    if (touches && b->incident == 0) b->incident = 1;
    return result | touches;
}

int32_t bike_remote_contacts(bike*) { return 0; }

int32_t bike_collide_shape(bike* b, shape* s, dBodyID body, const float position[3], const float rotation[9],
                           int32_t force_mode, int32_t skip_front)
{
    int32_t mask = 0;
    // The skip test comes first so that a left-out wheel makes no contact at all, rather than
    // merely missing from the mask.
    if (!skip_front && contact_shape_wheel(s, body, position, rotation, &b->front_wheel, force_mode))
        mask |= PART_FRONT_WHEEL;
    if (contact_shape_wheel(s, body, position, rotation, &b->rear_wheel, force_mode)) mask |= PART_REAR_WHEEL;
    float pos[3], rot[9];
    for (const part& p : body_parts) {
        shape* mine = b->*p.field;
        if (!mine || (skip_front && front_part(p.bit))) continue;
        bike_body_pose(b->bodies[p.body], pos, rot);
        if (contact_shape_pair(mine, b->bodies[p.body], pos, rot, s, body, position, rotation, force_mode))
            mask |= p.bit;
    }
    return mask;
}

int32_t bike_collide_object(bike* b, shape* s, dBodyID body, const float position[3], const float rotation[9])
{
    const int32_t mask = bike_collide_shape(b, s, body, position, rotation, 0, 0);
    // Other parts still make their contacts, but only a rider touch can lead to this crash.
    if ((mask & PART_RIDER) && b->crash_counter == 0) {
        const dReal* v = dBodyGetLinearVel(b->bodies[BODY_RIDER]);
        double rel[3] = {v[0], v[1], v[2]};
        if (body) {
            const dReal* o = dBodyGetLinearVel(body);
            // Speed is taken relative to a moving object: a rider at 15 ft/s meeting one coming at
            // 10 ft/s gives 25 x 25 = 625, over 400. A null body counts as standing still.
            for (int i = 0; i < 3; ++i) rel[i] -= o[i];
        }
        const double s2 = rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2];
        if (s2 > impact_speed2 && b->contact_timer >= 0.0f) bike_throw_rider(b);
    }
    return mask;
}

void bike_world_contacts(bike* b)
{
    bike_terrain_contacts(b);
    if (!current_terrain) return;
    const dReal* fp = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const float p[3] = {static_cast<float>(fp[0]), static_cast<float>(fp[1]), static_cast<float>(fp[2])};
    const grow_array* list = statues_near(p);
    const int32_t* index = static_cast<const int32_t*>(list->data);
    for (int32_t k = 0; k < list->count; ++k) {
        statue* s = track_statue(index[k]);
        if (!s || !s->shape) continue;
        // A statue with a non-zero facing_distance is collided unrotated, whatever its stored
        // orientation.
        const float* rot = s->facing_distance != 0.0f ? identity : s->orientation;
        if (bike_collide_object(b, s->shape, nullptr, s->position, rot)) s->hit_tick = race_clock.tick;
    }
}

bike_reach bike_pair_reach(const bike* b)
{
    const dReal* f = dBodyGetPosition(b->bodies[BODY_FRAME]);
    bike_reach r = {{f[0], f[1], f[2]}, 0.0};
    bool finite = true;
    auto hold = [&](dBodyID body, double reach) {
        const dReal* p = dBodyGetPosition(body);
        const double d[3] = {p[0] - f[0], p[1] - f[1], p[2] - f[2]};
        const double out = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + reach;
        // Checked separately because a NaN distance would fail the comparison below and leave the
        // radius looking valid.
        finite = finite && std::isfinite(out);
        if (out > r.radius) r.radius = out;
    };
    for (const bike_wheel* w : {&b->front_wheel, &b->rear_wheel})
        if (w->body) hold(w->body, w->ring_radius + w->tube_radius);
    if (b->front_wheel_shape) hold(b->bodies[BODY_FRONT_WHEEL], shp_radius(b->front_wheel_shape));
    if (b->rear_wheel_shape) hold(b->bodies[BODY_REAR_WHEEL], shp_radius(b->rear_wheel_shape));
    for (const part& p : body_parts)
        if (const shape* s = b->*p.field) hold(b->bodies[p.body], shp_radius(s));
    // A NaN radius makes bike_reaches_apart answer false, so a bad pose leads to the full tests
    // instead of being skipped.
    r.radius = finite ? r.radius + reach_margin : std::nan("");
    return r;
}

bool bike_reaches_apart(const bike_reach& a, const bike_reach& b)
{
    const double d[3] = {b.centre[0] - a.centre[0], b.centre[1] - a.centre[1], b.centre[2] - a.centre[2]};
    const double reach = a.radius + b.radius;
    // Radii of 4.25 each with centres 10 ft apart give 100 > 72.25, so apart; spheres that just
    // touch are not.
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > reach * reach; // false with a NaN anywhere
}

int32_t bike_pair_collide(bike* a, bike* b, int32_t online)
{
    const int32_t tick = race_clock.tick;
    // Read before the stamps at the end are written. If A and B touch first in a tick they get
    // joints, and a later test of B against C in that tick uses forces.
    const int32_t force_mode = (a->pair_tick == tick || b->pair_tick == tick) ? 1 : 0;
    struct a_part {
        shape* bike::*field;
        int32_t body;
        bool skip_when_online;
        // The bit this part adds to front when it touches; 0 for parts that do not make a the
        // striker.
        int32_t front_flag;
    };
    const a_part parts[] = {
        {&bike::front_wheel_shape, BODY_FRONT_WHEEL, false, PART_FRONT_WHEEL},
        {&bike::rear_wheel_shape, BODY_REAR_WHEEL, true, 0},
        {&bike::frame_shape, BODY_FRAME, true, 0},
        {&bike::fork_upper_shape, BODY_FORK_UPPER, false, 0},
        {&bike::fork_lower_shape, BODY_FORK_LOWER, false, PART_FORK_LOWER},
        {&bike::swingarm_shape, BODY_SWINGARM, true, 0},
        {&bike::rider_shape, BODY_RIDER, true, 0},
    };
    int32_t hits = 0, front = 0;
    float pos[3], rot[9];
    const bike_reach all_of_b = bike_pair_reach(b);
    for (const a_part& p : parts) {
        shape* s = a->*p.field;
        if (!s) continue;
        dBodyID body = a->bodies[p.body];
        const dReal* at = dBodyGetPosition(body);
        const bike_reach mine = {{at[0], at[1], at[2]}, shp_radius(s) + reach_margin};
        // A cheap sphere test against the whole of b spares the separate tests of its parts.
        if (bike_reaches_apart(mine, all_of_b)) continue; // touches none of b's parts
        bike_body_pose(body, pos, rot);
        const int32_t mask = bike_collide_shape(b, s, body, pos, rot, force_mode, p.skip_when_online && online);
        hits |= mask;
        if (mask) front |= p.front_flag;
    }
    // Without a touch, timers, stamps and followed lines stay as they were, which is why a caller
    // may skip pairs whose reaches are apart.
    if (hits == 0) return 0;

    const bool a_moving = speed2(a->bodies[BODY_FRAME]) >= pair_speed2;
    const bool b_moving = speed2(b->bodies[BODY_FRAME]) >= pair_speed2;
    const int32_t b_front = hits & (PART_FRONT_WHEEL | PART_FORK_LOWER);
    // The masks must share a bit, such as front wheel on both sides. The branches are exclusive,
    // so one call applies a single outcome.
    if (front & b_front) { // head-on
        if (a_moving) raise(a->contact_timer, head_on_timer);
        if (b_moving) raise(b->contact_timer, head_on_timer);
    } else if (front) { // a struck b
        if (a_moving) raise(a->contact_timer, striker_timer);
        // The struck bike's timer changes whatever its speed; the striker's rises only if it is
        // moving.
        drive_down(b->contact_timer, struck_timer);
    } else if (b_front) { // b struck a
        if (b_moving) raise(b->contact_timer, striker_timer);
        drive_down(a->contact_timer, struck_timer);
    }
    a->pair_tick = tick;
    b->pair_tick = tick;
    for (int i = 0; i < 4; ++i) a->followed_lines[i] = b->followed_lines[i] = 0;
    return hits;
}
