// A rider at rest who sits and dabs holds a leaning bike up and pushes it upright; one who does not
// lets it fall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "dynamics_fixture.h"

namespace {

class DabUpright : public DynamicsWorld {};

TEST_F(DabUpright, LeaningBikeAtRestComesUpright)
{
    struct row {
        float start, sit_dab;
    };
    int n = 0;
    for (const row& r : {row{0.3f, 1}, row{-0.3f, 1}, row{0.3f, 0}}) {
        const float start = r.start;
        bike* b = settled(300 + 100 * n++, 500);
        // Tip the whole bike about its frame's long axis through the tyres' contact line.
        const dReal* f = dBodyGetPosition(b->bodies[BODY_FRAME]);
        const double fx = f[0], fz = f[2];
        dMatrix3 R;
        dRFromAxisAndAngle(R, 0, 0, 1, start);
        for (dBodyID body : b->bodies) {
            const dReal* p = dBodyGetPosition(body);
            const dReal rel[3] = {p[0] - fx, p[1], p[2] - fz};
            dVector3 turned;
            dMultiply0_331(turned, R, rel);
            dBodySetPosition(body, fx + turned[0], turned[1] + 0.05, fz + turned[2]);
            dMatrix3 r2;
            dMultiply0_333(r2, R, dBodyGetRotation(body));
            dBodySetRotation(body, r2);
            dBodySetLinearVel(body, 0, 0, 0);
            dBodySetAngularVel(body, 0, 0, 0);
        }
        float lean0 = bike_body_lean_angle(b->bodies[BODY_FRAME]);
        for (int i = 0; i < 3 * 128; ++i) {
            bike_set_sit_dab(b, r.sit_dab);
            bike_set_front_brake(b, 1);
            bike_set_rear_brake(b, 1);
            tick({b});
        }
        const float lean = bike_body_lean_angle(b->bodies[BODY_FRAME]);
        std::printf("dab upright: lean %.3f -> %.3f, dab %.2f, crash %d\n", lean0, lean, b->dab_factor,
                    b->crash_counter);
        if (r.sit_dab > 0) {
            EXPECT_LT(std::fabs(lean), 0.1f) << start;
            EXPECT_EQ(b->crash_counter, 0);
            EXPECT_GT(b->dab_factor, 0.5f);
        } else {
            EXPECT_GT(std::fabs(lean), 0.6f) << "without the dab it falls";
        }
    }
}

} // namespace
