// A whole robot race through the race functions: the physics world as start-up makes it, the real
// import table, a sample track loaded from the generated data, and race ticks until every robot has
// finished (or a tick limit runs out). Per rider it keeps the longest stand-still in race time.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "bike/bike_contacts.h"
#include "common/globals.h"
#include "common/imports.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "program/program_imports.h"
#include "race/lines.h"
#include "race/race_driver.h"
#include "race/race_gates.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "bike/bike.h"
#include "bike/bike_physics.h"
#include "services/gl_test_window.h"
#include "services/mem.h"
#include "services/mt.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/track.h"
#include "test_scratch.h"

struct rider_outcome {
    int32_t finished = 0;
    int32_t gates = 0;
    float longest_still = 0; // seconds of race time below 1 ft/s after the gate drop
    int32_t falls = 0;       // times the rider was thrown off
    float first_touch = -1;  // seconds after the gate drop of the first touch of another bike, -1 = none
    std::vector<float> laps; // lap times, seconds
};

struct race_outcome {
    std::vector<rider_outcome> riders; // by slot
    int32_t ticks = 0;                 // race ticks run until all finished
    std::vector<double> trace;         // positions of every bike at every second, for comparing runs
};

// The mean of laps [from, to) over every rider (lap 0 leaves the grid); 1e9 when there is none.
inline float mean_lap(const race_outcome& r, size_t from = 0, size_t to = SIZE_MAX)
{
    float sum = 0;
    int n = 0;
    for (const rider_outcome& o : r.riders)
        for (size_t l = from; l < std::min(to, o.laps.size()); l++) sum += o.laps[l], n++;
    return n ? sum / n : 1e9f;
}

struct RobotRace : testing::Test {
    std::string home;
    std::function<void()> each_tick; // called after every race tick of run
    bool player_first = false;       // slot 0 is the local player's (driven by each_tick), not a robot
    int32_t start_clock = 0;         // the clock the reset finds, which seeds the roster's shuffle

    void SetUp() override
    {
        home = test_scratch_dir("robot_race");
        ASSERT_FALSE(home.empty());
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        ASSERT_NE(gl_test_window(), nullptr);
        current_terrain = &ter_record;
        program_fill_imports();
        bike_contacts_open();
        bike_physics_open();
        for (int32_t i = 0; i < RIDER_SLOTS; i++) bike_slots[i] = nullptr;
        standings_count = 0;
        track_dir = nullptr;
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < RIDER_SLOTS; i++) {
            bike_destroy(bike_slots[i]);
            bike_slots[i] = nullptr;
        }
        standings_count = 0;
        track_free();
        track_dir = nullptr;
        bike_physics_close();
        bike_contacts_close();
        learn_lines = 0;
        practice_option = 0;
        track_dirs = nullptr;
        imports_reset();
        race_driver_reset();
        unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
        std::filesystem::remove_all(home);
    }

    // Resets a race of `robots` robots and `laps` laps on folder with novice lines, then ticks until
    // every robot has finished or max_seconds of race time ran out.
    race_outcome run(const char* folder, int32_t robots, int32_t laps, float max_seconds, uint32_t seed = 1,
                     int32_t skill = 0)
    {
        static char names[2][16] = {"quarry", "meadow"};
        static char* dirs[3] = {names[0], names[1], nullptr};
        static const char* titles[2] = {"quarry", "meadow"};
        track_dirs = dirs;
        track_option.texts = titles;
        track_option.count = 2;
        track_option.index = strcmp(folder, "meadow") == 0 ? 1 : 0;
        mt_seed(seed);
        // As a fresh start of the game: the reset shuffles the roster from the clock it finds.
        race_clock.tick = start_clock;
        int32_t grid[RIDER_SLOTS];
        for (int32_t& g : grid) g = SLOT_EMPTY;
        for (int32_t i = 0; i < robots; i++) grid[i] = SLOT_ROBOT;
        if (player_first) grid[0] = SLOT_LOCAL;
        race_reset(grid, 0, 0, 0, laps, skill);
        race_outcome out;
        out.riders.resize(robots);
        std::vector<float> still(robots, 0.0f);
        std::vector<int32_t> crashed(robots, 0);
        const int32_t limit = race_clock.tick + (int32_t)(max_seconds * 128);
        while (race_clock.tick < limit) {
            race_tick();
            if (each_tick) each_tick();
            bool all = true;
            for (int32_t i = 0; i < robots; i++) {
                bike* b = bike_slots[i];
                if (!b) continue;
                const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
                const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                rider_outcome& r = out.riders[i];
                if (race_clock.tick > race_clock.start_tick + 256 && !b->finished && speed < 1.0) {
                    still[i] += tick_seconds;
                    r.longest_still = std::max(r.longest_still, still[i]);
                } else {
                    still[i] = 0;
                }
                if (b->crash_counter > 0 && !crashed[i]) r.falls++;
                crashed[i] = b->crash_counter > 0;
                if (b->pair_tick == race_clock.tick - 1 && race_clock.tick > race_clock.start_tick && r.first_touch < 0)
                    r.first_touch = (race_clock.tick - 1 - race_clock.start_tick) * tick_seconds;
                all = all && b->finished;
                if (race_clock.tick % 128 == 0) {
                    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
                    out.trace.insert(out.trace.end(), {p[0], p[1], p[2]});
                }
            }
            if (all) break;
        }
        out.ticks = race_clock.tick;
        for (int32_t i = 0; i < robots; i++) {
            bike* b = bike_slots[i];
            if (!b) continue;
            rider_outcome& r = out.riders[i];
            r.finished = b->finished;
            r.gates = b->gates_passed;
            for (int32_t n = 1; n <= race_laps_completed(b); n++) r.laps.push_back(race_lap_time(b, n));
        }
        return out;
    }
};
