// Line-chain planning on small fixture stores of lines laid on circles round the origin: a line
// may follow another exactly when they share a circle, so the chains that exist are plain to see.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>

#include "autopilot/autopilot_plan.h"
#include "race/lines.h"
#include "services/mem.h"
#include "world/track.h"

namespace {

const float PI = 3.14159265f;

// count points from angle a0 to a1, the radius going from r0 to r1 (easing in and out).
void arc_line(line_slot* slot, float r0, float r1, float a0, float a1, int32_t count = 20, float speed = 30)
{
    free(slot->points);
    *slot = line_slot_empty;
    slot->points = (line_point*)mem_alloc(sizeof(line_point) * count);
    for (int32_t k = 0; k < count; k++) {
        float u = (float)k / (count - 1), e = u * u * (3 - 2 * u);
        float r = r0 + (r1 - r0) * e, a = a0 + (a1 - a0) * u;
        slot->points[k] = {r * std::cos(a), 0, r * std::sin(a), speed, 0};
    }
    slot->count = count;
}

// tests runs of cost ticks each.
void tested(line_slot* slot, int32_t cost, int32_t tests = 5, int32_t failures = 0)
{
    slot->tests = tests;
    slot->sum_a = cost * tests;
    slot->failures = failures;
    slot->id = ++line_id_count;
}

struct Planning : testing::Test {
    void SetUp() override
    {
        first_lap_segments = 2;
        lap_segments = 2;
        line_store = (line_slot*)mem_alloc(sizeof(line_slot) * 4 * LINES_PER_SEGMENT);
        for (int32_t i = 0; i < 4 * LINES_PER_SEGMENT; i++) line_store[i] = line_slot_empty;
        line_plans = (int32_t*)calloc(12, sizeof(int32_t));
        line_id_count = 0;
    }
    void TearDown() override { track_free_timing_gates(); }
    line_slot* at(int32_t s, int32_t j) { return &line_store[s * LINES_PER_SEGMENT + j]; }
    int32_t plan(int32_t mode, int32_t s) { return line_plans[mode * 4 + s]; }

    // The normal lap runs round the circle in two halves; the first lap leads in over a half circle.
    // Radius 100 and 110 lanes, and lines that move from one to the other.
    void lanes()
    {
        arc_line(at(2, 0), 100, 100, 0, PI), tested(at(2, 0), 500);
        arc_line(at(2, 1), 110, 110, 0, PI), tested(at(2, 1), 400);
        arc_line(at(2, 2), 100, 110, 0, PI), tested(at(2, 2), 300);
        arc_line(at(3, 0), 100, 100, PI, 2 * PI), tested(at(3, 0), 700);
        arc_line(at(3, 1), 110, 110, PI, 2 * PI), tested(at(3, 1), 900);
        arc_line(at(3, 2), 110, 100, PI, 2 * PI), tested(at(3, 2), 650);
        arc_line(at(0, 0), 100, 100, -PI, -PI / 2), tested(at(0, 0), 100);
        arc_line(at(0, 1), 110, 110, -PI, -PI / 2), tested(at(0, 1), 50);
        arc_line(at(1, 0), 100, 100, -PI / 2, 0), tested(at(1, 0), 100);
        arc_line(at(1, 1), 110, 110, -PI / 2, 0), tested(at(1, 1), 100);
    }
};

} // namespace

TEST(CircleCentre, ThreePointsAndTheCollinearCase)
{
    float c[3];
    float p0[3] = {6, 7, 2}, p1[3] = {1, 0, 7}, p2[3] = {-4, 0, 2}; // on the circle of radius 5 round (1, 2)
    autopilot_circle_centre(c, p0, p1, p2);
    EXPECT_NEAR(c[0], 1, 1e-4);
    EXPECT_NEAR(c[2], 2, 1e-4);
    EXPECT_EQ(c[1], 7);
    float q0[3] = {0, 0, 0}, q1[3] = {3, 0, 4}, q2[3] = {6, 0, 8};
    autopilot_circle_centre(c, q0, q1, q2);
    // Far out on the perpendicular of q0q1: 1000000 x |q1 - q0| from its midpoint.
    EXPECT_NEAR(std::hypot(c[0] - 1.5f, c[2] - 2), 5e6, 1);
    EXPECT_NEAR(c[0] * 3 + c[2] * 4, 12.5f, 1.0f); // on the bisector (dot with q1 - q0)
}

