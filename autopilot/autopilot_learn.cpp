// Line recording and learning from every ride.
#include "autopilot/autopilot_learn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "autopilot/autopilot_drive.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "common/globals.h"
#include "common/race_lines.h"
#include "common/race_state.h"
#include "platform/vexa.h"
#include "race/lines.h"
#include "race/race_gates.h"
#include "services/mem.h"
#include "world/track.h"

static int32_t segment_of(int32_t c) { return rider_segment_of_gate_count(c); }

line_slot* autopilot_line_by_id(int32_t seg, int32_t id)
{
    // Id 0 means no line, which is what cleared followed_lines entries hold.
    if (id == 0 || !line_store || seg < 0 || seg >= lines_segment_count()) return nullptr;
    line_slot* slots = line_store + (size_t)seg * LINES_PER_SEGMENT;
    for (int32_t j = 0; j < LINES_PER_SEGMENT; j++)
        if (slots[j].count > 0 && slots[j].id == id) return &slots[j];
    return nullptr;
}

// Adds one failure to the line followed in raw segment s, if it is still stored. The id is taken
// by reference and zeroed, so one ride cannot charge the same entry twice.
static void charge_failure(bike* b, int32_t s)
{
    int32_t& id = b->followed_lines[((s % 4) + 4) % 4];
    if (line_slot* l = autopilot_line_by_id(lines_store_segment(s), id))
        l->failures = std::min(l->failures + 1, (int32_t)LINES_TIME_MAX);
    id = 0;
}

static void clear_followed(bike* b) { std::memset(b->followed_lines, 0, sizeof b->followed_lines); }

