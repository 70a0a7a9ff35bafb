// The world step on several threads gives the race of one thread, bit for bit: 40 robots from the
// gate drop into the first turn, every body's state hashed every tick, for 1, 2, 4 and 8 threads.
#include "tests/program/robot_race_fixture.h"

namespace {

void hash_bytes(uint64_t& h, const void* p, size_t n)
{
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ c[i]) * 1099511628211ull; // FNV-1a
}

// Contact joints between bodies of two different bikes in this tick's joint graph.
int64_t pair_contacts;
void count_pair_contacts()
{
    for (const bike* b : bike_slots) {
        if (!b) continue;
        for (dBodyID body : b->bodies)
            for (int k = 0; k < dBodyGetNumJoints(body); k++) {
                dJointID j = dBodyGetJoint(body, k);
                if (dJointGetType(j) != dJointTypeContact || dJointGetBody(j, 0) != body) continue;
                const dBodyID other = dJointGetBody(j, 1);
                bool same = !other;
                for (dBodyID own : b->bodies) same = same || own == other;
                pair_contacts += !same;
            }
    }
}

struct traced {
    uint64_t hash = 14695981039346656037ull;
    int32_t ticks = 0;
};

} // namespace

struct RobotThreads : RobotRace {
    traced ride(int32_t threads, float seconds)
    {
        EXPECT_EQ(bike_physics_threads(threads), 1);
        run("quarry", 40, 3, 0);
        race_clock.start_tick = race_clock.tick + 64; // the gate drops half a second after the reset
        race_timing.before_step = count_pair_contacts;
        traced t;
        const int32_t end = race_clock.start_tick + (int32_t)(seconds * 128);
        while (race_clock.tick < end) {
            race_tick();
            for (const bike* b : bike_slots) {
                if (!b) continue;
                for (dBodyID body : b->bodies)
                    for (const dReal* v : {dBodyGetPosition(body), dBodyGetQuaternion(body), dBodyGetLinearVel(body),
                                           dBodyGetAngularVel(body)})
                        hash_bytes(t.hash, v, (v == dBodyGetQuaternion(body) ? 4 : 3) * sizeof(dReal));
            }
            t.ticks++;
        }
        race_timing.before_step = nullptr;
        EXPECT_EQ(bike_physics_threads(1), 1);
        return t;
    }
};

TEST_F(RobotThreads, EveryThreadCountRidesTheSameRace)
{
    // The optimised race build rides on into the first turn, where the field bunches and bikes share
    // islands; the short stretch has every bike an island of its own.
    const bool long_stretch = getenv("SKARVEL_LONG_RACES") != nullptr;
    pair_contacts = 0;
    const traced alone = ride(1, long_stretch ? 12.0f : 1.5f);
    if (long_stretch) {
        EXPECT_GT(pair_contacts, 0) << "the riders should touch each other in the stretch";
    }
    for (int32_t threads : {2, 4, 8}) {
        SCOPED_TRACE(threads);
        const traced pooled = ride(threads, long_stretch ? 12.0f : 1.5f);
        EXPECT_EQ(pooled.ticks, alone.ticks);
        EXPECT_EQ(pooled.hash, alone.hash) << "trace " << std::hex << pooled.hash << " against " << alone.hash;
    }
}
