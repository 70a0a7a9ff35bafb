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
#include "flat_ground.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "world/ter.h"

class DynamicsWorld : public BikeWorld, protected FlatGround {
protected:
    std::vector<bike*> bikes;

    void SetUp() override
    {
        BikeWorld::SetUp();
        open_race_ground();
    }
    void TearDown() override
    {
        for (bike* b : bikes) bike_destroy(b);
        bikes.clear();
        close_flat_ground();
        bike_contacts_close();
        BikeWorld::TearDown();
    }

    // A new bike at (x, z) facing -z, raised in steps of 0.25 ft until nothing touches the ground.
    bike* placed(float x, float z)
    {
        bike* b =
            bike_create("tern250(2009)", static_cast<int32_t>(bikes.size()), "1", nullptr, nullptr, nullptr, nullptr);
        bikes.push_back(b);
        bike_translate(b, x, 0, z);
        for (int raised = 0; bike_terrain_contacts(b) && raised < 40; ++raised) bike_translate(b, 0, 0.25f, 0);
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
