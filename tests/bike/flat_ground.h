// A flat ground made current for a test, with the terrain and race clock it replaced put back after,
// and the emptying of the bike's collision lists that every fixture with whole bikes needs.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/globals.h"
#include "common/race_state.h"
#include "world/ter.h"

struct FlatGround {
    std::unique_ptr<terrain> ground{new terrain{}};
    std::vector<float> heights;
    std::vector<uint8_t> tiles;
    terrain* saved_terrain = current_terrain;
    race_clock_state saved_clock = race_clock;

    // (2^(level + 1) + 1)^2 samples at height 0 on cells of cell_size ft, 2^level tiles a side all of
    // tile 0 (grip 1.0); made current.
    terrain* open_flat_ground(int32_t level, float cell_size)
    {
        terrain* t = ground.get();
        const int32_t tile_side = 1 << level, side = 2 * tile_side + 1;
        t->level = level;
        t->side = side;
        t->cell_size = cell_size;
        t->field_size = cell_size * static_cast<float>(side - 1);
        heights.assign(static_cast<size_t>(side) * side, 0.0f);
        tiles.assign(static_cast<size_t>(tile_side) * tile_side, 0);
        t->heights = heights.data();
        t->tilemap = tiles.data();
        t->friction_speeds[0][0] = 1.0f;
        t->friction_values[0][0] = 1.0f;
        current_terrain = t;
        return t;
    }
    // The race's ground for whole-bike dynamics: 257 x 257 samples of 8 ft, one tile rolling 5/15, a
    // fresh race clock with no lap run yet.
    void open_race_ground()
    {
        terrain* t = open_flat_ground(7, 8.0f);
        t->double_cell = 16.0f;
        t->tile_count = 1;
        t->rolling_speeds[0][0] = 1.0f;
        t->rolling_pairs[0][0][0] = 5.0f;
        t->rolling_pairs[0][0][1] = 15.0f;
        race_clock = {};
        race_clock.last_lap = RACE_UNKNOWN;
    }
    void close_flat_ground()
    {
        current_terrain = saved_terrain;
        race_clock = saved_clock;
    }
};
