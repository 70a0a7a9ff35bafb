/*
 * Draws the picture for the current view mode and moves the orbit and free cameras.
 * main_camera_controls advances the camera state from channel_sums by a fixed step of 1/128 s, so
 * it belongs to the simulation step, while main_draw_view only reads that state. Both cameras get
 * their matrix from main_camera_basis and use the mean ground height to keep the eye above the
 * terrain. The rider and orbit views fall back to the free camera when the viewed slot holds no
 * bike.
 */
#include "game/views.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <cfloat>
#include <cmath>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "game/run_options.h"
#include "common/settings.h"
#include "game/ed_hooks.h"
#include "game/game_main.h"
#include "game/hud.h"
#include "game/loading.h"
#include "game/main_pending.h"
#include "race/net_client.h"
#include "world/ter.h"
#include "world/ter_files.h"

float orbit_angle = 0.0f;
float orbit_distance = 10.0f;
float orbit_height = 5.0f;
float free_camera[3];
float free_yaw = 0.0f;
float free_pitch = 0.0f;
float free_yaw_rate = 0.0f;
float free_pitch_rate = 0.0f;
float free_speed = 0.0f;

static constexpr float pi = (float)M_PI;
static constexpr float dt = 1.0f / 128.0f;

static float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// Takes the nearest equivalent angle, so 3.5 becomes about -2.78 and differences of two angles
// give the short way round.
static float wrap_angle(float a) { return (float)std::remainder((double)a, 2.0 * M_PI); }

// An out-of-range viewed_rider falls back to slot 0, so the result can always index the per-rider
// arrays.
static int32_t view_slot() { return viewed_rider >= 0 && viewed_rider < RIDER_SLOTS ? viewed_rider : 0; }
static bool viewed_local() { return rider_kinds[view_slot()] == RIDER_LOCAL; }

float main_ground_mean_height(const terrain* t, float x, float z, float r)
{
    // The negated comparison also rejects a NaN cell size. Callers add a clearance and take the
    // larger height, so -FLT_MAX simply means no floor.
    if (!t || !t->heights || t->side < 1 || !(t->cell_size > 0)) return -FLT_MAX;
    const float s = t->cell_size;
    const int32_t n = t->side;
    auto clampi = [n](int64_t i) { return (int32_t)(i < 0 ? 0 : i > n - 1 ? n - 1 : i); };
    // Far-off or broken positions are cut to the grid plus a margin, so the loops stay small.
    const float limit = (float)(n + 2) * s;
    x = clampf(x, -limit, limit);
    z = clampf(z, -limit, limit);
    r = std::fmin(r, limit);
    // Rounding outward reaches every grid point with a weight. With x = 0, s = 4 and r = 10 the
    // last index is 3, at 12, inside the outer radius of 14; index 4, at 16, would weigh nothing.
    const int64_t i0 = (int64_t)std::floor((x - r) / s), i1 = (int64_t)std::ceil((x + r) / s);
    const int64_t j0 = (int64_t)std::floor((z - r) / s), j1 = (int64_t)std::ceil((z + r) / s);
    const float outer = r + s;
    double sum = 0, weights = 0;
    for (int64_t j = j0; j <= j1; j++)
        for (int64_t i = i0; i <= i1; i++) {
            float dx = (float)i * s - x, dz = (float)j * s - z;
            float d2 = dx * dx + dz * dz;
            // The weight is continuous at r and reaches 0 at outer: with r = 10 and s = 4, a point
            // 12 away gets (14 - 12) / 4 = 0.5.
            float w;
            if (d2 < r * r)
                w = 1.0f;
            else if (d2 < outer * outer)
                w = (outer - std::sqrt(d2)) / (outer - r);
            else
                continue;
            // Only the height lookup is clamped; the distance uses the unclamped index, so points
            // beyond the edge count as if the edge heights continued outward.
            sum += w * t->heights[(size_t)clampi(j) * n + clampi(i)];
            weights += w;
        }
    // Without any weight the division is skipped and the low corner of the range, clamped to the
    // grid, supplies the height.
    if (weights > 0) return (float)(sum / weights);
    return t->heights[(size_t)clampi(j0) * n + clampi(i0)];
}

