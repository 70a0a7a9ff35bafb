// Dab, balance and low-speed assists.
#include "bike/bike_dab.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_suspension.h"
#include "bike/bike_vec.h"
#include "bike/contact.h"
#include "common/globals.h"
#include "common/race_lines.h"
#include "common/race_state.h"
#include "world/track.h"

using namespace bike_vec;

namespace {

constexpr float pi = 3.1415927f;
// bike_dab_support also uses this value squared as the literal 225, so the two must change
// together.
constexpr float low_speed = 15.0f;
constexpr float hit_dab_speed = 75.0f;
const float up[3] = {0, 1, 0};

bool touching(const bike_wheel& w) { return w.depth > 0; }

// A contact_timer of -512 or less raises the limit to 75, but a larger max_dab_speed is kept.
float dab_limit(const bike* b)
{
    float L = b->max_dab_speed;
    if (b->contact_timer <= -512 && L < hit_dab_speed) L = hit_dab_speed;
    return L;
}

int32_t tick_of(const grow_array& a, int64_t i)
{
    if (i < 0 || i >= a.count || a.data == nullptr) return -1;
    return static_cast<const int32_t*>(a.data)[i];
}

// The store holds LINES_PER_SEGMENT slots in a row for each segment. Empty slots are skipped and
// the smallest time_a wins, the earlier slot on a tie. The result points into line_store.
const line_slot* best_line(int32_t seg)
{
    if (line_store == nullptr || seg < 0 || seg >= first_lap_segments + lap_segments) return nullptr;
    const line_slot* best = nullptr;
    for (int32_t i = 0; i < LINES_PER_SEGMENT; ++i) {
        const line_slot* s = &line_store[seg * LINES_PER_SEGMENT + i];
        if (s->count > 0 && (best == nullptr || s->time_a < best->time_a)) best = s;
    }
    return best;
}

// A segment index past the first lap wrapped into the later laps; -1 when the track has none.
int32_t wrap_segment(int32_t seg)
{
    if (seg < first_lap_segments) return seg;
    if (lap_segments < 1) return -1;
    // With 10 first-lap segments and 8 per later lap, segment 19 becomes 10 + 9 % 8 = 11.
    return first_lap_segments + (seg - first_lap_segments) % lap_segments;
}

void gate_fallback(const bike* b, float out[3])
{
    // Written first, so that each early return below still leaves a usable point.
    store(out, position(b->bodies[BODY_FRAME]));
    if (gates == nullptr || gate_order == nullptr || gate_count < 1) return;
    int32_t g = b->gates_passed < 0 ? 0 : b->gates_passed;
    if (g >= first_lap_gates) {
        if (lap_gates < 1) return;
        g = first_lap_gates + (g - first_lap_gates) % lap_gates;
    }
    int32_t gi = gate_order[g];
    // Entries above 99999 carry GATE_NO_SEGMENT on top of the gate index; it is taken off before
    // the range check.
    if (gi > 99999) gi -= GATE_NO_SEGMENT;
    if (gi < 0 || gi >= gate_count) return;
    for (int k = 0; k < 3; ++k) out[k] = gates[gi].position[k];
}

} // namespace

void bike_low_speed_assists(bike* b)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    const v3 v = linear_vel(frame);
    const float v2 = length2(v);
    const bool thrown = b->crash_counter > 0;
    if (b->back_up > 0 && v2 < 25.0f) {
        const int32_t tick = race_clock.tick;
        // One smooth pulse in 128 ticks: 0 at tick 0, about 1 at tick 64, 0 again at tick 127. It
        // scales both the backward speed, at most 4 ft/s, and the turn from the steering.
        float s = (1.0f - std::cos(float(tick % 128) * (2 * pi / 127.0f))) * 0.5f;
        // The bound is the next multiple of 128 after start_tick, so 300 gives 384. Before it, the
        // push is limited to the first 128 ticks of each 512.
        if (tick < ((int64_t(race_clock.start_tick) + 128) & ~int64_t(127)) && (tick & 384) != 0) s = 0;
        b->sit_dab = thrown ? 0.0f : 1.0f;
        float target[3];
        store(target, axis(frame, 2) * (4 * s));
        bike_body_match_velocity(frame, 2000, target);
        bike_step_motor(frame, up, -b->steer * s * pi / 2, 2000);
        return;
    }
    if (!(b->assist_flags & ASSIST_DAB_WHEN_STOPPED)) return;
    const float L = dab_limit(b);
    const bool idle = b->throttle == 0 || b->clutch == 0;
    if (!(v2 <= L * L) || !(idle || v2 < 25.0f || std::fabs(bike_body_lean_angle(frame)) > pi / 16)) return;
    // The share runs from 1 at a standstill to 0 at the limit: with L = 15 and a speed of 6 it is
    // 0.6. The next step keeps a larger sit_dab that is already set.
    float s = clampf((std::sqrt(v2) - L) / (0 - L), 0, 1);
    s = std::fmax(s, b->sit_dab);
    if (thrown) s = 0;
    b->sit_dab = clampf(s, 0, 1);
    if (v2 < 25.0f && idle && touching(b->front_wheel) && touching(b->rear_wheel)) {
        b->front_brake = b->rear_brake = 1;
        const float still[3] = {0, 0, 0};
        bike_body_match_velocity(frame, 1000, still);
    }
}

