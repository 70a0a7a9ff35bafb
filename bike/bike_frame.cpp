// State frames: packing, applying, extrapolating, and the velocities of frame-driven riders.
#include "bike/bike_frame.h"

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_crash.h"
#include "bike/bike_vec.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "world/ter.h"

using namespace bike_vec;

namespace {

// Turns a bike into a compact byte frame and rebuilds one from it. Packing reads joint angles and
// body poses; applying places the frame body first and hangs the other parts off it with the
// model's rest offsets, then sets the crash and control state and estimates velocities. The
// positions it leaves in ref_pos are the base for the next estimate and for bike_extrapolate.
// Writer and reader share no layout table: the order of the put and get calls is the format, so
// both must change together, and both ends need the same terrain because it sets the position
// range.
constexpr double pi = 3.14159265358979323846;

// floor(clamp(x, lo, hi) - lo) / (hi - lo) x top), 0 for a non-finite x: no corrupt frame leaves.
uint32_t quantise(double x, double lo, double hi, uint32_t top)
{
    if (!std::isfinite(x) || !(hi > lo)) return 0;
    x = x < lo ? lo : (x > hi ? hi : x);
    // Rounds down, so a range's midpoint is not exact: a steering angle of 0 gives floor(127.5) =
    // 127, which reads back as about -0.003 rad.
    const double v = std::floor((x - lo) / (hi - lo) * top);
    return v < 0 ? 0 : (v > top ? top : uint32_t(v));
}
double dequantise(uint32_t v, double lo, double hi, uint32_t top) { return lo + double(v) / top * (hi - lo); }

// Lowest byte first; at moves on past the bytes written, so successive calls lay the fields end to
// end.
void put(uint8_t* out, int& at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out[at++] = uint8_t(v >> (8 * i));
}
uint32_t get(const uint8_t* in, int& at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(in[at++]) << (8 * i);
    return v;
}

// Positions span 0 to S on x and z, and Hmin to Hmin + S in height. S falls back to 1 without a
// usable terrain, which keeps the range from being empty.
void field_of(double* S, double* Hmin)
{
    *S = current_terrain && current_terrain->field_size > 0 ? current_terrain->field_size : 1.0;
    *Hmin = current_terrain ? current_terrain->min_height : 0.0;
}

void put_quat(uint8_t* out, int& at, dBodyID body)
{
    const dReal* q = dBodyGetQuaternion(body);
    for (int k = 0; k < 4; ++k) put(out, at, quantise(q[k], -1, 1, 65535), 2);
}
// Rounding leaves the four values slightly off unit length; dBodySetQuaternion normalises them
// when the result is applied.
void get_quat(const uint8_t* in, int& at, dQuaternion q)
{
    for (int k = 0; k < 4; ++k) q[k] = dequantise(get(in, at, 2), -1, 1, 65535);
}

// World point of p on the pose (position P, rotation R).
void pose_point(dVector3 out, const dReal* P, const dReal* R, const dReal p[3])
{
    dMultiply0_331(out, R, p);
    for (int k = 0; k < 3; ++k) out[k] += P[k];
}

void axis_angle(dMatrix3 R, double x, double y, double z, double angle) { dRFromAxisAndAngle(R, x, y, z, angle); }

void set_pose(dBodyID body, const dReal* P, const dReal* R)
{
    dBodySetPosition(body, P[0], P[1], P[2]);
    dBodySetRotation(body, R);
}

// v shortened to at most top long (a non-finite v gives zero).
v3 at_most(v3 v, float top)
{
    if (!finite(v)) return {0, 0, 0};
    const float n = length(v);
    return n > top ? v * (top / n) : v;
}
// False for a NaN, so the caller's limiting branch also catches non-finite velocities.
bool within(const double v[3], double top) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= top * top; }
// The length is taken before out is written, so out may be the same array as v. A non-finite
// length gives zero.
void at_most(const double v[3], double top, double out[3])
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double s = !std::isfinite(n) ? 0.0 : (n > top ? top / n : 1.0);
    for (int k = 0; k < 3; ++k) out[k] = v[k] * s;
}

