// Path following: where on its path the robot is, the turn that reaches the target, the lean the
// ground allows, corner and jump speeds, steering and the throttle filter.
#include "autopilot/autopilot_drive.h"

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_steer.h"
#include "bike/contact.h"
#include "common/globals.h"
#include "common/race_lines.h"
#include "common/race_state.h"
#include "world/ter.h"

static const float PI = 3.14159265358979f;

// A NaN fails both comparisons and comes back unchanged, which is why callers test for it
// separately.
static float clampf(float v, float lo, float hi) { return std::clamp(v, lo, hi); }

void autopilot_heading_frame(heading_frame* h, const float v[3])
{
    float v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    h->u[0] = 0, h->u[1] = 1, h->u[2] = 0;
    if (v2 == 0) {
        h->s[0] = 1, h->s[1] = 0, h->s[2] = 0;
        h->z[0] = 0, h->z[1] = 0, h->z[2] = 1;
        return;
    }
    float len = std::sqrt(v2);
    for (int k = 0; k < 3; k++) h->z[k] = -v[k] / len;
    // S stays horizontal and has the length of z's horizontal part, so it is a unit vector only
    // when the velocity is level.
    h->s[0] = h->z[2], h->s[1] = 0, h->s[2] = -h->z[0];
}

static void forward_of(const bike* b, float f[3])
{
    const dReal* r = dBodyGetRotation(b->bodies[BODY_FRAME]);
    // Local -z in world coordinates: minus the third column of the rotation.
    f[0] = -(float)r[2], f[1] = -(float)r[6], f[2] = -(float)r[10];
}

static const line_point* path_points(const bike* b) { return static_cast<const line_point*>(b->robot_path.data); }

// An empty path gives index 0, so callers must check the count before reading the point.
static int32_t clamp_index(const bike* b, int32_t i) { return std::clamp(i, 0, std::max(b->robot_path.count - 1, 0)); }

float autopilot_path_position(const bike* b)
{
    const int32_t n = b->robot_path.count;
    const line_point* pts = path_points(b);
    if (n <= 0 || !pts) return 0;
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    float f[3];
    forward_of(b, f);
    auto ahead = [&](int32_t e) {
        const line_point& q = pts[e];
        return (q.x - (float)p[0]) * f[0] + (q.y - (float)p[1]) * f[1] + (q.z - (float)p[2]) * f[2];
    };
    // The search runs backward from the point before the target to the nearest one behind the
    // bike, measured along the frame's forward axis. Points from the target on are not searched.
    const int32_t start = std::min(b->path_index, n) - 1;
    float d = 0;
    int32_t e = start;
    for (; e >= 0; e--) {
        d = ahead(e);
        if (d < 0) break;
    }
    if (e >= 0) {
        // d of the point after e, or -1 when e was the first examined.
        float after = e == start ? -1.0f : ahead(e + 1);
        // The whole part names the point after the one found behind, so the bike lies between
        // points i - 1 and i. If point 6 is 1 unit behind and point 7 is 3 ahead, the result is
        // 7.25. line_test in the learning code relies on this numbering.
        float r = (float)(e + 1);
        if (after > 0) r += clampf(-d / (after - d), 0, 1);
        return r;
    }
    if (start < 0) return 0;
    float d0 = ahead(0);
    float d1 = start >= 1 ? ahead(1) : -1.0f;
    return d1 > 0 ? clampf(-d0 / (d1 - d0), 0, 1) : 0.0f;
}

float autopilot_turn_radius(const bike* b, const float t[3], float r, const heading_frame* h)
{
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    float d[3] = {t[0] - (float)p[0], t[1] - (float)p[1], t[2] - (float)p[2]};
    float lat = d[0] * h->s[0] + d[1] * h->s[1] + d[2] * h->s[2];
    float fwd = -(d[0] * h->z[0] + d[1] * h->z[1] + d[2] * h->z[2]);
    if (fwd <= 0) return lat >= 0 ? 10.0f : -10.0f;
    float ex = lat - r, ey = fwd;
    float el = std::sqrt(ex * ex + ey * ey);
    if (el > 0 && std::isfinite(r)) {
        // q is the point of the current turning circle nearest the target. Moving the target away
        // from it by twice the gap makes the robot correct harder than the plain geometry asks.
        float qx = r + std::fabs(r) * ex / el, qy = std::fabs(r) * ey / el;
        lat += 2 * (lat - qx);
        fwd += 2 * (fwd - qy);
    }
    // A target dead ahead would divide by zero. The tiny offset gives a huge radius instead, which
    // is nearly a straight line, and keeps the sign.
    if (std::fabs(lat) < 1e-6f) lat = lat >= 0 ? 1e-6f : -1e-6f;
    // A circle that passes through the bike along its heading and through the target has this
    // radius: 2 to the side and 10 ahead gives 104 / 4 = 26.
    return (lat * lat + fwd * fwd) / (2 * lat);
}

