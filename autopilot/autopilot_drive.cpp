// The robot driver: advancing the target, picking and splicing the next segment's line, and
// choosing between the start phase, path following and recovery driving.
#include "autopilot/autopilot_drive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "autopilot/autopilot_plan.h"
#include "autopilot/autopilot_start.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "common/globals.h"
#include "common/race_lines.h"
#include "common/race_state.h"
#include "platform/vexa.h"
#include "race/lines.h"
#include "race/race_gates.h"
#include "world/track.h"

static float clampf(float v, float lo, float hi) { return std::clamp(v, lo, hi); }

static line_point* path_points(bike* b) { return static_cast<line_point*>(b->robot_path.data); }

static void frame_position(const bike* b, float p[3])
{
    const dReal* q = dBodyGetPosition(b->bodies[BODY_FRAME]);
    p[0] = (float)q[0], p[1] = (float)q[1], p[2] = (float)q[2];
}

// The rotation is a 3x4 row-major matrix with one padding element per row, so elements 2, 6 and 10
// are its third column, the frame's local z axis in world coordinates. Forward is the negative of
// that axis.
static void frame_forward(const bike* b, float f[3])
{
    const dReal* r = dBodyGetRotation(b->bodies[BODY_FRAME]);
    f[0] = -(float)r[2], f[1] = -(float)r[6], f[2] = -(float)r[10];
}

// Moves the target on by at most one point per call. It works in the horizontal plane only, so a
// height difference never holds the target back.
static void advance_target(bike* b)
{
    const int32_t n = b->robot_path.count;
    if (n <= 0 || b->path_index < 0 || b->path_index >= n) return;
    line_point* pts = path_points(b);
    const float radius = b->robot_mode == 3 ? 30.0f : 60.0f;
    float p[3];
    frame_position(b, p);
    const line_point& t = pts[b->path_index];
    float dx = t.x - p[0], dz = t.z - p[2];
    float d2 = dx * dx + dz * dz;
    // Written as a negated comparison so that a NaN distance also returns without advancing.
    if (!(d2 < radius * radius)) return;
    // Farther than 4 units out, the step from the previous point to the target must not run
    // against the bike's heading, or a robot facing the wrong way would tick off points it is not
    // riding along. Within 4 units the point counts whatever the heading, and steps of 1 unit or
    // less are too short to give a direction.
    if (d2 > 16 && b->path_index > 0) {
        const line_point& prev = pts[b->path_index - 1];
        float sx = t.x - prev.x, sz = t.z - prev.z;
        float f[3];
        frame_forward(b, f);
        if (sx * sx + sz * sz > 1 && sx * f[0] + sz * f[2] < 0) return;
    }
    b->path_index++;
    b->progress_tick = race_clock.tick;
    // Passing the last point empties the path. pick_line runs next in the same tick, and splice
    // then starts a fresh path instead of joining on to the old one.
    if (b->path_index >= n) b->path_index = 0, b->robot_path.count = 0;
    // Each advance takes one off the recovery count, so a robot put in mode 3 needs three advances
    // before autopilot_drive returns it to path following.
    if (b->robot_mode > 0) b->robot_mode--;
}

static int32_t slot_of(const bike* b)
{
    for (int32_t i = 0; i < RIDER_SLOTS; i++)
        if (bike_slots[i] == b) return i;
    return -1;
}

// Cost mode of this pick: the clear mode only while leading the second rider by more than the gap.
static int32_t cost_mode(const bike* b, const personality& p)
{
    int32_t lead = 0;
    const int32_t slot = slot_of(b);
    if (standings_count > 1 && slot >= 0 && standings[0].slot == slot) {
        const int32_t s2 = standings[1].slot;
        const bike* second = s2 >= 0 && s2 < RIDER_SLOTS ? bike_slots[s2] : nullptr;
        if (second) {
            // The lead is measured at the last gate the second rider has passed, where both have a
            // time: ticks 1000 and 1400 there give a lead of 400. A time below 1, or a second
            // rider who was not later, leaves the lead at 0.
            const int32_t g = standings[1].gates_passed - 1;
            const int32_t m = race_gate_tick(b, g), t = race_gate_tick(second, g);
            if (m >= 1 && t >= 1 && t > m) lead = t - m;
        }
    }
    return (float)lead * tick_seconds <= p.lead_gap ? p.close_mode : p.clear_mode;
}

