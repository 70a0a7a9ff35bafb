// Rider pose: two-bone chains for arms and legs, the head looking where the rider travels.
#include "bike/rider_pose.h"

#include <GL/gl.h>
#include <cmath>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_vec.h"
#include "common/globals.h"
#include "world/ter.h"

using namespace bike_vec;

namespace {

// The three directions are stored one after another, so each axis is a row of three in bone_axes,
// whereas the rotation from rider_pose_head holds its axes as columns.
void set_bone(rider_bones* bones, int i, v3 position, v3 x, v3 y, v3 z)
{
    store(bones->bone_positions[i], position);
    store(bones->bone_axes[i], x);
    store(bones->bone_axes[i] + 3, y);
    store(bones->bone_axes[i] + 6, z);
}

// Any unit vector perpendicular to d (for chains whose pole gives no direction).
v3 perpendicular(v3 d)
{
    // The helper axis must not be nearly parallel to d, or the cross product shrinks towards zero.
    // For a unit d with d.x at 0.9 or more the y component is at most about 0.44, so crossing with
    // y is well conditioned.
    const v3 a = std::fabs(d.x) < 0.9f ? v3{1, 0, 0} : v3{0, 1, 0};
    return unit_or(cross(d, a), {0, 0, 1});
}

v3 ik(v3 root, float l1, v3 target, float l2, v3 pole)
{
    float m[3], r[3], t[3], p[3];
    store(r, root), store(t, target), store(p, pole);
    rider_ik_two_bone(m, r, l1, t, l2, p);
    return load(m);
}

// Without a terrain the ground counts as the plane y = 0, so dabbing feet still get a target.
float ground_height(float x, float z) { return current_terrain ? ter_height_at(current_terrain, x, z) : 0.0f; }

} // namespace

void rider_push_body_transform(dBodyID body, float position[3], float rotation[9])
{
    const dReal* p = dBodyGetPosition(body);
    const dReal* R = dBodyGetRotation(body);
    // ODE keeps a rotation as three rows of four values, so row k starts at k * 4 and the fourth
    // value of each row is skipped.
    for (int k = 0; k < 3; ++k) {
        position[k] = float(p[k]);
        for (int c = 0; c < 3; ++c) rotation[k * 3 + c] = float(R[k * 4 + c]);
    }
    // OpenGL reads the matrix column by column, so each group of four here is one column of the
    // row-major rotation, and the position comes last.
    GLfloat m[16] = {rotation[0], rotation[3], rotation[6], 0, rotation[1], rotation[4], rotation[7], 0,
                     rotation[2], rotation[5], rotation[8], 0, position[0], position[1], position[2], 1};
    // The push stays on the stack on return; the caller has to match it with glPopMatrix once the
    // body is drawn.
    glPushMatrix();
    glMultMatrixf(m);
}

void rider_ik_two_bone(float middle[3], const float root[3], float l1, const float target[3], float l2,
                       const float pole[3])
{
    const v3 P = load(root), T = load(target), Q = load(pole);
    const v3 toward = T - P;
    const float full = length(toward);
    const v3 dir = unit_or(toward, {0, -1, 0});
    // The cap keeps a visible bend in a stretched limb. With both bones 1 long and the target 3
    // away, D is 1.9 and the joint still stands about 0.31 off the line; the second bone then ends
    // short of the target.
    float D = full < 0.95f * (l1 + l2) ? full : 0.95f * (l1 + l2);
    // Nearer than the two bones can fold: the closest the chain reaches (the square root stays real).
    const float fold = std::fabs(l1 - l2);
    // D is a divisor below, so it may not be zero even when both bones are equally long. At D =
    // fold the joint falls on the line: lengths 1.5 and 1 give D = 0.5, a = 1.5 and h = 0.
    if (!(D > fold)) D = fold > 1e-6f ? fold : 1e-6f;
    // Law of cosines: a is how far along dir the joint's foot lies and h its height above the
    // line. Two bones of length 1 with the target 1.2 away give a = 0.6 and h = 0.8.
    const float a = (D * D + l1 * l1 - l2 * l2) / (2 * D);
    const float h2 = l1 * l1 - a * a;
    const float h = h2 > 0 ? std::sqrt(h2) : 0;
    const v3 off = Q - P;
    // Only the part of the pole offset square to dir counts, so moving the pole along the limb
    // does not turn the bend.
    const v3 q = unit_or(off - dir * dot(off, dir), perpendicular(dir));
    store(middle, P + dir * a + q * h);
}

