// Contact joints against the ground and between bodies, on a flat fixture ground in a world of the
// test's own: the conventions, the tyre's curves and stiffness, resting equilibria that show the
// spring a joint carries, penalty forces, and contacts ODE must never see.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "bike/contact.h"
#include "world/ter.h"
#include "contact_fixture.h"

namespace contact_test {
namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

TEST(ContactConventions, ModeIsBothPyramidsWithSoftErpAndCfm)
{
    // ODE 0.16's dContactApprox1 also holds the rolling-friction bit; the joints must not ask for it.
    EXPECT_EQ(contact_base_mode, 0x3018);
    EXPECT_EQ(contact_base_mode & dContactApprox1_N, 0);
}

TEST(ContactConventions, SpringAndDamperBecomeErpAndCfmOverOneTick)
{
    struct row {
        float kp, kd, erp, cfm;
    };
    const row rows[] = {
        {2500, 250, 19.53125f / 269.53125f, 1 / 269.53125f},
        {25000, 2500, 195.3125f / 2695.3125f, 1 / 2695.3125f},
        {1000, 200, 7.8125f / 207.8125f, 1 / 207.8125f},
    };
    for (const row& r : rows) {
        float erp, cfm;
        contact_erp_cfm(r.kp, r.kd, &erp, &cfm);
        EXPECT_FLOAT_EQ(erp, r.erp) << r.kp;
        EXPECT_FLOAT_EQ(cfm, r.cfm) << r.kp;
    }
}

TEST(TyreCurves, StiffnessGrowsWithTheCubeOfThePenetration)
{
    struct row {
        float x, kp, kd;
    };
    const row rows[] = {{0, 1000, 200}, {0.5f, 4000, 487.5f}, {1, 25000, 2500}, {3, 25000, 2500}};
    for (const row& r : rows) {
        float kp, kd;
        contact_tyre_spring(r.x, &kp, &kd);
        EXPECT_FLOAT_EQ(kp, r.kp) << r.x;
        EXPECT_FLOAT_EQ(kd, r.kd) << r.x;
    }
}

class Ground : public ContactWorld {};

TEST_F(Ground, FrictionInterpolatesInSquaredSpeed)
{
    set_friction(1, {{10, 1.2f}, {20, 0.8f}});
    set_friction(2, {{1, 1.0f}});
    struct row {
        int32_t tile;
        float speed, mu;
    };
    const row rows[] = {
        {1, 15, 1.2f - 0.4f * 5.0f / 12.0f}, // f = (225 - 100) / (400 - 100): 1.0333
        {1, 5, 1.2f},
        {1, 30, 0.8f},
        {1, 10, 1.2f},
        {1, 20, 0.8f},
        {2, 0, 1.0f},
        {2, 0.5f, 1.0f},
        {2, 7, 1.0f},
    };
    for (const row& r : rows)
        EXPECT_NEAR(contact_friction(ground.get(), r.tile, r.speed * r.speed), r.mu, 1e-6)
            << r.tile << " at " << r.speed;
    EXPECT_NEAR(contact_friction(ground.get(), 1, 225), 1.0333f, 1e-4);
}

TEST_F(Ground, RollingPairsInterpolateInSpeed)
{
    set_rolling(0, {{1, 5, 15}, {11, 25, 35}});
    struct row {
        float speed, a, b;
    };
    const row rows[] = {{0.5f, 5, 15}, {1, 5, 15}, {6, 15, 25}, {11, 25, 35}, {40, 25, 35}};
    for (const row& r : rows) {
        float a, b;
        contact_rolling(ground.get(), 0, r.speed, &a, &b);
        EXPECT_FLOAT_EQ(a, r.a) << r.speed;
        EXPECT_FLOAT_EQ(b, r.b) << r.speed;
    }
}

TEST_F(Ground, TileIsTheMapCellOfTwoByTwoGridCellsClampedToTheMap)
{
    tiles[3 * 16 + 5] = 7;  // tile cell (5, 3): x 40..48, z 24..32
    tiles[15 * 16 + 0] = 9; // far row, first column
    struct row {
        float x, z;
        int32_t tile;
    };
    const row rows[] = {{41, 25, 7}, {47.9f, 31.9f, 7}, {48.1f, 25, 0}, {-50, 1000, 9}, {nan_value, 1000, 9}};
    for (const row& r : rows) {
        const float p[3] = {r.x, 0, r.z};
        EXPECT_EQ(contact_tile(ground.get(), p), r.tile) << r.x << ", " << r.z;
    }
}

TEST_F(Ground, TyreRestingOnFlatGroundGetsOneContactUnderItsCentre)
{
    bike_wheel w{};
    wheel_on(w, body_at(60, 1.15f, 60)); // 0.1 into the ground
    ASSERT_EQ(contact_wheel_ground(ground.get(), &w, 1.0f), 1);
    EXPECT_NEAR(w.depth, 0.1f, 1e-6);
    EXPECT_NEAR(w.contact_point[0], 60, 1e-5);
    EXPECT_NEAR(w.contact_point[1], -0.1f, 1e-6);
    EXPECT_NEAR(w.contact_point[2], 60, 1e-5);
    EXPECT_FLOAT_EQ(w.contact_normal[1], 1.0f);
    ASSERT_EQ(contact_joints(w.body), 1);
    dJointID j = dBodyGetJoint(w.body, 0);
    EXPECT_EQ(dJointGetFeedback(j), &w.feedback);
    EXPECT_EQ(dJointGetBody(j, 0), w.body);
    EXPECT_EQ(dJointGetBody(j, 1), nullptr);
    // The step fills the tyre's feedback with the ground pushing it up.
    dWorldStep(world, tick_seconds);
    clear_contacts();
    EXPECT_GT(w.feedback.f1[1], 0.0);

    // Lifted clear: no contact, depth 0, the old contact fields stay.
    dBodySetPosition(w.body, 60, 1.3, 60);
    EXPECT_EQ(contact_wheel_ground(ground.get(), &w, 1.0f), 0);
    EXPECT_EQ(w.depth, 0.0f);
    EXPECT_NEAR(w.contact_point[1], -0.1f, 1e-6);
    EXPECT_EQ(contact_joints(w.body), 0);
}

TEST_F(Ground, TyreSettlesWhereItsSpringCarriesItsWeight)
{
    // Stepping the tyre with its contact rebuilt every tick: it comes to rest where kp(x) x depth
    // equals its weight, which only holds when the joint's ERP and CFM carry kp.
    const float mass = 2.0f;
    bike_wheel w{};
    wheel_on(w, body_at(60, 1.2f, 60, mass));
    dWorldSetGravity(world, 0, -32, 0);
    for (int i = 0; i < 1500; ++i) {
        contact_wheel_ground(ground.get(), &w, 1.0f);
        dWorldStep(world, tick_seconds);
        clear_contacts();
    }
    ASSERT_EQ(contact_wheel_ground(ground.get(), &w, 1.0f), 1);
    clear_contacts();
    float kp, kd;
    contact_tyre_spring(w.depth / w.tube_radius, &kp, &kd);
    EXPECT_NEAR(kp * w.depth, mass * 32.0f, 0.5f);
    EXPECT_NEAR(dBodyGetLinearVel(w.body)[1], 0.0, 1e-3);
}

TEST_F(Ground, SphereSetsSettleOnTheFixedGroundSpring)
{
    const float mass = 3.0f;
    shape* s = owned_shape({ball(-0.5f, 0, 0, 0.4f, 0.8f, 99, 9), ball(0.5f, 0, 0, 0.4f, 0.8f, 99, 9)});
    dBodyID body = body_at(60, 0.39f, 60, mass);
    dWorldSetGravity(world, 0, -32, 0);
    float pos[3], rot[9];
    for (int i = 0; i < 1500; ++i) {
        for (int k = 0; k < 3; ++k) pos[k] = static_cast<float>(dBodyGetPosition(body)[k]);
        const float flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(rot, flat, sizeof rot);
        ASSERT_EQ(contact_shape_terrain(s, body, pos, rot, ground.get()), 1) << "step " << i;
        dWorldStep(world, tick_seconds);
        clear_contacts();
    }
    // Two spheres share the weight on springs of 2500 each (the spheres' own 99 is not used).
    const double depth = 0.4 - dBodyGetPosition(body)[1];
    EXPECT_NEAR(depth, mass * 32.0 / (2 * 2500.0), 2e-4);
    // The copy's spheres sit in the world; the cached shape keeps its local centres.
    EXPECT_NEAR(s->spheres[1].x, pos[0] + 0.5f, 1e-5);
    EXPECT_EQ(s->cached->spheres[1].x, 0.5f);
}

TEST_F(Ground, ShapeWithoutABodyOnlyTests)
{
    shape* s = owned_shape({ball(0, 0, 0, 0.5f)});
    const float pos[3] = {60, 0.3f, 60}, rot[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    EXPECT_EQ(contact_shape_terrain(s, nullptr, pos, rot, ground.get()), 1);
    EXPECT_EQ(s->spheres[0].y, 0.3f);
    const float high[3] = {60, 0.6f, 60};
    EXPECT_EQ(contact_shape_terrain(s, nullptr, high, rot, ground.get()), 0);
}

TEST_F(Ground, RollingResistanceOpposesTravelAndFadesInBelowOneFootASecond)
{
    set_rolling(0, {{1, 5, 15}});
    struct row {
        float speed, force;
    };
    // x = 0.5 (depth 0.125): F = a + (b - a) x = 10 lb, times the speed below 1 ft/s.
    const row rows[] = {{0.5f, 5}, {10, 10}};
    for (const row& r : rows) {
        bike_wheel w{};
        wheel_on(w, body_at(60, 1.125f, 60));
        dBodySetLinearVel(w.body, 0, 0, -r.speed);
        ASSERT_EQ(contact_wheel_ground(ground.get(), &w, 1.0f), 1);
        EXPECT_NEAR(dBodyGetForce(w.body)[2], r.force, 1e-3) << r.speed;
        EXPECT_NEAR(dBodyGetForce(w.body)[0], 0, 1e-6);
        clear_contacts();
        dBodyDestroy(w.body);
    }
}

TEST_F(Ground, SlidingTyreSlowsByItsTileFrictionTimesTheTraction)
{
    // A tyre without spin pushed sideways along its axle: ODE's friction takes off at most mu x the
    // normal force each step. The traction factor scales mu; a tile of no friction lets it slide.
    struct row {
        float mu, traction;
    };
    const row rows[] = {{0.0f, 1.0f}, {0.8f, 1.0f}, {0.8f, 0.625f}};
    std::vector<double> lost;
    for (const row& r : rows) {
        set_friction(0, {{1.0f, r.mu}});
        bike_wheel w{};
        wheel_on(w, body_at(60, 1.2f, 60, 1.0f));
        dMass heavy; // an inertia that keeps it from rolling off sideways
        dMassSetSphereTotal(&heavy, 1.0, 100.0);
        dBodySetMass(w.body, &heavy);
        dWorldSetGravity(world, 0, -32, 0);
        for (int i = 0; i < 600; ++i) { // settle
            contact_wheel_ground(ground.get(), &w, r.traction);
            dWorldStep(world, tick_seconds);
            clear_contacts();
        }
        dBodySetLinearVel(w.body, 20, 0, 0);
        dBodySetAngularVel(w.body, 0, 0, 0);
        for (int i = 0; i < 64; ++i) {
            contact_wheel_ground(ground.get(), &w, r.traction);
            dWorldStep(world, tick_seconds);
            clear_contacts();
        }
        lost.push_back(20.0 - dBodyGetLinearVel(w.body)[0]);
        dBodyDestroy(w.body);
    }
    EXPECT_NEAR(lost[0], 0.0, 1e-3);
    // Half a second at mu g: 0.8 x 32 x 0.5 = 12.8 ft/s (the pyramid's mu times the normal force).
    EXPECT_NEAR(lost[1], 12.8, 0.6);
    EXPECT_NEAR(lost[2], 12.8 * 0.625, 0.4);
}

TEST_F(Ground, NoGroundNoTyreContact)
{
    bike_wheel w{};
    wheel_on(w, body_at(60, 1.0f, 60));
    w.depth = 0.3f;
    EXPECT_EQ(contact_wheel_ground(nullptr, &w, 1.0f), 0);
    EXPECT_EQ(w.depth, 0.0f);
    std::unique_ptr<terrain> empty{new terrain{}};
    w.depth = 0.3f;
    EXPECT_EQ(contact_wheel_ground(empty.get(), &w, 1.0f), 0);
    EXPECT_EQ(w.depth, 0.0f);
}

TEST_F(Ground, FlatTyreHasNoGroundContact)
{
    // Axle along the ground normal: the wheel lies on its side in the ground.
    bike_wheel w{};
    wheel_on(w, body_at(60, 0.1f, 60));
    w.axle[0] = 0, w.axle[1] = 1;
    EXPECT_EQ(contact_wheel_ground(ground.get(), &w, 1.0f), 0);
    EXPECT_EQ(contact_joints(w.body), 0);
}

TEST_F(Ground, ContactsOnRoughGroundAreUnitNormalsThatNeverPointDown)
{
    // Random heights over 0..6 ft on 4 ft cells; tyres and spheres in and around the ground at
    // random poses, below it too. Whatever the walk finds must be usable by ODE as it stands.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    for (float& h : heights) h = 6 * u(rng);
    int found = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const float x = 20 + 80 * u(rng), z = 20 + 80 * u(rng);
        const float y = ter_height_at(ground.get(), x, z) + 3 * u(rng) - 2;
        float point[3], normal[3], depth = -1;
        int32_t hit;
        if (trial % 2) {
            const float centre[3] = {x, y, z};
            hit = contact_sphere_terrain(ground.get(), centre, 0.2f + u(rng), point, normal, &depth);
        } else {
            bike_wheel w{};
            wheel_on(w, body_at(x, y, z));
            dMatrix3 r;
            dRFromAxisAndAngle(r, u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f, 6.3f * u(rng));
            dBodySetRotation(w.body, r);
            hit = contact_torus_terrain(ground.get(), &w, point, normal, &depth);
            dBodyDestroy(w.body);
        }
        if (!hit) continue;
        ++found;
        EXPECT_TRUE(std::isfinite(depth) && depth > 0) << trial;
        EXPECT_GE(normal[1], 0.0f) << trial;
        EXPECT_NEAR(std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]), 1.0f, 1e-5)
            << trial;
        for (float v : point) EXPECT_TRUE(std::isfinite(v)) << trial;
    }
    EXPECT_GT(found, 200);
}

