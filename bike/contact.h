// contact_: the game's own contacts turned into ODE contact joints in contact_group (common/globals.h)
// for one world step: tyres and sphere sets against the ground, spheres against spheres (or, in force
// mode, spring-damper forces on the bodies instead of joints). The race tick empties the group after
// the step. Rotations are row-major 3 x 3 (row k dotted with a local point gives world component k).
#pragma once
#include <cstdint>
#include <ode/ode.h>

struct terrain;
struct shape;
struct shape_sphere;
struct bike_wheel;

// Every contact joint's surface mode: friction pyramid in both directions, soft ERP and CFM.
inline constexpr int contact_base_mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftERP | dContactSoftCFM;

// ERP and CFM of spring kp and damper kd over one tick: h kp / (h kp + kd) and 1 / (h kp + kd),
// h = tick_seconds, in 32-bit floats.
void contact_erp_cfm(float kp, float kd, float* erp, float* cfm);
// A contact joint in contact_group attached to body1 and body2 (either may be null: the static world),
// with feedback when given. A contact with a non-finite number anywhere is dropped: null, no joint.
dJointID contact_joint(const dContact& contact, dBodyID body1, dBodyID body2, dJointFeedback* feedback);
// A zeroed contact of the base mode at point with normal and depth, friction mu, and the ERP and CFM
// of spring kp and damper kd.
dContact contact_make(const float* point, const float* normal, float depth, float mu, float kp, float kd);

// A tyre's or sphere's contact with another sphere: point, velocity of the first body there (zeros
// without one), normal from the tyre toward the other sphere, depth, and a zeroed feedback record.
struct contact_record {
    float point[3];
    float velocity[3];
    float normal[3];
    float depth;
    dJointFeedback feedback;
};

// ---- against the ground ----
// The tile type under a world point (its tile-map cell, clamped to the map).
int32_t contact_tile(const terrain* t, const float point[3]);
// The tile's friction coefficient at squared sliding speed speed2 (its curve, interpolated in squared speed).
float contact_friction(const terrain* t, int32_t tile, float speed2);
// The tile's rolling-resistance pair (a, b) at ground speed (its curve, interpolated linearly).
void contact_rolling(const terrain* t, int32_t tile, float speed, float* a, float* b);
// The tyre's spring and damper at penetration fraction x (depth / tube radius, at most 1).
void contact_tyre_spring(float x, float* kp, float* kd);
// Deepest ground contact of the tyre: 1 with point, unit normal (out of the ground) and depth; 0 with
// the outputs untouched. No joint.
int32_t contact_torus_terrain(const terrain* t, const bike_wheel* wheel, float point[3], float normal[3], float* depth);
// The tyre's contact joint (with feedback into the wheel's record) and rolling resistance: 1 and the
// wheel's contact fields set, else 0 with depth = 0 and the other fields as they were.
int32_t contact_wheel_ground(const terrain* t, bike_wheel* wheel, float traction);
// Deepest ground contact of the sphere, as contact_torus_terrain. Also used by the dab support.
int32_t contact_sphere_terrain(const terrain* t, const float centre[3], float radius, float point[3], float normal[3],
                               float* depth);
// Moves the shape copy's spheres into the world at the pose, then meets each with the ground: 1 when any
// touches; with a body, one joint per touching sphere (its friction, kp 2500, kd 250).
int32_t contact_shape_terrain(shape* s, dBodyID body, const float position[3], const float rotation[9],
                              const terrain* t);
// One sphere against the ground, as one sphere of contact_shape_terrain.
int32_t contact_sphere_terrain_joint(const terrain* t, const float centre[3], float radius, float friction,
                                     dBodyID body);
// As contact_sphere_terrain_joint with a second friction, and the first friction direction along
// normal x axis when that is not zero (the grooming rig's wheels).
int32_t contact_sphere_terrain_fdir(const terrain* t, const float centre[3], float radius, float friction,
                                    float friction2, const float axis[3], dBodyID body);

// ---- between bodies ----
// Sphere a (on body a or null) against sphere b: 1 when they overlap. With no body on either side only
// tests. Else a joint (force_mode 0: body b first, normal from a toward b) or penalty forces (force_mode
// != 0, at most 1000 lb, only on enabled bodies); the record, when given, gets the contact. Spheres with
// one centre give nothing (no normal): 0.
int32_t contact_sphere_pair(const shape_sphere* a, dBodyID body_a, const shape_sphere* b, dBodyID body_b,
                            int32_t force_mode, contact_record* record);
// Every sphere of A against every sphere of B at their poses, after a bounding-sphere test: 1 on any overlap.
int32_t contact_shape_pair(shape* A, dBodyID body_a, const float position_a[3], const float rotation_a[9], shape* B,
                           dBodyID body_b, const float position_b[3], const float rotation_b[9], int32_t force_mode);
// Every sphere of the shape against the wheel's tyre (a sphere on the ring nearest it). When the tyre
// has no ground contact this tick, the deepest such contact becomes its contact fields. 1 on any touch.
int32_t contact_shape_wheel(shape* s, dBodyID body, const float position[3], const float rotation[9], bike_wheel* wheel,
                            int32_t force_mode);

// Moves the shape copy's spheres to rotation x (the cached shape's centre) + position; a shape that is
// not a copy is left alone.
void contact_shape_to_world(shape* s, const float position[3], const float rotation[9]);