static float dist3(const line_point& a, const float* p)
{
    float dx = a.x - p[0], dy = a.y - p[1], dz = a.z - p[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

static float xz_dist(const float* c, const line_point& a)
{
    float dx = a.x - c[0], dz = a.z - c[2];
    return std::sqrt(dx * dx + dz * dz);
}

static void push_point(bike* b, const line_point& p) { vexa_array_push(&b->robot_path, &p); }

// Appends the winner's points and joins them to the path with a Hermite curve when both ends touch
// the ground.
static void splice(bike* b, const line_slot& w, bool first_pick)
{
    // Trim: keep 30 points behind the target.
    if (b->path_index > 30) {
        // With the target at 42 of 50 points, 12 are dropped, 38 remain and the target becomes 30.
        // The points kept behind it are the ones autopilot_path_position searches backward
        // through.
        const int32_t drop = b->path_index - 30;
        line_point* pts = path_points(b);
        memmove(pts, pts + drop, sizeof(line_point) * (size_t)(b->robot_path.count - drop));
        b->robot_path.count -= drop;
        b->path_index = 30;
    }
    // An empty path gets five copies of the line's first point as placeholders. The curve below
    // spreads the last four of them between the bike and the start of the line.
    if (b->robot_path.count == 0)
        for (int k = 0; k < 5; k++) push_point(b, w.points[0]);
    const int32_t n = b->robot_path.count;
    // The curve starts at most five points before the old end but never behind the target, so
    // points already passed stay as they are. With 50 old points, a target of 42 gives base 45 and
    // rewrites 46 to 49, while a target of 47 rewrites only 48 and 49.
    const int32_t base = std::max(n - 5, b->path_index);
    for (int32_t k = 0; k < w.count; k++) push_point(b, w.points[k]);
    line_point* pts = path_points(b);
    const int32_t total = b->robot_path.count;
    if (n < total && base >= 0 && base < n) {
        const line_point pa = pts[base], pb = pts[n];
        // A negative speed marks a point recorded with both wheels off the ground. Such ends are
        // left unjoined.
        if (pa.speed >= 0 && pb.speed >= 0) {
            // The curve parameter runs from 0 to 1 over k point intervals, so tangents taken from
            // neighbouring points are scaled by k.
            const float k = (float)(n - base);
            const line_point& next = pts[std::min(n + 1, total - 1)];
            const float p1[3] = {pb.x, pb.y, pb.z};
            const float t1[3] = {(next.x - pb.x) * k, (next.y - pb.y) * k, (next.z - pb.z) * k};
            float p0[3], t0[3];
            if (base > 0) {
                const line_point& before = pts[base - 1];
                p0[0] = pa.x, p0[1] = pa.y, p0[2] = pa.z;
                t0[0] = (pa.x - before.x) * k, t0[1] = (pa.y - before.y) * k, t0[2] = (pa.z - before.z) * k;
            } else {
                // With no point before the base to give a direction, the curve leaves from the
                // bike's own position along its heading, at 7.5 units per point.
                float f[3];
                frame_position(b, p0);
                frame_forward(b, f);
                for (int q = 0; q < 3; q++) t0[q] = f[q] * 7.5f * (float)n;
            }
            for (int32_t i = base + 1; i < n; i++) {
                const float s = (float)(i - base) / k, s2 = s * s, s3 = s2 * s;
                float out[3];
                for (int q = 0; q < 3; q++)
                    out[q] = p0[q] + t0[q] * s + (3 * (p1[q] - p0[q]) - 2 * t0[q] - t1[q]) * s2 +
                        (2 * (p0[q] - p1[q]) + t0[q] + t1[q]) * s3;
                line_point& pt = pts[i];
                pt.x = out[0], pt.y = out[1], pt.z = out[2];
                // Blending may lower a recorded speed but never raises it. Taking the minimum also
                // keeps the negative sign of an airborne point.
                pt.speed = std::min(pt.speed, pa.speed + (pb.speed - pa.speed) * s);
                pt.lean = pa.lean + (pb.lean - pa.lean) * s;
            }
        }
    }
    if (first_pick) {
        // The first target is the first point more than 10 units from the start of the path. If
        // there is none the index equals the count, and autopilot_drive holds the bike still for
        // this tick.
        int32_t idx = total;
        for (int32_t i = 1; i < total; i++) {
            float dx = pts[i].x - pts[0].x, dy = pts[i].y - pts[0].y, dz = pts[i].z - pts[0].z;
            if (dx * dx + dy * dy + dz * dz > 100) {
                idx = i;
                break;
            }
        }
        b->path_index = idx;
        b->progress_tick = 3840;
        // No corner cap has happened yet.
        b->robot_launch_tick = -1000000;
    }
}

// Chooses the stored line for the next segment and splices it on. Each candidate is rated by
// planned cost, by how long ago it was last picked and by how well it continues the present path.
static void pick_line(bike* b)
{
    if (!line_store || b->finished) return;
    // Nothing is picked while more than 10 points remain from the target on: with 50 points,
    // target 39 returns here and target 40 goes on.
    if (b->path_index < b->robot_path.count - 10) return;
    const int32_t raw = (int32_t)b->robot_state_a;
    const int32_t seg = lines_store_segment(raw);
    if (seg < 0) return;
    line_slot* slots = line_store + (size_t)seg * LINES_PER_SEGMENT;
    bool any = false;
    for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) any = any || slots[j].count > 0;
    if (!any) return;

    const personality& per = personalities[std::clamp<int32_t>(b->personality, 0, PERSONALITY_COUNT - 1)];
    const int32_t mode = cost_mode(b, per);
    // These buffers are static and keep their contents between calls, so they mean something only
    // after autopilot_plan_dp has filled them.
    static thread_local uint8_t pred[8 * PLAN_LAYER_BYTES];
    static thread_local int32_t cost[LINES_PER_SEGMENT][LINES_PER_SEGMENT];
    autopilot_plan_dp(pred, cost, raw, 8, mode);
    float rowmin[LINES_PER_SEGMENT], score[LINES_PER_SEGMENT], match[LINES_PER_SEGMENT];
    float m = (float)PLAN_UNREACHABLE;
    for (int32_t a = 0; a < LINES_PER_SEGMENT; a++) {
        int32_t lo = PLAN_UNREACHABLE;
        for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) lo = std::min(lo, cost[a][j]);
        rowmin[a] = (float)lo;
        m = std::min(m, rowmin[a]);
    }
    const int32_t tick = race_clock.tick;
    // The cheapest line scores 1 and the others their share of it: with a minimum of 1200, a line
    // costing 1500 scores 0.8.
    for (int32_t a = 0; a < LINES_PER_SEGMENT; a++) score[a] = rowmin[a] > 0 ? m / rowmin[a] : 1.0f;
    if (mode != 3 && line_plans) {
        // The stored plan gains weight linearly from 40 s to 60 s of clock time. At 50 s the
        // weight is 0.5, which lifts a planned line from 0.8 to 0.9.
        const float w = clampf(((float)tick * tick_seconds - 40) * 0.05f, 0, 1);
        const int32_t planned = line_plans[mode * (first_lap_segments + lap_segments) + seg];
        if (planned != 0)
            for (int32_t a = 0; a < LINES_PER_SEGMENT; a++)
                if (slots[a].count > 0 && slots[a].id == planned) score[a] += (1 - score[a]) * w;
    }
    // In segment 0 the scores are squeezed into the range 0.8 to 1, so cost differences count for
    // less beside the match term.
    if (seg == 0)
        for (float& s : score) s = 0.8f + 0.2f * s;

    const int32_t n = b->robot_path.count;
    const line_point* pts = path_points(b);
    // Two points or fewer cannot define a circle, so the match rests on distance from the bike: 10
    // within 4 units, 0 from 100 units, and 1.25 at 52.
    if (n <= 2) {
        float p[3];
        frame_position(b, p);
        for (int32_t a = 0; a < LINES_PER_SEGMENT; a++) {
            match[a] = 0;
            if (slots[a].count < 1) continue;
            float c = clampf((100 - dist3(slots[a].points[0], p)) / 96, 0, 1);
            match[a] = 10 * c * c * c;
        }
    } else {
        float centre[3];
        // The last three points define the turn the path ends on. A line matches when its start
        // lies near that circle and its first step runs along it.
        autopilot_circle_centre(centre, &pts[n - 3].x, &pts[n - 2].x, &pts[n - 1].x);
        const float r = xz_dist(centre, pts[n - 1]);
        const float ve = std::fabs(pts[n - 1].speed);
        for (int32_t a = 0; a < LINES_PER_SEGMENT; a++) {
            match[a] = 0;
            if (slots[a].count < 2) continue;
            const float d0 = xz_dist(centre, slots[a].points[0]), d1 = xz_dist(centre, slots[a].points[1]);
            const float vs = std::fabs(slots[a].points[0].speed);
            // Full marks while the new line starts at most 10 slower than the path ends, none at
            // 15 slower.
            const float f1 = clampf((15 - (ve - vs)) / 5, 0, 1);
            // Full marks within 1.5 units of the circle, none from 5. The next factor does the
            // same for the change in radius over the first step, between 1 and 3 units.
            const float f2 = clampf((5 - std::fabs(r - d0)) / 3.5f, 0, 1);
            const float f3 = clampf((3 - std::fabs(d1 - d0)) / 2, 0, 1);
            const float f23 = f2 * f3;
            match[a] = f1 * f23 * f23 * f23;
        }
    }
    int32_t win = 0;
    float best = 0;
    for (int32_t a = 0; a < LINES_PER_SEGMENT; a++) {
        // A line just picked has its score cancelled and regains it over 3 s, which spreads robots
        // over different lines. The match term is not reduced.
        const float fresh = clampf((float)(tick - slots[a].last_picked) * tick_seconds / 3, 0, 1);
        const float total = score[a] * fresh + match[a];
        if (total > best) best = total, win = a;
    }
    line_slot& w = slots[win];
    if (debug_level != 0)
        vexa_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", win, (double)score[win],
                 (double)match[win], (double)((float)(tick - w.last_picked) * tick_seconds));
    w.last_picked = tick;
    if (w.count <= 0 || !w.points) return;
    const line_point& end = w.points[w.count - 1];
    for (int32_t a = 0; a < LINES_PER_SEGMENT; a++) {
        if (a == win || slots[a].count <= 0) continue;
        const line_point& e = slots[a].points[slots[a].count - 1];
        float dx = e.x - end.x, dy = e.y - end.y, dz = e.z - end.z;
        // Lines ending within 3 units of the winner's end count as picked too, since they lead to
        // nearly the same place.
        if (dx * dx + dy * dy + dz * dz < 9) slots[a].last_picked = tick;
    }
    // A ring of four ids indexed by raw segment, which the learning code uses to credit or charge
    // the line. The double modulo keeps the index in 0 to 3 even for a negative number.
    b->followed_lines[((raw % 4) + 4) % 4] = w.id;
    b->robot_state_a = (uint32_t)(raw + 1);
    splice(b, w, raw == 0);
}