TEST_F(Ground, AShapeTouchesRoughGroundExactlyWhereItsSpheresDo)
{
    // A three-sphere shape at random poses around rough ground (0..6 ft on 4 ft cells), often just
    // clear of its highest point: one joint per sphere whose own ground walk finds ground, and
    // nothing when none does.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0, 1);
    for (float& h : heights) h = 6 * u(rng);
    shape* s = owned_shape({ball(-1.2f, 0, 0.3f, 0.5f), ball(0.8f, 0.4f, -0.6f, 0.3f), ball(0, -0.5f, 1.5f, 0.25f)});
    dBodyID body = body_at(0, 0, 0);
    int clear = 0, touching = 0;
    for (int trial = 0; trial < 600; ++trial) {
        const float x = 20 + 80 * u(rng), z = 20 + 80 * u(rng);
        dMatrix3 r;
        dRFromAxisAndAngle(r, u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f, 6.3f * u(rng));
        float rot[9];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) rot[3 * i + k] = static_cast<float>(r[4 * i + k]);
        // Around 6 ft (the highest the ground gets) and down into it.
        const float pos[3] = {x, 6.0f + 1.5f * u(rng) - 3 * u(rng) * u(rng), z};
        const int32_t got = contact_shape_terrain(s, body, pos, rot, ground.get());
        int expected = 0;
        for (int32_t i = 0; i < s->count; ++i) {
            const float centre[3] = {s->spheres[i].x, s->spheres[i].y, s->spheres[i].z};
            float point[3], normal[3], depth;
            expected += contact_sphere_terrain(ground.get(), centre, s->spheres[i].radius, point, normal, &depth);
        }
        EXPECT_EQ(contact_joints(body), expected) << trial;
        EXPECT_EQ(got, expected > 0 ? 1 : 0) << trial;
        clear += expected == 0;
        touching += expected > 0;
        clear_contacts();
    }
    EXPECT_GT(clear, 0);
    EXPECT_GT(touching, 0);
    // On flat ground at 0: a hair above it is no contact, a hair into it is.
    std::fill(heights.begin(), heights.end(), 0.0f);
    const float flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shape* one = owned_shape({ball(0, 0, 0, 0.5f)});
    const float above[3] = {61, 0.5001f, 59}, into[3] = {61, 0.4999f, 59};
    EXPECT_EQ(contact_shape_terrain(one, body, above, flat, ground.get()), 0);
    EXPECT_EQ(contact_shape_terrain(one, body, into, flat, ground.get()), 1);
    EXPECT_EQ(contact_joints(body), 1);
}

