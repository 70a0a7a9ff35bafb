// The cameras main computes itself (chase, orbit, free) for fixed bike poses, their ground
// clearance and per-step controls, the Tab cycle and the viewed-rider keys.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "game/run_options.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/views.h"
#include "race/net_client.h"
#include "settings_guard.h"
#include "world/ter.h"

namespace {

const float root2 = std::sqrt(2.0f);

// A 3 x 3 ground, one foot between samples, heights i + 10 j (column i along x, row j along z).
struct small_ground {
    std::unique_ptr<terrain> t = std::make_unique<terrain>();
    std::vector<float> heights;
    explicit small_ground(float flat = NAN)
    {
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++) heights.push_back(std::isnan(flat) ? (float)(i + 10 * j) : flat);
        t->heights = heights.data();
        t->side = 3;
        t->cell_size = 1.0f;
    }
};

TEST(GroundMeanHeight, WeighsTheCircleAndTheRingBeyondIt)
{
    small_ground g;
    const float c = 1.5f - root2; // weight of a diagonal neighbour at radius 0.5 on a 1 ft grid
    struct row {
        float x, z, r, want;
    };
    const row rows[] = {
        {1, 1, 0.5f, 11},                            // symmetric about a sample: its height
        {0, 0, 0.5f, (5.5f + 22 * c) / (3 + 4 * c)}, // at a corner the edge repeats outward
        {100, 100, 0.5f, 22},                        // far outside: the nearest corner
        {-50, 1, 0.5f, 10},                          // off one side: that edge's heights
        {1, 1, -5, 22},                              // no point weighs: the clamped first point
        {1, 1, 10, 11},                              // wide: the whole (clamped) field, symmetric
    };
    for (const row& r : rows)
        EXPECT_NEAR(main_ground_mean_height(g.t.get(), r.x, r.z, r.r), r.want, 1e-4)
            << r.x << "," << r.z << " r " << r.r;
    EXPECT_LT(main_ground_mean_height(nullptr, 0, 0, 10), -1e30f); // no ground: nothing to keep clear of
}

// A bike record with only its frame body, in a world of the test's own.
class Cameras : public ::testing::Test {
protected:
    settings_test::settings_guard guard;
    terrain* saved_terrain = current_terrain;
    std::unique_ptr<bike> b = std::make_unique<bike>();
    dBodyID frame = nullptr;
    void SetUp() override
    {
        bike_physics_open();
        b->model = *bike_model_find("tern250(2009)");
        frame = b->bodies[BODY_FRAME] = dBodyCreate(world);
        dBodySetPosition(frame, 100, 20, 50);
        current_terrain = nullptr;
        run_options.chase_point[0] = 0;
        run_options.chase_point[1] = 2.52f;
        run_options.chase_point[2] = 0.52f;
    }
    void TearDown() override
    {
        current_terrain = saved_terrain;
        orbit_angle = 0, orbit_distance = 10, orbit_height = 5; // the run's starting orbit
        bike_physics_close();
    }
    void heading(float yaw)
    {
        dMatrix3 r;
        dRFromAxisAndAngle(r, 0, 1, 0, yaw);
        dBodySetRotation(frame, r);
    }
    // Eye where expected; the view aims at the chase point; right level, up the rest of a right-handed basis.
    void expect_camera(int32_t chase, const float want_eye[3], const char* what)
    {
        SCOPED_TRACE(what);
        float eye[3], m[9];
        main_orbit_camera(b.get(), chase, eye, m);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(eye[k], want_eye[k], 1e-4) << k;
        dVector3 p;
        dBodyGetRelPointPos(frame, 0, 2.52, 0.52, p);
        float to_target[3] = {(float)p[0] - eye[0], (float)p[1] - eye[1], (float)p[2] - eye[2]};
        float len = std::sqrt(to_target[0] * to_target[0] + to_target[1] * to_target[1] + to_target[2] * to_target[2]);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(-m[3 * k + 2], to_target[k] / len, 1e-5) << "aim " << k;
        EXPECT_NEAR(m[3], 0.0f, 1e-6); // right has no height
        EXPECT_GT(m[4], 0.0f);         // up points up
        // right x up = backward
        EXPECT_NEAR(m[3] * m[7] - m[6] * m[4], m[2], 1e-5);
        EXPECT_NEAR(m[6] * m[1] - m[0] * m[7], m[5], 1e-5);
        EXPECT_NEAR(m[0] * m[4] - m[3] * m[1], m[8], 1e-5);
    }
};

