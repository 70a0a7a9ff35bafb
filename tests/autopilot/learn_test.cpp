// Line recording and learning on a track of four gates that all end a segment (segment s = crossing
// count s): commits of human rides, their cancellation (spoiled, moved, skipped, duplicate), robot
// tests and failures, and stand-still incidents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "autopilot/autopilot_drive.h"
#include "autopilot/autopilot_hooks.h"
#include "autopilot/autopilot_learn.h"
#include "bike/dynamics_fixture.h"
#include "common/race_lines.h"
#include "race/race_driver.h"
#include "race/race_gates.h"
#include "world/track.h"

namespace {

class Learn : public DynamicsWorld {
protected:
    bike* b = nullptr;
    timing_gate* saved_gates = gates;
    int32_t saved_count = gate_count, saved_first_gates = first_lap_gates, saved_lap_gates = lap_gates;
    int32_t saved_first = first_lap_segments, saved_lap = lap_segments, saved_ids = line_id_count;
    int32_t* saved_order = gate_order;
    line_slot* saved_store = line_store;
    std::vector<timing_gate> gate_list = std::vector<timing_gate>(4);
    std::vector<int32_t> order = {0, 1, 2, 3, 0, 1, 2, 3};
    std::vector<line_slot> store;

    void SetUp() override
    {
        DynamicsWorld::SetUp();
        b = settled(500, 500);
        gates = gate_list.data();
        gate_count = 4;
        gate_order = order.data();
        first_lap_gates = lap_gates = 4;
        first_lap_segments = lap_segments = 4;
        store.assign(8 * LINES_PER_SEGMENT, line_slot_empty);
        line_store = store.data();
        line_id_count = 0;
        race_clock.start_tick = 100;
        race_clock.tick = 3000;
    }
    void TearDown() override
    {
        for (line_slot& s : store) lines_free(s);
        b->robot_path.count = 0;
        gates = saved_gates;
        gate_count = saved_count;
        first_lap_gates = saved_first_gates;
        lap_gates = saved_lap_gates;
        first_lap_segments = saved_first;
        lap_segments = saved_lap;
        line_id_count = saved_ids;
        gate_order = saved_order;
        line_store = saved_store;
        race_driver_reset();
        DynamicsWorld::TearDown();
    }
    static void lines_free(line_slot& s)
    {
        // Every slot's points are its own (malloc'd here or by the commit).
        free(s.points);
        s = line_slot_empty;
    }
    line_slot& slot(int32_t seg, int32_t j) { return store[size_t(seg) * LINES_PER_SEGMENT + j]; }
    // Crossings 0..n-1 at the ticks given (-1 = skipped); gates_passed n.
    void crossed(std::vector<int32_t> ticks)
    {
        b->gate_ticks.count = 0;
        for (size_t c = 0; c < ticks.size(); ++c) race_set_gate_tick(b, (int32_t)c, ticks[c]);
        b->gates_passed = (int32_t)ticks.size();
    }
    void record(int32_t buffer, int n, float x0 = 0)
    {
        for (int i = 0; i < n; ++i) {
            line_point p{x0 + i, 1, 2.0f * i, 30, 0};
            vexa_array_push(&b->line_records[buffer], &p);
        }
    }
    // A stored line of n points with id, its points owned by the store.
    line_slot& stored(int32_t seg, int32_t j, int32_t id, int n = 4)
    {
        line_slot& s = slot(seg, j);
        s.points = static_cast<line_point*>(malloc(sizeof(line_point) * n));
        for (int i = 0; i < n; ++i) s.points[i] = {(float)i, 1, 2.0f * i, 30, 0};
        s.count = n;
        s.id = id;
        s.time_a = 900;
        s.time_b = 1900;
        return s;
    }
    // A robot path through the frame along -z, the bike at rest.
    void robot_on_path(float offset)
    {
        const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
        b->robot_path.count = 0;
        for (int i = 0; i < 20; ++i) {
            line_point q{(float)p[0] + offset, (float)p[1], (float)p[2] + 10 - 2.0f * i, 20, 0};
            vexa_array_push(&b->robot_path, &q);
        }
        b->path_index = 12;
        b->personality = 1;
        dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, 0);
    }
};

} // namespace