TEST_F(Ground, OffTheFieldTheBorderTrianglesContinueOutward)
{
    for (int c = 0; c < 33; ++c) heights[0 * 33 + c] = 2.0f; // the z = 0 edge row stands 2 up
    bike_wheel w{};
    wheel_on(w, body_at(60, 3.15f, -40)); // 40 ft outside the field, over the edge row's height
    ASSERT_EQ(contact_wheel_ground(ground.get(), &w, 1.0f), 1);
    EXPECT_NEAR(w.depth, 0.1f, 1e-5);
}

TEST_F(Ground, NothingNonFiniteReachesTheWorld)
{
    bike_wheel w{};
    wheel_on(w, body_at(60, 1.15f, 60));
    // A friction curve gone bad: the contact is dropped, and the tyre reports none.
    set_friction(0, {{1.0f, nan_value}});
    w.depth = 0.5f;
    EXPECT_EQ(contact_wheel_ground(ground.get(), &w, 1.0f), 0);
    EXPECT_EQ(w.depth, 0.0f);
    EXPECT_EQ(contact_joints(w.body), 0);
    set_friction(0, {{1.0f, 1.0f}});
    // A body already gone wrong gets no contact at all.
    dBodySetPosition(w.body, nan_value, 1.15f, 60);
    EXPECT_EQ(contact_wheel_ground(ground.get(), &w, 1.0f), 0);
    EXPECT_EQ(contact_joints(w.body), 0);
    // A body lost far away costs no endless walk.
    dBodySetPosition(w.body, 1e30, 1.15f, 60);
    EXPECT_EQ(contact_wheel_ground(ground.get(), &w, 1.0f), 0);
    // Any contact with a NaN in it is refused at the door.
    dBodySetPosition(w.body, 60, 1.15f, 60);
    dContact c{};
    c.surface.mode = contact_base_mode;
    c.geom.normal[1] = 1;
    c.geom.depth = 0.1;
    EXPECT_NE(contact_joint(c, w.body, nullptr, nullptr), nullptr);
    using poke = void (*)(dContact&);
    const poke pokes[] = {
        [](dContact& k) { k.geom.depth = nan_value; },
        [](dContact& k) { k.geom.pos[2] = nan_value; },
        [](dContact& k) { k.geom.normal[0] = nan_value; },
        [](dContact& k) { k.surface.mu = nan_value; },
        [](dContact& k) { k.surface.soft_cfm = std::numeric_limits<float>::infinity(); },
    };
    for (poke spoil : pokes) {
        dContact bad = c;
        spoil(bad);
        EXPECT_EQ(contact_joint(bad, w.body, nullptr, nullptr), nullptr);
    }
    dContact bad_dir = c;
    bad_dir.surface.mode |= dContactFDir1;
    bad_dir.fdir1[0] = nan_value;
    EXPECT_EQ(contact_joint(bad_dir, w.body, nullptr, nullptr), nullptr);
    EXPECT_EQ(contact_joints(w.body), 1);
    // Penalty forces from a NaN velocity are not applied either.
    const shape_sphere a = ball(0, 0, 0, 0.5f), b = ball(0.9f, 0, 0, 0.5f);
    dBodyID moving = body_at(0, 0, 0);
    dBodyID other = body_at(0.9f, 0, 0);
    dBodySetLinearVel(moving, nan_value, 0, 0);
    EXPECT_EQ(contact_sphere_pair(&a, moving, &b, other, 1, nullptr), 1);
    EXPECT_TRUE(force_is_zero(moving));
    EXPECT_TRUE(force_is_zero(other));
}

