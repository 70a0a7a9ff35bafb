// The bike step: the order of the per-tick dynamics, the drift correction and the rider velocity ring.
#include "bike/bike_step.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bike/bike.h"
#include "bike/bike_crash.h"
#include "bike/bike_dab.h"
#include "bike/bike_drivetrain.h"
#include "bike/bike_steer.h"
#include "bike/bike_suspension.h"
#include "bike/bike_vec.h"
#include "common/race_state.h"
#include "platform/vexa.h"

using namespace bike_vec;

namespace {

bool finite_n(const dReal* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}

// Only the frame is kept; bike_reset_to_safe_pose places the other bodies from their rest offsets.
// Call it only after bike_bodies_finite has passed, or the fallback pose itself is spoiled.
void remember_safe_pose(bike* b)
{
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const dReal* q = dBodyGetQuaternion(b->bodies[BODY_FRAME]);
    for (int k = 0; k < 3; ++k) b->safe_frame_pos[k] = float(p[k]);
    for (int k = 0; k < 4; ++k) b->safe_frame_quat[k] = float(q[k]);
}

} // namespace

int32_t bike_bodies_finite(const bike* b)
{
    for (dBodyID body : b->bodies) {
        // Twelve numbers because ODE stores a rotation as three rows of four.
        if (!finite_n(dBodyGetPosition(body), 3) || !finite_n(dBodyGetRotation(body), 12) ||
            !finite_n(dBodyGetLinearVel(body), 3) || !finite_n(dBodyGetAngularVel(body), 3))
            return 0;
    }
    return 1;
}

void bike_reset_to_safe_pose(bike* b)
{
    const bike_model& m = b->model;
    dQuaternion q = {b->safe_frame_quat[0], b->safe_frame_quat[1], b->safe_frame_quat[2], b->safe_frame_quat[3]};
    const float n = std::sqrt(float(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]));
    // Written as a negation so that a NaN length also falls back to the identity, as an all-zero
    // quaternion does.
    if (!(n > 0.5f)) {
        q[0] = 1, q[1] = q[2] = q[3] = 0;
    }
    dMatrix3 R;
    dQtoR(q, R);
    const v3 origin = load(b->safe_frame_pos);
    for (int32_t i = 0; i < BIKE_BODIES; ++i) {
        // The rest offset from the frame, turned by R below. Every body gets the same R, so the
        // joints line up again as in the rest pose.
        const v3 rel = load(bike_rest_position(m, i)) - load(m.frame_pos);
        dVector3 w;
        const dReal r[3] = {rel.x, rel.y, rel.z};
        dMultiply0_331(w, R, r);
        dBodyID body = b->bodies[i];
        dBodySetPosition(body, origin.x + w[0], origin.y + w[1], origin.z + w[2]);
        dBodySetRotation(body, R);
        dBodySetLinearVel(body, 0, 0, 0);
        dBodySetAngularVel(body, 0, 0, 0);
        // Forces already gathered would otherwise act on the restored pose in the next world step.
        dBodySetForce(body, 0, 0, 0);
        dBodySetTorque(body, 0, 0, 0);
    }
    bike_reattach_rider(b);
    b->crash_counter = 0;
    b->engine_speed = 0;
    b->clutch_angle = 0;
    b->contact_timer = 0;
    b->landing_damping_scale = 1;
    std::memset(b->rider_vel_ring, 0, sizeof b->rider_vel_ring);
    // bike_step goes on with the same tick after a reset, and bike_joint_drift_correction would
    // otherwise apply feedback belonging to the broken pose.
    std::memset(b->joint_feedback, 0, sizeof b->joint_feedback);
    for (bike_wheel* w : {&b->front_wheel, &b->rear_wheel}) {
        w->depth = 0;
        std::memset(w->contact_velocity, 0, sizeof w->contact_velocity);
    }
    for (int k = 0; k < 3; ++k) b->thrown_pos_a[k] = b->thrown_pos_b[k] = b->thrown_vel_a[k] = b->thrown_vel_b[k] = 0;
    if (!std::isfinite(b->dab_factor)) b->dab_factor = 0;
}

