// The robot driver on one real bike on flat ground: speed control, the turn radius, the place on the
// path, the follower's and recovery's guards against non-finite values, line picking and splicing, and
// the blocking-rider search beside a second bike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "autopilot/autopilot_drive.h"
#include "autopilot/autopilot_start.h"
#include "bike/bike_controls.h"
#include "bike/dynamics_fixture.h"
#include "common/globals.h"
#include "common/race_lines.h"
#include "world/ter.h"
#include "world/track.h"

namespace {

class Driver : public DynamicsWorld {
protected:
    bike* b = nullptr;
    int32_t saved_first = first_lap_segments, saved_lap = lap_segments;
    line_slot* saved_store = line_store;
    int32_t* saved_plans = line_plans;
    std::vector<line_slot> store;
    std::vector<std::vector<line_point>> lines;

    void SetUp() override
    {
        DynamicsWorld::SetUp();
        b = settled(500, 500);
        race_clock.countdown_tick = 640;
        race_clock.start_tick = 1000;
        race_clock.tick = 5000;
        bike_slots[0] = b;
    }
    void TearDown() override
    {
        bike_slots[0] = nullptr;
        b->robot_path.count = 0;
        first_lap_segments = saved_first;
        lap_segments = saved_lap;
        line_store = saved_store;
        line_plans = saved_plans;
        DynamicsWorld::TearDown();
    }
    float fx() const { return (float)dBodyGetPosition(b->bodies[BODY_FRAME])[0]; }
    float fy() const { return (float)dBodyGetPosition(b->bodies[BODY_FRAME])[1]; }
    float fz() const { return (float)dBodyGetPosition(b->bodies[BODY_FRAME])[2]; }
    // A path straight ahead of the bike (along -z): n points 2 ft apart from z0 ahead of the frame.
    void straight_path(int n, float z0, float speed = 20)
    {
        b->robot_path.count = 0;
        for (int i = 0; i < n; ++i) {
            line_point p{fx(), fy(), fz() - z0 - 2.0f * i, speed, 0};
            vexa_array_push(&b->robot_path, &p);
        }
    }
    const line_point& path(int i) const { return static_cast<const line_point*>(b->robot_path.data)[i]; }
    // Two stored segments; every line runs along -z from (x, z0) in 2 ft steps.
    void two_segments()
    {
        first_lap_segments = 1;
        lap_segments = 1;
        store.assign(2 * LINES_PER_SEGMENT, line_slot_empty);
        for (line_slot& s : store) s.last_picked = -1000000;
        line_store = store.data();
        line_plans = nullptr;
        lines.reserve(64);
    }
    line_slot& line(int32_t seg, int32_t slot, float x, float z0, int n, int32_t id, float speed = 20)
    {
        lines.emplace_back();
        for (int i = 0; i < n; ++i) lines.back().push_back({x, fy(), z0 - 2.0f * i, speed, 0});
        line_slot& s = store[size_t(seg) * LINES_PER_SEGMENT + slot];
        s.points = lines.back().data();
        s.count = n;
        s.time_a = s.time_b = 500;
        s.id = id;
        return s;
    }
    heading_frame heading(float vx, float vz)
    {
        heading_frame h;
        const float v[3] = {vx, 0, vz};
        autopilot_heading_frame(&h, v);
        return h;
    }
};

} // namespace

TEST_F(Driver, SpeedControlOnTheGround)
{
    b->rear_wheel.depth = 0.1f;
    b->gear = 2;
    struct row {
        float speed, target, throttle, brake;
    } rows[] = {
        {5, 10, 1, 0},       // well below
        {9, 10, 1, 0},       // exactly T - 1: still full throttle
        {9.5f, 10, 0.5f, 0}, // the last foot per second is proportional
        {10, 10, 0, 0},      // at T: off, no brakes yet
        {10.5f, 10, 0, 0.5f}, {14, 10, 0, 1},
    };
    for (const row& r : rows) {
        autopilot_speed_control(b, r.speed, r.target);
        EXPECT_FLOAT_EQ(b->throttle, r.throttle) << r.speed;
        EXPECT_FLOAT_EQ(b->front_brake, r.brake) << r.speed;
        EXPECT_FLOAT_EQ(b->rear_brake, r.brake) << r.speed;
        EXPECT_FLOAT_EQ(b->clutch, 1) << "above the lowest gear the clutch stays in";
    }
    // Lowest gear: the clutch comes in between D - 1000 and D rpm.
    b->gear = 0;
    const float d = b->model.shift_down_rpm, to_rads = 1 / 9.549296585513721f;
    for (auto [rpm, clutch] : {std::pair{d - 1000, 0.0f}, {d - 500, 0.5f}, {d, 1.0f}, {d + 3000, 1.0f}}) {
        b->engine_speed = rpm * to_rads;
        autopilot_speed_control(b, 0, 10);
        EXPECT_NEAR(b->clutch, clutch, 1e-3) << rpm;
    }
}

