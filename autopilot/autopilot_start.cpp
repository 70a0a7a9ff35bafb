// Personalities and the robot's start.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "autopilot/autopilot_start.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "common/race_state.h"
#include "platform/vexa.h"
#include "services/mt.h"

const personality personalities[PERSONALITY_COUNT] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},   {"dorran", 0, 0, 1.0f, 0.2f, 0.4f}, {"wendel", 2, 1, 10.0f, 0.2f, 0.4f},
    {"halvor", 1, 0, 10.0f, 0.0f, 0.1f}, {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

void autopilot_set_personality(bike* b, const char* name)
{
    for (int32_t i = 1; i < PERSONALITY_COUNT; i++) {
        if (name && !strcmp(personalities[i].name, name)) {
            b->personality = i;
            return;
        }
    }
    vexa_log("auto pilot personality '%s' not found\n", name ? name : "");
    b->personality = 1;
}

// Distance ahead under which a launching robot yields to the rider in its lane, and the lane's half
// width, feet.
static const float LAUNCH_GAP = 10.0f;
static const float LAUNCH_LANE = 1.5f;

// Uniform in [0, 1): the generator's output with the top bit cleared, times 2^-31.
static float random_fraction() { return (float)(mt_rand() & 0x7fffffffu) * 4.656612873e-10f; }

static void hold_bike(bike* b, float throttle)
{
    bike_set_sit_dab(b, 1);
    b->assist_flags &= (uint8_t)~ASSIST_AUTO_SHIFT;
    bike_set_clutch(b, 0);
    bike_set_front_brake(b, 1);
    bike_set_rear_brake(b, 1);
    bike_set_steer(b, 0);
    bike_set_gear(b, 1);
    bike_set_throttle(b, throttle);
}

void autopilot_launch_control(bike* b, float t)
{
    float x = std::max(4 * t, 0.0f);
    if (x < 0.75f) {
        b->assist_flags &= (uint8_t)~ASSIST_AUTO_SHIFT;
        bike_set_gear(b, 1);
    } else {
        b->assist_flags |= ASSIST_AUTO_SHIFT;
        x = std::min(x, 1.0f);
    }
    bike_set_throttle(b, 1);
    bike_set_clutch(b, std::clamp(x, 0.0f, 1.0f));
    bike_set_sit_dab(b, std::clamp(1 - x, 0.0f, 1.0f));
    bike_set_front_brake(b, 0);
    bike_set_rear_brake(b, 0);
    bike_set_steer(b, 0);
}

void autopilot_launch_upright(bike* b)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    if (!frame) return; // a bike record without its bodies
    const dReal* w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    const float roll_rate = (float)local[2], lean = bike_body_lean_angle(frame);
    const float steer = 2 * (roll_rate - std::clamp(4 * (0 - lean), -4.0f, 4.0f));
    bike_set_steer(b, std::isfinite(steer) ? std::clamp(steer, -1.0f, 1.0f) : 0.0f);
}

void autopilot_launch_yield(bike* b)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    if (!frame) return;
    const dReal* r = dBodyGetRotation(frame);
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    const float speed = std::sqrt((float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    // The bike's own heading in the ground plane: standing, its velocity says nothing.
    float fx = -(float)r[2], fz = -(float)r[10];
    const float fl = std::sqrt(fx * fx + fz * fz);
    if (!(fl > 0)) return;
    fx /= fl, fz /= fl;
    float nearest = 1e9f, other_speed = 0;
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        const bike* o = bike_slots[slot];
        if (!o || o == b || !o->bodies[BODY_FRAME]) continue;
        const dReal* q = dBodyGetPosition(o->bodies[BODY_FRAME]);
        const float dx = (float)(q[0] - p[0]), dz = (float)(q[2] - p[2]);
        const float ahead = dx * fx + dz * fz, side = dx * fz - dz * fx;
        // Only the rider in this robot's own lane: the next one in the row stands 3 ft to the side.
        if (ahead <= 0 || std::fabs(side) > LAUNCH_LANE || ahead >= nearest) continue;
        nearest = ahead;
        const dReal* ov = dBodyGetLinearVel(o->bodies[BODY_FRAME]);
        other_speed = std::sqrt((float)(ov[0] * ov[0] + ov[1] * ov[1] + ov[2] * ov[2]));
    }
    // Closing on a slower rider within a bike and a half (more when closing fast): roll off.
    const float closing = std::max(speed - other_speed, 0.0f);
    if (closing > 0.5f && nearest < LAUNCH_GAP + 0.5f * closing) {
        bike_set_throttle(b, 0);
        bike_set_front_brake(b, std::clamp(closing * 0.25f, 0.0f, 1.0f));
        bike_set_rear_brake(b, std::clamp(closing * 0.25f, 0.0f, 1.0f));
    }
}

int32_t autopilot_start_phase(bike* b)
{
    const personality& p = personalities[std::clamp<int32_t>(b->personality, 0, PERSONALITY_COUNT - 1)];
    float now = race_clock.tick * tick_seconds;
    float k = race_clock.countdown_tick * tick_seconds;
    float s = race_clock.start_tick * tick_seconds;
    float& t = b->robot_state_b;
    if (t == 0) t = 2 * random_fraction();
    if (now < k) {
        // Revving on the line: bursts of 0.25..0.75 s, pauses of 2..2.5 s.
        if (t < 0) {
            hold_bike(b, 1);
            if (now > -t) t = std::min(now + 2 + 0.5f * random_fraction(), k);
        } else {
            hold_bike(b, 0);
            if (now > t) t = -(now + 0.25f + 0.5f * random_fraction());
        }
        return 1;
    }
    if (t <= k) t = k + 0.125f + 0.375f * random_fraction();
    if (t < s) {
        if (now < t) {
            hold_bike(b, 0);
            return 1;
        }
        t = s + p.react_min + (p.react_max - p.react_min) * random_fraction();
    }
    if (now < t) {
        hold_bike(b, 1);
        return 1;
    }
    if (now < t + 2) {
        autopilot_launch_control(b, now - t);
        autopilot_launch_upright(b);
        autopilot_launch_yield(b);
        return 1;
    }
    return 0;
}
