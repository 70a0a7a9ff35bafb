// Whole bikes from bike_create on a flat ground: placed by raising them until nothing touches, then
// dropped onto their tyres with the contacts made before every world step; two overlapping bikes
// (the step of two whole bikes locked into one island by contacts is left to the bare-body tests).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bike/bike_contacts.h"
#include "bike_fixture.h"
#include "flat_ground.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "world/ter.h"

namespace {

class CreatedBikes : public BikeWorld, protected FlatGround {
protected:
    std::vector<bike*> bikes;

    void SetUp() override
    {
        BikeWorld::SetUp();
        open_flat_ground(4, 4.0f);
        race_clock.tick = 500;
    }
    void TearDown() override
    {
        for (bike* b : bikes) bike_destroy(b);
        close_flat_ground();
        bike_contacts_close();
        BikeWorld::TearDown();
    }
    // A bike at (x, z) raised in steps of 0.25 ft until no part touches the ground, as the race places it.
    bike* placed(float x, float z)
    {
        bike* b =
            bike_create("tern250(2009)", static_cast<int32_t>(bikes.size()), "1", nullptr, nullptr, nullptr, nullptr);
        bikes.push_back(b);
        bike_translate(b, x, 0, z);
        int raised = 0;
        while (bike_terrain_contacts(b) && raised < 40) {
            bike_translate(b, 0, 0.25f, 0);
            ++raised;
        }
        dJointGroupEmpty(contact_group);
        EXPECT_GT(raised, 0) << "the rest pose stands in the ground at height 0";
        EXPECT_LT(raised, 40);
        return b;
    }
};

TEST_F(CreatedBikes, DropsOntoItsTyresAndStaysFinite)
{
    bike* b = placed(60, 60);
    int both_down = 0;
    for (int tick = 0; tick < 96; ++tick) {
        bike_world_contacts(b);
        dWorldStep(world, tick_seconds);
        dJointGroupEmpty(contact_group);
        both_down += b->front_wheel.depth > 0 && b->rear_wheel.depth > 0;
        for (dBodyID body : b->bodies) {
            const dReal* p = dBodyGetPosition(body);
            ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << tick;
        }
    }
    EXPECT_GT(both_down, 32);
    // Carried by its tyres: the wheel centres stay about a tyre's radius over the ground.
    EXPECT_NEAR(dBodyGetPosition(b->bodies[BODY_FRONT_WHEEL])[1],
                b->front_wheel.ring_radius + b->front_wheel.tube_radius, 0.25);
    EXPECT_GT(b->front_wheel.feedback.f1[1], 0.0); // the tyre joint's feedback holds the load
    EXPECT_EQ(b->crash_counter, 0);
}

TEST_F(CreatedBikes, OverlappingBikesCollideAndTheMovingOneCountsTheHeadOn)
{
    bike* a = placed(60, 60);
    bike* b = placed(60.5f, 60);
    for (dBodyID body : a->bodies) dBodySetLinearVel(body, 0, 0, -10);
    const int32_t hits = bike_pair_collide(a, b, 0);
    EXPECT_EQ(hits & (PART_FRONT_WHEEL | PART_REAR_WHEEL), PART_FRONT_WHEEL | PART_REAR_WHEEL);
    EXPECT_EQ(a->contact_timer, 192);
    EXPECT_EQ(b->contact_timer, 0);
    EXPECT_EQ(a->pair_tick, 500);
    EXPECT_EQ(b->pair_tick, 500);
    // Every joint of a's bodies besides the bike's own is a contact with one of b's bodies.
    int with_b = 0;
    for (dBodyID mine : a->bodies)
        for (int i = 0; i < dBodyGetNumJoints(mine); ++i) {
            dJointID j = dBodyGetJoint(mine, i);
            if (dJointGetType(j) != dJointTypeContact) continue;
            dBodyID other = dJointGetBody(j, 0) == mine ? dJointGetBody(j, 1) : dJointGetBody(j, 0);
            bool of_b = false;
            for (dBodyID theirs : b->bodies) of_b = of_b || other == theirs;
            EXPECT_TRUE(of_b);
            with_b += of_b;
        }
    EXPECT_GE(with_b, 7);
    dJointGroupEmpty(contact_group);
}

} // namespace