TEST(LineJoin, ContinuityCases)
{
    struct row {
        const char* what;
        int32_t count_i, count_j;
        float r_j, a_j, speed_i, speed_j;
        int32_t joins;
    } rows[] = {
        {"on the arc", 20, 20, 100, 0.02f, 30, 30, 1},     {"2.4 ft out", 20, 20, 102.4f, 0.02f, 30, 30, 1},
        {"2.6 ft in", 20, 20, 97.4f, 0.02f, 30, 30, 0},    {"15 ft/s slower", 20, 20, 100, 0.02f, 45, 30, 1},
        {"16 ft/s slower", 20, 20, 100, 0.02f, 46, 30, 0}, {"much faster", 20, 20, 100, 0.02f, 10, 60, 1},
        {"i of 2 points", 2, 20, 100, 0.02f, 30, 30, 0},   {"j of 1 point", 20, 1, 100, 0.02f, 30, 30, 0},
    };
    for (const row& r : rows) {
        line_slot i = line_slot_empty, j = line_slot_empty;
        arc_line(&i, 100, 100, -1, 0, r.count_i, r.speed_i);
        arc_line(&j, r.r_j, r.r_j, r.a_j, 1, r.count_j, r.speed_j);
        EXPECT_EQ(autopilot_lines_join(&i, &j), r.joins) << r.what;
        free(i.points);
        free(j.points);
    }
    // j's first step leaving the arc by more than 2 ft.
    line_slot i = line_slot_empty, j = line_slot_empty;
    arc_line(&i, 100, 100, -1, 0);
    arc_line(&j, 100, 100, 0.02f, 1);
    j.points[1].x *= 1.025f, j.points[1].z *= 1.025f; // 2.5 ft out
    EXPECT_EQ(autopilot_lines_join(&i, &j), 0);
    j.points[1].x /= 1.025f * 1.025f, j.points[1].z /= 1.025f * 1.025f;
    j.points[1].x *= 1.019f, j.points[1].z *= 1.019f; // 1.9 ft out
    EXPECT_EQ(autopilot_lines_join(&i, &j), 1);
    free(i.points);
    free(j.points);
}

TEST(NodeCost, EveryMode)
{
    struct row {
        int32_t tests, failures, sum_a, mode, cost;
    } rows[] = {
        {5, 0, 5000, 0, 1000},
        {4, 0, 4000, 0, 1000000},    // too few tests for modes 0 and 1
        {6, 2, 6000, 0, 1000 + 160}, // P = 1/4
        {6, 2, 6000, 1, 1000 + 182}, // 640 x 0.25 x 8/7
        {7, 1, 7000, 1, 1000 + 91},
        {1, 0, 900, 2, 900}, // one test is enough for mode 2
        {0, 0, 0, 2, 1000000},
        {3, 1, 3000, 2, 1000 + 640}, // 4P = 1: the full 5 s
        {0, 0, 0, 3, 0},             // untried
        {1, 0, 0, 3, 5000},
        {1, 1, 0, 3, 7000},   // t + 4f = 5: bit length 3
        {1, 5, 0, 3, 100000}, // fails more than four times as often
        {3, 0, 0, 3, 6000},
        {1, 1, 0, 9, 7000}, // any other mode counts as 3
    };
    for (const row& r : rows) {
        line_slot s = line_slot_empty;
        s.tests = r.tests, s.failures = r.failures, s.sum_a = r.sum_a;
        EXPECT_EQ(autopilot_node_cost(&s, r.mode), r.cost) << r.tests << " " << r.failures << " mode " << r.mode;
    }
}

TEST_F(Planning, ChainsTheCheapestClosedLapAndAFirstLapIntoIt)
{
    lanes();
    autopilot_make_plans();
    // The lap 100 -> 110 -> 100 (300 + 650) beats staying on either lane (1200, 1300).
    EXPECT_EQ(plan(0, 2), at(2, 2)->id);
    EXPECT_EQ(plan(0, 3), at(3, 2)->id);
    // The first lap must end where that lap starts (radius 100), though the 110 lane is cheaper.
    EXPECT_EQ(plan(0, 0), at(0, 0)->id);
    EXPECT_EQ(plan(0, 1), at(1, 0)->id);
    for (int32_t m = 1; m < 3; m++)
        for (int32_t s = 0; s < 4; s++) EXPECT_EQ(plan(m, s), plan(0, s)) << "mode " << m;
}