int32_t bike_dab_finished(const bike* b)
{
    if (lap_gates < 1) return 0;
    int64_t fi = 0;
    // Index of the gate that ends the last lap. With 6 first-lap gates, 5 per later lap and
    // last_lap 3 it is 2 * 5 + 6 - 1 = 15, so the leader must have passed more than 15 gates for
    // its tick to exist.
    if (race_clock.last_lap != 0) fi = int64_t(race_clock.last_lap - 1) * lap_gates + first_lap_gates - 1;
    if (standings_count < 1) return 0;
    const result_row& leader = standings[0];
    if (leader.slot < 0 || leader.slot >= RIDER_SLOTS || bike_slots[leader.slot] == nullptr) return 0;
    if (!(leader.gates_passed > fi)) return 0;
    const int32_t tL = tick_of(bike_slots[leader.slot]->gate_ticks, fi);
    if (tL == -1) return 0;
    int64_t mi = 0;
    if (b->gates_passed >= first_lap_gates)
        mi = first_lap_gates - 1 + int64_t((b->gates_passed - first_lap_gates) / lap_gates) * lap_gates;
    const int32_t tM = tick_of(b->gate_ticks, mi);
    return tM >= tL ? 1 : 0;
}

void bike_line_point_ahead(const bike* b, float out[3], int32_t k)
{
    if (b->personality != 0) {
        const int32_t n = b->robot_path.count;
        if (b->path_index < n && b->robot_path.data) {
            const int32_t i = b->path_index < 0 ? 0 : b->path_index;
            const line_point& p = static_cast<const line_point*>(b->robot_path.data)[i];
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            return;
        }
        gate_fallback(b, out);
        return;
    }
    const int32_t seg = wrap_segment(rider_segment_of_gate_count(b->gates_passed) + k);
    const line_slot* line = seg < 0 ? nullptr : best_line(seg);
    // The k > 1 test ends the recursion below: from k = 0 the search tries two segments and then
    // settles for the gate.
    if (line == nullptr || line->count < 2 || k > 1) {
        gate_fallback(b, out);
        return;
    }
    const v3 f = position(b->bodies[BODY_FRAME]);
    int32_t j = 0;
    float best = INFINITY;
    for (int32_t i = 0; i < line->count; ++i) {
        const line_point& p = line->points[i];
        const float d2 = length2(v3{p.x, p.y, p.z} - f);
        if (d2 < best) best = d2, j = i;
    }
    // The nearest point being the last one means this segment is used up, so the search moves on
    // to the next.
    if (j == line->count - 1) {
        bike_line_point_ahead(b, out, k + 1);
        return;
    }
    const line_point* chosen = &line->points[j];
    const int32_t j4 = j + 4;
    if (j4 < line->count) {
        chosen = &line->points[j4];
    } else {
        const int32_t next_seg = wrap_segment(rider_segment_of_gate_count(b->gates_passed) + k + 1);
        const line_slot* next = next_seg < 0 ? nullptr : best_line(next_seg);
        if (next != nullptr && next->count > 0) {
            // The lead of four points carries over the segment's end: in a line of 10 points,
            // nearest point 8 gives index 2 of the next line, capped at its last point. Without a
            // next line the nearest point stays chosen.
            const int32_t i = j4 - line->count < next->count - 1 ? j4 - line->count : next->count - 1;
            chosen = &next->points[i];
        }
    }
    out[0] = chosen->x, out[1] = chosen->y, out[2] = chosen->z;
}

