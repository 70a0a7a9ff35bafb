// Roost emission: dirt thrown back along a spinning tyre, and splashes to both sides, by the roost
// types of the tile under each wheel. Every random number comes from mt_rand in a fixed order.
#include "bike/roost.h"
#include "bike/contact.h"

#include <cmath>

#include "common/globals.h"
#include "common/race_state.h"
#include "services/mt.h"

static const float pi = 3.14159265358979f;

// Rounding 31 bits to a float can give exactly 1, whereas the 24 bits of u24 fit exactly and stay
// below 1.
static float u31() { return (float)(mt_rand() & 0x7FFFFFFFu) * (1.0f / 2147483648.0f); }

static float u24() { return (float)(mt_rand() & 0xFFFFFFu) * (1.0f / 16777216.0f); }

static float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void cross(const float a[3], const float b[3], float out[3])
{
    // The results go through locals, so out may be the same array as a or b.
    float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Includes the part due to the body's spin, so a point on a turning tyre moves differently from
// the hub.
static void point_velocity(dBodyID body, const float p[3], float out[3])
{
    dVector3 v;
    dBodyGetPointVel(body, p[0], p[1], p[2], v);
    for (int i = 0; i < 3; ++i) out[i] = (float)v[i];
}

void roost_emit(bike* b, int32_t physics_flag)
{
    int32_t d = roost_frequency;
    int32_t n = d / 100;
    uint32_t x = mt_rand(); // drawn every call, also when nothing is thrown
    // The remainder becomes a chance: a frequency of 250 gives 2 and, in half of the ticks, 3.
    if (x % 100u < (uint32_t)(d % 100)) n += 1;
    if (n <= 0) return;
    // The front wheel draws before the rear, and swapping them would change the random sequence.
    // The rear limit is a full turn, so there the roost type's own angles normally decide.
    roost_emit_wheel(&b->front_wheel, physics_flag, n, pi / 8.0f);
    roost_emit_wheel(&b->rear_wheel, physics_flag, n, 2.0f * pi);
}

void roost_emit_wheel(bike_wheel* wheel, int32_t physics_flag, int32_t n, float angle_limit)
{
    const terrain* t = current_terrain;
    if (!wheel->body || !t || !t->tilemap) return;
    const dReal* av = dBodyGetAngularVel(wheel->body);
    const dReal* rot = dBodyGetRotation(wheel->body);
    const float omega[3] = {(float)av[0], (float)av[1], (float)av[2]};
    // The axle is the first column of ODE's rows of four, hence the indices 0, 4 and 8.
    const float k[3] = {(float)rot[0], (float)rot[4], (float)rot[8]}; // the body's x axis: the axle

    if (!physics_flag) {
        float point[3], normal[3], depth = 0.0f;
        if (contact_torus_terrain(t, wheel, point, normal, &depth)) {
            for (int i = 0; i < 3; ++i) {
                wheel->contact_point[i] = point[i];
                wheel->contact_normal[i] = normal[i];
            }
            wheel->depth = depth;
            // The slip tests below read contact_velocity, so it has to be refreshed together with
            // the point.
            point_velocity(wheel->body, wheel->contact_point, wheel->contact_velocity);
        } else {
            // Clears a depth left from an earlier tick, which would otherwise throw dirt from a
            // wheel in the air.
            wheel->depth = 0.0f;
        }
    }
    if (!(wheel->depth > 0.0f)) return;
    const roost_type* types = t->roost_types[contact_tile(t, wheel->contact_point)];
    if (types[0].kind == 0) return;

    const dReal* pos = dBodyGetPosition(wheel->body);
    const dReal* lv = dBodyGetLinearVel(wheel->body);
    const float p[3] = {wheel->contact_point[0], wheel->contact_point[1], wheel->contact_point[2]};
    const float c[3] = {(float)pos[0], (float)pos[1], (float)pos[2]};
    const float v_body[3] = {(float)lv[0], (float)lv[1], (float)lv[2]};
    const float slide2 = dot(wheel->contact_velocity, wheel->contact_velocity);
    const float h = tick_seconds;
    // Penetration beyond 0.1 throws no more dirt per particle.
    const float amount = (wheel->depth < 0.1f ? wheel->depth : 0.1f);

    for (int32_t r = 0; r < TILE_ROOST_TYPES; ++r) {
        const roost_type* type = &types[r];
        // The first entry of kind 0 ends the tile's list.
        if (type->kind == 0) break;
        float whole = std::floor(type->count);
        int32_t m = (int32_t)whole;
        // A count of 2.3 gives 2 particles and a third in about 30 % of the calls. The number is
        // drawn before the cap, so n does not alter how many draws are made here.
        if (u31() < type->count - whole) m += 1;
        if (m > n) m = n;

        if (type->kind == 2) {
            const float* nn = wheel->contact_normal;
            float vn = dot(v_body, nn);
            // Removing the part along the normal leaves the motion along the ground, which sets
            // both the direction and the strength of the splash.
            float vt[3] = {v_body[0] - nn[0] * vn, v_body[1] - nn[1] * vn, v_body[2] - nn[2] * vn};
            float s = std::sqrt(dot(vt, vt));
            // A wheel at rest has no path to splash sideways from (and u would be 0/0).
            if (!(s >= 1.0f / 32.0f)) continue;
            float u[3] = {vt[0] / s, vt[1] / s, vt[2] / s};
            float w[3];
            cross(nn, u, w);
            // The normal and w are square to each other and of unit length, so their sum is
            // sqrt(2) long. Dividing by that makes each throw as fast as the wheel, 45 degrees up
            // from the ground.
            const float f = s / std::sqrt(2.0f);
            const float throws[2][3] = {{(nn[0] + w[0]) * f, (nn[1] + w[1]) * f, (nn[2] + w[2]) * f},
                                        {(nn[0] - w[0]) * f, (nn[1] - w[1]) * f, (nn[2] - w[2]) * f}};
            for (int32_t i = 0; i < m; ++i) {
                // Particles alternate between the two sides, and the side that starts changes with
                // each tick, so single splashes do not all go one way.
                const float* D = throws[(race_clock.tick ^ i) & 1];
                // Each particle gets a head start within the tick: with m = 4 they begin 0, 1/4,
                // 1/2 and 3/4 of a tick along their path, which avoids clumps.
                float spacing = (float)i * h / (float)m;
                float position[3], velocity[3], jitter[3];
                for (int a = 0; a < 3; ++a) position[a] = p[a] + D[a] * spacing;
                for (float& j : jitter) j = u24() - 0.5f;
                float scale = type->vscale * u31();
                for (int a = 0; a < 3; ++a) velocity[a] = (D[a] + type->randomize * jitter[a]) * scale;
                roost_spawn(position, velocity, amount * type->dig, type);
            }
            continue;
        }

        // Both sides are squared, which saves the root. Too little slip at the contact skips this
        // type, but later types in the list are still tried.
        if (slide2 < type->slip_threshold * type->slip_threshold) continue;
        float theta;
        if (dot(v_body, wheel->contact_velocity) >= 0.0f) {
            theta = pi / 64.0f; // locked or rolling: the dirt leaves near the contact
        } else {
            // The blend runs on squared spin. With slow 10 and fast 30, a spin of 20 gives (400 -
            // 100) / (900 - 100) = 0.375, not 0.5. Equal speeds become a plain step, since the
            // division would be by zero.
            float lo = type->slow_speed * type->slow_speed, hi = type->fast_speed * type->fast_speed;
            float spin = dot(omega, omega);
            float f = hi != lo ? (spin - lo) / (hi - lo) : (spin >= hi ? 1.0f : 0.0f);
            f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
            theta = type->slow_angle + (type->fast_angle - type->slow_angle) * f;
            if (theta > angle_limit) theta = angle_limit;
        }
        const float rel[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        // These two products do not depend on alpha, so they are computed once for all particles
        // of this type.
        const float k_rel = dot(k, rel);
        float k_x_rel[3];
        cross(k, rel, k_x_rel);
        for (int32_t i = 0; i < m; ++i) {
            // The contact point carried back along the tyre: turned by -alpha about the axle.
            float alpha = theta * u24();
            float ca = std::cos(alpha), sa = std::sin(alpha);
            float q[3], vel[3], jitter[3];
            // Rodrigues' rotation formula; the last term keeps the part of rel along the axle, so
            // the point stays at the same place across the tyre's width.
            for (int a = 0; a < 3; ++a) q[a] = c[a] + (ca * rel[a] - sa * k_x_rel[a] + (1.0f - ca) * k[a] * k_rel);
            // The velocity is taken at the turned point before q is moved on, so the dirt leaves
            // in the direction the tyre moves there.
            point_velocity(wheel->body, q, vel);
            float spacing = (float)i * h / (float)m;
            for (int a = 0; a < 3; ++a) q[a] += vel[a] * spacing;
            for (float& j : jitter) j = u24() - 0.5f;
            // Jitter and scale come after the head start, which therefore uses the tyre's true
            // velocity.
            for (int a = 0; a < 3; ++a) vel[a] = (vel[a] + type->randomize * jitter[a]) * type->vscale;
            roost_spawn(q, vel, amount * type->dig, type);
        }
    }
}
