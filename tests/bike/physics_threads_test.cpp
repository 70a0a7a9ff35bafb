// The world's islands stepped on a pool of threads, and back on the calling thread.
#include <gtest/gtest.h>

#include <ode/ode.h>
#include <vector>

#include "bike/bike_physics.h"
#include "common/globals.h"

namespace {

// Bodies apart from each other (one island each), thrown every which way, after 32 steps.
std::vector<double> thrown_bodies(int32_t threads)
{
    bike_physics_open();
    EXPECT_EQ(bike_physics_threads(threads), 1);
    std::vector<dBodyID> bodies;
    for (int i = 0; i < 12; ++i) {
        dBodyID b = dBodyCreate(world);
        dBodySetPosition(b, 10.0 * i, 50, 0);
        dBodySetLinearVel(b, i - 6, 3 * i, 2);
        dBodySetAngularVel(b, 0.5 * i, 1, -i);
        bodies.push_back(b);
    }
    for (int step = 0; step < 32; ++step) dWorldStep(world, 1.0 / 128);
    std::vector<double> out;
    for (dBodyID b : bodies) {
        const dReal* p = dBodyGetPosition(b);
        const dReal* q = dBodyGetQuaternion(b);
        out.insert(out.end(), {p[0], p[1], p[2], q[0], q[1], q[2], q[3]});
    }
    EXPECT_EQ(bike_physics_threads(0), 1);
    bike_physics_close();
    return out;
}

TEST(PhysicsThreads, APoolStepsEveryIslandAndTheWorldStepsAloneAgain)
{
    const std::vector<double> alone = thrown_bodies(1);
    const std::vector<double> pooled = thrown_bodies(3);
    ASSERT_EQ(alone.size(), pooled.size());
    EXPECT_NE(alone[1], 50.0); // they moved
    // Free bodies have no constraint forces to sum: the same numbers on any thread.
    EXPECT_TRUE(alone == pooled);
    // Closing the world with the pool still serving it stops the pool first.
    bike_physics_open();
    ASSERT_EQ(bike_physics_threads(2), 1);
    dWorldStep(world, 1.0 / 128);
    bike_physics_close();
    EXPECT_EQ(world, nullptr);
}

} // namespace
