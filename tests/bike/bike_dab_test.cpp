// Dab support and the racing-line point a stopped rider turns toward, on tracks with and without
// timing gates and laps (a track without them must not divide by its zero counts).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bike/bike_dab.h"
#include "common/race_lines.h"
#include "dynamics_fixture.h"
#include "world/track.h"

namespace {

class DabWorld : public DynamicsWorld {
protected:
    timing_gate* saved_gates = gates;
    int32_t saved_count = gate_count, saved_first = first_lap_gates, saved_lap = lap_gates;
    int32_t saved_first_seg = first_lap_segments, saved_lap_seg = lap_segments;
    int32_t* saved_order = gate_order;
    line_slot* saved_store = line_store;
    std::vector<timing_gate> gate_list;
    std::vector<int32_t> order;
    std::vector<line_slot> store;
    std::vector<std::vector<line_point>> lines;
    bike* b = nullptr;

    void SetUp() override
    {
        DynamicsWorld::SetUp();
        b = settled(500, 500);
        no_track_timing();
    }
    void TearDown() override
    {
        gates = saved_gates;
        gate_count = saved_count;
        first_lap_gates = saved_first;
        lap_gates = saved_lap;
        first_lap_segments = saved_first_seg;
        lap_segments = saved_lap_seg;
        gate_order = saved_order;
        line_store = saved_store;
        standings_count = 0;
        bike_slots[0] = nullptr;
        DynamicsWorld::TearDown();
    }
    void no_track_timing()
    {
        gates = nullptr;
        gate_count = first_lap_gates = lap_gates = first_lap_segments = lap_segments = 0;
        gate_order = nullptr;
        line_store = nullptr;
    }
    // Three gates at x = 100, 200, 300; the first lap crosses gates 0, 1, 2, later laps 1, 2 (the
    // entry of gate 1 ends no segment).
    void three_gates(int32_t laps_of)
    {
        gate_list.assign(3, timing_gate{});
        for (int i = 0; i < 3; ++i) gate_list[i].position[0] = 100.0f * (i + 1);
        order = {0, 1 + GATE_NO_SEGMENT, 2, 1 + GATE_NO_SEGMENT, 2};
        gates = gate_list.data();
        gate_count = 3;
        gate_order = order.data();
        first_lap_gates = 3;
        lap_gates = laps_of;
        first_lap_segments = 2;
        lap_segments = laps_of ? 1 : 0;
        store.assign(size_t(first_lap_segments + lap_segments) * LINES_PER_SEGMENT, line_slot_empty);
        line_store = store.data();
    }
    // A line of n points along z at x, from z0 in steps of -2, stored in slot of segment seg.
    void line(int32_t seg, int32_t slot, float x, float z0, int n, int32_t time)
    {
        lines.emplace_back();
        for (int i = 0; i < n; ++i) lines.back().push_back({x, 0, z0 - 2.0f * i, 10, 0});
        line_slot& s = store[size_t(seg) * LINES_PER_SEGMENT + slot];
        s.points = lines.back().data();
        s.count = n;
        s.time_a = time;
    }
    std::array<float, 3> ahead(int32_t k = 0)
    {
        std::array<float, 3> p{};
        bike_line_point_ahead(b, p.data(), k);
        return p;
    }
    std::array<float, 3> frame_pos() const
    {
        const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
        return {float(p[0]), float(p[1]), float(p[2])};
    }
};

TEST_F(DabWorld, TracksWithoutGatesOrLapsGiveTheFramePositionAndNoSegment)
{
    for (int32_t passed : {0, 1, 5, 100}) {
        b->gates_passed = passed;
        EXPECT_EQ(ahead(), frame_pos()) << passed;
        EXPECT_EQ(rider_segment_of_gate_count(passed), 0);
        EXPECT_EQ(bike_dab_finished(b), 0);
    }
    // Gates of a first lap but no further laps: past the first lap there is nothing to wrap into.
    three_gates(0);
    for (int32_t passed : {3, 4, 50}) {
        b->gates_passed = passed;
        EXPECT_EQ(ahead(), frame_pos()) << passed;
        EXPECT_EQ(rider_segment_of_gate_count(passed), 0);
        EXPECT_EQ(bike_dab_finished(b), 0);
    }
    // A robot past its path on such a track likewise.
    b->personality = 2;
    b->path_index = 3;
    EXPECT_EQ(ahead(), frame_pos());
    b->personality = 0;
}

TEST_F(DabWorld, GateFallbackAndRobotPath)
{
    three_gates(2);
    struct row {
        int32_t passed;
        float x;
    };
    // No line stored: the next gate to cross (its segment-end mark taken off), wrapped into the lap.
    for (const row& r : {row{0, 100}, row{1, 200}, row{2, 300}, row{3, 200}, row{4, 300}, row{5, 200}}) {
        b->gates_passed = r.passed;
        EXPECT_EQ(ahead()[0], r.x) << r.passed;
    }
    // A robot follows its own path while it has points left.
    b->personality = 1;
    const line_point path[3] = {{1, 2, 3, 0, 0}, {4, 5, 6, 0, 0}, {7, 8, 9, 0, 0}};
    for (const line_point& p : path) vexa_array_push(&b->robot_path, &p);
    b->path_index = 1;
    EXPECT_EQ(ahead()[0], 4);
    b->path_index = -4;
    EXPECT_EQ(ahead()[0], 1);
    b->path_index = 3;
    b->gates_passed = 0;
    EXPECT_EQ(ahead()[0], 100);
    b->personality = 0;
}

TEST_F(DabWorld, BestLineFourPointsAheadAndIntoTheNextSegment)
{
    three_gates(2);
    b->gates_passed = 0;
    const auto f = frame_pos();
    // Segment 0: a slower line and a faster one; the faster is taken.
    line(0, 0, f[0] + 50, f[2] + 4, 10, 900);
    line(0, 7, f[0] + 1, f[2] + 4, 10, 800);
    // The nearest point of the best line is index 2 (z = f.z): four on is index 6.
    EXPECT_EQ(ahead()[0], f[0] + 1);
    EXPECT_EQ(ahead()[2], f[2] + 4 - 12);
    // Near the end of the line: the rest is taken from the next segment's best line.
    line(1, 0, f[0] + 2, f[2] - 100, 20, 500);
    store[7].count = 4; // points z = f.z + 4 .. f.z - 2: nearest is index 2, index 6 is beyond
    EXPECT_EQ(ahead()[0], f[0] + 2);
    EXPECT_EQ(ahead()[2], f[2] - 100 - 2.0f * 2);
}

TEST_F(DabWorld, FinishRuleComparesTheLatestLapLineWithTheLeadersLastLap)
{
    three_gates(2);
    bike* leader = placed(800, 800);
    bike_slots[0] = leader;
    standings[0] = {0, 6, 0};
    standings_count = 1;
    race_clock.last_lap = 2; // the last lap ends at crossing (2 - 1) x 2 + 3 - 1 = 4
    for (int32_t t : {100, 200, 300, 400, 500, 600}) vexa_array_push(&leader->gate_ticks, &t);
    struct row {
        int32_t passed;
        std::vector<int32_t> ticks;
        int32_t finished;
    };
    const row rows[] = {
        {2, {90, 190}, 0},                 // still on the first lap: compares crossing 0
        {5, {110, 210, 310, 410, 510}, 1}, // latest lap line is crossing 4, at 510 >= 500
        {4, {110, 210, 310, 410}, 0},      // latest lap line is crossing 2, at 310
    };
    for (const row& r : rows) {
        b->gates_passed = r.passed;
        b->gate_ticks.count = 0;
        for (int32_t t : r.ticks) vexa_array_push(&b->gate_ticks, &t);
        EXPECT_EQ(bike_dab_finished(b), r.finished) << r.passed;
    }
}

TEST_F(DabWorld, NoDabSupportAboveTheDabSpeedUnlessHitHard)
{
    // 40 ft/s, both tyres down, leaning 0.6 rad, the rider sitting.
    struct row {
        float timer;
        bool dabs;
    };
    for (const row& r : {row{0, false}, row{-600, true}}) {
        b->dab_factor = 0;
        b->sit_dab = 1;
        b->contact_timer = r.timer;
        b->front_wheel.depth = b->rear_wheel.depth = 0.1f;
        dMatrix3 R;
        dRFromAxisAndAngle(R, 0, 0, 1, 0.6);
        dBodySetRotation(b->bodies[BODY_FRAME], R);
        dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, -40);
        bike_dab_support(b);
        EXPECT_EQ(b->dab_factor > 0, r.dabs) << r.timer;
        dJointGroupEmpty(contact_group);
    }
    // 20 ft/s upright-ish (0.5 rad, below 3 pi / 16): none either.
    b->dab_factor = 0;
    b->contact_timer = 0;
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 0, 1, 0.5);
    dBodySetRotation(b->bodies[BODY_FRAME], R);
    dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, -20);
    bike_dab_support(b);
    EXPECT_EQ(b->dab_factor, 0.0f);
    // At walking pace the foot comes down at 8 per second.
    dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, -3);
    bike_dab_support(b);
    EXPECT_FLOAT_EQ(b->dab_factor, 8 * tick_seconds);
    dJointGroupEmpty(contact_group);
}