void rider_pose_head(const bike* b, float position[3], float rotation[9])
{
    dBodyID rider = b->bodies[BODY_RIDER];
    store(position, world_point(rider, load(b->model.head_point)));
    const v3 Y = axis(rider, 1), Z = axis(rider, 2);
    v3 v = linear_vel(rider);
    // When the rider moves backwards relative to his own facing, that component is removed, so the
    // head does not turn round to look behind; sideways and vertical motion still count.
    if (dot(v, Z) >= 0) v = v - Z * dot(v, Z);
    // d points backwards, opposite to the gaze, because the face looks along -z. Adding the body's
    // Z keeps a direction when the rider stands still.
    v3 d = Z - v;
    const float dl2 = length2(d);
    // Below a length of 32 the velocity is weighted down, so at low speed the head follows the
    // body more than the motion. With 15 straight ahead d is 16 long, the velocity is halved and d
    // becomes 8.5 Z.
    if (dl2 < 1024) d = Z - v * (std::sqrt(dl2) / 32);
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    // A positive y in this backward vector tilts the face down. Together with the 0.25 h below,
    // the slope is about 0.6 near standstill, 0.425 at h = 30 and 0.25 from 60 on, so a faster
    // rider looks further ahead.
    float e = h * (60 - h) * 0.005833333333333333f;
    if (e < 0) e = 0;
    const v3 n = unit_or({d.x, e + 0.25f * h, d.z}, {0, 1, 0});
    // A and B are unit vectors in the body's y-z plane, as 0.5547 is 1 / sqrt(1.5 * 1.5 + 1). A
    // leans forward and seeds the head's up direction; B leans back and is the centre of the range
    // the gaze is held in.
    const v3 A = (1.5f * Y - Z) * 0.5547002f;
    const v3 B = (1.5f * Y + Z) * 0.5547002f;
    const v3 w = v3{0, 1, 0} - A;
    const float wl = length(w);
    // The up direction starts at A and moves towards world up by at most 0.5, so the head levels
    // itself partly when the body leans, and fully when the two are already that close.
    const v3 U = wl > 0.5f ? A + w * (0.5f / wl) : v3{0, 1, 0};
    // The component along A is tripled before the limit and cut to a third after it. An unlimited
    // gaze comes back unchanged, while a limited one gets only a third as much room along A as
    // across it.
    v3 m = n + A * (2 * dot(n, A));
    const float mb = length(m - B);
    if (mb > 0.75f) m = B + (m - B) * (0.75f / mb);
    const v3 F = m + A * ((0.33333334f - 1) * dot(m, A));
    const v3 S = cross(U, F), T = cross(F, S);
    const v3 x = unit_or(S, {1, 0, 0}), y = unit_or(T, {0, 1, 0}), z = unit_or(F, {0, 0, 1});
    const v3 cols[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        rotation[0 * 3 + c] = cols[c].x;
        rotation[1 * 3 + c] = cols[c].y;
        rotation[2 * 3 + c] = cols[c].z;
    }
}

