// Speed control and rider avoidance of the robot driver.
#include "autopilot/autopilot_drive.h"

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "world/ter.h"

static float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// How far the tyre's lowest point may hang above the ground and still count as on it, feet.
static const float GROUND_MARGIN = 0.25f;
// The most the ground regulator brakes while the front wheel is off the ground.
static const float FRONT_UP_BRAKE = 0.25f;
// The least the ground regulator brakes however far the bike leans.
static const float LEANING_BRAKE_MIN = 0.1f;

// The brakes a leaning bike can take: the turn already asks tan(lean) of the tyres' grip, and braking
// harder than the rest slides the bike down or flips it up in the corner (a light touch stays).
static float lean_brake_limit(const bike* b)
{
    const float lean = std::min(std::fabs(bike_body_lean_angle(b->bodies[BODY_FRAME])), 1.5f);
    const float turn = std::tan(lean);
    return std::max(LEANING_BRAKE_MIN, std::sqrt(std::max(0.0f, 1 - turn * turn)));
}

int32_t autopilot_wheel_grounded(const bike_wheel* w)
{
    if (w->depth > 0) return 1;
    const terrain* t = current_terrain;
    if (!t || !t->heights || !w->body) return 0;
    const dReal* p = dBodyGetPosition(w->body);
    float n[3];
    ter_normal_at(t, (float)p[0], (float)p[2], n);
    // Height above the ground along its normal (ter_normal_at's is not of unit length), less the
    // tyre's reach below the hub.
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 0)) return 0;
    const float gap =
        ((float)p[1] - ter_height_at(t, (float)p[0], (float)p[2])) * n[1] / len - (w->ring_radius + w->tube_radius);
    return std::isfinite(gap) && gap < GROUND_MARGIN ? 1 : 0;
}

void autopilot_speed_control(bike* b, float s, float t)
{
    if (autopilot_wheel_grounded(&b->rear_wheel)) {
        if (s < t - 1) {
            bike_set_throttle(b, 1);
            b->front_brake = b->rear_brake = 0;
        } else if (s < t) {
            bike_set_throttle(b, t - s);
            b->front_brake = b->rear_brake = 0;
        } else {
            b->throttle = 0;
            // Braking hard with the front wheel up (bounced off a landing or a bump) takes the grip the
            // rear tyre needs to hold the lean, and the bike topples: a light touch until it is down.
            const float brake = std::min({1.0f, s - t, lean_brake_limit(b)});
            b->front_brake = b->rear_brake =
                autopilot_wheel_grounded(&b->front_wheel) ? brake : std::min(brake, FRONT_UP_BRAKE);
        }
        if (b->gear > 0) {
            b->clutch = 1;
        } else {
            float rpm = b->engine_speed * 9.549296585513721f;
            float d = b->model.shift_down_rpm;
            b->clutch = clamp01((rpm - (d - 1000)) / 1000);
        }
        return;
    }
    // In the air: throttle lifts the nose, the rear brake drops it.
    b->front_brake = b->rear_brake = 0;
    const dReal* w = dBodyGetAngularVel(b->bodies[BODY_FRAME]);
    dVector3 local;
    dBodyVectorFromWorld(b->bodies[BODY_FRAME], w[0], w[1], w[2], local);
    float wx = (float)local[0];
    float yf = (float)dBodyGetPosition(b->front_wheel.body)[1];
    float yr = (float)dBodyGetPosition(b->rear_wheel.body)[1];
    const float pi = 3.14159265358979f;
    if ((yf < yr && wx < 0) || wx < -pi / 4) {
        bike_set_throttle(b, 1);
        b->clutch = 0.125f;
        return;
    }
    b->throttle = 0;
    if (yf > yr + 1 && wx >= -pi / 8) {
        b->clutch = 0;
        b->rear_brake = 1;
    } else {
        b->clutch = 0.125f;
    }
}

void autopilot_footprint_quad(float c[4][3], const float p[3], const heading_frame* h, float s0, float b0, float s1,
                              float b1)
{
    const float so[4] = {s0, s0, s1, s1}, bo[4] = {b0, b1, b1, b0};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) c[i][k] = p[k] + so[i] * h->s[k] + bo[i] * h->z[k];
}

static void riding_footprint(const bike* b, float c[4][3], float centre[3], heading_frame* h, float* speed)
{
    const dReal* pos = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const dReal* vel = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
    float v[3] = {(float)vel[0], (float)vel[1], (float)vel[2]};
    autopilot_heading_frame(h, v);
    *speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    centre[0] = (float)pos[0], centre[1] = 0, centre[2] = (float)pos[2];
    autopilot_footprint_quad(c, centre, h, -2, -(4 + *speed), 2, 4);
}

