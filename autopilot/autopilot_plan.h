// Line-chain planning: which stored line may follow which, what a line costs in each cost mode, the
// min-plus programme over consecutive segments and the per-race plans of line ids (line_plans).
#pragma once
#include <cstdint>

#include "common/race_lines.h"

enum : int32_t {
    PLAN_MODES = 3, // cost modes with a plan (0, 1, 2); mode 3 has none
    PLAN_LAYER_BYTES = LINES_PER_SEGMENT * LINES_PER_SEGMENT,
    PLAN_NO_LINE = LINES_PER_SEGMENT, // predecessor byte: no predecessor
    PLAN_UNREACHABLE = 100000000,     // cost of a chain that cannot be ridden; sums saturate here
};

struct line_point;

// Centre of the circle through p0, p1, p2 in the xz plane (y of p0); far out on p0p1's perpendicular
// when the points are nearly collinear.
void autopilot_circle_centre(float* out, const float* p0, const float* p1, const float* p2);
// 1 when line j may follow line i across a segment join: j starts on i's closing arc within 2.5 ft,
// its first step keeps to it within 2 ft and it starts at most 15 ft/s slower.
int32_t autopilot_lines_join(const line_slot* i, const line_slot* j);
// A line's cost in ticks for cost mode 0..3 (any other mode counts as 3).
int32_t autopilot_node_cost(const line_slot* slot, int32_t mode);
// Cheapest chains over n stored segments from first (raw numbers, mapped onto the store): cost[a][j]
// for start line a and a line j of the segment after; predecessor layers 0..n-2 (45 x 45 bytes each).
// n = 0 changes nothing; no store, nothing.
void autopilot_plan_dp(uint8_t* predecessors, int32_t cost[LINES_PER_SEGMENT][LINES_PER_SEGMENT], int32_t first,
                       int32_t n, int32_t mode);
// The cheapest closed normal lap and the first lap leading into it, as line ids (0 = no plan) for
// every stored segment in plan (first_lap_segments + lap_segments entries).
void autopilot_make_plan(int32_t* plan, int32_t mode);
// All three plans into line_plans; nothing without a store.
void autopilot_make_plans();