TEST_F(DabWorld, StoppedTurnNeedsGatesAndAGateCrossing)
{
    // Leaning 0.5 rad at rest with "Dab When Stopped": only a timed track with a crossing turns.
    auto motors_on_frame = [&] {
        int n = 0;
        for (int i = 0; i < dBodyGetNumJoints(b->bodies[BODY_FRAME]); ++i)
            n += dJointGetType(dBodyGetJoint(b->bodies[BODY_FRAME], i)) == dJointTypeAMotor;
        return n;
    };
    auto try_turn = [&](int32_t passed) {
        bike_set_dab_when_stopped(b, 1);
        b->sit_dab = 1;
        b->contact_timer = 0;
        b->finished = 0;
        b->gates_passed = passed;
        b->front_wheel.depth = b->rear_wheel.depth = 0.1f;
        dMatrix3 R;
        dRFromAxisAndAngle(R, 0, 0, 1, 0.5);
        dBodySetRotation(b->bodies[BODY_FRAME], R);
        dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, 0);
        bike_dab_support(b);
        const int n = motors_on_frame();
        dJointGroupEmpty(contact_group);
        return n;
    };
    EXPECT_EQ(try_turn(1), 0); // no gates
    three_gates(2);
    EXPECT_EQ(try_turn(0), 0); // before the first crossing
    EXPECT_EQ(try_turn(1), 1);
}

} // namespace