void rider_pose_arms(const bike* b, rider_bones* bones)
{
    const bike_model& m = b->model;
    dBodyID rider = b->bodies[BODY_RIDER], fork = b->bodies[BODY_FORK_UPPER];
    // The x difference is left out, so s runs straight up the back; the upper arms use it to fix
    // their twist about their own length.
    const v3 s = world_vector(rider, {0, m.shoulder_left[1] - m.hip_left[1], m.shoulder_left[2] - m.hip_left[2]});
    const v3 SL = world_point(rider, load(m.shoulder_left)), SR = world_point(rider, load(m.shoulder_right));
    const v3 GL = world_point(fork, load(m.grip_left)), GR = world_point(fork, load(m.grip_right));
    const v3 g = GR - GL;
    const float dy = SR.y - SL.y;
    // The elbow is drawn outwards, down and back, and further out by the grip-to-grip vector. When
    // the right shoulder is the higher one this pole drops too: a difference of 0.4 puts it 1.6
    // below the shoulder instead of 1.
    const v3 pole_l = world_point(rider,
                                  {m.shoulder_left[0] - 0.5f, m.shoulder_left[1] - (1.5f * std::fmax(0.0f, dy) + 1.0f),
                                   m.shoulder_left[2] + 2.0f}) -
        g;
    const v3 EL = ik(SL, m.upper_arm_length, GL, m.forearm_length, pole_l);
    // Mirror of the left pole, except that opening the throttle also lowers it, so only the right
    // elbow moves with the throttle hand.
    const v3 pole_r = world_point(rider,
                                  {m.shoulder_right[0] + 0.5f,
                                   m.shoulder_right[1] - (0.125f * b->throttle + 1.5f * std::fmax(0.0f, -dy) + 0.9f),
                                   m.shoulder_right[2] + 2.0f}) +
        g;
    const v3 ER = ik(SR, m.upper_arm_length, GR, m.forearm_length, pole_r);

    auto upper = [&](int i, v3 at, v3 a) {
        const v3 x = unit_or(a, {1, 0, 0}), z = unit_or(cross(a, s), {0, 0, 1});
        set_bone(bones, i, at, x, cross(z, x), z);
    };
    auto fore = [&](int i, v3 at, v3 f, v3 n) {
        const v3 x = unit_or(f, {1, 0, 0}), y = unit_or(n, {0, 1, 0});
        set_bone(bones, i, at, x, y, cross(x, y));
    };
    // The bone's x axis runs across the rider in the same sense on both sides: elbow to shoulder
    // on the left, shoulder to elbow on the right. Hence the swapped differences here and in the
    // forearms.
    upper(2, SL, SL - EL);
    fore(0, EL, EL - GL, cross(-g, EL - GL));
    upper(3, SR, ER - SR);
    fore(1, ER, GR - ER, cross(g, GR - ER));
}

void rider_pose_legs(const bike* b, float left[3], float* left_weight, float right[3], float* right_weight)
{
    const bike_model& m = b->model;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    const int32_t c = b->crash_counter;
    const float dab = b->dab_factor;
    v3 pl = load(m.foot_left), pr = load(m.foot_right);
    if (c > 0) {
        // The crash offset comes in stages: the feet rise during the first half and spread only in
        // the second. A counter of 64 gives sx = 0, sy = 1.75, sz = 0.67; 96 gives sx = 0.25, sy =
        // 1.75, sz = 1.
        const float t = float(c < 1 ? 1 : (c > 128 ? 128 : c)) / 128.0f;
        const float sx = 0.5f * clampf(2 * t - 1, 0, 1), sy = 1.75f * std::fmin(2 * t, 1.0f),
                    sz = std::fmin(t * 1.3333334f, 1.0f);
        pl = pl + v3{-sx, sy, sz};
        pr = pr + v3{sx, sy, sz};
    }
    v3 fl = world_point(frame, pl), fr = world_point(frame, pr);
    float wl = 0, wr = 0;
    // From a counter of 128 on, the blend below replaces the foot position entirely, so a dab
    // would have no effect.
    if (dab != 0 && c < 128) {
        const v3 HL = world_point(rider, load(m.hip_left)), HR = world_point(rider, load(m.hip_right));
        const v3 hv = HR - HL;
        const v3 fwd = -axis(frame, 2);
        const float lean = bike_body_lean_angle(frame);
        const float sp = clampf(dot(linear_vel(frame), fwd) / 15, 0, 1);
        // The factor is 4 / pi, so l reaches 1 at a lean of 45 degrees.
        const float l = std::fmin(std::fabs(lean) * 1.2732395f, 1.0f);
        // The foot lands further forward with speed: at full lean 0.625 behind at rest, level at a
        // forward speed of 3, and 2.5 ahead from 15 on.
        const v3 o = fwd * ((1.25f * sp - 0.25f) * l * 2.5f);
        // The two lean ranges overlap between -0.1 and 0.1, so a nearly upright bike gets both
        // feet down.
        if (lean > -0.1f) {
            // Upright, the foot goes half a hip width outside its hip; at full lean it comes in
            // under the hip.
            const v3 p = HL + hv * (0.5f * l - 0.5f) + o;
            const v3 target = {p.x, ground_height(p.x, p.z) + 0.125f, p.z};
            fl = fl + (target - fl) * dab;
            wl = dab;
        }
        if (lean < 0.1f) {
            const v3 p = HR + hv * (0.5f - 0.5f * l) + o;
            const v3 target = {p.x, ground_height(p.x, p.z) + 0.125f, p.z};
            fr = fr + (target - fr) * dab;
            wr = dab;
        }
    }
    if (c > 0) {
        // The feet leave the bike late: f stays at 1/128 up to a counter of 64, is 0.5 at 96 and 1
        // at 128, where only the thrown positions remain.
        const float f = float(2 * c - 128 < 1 ? 1 : (2 * c - 128 > 128 ? 128 : 2 * c - 128)) / 128.0f;
        fl = fl + (load(b->thrown_pos_a) - fl) * f;
        fr = fr + (load(b->thrown_pos_b) - fr) * f;
        wl = wr = 1;
    }
    store(left, fl);
    store(right, fr);
    if (left_weight) *left_weight = wl;
    if (right_weight) *right_weight = wr;
}