// Linear interpolation of the path at fractional index q (indices clamped).
static void path_at(const bike* b, float q, float out[3])
{
    const line_point* pts = path_points(b);
    int32_t i = (int32_t)q;
    float f = q - (float)i;
    const line_point& a = pts[clamp_index(b, i)];
    // Both indices are clamped, so a position past the end yields the last point and nothing is
    // extrapolated.
    const line_point& c = pts[clamp_index(b, i + 1)];
    out[0] = a.x + (c.x - a.x) * f;
    out[1] = a.y + (c.y - a.y) * f;
    out[2] = a.z + (c.z - a.z) * f;
}

static float ground_friction(const terrain* t, float x, float z)
{
    const float point[3] = {x, 0, z};
    return contact_friction(t, contact_tile(t, point), 0);
}

// Radius of the lean at speed s and load factor g, clamped to +-1e6 with its sign (lean 0 is a straight
// line; at rest the quotient is 0/0).
static float lean_radius(float s, float g, float lean)
{
    // A positive lean gives a negative radius, a turn away from S. At speed 40 and load 1, a lean
    // of -45 degrees gives a radius of 50.
    float r = -s * s / (32 * g * std::tan(lean));
    if (std::isnan(r)) return lean >= 0 ? -1e6f : 1e6f;
    return clampf(r, -1e6f, 1e6f);
}