class Pairs : public ContactWorld {};

TEST_F(Pairs, SpheresTouchOnlyWhenCloserThanTheirRadii)
{
    dBodyID ba = body_at(0, 0, 0), bb = body_at(1, 0, 0);
    const shape_sphere a = ball(0, 0, 0, 0.5f), apart = ball(1.0f, 0, 0, 0.5f), close = ball(0.99f, 0, 0, 0.5f);
    contact_record rec{};
    EXPECT_EQ(contact_sphere_pair(&a, ba, &apart, bb, 0, &rec), 0);
    EXPECT_EQ(contact_joints(ba), 0);
    ASSERT_EQ(contact_sphere_pair(&a, ba, &close, bb, 0, &rec), 1);
    EXPECT_NEAR(rec.depth, 0.01f, 1e-6);
    EXPECT_NEAR(rec.point[0], 0.495f, 1e-6);
    EXPECT_FLOAT_EQ(rec.normal[0], 1.0f);
    // One joint, body b first: the normal points into b.
    ASSERT_EQ(contact_joints(ba), 1);
    dJointID j = dBodyGetJoint(ba, 0);
    EXPECT_EQ(dJointGetBody(j, 0), bb);
    EXPECT_EQ(dJointGetBody(j, 1), ba);
    // Without bodies the same pair is a pure test.
    EXPECT_EQ(contact_sphere_pair(&a, nullptr, &close, nullptr, 0, nullptr), 1);
}

