// Crash, thrown rider and recovery.
#include "bike/bike_crash.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_suspension.h"
#include "bike/bike_vec.h"
#include "bike/contact.h"
#include "bike/rider_pose.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "world/ter.h"

using namespace bike_vec;

// Attaching the joint to nothing leaves the object in place without effect, so
// bike_attach_rider_joint can use the same one later. The foot positions must be filled before the
// two velocities, because each velocity is the rider body's at that foot's own point.
void bike_throw_rider(bike* b)
{
    dBodyID rider = b->bodies[BODY_RIDER];
    if (b->joints[JOINT_RIDER]) dJointAttach(b->joints[JOINT_RIDER], nullptr, nullptr);
    rider_pose_legs(b, b->thrown_pos_a, nullptr, b->thrown_pos_b, nullptr);
    store(b->thrown_vel_a, point_vel(rider, load(b->thrown_pos_a)));
    store(b->thrown_vel_b, point_vel(rider, load(b->thrown_pos_b)));
    b->crash_counter = BIKE_CRASH_TICKS;
}

// Position and rotation have to be set before the joint is attached: the hinge stores its anchor
// relative to both bodies as they stand, so attaching first would keep the crash offset.
void bike_reattach_rider(bike* b)
{
    const bike_model& m = b->model;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    dVector3 seat;
    dBodyGetRelPointPos(frame, m.rider_pos[0] - m.frame_pos[0], m.rider_pos[1] - m.frame_pos[1],
                        m.rider_pos[2] - m.frame_pos[2], seat);
    dBodySetPosition(rider, seat[0], seat[1], seat[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    // The joint's anchor and axes are taken from the frame where it stands now.
    bike_attach_rider_joint(b);
}

void bike_attach_rider_joint(bike* b)
{
    const bike_model& m = b->model;
    dBodyID frame = b->bodies[BODY_FRAME];
    dJointID j = b->joints[JOINT_RIDER];
    dJointAttach(j, b->bodies[BODY_RIDER], frame);
    dVector3 anchor, axis1, axis2;
    // Model coordinates become frame-body coordinates by subtracting frame_pos. The long lever
    // makes the rider's swing about axis 2 almost a straight up-and-down travel: 0.01 rad at 50 ft
    // is about 0.5 ft.
    dBodyGetRelPointPos(frame, 0 - m.frame_pos[0], m.rider_pos[1] - m.frame_pos[1], -50 - m.frame_pos[2], anchor);
    dBodyVectorToWorld(frame, 0, 1, 1, axis1);
    dBodyVectorToWorld(frame, 1, 0, 0, axis2);
    dJointSetHinge2Anchor(j, anchor[0], anchor[1], anchor[2]);
    dJointSetHinge2Axes(j, axis1, axis2);
    dJointSetHinge2Param(j, dParamLoStop, 0);
    dJointSetHinge2Param(j, dParamHiStop, 0);
}

void bike_check_ejection(bike* b)
{
    if (b->crash_counter != 0) return;
    dBodyID rider = b->bodies[BODY_RIDER], frame = b->bodies[BODY_FRAME];
    const v3 p = position(rider);
    const v3 vr = linear_vel(rider);
    // The frame's velocity is taken at the rider's position, so a spinning frame counts as well as
    // a moving one.
    const v3 u = vr - point_vel(frame, p);
    if (length2(u) > 961.0f && b->contact_timer >= 0) {
        bike_throw_rider(b);
        return;
    }
    // Average acceleration over four ticks, plus 32 upward so that free fall reads zero and rest
    // reads 1 g. With a tick of 1/128 s the factor is 32, so an upward change of 42 ft/s gives 42
    // * 32 + 32 = 1376, exactly the limit, whose square is tested below.
    const v3 g = (vr - load(b->rider_vel_ring[race_clock.tick & 3])) * (0.25f / tick_seconds) + v3{0, 32, 0};
    if (length2(g) > 1893376.0f && b->crash_counter <= 0 && b->contact_timer >= 0) bike_throw_rider(b);
}

// The counter stands still while the rider moves at 2 ft/s or more and drops by one per call below
// that. Once it has left 512, recovery runs on each call, even if the rider speeds up again and
// the count pauses.
void bike_crash_branch(bike* b)
{
    if (b->crash_counter <= 0) return;
    const bike_model& m = b->model;
    dBodyID rider = b->bodies[BODY_RIDER], fork = b->bodies[BODY_FORK_UPPER], frame = b->bodies[BODY_FRAME];
    if (length2(linear_vel(rider)) >= 4.0f) {
        const float reach = 0.875f * (m.upper_arm_length + m.forearm_length);
        bike_point_spring(rider, m.shoulder_left, fork, m.grip_left, reach);
        bike_point_spring(rider, m.shoulder_right, fork, m.grip_right, reach);
        // This extra hip-to-bar spring works only until the first count-down step, since the
        // counter does not return to 512 without a new throw.
        if (b->crash_counter == BIKE_CRASH_TICKS) {
            const float hip[3] = {0, m.hip_right[1], m.hip_right[2]};
            const float bar[3] = {0, m.grip_right[1], m.grip_right[2] + 10};
            bike_point_spring(rider, hip, fork, bar, 8);
        }
        if (b->rider_shape) {
            float rp[3], rr[9], op[3], orot[9];
            bike_body_pose(rider, rp, rr);
            if (b->frame_shape) {
                bike_body_pose(frame, op, orot);
                contact_shape_pair(b->rider_shape, rider, rp, rr, b->frame_shape, frame, op, orot, 0);
            }
            if (b->fork_upper_shape) {
                bike_body_pose(fork, op, orot);
                contact_shape_pair(b->rider_shape, rider, rp, rr, b->fork_upper_shape, fork, op, orot, 0);
            }
        }
    } else {
        b->crash_counter -= 1;
    }
    if (b->crash_counter < BIKE_CRASH_TICKS) bike_crash_recovery(b);
    // Recovery has just run with zero slack, so the jump to the seat comes after the last pull.
    if (b->crash_counter == 0) bike_reattach_rider(b);
}

void bike_crash_recovery(bike* b)
{
    const bike_model& m = b->model;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    // The slack shrinks with the counter: 5 at 512, 2.5 at 320, and 0 from 128 down.
    const float slack = 5.0f * clampf(float(b->crash_counter - 128) / 384.0f, 0, 1);
    const v3 Q = load(m.rider_pos) - load(m.frame_pos);
    // Each pair of points coincides when the rider sits at Q with the frame's rotation. Three
    // points not in one line are needed to pull the rotation into place as well as the position.
    const v3 offsets[3] = {{0, 0, 0}, {-5, 10, 0}, {5, 10, 0}};
    for (const v3& o : offsets) {
        float a[3], r[3];
        store(a, Q + o);
        store(r, o);
        bike_point_spring(frame, a, rider, r, slack);
    }
    if (b->crash_counter <= 319) {
        const float lean = bike_body_lean_angle(frame);
        const float* peg = lean < 0 ? m.foot_left : m.foot_right;
        float* pos = lean < 0 ? b->thrown_pos_a : b->thrown_pos_b;
        float* vel = lean < 0 ? b->thrown_vel_a : b->thrown_vel_b;
        const v3 target = world_point(frame, {peg[0], peg[1] + 3, peg[2] + 1});
        const v3 d = target - load(pos);
        if (length2(d) > 0) {
            // Beyond 1/32 ft the foot moves at a steady 4 ft/s. Closer in, the speed is 128 times
            // the distance, so at 1/64 ft it is 2 ft/s, which a 1/128 s tick covers exactly.
            v3 e = d * 32.0f;
            const float l = length(e);
            if (l > 1) e = e * (1.0f / l);
            store(vel, e * 4.0f);
        }
    }
}

void rider_thrown_distance(dBodyID body, const float anchor[3], float distance, float point[3], float velocity[3])
{
    const v3 A = load(anchor);
    const v3 e = load(point) - A;
    const float e2 = length2(e);
    // Written as negated tests so that a NaN distance also leaves the foot alone; the second test
    // keeps the division below from a zero length.
    if (!(e2 >= distance * distance) || !(e2 > 0)) return;
    const v3 n = e * (1.0f / std::sqrt(e2));
    store(point, A + n * distance);
    const v3 w = point_vel(body, A);
    const v3 v = load(velocity);
    store(velocity, v - n * dot(v, n) + n * dot(w, n));
}

void rider_thrown_plane(dBodyID body, const float plane_point[3], const float normal[3], float point[3],
                        float velocity[3])
{
    const v3 n = load(normal);
    const float s = dot(load(point) - load(plane_point), n);
    if (!(s < 0)) return;
    // The normal must have unit length. With s = -0.5 the point moves 0.5 along the normal, back
    // onto the plane.
    const v3 p = load(point) - n * s;
    store(point, p);
    const v3 w = point_vel(body, p);
    const v3 v = load(velocity);
    store(velocity, v - n * dot(v, n) + n * dot(w, n));
}

void rider_thrown_step(bike* b)
{
    const float dt = tick_seconds;
    // The decay comes before the crash test, so it also runs while riding. bike_dab_support adds 8
    // per second against these 4, so a held dab still rises.
    b->dab_factor = std::fmax(0.0f, b->dab_factor - 4 * dt);
    if (b->crash_counter <= 0) return;
    const bike_model& m = b->model;
    dBodyID rider = b->bodies[BODY_RIDER];
    for (int k = 0; k < 3; ++k) {
        b->thrown_pos_a[k] += b->thrown_vel_a[k] * dt;
        b->thrown_pos_b[k] += b->thrown_vel_b[k] * dt;
    }
    float hA[3], hB[3], n[3], Pp[3];
    store(hA, world_point(rider, load(m.hip_left)));
    store(hB, world_point(rider, load(m.hip_right)));
    const float reach = m.thigh_length + m.shin_length;
    store(n, world_vector(rider, {0, -1, 0}));
    // The plane lies one unit below the left hip along the rider's own down axis and serves both
    // feet, so neither swings up past the hips.
    store(Pp, load(hA) + load(n));
    float* feet[2][3] = {{b->thrown_pos_a, b->thrown_vel_a, hA}, {b->thrown_pos_b, b->thrown_vel_b, hB}};
    for (auto& foot : feet) {
        float* p = foot[0];
        float* v = foot[1];
        v[1] -= 32 * dt;
        const float g = (current_terrain ? ter_height_at(current_terrain, p[0], p[2]) : 0.0f) + 0.25f;
        if (p[1] < g) {
            p[1] = g;
            v[0] = v[1] = v[2] = 0;
        }
        for (int k = 0; k < 3; ++k) v[k] *= 0.9375f;
        // The leg limits follow the ground test, so they have the last word on position and can
        // give a foot stopped on the ground speed again.
        rider_thrown_distance(rider, foot[2], reach, p, v);
        rider_thrown_plane(rider, Pp, n, p, v);
    }
}
