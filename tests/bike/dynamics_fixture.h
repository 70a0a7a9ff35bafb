// Whole bikes from bike_create on a flat ground of 256 x 256 cells of 8 ft (grip 1.0, rolling 5/15),
// stepped as the race tick steps them: contacts, world step, emptying the joint group, bike step.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_step.h"
#include "bike_fixture.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "world/ter.h"

class DynamicsWorld : public BikeWorld {
protected:
    std::unique_ptr<terrain> ground{new terrain{}};
    std::vector<float> heights;
    std::vector<uint8_t> tiles;
    terrain* saved_terrain = current_terrain;
    race_clock_state saved_clock = race_clock;
    std::vector<bike*> bikes;

    void SetUp() override
    {
        BikeWorld::SetUp();
        terrain* t = ground.get();
        t->level = 7;
        t->side = 257;
        t->cell_size = 8.0f;
        t->double_cell = 16.0f;
        t->field_size = 2048.0f;
        heights.assign(257 * 257, 0.0f);
        tiles.assign(128 * 128, 0);
        t->heights = heights.data();
        t->tilemap = tiles.data();
        t->tile_count = 1;
        t->friction_speeds[0][0] = 1.0f;
        t->friction_values[0][0] = 1.0f;
        t->rolling_speeds[0][0] = 1.0f;
        t->rolling_pairs[0][0][0] = 5.0f;
        t->rolling_pairs[0][0][1] = 15.0f;
        current_terrain = t;
        race_clock = {};
        race_clock.last_lap = RACE_UNKNOWN;
    }
    void TearDown() override
    {
        for (bike* b : bikes) bike_destroy(b);
        bikes.clear();
        current_terrain = saved_terrain;
        race_clock = saved_clock;
        for (grow_array& list : collision_lists) {
            std::free(list.data);
            list = {};
        }
        BikeWorld::TearDown();
    }

    // A new bike at (x, z) facing -z, raised in steps of 0.25 ft until nothing touches the ground.
    bike* placed(float x, float z)
    {
        bike* b = bike_create("tern250(2009)", static_cast<int32_t>(bikes.size()), "1", nullptr, nullptr, nullptr,
                              nullptr);
        bikes.push_back(b);
        bike_translate(b, x, 0, z);
        for (int raised = 0; bike_terrain_contacts(b) && raised < 40; ++raised)
            bike_translate(b, 0, 0.25f, 0);
        dJointGroupEmpty(contact_group);
        return b;
    }
    // One race tick of every bike given.
    void tick(std::initializer_list<bike*> riders)
    {
        for (bike* b : riders) bike_world_contacts(b);
        dWorldStep(world, tick_seconds);
        dJointGroupEmpty(contact_group);
        for (bike* b : riders) bike_step(b, 1);
        ++race_clock.tick;
    }
    // A bike standing on its tyres after a second on the brakes.
    bike* settled(float x, float z)
    {
        bike* b = placed(x, z);
        for (int i = 0; i < 128; ++i) {
            bike_set_front_brake(b, 1);
            bike_set_rear_brake(b, 1);
            bike_set_sit_dab(b, 1);
            tick({b});
        }
        bike_set_front_brake(b, 0);
        bike_set_rear_brake(b, 0);
        bike_set_sit_dab(b, 0);
        return b;
    }
};