TEST_F(Driver, SpeedControlInTheAirCoastsWithALevelBike)
{
    // Well clear of the ground: 3 ft up, no contact.
    bike_translate(b, 0, 3, 0);
    b->rear_wheel.depth = b->front_wheel.depth = 0;
    b->front_brake = b->rear_brake = 1;
    autopilot_speed_control(b, 30, 10);
    EXPECT_EQ(b->throttle, 0);
    EXPECT_EQ(b->front_brake, 0);
    EXPECT_EQ(b->rear_brake, 0);
    EXPECT_FLOAT_EQ(b->clutch, 0.125f);
    // Nose well up: the rear brake pulls it down.
    bike_translate(b, 0, 0, 0);
    dBodySetPosition(b->front_wheel.body, fx(), fy() + 3, fz() - 2);
    autopilot_speed_control(b, 30, 10);
    EXPECT_EQ(b->rear_brake, 1);
    EXPECT_EQ(b->clutch, 0);
}

TEST_F(Driver, TurnRadius)
{
    const heading_frame h = heading(0, -10); // riding along -z: S = +x
    auto at = [&](float lat, float fwd) {
        const float t[3] = {fx() + lat, fy(), fz() - fwd};
        return std::array<float, 3>{t[0], t[1], t[2]};
    };
    // Behind or level with the bike: the tightest turn to its side.
    EXPECT_EQ(autopilot_turn_radius(b, at(3, -5).data(), 1e6f, &h), 10);
    EXPECT_EQ(autopilot_turn_radius(b, at(-3, 0).data(), 1e6f, &h), -10);
    // On the current circle the target stays where it is.
    EXPECT_NEAR(autopilot_turn_radius(b, at(10, 10).data(), 10, &h), 10, 1e-3);
    EXPECT_NEAR(autopilot_turn_radius(b, at(-10, 10).data(), -10, &h), -10, 1e-3);
    // Riding straight, a target off to the side is pushed out by twice its distance from the line.
    EXPECT_NEAR(autopilot_turn_radius(b, at(10, 10).data(), 1e6f, &h), (30.0f * 30 + 10 * 10) / 60.0f, 0.05);
    // Dead ahead of a straight ride: the huge radius keeps its sign.
    const float r = autopilot_turn_radius(b, at(0, 20).data(), 1e6f, &h);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_GT(std::fabs(r), 1e5f);
}

TEST_F(Driver, PathPosition)
{
    // The bike faces -z; points 2 ft apart start 3 ft behind it: -3, -1, 1, 3, ... ft ahead.
    straight_path(10, -3);
    struct row {
        int32_t index;
        float pos;
    } rows[] = {
        {0, 0}, // no target yet
        {1, 1}, // the point before the target is behind: the target's own index
        {2, 2},
        {6, 2.5f}, // back to point 1 (1 ft behind); point 2 is 1 ft ahead: half the step done
    };
    for (const row& r : rows) {
        b->path_index = r.index;
        EXPECT_NEAR(autopilot_path_position(b), r.pos, 0.02f) << r.index;
    }
    // Every point ahead: the fraction before point 0 is 0.
    straight_path(10, 4);
    b->path_index = 5;
    EXPECT_EQ(autopilot_path_position(b), 0);
}