// An attached rider sits within reach of its seat whatever the frame says: a rider body far from
// the joint that holds it would be pulled back by an impossible force in the next world step.
void keep_rider_in_reach(bike* b)
{
    dBodyID rider = b->bodies[BODY_RIDER];
    const bike_model& m = b->model;
    // The seat is the rider's rest offset from the frame body, carried into the world by the
    // frame's present pose.
    const v3 seat = world_point(b->bodies[BODY_FRAME], load(m.rider_pos) - load(m.frame_pos));
    const v3 off = position(rider) - seat;
    if (length2(off) <= BIKE_FRAME_RIDER_REACH * BIKE_FRAME_RIDER_REACH) return;
    // A rider 5 ft off is put 3 ft off in the same direction; a non-finite offset becomes zero and
    // puts the rider on the seat.
    const v3 p = seat + at_most(off, BIKE_FRAME_RIDER_REACH);
    dBodySetPosition(rider, p.x, p.y, p.z);
}

} // namespace

int32_t bike_state_frame_size(int32_t version) { return version == 5 ? 39 : (version == 4 ? 26 : 0); }

void bike_pack_frame(const bike* b, uint8_t out[STATE_FRAME_BYTES])
{
    double S, Hmin;
    field_of(&S, &Hmin);
    const bike_model& m = b->model;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    const dReal* p = dBodyGetPosition(frame);
    int at = 0;
    put(out, at, quantise(p[0], 0, S, 16777215), 3);
    put(out, at, quantise(p[1], Hmin, Hmin + S, 16777215), 3);
    put(out, at, quantise(p[2], 0, S, 16777215), 3);
    put_quat(out, at, frame);
    put(out, at, quantise(dJointGetHingeAngle(b->joints[JOINT_STEERING]), -pi / 4, pi / 4, 255), 1);
    // The lowest bit is cleared here and masked again by the reader, leaving 128 levels. An angle
    // of 0 gives 255, is stored as 254 and reads back as -swingarm_travel / 255.
    put(out, at, quantise(dJointGetHingeAngle(b->joints[JOINT_SWINGARM]), -m.swingarm_travel, 0, 255) & ~1u, 1);
    put(out, at, quantise(dJointGetSliderPosition(b->joints[JOINT_FORK]), -m.fork_travel, 0, 255) & ~1u, 1);
    const dReal* r = dBodyGetPosition(rider);
    // The offset from the frame body needs far less range than a world position: two bytes over 32
    // ft give steps of about 0.0005 ft. Farther out, each axis is clamped at 16 ft.
    for (int k = 0; k < 3; ++k) put(out, at, quantise(r[k] - p[k], -16, 16, 65535), 2);
    put_quat(out, at, rider);
    put(out, at, quantise(dJointGetHingeAngle(b->joints[JOINT_FRONT_AXLE]), -pi, pi, 255), 1);
    put(out, at, quantise(dJointGetHingeAngle(b->joints[JOINT_REAR_AXLE]), -pi, pi, 255), 1);
    uint32_t state;
    // Low three bits hold the gear, bit 3 the dab, the high four the throttle; gear value 7 marks
    // a crash, and the high bits then hold the crash counter. Gear 3 at half throttle without a
    // dab is 0x73.
    if (b->crash_counter < 1) {
        const int32_t gear = b->gear < 0 ? 0 : (b->gear > 6 ? 6 : b->gear);
        const float t = 15.0f * b->throttle;
        const int32_t th = std::isfinite(t) ? (t < 0 ? 0 : (t > 15 ? 15 : int32_t(t))) : 0;
        state = uint32_t(gear) | (b->dab_factor > 0 ? 8u : 0u) | uint32_t(th) << 4;
    } else {
        // Squeezes the counter into 0 to 15: 64 gives 945 / 127 = 7, which the reader turns back
        // into 127 * 7 / 15 + 1 = 60.
        const int32_t c = (15 * b->crash_counter - 15) / 127;
        state = 7u | uint32_t(c < 15 ? c : 15) << 4;
    }
    put(out, at, state, 1);
    put(out, at, quantise(double(b->engine_speed) * 9.549296585513721, 0, 32768, 65535), 2);
}