void rider_pose_leg_bones(const bike* b, rider_bones* bones)
{
    const bike_model& m = b->model;
    dBodyID rider = b->bodies[BODY_RIDER];
    const v3 HL = world_point(rider, load(m.hip_left)), HR = world_point(rider, load(m.hip_right));
    const v3 hv = HR - HL;
    float fl[3], fr[3], wl, wr;
    rider_pose_legs(b, fl, &wl, fr, &wr);
    const v3 FL = load(fl), FR = load(fr);
    // The knee poles lie ahead of the hips and slightly outwards, so the legs fold forwards and
    // the knees stay apart.
    const v3 KL = ik(HL, m.thigh_length, FL, m.shin_length,
                     world_point(rider, {m.hip_left[0] - 0.5f, m.hip_left[1], m.hip_left[2] - 2.0f}));
    const v3 KR = ik(HR, m.thigh_length, FR, m.shin_length,
                     world_point(rider, {m.hip_right[0] + 0.5f, m.hip_right[1], m.hip_right[2] - 2.0f}));
    auto thigh = [&](int i, v3 H, v3 K) {
        const v3 a = H - K;
        const v3 y = unit_or(a, {0, 1, 0}), z = unit_or(cross(hv, a), {0, 0, 1});
        set_bone(bones, i, H, cross(y, z), y, z);
    };
    auto shin = [&](int i, v3 H, v3 K, v3 F, float w) {
        v3 side = hv;
        const v3 n = cross(H - K, F - K);
        // An unplanted foot keeps the shin's hinge along the hip line; a planted one turns it to
        // the normal of the knee's own plane. A nearly straight leg has no usable plane, so the
        // hip line stays.
        if (length2(n) >= 0.001f) side = hv + (n - hv) * w;
        const v3 bv = K - F;
        const v3 y = unit_or(bv, {0, 1, 0}), z = unit_or(cross(side, bv), {0, 0, 1});
        set_bone(bones, i, K, cross(y, z), y, z);
    };
    thigh(6, HL, KL);
    thigh(7, HR, KR);
    shin(4, HL, KL, FL, wl);
    shin(5, HR, KR, FR, wr);
}

void rider_pose_torso_bone(const bike* b, rider_bones* bones)
{
    const bike_model& m = b->model;
    dBodyID rider = b->bodies[BODY_RIDER];
    const v3 H = world_point(rider, {0, m.hip_left[1], m.hip_left[2]});
    const v3 Sp = world_point(rider, {0, m.shoulder_left[1], m.shoulder_left[2]});
    const v3 x = axis(rider, 0);
    const v3 y = unit_or(Sp - H, {0, 1, 0});
    // Hip and shoulder points both have x = 0, so y is square to the body's x axis and the cross
    // product is already a unit vector.
    set_bone(bones, 8, H, x, y, cross(x, y));
}
