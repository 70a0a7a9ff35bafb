// Riding with the bar turned, with the handling of the default stability setting (100: lean
// tracking, no direct steering): the bike leans into the turn, turns, and stays up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "dynamics_fixture.h"

namespace {

class SteerTurn : public DynamicsWorld {};

TEST_F(SteerTurn, HeadingTurnsTowardTheSteeringAndTheBikeStaysUp)
{
    int n = 0;
    for (float steer : {0.5f, -0.5f}) {
        bike* b = settled(400 + 600 * n++, 1900);
        bike_set_stop_wheelies(b, 3);
        // Stability 100.
        bike_set_leveling(b, 20);
        bike_set_roll_damping(b, 80);
        bike_set_roll_limit_angle(b, 35 * float(M_PI) / 180);
        bike_set_roll_limit_factor(b, 32);
        bike_set_direct_steering(b, 0);
        bike_set_slow_damping_speed(b, 40);
        bike_set_slow_damping_factor(b, 2);
        for (int i = 0; i < 3 * 128; ++i) { // up to speed in first gear
            bike_set_throttle(b, 0.6f);
            bike_set_clutch(b, 1);
            tick({b});
        }
        const dReal* r0 = dBodyGetRotation(b->bodies[BODY_FRAME]);
        const double h0 = std::atan2(-r0[2], -r0[10]);
        float max_lean = 0;
        for (int i = 0; i < 2 * 128; ++i) {
            bike_set_throttle(b, 0.6f);
            bike_set_clutch(b, 1);
            bike_set_steer(b, steer);
            tick({b});
            const float l = bike_body_lean_angle(b->bodies[BODY_FRAME]);
            if (std::fabs(l) > std::fabs(max_lean)) max_lean = l;
        }
        const dReal* r = dBodyGetRotation(b->bodies[BODY_FRAME]);
        double turned = std::atan2(-r[2], -r[10]) - h0; // heading of the forward axis (-z) seen from above
        const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
        std::printf("steer %.1f: heading turned %.1f deg, deepest lean %.3f, speed %.1f ft/s, crash %d\n", steer,
                    turned * 180 / M_PI, max_lean, std::sqrt(v[0] * v[0] + v[2] * v[2]), b->crash_counter);
        EXPECT_EQ(b->crash_counter, 0);
        EXPECT_GT(std::fabs(turned), 0.3);
        // A positive steer turns right (the forward axis swings toward +x) and leans the bike right.
        EXPECT_LT(turned * steer, 0);
        EXPECT_LT(max_lean * steer, 0);
        EXPECT_LT(std::fabs(max_lean), 1.2f);
    }
}

} // namespace