TEST_F(Cameras, ChaseSitsBehindTheBikeAndTurnsToItsTravelWithSpeed)
{
    const float py = 22.52f;
    {
        const float eye[3] = {100, py + 5, 60.52f}; // 10 ft behind the forward axis (-z), 5 ft up
        expect_camera(1, eye, "at rest");
    }
    dBodySetLinearVel(frame, 10, 0, 0);
    {
        const float eye[3] = {100, py + 5, 60.52f}; // up to 10 ft/s: still the forward axis
        expect_camera(1, eye, "10 ft/s sideways");
    }
    dBodySetLinearVel(frame, 20, 0, 0);
    {
        // Halfway from the unit forward axis (0, -1) to the velocity (20, 0): (10, -0.5).
        const float l = std::sqrt(100.25f);
        const float eye[3] = {100 - 10 * 10 / l, py + 5, 50.52f + 10 * 0.5f / l};
        expect_camera(1, eye, "20 ft/s");
    }
    dBodySetLinearVel(frame, 40, 0, 0);
    {
        const float eye[3] = {90, py + 5, 50.52f}; // from 30 ft/s on: along the travel
        expect_camera(1, eye, "40 ft/s");
    }
    rigid_camera_option.index = 1;
    {
        const float eye[3] = {100, py + 5, 60.52f}; // rigid: the forward axis whatever the speed
        expect_camera(1, eye, "rigid");
    }
    heading((float)M_PI / 2); // forward now -x; the chase point's 0.52 ft lie along +x
    dBodySetLinearVel(frame, 0, 0, 0);
    {
        const float eye[3] = {110.52f, py + 5, 50};
        expect_camera(1, eye, "turned");
    }
}

TEST_F(Cameras, OrbitCircleAndGroundClearance)
{
    orbit_angle = (float)M_PI / 2;
    orbit_distance = 10;
    orbit_height = 3;
    {
        const float eye[3] = {110, 25.52f, 50.52f};
        expect_camera(0, eye, "orbit east");
    }
    orbit_angle = 0;
    {
        const float eye[3] = {100, 25.52f, 60.52f};
        expect_camera(0, eye, "orbit south");
    }
    small_ground hill(40.0f); // a plateau at 40 ft: the eye would be inside it
    current_terrain = hill.t.get();
    {
        const float eye[3] = {100, 45, 60.52f};
        expect_camera(0, eye, "lifted 5 ft above the mean ground");
    }
    {
        const float eye[3] = {100, 45, 60.52f};
        expect_camera(1, eye, "the chase camera keeps 5 ft too");
    }
}

TEST_F(Cameras, FreeCameraLooksAlongItsYawAndPitch)
{
    struct row {
        float yaw, pitch;
    };
    const row rows[] = {{0, 0}, {(float)M_PI / 2, 0}, {1.0f, 0.5f}, {-2.5f, -1.2f}};
    for (const row& r : rows) {
        free_yaw = r.yaw;
        free_pitch = r.pitch;
        float m[9];
        main_free_orientation(m);
        const float look[3] = {std::sin(r.yaw) * std::cos(r.pitch), std::sin(r.pitch),
                               std::cos(r.yaw) * std::cos(r.pitch)};
        for (int k = 0; k < 3; k++) EXPECT_NEAR(-m[3 * k + 2], look[k], 1e-5) << r.yaw << " " << k;
        EXPECT_NEAR(m[0], -std::cos(r.yaw), 1e-5);
        EXPECT_NEAR(m[3], 0.0f, 1e-6);
        EXPECT_NEAR(m[6], std::sin(r.yaw), 1e-5);
    }
}