TEST_F(Pairs, SpheresWithOneCentreAreSkipped)
{
    dBodyID ba = body_at(0, 0, 0), bb = body_at(0, 0, 0);
    const shape_sphere a = ball(2, 3, 4, 0.5f), b = ball(2, 3, 4, 0.3f);
    contact_record rec{};
    rec.depth = -7;
    for (int32_t mode : {0, 1}) {
        EXPECT_EQ(contact_sphere_pair(&a, ba, &b, bb, mode, &rec), 0);
        EXPECT_EQ(rec.depth, -7);
        EXPECT_EQ(contact_joints(ba), 0);
        EXPECT_TRUE(force_is_zero(ba));
        EXPECT_TRUE(force_is_zero(bb));
    }
}

TEST_F(Pairs, PenaltyForceUsesTheSofterSpringAndNeverPassesAThousandPounds)
{
    struct row {
        float gap;     // centre distance
        float closing; // a's speed toward b
        float spring_b;
        double force; // on b, along +x
    };
    // a: spring 25000, damping 2500; b's damping 40.
    const row rows[] = {
        {0.9f, 0, 1000, 1000 * 0.1},          // kp = min(25000, 1000)
        {0.9f, 2, 1000, 1000 * 0.1 + 40 * 2}, // kd x closing speed
        {0.9f, -1, 1000, 1000 * 0.1 - 40},    // separating
        {0.2f, 0, 30000, 1000},               // deep: clamped
        {0.99f, -100, 30000, -1000},          // pulling apart fast: clamped the other way
    };
    for (const row& r : rows) {
        dBodyID ba = body_at(0, 0, 0), bb = body_at(r.gap, 0, 0);
        dBodySetLinearVel(ba, r.closing, 0, 0);
        const shape_sphere a = ball(0, 0, 0, 0.5f, 1.0f, 25000, 2500),
                           b = ball(r.gap, 0, 0, 0.5f, 0.6f, r.spring_b, 40);
        ASSERT_EQ(contact_sphere_pair(&a, ba, &b, bb, 1, nullptr), 1);
        EXPECT_NEAR(dBodyGetForce(bb)[0], r.force, 1e-3) << r.gap << " " << r.closing;
        EXPECT_NEAR(dBodyGetForce(ba)[0], -r.force, 1e-3);
        EXPECT_EQ(contact_joints(ba), 0);
        dBodyDestroy(ba);
        dBodyDestroy(bb);
    }
}

