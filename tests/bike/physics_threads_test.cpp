// The world's islands stepped on a pool of threads, and back on the calling thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ode/ode.h>
#include <string>
#include <thread>
#include <vector>

#include "bike/bike_physics.h"
#include "common/globals.h"
#include "platform/vexa.h"

namespace {

// Bodies apart from each other (one island each), thrown every which way, after 32 steps.
std::vector<double> thrown_bodies(int32_t threads)
{
    // A fresh world for each call, so two runs with different thread counts start from the same
    // state and their results can be compared.
    bike_physics_open();
    EXPECT_EQ(bike_physics_threads(threads), 1);
    std::vector<dBodyID> bodies;
    for (int i = 0; i < 12; ++i) {
        dBodyID b = dBodyCreate(world);
        // Ten units apart and with no joints between them, so the solver sees twelve separate
        // islands to share out.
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
        // Seven numbers per body: position, then quaternion. Index 1 of the result is therefore
        // the first body's height.
        out.insert(out.end(), {p[0], p[1], p[2], q[0], q[1], q[2], q[3]});
    }
    EXPECT_EQ(bike_physics_threads(0), 1);
    bike_physics_close();
    return out;
}

// Islands of jointed bodies falling onto the ground plane y = 0 (a contact with friction wherever a
// body's centre is below 0.5), stepped 96 times: positions, orientations and velocities of every body.
std::vector<double> jointed_islands(int32_t threads)
{
    bike_physics_open();
    EXPECT_EQ(bike_physics_threads(threads), 1);
    std::vector<dBodyID> bodies;
    for (int island = 0; island < 24; ++island) {
        dBodyID previous = nullptr;
        // Chains of one to six bodies, four of each length: 84 bodies in 24 islands of uneven
        // cost.
        for (int k = 0; k <= island % 6; ++k) {
            dBodyID b = dBodyCreate(world);
            dMass m;
            dMassSetBox(&m, 1.0 + 0.1 * k, 1, 0.5, 2);
            dBodySetMass(b, &m);
            // Islands start 20 apart along x and the longest chain spans only 1.5 * 5 = 7.5, so
            // neighbours start well clear of each other.
            dBodySetPosition(b, 20.0 * island + 1.5 * k, 1.0 + 0.3 * k, 0.1 * island);
            dBodySetLinearVel(b, 0.5 * k - 1, -2, 0.3 * island - 3);
            dBodySetAngularVel(b, 0.2 * island, 1 - k, 0.7);
            if (previous) {
                dJointID j = k % 2 ? dJointCreateBall(world, nullptr) : dJointCreateHinge(world, nullptr);
                // ODE stores anchors and axes relative to the attached bodies, so the attach has
                // to come before the calls that set them.
                dJointAttach(j, previous, b);
                if (k % 2) {
                    dJointSetBallAnchor(j, 20.0 * island + 1.5 * k - 0.75, 1.0 + 0.3 * k, 0.1 * island);
                } else {
                    dJointSetHingeAnchor(j, 20.0 * island + 1.5 * k - 0.75, 1.0 + 0.3 * k, 0.1 * island);
                    dJointSetHingeAxis(j, 0, 0, 1);
                }
            }
            previous = b;
            bodies.push_back(b);
        }
    }
    for (int step = 0; step < 96; ++step) {
        // The contacts of the step before are dropped first; otherwise they would pile up and hold
        // bodies at outdated points.
        dJointGroupEmpty(contact_group);
        for (dBodyID b : bodies) {
            const dReal* p = dBodyGetPosition(b);
            if (p[1] > 0.5) continue;
            dContact c = {};
            c.surface.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM;
            c.surface.mu = 0.8;
            c.surface.soft_erp = 0.4;
            c.surface.soft_cfm = 1e-4;
            c.geom.pos[0] = p[0];
            c.geom.pos[1] = 0;
            c.geom.pos[2] = p[2];
            c.geom.normal[1] = 1;
            // Depth grows as the centre sinks: at a height of 0.3 it is 0.2, and at exactly 0.5
            // the contact exists with depth 0.
            c.geom.depth = 0.5 - p[1];
            // The null second body is the static world. It does not link islands, so chains
            // resting on the same plane are still solved apart.
            dJointAttach(dJointCreateContact(world, contact_group, &c), b, nullptr);
        }
        dWorldStep(world, 1.0 / 128);
    }
    std::vector<double> out;
    for (dBodyID b : bodies) {
        for (const dReal* v : {dBodyGetPosition(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)})
            out.insert(out.end(), {v[0], v[1], v[2]});
        const dReal* q = dBodyGetQuaternion(b);
        out.insert(out.end(), {q[0], q[1], q[2], q[3]});
    }
    // The last step's contacts are still in the group, since the loop empties it only at the start
    // of a step.
    dJointGroupEmpty(contact_group);
    EXPECT_EQ(bike_physics_threads(1), 1);
    bike_physics_close();
    return out;
}

TEST(PhysicsThreads, JointedIslandsComeOutBitForBitOnAnyThreadCount)
{
    const std::vector<double> alone = jointed_islands(1);
    // Without this check the comparison could pass on bodies that never reached a contact; this
    // one starts at height 1.0.
    EXPECT_LT(alone[1], 0.7); // the first body came down onto the ground
    for (int32_t threads : {2, 3, 4, 8}) {
        SCOPED_TRACE(threads);
        const std::vector<double> pooled = jointed_islands(threads);
        // Fatal, because the loop below indexes both vectors by the size of the first.
        ASSERT_EQ(pooled.size(), alone.size());
        size_t differ = 0;
        // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal. Differences are
        // counted so a mismatch gives one failure per thread count, not up to 84 * 13.
        for (size_t i = 0; i < alone.size(); ++i) differ += std::memcmp(&alone[i], &pooled[i], sizeof(double)) != 0;
        EXPECT_EQ(differ, 0u);
    }
}

TEST(PhysicsThreads, TheCountComesFromTheOptionsElseTheMachineUpToFour)
{
    const char* saved = getenv("VEXA_OPTIONS");
    // Copied because setenv may invalidate the pointer from getenv; afterwards that pointer serves
    // only as a was-it-set flag.
    const std::string keep = saved ? saved : "";
    const struct {
        const char* options;
        int32_t want; // 0: the machine's cores, 1 to 4
    } rows[] = {{"", 0},
                {"[physics-threads:3]", 3},
                {"[physics-threads:1]", 1},
                {"[physics-threads:12]", 12},
                {"[physics-threads:0]", 1},
                {"[physics-threads:-5]", 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.options);
        setenv("VEXA_OPTIONS", r.options, 1);
        vexa_options_reload();
        // hardware_concurrency may return 0 when the count is unknown, which the clamp lifts to 1;
        // 16 cores give 4. The row asking for 12 shows that this cap does not apply to an explicit
        // option.
        const int32_t machine = std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()), 1, 4);
        EXPECT_EQ(bike_physics_thread_count(), r.want ? r.want : machine);
    }
    if (saved)
        setenv("VEXA_OPTIONS", keep.c_str(), 1);
    else
        unsetenv("VEXA_OPTIONS");
    // Reloaded after the restore, or later tests would run with the last row's options.
    vexa_options_reload();
}

TEST(PhysicsThreads, APoolStepsEveryIslandAndTheWorldStepsAloneAgain)
{
    const std::vector<double> alone = thrown_bodies(1);
    const std::vector<double> pooled = thrown_bodies(3);
    ASSERT_EQ(alone.size(), pooled.size());
    // The first body is thrown with no vertical speed (3 * 0), so a height other than 50 comes
    // from the stepping itself.
    EXPECT_NE(alone[1], 50.0); // they moved
    EXPECT_TRUE(alone == pooled);
    // Closing the world with the pool still serving it stops the pool first.
    bike_physics_open();
    ASSERT_EQ(bike_physics_threads(2), 1);
    dWorldStep(world, 1.0 / 128);
    bike_physics_close();
    EXPECT_EQ(world, nullptr);
}

} // namespace
