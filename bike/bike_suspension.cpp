// Suspension, rider springs and the joints that live for one world step.
#include "bike/bike_suspension.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_vec.h"
#include "bike/contact.h"
#include "common/globals.h"
#include "common/race_state.h"

using namespace bike_vec;

namespace {

// The least motor force or torque a suspension joint carries. At full extension the top-out fade
// gives 0, and a joint resting on its stop with no motor at all makes ODE's pivoting solver fail
// ("LCP internal error"), losing every constraint force of the bike in that step. A thousandth of
// a pound (or pound-foot) keeps the motor row in place and is far below anything the bike feels.
constexpr float least_motor = 0.001f;

} // namespace

void bike_step_spring(dBodyID body1, dBodyID body2, const float position[3], const float normal[3], float depth,
                      float kp, float kd)
{
    dContact c{};
    c.surface.mode = dContactSoftERP | dContactSoftCFM;
    c.surface.mu = 0;
    // These turn a spring and damper into ODE's softness terms. With kd 0 the ERP is 1, with kp 0
    // it is 0 and only damping is left. Both 0 would divide by zero, so bike_rider_springs checks
    // before it calls.
    const float cfm = 1.0f / (tick_seconds * kp + kd);
    c.surface.soft_cfm = cfm;
    c.surface.soft_erp = tick_seconds * kp * cfm;
    for (int k = 0; k < 3; ++k) {
        c.geom.pos[k] = position[k];
        c.geom.normal[k] = normal[k];
    }
    c.geom.depth = depth;
    contact_joint(c, body1, body2, nullptr); // drops a contact with a non-finite number
}

void bike_step_motor(dBodyID body, const float axis[3], float velocity, float max_torque)
{
    // This joint is made here directly, without the number check that contact_joint gives the
    // springs, so bad input has to stop here.
    if (!std::isfinite(velocity) || !std::isfinite(max_torque) || !finite(load(axis))) return;
    dJointID j = dJointCreateAMotor(world, contact_group);
    dJointAttach(j, body, nullptr);
    dJointSetAMotorMode(j, dAMotorUser);
    dJointSetAMotorNumAxes(j, 1);
    // The 0 before the axis fixes it in the world, so it does not turn with the body.
    dJointSetAMotorAxis(j, 0, 0, axis[0], axis[1], axis[2]);
    dJointSetAMotorParam(j, dParamVel, velocity);
    dJointSetAMotorParam(j, dParamFMax, max_torque);
}

void bike_point_spring(dBodyID body_a, const float point_a[3], dBodyID body_b, const float point_b[3], float slack)
{
    const v3 pa = world_point(body_a, load(point_a));
    const v3 pb = world_point(body_b, load(point_b));
    const v3 v = pb - pa;
    const float d2 = length2(v);
    // Also leaves when the distance is NaN. Points 0.5 apart with a slack of 0.2 go on with a
    // depth of 0.3.
    if (!(d2 > slack * slack)) return;
    float p[3], n[3];
    store(p, pa);
    store(n, v);
    bike_step_spring(body_a, body_b, p, n, std::sqrt(d2) - slack, 5000.0f, 500.0f);
}

