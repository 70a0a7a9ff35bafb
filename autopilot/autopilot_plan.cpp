// Line-chain planning over the racing-line store.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "autopilot/autopilot_plan.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "platform/vexa.h"
#include "race/lines.h"
#include "world/track.h"

// Intersects the perpendicular bisectors of p0p1 and p1p2: t is how many lengths of p0p1 the
// centre lies from its midpoint. For xz points (0,0), (2,0), (2,2), det is -2 and t is -0.5,
// giving (1,1).
void autopilot_circle_centre(float* out, const float* p0, const float* p1, const float* p2)
{
    float ax = p1[0] - p0[0], az = p1[2] - p0[2];
    float m1x = p0[0] + ax / 2, m1z = p0[2] + az / 2;
    float bx = (p2[0] - p1[0]) / 2, bz = (p2[2] - p1[2]) / 2;
    float m2x = p1[0] + bx, m2z = p1[2] + bz;
    float det = az * bx - ax * bz;
    float t = std::fabs(det) > 1e-6f ? ((m2x - m1x) * bx + (m2z - m1z) * bz) / det : 1000000.0f;
    out[0] = m1x + t * az;
    out[1] = p0[1];
    out[2] = m1z + t * -ax;
}

static float xz_distance(const float* c, const line_point& p)
{
    float dx = p.x - c[0], dz = p.z - c[2];
    return std::sqrt(dx * dx + dz * dz);
}

int32_t autopilot_lines_join(const line_slot* i, const line_slot* j)
{
    // Three closing points define the arc and two opening points define the first step, so shorter
    // lines never join.
    if (i->count < 3 || j->count < 2 || !i->points || !j->points) return 0;
    const line_point* last = i->points + i->count - 3;
    // The sign of a speed only marks a sample with both wheels off the ground, so magnitudes are
    // compared. An end at 60 accepts a start at 45 but not at 44; a faster start always passes.
    if (std::fabs(last[2].speed) > std::fabs(j->points[0].speed) + 15.0f) return 0;
    float centre[3];
    autopilot_circle_centre(centre, &last[0].x, &last[1].x, &last[2].x);
    float r = xz_distance(centre, last[2]);
    float d0 = xz_distance(centre, j->points[0]), d1 = xz_distance(centre, j->points[1]);
    // Without the clamp, an arc tighter than 2.5 ft would square a negative bound and reject
    // starts near its centre.
    float lo = std::max(r - 2.5f, 0.0f), hi = r + 2.5f;
    if (d0 * d0 < lo * lo || d0 * d0 > hi * hi) return 0;
    return std::fabs(d1 - d0) <= 2.0f;
}

static int32_t bit_length(int64_t v)
{
    int32_t k = 0;
    while (v > 0) k++, v >>= 1;
    return k;
}

int32_t autopilot_node_cost(const line_slot* slot, int32_t mode)
{
    // Negative counters count as none, and 64 bits keep the weighted sums below from overflowing.
    int64_t t = std::max(slot->tests, 0), f = std::max(slot->failures, 0);
    if (mode < 0 || mode > 2) {
        // One test and five failures already land here. The price is far below PLAN_UNREACHABLE,
        // so such a line is still taken when nothing cheaper joins.
        if (t + f >= 6 && f > 4 * t) return 100000;
        int64_t runs = t + 4 * f;
        // An untried line is free, which draws chains towards it. Two tests and one failure make 6
        // runs, 3 bits long, so 7000.
        return runs ? 1000 * (bit_length(runs) + 4) : 0;
    }
    // Too few tests price a line high but keep it linkable; this also keeps zero out of both
    // divisions below.
    if (t < (mode == 2 ? 1 : 5)) return 1000000;
    float p = (float)f / (float)(t + f);
    if (mode == 1) p *= 1.1428572f;
    if (mode == 2) p *= 4.0f;
    p = std::clamp(p, 0.0f, 1.0f);
    // The failure share adds at most 640 to the average. Nine tests and one failure add 64 in mode
    // 0, 73 in mode 1 and 256 in mode 2.
    int64_t cost = std::max<int32_t>(slot->sum_a, 0) / t + (int64_t)(640.0f * p);
    return (int32_t)std::min<int64_t>(cost, PLAN_UNREACHABLE);
}

static line_slot* segment_slots(int32_t raw)
{
    return line_store + (size_t)lines_store_segment(raw) * LINES_PER_SEGMENT;
}