TEST_F(Driver, FollowingAtRestWithNoLeanStaysFinite)
{
    // At rest with the bike upright the lean radius is 0/0 and the time to a jump infinite.
    straight_path(40, 4);
    static_cast<line_point*>(b->robot_path.data)[6].speed = -20; // a jump ahead
    static_cast<line_point*>(b->robot_path.data)[7].speed = -20;
    dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, 0);
    dBodySetAngularVel(b->bodies[BODY_FRAME], 0, 0, 0);
    b->path_index = 3;
    b->progress_tick = race_clock.tick;
    b->robot_throttle = 0.5f;
    b->gates_passed = 1;
    autopilot_follow_path(b);
    EXPECT_TRUE(std::isfinite(b->throttle));
    EXPECT_TRUE(std::isfinite(b->steer));
    EXPECT_TRUE(std::isfinite(b->robot_throttle));
    EXPECT_GE(b->throttle, 0.5f - 1.0f / 32 - 1e-6f); // it may fall by 1/32 at most
    EXPECT_LE(b->throttle, 1);
}

TEST_F(Driver, FollowerGivesUpJustAfterThreeSeconds)
{
    straight_path(40, 4);
    b->path_index = 3;
    b->steer = 0.25f;
    b->progress_tick = race_clock.tick - 384; // exactly 3 s
    autopilot_follow_path(b);
    EXPECT_EQ(b->robot_mode, 0);
    b->steer = 0.25f;
    b->progress_tick = race_clock.tick - 385;
    autopilot_follow_path(b);
    EXPECT_EQ(b->robot_mode, 3);
    EXPECT_EQ(b->steer, 0.25f) << "the hand-over tick leaves the controls alone";
}

TEST_F(Driver, ThrottleFallsSlowlyExceptRightAfterACornerCap)
{
    straight_path(60, 4, 0); // planned speed 0: the regulator closes the throttle
    b->path_index = 3;
    b->gates_passed = 1;
    b->robot_launch_tick = -1000000;
    b->robot_throttle = 1;
    for (int i = 0; i < 10; ++i) {
        b->progress_tick = race_clock.tick;
        autopilot_follow_path(b);
    }
    EXPECT_NEAR(b->robot_throttle, 1 - 10.0f / 32, 1e-5);
    // Within 0.125 s of a cap the throttle may drop at once.
    b->robot_launch_tick = race_clock.tick;
    autopilot_follow_path(b);
    EXPECT_EQ(b->robot_throttle, 0);
}

TEST_F(Driver, AvoidanceAtZeroDistanceAndRecoveryOnTheTargetStayFinite)
{
    const heading_frame h = heading(0, -10);
    // The other rider exactly where this one turns about (r = 0) and where it stands.
    const float vt = autopilot_avoid_rider(b, 0, &h, 10, 20, b);
    EXPECT_TRUE(std::isfinite(vt));
    EXPECT_LE(vt, 20);
    // Recovery with the target on the frame itself: no direction to steer toward.
    b->robot_path.count = 0;
    for (int i = 0; i < 40; ++i) {
        line_point p{fx(), fy(), fz(), 10, 0};
        vexa_array_push(&b->robot_path, &p);
    }
    b->personality = 1;
    b->robot_mode = 2;
    b->path_index = 5;
    b->robot_state_a = 3;
    b->progress_tick = race_clock.tick;
    race_clock.start_tick = 0;
    autopilot_drive(b);
    EXPECT_TRUE(std::isfinite(b->steer));
    EXPECT_TRUE(std::isfinite(b->throttle));
    // Pulled back after 19 s: the front wheel toward a target lying on it.
    b->robot_mode = 2;
    b->progress_tick = race_clock.tick - 20 * 128;
    const dReal* w = dBodyGetPosition(b->front_wheel.body);
    for (int i = 0; i < b->robot_path.count; ++i) {
        line_point& p = static_cast<line_point*>(b->robot_path.data)[i];
        p.x = (float)w[0], p.y = (float)w[1], p.z = (float)w[2];
    }
    autopilot_drive(b);
    const dReal* f = dBodyGetForce(b->front_wheel.body);
    EXPECT_TRUE(std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]));
    EXPECT_TRUE(std::isfinite(b->steer));
}

