// Contacts between bodies: sphere against sphere as a joint or as a penalty force, sphere sets against
// sphere sets, and sphere sets against a tyre.
#include "bike/contact.h"

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/geom.h"
#include "services/shp.h"

namespace {

// Finds overlapping spheres and answers each overlap with a soft contact joint or with two
// opposite spring-damper forces. The shape loops first reject by bounding sphere, then move the
// spheres into the world and run the pair test on each combination. A tyre takes part as a
// temporary sphere placed on its ring. The tyre loop writes the wheel's contact only when its
// depth is zero, so the wheel's ground contact has to be worked out earlier in the same tick.
constexpr float max_penalty = 1000.0f; // pounds
constexpr float tyre_friction = 1.0f;
// Spring and damping equal what contact_tyre_spring gives at full penetration. The pair test takes
// the lower of two values, so they act as upper limits.
constexpr float tyre_spring = 25000.0f;
constexpr float tyre_damping = 2500.0f;

// A null body is the static world and has zero velocity.
void point_velocity(dBodyID body, const float* p, double* out)
{
    if (!body) {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    dVector3 v;
    dBodyGetPointVel(body, p[0], p[1], p[2], v);
    for (int i = 0; i < 3; ++i) out[i] = v[i];
}

float dist2(const float* a, const dReal* b)
{
    const float d[3] = {static_cast<float>(b[0]) - a[0], static_cast<float>(b[1]) - a[1],
                        static_cast<float>(b[2]) - a[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

} // namespace

int32_t contact_sphere_pair(const shape_sphere* a, dBodyID body_a, const shape_sphere* b, dBodyID body_b,
                            int32_t force_mode, contact_record* record)
{
    const float d[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
    const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float reach = a->radius + b->radius;
    // Comparing squares leaves the root for real overlaps. Spheres that just touch do not count.
    if (!(reach * reach > d2)) return 0; // apart (or NaN)
    // A plain test ends here, before the record is written, so a caller without bodies must not
    // read it.
    if (!body_a && !body_b) return 1;
    const float dist = std::sqrt(d2);
    if (!(dist > 0.0f)) return 0; // one centre: no normal to push along
    const float n[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
    const float depth = reach - dist;
    // Puts the point midway through the overlap. With both radii 1 and centres 1.5 apart, depth is
    // 0.5 and k = 0.75 / 1.5 = 0.5, so the point lies 0.75 from a, between the surfaces at 0.5 and
    // 1.
    const float k = (a->radius - depth / 2) / dist;
    const float point[3] = {a->x + d[0] * k, a->y + d[1] * k, a->z + d[2] * k};
    if (record) {
        double v[3];
        point_velocity(body_a, point, v);
        for (int i = 0; i < 3; ++i) {
            record->point[i] = point[i];
            record->velocity[i] = static_cast<float>(v[i]);
            record->normal[i] = n[i];
        }
        record->depth = depth;
        std::memset(&record->feedback, 0, sizeof record->feedback);
    }
    // The lower figure of the two spheres wins for friction, spring and damping, each on its own.
    const float friction = a->friction < b->friction ? a->friction : b->friction;
    const float kp = a->spring < b->spring ? a->spring : b->spring;
    const float kd = a->damping < b->damping ? a->damping : b->damping;
    if (force_mode == 0) {
        contact_joint(contact_make(point, n, depth, friction, kp, kd), body_b, body_a, nullptr);
        return 1;
    }
    double va[3], vb[3];
    point_velocity(body_a, point, va);
    point_velocity(body_b, point, vb);
    // Positive while the bodies approach along the normal, so damping then adds to the spring.
    const double closing = (va[0] - vb[0]) * n[0] + (va[1] - vb[1]) * n[1] + (va[2] - vb[2]) * n[2];
    float F = static_cast<float>(kd * closing + kp * depth);
    if (!std::isfinite(F)) return 1; // nothing non-finite reaches the bodies
    // With kp 1000, depth 0.1, kd 100 and closing speed 2 the force is 200 + 100 = 300 lb. Bodies
    // parting fast can make it negative, a pull, which is limited the same way.
    F = F < -max_penalty ? -max_penalty : (F > max_penalty ? max_penalty : F);
    if (body_b && dBodyIsEnabled(body_b))
        dBodyAddForceAtPos(body_b, F * n[0], F * n[1], F * n[2], point[0], point[1], point[2]);
    // Equal and opposite to the force on b and at the same point, so the pair adds no net momentum
    // when both are enabled.
    if (body_a && dBodyIsEnabled(body_a))
        dBodyAddForceAtPos(body_a, -F * n[0], -F * n[1], -F * n[2], point[0], point[1], point[2]);
    return 1;
}

int32_t contact_shape_pair(shape* A, dBodyID body_a, const float position_a[3], const float rotation_a[9], shape* B,
                           dBodyID body_b, const float position_b[3], const float rotation_b[9], int32_t force_mode)
{
    if (!A || !B) return 0;
    const float d[3] = {position_b[0] - position_a[0], position_b[1] - position_a[1], position_b[2] - position_a[2]};
    const float reach = shp_radius(A) + shp_radius(B);
    // Measured between the two positions, so each shape's radius has to reach all its spheres from
    // its own origin.
    if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach)) return 0;
    contact_shape_to_world(A, position_a, rotation_a);
    contact_shape_to_world(B, position_b, rotation_b);
    int32_t any = 0;
    // Every pair runs even after a hit, because each call also makes its own joint or force.
    for (int32_t i = 0; i < A->count; ++i)
        for (int32_t j = 0; j < B->count; ++j)
            any |= contact_sphere_pair(&A->spheres[i], body_a, &B->spheres[j], body_b, force_mode, nullptr);
    return any;
}

int32_t contact_shape_wheel(shape* s, dBodyID body, const float position[3], const float rotation[9], bike_wheel* wheel,
                            int32_t force_mode)
{
    if (!s || !wheel->body) return 0;
    const dReal* P = dBodyGetPosition(wheel->body);
    const float R = wheel->ring_radius, r = wheel->tube_radius;
    const float reach = r + R + shp_radius(s);
    if (!(dist2(position, P) < reach * reach)) return 0;
    dVector3 tip;
    dBodyGetRelPointPos(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], tip);
    const float c[3] = {static_cast<float>(P[0]), static_cast<float>(P[1]), static_cast<float>(P[2])};
    const float a[3] = {static_cast<float>(tip[0] - P[0]), static_cast<float>(tip[1] - P[1]),
                        static_cast<float>(tip[2] - P[2])};
    contact_shape_to_world(s, position, rotation);
    int32_t any = 0;
    float best = 0.0f;
    contact_record kept, record;
    for (int32_t i = 0; i < s->count; ++i) {
        const shape_sphere& other = s->spheres[i];
        const float centre[3] = {other.x, other.y, other.z};
        float on_ring[3];
        geom_closest_on_circle(on_ring, c, a, R, centre);
        const shape_sphere tyre = {on_ring[0], on_ring[1], on_ring[2], r, tyre_friction, tyre_spring, tyre_damping};
        // The tyre goes first, so the record's normal points away from it and the velocity is the
        // tyre's own.
        if (!contact_sphere_pair(&tyre, wheel->body, &other, body, force_mode, &record)) continue;
        any = 1;
        // kept is filled only here, and read below only when best has risen above zero.
        if (record.depth > best) {
            best = record.depth;
            kept = record;
        }
    }
    // A tyre off the ground takes the other object as its ground this tick.
    if (best > 0.0f && wheel->depth == 0.0f) {
        std::memcpy(wheel->contact_point, kept.point, sizeof kept.point);
        std::memcpy(wheel->contact_velocity, kept.velocity, sizeof kept.velocity);
        std::memcpy(wheel->contact_normal, kept.normal, sizeof kept.normal);
        wheel->depth = kept.depth;
        // These are zeros, since pair joints are made without feedback. Copying them clears what
        // an earlier ground joint left.
        wheel->feedback = kept.feedback;
    }
    return any;
}