TEST_F(Learn, HumanCommitsTheSegmentBeforeTheLastOnlyWhenClean)
{
    enum { clean, spoiled, moved, skipped, duplicate, returned };
    for (int c : {clean, spoiled, moved, skipped, duplicate, returned}) {
        SCOPED_TRACE(c);
        for (line_slot& s : store) lines_free(s);
        b->line_records[0].count = b->line_records[1].count = 0;
        b->line_record_flags = 0;
        line_id_count = 0;
        // Segment 2 rode from crossing 1 (tick 600) to crossing 2 (1600); segment 3 ends at crossing 3.
        crossed({100, 600, c == skipped ? -1 : 1600, 2600});
        record(0, 10);
        record(1, 6, 50);
        if (c == spoiled) autopilot_spoil_segment(b, 2);
        if (c == moved) autopilot_line_teleport(b);
        if (c == duplicate) {
            line_slot& d = slot(2, 7);
            d.points = static_cast<line_point*>(malloc(sizeof(line_point) * 10));
            memcpy(d.points, b->line_records[0].data, sizeof(line_point) * 10);
            d.points[4].x += 0.05f; // within 1/16 ft
            d.count = 10;
            d.id = 99;
        }
        autopilot_gate_lines(b, 3, c == returned ? -1 : 0);
        const line_slot& s = slot(2, 0);
        if (c == clean) {
            ASSERT_EQ(s.count, 10);
            EXPECT_EQ(s.time_a, 1000);
            EXPECT_EQ(s.time_b, 2000);
            EXPECT_EQ(s.tests, 0);
            EXPECT_EQ(s.id, 1);
            EXPECT_EQ(line_id_count, 1);
            // The buffer of the segment now starting begins again; the one just ended stays.
            EXPECT_EQ(b->line_records[0].count, 0);
            EXPECT_EQ(b->line_records[1].count, 6);
        } else {
            EXPECT_EQ(s.count, 0);
            EXPECT_EQ(line_id_count, 0);
        }
        if (c == returned) {
            EXPECT_EQ(b->line_records[0].count, 0);
            EXPECT_EQ(b->line_records[1].count, 0);
        }
    }
}

TEST_F(Learn, AMoveVoidsTheRecordingUntilTheNextSegmentStarts)
{
    // Moved in segment 3: the commit of segment 2 at crossing 3 is canceled, and so is segment 3's at
    // crossing 4; segment 4, recorded after crossing 3, is committed at crossing 5.
    crossed({100, 600, 1600, 2600});
    record(0, 10);
    record(1, 10);
    autopilot_line_teleport(b);
    autopilot_gate_lines(b, 3, 0);
    record(0, 8); // segment 4
    crossed({100, 600, 1600, 2600, 3600});
    autopilot_gate_lines(b, 4, 0);
    EXPECT_EQ(slot(3, 0).count, 0);
    crossed({100, 600, 1600, 2600, 3600, 4600});
    autopilot_gate_lines(b, 5, 0);
    EXPECT_EQ(slot(4, 0).count, 8);
    EXPECT_EQ(line_id_count, 1);
}