TEST_F(Driver, RecoveryReseatsOnlyAfterMoreThanFortySeconds)
{
    straight_path(40, 100); // out of the look-ahead radius: the target does not advance
    b->personality = 1;
    b->robot_state_a = 3;
    race_clock.start_tick = 0;
    b->robot_mode = 3;
    b->path_index = 2;
    b->progress_tick = race_clock.tick - 40 * 128;
    autopilot_drive(b);
    EXPECT_EQ(b->progress_tick, race_clock.tick - 40 * 128);
    b->progress_tick = race_clock.tick - 40 * 128 - 1;
    autopilot_drive(b);
    EXPECT_EQ(b->progress_tick, race_clock.tick);
    EXPECT_EQ(b->path_index, race_clock.tick % 40);
}

TEST_F(Driver, FirstPickSeedsThePathAndTheTarget)
{
    two_segments();
    line(0, 0, fx() + 30, fz() - 40, 30, 7); // farther from the bike: weaker match
    line(0, 1, fx(), fz() - 4, 30, 8);
    b->personality = 1;
    race_clock.start_tick = 0;
    autopilot_drive(b);
    EXPECT_EQ(b->robot_state_a, 1u);
    EXPECT_EQ(b->followed_lines[0], 8);
    EXPECT_EQ(store[1].last_picked, race_clock.tick);
    ASSERT_EQ(b->robot_path.count, 35);
    // The join curves from the bike onto the line; the target is the first point over 10 ft from
    // the line's start.
    EXPECT_NEAR(path(0).x, fx(), 0.5f);
    EXPECT_EQ(b->path_index, 5 + 6);
    EXPECT_EQ(b->progress_tick, 3840);
    for (int i = 0; i < 35; ++i) EXPECT_TRUE(std::isfinite(path(i).x) && std::isfinite(path(i).speed)) << i;
}

TEST_F(Driver, EqualTotalsGoToTheLowerSlotAndLinesEndingTogetherRest)
{
    two_segments();
    line(0, 2, fx(), fz() - 4, 30, 5);
    line(0, 5, fx(), fz() - 4, 30, 6);
    line(0, 9, fx() + 50, fz() - 4, 30, 9);
    b->personality = 1;
    race_clock.start_tick = 0;
    autopilot_drive(b);
    EXPECT_EQ(b->followed_lines[0], 5);
    EXPECT_EQ(store[5].last_picked, race_clock.tick);
    EXPECT_EQ(store[9].last_picked, -1000000);
}

TEST_F(Driver, NoTotalAboveZeroPicksEmptySlotZeroAndRetries)
{
    two_segments();
    line(0, 3, fx() + 300, fz(), 30, 4).last_picked = race_clock.tick; // just picked and far away
    b->personality = 1;
    race_clock.start_tick = 0;
    autopilot_drive(b);
    EXPECT_EQ(store[0].last_picked, race_clock.tick);
    EXPECT_EQ(b->robot_state_a, 0u);
    EXPECT_EQ(b->robot_path.count, 0);
    // No target: held on both brakes.
    EXPECT_EQ(b->front_brake, 1);
    EXPECT_EQ(b->rear_brake, 1);
}

TEST_F(Driver, SplicingTrimsToThirtyBehindAndLeavesAirborneJoinsAlone)
{
    two_segments();
    // The target advances by one before the pick: 29 and 30 become 30 and 31 behind it.
    for (int32_t behind : {29, 30}) {
        SCOPED_TRACE(behind);
        line(1, 0, fx(), fz() - 80, 20, 11, -25); // airborne start: no join curve
        straight_path(behind + 8, -2.0f * behind);
        const line_point before = path(behind + 3);
        b->path_index = behind;
        b->robot_state_a = 1;
        b->personality = 1;
        b->progress_tick = race_clock.tick;
        race_clock.start_tick = 0;
        autopilot_drive(b);
        EXPECT_EQ(b->robot_state_a, 2u);
        const int32_t trimmed = behind + 1 > 30 ? 1 : 0;
        EXPECT_EQ(b->robot_path.count, behind + 8 - trimmed + 20);
        EXPECT_EQ(b->path_index, 30);
        EXPECT_EQ(path(behind + 3 - trimmed).x, before.x);
        EXPECT_EQ(path(behind + 3 - trimmed).z, before.z);
        store[LINES_PER_SEGMENT] = line_slot_empty;
        store[LINES_PER_SEGMENT].last_picked = -1000000;
    }
}