static void hold_still(bike* b)
{
    b->throttle = 0;
    b->clutch = 0;
    b->front_brake = b->rear_brake = 1;
    b->steer = 0;
    bike_set_sit_dab(b, 1);
}

// Works by time since the last advance: up to 19 s it drives slowly at the target, after that it
// drags the bike there, and beyond 40 s it jumps to another target and starts over.
static void recovery(bike* b)
{
    const int32_t tick = race_clock.tick;
    int32_t n = b->robot_path.count;
    if ((float)(tick - b->progress_tick) * tick_seconds > 40) {
        b->robot_mode = 3;
        // The clock serves as a cheap way to land on some other valid index.
        b->path_index = n > 0 ? tick % n : 0;
        b->progress_tick = tick;
    }
    if (n <= 0 || b->path_index < 0 || b->path_index >= n) return;
    line_point* pts = path_points(b);
    const int32_t i0 = (int32_t)autopilot_path_position(b);
    int32_t jump = -1;
    for (int32_t k = std::max(i0, 0); k < std::min(n, i0 + 20) - 1; k++)
        if (pts[k].speed < 0 && pts[k + 1].speed < 0) {
            jump = k;
            break;
        }
    dBodyID frame = b->bodies[BODY_FRAME];
    const line_point& t = pts[b->path_index];
    if ((float)(tick - b->progress_tick) * tick_seconds <= 19) {
        const dReal* v = dBodyGetLinearVel(frame);
        const float speed = std::sqrt((float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        const dReal* w = dBodyGetAngularVel(frame);
        dVector3 wl, tl;
        dBodyVectorFromWorld(frame, w[0], w[1], w[2], wl);
        const float roll_rate = (float)wl[2];
        const float lean = bike_body_lean_angle(frame);
        dBodyGetPosRelPoint(frame, t.x, t.y, t.z, tl);
        const float tx = (float)tl[0], tz = (float)tl[2];
        bike_set_sit_dab(b, 0);
        // The lean limit grows with speed without a step: 1/6 below 10, 1/3 at 15 and 1/2 from 20
        // on.
        float limit;
        if (speed < 10) {
            limit = 1.0f / 6;
            bike_set_sit_dab(b, 1);
        } else if (speed < 20) {
            limit = 0.5f * (1.0f / 3 + (2.0f / 3) * (speed - 10) / 10);
        } else {
            limit = 0.5f;
        }
        const float target_speed = speed < 10 && std::fabs(lean) > 1.0f / 6 ? 5.0f : 15.0f;
        float lt;
        // A target within 45 degrees of straight ahead gets a proportional lean: 4 units to the
        // left and 20 ahead gives 0.1. Otherwise the full limit is used toward its side. Testing
        // tz avoids dividing by zero when the target is at the frame itself.
        if (std::fabs(tx) <= -tz && tz != 0)
            lt = clampf(0.5f * tx / tz, -limit, limit);
        else
            lt = tx < 0 ? limit : -limit;
        // The count is put back to 3 while the target is more than about 14 degrees off the
        // heading or a jump starts within 8 points, so normal riding does not resume in such a
        // position.
        if (-tz < 4 * std::fabs(tx) || (jump >= i0 && jump <= i0 + 8 && jump >= 0)) b->robot_mode = 3;
        // Two nested loops: the lean error sets a wanted roll rate of at most 4 either way, and
        // the steering answers the difference between the actual and the wanted rate.
        bike_set_steer(b, clampf(2 * (roll_rate - clampf(4 * (lt - lean), -4, 4)), -1, 1));
        autopilot_speed_control(b, speed, target_speed);
        return;
    }
    // Pulled back toward the target: the front wheel at 5 ft/s, half the weight lifted.
    const dReal* fw = dBodyGetPosition(b->front_wheel.body);
    float d[3] = {(float)fw[0] - t.x, (float)fw[1] - t.y, (float)fw[2] - t.z};
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float vel[3] = {0, 0, 0};
    if (len > 0)
        for (int q = 0; q < 3; q++) vel[q] = -5 * d[q] / len;
    bike_body_match_velocity(b->front_wheel.body, 2000, vel);
    dBodyAddForce(frame, 0, 16 * b->total_mass, 0);
    dJointID hinge = b->joints[JOINT_STEERING];
    float steer = -(float)(dJointGetHingeAngle(hinge) + dJointGetHingeAngleRate(hinge)) * 0.25f;
    // Clamping would let a NaN through, so it is replaced by 0 first.
    bike_set_steer(b, clampf(std::isfinite(steer) ? steer : 0, -1, 1));
    bike_set_sit_dab(b, 1);
    b->clutch = 0;
    b->throttle = 0;
    b->front_brake = b->rear_brake = 0;
}

void autopilot_drive(bike* b)
{
    if (b->personality == 0) return;
    // Stop Wheelies 3, both anti-locks, automatic shifting; and the foot down when stopped: a robot held
    // up behind another rider would otherwise topple at walking pace.
    b->assist_flags |= 0x3e | ASSIST_DAB_WHEN_STOPPED;
    // The order matters: advancing can bring the target near the end or empty the path, and
    // pick_line then refills it before the index is checked.
    advance_target(b);
    pick_line(b);
    if (b->path_index >= b->robot_path.count) {
        hold_still(b);
        return;
    }
    const float now = (float)race_clock.tick * tick_seconds;
    if (now < (float)race_clock.start_tick * tick_seconds + 5) {
        if (autopilot_start_phase(b)) return;
    }
    // autopilot_follow_path can itself set mode 3 when progress stops. Recovery then takes over on
    // the next tick.
    if (b->robot_mode == 0)
        autopilot_follow_path(b);
    else
        recovery(b);
}