void bike_apply_frame(bike* b, const uint8_t* in, int32_t format, int32_t ticks)
{
    if (format != 4 && format != 5) return;
    const bike_model& m = b->model;
    double S, Hmin;
    field_of(&S, &Hmin);
    dBodyID* body = b->bodies;
    dQuaternion before[BIKE_BODIES];
    // Orientations must be copied before the bodies are overwritten. The velocity estimate below
    // asks for the same tick condition, so it does not read before unfilled.
    const bool remember = race_clock.tick > 0;
    if (remember)
        for (int32_t i = 0; i < BIKE_BODIES; ++i)
            std::memcpy(before[i], dBodyGetQuaternion(body[i]), sizeof(dQuaternion));

    int at = 0;
    const double fx = dequantise(get(in, at, 3), 0, S, 16777215);
    const double fy = dequantise(get(in, at, 3), Hmin, Hmin + S, 16777215);
    const double fz = dequantise(get(in, at, 3), 0, S, 16777215);
    dQuaternion fq;
    get_quat(in, at, fq);
    dBodySetPosition(body[BODY_FRAME], fx, fy, fz);
    dBodySetQuaternion(body[BODY_FRAME], fq);
    // These point into the body's own storage, so the frame body has to be placed before the parts
    // that hang off it.
    const dReal* FP = dBodyGetPosition(body[BODY_FRAME]);
    const dReal* FR = dBodyGetRotation(body[BODY_FRAME]);

    // Fork upper: turned about the steering axis.
    const double steer = double(get(in, at, 1)) / 255 * (pi / 2) - pi / 4;
    dMatrix3 turn, R;
    axis_angle(turn, m.fork_upper_pos[0] - m.fork_lower_pos[0], m.fork_upper_pos[1] - m.fork_lower_pos[1],
               m.fork_upper_pos[2] - m.fork_lower_pos[2], steer);
    dVector3 P;
    const dReal fu[3] = {m.fork_upper_pos[0] - m.frame_pos[0], m.fork_upper_pos[1] - m.frame_pos[1],
                         m.fork_upper_pos[2] - m.frame_pos[2]};
    pose_point(P, FP, FR, fu);
    // With turn on the right, the steering rotation happens in the bike's own axes and the frame's
    // rotation carries it into the world.
    dMultiply0_333(R, FR, turn);
    set_pose(body[BODY_FORK_UPPER], P, R);

    // Swingarm: turned about its pivot.
    const double w = double(get(in, at, 1) & ~1u) / 255 * m.swingarm_travel - m.swingarm_travel;
    axis_angle(turn, 1, 0, 0, w);
    // The arm's centre swings about the pivot, not about itself: take it relative to the pivot,
    // turn it, then add the pivot back.
    const dReal rel[3] = {m.swingarm_pos[0] - m.swingarm_pivot[0], m.swingarm_pos[1] - m.swingarm_pivot[1],
                          m.swingarm_pos[2] - m.swingarm_pivot[2]};
    dVector3 turned;
    dMultiply0_331(turned, turn, rel);
    const dReal sp[3] = {turned[0] + m.swingarm_pivot[0] - m.frame_pos[0],
                         turned[1] + m.swingarm_pivot[1] - m.frame_pos[1],
                         turned[2] + m.swingarm_pivot[2] - m.frame_pos[2]};
    pose_point(P, FP, FR, sp);
    dMultiply0_333(R, FR, turn);
    set_pose(body[BODY_SWINGARM], P, R);

    // Fork lower: slid along the fork axis.
    const double fp = double(get(in, at, 1) & ~1u) / 255 * m.fork_travel - m.fork_travel;
    const v3 down = unit_or(load(m.fork_lower_pos) - load(m.fork_upper_pos), {0, -1, 0});
    // fp runs from -fork_travel to 0 and down points from upper to lower, so a negative value
    // slides the lower part towards the upper one. The offset is taken from the fork upper, so
    // steering is already included.
    const dReal lp[3] = {m.fork_lower_pos[0] + fp * down.x - m.fork_upper_pos[0],
                         m.fork_lower_pos[1] + fp * down.y - m.fork_upper_pos[1],
                         m.fork_lower_pos[2] + fp * down.z - m.fork_upper_pos[2]};
    const dReal* UP = dBodyGetPosition(body[BODY_FORK_UPPER]);
    const dReal* UR = dBodyGetRotation(body[BODY_FORK_UPPER]);
    pose_point(P, UP, UR, lp);
    set_pose(body[BODY_FORK_LOWER], P, UR);

    // Rider.
    if (format == 5) {
        double d[3];
        for (double& k : d) k = dequantise(get(in, at, 2), -16, 16, 65535);
        dQuaternion rq;
        get_quat(in, at, rq);
        dBodySetPosition(body[BODY_RIDER], FP[0] + d[0], FP[1] + d[1], FP[2] + d[2]);
        dBodySetQuaternion(body[BODY_RIDER], rq);
    } else {
        // Format 4 has one byte here for a slide along the model's rider direction, where format 5
        // has fourteen for offset and rotation; the rider then takes the frame's rotation.
        const double s =
            m.rider_slide_range[0] + double(get(in, at, 1)) / 255 * (m.rider_slide_range[1] - m.rider_slide_range[0]);
        const v3 dir = unit_or(load(m.rider_slide_dir), {0, 0, 0});
        const dReal rp[3] = {m.rider_pos[0] + s * dir.x - m.frame_pos[0], m.rider_pos[1] + s * dir.y - m.frame_pos[1],
                             m.rider_pos[2] + s * dir.z - m.frame_pos[2]};
        pose_point(P, FP, FR, rp);
        set_pose(body[BODY_RIDER], P, FR);
    }

    // Wheels.
    const double fa = double(get(in, at, 1)) / 255 * (2 * pi) - pi;
    // The wheels turn about -x, unlike the swingarm. Each hangs off a part placed above, the front
    // off the fork lower and the rear off the swingarm, so those must come first.
    axis_angle(turn, -1, 0, 0, fa);
    const dReal* LP = dBodyGetPosition(body[BODY_FORK_LOWER]);
    const dReal* LR = dBodyGetRotation(body[BODY_FORK_LOWER]);
    const dReal wa[3] = {m.front_axle[0] - m.fork_lower_pos[0], m.front_axle[1] - m.fork_lower_pos[1],
                         m.front_axle[2] - m.fork_lower_pos[2]};
    pose_point(P, LP, LR, wa);
    dMultiply0_333(R, LR, turn);
    set_pose(body[BODY_FRONT_WHEEL], P, R);
    const double ra = double(get(in, at, 1)) / 255 * (2 * pi) - pi;
    axis_angle(turn, -1, 0, 0, ra);
    const dReal* SP = dBodyGetPosition(body[BODY_SWINGARM]);
    const dReal* SR = dBodyGetRotation(body[BODY_SWINGARM]);
    const dReal wr[3] = {m.rear_axle[0] - m.swingarm_pos[0], m.rear_axle[1] - m.swingarm_pos[1],
                         m.rear_axle[2] - m.swingarm_pos[2]};
    pose_point(P, SP, SR, wr);
    dMultiply0_333(R, SR, turn);
    set_pose(body[BODY_REAR_WHEEL], P, R);

    // State.
    const uint32_t state = get(in, at, 1);
    const int32_t g = int32_t(state & 7), t = int32_t(state >> 4);
    bool dab = (state & 8) != 0;
    if (g == 7) {
        // Throws the rider on the first crash frame alone; later ones find the counter non-zero.
        // The value set below is at least 1, so the crash state holds.
        if (b->crash_counter == 0) bike_throw_rider(b);
        b->throttle = 0;
        b->crash_counter = (127 * t) / 15 + 1;
        dab = true;
    } else {
        if (b->crash_counter != 0) {
            // The rider pose just decoded is kept across the reattachment and put back, so the
            // frame decides where the rider ends up.
            dVector3 keep_p;
            dQuaternion keep_q;
            std::memcpy(keep_p, dBodyGetPosition(body[BODY_RIDER]), sizeof keep_p);
            std::memcpy(keep_q, dBodyGetQuaternion(body[BODY_RIDER]), sizeof keep_q);
            bike_reattach_rider(b);
            dBodySetPosition(body[BODY_RIDER], keep_p[0], keep_p[1], keep_p[2]);
            dBodySetQuaternion(body[BODY_RIDER], keep_q);
        }
        b->crash_counter = 0;
        bike_set_gear(b, g < 5 ? g : 5);
        b->throttle = clampf(float(t) / 15.0f, 0, 1);
    }
    rider_thrown_step(b);
    // Grows per applied frame, not per elapsed tick: 8 / 128 = 1/16 each time, so sixteen dab
    // frames bring it from 0 to 1.
    if (dab) b->dab_factor = std::fmin(1.0f, b->dab_factor + 8 * tick_seconds);
    b->engine_speed = float((double(get(in, at, 2)) / 65535 * 32768) * 0.10471975511965977);

    // Has to come before the velocity estimate, which would otherwise be taken from the
    // uncorrected rider position.
    if (b->crash_counter == 0) keep_rider_in_reach(b);

    if (ticks >= 1 && race_clock.tick >= 1) {
        // The estimate is bounded by what a bike can do: a frame far from the last one (a jump of the
        // sender, a lost stretch, a hostile datagram) moves the bike there at no more than top speed,
        // and every part keeps moving with the frame body.
        const double span = double(ticks) * tick_seconds;
        double raw[BIKE_BODIES][3];
        for (int32_t i = 0; i < BIKE_BODIES; ++i) {
            const dReal* p = dBodyGetPosition(body[i]);
            // Movement since the last applied frame, not since the body's present position: 2 ft
            // over 4 ticks (1/32 s) is 64 ft/s.
            for (int k = 0; k < 3; ++k) raw[i][k] = (p[k] - b->ref_pos[i][k]) / span;
        }
        double frame_v[3];
        at_most(raw[BODY_FRAME], BIKE_FRAME_SPEED_MAX, frame_v);
        for (int32_t i = 0; i < BIKE_BODIES; ++i) {
            double v[3], rel[3];
            for (int k = 0; k < 3; ++k) v[k] = raw[i][k], rel[k] = raw[i][k] - raw[BODY_FRAME][k];
            if (i == BODY_FRAME) {
                for (int k = 0; k < 3; ++k) v[k] = frame_v[k];
            } else if (!within(raw[BODY_FRAME], BIKE_FRAME_SPEED_MAX) || !within(rel, BIKE_FRAME_PART_SPEED_MAX) ||
                       !within(v, BIKE_FRAME_SPEED_MAX)) {
                // Rebuilds the part's velocity as the limited frame velocity plus its limited
                // motion relative to the frame. If all parts jump 100 ft in 4 ticks, raw is 3200
                // ft/s, rel is 0 and each gets the frame's 256 ft/s, so the bike stays together.
                at_most(rel, BIKE_FRAME_PART_SPEED_MAX, rel);
                for (int k = 0; k < 3; ++k) v[k] = frame_v[k] + rel[k];
                // The two limits can add up to 384 ft/s, so the sum is limited once more.
                at_most(v, BIKE_FRAME_SPEED_MAX, v);
            }
            dBodySetLinearVel(body[i], v[0], v[1], v[2]);
            const dReal* q = dBodyGetQuaternion(body[i]);
            float qa[4], qb[4], av[3];
            for (int k = 0; k < 4; ++k) qa[k] = float(before[i][k]), qb[k] = float(q[k]);
            bike_quat_angular_velocity(qa, qb, av);
            const bool wheel = i == BODY_FRONT_WHEEL || i == BODY_REAR_WHEEL;
            // bike_quat_angular_velocity assumes the turn took one tick, hence the division by
            // ticks.
            const v3 w = at_most(v3{av[0] / ticks, av[1] / ticks, av[2] / ticks},
                                 wheel ? BIKE_FRAME_WHEEL_SPIN_MAX : BIKE_FRAME_TURN_MAX);
            dBodySetAngularVel(body[i], w.x, w.y, w.z);
        }
    }
    // Done even when no velocity was estimated, so a frame applied with ticks = 0 still sets the
    // base for the next one.
    for (int32_t i = 0; i < BIKE_BODIES; ++i) {
        const dReal* p = dBodyGetPosition(body[i]);
        for (int k = 0; k < 3; ++k) b->ref_pos[i][k] = float(p[k]);
    }
}