TEST_F(Driver, BlockingRiderIsTheOneWhoseFootprintMeetsTheLookAheadAndLiesAhead)
{
    // This robot rides along -z at 10 ft/s: its footprint is 4 ft wide and reaches 14 ft ahead.
    dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, -10);
    const heading_frame h = heading(0, -10);
    struct row {
        float dx, dz, vx, vz;
        bool blocks;
        const char* what;
    };
    const row rows[] = {
        {0, -8, 0, -10, true, "straight ahead on the same heading"},
        {1, -8, 0, -10, true, "ahead, a foot to the side"},
        {0, -8, 10, 0, true, "crossing ahead"},
        {0, -8, 0, 0, true, "standing ahead"},
        {0, 8, 0, -10, false, "behind"},
        {6, -8, 0, -10, false, "beside, clear of the footprint"},
        {0, -30, 0, -10, false, "beyond the look-ahead"},
    };
    for (const row& r : rows) {
        bike* o = placed(500 + r.dx, 500 + r.dz);
        dBodySetLinearVel(o->bodies[BODY_FRAME], r.vx, 0, r.vz);
        bike_slots[1] = o;
        EXPECT_EQ(autopilot_blocking_rider(b, &h, 10), r.blocks ? 1 : -1) << r.what;
        bike_slots[1] = nullptr;
        bike_destroy(o);
        bikes.pop_back();
    }
}

TEST_F(Driver, AWheelCountsAsGroundedUpToAQuarterFootAboveTheGround)
{
    bike_wheel& w = b->rear_wheel;
    const dReal* at = dBodyGetPosition(w.body);
    const float x = (float)at[0], z = (float)at[2];
    const float ground = ter_height_at(current_terrain, x, z);
    struct row {
        float gap, depth;
        int32_t grounded;
    } rows[] = {{0.0f, 0.0f, 1}, {0.2f, 0.0f, 1}, {0.3f, 0.0f, 0}, {2.0f, 0.0f, 0}, {2.0f, 0.05f, 1}};
    for (const row& r : rows) {
        dBodySetPosition(w.body, x, ground + w.ring_radius + w.tube_radius + r.gap, z);
        w.depth = r.depth;
        EXPECT_EQ(autopilot_wheel_grounded(&w), r.grounded) << r.gap << " ft up, depth " << r.depth;
    }
}

TEST_F(Driver, BrakingGoesOnWhileTheRearWheelSkimsTheGround)
{
    // The rear wheel has just gone light under braking: no contact this tick, a tenth of a foot up.
    bike_wheel& w = b->rear_wheel;
    const dReal* at = dBodyGetPosition(w.body);
    const float ground = ter_height_at(current_terrain, (float)at[0], (float)at[2]);
    dBodySetPosition(w.body, at[0], ground + w.ring_radius + w.tube_radius + 0.1f, at[2]);
    w.depth = 0;
    autopilot_speed_control(b, 30, 20);
    EXPECT_EQ(b->throttle, 0.0f);
    EXPECT_EQ(b->front_brake, 1.0f);
    EXPECT_EQ(b->rear_brake, 1.0f);
}

TEST_F(Driver, TheRegulatorBrakesLightlyWhileTheFrontWheelIsUp)
{
    // Rear wheel on the ground, front wheel 1 ft clear of it (bounced off a landing).
    b->rear_wheel.depth = 0.1f;
    bike_wheel& f = b->front_wheel;
    const dReal* at = dBodyGetPosition(f.body);
    const float ground = ter_height_at(current_terrain, (float)at[0], (float)at[2]);
    struct row {
        float front_gap, speed, brake;
    } rows[] = {
        {1.0f, 30, 0.25f}, // 10 ft/s too fast: a light touch only
        {1.0f, 20.1f, 0.1f},
        {0.1f, 30, 1.0f}, // skimming the ground counts as down
    };
    for (const row& r : rows) {
        dBodySetPosition(f.body, at[0], ground + f.ring_radius + f.tube_radius + r.front_gap, at[2]);
        f.depth = 0;
        autopilot_speed_control(b, r.speed, 20);
        EXPECT_EQ(b->throttle, 0.0f) << r.front_gap << " ft up at " << r.speed;
        EXPECT_NEAR(b->front_brake, r.brake, 1e-5) << r.front_gap << " ft up at " << r.speed;
        EXPECT_NEAR(b->rear_brake, r.brake, 1e-5) << r.front_gap << " ft up at " << r.speed;
    }
}

