// Which riders the scene fades and how much (ghosts near the local rider, silent or off-course
// online riders), and where the on-bike camera puts the eye.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bike/bike.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "game/scene_frame.h"
#include "race/net_client.h"

namespace {

class RiderFades : public ::testing::Test {
protected:
    dWorldID w = nullptr;
    std::vector<bike*> made;
    double saved_fade = ghost_fade_distance_option.value;
    race_clock_state saved_clock = race_clock;
    net_client_state saved_net = net_client;

    void SetUp() override
    {
        dInitODE2(0);
        w = dWorldCreate();
        ghost_fade_distance_option.value = 10;
        race_clock = {};
        standings_count = 0;
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < RIDER_SLOTS; ++i) bike_slots[i] = nullptr, rider_kinds[i] = RIDER_LOCAL;
        for (net_slot& s : net_riders) s.last_update_tick = 0;
        for (bike* b : made) std::free(b);
        dWorldDestroy(w);
        ghost_fade_distance_option.value = saved_fade;
        race_clock = saved_clock;
        net_client = saved_net;
        standings_count = 0;
    }
    // A bare record with only its frame body, at x on the x axis.
    bike* rider(int32_t slot, int32_t kind, float x)
    {
        bike* b = static_cast<bike*>(std::calloc(1, sizeof(bike)));
        b->bodies[BODY_FRAME] = dBodyCreate(w);
        dBodySetPosition(b->bodies[BODY_FRAME], x, 2, 0);
        made.push_back(b);
        bike_slots[slot] = b;
        rider_kinds[slot] = kind;
        return b;
    }
    static std::vector<float> fades()
    {
        std::vector<float> f(RIDER_SLOTS);
        scene_rider_fades(f.data());
        return f;
    }
};

TEST_F(RiderFades, OfflineGhostsVanishNearTheLocalRider)
{
    rider(3, RIDER_ROBOT, 1);   // robots are never faded
    rider(4, RIDER_LOCAL, 0);   // the local rider: the first local slot with a bike
    rider(5, RIDER_LOCAL, 100); // a second local slot does not count as the local rider
    const float distances[] = {5, 7.5f, 10, 2, 40};
    const float want[] = {0, 0.5f, 1, 0, 1};
    for (int i = 0; i < 5; ++i) rider(10 + i, RIDER_FRAMES, distances[i]);
    const std::vector<float> f = fades();
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(f[10 + i], want[i]) << distances[i];
    EXPECT_EQ(f[3], 1.0f);
    EXPECT_EQ(f[4], 1.0f);
    EXPECT_EQ(f[5], 1.0f);
    EXPECT_EQ(f[0], 1.0f); // empty slot
}

TEST_F(RiderFades, OfflineWithoutALocalRiderOrFadeDistanceEveryoneIsSolid)
{
    rider(1, RIDER_FRAMES, 3);
    EXPECT_EQ(fades()[1], 1.0f); // no local rider to measure from
    rider(0, RIDER_LOCAL, 0);
    ghost_fade_distance_option.value = 0;
    EXPECT_EQ(fades()[1], 1.0f); // a fade distance of 0 never divides by zero
}

TEST_F(RiderFades, OnlineSilentAndOffCourseRidersAreHidden)
{
    net_client.socket = 1000; // open as far as the frame can tell; nothing is sent or received
    net_client.slot = 1;
    rider(0, RIDER_LOCAL, 0);
    rider(1, RIDER_FRAMES, 1);               // this client's own slot, silent for long: still shown
    rider(2, RIDER_FRAMES, 50);              // heard 127 ticks ago
    rider(3, RIDER_FRAMES, 50);              // heard exactly 128 ticks (1.0 s) ago
    bike* lost = rider(4, RIDER_FRAMES, 50); // heard just now but overdue at its next gate
    rider(5, RIDER_FRAMES, 2);               // near the local rider: online there is no ghost fade
    // Slot 5 leads and took 100 ticks between its first two gates; slot 4 passed the first at tick
    // 100, so its second was due by 100 + 1.5 x 100 ticks + 10 s, long before tick 3000.
    static int32_t leader_ticks[2] = {50, 150}, lost_ticks[1] = {100};
    bike_slots[5]->gate_ticks = {leader_ticks, 2, 2, 4};
    bike_slots[5]->gates_passed = 2;
    lost->gate_ticks = {lost_ticks, 1, 1, 4};
    lost->gates_passed = 1;
    standings[0] = {5, 2, 150};
    standings[1] = {4, 1, 100};
    standings_count = 2;
    race_clock.tick = 3000;
    net_riders[1].last_update_tick = 0, net_riders[2].last_update_tick = 2873;
    net_riders[3].last_update_tick = 2872, net_riders[4].last_update_tick = net_riders[5].last_update_tick = 3000;
    const std::vector<float> f = fades();
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 1.0f);
    EXPECT_EQ(f[3], 0.0f);
    EXPECT_EQ(f[4], 0.0f);
    EXPECT_EQ(f[5], 1.0f);
    // The same rider back on time (its second gate passed just now) is shown again.
    static int32_t back_ticks[2] = {100, 2990};
    lost->gate_ticks = {back_ticks, 2, 2, 4};
    lost->gates_passed = 2;
    standings[1] = {4, 2, 2990};
    EXPECT_EQ(fades()[4], 1.0f);
}

TEST(OnBikeCamera, EyeAndLookFollowTheSettings)
{
    dInitODE2(0);
    dWorldID w = dWorldCreate();
    dBodyID body = dBodyCreate(w);
    dBodySetPosition(body, 10, 20, 30);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 1, 0, 0.7); // turned about the vertical, and pitched below
    dMatrix3 P, RP;
    dRFromAxisAndAngle(P, 1, 0, 0, -0.2);
    dMultiply0(RP, R, P, 3, 3, 3);
    dBodySetRotation(body, RP);
    const double saved_h = camera_options.first_person_height.value, saved_a = camera_options.first_person_angle.value;
    struct {
        double height, angle;
        float p[3];
    } cases[] = {
        {0, 0, {0, 0.5f, -0.4f}}, {1, 0, {0, 1.058383f, -1.1933695f}}, {0.5, 40, {0, 0.7791915f, -0.79668475f}}};
    for (const auto& c : cases) {
        camera_options.first_person_height.value = c.height;
        camera_options.first_person_angle.value = c.angle;
        float eye[3], o[9];
        scene_rider_view_camera(body, eye, o);
        dVector3 want;
        dBodyGetRelPointPos(body, c.p[0], c.p[1], c.p[2], want);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(eye[k], want[k], 1e-4) << c.height;
        // The look (-z of the view) is the body's -z turned down by the angle about the body's x axis.
        dVector3 x, look_body;
        const double a = c.angle * M_PI / 180;
        dBodyVectorToWorld(body, 1, 0, 0, x);
        dBodyVectorToWorld(body, 0, -std::sin(a), -std::cos(a), look_body);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(o[3 * k], x[k], 1e-5) << c.angle;
            EXPECT_NEAR(-o[3 * k + 2], look_body[k], 1e-5) << c.angle;
        }
    }
    camera_options.first_person_height.value = saved_h;
    camera_options.first_person_angle.value = saved_a;
    dWorldDestroy(w);
}

} // namespace