// Per-step controls, with the viewed rider a robot.
class CameraControls : public Cameras {
protected:
    int32_t saved_view = main_loop.view_mode;
    int32_t saved_paused = main_loop.paused;
    float saved_free[3] = {free_camera[0], free_camera[1], free_camera[2]};
    void TearDown() override
    {
        main_loop.view_mode = saved_view;
        main_loop.paused = saved_paused;
        for (float& s : channel_sums) s = 0;
        for (int k = 0; k < 3; k++) free_camera[k] = saved_free[k];
        free_yaw = free_pitch = free_yaw_rate = free_pitch_rate = free_speed = 0;
        Cameras::TearDown();
    }
    void steps(int n)
    {
        for (int i = 0; i < n; i++) main_camera_controls();
    }
};

TEST_F(CameraControls, OrbitDistanceStopsAtAQuarterFootAndTheAngleWraps)
{
    main_loop.view_mode = VIEW_ORBIT;
    channel_sums[CHANNEL_THROTTLE] = 1;
    steps(1280); // 10 s
    EXPECT_EQ(orbit_distance, 0.25f);
    channel_sums[CHANNEL_THROTTLE] = 0;
    channel_sums[CHANNEL_FRONT_BRAKE] = 1;
    steps(64);
    EXPECT_NEAR(orbit_distance, 1.25f, 1e-5);
    channel_sums[CHANNEL_FRONT_BRAKE] = 0;
    channel_sums[CHANNEL_STEER] = 1;
    orbit_angle = (float)M_PI - 0.001f;
    steps(1); // pi / 512 on: past pi, so round to the negative side
    EXPECT_NEAR(orbit_angle, -(float)M_PI - 0.001f + (float)M_PI / 512, 1e-5);
    channel_sums[CHANNEL_STEER] = 0;
    channel_sums[CHANNEL_SHIFT] = 1;
    steps(128);
    EXPECT_NEAR(orbit_height, 5.0f + 1.0f, 1e-4); // a second of shift: one foot up
}

TEST_F(CameraControls, FreeCameraSpeedsUpTurnsAndKeepsTwoFeetAboveTheGround)
{
    main_loop.view_mode = VIEW_FREE;
    small_ground flat(0.0f);
    current_terrain = flat.t.get();
    free_camera[0] = 1, free_camera[1] = 3, free_camera[2] = 1;
    free_pitch = -0.5f; // diving toward the ground
    channel_sums[CHANNEL_THROTTLE] = 1;
    steps(256);
    EXPECT_NEAR(free_speed, 2 * (80 - 60) * 1.0f, 0.5f); // 80 ft/s^2 up against a 60 ft/s^2 decay
    EXPECT_NEAR(free_camera[1], 2.0f, 1e-4);             // no deeper than 2 ft above the mean ground
    channel_sums[CHANNEL_THROTTLE] = 0;
    steps(128);
    EXPECT_EQ(free_speed, 0.0f); // decays to rest without going backward

    // The turn rate follows the steering at no more than pi rad/s^2.
    channel_sums[CHANNEL_STEER] = 1;
    steps(1);
    EXPECT_NEAR(free_yaw_rate, (float)M_PI / 128, 1e-6);
    steps(127);
    EXPECT_NEAR(free_yaw_rate, 3 * (float)M_PI / 8, 1e-5);
    channel_sums[CHANNEL_STEER] = 0;
    steps(256);
    EXPECT_EQ(free_yaw_rate, 0.0f);
    EXPECT_GE(free_yaw, -(float)M_PI);
    EXPECT_LE(free_yaw, (float)M_PI);
}

