// Steering and roll stabilisation.
#include "bike/bike_steer.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_suspension.h"
#include "bike/bike_vec.h"
#include "common/race_state.h"

using namespace bike_vec;

namespace {

constexpr float pi = 3.1415927f;
// permitted_lean also holds this value squared as the literal 225, so the two must change
// together.
constexpr float low_speed = 15.0f;

// The steering axis in the frame's own coordinates: from the fork lower toward the fork upper.
v3 steering_axis(const bike* b)
{
    return unit_or(load(b->model.fork_upper_pos) - load(b->model.fork_lower_pos), {0, 1, 0});
}

// v2 is the frame's squared speed. With max_dab_speed 30, L2 is 900: v2 = 90 gives q = 0.9 and 1 -
// 0.6561, about 0.344 of roll_limit_angle; v2 = 562.5 is halfway from 225 to 900 and gives the
// angle halfway from roll_limit_angle to 2 pi.
float permitted_lean(const bike* b, float v2)
{
    const float L2 = b->max_dab_speed * b->max_dab_speed;
    // Returning here keeps a max_dab_speed of 0 from making the division below 0 / 0.
    if (v2 == 0) return 0;
    if (v2 <= low_speed * low_speed) {
        const float q = 1.0f - clampf(v2 / L2, 0, 1);
        return (1.0f - q * q * q * q) * b->roll_limit_angle;
    }
    // Reached only above 225, so v2 < L2 also means that L2 - 225 is positive.
    if (v2 < L2)
        return b->roll_limit_angle + (2 * pi - b->roll_limit_angle) * clampf((v2 - 225.0f) / (L2 - 225.0f), 0, 1);
    return 2 * pi;
}

} // namespace

void bike_add_steer_torque(bike* b, float torque)
{
    // A NaN added here would spread through both bodies in the next world step.
    if (!std::isfinite(torque)) return;
    const v3 s = world_vector(b->bodies[BODY_FRAME], steering_axis(b)) * torque;
    dBodyAddTorque(b->bodies[BODY_FRONT_WHEEL], s.x, s.y, s.z);
    dBodyAddTorque(b->bodies[BODY_FRAME], -s.x, -s.y, -s.z);
}

float bike_front_travel_angle(const bike* b)
{
    const v3 s = steering_axis(b);
    // The x axis crossed with s: square to the steering axis in the y-z plane. Travel along -f is
    // straight ahead, so with s = (0, 1, 0) and u = (3, 0, -3) the result is -pi/4.
    const v3 f = {0, -s.z, s.y};
    const v3 u = body_vector(b->bodies[BODY_FORK_UPPER], linear_vel(b->bodies[BODY_FRONT_WHEEL]));
    const float X = u.x, B = dot(u, f);
    if (X * X + B * B > 1) return -std::atan2(X, -B);
    return 0;
}

float bike_steer_toward(const bike* b, float target)
{
    dJointID steering = b->joints[JOINT_STEERING];
    const float angle = float(dJointGetHingeAngle(steering));
    // A gap of 0.1 loses the 1/32 dead band and leaves 0.06875; with the hinge at rest u is 0.55,
    // less 1/2400, and the command is about 0.275. Gaps inside the dead band only damp the hinge
    // rate.
    float e = clampf(target - angle, -0.25f, 0.25f);
    if (e >= 0) {
        e -= 1.0f / 32.0f;
        if (e < 0) e = 0;
    } else {
        e += 1.0f / 32.0f;
        if (e > 0) e = 0;
    }
    float u = 8 * e - float(dJointGetHingeAngleRate(steering));
    if (u >= 0) {
        u -= 1.0f / 2400.0f;
        if (u < 0) u = 0;
    } else {
        u += 1.0f / 2400.0f;
        if (u > 0) u = 0;
    }
    return clampf(u * 0.5f, -2.0f / 3.0f, 2.0f / 3.0f);
}