void bike_extrapolate(bike* b, int32_t ticks)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    // Starts from ref_pos rather than the current positions, so repeated calls with growing ticks
    // do not add up. All bodies get the same offset and rotations are left alone, which keeps the
    // parts' arrangement.
    v3 o = linear_vel(frame) * (float(ticks) * tick_seconds);
    const v3 down = world_vector(frame, {0, -b->rear_wheel.ring_radius, 0});
    const v3 p = load(b->ref_pos[BODY_REAR_WHEEL]) + o + down;
    if (current_terrain) {
        const float g = ter_height_at(current_terrain, p.x, p.z);
        // Lifts the whole bike by the depth of the point one tyre radius below the rear wheel's
        // centre, measured along the frame's own down direction.
        if (p.y < g) o.y += g - p.y;
    }
    for (int32_t i = 0; i < BIKE_BODIES; ++i) {
        const v3 q = load(b->ref_pos[i]) + o;
        dBodySetPosition(b->bodies[i], q.x, q.y, q.z);
    }
}

void bike_save_velocities(bike* b)
{
    // There is one saved set per bike: a second save replaces the first, and a restore is
    // meaningful after a save.
    for (int32_t i = 0; i < BIKE_BODIES; ++i) {
        store(b->saved_lin_vel[i], linear_vel(b->bodies[i]));
        store(b->saved_ang_vel[i], angular_vel(b->bodies[i]));
    }
}

