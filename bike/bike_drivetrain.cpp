// Drive train and brakes. Everything here runs in f32, in the order the clutch's stiffness at 1/128 s
// depends on.
#include "bike/bike_drivetrain.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_vec.h"
#include "common/race_state.h"

using namespace bike_vec;

namespace {

// Advances the engine, clutch and brakes of one bike by a tick. The step picks the gear, reads the
// engine torque, winds a clutch spring between engine and rear axle, and puts its torque on the
// rear wheel and the opposite torque on the frame. The remainder changes engine_speed, which
// carries over to the next tick together with clutch_angle. Torques and motor limits act in the
// next world step, so the call has to come before it.
constexpr float rad_to_rpm = 9.5492966f;
constexpr float pi = 3.1415927f;
constexpr float two_pi = 6.2831855f;

bool touching(const bike_wheel& w) { return w.depth > 0; }
float slide2(const bike_wheel& w) { return length2(load(w.contact_velocity)); }

float overall_ratio(const bike* b) { return b->model.primary_ratio * b->model.gear_ratios[b->gear] * b->final_drive; }

void auto_shift(bike* b)
{
    if (!(b->assist_flags & ASSIST_AUTO_SHIFT)) return;
    if (!(float(dJointGetHingeAngle(b->joints[JOINT_SWINGARM])) < -0.01f) || race_clock.tick % 32 != 0) return;
    if (touching(b->rear_wheel) && slide2(b->rear_wheel) > 4.0f) return;
    // Engine speed implied by the rear axle, not engine_speed itself, so a slipping clutch does
    // not trigger a shift.
    const float r = float(dJointGetHingeAngleRate(b->joints[JOINT_REAR_AXLE])) * overall_ratio(b) * rad_to_rpm;
    int32_t g;
    if (r < b->model.shift_down_rpm)
        g = b->gear - 1;
    else if (r > b->model.shift_up_rpm)
        g = b->gear + 1;
    else
        return;
    // Steps back over gears without a ratio: where entry 5 is 0, a shift up from 4 gives 5 and
    // ends at 4 again.
    g = g < 0 ? 0 : (g > 5 ? 5 : g);
    while (g > 0 && !(b->model.gear_ratios[g] > 0)) --g;
    b->gear = g;
}

} // namespace

float bike_engine_rpm(const bike* b) { return b->engine_speed * rad_to_rpm; }

float bike_engine_torque(const bike* b)
{
    const bike_model& m = b->model;
    // Table entries lie 500 rpm apart: 6250 rpm gives x = 12.5, halfway between entries 12 and 13.
    float x = bike_engine_rpm(b) * 0.002f;
    x = clampf(x, 0, 49); // a NaN speed falls through both tests: entry 0
    if (!(x >= 0)) x = 0;
    const int32_t i = int32_t(std::floor(x));
    const float f = x - float(i);
    const int32_t j = i + 1 < TORQUE_ENTRIES ? i + 1 : TORQUE_ENTRIES - 1;
    const float A = m.torque_closed[i] + (m.torque_closed[j] - m.torque_closed[i]) * f;
    const float B = m.torque_full[i] + (m.torque_full[j] - m.torque_full[i]) * f;
    float T = A + b->throttle * (B - A);
    if ((b->assist_flags & ASSIST_WHEELIE_CUT) && !touching(b->front_wheel) && touching(b->rear_wheel) && T > 0) {
        const v3 w = body_vector(b->bodies[BODY_FRAME], angular_vel(b->bodies[BODY_FRAME]));
        if (w.x > -1.0f / 32.0f) T = 0;
    }
    return T;
}

void bike_drivetrain_step(bike* b)
{
    auto_shift(b);
    const float G = overall_ratio(b);
    const float Te = bike_engine_torque(b);

    dJointID rear = b->joints[JOINT_REAR_AXLE];
    const float theta = float(dJointGetHingeAngle(rear));
    const float rate = float(dJointGetHingeAngleRate(rear));
    float d = b->clutch_angle - theta;
    // Both angles lie within half a turn of zero, so one correction is enough: 3.0 against -3.0
    // gives 6.0, which wraps to -0.28.
    if (d > pi)
        d -= two_pi;
    else if (d < -pi)
        d += two_pi;

    const float rpm = b->engine_speed * rad_to_rpm;
    float c = b->clutch;
    if (rpm <= b->auto_clutch_rpm + 2000.0f) {
        // At auto_clutch_rpm the automatic clutch is fully open, 1000 rpm above it half closed;
        // the smaller of it and the rider's clutch counts.
        const float automatic = clampf((rpm - b->auto_clutch_rpm) / 2000.0f, 0, 1);
        c = b->clutch < automatic ? b->clutch : automatic;
    }
    const float s = b->engine_speed - rate * G;
    float tau = clampf(s * b->model.clutch_damping, -500, 500) + b->model.clutch_stiffness * d;
    if (tau < 0) c = b->clutch; // the automatic clutch never opens against engine braking
    tau = clampf(tau, -1000000.0f, 1000000.0f);

    // The spring may wind up by pi / 4 at full clutch and half that at c = 0.5; past the limit
    // clutch_angle is dragged along behind the axle, which is the clutch slipping.
    const float L = 0.7853982f * c;
    if (d > L)
        b->clutch_angle = theta + L;
    else if (d < -L)
        b->clutch_angle = theta - L;

    const float tt = c * c * tau;
    dBodyAddRelTorque(b->bodies[BODY_REAR_WHEEL], -tt, 0, 0);
    dBodyAddRelTorque(b->bodies[BODY_FRAME], tt, 0, 0);

    const float dt = tick_seconds;
    const float net = Te - tt / G;
    const float accel = net / b->engine_inertia;
    b->engine_speed = b->engine_speed + dt * accel;

    const float turn = dt * b->engine_speed;
    float angle = b->clutch_angle + turn / G;
    // An infinite angle would keep the loops below running forever, and remainder cuts a large one
    // down before they start.
    if (std::isfinite(angle)) {
        if (std::fabs(angle) > 64.0f) angle = std::remainder(angle, two_pi);
        while (angle > pi) angle -= two_pi;
        while (angle < -pi) angle += two_pi;
    }
    b->clutch_angle = angle;

    float Tf = b->front_brake_torque * b->front_brake;
    if ((b->assist_flags & ASSIST_FRONT_ANTILOCK) && touching(b->front_wheel) && slide2(b->front_wheel) > 4.0f) Tf = 0;
    if ((b->assist_flags & ASSIST_STOPPIE_CUT) && touching(b->front_wheel) && !touching(b->rear_wheel)) Tf = 0;
    // A motor aiming at zero speed with the brake torque as its limit resists rotation either way,
    // so it works as a brake.
    dJointSetHingeParam(b->joints[JOINT_FRONT_AXLE], dParamVel, 0);
    dJointSetHingeParam(b->joints[JOINT_FRONT_AXLE], dParamFMax, Tf);

    float Tr = b->rear_brake_torque * b->rear_brake;
    if ((b->assist_flags & ASSIST_REAR_ANTILOCK) && touching(b->rear_wheel) && slide2(b->rear_wheel) > 4.0f) Tr = 0;
    dJointSetHingeParam(rear, dParamVel, 0);
    dJointSetHingeParam(rear, dParamFMax, Tr);
}