TEST_F(Learn, RobotTestsTheLineItFollowedOrFailsTheOneItRides)
{
    for (float offset : {0.0f, 4.5f}) {
        SCOPED_TRACE(offset);
        for (line_slot& s : store) lines_free(s);
        line_slot& before = stored(2, 0, 21);
        line_slot& now = stored(3, 0, 31);
        robot_on_path(offset);
        b->followed_lines[2] = 21;
        b->followed_lines[3] = 31;
        crossed({100, 600, 1600, 2600});
        autopilot_gate_lines(b, 3, 0);
        if (offset == 0) {
            EXPECT_EQ(before.tests, 1);
            EXPECT_EQ(before.best_a, 1000);
            EXPECT_EQ(before.sum_b, 2000);
            EXPECT_EQ(now.failures, 0);
        } else {
            EXPECT_EQ(before.tests, 0);
            EXPECT_EQ(now.failures, 1);
            for (int32_t id : b->followed_lines) EXPECT_EQ(id, 0);
        }
    }
}

TEST_F(Learn, ARobotStoppingChargesOneFailureUntilItsNextGate)
{
    line_slot& now = stored(3, 0, 31);
    robot_on_path(0);
    b->followed_lines[3] = 31;
    crossed({100, 600, 1600});
    b->incident = 0;
    race_clock.tick = race_clock.start_tick + 256; // exactly 2 s after the drop: not yet
    autopilot_incident_step(b);
    EXPECT_EQ(b->incident, 0);
    race_clock.tick++;
    autopilot_incident_step(b);
    EXPECT_EQ(b->incident, 2);
    EXPECT_EQ(now.failures, 1);
    for (int32_t id : b->followed_lines) EXPECT_EQ(id, 0);
    b->followed_lines[3] = 31;
    autopilot_incident_step(b);
    EXPECT_EQ(now.failures, 1) << "one charge per gate";
}

TEST_F(Learn, HumansAreSampledEveryThirtySecondTick)
{
    crossed({100, 600, 1600}); // riding segment 3: buffer 1
    int32_t before = b->line_records[1].count;
    for (int i = 0; i < 64; ++i, ++race_clock.tick) autopilot_line_sample(b);
    EXPECT_EQ(b->line_records[1].count, before + 2);
    EXPECT_EQ(b->line_records[0].count, 0);
    b->personality = 1;
    race_clock.tick = 3200;
    autopilot_line_sample(b);
    EXPECT_EQ(b->line_records[1].count, before + 2) << "robots do not record";
}

// The race's own gate step reaches the learning only through the record the autopilot fills: before
// it nothing is learnt; after it the same crossing samples, spoils on an incident and commits.
TEST_F(Learn, TheRaceGateStepLearnsThroughTheDriverRecord)
{
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled);
        if (filled) autopilot_fill_race_driver();
        for (line_slot& s : store) lines_free(s);
        b->line_records[0].count = b->line_records[1].count = 0;
        b->line_record_flags = 0;
        b->incident = 0;
        b->finished = 0;
        line_id_count = 0;
        // Riding segment 3 from crossing 2 (tick 1600), the front wheel in crossing 3's gate, stopped.
        const dReal* wheel = dBodyGetPosition(b->bodies[BODY_FRONT_WHEEL]);
        gate_list[3] = {{(float)wheel[0], 0, (float)wheel[2]}, {0, 0, -1}, 5, 0};
        crossed({100, 600, 1600});
        record(0, 10);
        race_clock.tick = 3008; // a sampling tick, well after the drop
        autopilot_gate_and_learn(b);
        EXPECT_EQ(b->gates_passed, 4);
        EXPECT_EQ(b->incident, 0);
        if (!filled) {
            EXPECT_EQ(slot(2, 0).count, 0);
            EXPECT_EQ(b->line_records[1].count, 0);
            EXPECT_EQ(b->line_record_flags, 0u);
            continue;
        }
        EXPECT_EQ(slot(2, 0).count, 10) << "segment 2 committed at the splitting crossing";
        EXPECT_EQ(slot(2, 0).time_b, 3008 - 600);
        EXPECT_EQ(b->line_records[1].count, 1) << "sampled into segment 3's buffer";
        EXPECT_EQ(b->line_record_flags, 2u) << "the stop spoiled segment 3's buffer";
    }
}
