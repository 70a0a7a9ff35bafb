// World contacts of a bike (ground, statues, the crashes they start) and bike against bike, with bikes
// of bare bodies on the flat fixture ground.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike_contacts.h"
#include "bike/contact.h"
#include "contact_fixture.h"
#include "services/mem.h"
#include "world/statue.h"

namespace contact_test {
namespace {

const float flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class BikeGround : public ContactWorld {};

TEST_F(BikeGround, WhatTouchesDecidesTheResultAndTheIncident)
{
    struct row {
        const char* name;
        float y0;           // ground level the wheels stand on
        int32_t moved_body; // -1 none; else this body is put at height moved_y
        float moved_y;
        int32_t incident_before;
        int32_t result;
        int32_t incident_after;
    };
    const row rows[] = {
        {"both tyres on the ground", -0.05f, -1, 0, 0, 1, 0},
        {"in the air", 5, -1, 0, 0, 0, 0},
        {"only the frame down", 5, BODY_FRAME, 0.3f, 0, 1, 0},
        {"swingarm scraping", 5, BODY_SWINGARM, 0.1f, 0, 1, 1},
        {"swingarm scraping, incident charged", 5, BODY_SWINGARM, 0.1f, 2, 1, 2},
        {"fork lower scraping", 5, BODY_FORK_LOWER, 0.1f, 0, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bike* b = make_bike(60, 60, r.y0);
        if (r.moved_body >= 0) {
            const dReal* p = dBodyGetPosition(b->bodies[r.moved_body]);
            dBodySetPosition(b->bodies[r.moved_body], p[0], r.moved_y, p[2]);
        }
        b->incident = r.incident_before;
        EXPECT_EQ(bike_terrain_contacts(b), r.result);
        EXPECT_EQ(b->incident, r.incident_after);
        if (r.moved_body < 0 && r.result) {
            EXPECT_EQ(contact_joints(b->bodies[BODY_FRONT_WHEEL]), 1);
            EXPECT_EQ(contact_joints(b->bodies[BODY_REAR_WHEEL]), 1);
            EXPECT_NEAR(b->front_wheel.depth, 0.05f, 1e-5);
        }
        if (r.moved_body >= 0) {
            EXPECT_GT(contact_joints(b->bodies[r.moved_body]), 0);
        }
        EXPECT_EQ(b->crash_counter, 0);
        clear_contacts();
    }
}

TEST_F(BikeGround, RiderUpsideDownOnTheGroundCrashesAboveFiveFeetASecond)
{
    struct row {
        const char* name;
        bool upside_down;
        float speed;
        int32_t crash_before;
        float timer;
        bool crashes;
    };
    const row rows[] = {
        {"5 ft/s exactly", true, 5.0f, 0, 0, false},        {"5.01 ft/s", true, 5.01f, 0, 0, true},
        {"already crashed", true, 5.01f, 3, 0, false},      {"struck by another bike", true, 5.01f, 0, -1, false},
        {"struck timer run out", true, 5.01f, 0, 10, true}, {"upright", false, 20.0f, 0, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bike* b = make_bike(60, 60, 5);
        dBodyID rider = b->bodies[BODY_RIDER];
        dMatrix3 R;
        dRFromAxisAndAngle(R, 0, 0, 1, r.upside_down ? M_PI : 0);
        dBodySetRotation(rider, R);
        dBodySetPosition(rider, 60, 0.5, 60);
        dBodySetLinearVel(rider, r.speed, 0, 0);
        b->crash_counter = r.crash_before;
        b->contact_timer = r.timer;
        EXPECT_EQ(bike_terrain_contacts(b), 1);
        EXPECT_EQ(b->incident, 1);
        dJointID j = b->joints[JOINT_RIDER];
        if (r.crashes) {
            EXPECT_EQ(b->crash_counter, 512);
            EXPECT_EQ(dJointGetBody(j, 0), nullptr);
            EXPECT_EQ(dJointGetBody(j, 1), nullptr);
            // The thrown rider starts at the left and right footpegs with the rider body's velocity.
            dVector3 peg;
            dBodyGetRelPointPos(b->bodies[BODY_FRAME], -0.6, -0.557, 0.584, peg);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(b->thrown_pos_a[i], peg[i], 1e-5);
            EXPECT_NEAR(b->thrown_pos_b[0], 60.6f, 1e-5);
            EXPECT_NEAR(b->thrown_vel_a[0], r.speed, 1e-5);
            EXPECT_NEAR(b->thrown_vel_b[0], r.speed, 1e-5);
        } else {
            EXPECT_EQ(b->crash_counter, r.crash_before);
            EXPECT_EQ(dJointGetBody(j, 0), rider);
        }
        clear_contacts();
    }
}

TEST_F(BikeGround, ArcadeTractionFadesWithTheLean)
{
    // Frame leaned a quarter turn over: the arcade aid leaves 0.625 of the friction. The rear tyre
    // alone moves (the rest held still), pushed along its axle: it loses mu g x traction a second.
    std::vector<double> lost;
    for (bool arcade : {false, true}) {
        bike* b = make_bike(arcade ? 80 : 40, 60, 5);
        if (arcade) b->assist_flags |= ASSIST_ARCADE;
        dMatrix3 R;
        dRFromAxisAndAngle(R, 0, 0, 1, M_PI / 4);
        dBodySetRotation(b->bodies[BODY_FRAME], R);
        for (dBodyID body : b->bodies) dBodyDisable(body);
        dBodyID w = b->bodies[BODY_REAR_WHEEL];
        dBodyEnable(w);
        dMass heavy; // an inertia that keeps it from rolling off sideways
        dMassSetSphereTotal(&heavy, 1.0, 100.0);
        dBodySetMass(w, &heavy);
        const dReal* p = dBodyGetPosition(w);
        dBodySetPosition(w, p[0], 1.2, p[2]);
        for (int i = 0; i < 600 + 64; ++i) {
            if (i == 600) {
                dBodySetLinearVel(w, 20, 0, 0);
                dBodySetAngularVel(w, 0, 0, 0);
            }
            EXPECT_EQ(bike_terrain_contacts(b), 1);
            dWorldStep(world, tick_seconds);
            clear_contacts();
        }
        lost.push_back(20.0 - dBodyGetLinearVel(w)[0]);
    }
    EXPECT_NEAR(lost[0], 16.0, 0.8); // mu 1: 32 ft/s^2 for half a second
    EXPECT_NEAR(lost[1], 16.0 * 0.625, 0.5);
}

class Statues : public ContactWorld {
protected:
    void TearDown() override
    {
        track_statues_free();
        bike_contacts_close();
        ContactWorld::TearDown();
    }
    // A statue of one sphere (radius at local offset) standing at (x, y, z); the statue owns the copy.
    int32_t add_statue(float x, float y, float z, float radius, float offset_x = 0, float facing = 0,
                       const float* orientation = flat)
    {
        statue st{};
        st.shape = make_shape({ball(offset_x, 0, 0, radius, 0.7f, 5000, 100)}, cached_shapes);
        st.position[0] = x, st.position[1] = y, st.position[2] = z;
        st.facing_distance = facing;
        std::memcpy(st.orientation, orientation, sizeof st.orientation);
        vexa_array_push(&statues, &st);
        track_statue_grid_rebuild();
        return statues.count - 1;
    }
};

TEST_F(Statues, OneCellOrManyEveryNearStatueIsTestedOnce)
{
    // 128 ft field: grid cells 12 ft wide from x = 16, the first and last reaching the borders.
    struct row {
        const char* name;
        float x;
        int cells; // grid columns the frame's 12 ft box spans
    };
    const row rows[] = {{"edge cell", 10, 1}, {"two cells", 22, 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bike* b = make_bike(r.x, 10, 5);
        // Big enough to be listed in both cells 0 and 1 and to reach the bike from 6 ft away.
        const int32_t k = add_statue(r.x + 6, 7, 10, 6.2f);
        EXPECT_EQ(track_statue_cell(r.x - 6) + r.cells - 1, track_statue_cell(r.x + 6));
        const statue* s = track_statue(k);
        bike_world_contacts(b);
        const int through_grid = bike_contact_joints(b);
        EXPECT_EQ(s->hit_tick, race_clock.tick);
        clear_contacts();
        EXPECT_NE(bike_collide_object(b, s->shape, nullptr, s->position, flat), 0);
        EXPECT_EQ(through_grid, bike_contact_joints(b));
        EXPECT_GT(through_grid, 0);
        clear_contacts();
        track_statues_free();
    }
}

TEST_F(Statues, StatuesOfManyCellsAreEachTestedOnce)
{
    // The frame's box spans grid cells 1..2 both ways. A reaches the frame and is listed in all
    // four cells; B reaches the rear tyre from one cell; C lies outside the box; D is in it but
    // high above.
    bike* b = make_bike(40, 40, 5);
    const int32_t A = add_statue(38, 7, 40, 2.5f);
    const int32_t B = add_statue(42, 6.25f, 43, 2.0f);
    const int32_t C = add_statue(80, 7, 80, 1.0f);
    const int32_t D = add_statue(40, 40, 40, 3.0f);
    int listed = 0;
    for (const grow_array& cell : statue_grid)
        for (int32_t i = 0; i < cell.count; ++i) listed += static_cast<const int32_t*>(cell.data)[i] == A;
    EXPECT_EQ(listed, 4);
    race_clock.tick = 77;
    bike_world_contacts(b);
    const int through_grid = bike_contact_joints(b);
    EXPECT_EQ(track_statue(A)->hit_tick, 77);
    EXPECT_EQ(track_statue(B)->hit_tick, 77);
    EXPECT_EQ(track_statue(C)->hit_tick, 0);
    EXPECT_EQ(track_statue(D)->hit_tick, 0);
    EXPECT_GT(contact_joints(b->bodies[BODY_REAR_WHEEL]), 0);
    clear_contacts();
    int one_by_one = 0;
    for (int32_t k : {A, B}) {
        const statue* s = track_statue(k);
        bike_collide_object(b, s->shape, nullptr, s->position, flat);
        one_by_one = bike_contact_joints(b);
    }
    EXPECT_EQ(through_grid, one_by_one);
}

TEST_F(Statues, CameraFacingStatuesAreCollidedUnrotated)
{
    // The statue's sphere sits 3 ft along its own x; turned a quarter about y that is along -z.
    const float quarter[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    struct row {
        float facing;
        bool hits;
    };
    for (const row& r : {row{0, false}, row{2, true}}) {
        bike* b = make_bike(60, 60, 5);
        // The rider body stands at (60, 8.5, 60.3): a statue 3 ft to its -x, its sphere 3 ft along x.
        const int32_t k = add_statue(57, 8.5f, 60.3f, 0.5f, 3.0f, r.facing, quarter);
        bike_world_contacts(b);
        EXPECT_EQ(track_statue(k)->hit_tick == race_clock.tick, r.hits) << r.facing;
        EXPECT_EQ(contact_joints(b->bodies[BODY_RIDER]) > 0, r.hits);
        clear_contacts();
        track_statues_free();
    }
}

TEST_F(Statues, RiderIntoAStatueCrashesAboveTwentyFeetASecond)
{
    struct row {
        float speed;
        int32_t crash_before;
        float timer;
        bool crashes;
    };
    const row rows[] = {{20.0f, 0, 0, false},   {20.01f, 0, 0, true},   {20.01f, 5, 0, false},
                        {20.01f, -3, 0, false}, {20.01f, 0, -2, false}, {30, 0, 7, true}};
    for (const row& r : rows) {
        bike* b = make_bike(60, 60, 5);
        add_statue(59, 8.5f, 60.3f, 0.5f); // touching the rider's upper sphere only
        dBodySetLinearVel(b->bodies[BODY_RIDER], -r.speed, 0, 0);
        b->crash_counter = r.crash_before;
        b->contact_timer = r.timer;
        bike_world_contacts(b);
        EXPECT_EQ(b->crash_counter, r.crashes ? 512 : r.crash_before) << r.speed << " " << r.crash_before;
        clear_contacts();
        track_statues_free();
    }
    // Against a moving object the speed is relative to it.
    bike* b = make_bike(60, 60, 5);
    dBodyID mover = body_at(59, 8.5f, 60.3f);
    dBodySetLinearVel(mover, -10, 0, 0);
    dBodySetLinearVel(b->bodies[BODY_RIDER], -25, 0, 0);
    shape* s = owned_shape({ball(0, 0, 0, 0.5f)});
    const float at[3] = {59, 8.5f, 60.3f};
    EXPECT_EQ(bike_collide_object(b, s, mover, at, flat) & PART_RIDER, PART_RIDER);
    EXPECT_EQ(b->crash_counter, 0);
    dBodySetLinearVel(mover, 10, 0, 0);
    bike_collide_object(b, s, mover, at, flat);
    EXPECT_EQ(b->crash_counter, 512);
}

TEST_F(Statues, SkipFrontLeavesTheFrontWheelAndForkOut)
{
    bike* b = make_bike(60, 60, 5);
    // A ball ahead of the bike reaching the front tyre and both fork bodies.
    shape* s = owned_shape({ball(0, 0, 0, 0.9f)});
    const float at[3] = {60, 7.6f, 57.0f};
    const int32_t all = bike_collide_shape(b, s, nullptr, at, flat, 0, 0);
    EXPECT_EQ(all & (PART_FRONT_WHEEL | PART_FORK_UPPER | PART_FORK_LOWER),
              PART_FRONT_WHEEL | PART_FORK_UPPER | PART_FORK_LOWER);
    clear_contacts();
    EXPECT_EQ(
        bike_collide_shape(b, s, nullptr, at, flat, 0, 1) & (PART_FRONT_WHEEL | PART_FORK_UPPER | PART_FORK_LOWER), 0);
    EXPECT_EQ(bike_contact_joints(b), 0);
}

TEST_F(Statues, RemoteRidersMakeNoContacts)
{
    bike* b = make_bike(60, 60, -0.5f);
    add_statue(60, 8, 60, 3);
    EXPECT_EQ(bike_remote_contacts(b), 0);
    EXPECT_EQ(bike_contact_joints(b), 0);
    EXPECT_EQ(track_statue(0)->hit_tick, 0);
}

class Pairs2 : public ContactWorld {
protected:
    // Puts body of b at the position of a's body moved by (dx, dy, dz).
    static void put(bike* b, int32_t body, const bike* a, int32_t at, float dx, float dy, float dz)
    {
        const dReal* p = dBodyGetPosition(a->bodies[at]);
        dBodySetPosition(b->bodies[body], p[0] + dx, p[1] + dy, p[2] + dz);
    }
};

TEST_F(Pairs2, BikesApartChangeNothing)
{
    bike* a = make_bike(30, 60, 5);
    bike* b = make_bike(60, 60, 5);
    a->contact_timer = 3;
    EXPECT_EQ(bike_pair_collide(a, b, 0), 0);
    EXPECT_EQ(a->pair_tick, -1);
    EXPECT_EQ(b->pair_tick, -1);
    EXPECT_EQ(a->contact_timer, 3);
    EXPECT_EQ(bike_contact_joints(a), 0);
}

TEST_F(Pairs2, TimersTellWhoStruckWhom)
{
    enum { HEAD_ON, A_STRUCK_B, B_STRUCK_A };
    struct row {
        const char* name;
        int how;
        float a_speed, b_speed;
        float a_before, b_before;
        float a_after, b_after;
    };
    const row rows[] = {
        {"head-on at speed", HEAD_ON, 10, 10, 0, 0, 192, 192},
        {"head-on, b standing", HEAD_ON, 10, 0, 0, 0, 192, 0},
        {"head-on at 4 ft/s", HEAD_ON, 4, 4, 0, 0, 0, 0},
        {"head-on keeps a higher timer", HEAD_ON, 10, 10, 300, -50, 300, 192},
        {"a struck b standing", A_STRUCK_B, 10, 0, 0, 0, 256, -640},
        {"a struck b already struck", A_STRUCK_B, 10, 0, 0, -100, 256, -640},
        {"a struck b struck longer", A_STRUCK_B, 10, 0, 0, -700, 256, -700},
        {"a struck b that struck someone", A_STRUCK_B, 10, 0, 0, 50, 256, 50},
        {"a slow struck b", A_STRUCK_B, 3, 0, 0, 0, 0, -640},
        {"b struck a", B_STRUCK_A, 0, 10, 0, 0, -640, 256},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bike* a = make_bike(60, 60, 5);
        bike* b = make_bike(30, 30, 5);
        if (r.how == HEAD_ON) {
            put(b, BODY_FRONT_WHEEL, a, BODY_FRONT_WHEEL, 0, 0, -2.4f); // tyre to tyre, in line
        } else if (r.how == A_STRUCK_B) {
            put(b, BODY_SWINGARM, a, BODY_FRONT_WHEEL, 0, 0, -1.4f); // a's wheel into b's swingarm
        } else {
            put(b, BODY_FRONT_WHEEL, a, BODY_REAR_WHEEL, 0, 0, 2.4f); // b's wheel into a's rear wheel
        }
        dBodySetLinearVel(a->bodies[BODY_FRAME], 0, 0, -r.a_speed);
        dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, -r.b_speed);
        a->contact_timer = r.a_before;
        b->contact_timer = r.b_before;
        for (int i = 0; i < 4; ++i) a->followed_lines[i] = b->followed_lines[i] = 9;
        const int32_t hits = bike_pair_collide(a, b, 0);
        EXPECT_NE(hits, 0);
        EXPECT_EQ(hits & PART_FRONT_WHEEL, r.how == A_STRUCK_B ? 0 : PART_FRONT_WHEEL);
        EXPECT_EQ(a->contact_timer, r.a_after);
        EXPECT_EQ(b->contact_timer, r.b_after);
        EXPECT_EQ(a->pair_tick, race_clock.tick);
        EXPECT_EQ(b->pair_tick, race_clock.tick);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a->followed_lines[i] + b->followed_lines[i], 0);
        EXPECT_GT(bike_contact_joints(a), 0);
        clear_contacts();
    }
}

TEST_F(Pairs2, OverlappingBikesGetJointsBetweenThemAndTheirTimers)
{
    // Two whole bikes side by side, 0.8 ft apart: a rides at 12 ft/s, b stands.
    bike* a = make_bike(60, 60, 5);
    bike* b = make_bike(60.8f, 60, 5);
    set_bike_velocity(a, 0, 0, -12);
    const int32_t hits = bike_pair_collide(a, b, 0);
    EXPECT_EQ(hits & (PART_FRONT_WHEEL | PART_REAR_WHEEL | PART_FRAME | PART_RIDER),
              PART_FRONT_WHEEL | PART_REAR_WHEEL | PART_FRAME | PART_RIDER);
    // Front wheel against front wheel: head-on, and only the moving bike's timer rises.
    EXPECT_EQ(a->contact_timer, 192);
    EXPECT_EQ(b->contact_timer, 0);
    int between = 0;
    for (dBodyID mine : a->bodies)
        for (dBodyID theirs : b->bodies) between += contact_joints(mine, theirs, false);
    EXPECT_GT(between, 6);
    EXPECT_EQ(between, bike_contact_joints(a)); // a is in the air: every joint is with b
    // One world step pushes them apart along x.
    dWorldStep(world, tick_seconds);
    clear_contacts();
    EXPECT_LT(dBodyGetLinearVel(a->bodies[BODY_FRAME])[0], 0.0);
    EXPECT_GT(dBodyGetLinearVel(b->bodies[BODY_FRAME])[0], 0.0);
}

TEST_F(Pairs2, ASecondPairInOneTickUsesForces)
{
    bike* a = make_bike(60, 60, 5);
    bike* b = make_bike(30, 30, 5);
    bike* c = make_bike(90, 90, 5);
    put(b, BODY_SWINGARM, a, BODY_FRONT_WHEEL, 0, 0, -1.4f);
    put(c, BODY_SWINGARM, a, BODY_REAR_WHEEL, 0, 0, 1.4f);
    ASSERT_NE(bike_pair_collide(a, b, 0), 0);
    EXPECT_EQ(contact_joints(b->bodies[BODY_SWINGARM]), 1);
    ASSERT_NE(bike_pair_collide(a, c, 0), 0);
    EXPECT_EQ(contact_joints(c->bodies[BODY_SWINGARM]), 0);
    EXPECT_GT(dBodyGetForce(c->bodies[BODY_SWINGARM])[2], 0.0); // pushed back, away from a
    EXPECT_LT(dBodyGetForce(a->bodies[BODY_REAR_WHEEL])[2], 0.0);
    // Next tick joints again.
    clear_contacts();
    race_clock.tick += 1;
    dBodySetForce(c->bodies[BODY_SWINGARM], 0, 0, 0);
    ASSERT_NE(bike_pair_collide(a, c, 0), 0);
    EXPECT_EQ(contact_joints(c->bodies[BODY_SWINGARM]), 1);
    EXPECT_TRUE(force_is_zero(c->bodies[BODY_SWINGARM]));
}

TEST_F(Pairs2, OnlineOnlyFrontMeetsFront)
{
    for (int32_t online : {0, 1}) {
        bike* a = make_bike(60, 60, 5);
        bike* b = make_bike(30, 30, 5);
        put(b, BODY_FRONT_WHEEL, a, BODY_REAR_WHEEL, 0, 0, 2.4f); // a's rear wheel on b's front wheel
        dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, -10);
        const int32_t hits = bike_pair_collide(a, b, online);
        EXPECT_EQ(hits, online ? 0 : PART_FRONT_WHEEL) << online;
        EXPECT_EQ(b->contact_timer, online ? 0 : 256);
        EXPECT_EQ(bike_contact_joints(b) > 0, !online);
        clear_contacts();
    }
    // Front against front still meets online.
    bike* a = make_bike(60, 60, 5);
    bike* b = make_bike(30, 30, 5);
    put(b, BODY_FRONT_WHEEL, a, BODY_FRONT_WHEEL, 0, 0, -2.4f);
    EXPECT_EQ(bike_pair_collide(a, b, 1), PART_FRONT_WHEEL);
}

// Moves every body of b so that the frame sits at `at`, the whole bike turned by yaw about the vertical
// (rest: the layout make_bike gives, read from `rest`).
void place(bike* b, const bike* rest, const float at[3], float yaw)
{
    const dReal* f = dBodyGetPosition(rest->bodies[BODY_FRAME]);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, yaw);
    for (int32_t i = 0; i < BIKE_BODIES; ++i) {
        const dReal* p = dBodyGetPosition(rest->bodies[i]);
        const dReal d[3] = {p[0] - f[0], p[1] - f[1], p[2] - f[2]};
        dVector3 w;
        dMultiply0_331(w, r, d);
        dBodySetPosition(b->bodies[i], at[0] + w[0], at[1] + w[1], at[2] + w[2]);
        dBodySetRotation(b->bodies[i], r);
    }
}

TEST_F(Pairs2, ReachSpheresAreApartOnlyWhereNoPartTouches)
{
    // b swept around a on a half-foot grid, straight, across and askew: wherever the reach spheres are
    // apart, neither pair test (either way round) finds anything, and everywhere the pair mask is every
    // part of a against the whole of b.
    bike* a = make_bike(60, 60, 5);
    bike* b = make_bike(30, 30, 5);
    bike* rest = make_bike(90, 90, 5);
    // b's wheels without their sphere shapes: only its tyres reach out there.
    b->front_wheel_shape = b->rear_wheel_shape = nullptr;
    const dReal* fa = dBodyGetPosition(a->bodies[BODY_FRAME]);
    shape* bike::*const a_shapes[] = {&bike::front_wheel_shape, &bike::rear_wheel_shape, &bike::frame_shape,
                                      &bike::fork_upper_shape,  &bike::fork_lower_shape, &bike::swingarm_shape,
                                      &bike::rider_shape};
    const int32_t a_bodies[] = {BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_FRAME, BODY_FORK_UPPER,
                                BODY_FORK_LOWER,  BODY_SWINGARM,   BODY_RIDER};
    int apart = 0, touching = 0;
    for (float yaw : {0.0f, 0.6f, 1.5707964f})
        for (float dy : {0.0f, 1.5f})
            for (float dx = -11; dx <= 11; dx += 0.5f)
                for (float dz = -11; dz <= 11; dz += 0.5f) {
                    const float at[3] = {static_cast<float>(fa[0]) + dx, static_cast<float>(fa[1]) + dy,
                                         static_cast<float>(fa[2]) + dz};
                    place(b, rest, at, yaw);
                    const bool out = bike_reaches_apart(bike_pair_reach(a), bike_pair_reach(b));
                    int32_t expected = 0;
                    float pos[3], rot[9];
                    for (size_t k = 0; k < 7; ++k) {
                        bike_body_pose(a->bodies[a_bodies[k]], pos, rot);
                        expected |= bike_collide_shape(b, a->*a_shapes[k], a->bodies[a_bodies[k]], pos, rot, 0, 0);
                    }
                    clear_contacts();
                    a->pair_tick = b->pair_tick = -1;
                    const int32_t ab = bike_pair_collide(a, b, 0);
                    clear_contacts();
                    a->pair_tick = b->pair_tick = -1;
                    const int32_t ba = bike_pair_collide(b, a, 0);
                    clear_contacts();
                    a->pair_tick = b->pair_tick = -1;
                    ASSERT_EQ(ab, expected) << dx << " " << dy << " " << dz << " yaw " << yaw;
                    if (out) {
                        ASSERT_EQ(ab | ba, 0) << dx << " " << dy << " " << dz << " yaw " << yaw;
                        ++apart;
                    }
                    touching += ab != 0;
                }
    EXPECT_GT(apart, 0);
    EXPECT_GT(touching, 0);
}

TEST_F(Pairs2, ABodyNotFiniteKeepsThePairTested)
{
    // b's rider lost to NaN, its front tyre on a's rear tyre: the pair is still tested and touches.
    bike* a = make_bike(60, 60, 5);
    bike* b = make_bike(30, 30, 5);
    put(b, BODY_FRONT_WHEEL, a, BODY_REAR_WHEEL, 0, 0, 2.4f);
    put(b, BODY_FRAME, a, BODY_REAR_WHEEL, 0, 0.75f, 5.0f);
    dBodySetPosition(b->bodies[BODY_RIDER], NAN, NAN, NAN);
    const bike_reach rb = bike_pair_reach(b);
    EXPECT_TRUE(std::isnan(rb.radius));
    EXPECT_FALSE(bike_reaches_apart(bike_pair_reach(a), rb));
    EXPECT_FALSE(bike_reaches_apart(rb, bike_pair_reach(a)));
    EXPECT_EQ(bike_pair_collide(a, b, 0) & PART_FRONT_WHEEL, PART_FRONT_WHEEL);
}

} // namespace
} // namespace contact_test