void bike_restore_velocities(bike* b)
{
    for (int32_t i = 0; i < BIKE_BODIES; ++i) {
        const float* l = b->saved_lin_vel[i];
        const float* a = b->saved_ang_vel[i];
        dBodySetLinearVel(b->bodies[i], l[0], l[1], l[2]);
        dBodySetAngularVel(b->bodies[i], a[0], a[1], a[2]);
    }
}

void bike_quat_to_matrix(const float q[4], float m[9])
{
    // The entries form a rotation for a unit q alone. A quarter turn about z, (0.707, 0, 0,
    // 0.707), gives a first column of (0, 1, 0).
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = 1 - 2 * y * y - 2 * z * z, m[1] = 2 * x * y - 2 * w * z, m[2] = 2 * x * z + 2 * w * y;
    m[3] = 2 * x * y + 2 * w * z, m[4] = 1 - 2 * x * x - 2 * z * z, m[5] = 2 * y * z - 2 * w * x;
    m[6] = 2 * x * z - 2 * w * y, m[7] = 2 * y * z + 2 * w * x, m[8] = 1 - 2 * x * x - 2 * y * y;
}

void bike_rotation_axis_angle(const float n_in[3], const float u_in[3], const float d_in[3], float out[3])
{
    v3 n = unit_or(load(n_in), {0, 0, 0});
    const v3 u = load(u_in), d = load(d_in);
    // Only the part of u across the axis turns, so the angle is measured between up and up + d.
    // With n = z, u = x and d = (-1, 1, 0), that is from x to y: pi / 2 about +z.
    const v3 up = u - n * dot(u, n);
    const v3 vp = up + d;
    // acos gives 0 to pi without a direction, so the axis is flipped when d points against the
    // turn.
    if (dot(cross(n, up), d) < 0) n = -n;
    // Rounding can push the dot product just past 1, where acos would return NaN.
    const float c = clampf(dot(unit_or(up, {0, 0, 0}), unit_or(vp, {0, 0, 0})), -1, 1);
    store(out, n * std::acos(c));
}