// Side of point q against the ground-plane line of edge a-b; zero counts as the positive side.
static bool side(const float* a, const float* b, const float* q)
{
    float nx = -(b[2] - a[2]), nz = b[0] - a[0];
    return (q[0] - a[0]) * nx + (q[2] - a[2]) * nz >= 0;
}

static bool edges_cross(const float* a0, const float* a1, const float* b0, const float* b1)
{
    return side(a0, a1, b0) != side(a0, a1, b1) && side(b0, b1, a0) != side(b0, b1, a1);
}

// Point q inside the ground-plane quad or on its border.
static bool inside(const float c[4][3], const float* q)
{
    bool any_in = false, any_out = false;
    for (int e = 0; e < 4; e++) {
        const float *a = c[e], *b = c[(e + 1) % 4];
        float v = (q[0] - a[0]) * -(b[2] - a[2]) + (q[2] - a[2]) * (b[0] - a[0]);
        any_in = any_in || v > 0;
        any_out = any_out || v < 0;
    }
    return !(any_in && any_out);
}

// Two footprints overlap when any of their edges cross or one holds a corner of the other: a rider
// straight ahead on the same heading has no edge of the same index crossing the robot's own.
static bool footprints_overlap(const float a[4][3], const float b[4][3])
{
    for (int i = 0; i < 4; i++) {
        if (inside(a, b[i]) || inside(b, a[i])) return true;
        for (int j = 0; j < 4; j++)
            if (edges_cross(a[i], a[(i + 1) % 4], b[j], b[(j + 1) % 4])) return true;
    }
    return false;
}

int32_t autopilot_blocking_rider(const bike* b, const heading_frame* own_h, float speed)
{
    float own[4][3], own_c[3];
    {
        const dReal* pos = dBodyGetPosition(b->bodies[BODY_FRAME]);
        own_c[0] = (float)pos[0], own_c[1] = 0, own_c[2] = (float)pos[2];
        autopilot_footprint_quad(own, own_c, own_h, -2, -(4 + speed), 2, 4);
    }
    float best = 1000000.0f;
    int32_t found = -1;
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        const bike* o = bike_slots[slot];
        if (!o || o == b) continue;
        float other[4][3], oc[3], os;
        heading_frame oh;
        riding_footprint(o, other, oc, &oh, &os);
        if (!footprints_overlap(own, other)) continue;
        float d[3] = {oc[0] - own_c[0], 0, oc[2] - own_c[2]};
        float d2 = d[0] * d[0] + d[2] * d[2];
        float ahead_own = d[0] * own_h->z[0] + d[1] * own_h->z[1] + d[2] * own_h->z[2];
        float ahead_other = -(d[0] * oh.z[0] + d[1] * oh.z[1] + d[2] * oh.z[2]);
        if (d2 < best && ahead_own < ahead_other) {
            best = d2;
            found = slot;
        }
    }
    return found;
}

float autopilot_avoid_rider(bike* b, float r, const heading_frame* h, float s, float vt, const bike* other)
{
    float t = std::min((race_clock.tick - race_clock.start_tick) * tick_seconds, 100.0f);
    float f = clamp01((t - 3) / 2) * clamp01((120 - t) / 100);
    const dReal* own = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const dReal* op = dBodyGetPosition(other->bodies[BODY_FRAME]);
    const dReal* ov = dBodyGetLinearVel(other->bodies[BODY_FRAME]);
    float q[3], rel[3], v[3], w[3];
    for (int k = 0; k < 3; k++) {
        q[k] = (float)own[k] + r * h->s[k];
        rel[k] = (float)op[k] - q[k];
        v[k] = (float)ov[k];
    }
    float rr = rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2];
    float vr = v[0] * rel[0] + v[1] * rel[1] + v[2] * rel[2];
    // At zero distance from the turning centre the whole velocity counts as across.
    float k_rel = rr > 0 ? vr / rr : 0.0f;
    for (int k = 0; k < 3; k++) w[k] = v[k] - rel[k] * k_rel;
    float wz = w[0] * h->z[0] + w[1] * h->z[1] + w[2] * h->z[2];
    float u = wz < 0 ? std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) : 0.0f;
    float dx = (float)(own[0] - op[0]), dy = (float)(own[1] - op[1]), dz = (float)(own[2] - op[2]);
    float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    float big_d = 12 + 8 * f;
    if (dist < big_d) return std::min(u * (1 - 0.25f * f), vt);
    if (u < vt) {
        float a = (s - u) / 5;
        float x = (s * a - 2.5f * a * a) - (u * a + dist);
        if (x > -big_d) {
            float k = clamp01((x + big_d) / 3);
            vt = vt + (u - vt) * k;
            for (int32_t& id : b->followed_lines) id = 0;
        }
    }
    return vt;
}