void autopilot_line_sample(bike* b)
{
    // Only personality 0, which autopilot_drive leaves alone, is recorded, one point every 32
    // ticks.
    if (b->personality != 0 || race_clock.tick % 32 != 0) return;
    dBodyID frame = b->bodies[BODY_FRAME];
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    line_point pt;
    pt.x = (float)p[0], pt.y = (float)p[1], pt.z = (float)p[2];
    pt.speed = std::sqrt((float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    // With both wheels off the ground the speed is stored negative. The drivers read that sign to
    // find jumps and take the magnitude as the speed.
    if (b->front_wheel.depth <= 0 && b->rear_wheel.depth <= 0) pt.speed = -pt.speed;
    pt.lean = bike_body_lean_angle(frame);
    // Two buffers alternate by segment parity, so the previous segment's recording survives while
    // the current one is written.
    vexa_array_push(&b->line_records[segment_of(b->gates_passed) & 1], &pt);
}

// incident goes from 0 (none) to 1 (raised, here or beforehand) to 2 (handled), so the charges
// below happen once per incident. From 2 s after the start, a speed below 5 raises it.
void autopilot_incident_step(bike* b)
{
    if (b->incident == 0) {
        const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
        const float speed = std::sqrt((float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        if ((float)race_clock.tick * tick_seconds > (float)race_clock.start_tick * tick_seconds + 2.0f && speed < 5.0f)
            b->incident = 1;
    }
    if (b->incident != 1) return;
    b->incident = 2;
    if (b->personality == 0) return;
    charge_failure(b, segment_of(b->gates_passed));
    const int32_t last = race_gate_tick(b, b->gates_passed - 1);
    // Trouble within a second of a gate may have begun before it, so the previous segment's line
    // is charged as well.
    if (b->gates_passed >= 1 && last >= 0 && (float)(race_clock.tick - last) * tick_seconds < 1.0f)
        charge_failure(b, segment_of(b->gates_passed - 1));
    clear_followed(b);
}

// Marks the recording of this segment's parity as unusable. commit rejects a marked buffer and
// clears the mark when that buffer is next started.
void autopilot_spoil_segment(bike* b, int32_t segment) { b->line_record_flags |= 1u << (segment & 1); }

// A moved bike leaves a gap in its track, so both recordings are emptied and both marks set.
void autopilot_line_teleport(bike* b)
{
    b->line_records[0].count = 0;
    b->line_records[1].count = 0;
    b->line_record_flags |= 3u;
}

static bool splits(int32_t c)
{
    int32_t s = 0;
    return c >= 0 && race_crossing_gate(c, &s) >= 0 && s != 0;
}

// The splitting crossing before c (searching c - 1 down), or -1 below crossing 0.
static int32_t previous_split(int32_t c)
{
    for (int32_t i = c - 1; i >= 0; i--)
        if (splits(i)) return i;
    return -1;
}

// Anything before the first crossing counts as tick 0, so the first segment is timed from the
// start of the clock.
static int32_t tick_of(const bike* b, int32_t c) { return c < 0 ? 0 : race_gate_tick(b, c); }

// The first crossing in from..to without a tick; -1 when all have one.
static int32_t first_missing(const bike* b, int32_t from, int32_t to)
{
    for (int32_t c = std::max(from, 0); c <= to; c++)
        if (race_gate_tick(b, c) < 0) return c;
    return -1;
}

static bool same_line(const line_slot& s, const grow_array& buf)
{
    if (s.count != buf.count || !s.points) return false;
    const line_point* p = static_cast<const line_point*>(buf.data);
    for (int32_t i = 0; i < s.count; i++) {
        const line_point& a = s.points[i];
        float dx = a.x - p[i].x, dy = a.y - p[i].y, dz = a.z - p[i].z;
        // Two recordings are the same line when every pair of points agrees within 1/16 in speed
        // and 1/16 unit in distance; 0.00390625 is 1/16 squared.
        if (std::fabs(a.speed - p[i].speed) > 0.0625f || dx * dx + dy * dy + dz * dz > 0.00390625f) return false;
    }
    return true;
}

// Judges the line of segment s - 1 once segment s has also been finished at crossing m. a_time
// covers the line's own segment and b_time both, so a line that is quick itself but spoils the
// next segment does not win.
static void commit(bike* b, int32_t m)
{
    const int32_t s = segment_of(m);
    // The early returns leave only this lambda, so the buffer reset at the end runs in every case.
    [&] {
        if (s <= 0 || !line_store) return;
        const int32_t g2 = m, g1 = previous_split(g2), g0 = g1 < 0 ? -1 : previous_split(g1);
        if (first_missing(b, g0, g2) >= 0) return;
        const int32_t a_time = tick_of(b, g1) - tick_of(b, g0), b_time = tick_of(b, g2) - tick_of(b, g0);
        const int32_t p = (s - 1) & 1;
        const int32_t seg = lines_store_segment(s - 1);
        if (seg < 0) return;
        grow_array& buf = b->line_records[p];
        if (buf.count <= 0 || (b->line_record_flags & (1u << p))) {
            if (debug_level) vexa_log("auto pilot: %d canceled\n", seg);
            return;
        }
        line_slot* slots = line_store + (size_t)seg * LINES_PER_SEGMENT;
        for (int32_t j = 0; j < LINES_PER_SEGMENT; j++)
            if (same_line(slots[j], buf)) {
                if (debug_level) vexa_log("auto pilot: %d rejected (duplicate)\n", seg);
                return;
            }
        int32_t victim = -1;
        // An empty slot is used before any stored line is considered for eviction.
        for (int32_t j = 0; j < LINES_PER_SEGMENT && victim < 0; j++)
            if (slots[j].count == 0) victim = j;
        if (victim < 0) victim = autopilot_pick_evict_slot(slots);
        if (victim < 0) return;
        line_slot& v = slots[victim];
        // An empty slot has no times to judge by, so a constant is compared in place of an
        // expected time.
        const int32_t e = v.count == 0 ? 1250000 : autopilot_slot_expected_time(&v);
        if (!lines_new_line_beats(b_time, e)) {
            if (debug_level) vexa_log("auto pilot: %d rejected (too slow)\n", seg);
            return;
        }
        if (debug_level) {
            const double avg_a = v.tests ? (double)v.sum_a / v.tests * tick_seconds : 0.0;
            const double avg_b = v.tests ? (double)v.sum_b / v.tests * tick_seconds : 0.0;
            vexa_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", seg,
                     v.time_a * (double)tick_seconds, v.time_b * (double)tick_seconds, v.tests, v.failures, avg_a,
                     avg_b, a_time * (double)tick_seconds, b_time * (double)tick_seconds);
        }
        // The slot gets its own copy, because the recording buffer is reused for a later segment.
        line_point* copy = static_cast<line_point*>(mem_alloc(sizeof(line_point) * (size_t)buf.count));
        memcpy(copy, buf.data, sizeof(line_point) * (size_t)buf.count);
        // Saved across the clear so that the new line inherits the slot's pick time, which
        // pick_line uses to hold back recently ridden lines.
        const int32_t picked = v.last_picked;
        lines_clear_slot(&v);
        v.points = copy;
        v.count = buf.count;
        v.time_a = a_time;
        v.time_b = b_time;
        v.tests = 0;
        // Starting high lets the first test set both best times.
        v.best_a = v.best_b = 1000000;
        v.sum_a = v.sum_b = v.failures = 0;
        v.id = ++line_id_count;
        v.last_picked = picked;
    }();
    // The buffer for the segment now starting begins clean.
    const int32_t next = segment_of(m + 1) & 1;
    b->line_records[next].count = 0;
    b->line_record_flags &= ~(1u << next);
}

// Checks how well a robot kept to its line when it reaches crossing m, then charges or credits the
// lines it followed.
static void line_test(bike* b, int32_t m)
{
    const int32_t s = segment_of(m);
    [&] {
        if (s <= 0 || !line_store) return;
        const int32_t n = b->robot_path.count;
        const line_point* pts = static_cast<const line_point*>(b->robot_path.data);
        bool failed = n <= 0 || !pts;
        if (!failed) {
            const int32_t i = (int32_t)autopilot_path_position(b);
            // The whole part of the position names the point ahead, so the stretch being ridden
            // runs from i - 1 to i.
            const line_point& p = pts[std::clamp(i - 1, 0, n - 1)];
            const line_point& q = pts[std::clamp(i, 0, n - 1)];
            const dReal* fp = dBodyGetPosition(b->bodies[BODY_FRAME]);
            const float v[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
            const float w[3] = {(float)fp[0] - p.x, (float)fp[1] - p.y, (float)fp[2] - p.z};
            const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            // Projects the bike on to the line through p and q. When both are the same point, k is
            // 0 and the offset is the distance to p.
            const float k = vv > 0 ? (w[0] * v[0] + w[1] * v[1] + w[2] * v[2]) / vv : 0.0f;
            float off2 = 0;
            for (int c = 0; c < 3; c++) off2 += (w[c] - k * v[c]) * (w[c] - k * v[c]);
            const dReal* fv = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
            const float speed = std::sqrt((float)(fv[0] * fv[0] + fv[1] * fv[1] + fv[2] * fv[2]));
            // Fails when more than 4 units off the line, or when faster than both points by more
            // than 1/15: with both at 30, anything above 32 fails.
            failed = off2 > 16.0f || (0.9375f * speed > std::fabs(p.speed) && 0.9375f * speed > std::fabs(q.speed));
        }
        if (failed) {
            charge_failure(b, s);
            // All followed ids are dropped, so none of these lines can be credited at a later
            // crossing.
            clear_followed(b);
            return;
        }
        const int32_t g2 = m, g1 = previous_split(g2), g0 = g1 < 0 ? -1 : previous_split(g1);
        // A crossing without a tick in the earlier segment means the robot missed it, so the line
        // of that crossing's segment takes the failure.
        const int32_t skipped = first_missing(b, g0 + 1, g1);
        if (skipped >= 0) {
            charge_failure(b, segment_of(skipped));
            clear_followed(b);
            return;
        }
        if (first_missing(b, g0, g2) >= 0) return;
        const int32_t a_time = tick_of(b, g1) - tick_of(b, g0), b_time = tick_of(b, g2) - tick_of(b, g0);
        // The credit goes to the line of segment s - 1, timed over its own segment and through the
        // next, the same two spans commit stores.
        const int32_t id = b->followed_lines[(((s - 1) % 4) + 4) % 4];
        if (line_slot* l = autopilot_line_by_id(lines_store_segment(s - 1), id)) {
            l->tests = std::min(l->tests + 1, (int32_t)LINES_TIME_MAX);
            l->best_a = std::min(l->best_a, a_time);
            l->best_b = std::min(l->best_b, b_time);
            l->sum_a = std::min(l->sum_a + a_time, (int32_t)LINES_TIME_MAX);
            l->sum_b = std::min(l->sum_b + b_time, (int32_t)LINES_TIME_MAX);
        }
    }();
    // Reached after every early return above, so a robot's recordings never build up.
    b->line_records[0].count = 0;
    b->line_records[1].count = 0;
}

// Splits the work at a gate: robots test the lines they followed, while personality 0 may add its
// recording as a new line, but only when k is 0. For other values both recordings are discarded.
void autopilot_gate_lines(bike* b, int32_t m, int32_t k)
{
    if (b->personality != 0) {
        line_test(b, m);
    } else if (k == 0) {
        commit(b, m);
    } else {
        b->line_records[0].count = 0;
        b->line_records[1].count = 0;
    }
}