void autopilot_follow_path(bike* b)
{
    const int32_t tick = race_clock.tick;
    // 1. Give up after 3 s without an advance of the target.
    if ((tick - b->progress_tick) * tick_seconds > 3.0f) {
        // The controls are left untouched on this tick. The recovery driver acts from the next
        // one.
        b->robot_mode = 3;
        return;
    }
    const int32_t n = b->robot_path.count;
    const line_point* pts = path_points(b);
    if (n <= 0 || !pts) return;
    bike_set_sit_dab(b, 0);
    // Where the bike is on its path.
    const float pos = autopilot_path_position(b);
    const int32_t i = (int32_t)pos;
    const float frac = pos - (float)i;
    const line_point& pi = pts[clamp_index(b, i)];
    const float si = std::fabs(pi.speed);
    // Speeds are blended by magnitude, because their sign only marks airborne points.
    float vt = si + (std::fabs(pts[clamp_index(b, i + 1)].speed) - si) * frac;
    dBodyID frame = b->bodies[BODY_FRAME];
    const dReal* fp = dBodyGetPosition(frame);
    const dReal* fv = dBodyGetLinearVel(frame);
    const float p[3] = {(float)fp[0], (float)fp[1], (float)fp[2]};
    const float v[3] = {(float)fv[0], (float)fv[1], (float)fv[2]};
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // 5. Jump ahead: two airborne points in a row.
    int32_t k = -1;
    for (int32_t j = std::max(i, 0); j < std::min(n, i + 20) - 1; j++)
        if (pts[j].speed < 0 && pts[j + 1].speed < 0) {
            k = j;
            break;
        }
    // Estimated seconds until take-off: the time to reach point i, plus a quarter second per point
    // from there. A distance of 10 at speed 20 with the jump four points on gives 1.5. Without a
    // jump the huge value switches off every jump rule below.
    float tj = 1000000.0f;
    if (k >= 0 && speed > 0) {
        float dx = pi.x - p[0], dy = pi.y - p[1], dz = pi.z - p[2];
        tj = std::sqrt(dx * dx + dy * dy + dz * dz) / speed + (float)(k - i) * 0.25f;
    }
    // The frame's spin in its own axes.
    const dReal* w = dBodyGetAngularVel(frame);
    dVector3 wl;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], wl);
    const float wz = (float)wl[2];
    const float lean = bike_body_lean_angle(frame);
    heading_frame h;
    autopilot_heading_frame(&h, v);
    float g = ((float)b->front_wheel.feedback.f1[1] + (float)b->rear_wheel.feedback.f1[1]) / (32 * b->total_mass) - 1;
    // The load factor never drops below 1, so a light or airborne bike does not ask for extreme
    // leans. A NaN passes through std::max and is caught on the next line.
    g = std::max(g, 1.0f);
    if (!std::isfinite(g)) g = 1;
    float rate = PI / g, gain = 4;
    const float r_lean = lean_radius(speed, g, lean);
    // 8. A rider in the way.
    const int32_t blocker = autopilot_blocking_rider(b, &h, speed);
    if (blocker >= 0) vt = autopilot_avoid_rider(b, r_lean, &h, speed, vt, bike_slots[blocker]);
    // 9. Target point.
    float target[3];
    if (b->gates_passed <= 0) {
        path_at(b, pos + 4, target);
    } else {
        // Counts up to six successive points lying almost straight ahead, at most 1 sideways per 8
        // forward. More than three soften the response: six scale gain and rate by 14/17.
        int32_t m = 0;
        for (int32_t j = i + 1; j < std::min(n, i + 7); j++) {
            if (j < 0) continue;
            float dx = pts[j].x - p[0], dz = pts[j].z - p[2];
            float dzz = dx * h.z[0] + dz * h.z[2], dss = dx * h.s[0] + dz * h.s[2];
            if (!(dzz < 0 && std::fabs(dss) <= -dzz / 8)) break;
            m++;
        }
        float c = std::min(1.0f, (20.0f - (float)m) / 17.0f);
        gain *= c;
        rate *= c;
        if (tj >= 2) {
            // On a straight with the bike nearly upright the aim goes one point farther ahead,
            // which steadies it.
            path_at(b, m > 4 && std::fabs(lean) < PI / 8 ? pos + 3 : pos + 2, target);
        } else {
            // From 2 s to 1.5 s before take-off the aim changes from the path to the jump's own
            // direction, laid off from the bike's position, so the bike leaves the ground parallel
            // to the recorded line. tj below 2 implies that k was found.
            float wj = clampf(2 * (2 - tj), 0, 1);
            const line_point& a = pts[clamp_index(b, i + 3)];
            const line_point& k0 = pts[clamp_index(b, k)];
            const line_point& k3 = pts[clamp_index(b, k + 3)];
            const float aim[3] = {p[0] + k3.x - k0.x, p[1] + k3.y - k0.y, p[2] + k3.z - k0.z};
            target[0] = a.x + (aim[0] - a.x) * wj;
            target[1] = a.y + (aim[1] - a.y) * wj;
            target[2] = a.z + (aim[2] - a.z) * wj;
        }
    }
    // The lean the target's turn needs.
    const float rt = autopilot_turn_radius(b, target, r_lean, &h);
    // The inverse of lean_radius: speed 40, load 1 and radius 50 give -45 degrees.
    float lt = std::atan2(-speed * speed / rt, 32 * g);
    const float lt0 = lt;
    // 11. Ground limits: the lean may differ from the ground's tilt by at most the grip angle.
    const terrain* ter = current_terrain;
    // The probes run from four points ahead back to the current one, then to where the front wheel
    // will be in a quarter second. Each clamp is applied to the previous result, so where limits
    // conflict the wheel's, being last, wins.
    if (ter && ter->heights) {
        float probes[6][3];
        for (int q = 0; q < 5; q++) {
            const line_point& pp = pts[clamp_index(b, i + 4 - q)];
            probes[q][0] = pp.x, probes[q][1] = pp.y, probes[q][2] = pp.z;
        }
        const dReal* wp = dBodyGetPosition(b->front_wheel.body);
        const dReal* wv = dBodyGetLinearVel(b->front_wheel.body);
        for (int q = 0; q < 3; q++) probes[5][q] = (float)(wp[q] + wv[q] * 0.25);
        for (auto& pr : probes) {
            float nw[3];
            ter_normal_at(ter, pr[0], pr[2], nw);
            dVector3 nl;
            dBodyVectorFromWorld(frame, nw[0], nw[1], nw[2], nl);
            float camber = std::atan2((float)nl[0], (float)nl[1]);
            // A friction of 1 allows 45 degrees either side of the ground's tilt. The cap of 1.178
            // is 67.5 degrees.
            float a = std::min(std::atan(ground_friction(ter, pr[0], pr[2])), 1.1780972f);
            lt = clampf(lt, lean - camber - a, lean - camber + a);
        }
    }
    // 12. Corner speed.
    if (lt != lt0) {
        // The ground allows less lean than the turn needs, so speed is cut to what the allowed
        // lean can hold: 45 degrees at radius 50 and load 1 gives 40. The stored tick changes the
        // throttle filter below.
        vt = std::min(vt, std::sqrt(std::tan(std::fabs(lt)) * g * std::fabs(rt) * 32));
        b->robot_launch_tick = tick;
    }
    // 13. Traction.
    float scale = 1, sc = 0;
    if (b->front_wheel.depth > 0) { // the contact velocity is this tick's only while it touches
        const float* cv = b->front_wheel.contact_velocity;
        sc = std::sqrt(cv[0] * cv[0] + cv[1] * cv[1] + cv[2] * cv[2]);
        // Throttle fades as the front tyre slides: half at a contact speed of 8, none from 16.
        scale = clampf((16 - sc) / 16, 0, 1);
    }
    // 14. Low speed: keep upright.
    if (speed < 7.5f) {
        lt = 0;
        scale = 1;
    } else if (speed < 10) {
        float f = (speed - 7.5f) * 0.4f;
        lt *= f;
        scale = 1 - (1 - scale) * f;
    }
    // 15. Jump preparation.
    if (tj < 3) {
        // Between 3 s and 1 s before take-off the traction cut is lifted, the target speed rises
        // to at least the present speed and the lean limit closes to about 11 degrees.
        float f = clampf((3 - tj) / 2, 0, 1);
        scale += (1 - scale) * f;
        vt += (std::max(speed, si + 2) - vt) * f;
        float lim = PI / 2 - 1.3744469f * f;
        lt = clampf(lt, -lim, lim);
        float f2 = clampf((3 - tj) / 3, 0, 1);
        rate += (PI / 8 - rate) * f2;
    }
    // 16. Lean-rate command, twice as fast back toward upright.
    float e = (lt - lean) * gain;
    if ((lean >= 0 && e < 0) || (lean < 0 && e >= 0)) rate *= 2;
    e = clampf(e, -rate, rate);
    // 17. Steering.
    float dd = clampf(e - wz, -0.125f, 0.125f);
    float s_aim = 4 * (wz - e + dd);
    float s_follow = bike_steer_toward(b, bike_front_travel_angle(b));
    float steer = s_follow;
    if (b->front_wheel.depth > 0) {
        // The lean-driven steering needs a gripping front tyre. It fades out as the slide reaches
        // 4, leaving the steering that follows the wheel's travel.
        float wgt = clampf((4 - sc) / 4, 0, 1);
        steer = s_follow + (s_aim - s_follow) * wgt;
    }
    bike_set_steer(b, clampf(steer, -1, 1));
    // Speed control, then the throttle's slew.
    autopilot_speed_control(b, speed, vt);
    float t = scale * b->throttle;
    float th;
    // Normally the throttle may open at once but closes by at most 1/32 per call. For 1/8 s after
    // a corner speed cap it is the reverse: it closes at once and opens slowly. Keeping
    // robot_throttle in 0 to 1 keeps both pairs of clamp bounds in order.
    if (tick * tick_seconds >= b->robot_launch_tick * tick_seconds + 0.125f)
        th = clampf(t, b->robot_throttle - 1.0f / 32, 1);
    else
        th = clampf(t, 0, b->robot_throttle + 1.0f / 32);
    if (!std::isfinite(th)) th = 0;
    th = clampf(th, 0, 1);
    b->robot_throttle = th;
    bike_set_throttle(b, th);
}
