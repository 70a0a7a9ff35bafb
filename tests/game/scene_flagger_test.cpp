// The flaggers the scene moves every frame by the race clock: the start flagger's pictures and walk,
// the lap flagger's board, and course flaggers warning of a rider in trouble ahead of their gates.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bike/bike.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "game/scene_frame.h"
#include "world/billboard.h"
#include "world/track.h"

namespace {

class Flaggers : public ::testing::Test {
protected:
    race_clock_state saved_clock = race_clock;
    int32_t order[4] = {0, 1, GATE_NO_SEGMENT + 2, 3};
    timing_gate gate_list[4] = {};
    terrain* saved_terrain = current_terrain;

    void SetUp() override
    {
        current_terrain = nullptr; // the walk's heights stay as given
        track_billboards_create();
        for (int i = 0; i < 3; ++i) {
            billboard b = {};
            b.size = b.aspect = 1;
            int32_t zero = 0;
            vexa_array_push(&billboard_order, &zero);
            vexa_array_push(&billboard_order, &zero);
            vexa_array_push(&billboards, &b);
        }
        start_flagger = {0, {11, 12, 13, 14, 15}, {0, 1, 0}, {10, 1, 0}, 2.0f};
        lap_flagger = {1, {21, 22, 23, 24}};
        flagger f = {2, 31, 32, {2, -1, -1, -1}};
        vexa_array_push(&flaggers, &f);
        gates = gate_list;
        gate_count = 4;
        gate_order = order;
        first_lap_gates = 1;
        lap_gates = 3;
        race_clock = {};
        race_clock.countdown_tick = 640;
        race_clock.halfway_lap = 2;
        race_clock.last_lap = 4;
    }
    void TearDown() override
    {
        gates = nullptr, gate_order = nullptr;
        gate_count = first_lap_gates = lap_gates = 0;
        standings_count = 0;
        for (bike*& b : bike_slots) b = nullptr;
        track_billboards_free();
        race_clock = saved_clock;
        current_terrain = saved_terrain;
    }
};

TEST_F(Flaggers, TheStartFlaggerShowsItsPicturesAndWalksAfterTheCountdown)
{
    // Countdown 5 s: pictures change at 5.1, 5.4 and 6 s; the walk runs 6 s .. 8 s.
    struct {
        float t;
        uint32_t picture;
        float x;
    } cases[] = {{0, 11, 0}, {5.05f, 11, 0}, {5.2f, 12, 0}, {5.5f, 13, 0}, {7, 14, 5}, {8.5f, 15, 10}};
    for (const auto& c : cases) {
        race_clock.tick = static_cast<int32_t>(c.t * 128);
        scene_update_flaggers();
        EXPECT_EQ(billboard_at(0)->texture, c.picture) << c.t;
        EXPECT_NEAR(billboard_at(0)->position[0], c.x, 1e-4f) << c.t;
        EXPECT_EQ(billboard_at(0)->position[1], 1.0f) << c.t;
    }
}

TEST_F(Flaggers, TheLapBoardFollowsTheLeader)
{
    // Gate entries: 1 on the first lap, then 3 a lap. Leader's gates passed -> lap number n.
    struct {
        int32_t passed;
        uint32_t picture;
    } cases[] = {{0, 21}, {3, 22}, {6, 23}, {9, 24}, {20, 24}}; // n = 1, 2 (halfway), 3 (last), 4 (finished)
    standings_count = 1;
    for (const auto& c : cases) {
        standings[0] = {0, c.passed, 0};
        scene_update_flaggers();
        EXPECT_EQ(billboard_at(1)->texture, c.picture) << c.passed;
    }
}

TEST_F(Flaggers, ACourseFlaggerWarnsOfARiderInTroubleHeadingToItsGate)
{
    bike* riders = static_cast<bike*>(std::calloc(2, sizeof(bike)));
    riders[0].incident = riders[0].finished = 1; // an incident after the finish warns nobody
    riders[1].incident = 1;
    bike_slots[1] = &riders[0];
    bike_slots[2] = &riders[1];
    standings_count = 2;
    // Slot 1 has passed 2 gates: entry 2 -> gate 2, the flagger's, were it still racing.
    // Slot 2 (in trouble) has passed 6 gates: entry 1 + (6 - 1) mod 3 = 3 -> gate 3: no warning.
    standings[0] = {1, 2, 0};
    standings[1] = {2, 6, 0};
    scene_update_flaggers();
    EXPECT_EQ(billboard_at(2)->texture, 31u);
    EXPECT_EQ(gates[2].flag, 0);
    EXPECT_EQ(gates[3].flag, 1);
    // Having passed 5: entry 2, GATE_NO_SEGMENT + 2 -> gate 2, the flagger's gate.
    standings[1] = {2, 5, 0};
    scene_update_flaggers();
    EXPECT_EQ(gates[3].flag, 0);
    EXPECT_EQ(gates[2].flag, 1);
    EXPECT_EQ(billboard_at(2)->texture, 32u);
    for (bike*& b : bike_slots) b = nullptr;
    std::free(riders);
}

TEST_F(Flaggers, ATrackWithoutTimingChangesNothing)
{
    first_lap_gates = lap_gates = 0;
    race_clock.tick = 7 * 128;
    for (int i = 0; i < 3; ++i) billboard_at(i)->texture = 99;
    gate_list[2].flag = 1;
    scene_update_flaggers();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(billboard_at(i)->texture, 99u);
    EXPECT_EQ(gate_list[2].flag, 1);
    EXPECT_EQ(billboard_at(0)->position[0], 0.0f);
}

} // namespace