TEST_F(Planning, TiesGoToTheLowestSlot)
{
    lanes();
    // A copy of the 100-lane line in segment 3, slot 5, of the same cost: the predecessor stays slot 0.
    arc_line(at(3, 5), 100, 100, PI, 2 * PI), tested(at(3, 5), 700);
    at(2, 2)->sum_a = 5 * 550; // the switching lap now costs 1200, as the 100 lane does
    autopilot_make_plans();
    EXPECT_EQ(plan(0, 2), at(2, 0)->id);
    EXPECT_EQ(plan(0, 3), at(3, 0)->id);

    uint8_t pred[PLAN_LAYER_BYTES];
    static int32_t cost[LINES_PER_SEGMENT][LINES_PER_SEGMENT];
    autopilot_plan_dp(pred, cost, 2, 2, 0);
    EXPECT_EQ(cost[0][0], 1200);
    EXPECT_EQ(cost[2][2], 1200);
    EXPECT_EQ(cost[2][0], 1200);
    EXPECT_EQ(pred[0 * LINES_PER_SEGMENT + 0], 0); // not slot 5
    EXPECT_EQ(pred[1 * LINES_PER_SEGMENT + 1], 1);
    EXPECT_EQ(pred[0 * LINES_PER_SEGMENT + 1], PLAN_NO_LINE); // the 100 lane never reaches 110 and back
    EXPECT_EQ(cost[0][1], PLAN_UNREACHABLE);
}

TEST_F(Planning, FewTestsAreChosenButNotPlanned)
{
    lanes();
    at(2, 2)->tests = 4, at(2, 2)->sum_a = 4 * 300; // mode 2 still picks it, modes 0 and 1 cannot
    autopilot_make_plans();
    EXPECT_EQ(plan(2, 2), 0);
    EXPECT_EQ(plan(2, 3), at(3, 2)->id);
    EXPECT_EQ(plan(0, 2), at(2, 0)->id);
    EXPECT_EQ(plan(0, 3), at(3, 0)->id);
}

TEST_F(Planning, NoJoinsAnywhereLeavesNoPlan)
{
    arc_line(at(2, 0), 100, 100, 0, PI), tested(at(2, 0), 500);
    arc_line(at(3, 0), 130, 130, PI, 2 * PI), tested(at(3, 0), 700);
    for (int32_t i = 0; i < 12; i++) line_plans[i] = 77;
    autopilot_make_plans();
    // L is slot 0, its own entry stays; everything after the lap's start is 0.
    EXPECT_EQ(plan(0, 2), at(2, 0)->id);
    EXPECT_EQ(plan(0, 3), 0);
    EXPECT_EQ(plan(0, 0), 0);
    EXPECT_EQ(plan(0, 1), 0);
}

TEST_F(Planning, LongChainsOfDearLinesSaturateInsteadOfWrapping)
{
    track_free_timing_gates();
    first_lap_segments = 1;
    lap_segments = 40;
    line_store = (line_slot*)mem_alloc(sizeof(line_slot) * 41 * LINES_PER_SEGMENT);
    for (int32_t i = 0; i < 41 * LINES_PER_SEGMENT; i++) line_store[i] = line_slot_empty;
    line_plans = (int32_t*)calloc(3 * 41, sizeof(int32_t));
    for (int32_t s = 1; s <= 40; s++) {
        float a = 2 * PI * (s - 1) / 40;
        arc_line(at(s, 0), 100, 100, a, a + 2 * PI / 40, 6);
        tested(at(s, 0), 80000000); // 40 of these would wrap a 32-bit sum
    }
    uint8_t* pred = (uint8_t*)mem_alloc(40 * PLAN_LAYER_BYTES);
    static int32_t cost[LINES_PER_SEGMENT][LINES_PER_SEGMENT];
    autopilot_plan_dp(pred, cost, 1, 40, 0);
    EXPECT_EQ(cost[0][0], PLAN_UNREACHABLE);
    autopilot_plan_dp(pred, cost, 1, 1, 0);
    EXPECT_EQ(cost[0][0], 80000000);
    free(pred);
}

TEST(Planning0, NoStoreNoPlan)
{
    first_lap_segments = 3; // only the first lap has segments: no store was made
    lap_segments = 0;
    autopilot_make_plans();
    int32_t cost[LINES_PER_SEGMENT][LINES_PER_SEGMENT] = {{7}};
    autopilot_plan_dp(nullptr, cost, 0, 3, 0);
    EXPECT_EQ(cost[0][0], 7);
    first_lap_segments = 0;
}
