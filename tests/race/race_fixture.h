// Plain bike records on a lap structure of the test's own: gates in a row along +x, each passed
// going +x, and riders whose progress is set crossing by crossing.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "bike/bike.h"
#include "common/race_state.h"
#include "race/race_gates.h"
#include "services/mem.h"
#include "world/track.h"
#include "services/vfs_fixture.h"

// Files written (results, standings) land in the fixture's own home folder.
class RaceRecords : public VfsRoot {
protected:
    std::vector<timing_gate> gate_list;
    std::vector<int32_t> order;
    bike riders[8] = {};
    race_clock_state saved_clock = race_clock;

    // first entries then lap entries of gate indices; count gates at x = 100 i, radius 10, direction +x.
    void track(int32_t count, std::vector<int32_t> first, std::vector<int32_t> lap)
    {
        gate_list.assign(count, timing_gate{});
        for (int32_t i = 0; i < count; i++) gate_list[i] = {{100.0f * i, 0, 0}, {1, 0, 0}, 10, 0};
        order = first;
        order.insert(order.end(), lap.begin(), lap.end());
        gates = gate_list.data();
        gate_count = count;
        gate_order = order.data();
        first_lap_gates = (int32_t)first.size();
        lap_gates = (int32_t)lap.size();
    }
    void SetUp() override
    {
        VfsRoot::SetUp();
        std::filesystem::create_directories(home);
        for (bike& b : riders) mem_array_create(&b.gate_ticks, sizeof(int32_t));
        for (auto& s : bike_slots) s = nullptr;
        for (auto& k : rider_kinds) k = RIDER_ROBOT;
        standings_count = 0;
        local_results_valid = 0;
        race_clock = {0, 640, 1664, 0, 3, 2, 3};
    }
    void TearDown() override
    {
        for (bike& b : riders) std::free(b.gate_ticks.data);
        for (auto& s : bike_slots) s = nullptr;
        standings_count = 0;
        local_results_valid = 0;
        gates = nullptr;
        gate_order = nullptr;
        gate_count = first_lap_gates = lap_gates = 0;
        race_clock = saved_clock;
        VfsRoot::TearDown();
    }
    // Rider i in slot i with these crossing ticks (-1 = skipped); gates passed = their count.
    bike* rider(int32_t i, std::vector<int32_t> ticks)
    {
        bike& b = riders[i];
        b.gate_ticks.count = 0;
        for (size_t c = 0; c < ticks.size(); c++) race_set_gate_tick(&b, (int32_t)c, ticks[c]);
        b.gates_passed = (int32_t)ticks.size();
        b.finished = 0;
        bike_slots[i] = &b;
        return &b;
    }
};