void main_camera_basis(const float b[3], float m[9])
{
    // This is world up crossed with b, so right stays horizontal and the picture never rolls. For
    // b = (0, 0, 1) the result is the identity. The up vector is not normalized, which is why b
    // must have unit length.
    float right[3] = {b[2], 0.0f, -b[0]};
    float len = std::sqrt(right[0] * right[0] + right[2] * right[2]);
    if (len > 1e-6f) {
        right[0] /= len;
        right[2] /= len;
    } else {
        right[0] = 1.0f; // looking straight up or down: any level right will do
        right[2] = 0.0f;
    }
    const float up[3] = {b[1] * right[2] - b[2] * right[1], b[2] * right[0] - b[0] * right[2],
                         b[0] * right[1] - b[1] * right[0]};
    for (int k = 0; k < 3; k++) {
        m[3 * k] = right[k];
        m[3 * k + 1] = up[k];
        m[3 * k + 2] = b[k];
    }
}

void main_orbit_camera(const bike* bk, int32_t chase, float eye[3], float orientation[9])
{
    dBodyID body = bike_frame_body(bk);
    const float* c = run_options.chase_point;
    dVector3 at;
    dBodyGetRelPointPos(body, c[0], c[1], c[2], at);
    const float p[3] = {(float)at[0], (float)at[1], (float)at[2]};
    float lift;
    if (chase) {
        // ODE stores rotations as rows of four, so elements 2 and 10 are the x and z parts of the
        // body's z axis; forward is its negative.
        const dReal* R = dBodyGetRotation(body);
        float h[2] = {(float)-R[2], (float)-R[10]}; // forward axis (x, z)
        float hl = std::sqrt(h[0] * h[0] + h[1] * h[1]);
        if (hl > 1e-6f) {
            h[0] /= hl;
            h[1] /= hl;
        } else {
            h[0] = 0.0f; // forward axis vertical: look along -z
            h[1] = -1.0f;
        }
        if (!rigid_camera_option.index) {
            const dReal* lv = dBodyGetLinearVel(body);
            const float v[2] = {(float)lv[0], (float)lv[2]};
            float v2 = v[0] * v[0] + v[1] * v[1];
            // Below 30 ft/s the heading blends from the bike's axis to its velocity: t is 0 up to
            // 10 ft/s, 0.5 at 20 and 1 at 30, so the switch to pure velocity causes no jump.
            if (v2 < 900.0f) {
                float t = clampf((std::sqrt(v2) - 10.0f) * 0.05f, 0.0f, 1.0f);
                h[0] += (v[0] - h[0]) * t;
                h[1] += (v[1] - h[1]) * t;
            } else {
                h[0] = v[0];
                h[1] = v[1];
            }
        }
        // The blend mixes a unit vector with a full velocity, so its length must be taken again.
        // Moving backwards at between 11 and 12 ft/s can nearly cancel it, hence the second
        // fallback.
        hl = std::sqrt(h[0] * h[0] + h[1] * h[1]);
        if (!(hl > 1e-6f)) {
            h[0] = 0.0f;
            h[1] = -1.0f;
            hl = 1.0f;
        }
        eye[0] = p[0] - 10.0f * h[0] / hl;
        eye[2] = p[2] - 10.0f * h[1] / hl;
        lift = 5.0f;
    } else {
        eye[0] = p[0] + orbit_distance * std::sin(orbit_angle);
        eye[2] = p[2] + orbit_distance * std::cos(orbit_angle);
        lift = orbit_height;
    }
    // The height is settled before the view direction is computed, so an eye raised by the ground
    // still looks straight at the target.
    eye[1] = std::fmax(p[1] + lift, main_ground_mean_height(current_terrain, eye[0], eye[2], 10.0f) + 5.0f);
    float b[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
    float bl = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (bl > 1e-6f)
        for (float& x : b) x /= bl;
    else
        b[0] = 0, b[1] = 0, b[2] = 1;
    main_camera_basis(b, orientation);
}

void main_free_orientation(float orientation[9])
{
    const float cp = std::cos(free_pitch);
    // The negated view direction: yaw 0 looks along +z and positive pitch looks up.
    // free_camera_step moves the eye along the same direction, so the two formulas must change
    // together.
    const float b[3] = {-std::sin(free_yaw) * cp, -std::sin(free_pitch), -std::cos(free_yaw) * cp};
    main_camera_basis(b, orientation);
}

static void draw_free()
{
    float orientation[9];
    main_free_orientation(orientation);
    for (float& v : listener_velocity) v = 0.0f;
    scene_draw_world(free_camera, orientation, -1);
}

void main_draw_view()
{
    const int32_t slot = view_slot();
    bike* b = bike_slots[slot];
    switch (main_loop.view_mode) {
    case VIEW_TITLE:
        loading_draw("");
        return;
    case VIEW_EDITOR:
        ed_hooks.draw();
        return;
    case VIEW_RIG: {
        dBodyID chassis = ed_hooks.rig_chassis();
        // Without a chassis nothing is drawn; this case does not fall back to the free camera.
        if (chassis) scene_draw_rider_view(chassis, -1);
        return;
    }
    case VIEW_RIDER:
        if (!b) break;
        scene_draw_rider_view(bike_rider_body(b), slot);
        if (run_options.show_hud) hud_draw(slot);
        return;
    case VIEW_ORBIT: {
        if (!b) break;
        float eye[3], orientation[9];
        main_orbit_camera(b, viewed_local(), eye, orientation);
        for (float& v : listener_velocity) v = 0.0f;
        scene_draw_world(eye, orientation, -1);
        // The velocity is stored after the scene call, so that call starts with a zero listener
        // velocity and the bike's remains afterwards.
        const dReal* lv = dBodyGetLinearVel(bike_frame_body(b));
        for (int k = 0; k < 3; k++) listener_velocity[k] = (float)lv[k];
        if (run_options.show_hud) hud_draw(slot);
        return;
    }
    default:
        break;
    }
    draw_free(); // no viewed bike
}

// The rate moved toward its target by at most pi * dt, stopping on it.
static float approach(float rate, float target)
{
    float d = rate - target;
    // Limits the change to pi rad/s per second: going from rest to pi/2 rad/s takes 64 steps, half
    // a second.
    float step = pi * dt;
    if (std::fabs(d) <= step) return target;
    return rate - (d > 0 ? step : -step);
}

static float yaw_of(const float v[3]) { return std::atan2(v[0], v[2]); }
static float pitch_of(const float v[3]) { return std::atan2(v[1], std::sqrt(v[0] * v[0] + v[2] * v[2])); }

static void free_camera_step()
{
    float yaw_target, pitch_target;
    bike* b = bike_slots[view_slot()];
    // While this channel is held the camera turns to follow the viewed bike; otherwise steer and
    // shift set the turning rates directly.
    if (channel_sums[CHANNEL_SIT_DAB] > 0.125f && b) {
        dBodyID body = bike_frame_body(b);
        const dReal* q = dBodyGetPosition(body);
        const dReal* u = dBodyGetLinearVel(body);
        float r0[3], r1[3];
        for (int k = 0; k < 3; k++) {
            r0[k] = (float)q[k] - free_camera[k];
            // The bike's position one step ahead. The angle between r0 and r1, divided by dt, is
            // the rate needed to keep pace with it.
            r1[k] = (float)(q[k] + u[k] * dt) - free_camera[k];
        }
        // Wrapping stops a bike crossing the -pi/pi seam from looking like a full turn in one
        // step. A paused bike does not move, so it gets no lead.
        yaw_target = main_loop.paused ? 0.0f : clampf(wrap_angle(yaw_of(r1) - yaw_of(r0)) / dt, -2 * pi, 2 * pi);
        float e = wrap_angle(yaw_of(r0) - free_yaw);
        // A lead that would turn away from the remaining error is dropped, so the error term alone
        // brings the bike back into view.
        if (yaw_target * e < 0) yaw_target = 0;
        yaw_target += clampf(e, -pi / 2, pi / 2);
        pitch_target = main_loop.paused ? 0.0f : clampf((pitch_of(r1) - pitch_of(r0)) / dt, -2 * pi, 2 * pi);
        float pe = pitch_of(r0) - free_pitch;
        if (pitch_target * pe < 0) pitch_target = 0;
        // Pitch stays within a quarter turn of level, so its error needs no wrapping.
        pitch_target += pe * pi / 4;
    } else {
        yaw_target = channel_sums[CHANNEL_STEER] * 3 * pi / 8;
        pitch_target = channel_sums[CHANNEL_SHIFT] * pi / 4;
    }
    free_yaw_rate = approach(free_yaw_rate, yaw_target);
    free_pitch_rate = approach(free_pitch_rate, pitch_target);
    free_yaw = wrap_angle(free_yaw + free_yaw_rate * dt);
    free_pitch = clampf(free_pitch + free_pitch_rate * dt, -pi / 2, pi / 2);

    if (channel_sums[CHANNEL_THROTTLE] > 0.5f) free_speed = std::fmin(free_speed + 80 * dt, 100.0f);
    if (channel_sums[CHANNEL_FRONT_BRAKE] > 0.5f) free_speed = std::fmax(free_speed - 80 * dt, -100.0f);
    float decay = 60 * dt;
    // Drag applies even under throttle: 0.625 gained less 0.46875 lost leaves 0.15625 ft/s per
    // step, or 20 ft/s each second. Stopping within one decay step keeps the speed from flickering
    // around zero.
    free_speed = std::fabs(free_speed) <= decay ? 0.0f : free_speed - (free_speed > 0 ? decay : -decay);

    if (std::fabs(free_speed) > 0.0001f) {
        const float cp = std::cos(free_pitch);
        free_camera[0] += free_speed * dt * std::sin(free_yaw) * cp;
        free_camera[1] += free_speed * dt * std::sin(free_pitch);
        free_camera[2] += free_speed * dt * std::cos(free_yaw) * cp;
        // The floor is tested only while the eye moves; without a terrain it is hugely negative
        // and has no effect.
        float floor = main_ground_mean_height(current_terrain, free_camera[0], free_camera[2], 10.0f) + 2.0f;
        if (free_camera[1] < floor) free_camera[1] = floor;
    }
}

void main_camera_controls()
{
    if (main_loop.view_mode == VIEW_ORBIT) {
        // At 128 steps a second, full steer turns the orbit by pi/4 rad/s; the distance below
        // changes by 2 ft/s.
        orbit_angle = wrap_angle(orbit_angle + channel_sums[CHANNEL_STEER] * pi / 512);
        if (channel_sums[CHANNEL_THROTTLE] > 0.5f) orbit_distance = std::fmax(orbit_distance - 1.0f / 64, 0.25f);
        if (channel_sums[CHANNEL_FRONT_BRAKE] > 0.5f) orbit_distance += 1.0f / 64;
        orbit_height += dt * channel_sums[CHANNEL_SHIFT];
    } else if (main_loop.view_mode == VIEW_FREE) {
        free_camera_step();
    }
}

// Leaving the editor: the terrain drawn as edited, and every bike raised until it is clear of it.
static void lift_bikes_clear()
{
    if (!current_terrain || !current_terrain->heights) return;
    ter_update_all(current_terrain);
    for (bike* b : bike_slots) {
        if (!b) continue;
        // Each probe is made 0.125 higher than the bike will finally sit. A bike clear at the
        // first probe returns to its old height, and one needing two lifts ends 0.5 higher.
        bike_translate(b, 0, 0.125f, 0);
        // Bounded, so that ground that always reports a contact cannot hang the game.
        for (int32_t i = 0; i < 8192 && bike_terrain_contacts(b); i++) {
            bike_translate(b, 0, 0.25f, 0);
            dJointGroupEmpty(contact_group);
        }
        bike_translate(b, 0, -0.125f, 0);
    }
    // The last probe is not followed by a clearing inside the loop, so the group is emptied once
    // more before the simulation goes on.
    dJointGroupEmpty(contact_group);
}

void main_view_cycle()
{
    switch (main_loop.view_mode) {
    case VIEW_RIDER:
        main_loop.view_mode = editor_enabled ? VIEW_EDITOR : VIEW_ORBIT;
        break;
    case VIEW_EDITOR:
        lift_bikes_clear();
        main_loop.view_mode = VIEW_ORBIT;
        break;
    case VIEW_ORBIT:
        main_loop.view_mode = VIEW_FREE;
        break;
    case VIEW_FREE:
    case VIEW_RIG:
        main_loop.view_mode = VIEW_RIDER;
        break;
    default:
        break;
    }
}

void main_change_viewed_rider(int32_t direction)
{
    bool warm_up = net_client.socket >= 0 && net_client.start_position == RIDER_SLOTS;
    // The player's own bike stays in view except during warm-up or in spy mode; someone already
    // watching another rider may always switch.
    if (viewed_local() && !warm_up && !spy_mode) return;
    if (standings_count < 1) return;
    int32_t count = standings_count < RIDER_SLOTS ? standings_count : RIDER_SLOTS;
    // If the viewed rider is not in the standings, r stays at count and either direction selects
    // the last row.
    int32_t r = count;
    for (int32_t i = 0; i < count; i++)
        if (standings[i].slot == viewed_rider) {
            r = i;
            break;
        }
    // The ends hold instead of wrapping: with 5 rows, previous from row 0 stays at 0 and next from
    // row 4 stays at 4.
    int32_t row = direction < 0 ? (r - 1 > 0 ? r - 1 : 0) : (r + 1 < count - 1 ? r + 1 : count - 1);
    viewed_rider = standings[row].slot;
}