void bike_quat_angular_velocity(const float a[4], const float b[4], float out[3])
{
    float A[9], B[9];
    bike_quat_to_matrix(a, A);
    bike_quat_to_matrix(b, B);
    v3 col[3], diff[3];
    for (int j = 0; j < 3; ++j) {
        // Columns of the matrix are the body's axes in the world. A turn moves each of them at
        // right angles to the rotation axis, so the cross product of two changes lies along that
        // axis.
        col[j] = {A[j], A[3 + j], A[6 + j]};
        diff[j] = v3{B[j], B[3 + j], B[6 + j]} - col[j];
    }
    if (length2(diff[0]) == 0 && length2(diff[1]) == 0 && length2(diff[2]) == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    int best = 0;
    float best2 = -1;
    v3 axis_best = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const v3 c = cross(diff[pairs[k][0]], diff[pairs[k][1]]);
        // Keeps the longest cross product as the best defined one. In a turn about the body's z
        // axis the third column does not change, so both pairs containing it give zero and {0, 1}
        // wins.
        if (length2(c) > best2) best2 = length2(c), best = k, axis_best = c;
    }
    const int j = pairs[best][0];
    float n[3], u[3], d[3], r[3];
    store(n, axis_best), store(u, col[j]), store(d, diff[j]);
    bike_rotation_axis_angle(n, u, d, r);
    // Radians per tick become radians per second: 0.01 rad in 1/128 s is 1.28 rad/s.
    for (int k = 0; k < 3; ++k) out[k] = r[k] / tick_seconds;
}