TEST_F(Pairs, PenaltyForceSparesADisabledBody)
{
    dBodyID ba = body_at(0, 0, 0), bb = body_at(0.9f, 0, 0);
    const shape_sphere a = ball(0, 0, 0, 0.5f), b = ball(0.9f, 0, 0, 0.5f);
    dBodyDisable(bb);
    EXPECT_EQ(contact_sphere_pair(&a, ba, &b, bb, 1, nullptr), 1);
    EXPECT_TRUE(force_is_zero(bb));
    EXPECT_LT(dBodyGetForce(ba)[0], 0.0);
    dBodyEnable(bb);
    dBodyDisable(ba);
    dBodySetForce(bb, 0, 0, 0);
    EXPECT_EQ(contact_sphere_pair(&a, ba, &b, bb, 1, nullptr), 1);
    EXPECT_GT(dBodyGetForce(bb)[0], 0.0);
}

TEST_F(Pairs, ShapesPassTheirBoundsBeforeTheirSpheres)
{
    // Far apart the bounding test rejects at once: the spheres are not even moved.
    shape* A = owned_shape({ball(0, 0, 0, 0.5f)});
    shape* B = owned_shape({ball(0, 1, 0, 0.5f), ball(0, -1, 0, 0.5f)});
    dBodyID ba = body_at(0, 0, 0), bb = body_at(5, 0, 0);
    const float flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float pa[3] = {0, 0, 0}, far[3] = {3.1f, 0, 0};
    B->spheres[0].x = 77;
    EXPECT_EQ(contact_shape_pair(A, ba, pa, flat, B, bb, far, flat, 0), 0);
    EXPECT_EQ(B->spheres[0].x, 77);
    // Turned a quarter about z, B's sphere at local (0, 1, 0) swings to world -x: onto A.
    const float quarter[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const float near[3] = {1.5f, 0, 0};
    EXPECT_EQ(contact_shape_pair(A, ba, pa, flat, B, bb, near, quarter, 0), 1);
    EXPECT_NEAR(B->spheres[0].x, 0.5f, 1e-6);
    EXPECT_EQ(contact_joints(ba), 1);
    // A fixed shape (no body) against a moving one: the joint holds the moving body alone.
    clear_contacts();
    EXPECT_EQ(contact_shape_pair(A, ba, pa, flat, B, nullptr, near, quarter, 0), 1);
    ASSERT_EQ(contact_joints(ba), 1);
    dJointID j = dBodyGetJoint(ba, 0);
    EXPECT_TRUE((dJointGetBody(j, 0) == ba) != (dJointGetBody(j, 1) == ba));
    EXPECT_TRUE(dJointGetBody(j, 0) == nullptr || dJointGetBody(j, 1) == nullptr);
    // In force mode only the moving body is pushed.
    clear_contacts();
    EXPECT_EQ(contact_shape_pair(A, ba, pa, flat, B, nullptr, near, quarter, 1), 1);
    EXPECT_LT(dBodyGetForce(ba)[0], 0.0);
}

TEST_F(Pairs, TyreMeetsASphereOnItsRing)
{
    bike_wheel w{};
    wheel_on(w, body_at(0, 0, 0));
    dBodyID other = body_at(0, 0, -1.6f);
    // A sphere of radius 0.4 ahead of the wheel at 1.6 from its centre: 0.05 into the tyre's tube
    // (ring at 1, tube 0.25).
    shape* s = owned_shape({ball(0, 0, 0, 0.4f, 0.6f, 1000, 30)});
    const float pos[3] = {0, 0, -1.6f}, flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    w.depth = 0;
    ASSERT_EQ(contact_shape_wheel(s, other, pos, flat, &w, 1), 1);
    EXPECT_NEAR(w.depth, 0.05f, 1e-6);
    EXPECT_NEAR(w.contact_normal[2], -1.0f, 1e-6); // from the tyre toward the sphere
    EXPECT_NEAR(w.contact_point[2], -1.0f - 0.25f + 0.025f, 1e-6);
    EXPECT_EQ(w.feedback.f1[0], 0.0);
    // The softer spring and the lower friction of the pair: kp 1000 x depth 0.05 on the other body.
    EXPECT_NEAR(dBodyGetForce(other)[2], -1000 * 0.05, 1e-3);

    // A tyre with a ground contact this tick keeps it; the other body still gets its joint.
    w.depth = 0.2f;
    w.contact_normal[2] = 0;
    ASSERT_EQ(contact_shape_wheel(s, other, pos, flat, &w, 0), 1);
    EXPECT_EQ(w.depth, 0.2f);
    EXPECT_EQ(w.contact_normal[2], 0.0f);
    EXPECT_EQ(contact_joints(other), 1);

    // Beyond the tyre's reach the bounds test answers.
    const float far[3] = {0, 0, -1.66f};
    EXPECT_EQ(contact_shape_wheel(s, other, far, flat, &w, 0), 0);
}

} // namespace
} // namespace contact_test