void bike_rider_springs(bike* b)
{
    const bike_model& m = b->model;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    // W is the seat point carried along by the frame. FWD and VERT are the distances from the
    // rider to it along the frame's z and y, so VERT is negative while the rider is above the
    // seat.
    const v3 W = world_point(frame, load(m.rider_pos) - load(m.frame_pos));
    const v3 P = position(rider);
    const v3 yF = axis(frame, 1), zF = axis(frame, 2);
    const float FWD = dot(W - P, zF);
    const float VERT = dot(W - P, yF);
    float p[3], n[3];
    store(p, P);

    // The value FWD is driven to. With sit_dab 1, VERT 0.2 and lean 0.3 it is -0.1, so the rider
    // settles 0.1 behind W, toward +z.
    const float target = clampf((0.5f * b->sit_dab + 0.5f) * VERT - b->lean, -0.75f, 0.75f);
    const float Ef = FWD - target;
    float kp, kd;
    if (FWD < -0.75f || FWD > 0.75f)
        kp = 2500, kd = 2500;
    else
        kp = 100.0f * std::fabs(Ef) + 600.0f * b->rider_forward_spring, kd = 0;
    if (kp > 0) {
        store(n, Ef >= 0 ? zF : -zF);
        bike_step_spring(rider, frame, p, n, std::fabs(Ef), kp, kd);
    }

    // Zero at VERT = 0.5 * sit_dab - 0.125: the rider rests 0.125 above W at sit_dab 0 and 0.375
    // below it at 1.
    const float Ev = VERT + 0.125f - 0.5f * b->sit_dab;
    if (VERT > 0.5f || VERT < -0.75f)
        kp = 2500, kd = 2500;
    else
        kp = 400.0f * b->rider_vertical_spring, kd = 100.0f * b->rider_vertical_damping;
    // Tests the sum, not kp alone, so damping still works with a spring of 0.
    if (kp + kd > 0) {
        store(n, Ev >= 0 ? yF : -yF);
        bike_step_spring(rider, frame, p, n, std::fabs(Ev), kp, kd);
    }

    dJointSetHinge2Param(b->joints[JOINT_RIDER], dParamSuspensionERP, 0);
    // With ERP 0 the suspension row is a pure damper of strength 1 / CFM, here 35 at
    // rider_forward_damping 1. The 5 keeps the divisor above zero when the setting is 0.
    dJointSetHinge2Param(b->joints[JOINT_RIDER], dParamSuspensionCFM, 1.0f / (30.0f * b->rider_forward_damping + 5.0f));
}

float bike_fork_force(bike* b)
{
    dJointID fork = b->joints[JOINT_FORK];
    const float x = float(dJointGetSliderPosition(fork));
    const float v = float(dJointGetSliderPositionRate(fork));
    const float T = b->model.fork_travel;
    // x goes negative as the fork compresses, so a rate of 0 or more means it is extending.
    const float kc = v >= 0 ? b->fork_rebound : b->fork_compression;
    float F = b->fork_spring * (b->fork_preload - x) - kc * v;
    const float c = clampf(-x, 0, T);
    const float O = b->fork_oil_level;
    // Adds nothing at full extension and rises ever faster with compression: T = 1, O = 0.5 and c
    // = 0.5 give 1.5 / 1, so half the constant is added. Clamping c to T keeps the divisor from
    // falling below O.
    F += 82.4616928f * (T + O) / (T + O - c) - 82.4616928f;
    // Fades the force in over the first 1/32 of the travel and removes it at full extension.
    F = F * clampf(-32.0f * x / T, 0, 1);
    if (!std::isfinite(F)) F = 0;
    // The slider is not meant to reach speed 1000, so the motor pushes with its full FMax: the
    // sign sets the direction and FMax the force.
    dJointSetSliderParam(fork, dParamVel, F >= 0 ? 1000 : -1000);
    dJointSetSliderParam(fork, dParamFMax, std::fmax(std::fabs(F), least_motor));
    return F;
}

float bike_shock_torque(bike* b)
{
    dJointID hinge = b->joints[JOINT_SWINGARM];
    const float a = float(dJointGetHingeAngle(hinge));
    const float w = float(dJointGetHingeAngleRate(hinge));
    const float A = b->model.swingarm_travel;
    const float c0 = b->model.shock_ratio_top, c1 = b->model.shock_ratio_bottom;
    const float u = -a / A;
    const float D = (c1 - c0) / A;
    const float R = c0 + D * u;
    // The integral of R over u, the shock's stroke for a changing leverage. The spring force from
    // it is multiplied by R once more to become a torque.
    const float S = c0 * u + D * u * u / 2;
    float Q = b->shock_spring * (S + b->shock_preload) * R;
    const float kc = w >= 0 ? b->shock_rebound : b->shock_compression;
    // R enters twice: once to turn the hinge rate into shock speed, once to turn the damping force
    // into torque.
    Q = Q - w * kc * R * R;
    Q = Q * clampf(-32.0f * a / A, 0, 1);
    if (!std::isfinite(Q)) Q = 0;
    // Driven like the fork: an out-of-reach speed gives the direction, FMax the torque.
    dJointSetHingeParam(hinge, dParamVel, Q >= 0 ? 1000 : -1000);
    dJointSetHingeParam(hinge, dParamFMax, std::fmax(std::fabs(Q), least_motor));
    return Q;
}