float bike_steer_normal(bike* b)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    float ds = b->steering_strength * b->steer * b->direct_steering;
    float T;
    const float front_rate = float(dJointGetHingeAngleRate(b->joints[JOINT_FRONT_AXLE]));
    // Off the ground, or with the wheel hardly turning forward, leaning cannot be steered: the
    // bars are sprung to centre and the landing scale is re-armed for the next touchdown.
    if (b->front_wheel.depth <= 0 || front_rate <= pi / 4) {
        b->landing_damping_scale = b->landing_damping_factor;
        T = -50.0f * float(dJointGetHingeAngle(b->joints[JOINT_STEERING]));
        if (!(b->assist_flags & ASSIST_DIRECT_STEER)) ds = 0;
    } else {
        const v3 w = body_vector(frame, angular_vel(frame));
        const float wz = w.z;
        float Dm = wz * b->roll_damping * b->landing_damping_scale;
        if (b->landing_damping_scale > 1) {
            if (b->landing_damping_falloff == 0) {
                b->landing_damping_scale = 1;
            } else {
                // Falls in a straight line from landing_damping_factor to 1 over
                // landing_damping_falloff. Dm was taken before this, so the first grounded tick
                // gets the whole factor.
                float s = b->landing_damping_scale -
                    (b->landing_damping_factor - 1) * tick_seconds / b->landing_damping_falloff;
                b->landing_damping_scale = s < 1 ? 1 : s;
            }
        }
        const float v2 = length2(linear_vel(frame));
        const float v = std::sqrt(v2);
        const float lean = bike_body_lean_angle(frame);
        float Lv = b->leveling * lean;
        if (v < b->slow_damping_speed) {
            const float k = clampf(v / b->slow_damping_speed, 0, 1);
            const float g = b->slow_damping_factor + (1 - b->slow_damping_factor) * k;
            Lv = Lv * g;
            Dm = Dm * g;
        }
        // Extra damping only while the roll carries the bike further past the limit, not while it
        // comes back.
        if ((wz >= 0) == (lean >= 0) && std::fabs(lean) > b->roll_limit_angle)
            Dm = Dm * (1 + (std::fabs(lean) - b->roll_limit_angle) * b->roll_limit_factor);
        T = Dm + Lv;
        if (b->direct_steering < 1) {
            const float P = permitted_lean(b, v2);
            // S is the wanted roll rate, 2.5 times the gap to the wanted lean -steer * P. A rate
            // that rights the bike may be 2.5 times as fast as one that leans it further.
            const float S = 2.5f * (-b->steer * P - lean);
            const bool against = (lean >= 0 && S < 0) || (lean < 0 && S >= 0);
            const float Lm = against ? 9.817477f : 3.926991f;
            const float Sc = clampf(S, -Lm, Lm);
            // Takes a dead band of 0.125 off the rate error: wz - Sc = 0.2 leaves 0.075, so c is
            // 0.3. It saturates at an error of 0.375.
            const float e = clampf(Sc - wz, -0.125f, 0.125f);
            const float c = clampf(4 * (wz - Sc + e), -1, 1);
            ds = (ds - b->steering_strength * c) * b->direct_steering + b->steering_strength * c;
        }
    }
    const float t = b->contact_timer;
    // Only the stabilising part T is changed, not ds. At 224 it is reversed at half strength; at
    // 96 it is held within 100; at 0 or below it is left alone.
    if (t > 192) {
        T = -clampf((t - 192) / 64, 0, 1) * T;
    } else if (t > 0) {
        const float m = 200.0f * clampf((192 - t) / 192, 0, 1);
        T = clampf(T, -m, m);
    }
    const float torque = clampf((T + ds) * 1.5f, -b->max_steering_force, b->max_steering_force);
    bike_add_steer_torque(b, torque);
    return torque;
}

void bike_steer_arcade(bike* b)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    const float lean = bike_body_lean_angle(frame);
    const float g = 1.5f - 0.5f * clampf((b->roll_damping - 40) / 40, 0, 1);
    // Zero when the lean is -pi/4 * steer. The motor rate opposes e and levels off at g once e
    // reaches 1/16, so small errors fade out smoothly.
    const float e = lean + pi / 4 * b->steer;
    const float mag = 16 * g * std::fmin(std::fabs(e), 1.0f / 16.0f);
    const float V = e < 0 ? mag : -mag;
    float z[3];
    store(z, axis(frame, 2));
    bike_step_motor(frame, z, V, 1000);

    const float a = bike_front_travel_angle(b);
    const float u = bike_steer_toward(b, a - 0.5f * b->steer);
    bike_add_steer_torque(b, u * b->steering_strength);

    dVector3 tail;
    // The drag acts 20 units behind the frame's origin, so it both slows the bike and swings its
    // tail in line behind the travel.
    dBodyGetRelPointVel(frame, 0, 0, 20, tail);
    const v3 w = load(tail);
    dBodyAddForceAtRelPos(frame, -0.25f * w.x, -0.25f * w.y, -0.25f * w.z, 0, 0, 20);
}

void bike_steering_damping(bike* b)
{
    dBodyID wheel = b->bodies[BODY_FRONT_WHEEL];
    const v3 w = angular_vel(wheel);
    const v3 a = world_vector(wheel, {1, 0, 0});
    // Minus the part of w square to the axle. The spin about the axle drops out, so this does not
    // brake the rolling wheel.
    const v3 t = (a * dot(a, w) - w) * b->steering_damping;
    if (!finite(t)) return;
    dBodyAddTorque(wheel, t.x, t.y, t.z);
    dBodyAddTorque(b->bodies[BODY_FRAME], -t.x, -t.y, -t.z);
}