void autopilot_plan_dp(uint8_t* predecessors, int32_t cost[LINES_PER_SEGMENT][LINES_PER_SEGMENT], int32_t first,
                       int32_t n, int32_t mode)
{
    if (n <= 0 || !lines_segment_count() || first < 0) return;
    uint8_t joins[LINES_PER_SEGMENT][LINES_PER_SEGMENT];
    int32_t node[LINES_PER_SEGMENT];
    int32_t row[LINES_PER_SEGMENT];
    for (int32_t s = first; s < first + n; s++) {
        const line_slot* here = segment_slots(s);
        const line_slot* next = segment_slots(s + 1);
        for (int32_t k = 0; k < LINES_PER_SEGMENT; k++) {
            node[k] = autopilot_node_cost(&here[k], mode);
            for (int32_t j = 0; j < LINES_PER_SEGMENT; j++)
                joins[k][j] = (uint8_t)autopilot_lines_join(&here[k], &next[j]);
        }
        // A segment's cost is paid on leaving it, so the line reached in the segment after the run
        // is not charged and a closed lap counts each segment once.
        if (s == first) {
            for (int32_t a = 0; a < LINES_PER_SEGMENT; a++)
                for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) cost[a][j] = joins[a][j] ? node[a] : PLAN_UNREACHABLE;
            continue;
        }
        uint8_t* layer = predecessors + (size_t)(s - first - 1) * PLAN_LAYER_BYTES;
        for (int32_t a = 0; a < LINES_PER_SEGMENT; a++) {
            for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
                int32_t best = PLAN_UNREACHABLE, from = PLAN_NO_LINE;
                for (int32_t k = 0; k < LINES_PER_SEGMENT; k++) {
                    if (!joins[k][j]) continue;
                    // Sums saturate: a chain as dear as "unreachable" never wins.
                    int64_t sum = std::min<int64_t>((int64_t)node[k] + cost[a][k], PLAN_UNREACHABLE);
                    // The strict comparison gives ties to the lowest slot and leaves PLAN_NO_LINE
                    // where every sum is saturated.
                    if (sum < best) best = (int32_t)sum, from = k;
                }
                // Collected in row first, because cost[a] is still read for the remaining j.
                row[j] = best;
                layer[a * LINES_PER_SEGMENT + j] = (uint8_t)from;
            }
            std::copy(row, row + LINES_PER_SEGMENT, cost[a]);
        }
    }
}

// Walks a run of count segments back from line j of the segment after it, chain start a, writing the
// planned ids of stored segments base + 1 .. base + count - 1; a missing link zeroes the rest.
static void walk_back(int32_t* plan, const uint8_t* predecessors, int32_t base, int32_t count, int32_t a, int32_t j)
{
    for (int32_t k = count - 1; k >= 1; k--) {
        // Layer k - 1 names the line in segment base + k that leads to line j of the segment after
        // it.
        if (j != PLAN_NO_LINE) j = predecessors[(size_t)(k - 1) * PLAN_LAYER_BYTES + a * LINES_PER_SEGMENT + j];
        if (j == PLAN_NO_LINE) {
            plan[base + k] = 0;
            continue;
        }
        const line_slot& slot = line_store[(size_t)(base + k) * LINES_PER_SEGMENT + j];
        // A line with under five tests gets no id, but j is kept, so the walk continues through
        // it.
        plan[base + k] = slot.tests > 4 ? slot.id : 0;
    }
}

static int32_t planned_id(int32_t stored_segment, int32_t slot)
{
    const line_slot& s = line_store[(size_t)stored_segment * LINES_PER_SEGMENT + slot];
    return s.tests > 4 ? s.id : 0;
}

void autopilot_make_plan(int32_t* plan, int32_t mode)
{
    if (!lines_segment_count()) return;
    // Both runs share this buffer, so it is sized for the longer one.
    std::vector<uint8_t> predecessors((size_t)std::max(first_lap_segments, lap_segments) * PLAN_LAYER_BYTES);
    static int32_t cost[LINES_PER_SEGMENT][LINES_PER_SEGMENT];

    // The normal lap closes on itself: cost[a][a] is a whole lap from line a back to line a.
    autopilot_plan_dp(predecessors.data(), cost, first_lap_segments, lap_segments, mode);
    int32_t lap_start = 0;
    for (int32_t a = 1; a < LINES_PER_SEGMENT; a++)
        if (cost[a][a] < cost[lap_start][lap_start]) lap_start = a;
    int32_t lap_cost = cost[lap_start][lap_start];
    // Must run before the second programme overwrites the predecessors; lap_cost is saved above
    // for the same reason.
    walk_back(plan, predecessors.data(), first_lap_segments, lap_segments, lap_start, lap_start);
    plan[first_lap_segments] = planned_id(first_lap_segments, lap_start);

    // The first lap ends where the normal lap starts.
    autopilot_plan_dp(predecessors.data(), cost, 0, first_lap_segments, mode);
    int32_t first_start = 0;
    // Only the column of lap_start counts, which is why the normal lap is solved first.
    for (int32_t a = 1; a < LINES_PER_SEGMENT; a++)
        if (cost[a][lap_start] < cost[first_start][lap_start]) first_start = a;
    int32_t first_cost = cost[first_start][lap_start];
    walk_back(plan, predecessors.data(), 0, first_lap_segments, first_start, lap_start);
    plan[0] = planned_id(0, first_start);

    if (debug_level) {
        vexa_log("First lap: %f\n", first_cost * tick_seconds);
        vexa_log("Normal lap: %f\n", lap_cost * tick_seconds);
    }
}

void autopilot_make_plans()
{
    int32_t n = lines_segment_count();
    if (!n || !line_plans) return;
    // Plans lie back to back, n ids each, so mode m starts at m * n.
    for (int32_t m = 0; m < PLAN_MODES; m++) autopilot_make_plan(line_plans + (size_t)m * n, m);
}