// A joint pushes its two bodies with equal and opposite forces, so over the bike the sums should
// be zero. If f1 is (0, 100, 0) and f2 is (0, -99, 0), the leftover (0, 1, 0) is taken off the
// frame. Moments are summed about the frame's position, where the correction is applied.
void bike_joint_drift_correction(bike* b)
{
    if (!(race_clock.tick > 1) || b->crash_counter > 0) return;
    const v3 O = position(b->bodies[BODY_FRAME]);
    v3 F = {0, 0, 0}, T = {0, 0, 0};
    for (int32_t i = 0; i < BIKE_JOINTS; ++i) {
        dJointID j = b->joints[i];
        dBodyID b1 = j ? dJointGetBody(j, 0) : nullptr, b2 = j ? dJointGetBody(j, 1) : nullptr;
        // A joint to the static world passes its reaction outside the bike, so the sums need not
        // cancel; nothing has been applied yet at this point.
        if (!b1 || !b2) return;
        const dJointFeedback& fb = b->joint_feedback[i];
        const v3 f1 = load(fb.f1), t1 = load(fb.t1), f2 = load(fb.f2), t2 = load(fb.t2);
        const v3 p1 = position(b1) - O, p2 = position(b2) - O;
        F = F + f1 + f2;
        T = T + t1 + t2 + cross(p1, f1) + cross(p2, f2);
    }
    if (!finite(F) || !finite(T)) return;
    dBodyAddForce(b->bodies[BODY_FRAME], -F.x, -F.y, -F.z);
    dBodyAddTorque(b->bodies[BODY_FRAME], -T.x, -T.y, -T.z);
}

void bike_step(bike* b, int32_t physics)
{
    if (!physics) {
        for (dBodyID body : b->bodies) {
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
        return;
    }
    if (!bike_bodies_finite(b)) {
        vexa_log("Bike %d (%s): bodies not finite, reset to its last pose\n", b->rider_id, b->model.name);
        bike_reset_to_safe_pose(b);
    } else {
        // Done before this tick adds any force, so the stored pose is one the last world step left
        // finite.
        remember_safe_pose(b);
    }

    // One step toward 0 per tick from either side, ending exactly on 0: 2.5 goes to 1.5, 0.5, 0.
    if (b->contact_timer < -1)
        b->contact_timer += 1;
    else if (b->contact_timer > 1)
        b->contact_timer -= 1;
    else
        b->contact_timer = 0;

    bike_check_ejection(b);
    bike_crash_branch(b);

    // Put back after bike_dab_support, so what the calls in between change in these inputs lasts
    // for this tick only. The rider springs read sit_dab before it is restored.
    const float sit_dab = b->sit_dab, front_brake = b->front_brake, rear_brake = b->rear_brake;
    bike_low_speed_assists(b);
    bike_rider_springs(b);
    bike_fork_force(b);
    bike_shock_torque(b);
    // A crashed bike gets no steering controller, but bike_steering_damping below still runs.
    if (b->crash_counter <= 0) {
        if (b->assist_flags & ASSIST_ARCADE)
            bike_steer_arcade(b);
        else
            bike_steer_normal(b);
    }
    bike_drivetrain_step(b);
    bike_steering_damping(b);
    bike_joint_drift_correction(b);
    bike_dab_support(b);
    b->sit_dab = sit_dab;
    b->front_brake = front_brake;
    b->rear_brake = rear_brake;
    rider_thrown_step(b);
    // The ring holds the last four ticks: tick 6 goes to slot 2 and replaces tick 2.
    store(b->rider_vel_ring[race_clock.tick & 3], linear_vel(b->bodies[BODY_RIDER]));
}