TEST_F(Driver, TheRegulatorBrakesOnlyAsHardAsTheLeanLeavesGripFor)
{
    // Both wheels on the ground; the frame rolled about its forward axis as in a corner.
    b->rear_wheel.depth = b->front_wheel.depth = 0.1f;
    dBodyID frame = b->bodies[BODY_FRAME];
    dMatrix3 upright;
    memcpy(upright, dBodyGetRotation(frame), sizeof upright);
    const dReal* r = dBodyGetRotation(frame);
    const dReal forward[3] = {-r[2], -r[6], -r[10]};
    struct row {
        float lean, over, lo, hi;
        const char* what;
    } rows[] = {
        {0, 10, 1, 1, "upright: full brakes"},
        {0.5f, 10, 0.6f, 0.95f, "a moderate lean: most, not all"},
        {0.8f, 10, 0.1f, 0.1f, "as far over as the grip allows: a light touch only"},
        {1.4f, 10, 0.1f, 0.1f, "nearly down: still the light touch"},
        {0.5f, 0.3f, 0.3f, 0.3f, "a small request is left alone"},
    };
    for (const row& w : rows) {
        dMatrix3 roll, leaned;
        dRFromAxisAndAngle(roll, forward[0], forward[1], forward[2], w.lean);
        dMultiply0_333(leaned, roll, upright);
        dBodySetRotation(frame, leaned);
        ASSERT_NEAR(std::fabs(bike_body_lean_angle(frame)), w.lean, 1e-3) << w.what;
        autopilot_speed_control(b, 20 + w.over, 20);
        EXPECT_EQ(b->throttle, 0.0f) << w.what;
        EXPECT_GE(b->front_brake, w.lo - 1e-5f) << w.what;
        EXPECT_LE(b->front_brake, w.hi + 1e-5f) << w.what;
        EXPECT_EQ(b->rear_brake, b->front_brake) << w.what;
    }
    dBodySetRotation(frame, upright);
}

TEST_F(Driver, ALaunchingRobotYieldsOnlyToASlowerRiderCloseAhead)
{
    // This robot launches along -z at 10 ft/s.
    dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, -10);
    struct row {
        float dz, dx, vz;
        bool yields;
        const char* what;
    } rows[] = {
        {-8, 0, 0, true, "standing a bike and a half ahead"},
        {-8, 0, -10, false, "as fast, a bike and a half ahead"},
        {-13, 0, 0, true, "standing, within the closing margin"},
        {-20, 0, 0, false, "standing, far ahead"},
        {8, 0, 0, false, "behind"},
        {-3.2f, 3.2f, 0, false, "standing in the next lane"},
        {0, 6, -10, false, "beside"},
    };
    for (const row& r : rows) {
        bike* o = placed(500 + r.dx, 500 + r.dz);
        dBodySetLinearVel(o->bodies[BODY_FRAME], 0, 0, r.vz);
        bike_slots[1] = o;
        autopilot_launch_control(b, 1.0f);
        autopilot_launch_yield(b);
        EXPECT_EQ(b->throttle, r.yields ? 0.0f : 1.0f) << r.what;
        EXPECT_EQ(b->rear_brake > 0, r.yields) << r.what;
        bike_slots[1] = nullptr;
        bike_destroy(o);
        bikes.pop_back();
    }
}

TEST_F(Driver, LaunchSteeringHoldsTheBikeUpright)
{
    // Upright: the steering answers the roll rate alone (the frame's own z points back, as the world's here).
    struct row {
        float roll_rate, steer;
    } rows[] = {{0, 0}, {0.25f, 0.5f}, {-0.25f, -0.5f}, {2, 1}, {-2, -1}};
    for (const row& r : rows) {
        dBodySetAngularVel(b->bodies[BODY_FRAME], 0, 0, r.roll_rate);
        autopilot_launch_upright(b);
        EXPECT_NEAR(b->steer, r.steer, 0.02f) << r.roll_rate;
    }
}