void bike_dab_support(bike* b)
{
    const float dt = tick_seconds;
    if (b->crash_counter > 0) {
        b->dab_factor = std::fmin(1.0f, b->dab_factor + 8 * dt);
        return;
    }
    // bike_low_speed_assists raises sit_dab, so it has to run before this method for its value to
    // count in the same step.
    if (b->sit_dab == 0) return;
    dBodyID frame = b->bodies[BODY_FRAME];
    const float M = b->total_mass;
    if (!touching(b->front_wheel)) {
        float centre[3], p[3], n[3], depth;
        store(centre, position(b->bodies[BODY_RIDER]));
        // With the front wheel off the ground, the rider must be near enough to reach it: a sphere
        // around him, one unit larger than his model height, has to touch the terrain. Only the
        // yes or no is used.
        if (current_terrain == nullptr ||
            !contact_sphere_terrain(current_terrain, centre, b->model.rider_pos[1] + 1, p, n, &depth))
            return;
    }
    const float L = dab_limit(b);
    const float v2 = length2(linear_vel(frame));
    if (v2 > L * L) return;
    const float lean = bike_body_lean_angle(frame);
    const bool both = touching(b->front_wheel) && touching(b->rear_wheel);
    // Above 15 ft/s a foot goes down only with both wheels on the ground and a lean of at least
    // 33.75 degrees (3 pi / 16).
    if (v2 > low_speed * low_speed && !(both && std::fabs(lean) >= 0.5890486f)) return;
    b->dab_factor = std::fmin(1.0f, b->dab_factor + 8 * dt);
    if ((b->assist_flags & ASSIST_ARCADE) || b->contact_timer > 0) return;

    // The stopped turn toward the racing line.
    if (v2 < 25.0f && std::fabs(lean) > pi / 8 && std::fabs(lean) < 1.0995574f && gate_count > 0 &&
        b->gates_passed > 0 && b->finished == 0) {
        const float W = b->contact_timer == 0 ? pi / 2 : pi;
        if (bike_dab_finished(b)) {
            b->finished = 1;
        } else if ((b->assist_flags & ASSIST_DAB_WHEN_STOPPED) && b->back_up <= 0.125f) {
            float P[3];
            bike_line_point_ahead(b, P, 0);
            const v3 d = load(P) - position(frame);
            const v3 z = axis(frame, 2);
            float fx = z.x, fz = z.z;
            const float f2 = fx * fx + fz * fz;
            // A frame axis within about 1.8 degrees of vertical has no usable heading, and the
            // division below would magnify noise.
            if (f2 > 1.0f / 1024.0f) {
                const float fl = std::sqrt(f2);
                fx /= fl, fz /= fl;
                const float B = fx * d.x + fz * d.z;
                // The frame's z axis points backward, so B is negative for a target ahead. S is
                // the sideways offset; its sign picks the turn direction.
                const float S = fz * d.x - fx * d.z;
                const float V = S < 0 ? W : -W;
                if (B < 0 && std::fabs(S) < -0.25f * B) {
                    // Within about 14 degrees of straight ahead the motor force scales with S: B =
                    // -20 and S = 2 give 4 / 5 of 320 * M. This branch does not return, so the
                    // upright push follows.
                    bike_step_motor(frame, up, V, 320 * M * std::fabs(S * S / (0.25f * B)));
                } else {
                    bike_step_motor(frame, up, V, 320 * M);
                    // The lift on each touching wheel equals the weight of the total mass, which
                    // takes load off the tyres so the bike can pivot. The return keeps the upright
                    // push from working against the turn.
                    if (touching(b->rear_wheel)) dBodyAddForce(b->bodies[BODY_REAR_WHEEL], 0, 32 * M, 0);
                    if (touching(b->front_wheel)) dBodyAddForce(b->bodies[BODY_FRONT_WHEEL], 0, 32 * M, 0);
                    return;
                }
            }
        }
    }

    // The upright push.
    const float wz = body_vector(frame, angular_vel(frame)).z;
    // bb is the wanted roll rate back to upright. It fades below a lean of pi / 16, and force is
    // applied only while the actual rate wz falls short of it.
    float bb = lean >= 0 ? -pi / 8 : pi / 8;
    if ((b->assist_flags & ASSIST_DAB_WHEN_STOPPED) && b->contact_timer < 0) bb = 3 * bb;
    if (std::fabs(lean) < pi / 16) bb = std::fabs(lean) * bb * 16 / pi;
    float t = 0;
    if (bb > 0 && bb > wz)
        t = -400;
    else if (bb < 0 && bb < wz)
        t = 400;
    if (std::fabs(lean) < pi / 32) t = std::fabs(lean) * t * 32 / pi;
    const float L2 = b->max_dab_speed * b->max_dab_speed;
    float P1;
    if (v2 == 0) {
        P1 = 0;
    } else if (v2 <= low_speed * low_speed) {
        const float q = 1.0f - clampf(v2 / L2, 0, 1);
        float q32 = q;
        // Five squarings give q to the 32nd power, so the angle rises steeply from zero: with L2 =
        // 900, 3 ft/s gives about 0.28 of roll_limit_angle and 15 ft/s nearly all of it.
        for (int i = 0; i < 5; ++i) q32 *= q32;
        P1 = (1.0f - q32) * b->roll_limit_angle;
    } else if (v2 <= L2) {
        // Toward max_dab_speed the angle grows to a full turn, which no lean exceeds, so only
        // steering can still call up the push.
        P1 = b->roll_limit_angle + (2 * pi - b->roll_limit_angle) * clampf((v2 - 225.0f) / (L2 - 225.0f), 0, 1);
    } else {
        P1 = 2 * pi;
    }
    const float P2 = 1.25f * P1;
    const float sg = bb < 0 ? b->steer : -b->steer;
    const float m = clampf(2 * (sg - 0.5f), 0, 1);
    const float kk = clampf((std::fabs(lean) - P2) / 0.25f, 0, 1);
    // Lean beyond P2 brings the push in over 0.25 rad, and steering past half fills the rest. With
    // both shares at 0.5, F is 0.75 of t.
    const float F = t * (kk + (1 - kk) * m);
    if (F == 0) return;
    // Within 45 degrees of upright the push is sideways in the frame's own axes with an eighth of
    // it upward. Further over, the whole force points up in world axes at a point 4 above the
    // body's origin, lifting the bike.
    if (axis(frame, 1).y >= 0.707f) {
        dBodyAddForceAtRelPos(frame, 0, 0.125f * std::fabs(F), 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, F, 0, 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(F), 0, 0, 4, 0);
    }
}
