// The overdue test over tables of running orders.
#include <gtest/gtest.h>
#include <vector>
#include "common/race_state.h"
#include "race/net_client.h"
#include "race/race_off_course.h"
#include "common/race_lines.h"
#include "line_slot_check.h"
#include "bike/bike.h"

namespace {

struct rider_spec {
    int32_t slot;
    bool has_bike;
    std::vector<int32_t> ticks; // crossing ticks; gates passed = their count unless overridden
    // Set apart from the list to describe a rider with more gates passed than crossing ticks
    // stored; -1 means use the length of ticks.
    int32_t gates_passed = -1;
};

// One row of the table. The default scale and bias equal the start-up values, so only cases about
// other timing need to name them.
struct off_course_case {
    const char* name;
    std::vector<rider_spec> order; // running order, row 0 leads
    int32_t subject;               // slot of the rider tested
    int32_t tick;
    int32_t expected;
    float scale = 1.5f, bias = 10.0f;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const off_course_case& c, std::ostream* os) { *os << c.name; }

class OffCourse : public ::testing::TestWithParam<off_course_case> {
protected:
    bike bikes[RIDER_SLOTS] = {};
    // One list per slot. These own the memory that gate_ticks points into, so they must live as
    // long as the bikes are in use.
    std::vector<std::vector<int32_t>> ticks{RIDER_SLOTS};

    void SetUp() override
    {
        for (auto& b : bike_slots) b = nullptr;
        standings_count = 0;
    }
    void TearDown() override
    {
        // The slots point at bikes inside this fixture, which is destroyed after each case; left
        // set, they would dangle.
        for (auto& b : bike_slots) b = nullptr;
        standings_count = 0;
        // Puts back the values that StartUpValues expects, since both tests may run in one
        // process.
        net_client.overdue_timing = {1.5f, 10.0f};
    }
    // Appends a row to the standings, so the order of calls is the running order. A rider without
    // a bike still takes up a row, but its slot stays null.
    void place(const rider_spec& r)
    {
        standings[standings_count++] = {r.slot, 0, 0};
        if (!r.has_bike) return;
        ticks[r.slot] = r.ticks;
        bike& b = bikes[r.slot];
        b.gate_ticks = {ticks[r.slot].data(), static_cast<int32_t>(ticks[r.slot].size()),
                        static_cast<int32_t>(ticks[r.slot].size()), 4};
        b.gates_passed = r.gates_passed >= 0 ? r.gates_passed : static_cast<int32_t>(r.ticks.size());
        bike_slots[r.slot] = &b;
    }
};

// The subject must have a bike in its case, because its slot's pointer is passed straight on.
TEST_P(OffCourse, Table)
{
    const off_course_case& c = GetParam();
    race_clock.start_tick = 1664; // 13 s
    race_clock.tick = c.tick;
    net_client.overdue_timing = {c.scale, c.bias};
    for (const rider_spec& r : c.order) place(r);
    EXPECT_EQ(race_rider_off_course(bike_slots[c.subject]), c.expected);
}

// The rider ahead took 256 ticks (2 s) from crossing 0 to crossing 1; our rider crossed 0 at 2100.
// Allowed: 2 s x 1.5 + 10 s = 13 s = 1664 ticks, so the gate is overdue from tick 3764 on.
const rider_spec ahead = {3, true, {2000, 2256}};
const rider_spec us = {7, true, {2100}};

// The limits come from 128 ticks a second. The bias alone is 1280 ticks, so 2100 + 1279 is too
// early whatever the rider ahead did. With scale 2 and bias 1 the allowance is 512 + 128 ticks,
// making 2740 the first overdue tick. Where slot 4 lacks a tick for crossing 0 or 1, the next row
// ahead is used and the limit is 3764 again; with no usable row ahead the result is 0.
INSTANTIATE_TEST_SUITE_P(
    Standings, OffCourse,
    ::testing::Values(
        off_course_case{"just_in_time", {ahead, us}, 7, 3763, 0},
        off_course_case{"overdue_exactly_at_limit", {ahead, us}, 7, 3764, 1},
        off_course_case{"long_overdue", {ahead, us}, 7, 9000, 1}, off_course_case{"one_row_only", {us}, 7, 9000, 0},
        off_course_case{"leader_is_never_overdue", {us, {3, true, {2000}}}, 7, 9000, 0},
        off_course_case{"first_gate_not_passed", {{3, true, {2000}}, {7, true, {}}}, 7, 9000, 0},
        off_course_case{"within_bias_of_last_crossing", {ahead, us}, 7, 2100 + 1279, 0},
        off_course_case{"row_without_bike_skipped", {{5, false, {}}, ahead, us}, 7, 3764, 1},
        off_course_case{"ahead_without_both_ticks_skipped", {{4, true, {-1, 2300, 2400}}, ahead, us}, 7, 3764, 1},
        off_course_case{"ahead_with_missing_entry_skipped", {{4, true, {2000}, 2}, ahead, us}, 7, 3764, 1},
        off_course_case{
            "skipped_rows_then_rider_not_ahead", {{4, true, {-1, 2300}}, us, {3, true, {2000}}}, 7, 9000, 0},
        off_course_case{"all_ahead_lack_ticks", {{4, true, {-1, -1}}, us}, 7, 9000, 0},
        off_course_case{"server_scale_and_bias", {ahead, us}, 7, 2100 + 512 + 128, 1, 2.0f, 1.0f},
        off_course_case{"server_scale_and_bias_early", {ahead, us}, 7, 2100 + 512 + 127, 0, 2.0f, 1.0f}),
    [](const ::testing::TestParamInfo<off_course_case>& info) { return std::string(info.param.name); });

TEST(RaceState, StartUpValues)
{
    EXPECT_EQ(net_client.socket, -1);
    // Valid slots end at RIDER_SLOTS - 1, so this value can't be mistaken for a real one.
    EXPECT_EQ(net_client.slot, RIDER_SLOTS);
    EXPECT_EQ(net_client.start_position, RIDER_SLOTS);
    EXPECT_EQ(net_client.server_address, nullptr);
    EXPECT_FLOAT_EQ(net_client.overdue_timing.scale, 1.5f);
    EXPECT_FLOAT_EQ(net_client.overdue_timing.bias, 10.0f);
    EXPECT_EQ(lines_skill, -1);
    // Both names must refer to the same storage.
    EXPECT_EQ(&net_riders[0], &net_slots[0]);
    EXPECT_TRUE(line_slot_is_empty(line_slot_empty));
    EXPECT_EQ(sizeof(line_point), 20u);
    EXPECT_EQ(sizeof(result_row), 12u);
}

} // namespace