TEST_F(CameraControls, HeldSitDabTracksTheViewedBike)
{
    main_loop.view_mode = VIEW_FREE;
    const int32_t saved_viewed = viewed_rider;
    bike* saved_slot = bike_slots[7];
    viewed_rider = 7;
    bike_slots[7] = b.get();
    free_camera[0] = 100, free_camera[1] = 20, free_camera[2] = 0; // the bike 50 ft along +z
    free_yaw = 1.0f;
    free_pitch = 0.3f;
    channel_sums[CHANNEL_SIT_DAB] = 1;
    steps(1280);
    EXPECT_NEAR(free_yaw, 0.0f, 1e-3);
    EXPECT_NEAR(free_pitch, 0.0f, 1e-3);
    bike_slots[7] = saved_slot;
    viewed_rider = saved_viewed;
}

struct ViewRiders : ::testing::Test {
    settings_test::settings_guard guard;
    int32_t saved_view = main_loop.view_mode;
    int32_t saved_viewed = viewed_rider;
    int32_t saved_kinds[3] = {rider_kinds[3], rider_kinds[5], rider_kinds[9]};
    int32_t saved_count = standings_count;
    result_row saved_rows[3] = {standings[0], standings[1], standings[2]};
    net_client_state saved_net = net_client;
    void SetUp() override
    {
        standings[0] = {5, 0, 0};
        standings[1] = {9, 0, 0};
        standings[2] = {3, 0, 0};
        standings_count = 3;
        rider_kinds[3] = RIDER_ROBOT, rider_kinds[5] = RIDER_ROBOT, rider_kinds[9] = RIDER_LOCAL;
        net_client.socket = -1;
    }
    void TearDown() override
    {
        main_loop.view_mode = saved_view;
        viewed_rider = saved_viewed;
        rider_kinds[3] = saved_kinds[0], rider_kinds[5] = saved_kinds[1], rider_kinds[9] = saved_kinds[2];
        standings_count = saved_count;
        for (int i = 0; i < 3; i++) standings[i] = saved_rows[i];
        net_client = saved_net;
        editor_enabled = 0;
    }
};

TEST_F(ViewRiders, NextAndPreviousStopAtTheEndsOfTheRunningOrder)
{
    viewed_rider = 3; // last
    main_change_viewed_rider(+1);
    EXPECT_EQ(viewed_rider, 3);
    main_change_viewed_rider(-1);
    EXPECT_EQ(viewed_rider, 9);
    // The player's own rider: the keys do nothing, unless spying or warming up online.
    main_change_viewed_rider(-1);
    EXPECT_EQ(viewed_rider, 9);
    spy_mode = 1;
    main_change_viewed_rider(-1);
    EXPECT_EQ(viewed_rider, 5);
    main_change_viewed_rider(-1);
    EXPECT_EQ(viewed_rider, 5); // the leader stays
    spy_mode = 0;
    viewed_rider = 9;
    net_client.socket = 3;
    net_client.start_position = RIDER_SLOTS; // no start position yet
    main_change_viewed_rider(+1);
    EXPECT_EQ(viewed_rider, 3);
    viewed_rider = 42; // not in the running order: "Next" takes the last row
    main_change_viewed_rider(+1);
    EXPECT_EQ(viewed_rider, 3);
    standings_count = 0;
    main_change_viewed_rider(-1);
    EXPECT_EQ(viewed_rider, 3);
}

TEST_F(ViewRiders, TabCyclesTheViews)
{
    struct row {
        int32_t editor, from, to;
    };
    const row rows[] = {
        {0, VIEW_RIDER, VIEW_ORBIT}, {1, VIEW_RIDER, VIEW_EDITOR}, {1, VIEW_EDITOR, VIEW_ORBIT},
        {0, VIEW_ORBIT, VIEW_FREE},  {0, VIEW_FREE, VIEW_RIDER},   {0, VIEW_RIG, VIEW_RIDER},
        {0, VIEW_TITLE, VIEW_TITLE},
    };
    for (const row& r : rows) {
        editor_enabled = r.editor;
        main_loop.view_mode = r.from;
        main_view_cycle();
        EXPECT_EQ(main_loop.view_mode, r.to) << r.from << " with editor " << r.editor;
    }
}

} // namespace
