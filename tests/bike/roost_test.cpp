// Roost: the particle pool, flight, fading and landing, digging under erode, and emission from a
// wheel body on a small flat ground, with seeded runs of the shared generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#include <algorithm>

#include "bike/roost.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "services/mt.h"
#include "world/billboard.h"
#include "world/lighting.h"

namespace {

const float pi = 3.14159265358979f;

// A flat ground 64 ft square (level 3, cell 4 ft) at height 0, one tile type, and the pool's
// billboards reserved as the track load does.
class RoostWorld : public ::testing::Test {
protected:
    std::unique_ptr<terrain> t{new terrain{}};
    std::vector<float> heights;
    std::vector<uint8_t> colours, tiles;
    terrain* saved_terrain = current_terrain;
    float saved_erode = erode;
    int32_t saved_frequency = roost_frequency;
    int32_t saved_tick = race_clock.tick;

    void SetUp() override
    {
        t->level = 3;
        t->side = (1 << (t->level + 1)) + 1;
        t->cell_size = 4.0f;
        t->double_cell = 8.0f;
        t->field_size = (t->side - 1) * t->cell_size;
        heights.assign((size_t)t->side * t->side, 0.0f);
        colours.assign(heights.size() * 3, 128);
        tiles.assign((size_t)(1 << t->level) * (1 << t->level), 0);
        t->heights = heights.data();
        t->vertex_colours = colours.data();
        t->tilemap = tiles.data();
        t->height_version = 1;
        for (int ch = 0; ch < 3; ++ch) lighting.sun_colour[ch] = 0.0f, lighting.ambient[ch] = 1.004f;
        current_terrain = t.get();
        erode = 0.0f;
        roost_frequency = 1000;
        race_clock.tick = 0;
        track_billboards_create();
        for (roost_particle& p : roost_particles) p.billboard = track_billboard_add(0, 0, 0, 1, 1, nullptr);
        roost_reset();
    }
    void TearDown() override
    {
        roost_reset();
        track_billboards_free();
        for (roost_particle& p : roost_particles) p.billboard = -1;
        current_terrain = saved_terrain;
        erode = saved_erode;
        roost_frequency = saved_frequency;
        race_clock.tick = saved_tick;
    }
    double ground_sum() const
    {
        double s = 0;
        for (float h : heights) s += h;
        return s;
    }
    static roost_type dirt()
    {
        roost_type r{};
        r.kind = 1;
        r.texture = 7;
        r.count = 1;
        r.dig = 1;
        r.size = 0.5f;
        r.vscale = 1;
        r.colour[0] = r.colour[1] = r.colour[2] = r.colour[3] = 255;
        return r;
    }
    static const billboard* board(const roost_particle* p) { return billboard_at(p->billboard); }
    std::vector<const roost_particle*> live() const
    {
        std::vector<const roost_particle*> out;
        for (const roost_particle* p = particles_live; p; p = p->next) out.push_back(p);
        return out;
    }
};

// ---- the pool ----

TEST_F(RoostWorld, AmountIsClampedAndKeptInByteUnits)
{
    roost_type type = dirt();
    const struct {
        float amount;
        int byte;
    } cases[] = {{0.1f, 102}, {0.25f, 255}, {0.3f, 255},
                 {-0.1f, 0},  {0.0f, 0},    {std::numeric_limits<float>::quiet_NaN(), 0},
                 {0.2f, 204}};
    const float at[3] = {10, 5, 10}, still[3] = {0, 0, 0};
    for (const auto& c : cases) {
        ASSERT_EQ(1, roost_spawn(at, still, c.amount, &type));
        EXPECT_EQ(c.byte, particles_live->amount) << c.amount;
    }
}

TEST_F(RoostWorld, SpawnShowsTheBillboardAndFlightMovesIt)
{
    roost_type type = dirt();
    type.drag = 2.0f;
    type.grow = 64.0f;
    type.colour[0] = 10;
    type.colour[1] = 20;
    type.colour[2] = 30;
    type.colour[3] = 255;
    type.fade[0] = 3;
    type.fade[3] = -2;
    const float at[3] = {1, 50, 2}, v[3] = {8, 0, -4};
    ASSERT_EQ(1, roost_spawn(at, v, 0.1f, &type));
    roost_particle* p = particles_live;
    const billboard* b = board(p);
    EXPECT_EQ(7u, b->texture);
    EXPECT_FLOAT_EQ(0.5f, b->size);
    EXPECT_EQ(50.0f, b->position[1]);
    EXPECT_EQ(30, b->colour[2]);

    roost_update();
    const float h = tick_seconds;
    EXPECT_FLOAT_EQ(1 + 8 * h, p->position[0]);
    EXPECT_FLOAT_EQ(50, p->position[1]);
    EXPECT_FLOAT_EQ(2 - 4 * h, p->position[2]);
    EXPECT_FLOAT_EQ(8 - 8 * h * 2, p->velocity[0]);
    EXPECT_FLOAT_EQ(-32 * h, p->velocity[1]);
    EXPECT_FLOAT_EQ(p->position[0], b->position[0]);
    EXPECT_FLOAT_EQ(0.5f + 0.5f, b->size);
    EXPECT_EQ(13, b->colour[0]);
    EXPECT_EQ(253, b->colour[3]);

    // Alpha -2 a tick: 255 to 0 in 128 ticks, and no wrap after.
    for (int i = 1; i < 127; ++i) roost_update();
    EXPECT_EQ(1, b->colour[3]);
    roost_update();
    EXPECT_EQ(0, b->colour[3]);
    roost_update();
    EXPECT_EQ(0, b->colour[3]);
    EXPECT_EQ(255, b->colour[0]); // +3 a tick stops at 255
    EXPECT_EQ(1, roost_live_count());
}

TEST_F(RoostWorld, PoolOf2000AndTheRaceReset)
{
    roost_type type = dirt();
    const float at[3] = {10, 100, 10}, still[3] = {0, 0, 0};
    for (int i = 0; i < ROOST_POOL_SIZE; ++i) ASSERT_EQ(1, roost_spawn(at, still, 0.1f, &type)) << i;
    roost_particle* head = particles_live;
    EXPECT_EQ(0, roost_spawn(at, still, 0.1f, &type));
    EXPECT_EQ(nullptr, particles_free);
    EXPECT_EQ(head, particles_live);
    EXPECT_EQ(ROOST_POOL_SIZE, roost_live_count());
    EXPECT_EQ(&roost_particles[ROOST_POOL_SIZE - 1], head); // taken in pool order, pushed in front

    roost_reset();
    EXPECT_EQ(nullptr, particles_live);
    for (int i = 0; i < ROOST_POOL_SIZE; ++i) EXPECT_EQ(0u, billboard_at(roost_particles[i].billboard)->texture) << i;
    EXPECT_EQ(&roost_particles[0], particles_free);
    for (int i = 0; i < ROOST_POOL_SIZE; ++i) ASSERT_EQ(1, roost_spawn(at, still, 0.1f, &type)) << i;
}

TEST_F(RoostWorld, LandsOnlyWhenFallingBelowTheGround)
{
    roost_type type = dirt();
    const float below[3] = {20, -5, 20}, up[3] = {0, 2, 0};
    ASSERT_EQ(1, roost_spawn(below, up, 0.1f, &type));
    const roost_particle* p = particles_live;
    for (int tick = 1; tick <= 8; ++tick) { // vy = 2 - tick / 4: not falling yet
        roost_update();
        ASSERT_EQ(1, roost_live_count()) << tick;
    }
    roost_update(); // vy = -0.25: falling, and below
    EXPECT_EQ(0, roost_live_count());
    EXPECT_EQ(p, particles_free);
    EXPECT_EQ(0u, board(p)->texture);
}

TEST_F(RoostWorld, ErodeMovesGroundFromTheThrowToTheLanding)
{
    roost_type type = dirt();
    const float at[3] = {20, 0.5f, 20}, v[3] = {64, 0, 0};
    for (float e : {0.0f, 1.0f}) {
        erode = e;
        heights.assign(heights.size(), 0.0f);
        t->heights = heights.data();
        ASSERT_EQ(1, roost_spawn(at, v, 0.1f, &type));
        EXPECT_NEAR(-0.1 * e, ground_sum(), 1e-5) << e;
        EXPECT_NEAR(-0.1 * e / 3.8284271, heights[5 * t->side + 5], 1e-6) << e; // the kernel's centre weight
        while (roost_live_count()) roost_update();
        EXPECT_NEAR(0.0, ground_sum(), 1e-5) << e;
        // It came down about 11 ft further along x: the hollow stays, a heap is beside it.
        EXPECT_NEAR(-0.1 * e / 3.8284271, heights[5 * t->side + 5], 1e-6) << e;
    }
}

TEST_F(RoostWorld, NonFinitePositionIsFreed)
{
    roost_type type = dirt();
    const float at[3] = {20, 10, 20}, inf[3] = {std::numeric_limits<float>::infinity(), 0, 0};
    const float nan_at[3] = {std::numeric_limits<float>::quiet_NaN(), 10, 20}, still[3] = {0, 0, 0};
    ASSERT_EQ(1, roost_spawn(at, inf, 0.0f, &type));
    ASSERT_EQ(1, roost_spawn(nan_at, still, 0.0f, &type));
    ASSERT_EQ(1, roost_spawn(at, still, 0.0f, &type));
    roost_update();
    EXPECT_EQ(1, roost_live_count());
    EXPECT_TRUE(std::isfinite(particles_live->position[0]));
    int shown = 0;
    for (const roost_particle& p : roost_particles) shown += board(&p)->texture != 0;
    EXPECT_EQ(1, shown);
}

// ---- emission ----

class RoostEmit : public RoostWorld {
protected:
    dWorldID w = nullptr;
    bike* b = nullptr;
    void SetUp() override
    {
        RoostWorld::SetUp();
        dInitODE();
        w = dWorldCreate();
        b = new bike{};
        b->front_wheel.body = dBodyCreate(w);
        b->rear_wheel.body = dBodyCreate(w);
        place(&b->front_wheel, 20, 0, 0, 0);
        place(&b->rear_wheel, 30, 0, 0, 0);
        mt_seed(5489);
    }
    void TearDown() override
    {
        delete b;
        dWorldDestroy(w);
        dCloseODE();
        RoostWorld::TearDown();
    }
    // A wheel of radius 1 standing at x = 10, z = at_z, moving at speed along -z and turning at
    // spin about its axle (+x); touching the ground by depth 0.05.
    void place(bike_wheel* wheel, float at_z, float speed, float spin, float depth = 0.05f)
    {
        dBodySetPosition(wheel->body, 10, 1, at_z);
        dMatrix3 identity;
        dRSetIdentity(identity);
        dBodySetRotation(wheel->body, identity);
        dBodySetLinearVel(wheel->body, 0, 0, -speed);
        dBodySetAngularVel(wheel->body, spin, 0, 0);
        const float p[3] = {10, 0, at_z};
        dVector3 v;
        dBodyGetPointVel(wheel->body, p[0], p[1], p[2], v);
        for (int i = 0; i < 3; ++i) {
            wheel->contact_point[i] = p[i];
            wheel->contact_velocity[i] = (float)v[i];
            wheel->contact_normal[i] = i == 1 ? 1.0f : 0.0f;
        }
        wheel->depth = depth;
    }
    void types(std::initializer_list<roost_type> list)
    {
        int i = 0;
        for (int k = 0; k < TILE_ROOST_TYPES; ++k) t->roost_types[0][k] = roost_type{};
        for (const roost_type& r : list) t->roost_types[0][i++] = r;
    }
    // How many draws an emission took: the generator's position found by replaying from the seed.
    static int draws_since_seed(uint32_t seed, uint32_t next_value)
    {
        mt_seed(seed);
        for (int i = 0; i < 100000; ++i)
            if (mt_rand() == next_value) return i;
        return -1;
    }
    static roost_type spray(float count)
    {
        roost_type r = dirt();
        r.count = count;
        r.slip_threshold = 1.0f;
        r.slow_angle = 0.1f;
        r.fast_angle = 1.0f;
        r.slow_speed = 10.0f;
        r.fast_speed = 60.0f;
        r.randomize = 0.0f;
        return r;
    }
    static roost_type splash(float count)
    {
        roost_type r = dirt();
        r.kind = 2;
        r.count = count;
        r.vscale = 1.0f;
        r.randomize = 0.0f;
        return r;
    }
    // Angle about the axle between the contact point and a spawned particle, seen from the wheel centre.
    static float angle_back(const roost_particle* p, float at_z)
    {
        float dy = p->position[1] - 1.0f, dz = p->position[2] - at_z;
        return std::atan2(dz, -dy);
    }
};

TEST_F(RoostEmit, DensityDrawHappensEveryCallAndSetsTheCap)
{
    place(&b->front_wheel, 20, 20, -60); // spinning: slides back at 40 ft/s
    place(&b->rear_wheel, 30, 20, -60);
    types({spray(10)});
    roost_frequency = 0;
    for (int i = 0; i < 50; ++i) roost_emit(b, 1);
    EXPECT_EQ(0, roost_live_count());
    EXPECT_EQ(50, draws_since_seed(5489, mt_rand()));

    // 150: n is 1 or 2, half the time each; both wheels throw n.
    mt_seed(77);
    roost_frequency = 150;
    int twos = 0;
    for (int i = 0; i < 2000; ++i) {
        int before = roost_live_count();
        roost_emit(b, 1);
        int thrown = roost_live_count() - before;
        ASSERT_TRUE(thrown == 2 || thrown == 4) << thrown;
        twos += thrown == 4;
        roost_reset();
    }
    EXPECT_NEAR(1000, twos, 100);
}

TEST_F(RoostEmit, FractionalCountRoundsUpByChance)
{
    place(&b->front_wheel, 20, 20, -60);
    place(&b->rear_wheel, 30, 20, -60);
    types({spray(2.5f)});
    int threes = 0;
    for (int i = 0; i < 2000; ++i) {
        int before = roost_live_count();
        roost_emit_wheel(&b->rear_wheel, 1, 10, 2 * pi);
        int m = roost_live_count() - before;
        ASSERT_TRUE(m == 2 || m == 3) << m;
        threes += m == 3;
        roost_reset();
    }
    EXPECT_NEAR(1000, threes, 100);
    types({spray(10)});
    roost_emit(b, 1);
    EXPECT_EQ(20, roost_live_count()); // 10 per wheel and roost type at density 1000
}

TEST_F(RoostEmit, NothingFromTheAirOrFromATileWithoutRoost)
{
    place(&b->front_wheel, 20, 20, -60, 0.0f); // in the air
    place(&b->rear_wheel, 30, 20, -60, 0.0f);
    types({spray(10)});
    roost_emit(b, 1);
    EXPECT_EQ(0, roost_live_count());
    EXPECT_EQ(1, draws_since_seed(5489, mt_rand())); // only the density draw

    place(&b->front_wheel, 20, 20, -60);
    place(&b->rear_wheel, 30, 20, -60);
    types({roost_type{}, spray(10), splash(10)}); // first slot empty: the rest does not count
    mt_seed(5489);
    roost_emit(b, 1);
    EXPECT_EQ(0, roost_live_count());
    EXPECT_EQ(1, draws_since_seed(5489, mt_rand()));
}

// A rider driven by state frames has no contact pass: the emission finds each tyre's ground itself.
TEST_F(RoostEmit, FrameDrivenRiderFindsItsOwnContact)
{
    types({spray(10)});
    for (bike_wheel* wheel : {&b->front_wheel, &b->rear_wheel}) {
        wheel->axle[0] = 1.0f;
        wheel->ring_radius = 0.8f; // the tyre's bottom at 1 - 0.8 - 0.25: 0.05 into the ground
        wheel->tube_radius = 0.25f;
    }
    place(&b->front_wheel, 20, 20, -60);
    place(&b->rear_wheel, 30, 20, -60);
    roost_emit(b, 1);
    const int with_contact_pass = roost_live_count();
    ASSERT_EQ(20, with_contact_pass);
    roost_reset();

    for (bike_wheel* wheel : {&b->front_wheel, &b->rear_wheel}) { // stale fields of an older tick
        wheel->depth = 0.0f;
        for (float& v : wheel->contact_velocity) v = 0.0f;
        wheel->contact_point[1] = 7.0f;
    }
    roost_emit(b, 0);
    EXPECT_EQ(with_contact_pass, roost_live_count());
    EXPECT_NEAR(0.05f, b->rear_wheel.depth, 1e-4f);
    EXPECT_NEAR(0.0f, b->rear_wheel.contact_point[1], 0.06f);
    EXPECT_NEAR(1.0f, b->rear_wheel.contact_normal[1], 1e-5f);
    // The tread's slide at the found point, from the body: -20 + 60 x (its distance below the centre).
    EXPECT_NEAR(-20.0f + 60.0f * (1.0f - b->rear_wheel.contact_point[1]), b->rear_wheel.contact_velocity[2], 1e-3f);
    roost_reset();

    // Lifted clear of the ground it finds nothing, and says so.
    dBodySetPosition(b->rear_wheel.body, 10, 3, 30);
    dBodySetPosition(b->front_wheel.body, 10, 3, 20);
    roost_emit(b, 0);
    EXPECT_EQ(0, roost_live_count());
    EXPECT_EQ(0.0f, b->rear_wheel.depth);
}

TEST_F(RoostEmit, RollingThrowsNoDirtButStillSplashes)
{
    place(&b->rear_wheel, 30, 20, -20); // rolling: the tread does not slide
    types({spray(4), splash(4)});
    race_clock.tick = 6;
    roost_emit_wheel(&b->rear_wheel, 1, 10, 2 * pi);
    std::vector<const roost_particle*> got = live();
    ASSERT_EQ(4u, got.size());
    // Two draws for the counts, then per splash particle three jitter draws and the scale.
    EXPECT_EQ(2 + 4 * 4, draws_since_seed(5489, mt_rand()));
    // Each at 45 degrees between the normal and one side, alternating with tick ^ i.
    for (size_t k = 0; k < got.size(); ++k) {
        const roost_particle* p = got[got.size() - 1 - k]; // spawn order i = k
        const float* v = p->velocity;
        EXPECT_NEAR(0.0f, v[2], 1e-4f) << k;
        EXPECT_NEAR(std::fabs(v[0]), v[1], 1e-4f) << k;
        EXPECT_GT(v[1], 0.0f) << k;
        // n x u with u = -z is -x: side D0 goes to -x.
        EXPECT_EQ(((6 ^ (int)k) & 1) ? 1.0f : -1.0f, v[0] > 0 ? 1.0f : -1.0f) << k;
        // Spread over the step along its own throw.
        EXPECT_EQ(30.0f, p->position[2]) << k;
        EXPECT_NEAR(20.0f / std::sqrt(2.0f) * (float)k * tick_seconds / 4.0f, p->position[1], 1e-5f) << k;
    }
}

TEST_F(RoostEmit, SplashFromARiderAtRestThrowsNothing)
{
    place(&b->rear_wheel, 30, 0, 0);
    place(&b->front_wheel, 20, 1.0f / 64.0f, 0);
    types({splash(10)});
    roost_emit(b, 1);
    EXPECT_EQ(0, roost_live_count());
    for (const roost_particle& p : roost_particles)
        for (float c : p.position) ASSERT_FALSE(std::isnan(c));
}

TEST_F(RoostEmit, SpreadAngleByWheelAndSpin)
{
    roost_type wide = spray(1);
    types({wide});
    const struct {
        bool front;
        float speed, spin;
        float lo, hi; // the largest angle back seen over the run lies in lo..hi
    } cases[] = {
        {false, 20, 0, 0.9f * pi / 64, pi / 64}, // locked rear, sliding forward: pi/64, no cap
        {true, 20, -80, 0.9f * pi / 8, pi / 8},  // front spinning fast: capped at pi/8
        {false, 20, -80, 0.9f, 1.0f},            // rear: the fast angle, under its 2 pi cap
        // |w|^2 = 1225 lies (1225 - 100) / (3600 - 100) of the way from the slow to the fast speed.
        {false, 20, -35, 0.9f * (0.1f + 0.9f * 1125.0f / 3500.0f), 0.1f + 0.9f * 1125.0f / 3500.0f},
    };
    for (const auto& c : cases) {
        bike_wheel* wheel = c.front ? &b->front_wheel : &b->rear_wheel;
        float z = c.front ? 20.0f : 30.0f;
        place(wheel, z, c.speed, c.spin);
        const float hi = c.hi, lo = c.lo;
        float most = 0;
        for (int i = 0; i < 400; ++i) {
            roost_emit_wheel(wheel, 1, 10, c.front ? pi / 8 : 2 * pi);
            ASSERT_EQ(1, roost_live_count());
            float a = angle_back(particles_live, z);
            EXPECT_GE(a, -1e-5f);
            most = std::max(most, a);
            roost_reset();
        }
        EXPECT_LE(most, hi + 1e-5f) << c.front << " " << c.spin;
        EXPECT_GE(most, lo) << c.front << " " << c.spin;
    }
}

// The whole chain on a seed: the density draw, the count draws, spread, jitter, splash sides,
// flight and landing. Any change to the order of draws or to the arithmetic moves these figures.
TEST_F(RoostEmit, SeededRunIsPinned)
{
    roost_type dirt1 = spray(3.5f);
    dirt1.randomize = 4.0f;
    dirt1.vscale = 0.8f;
    dirt1.drag = 1.5f;
    roost_type wet = splash(2.25f);
    wet.randomize = 2.0f;
    wet.vscale = 1.5f;
    types({dirt1, wet});
    roost_frequency = 250;
    erode = 1.0f;
    place(&b->front_wheel, 20, 24, -70);
    place(&b->rear_wheel, 30, 24, -90);
    mt_seed(20241219);
    std::vector<int> counts;  // live particles after every 10th tick
    std::vector<float> first; // the newest particle at tick 40: position and velocity
    for (int tick = 0; tick < 200; ++tick) {
        race_clock.tick = tick;
        if (tick < 8) roost_emit(b, 1);
        roost_update();
        if (tick % 10 == 9) counts.push_back(roost_live_count());
        if (tick == 39) {
            ASSERT_TRUE(particles_live);
            const roost_particle* p = particles_live;
            first.assign(
                {p->position[0], p->position[1], p->position[2], p->velocity[0], p->velocity[1], p->velocity[2]});
        }
    }
    // Where the dirt went: the deepest and the highest vertex of the ground.
    auto low = std::min_element(heights.begin(), heights.end()),
         high = std::max_element(heights.begin(), heights.end());
    EXPECT_EQ((std::vector<int>{71, 70, 69, 66, 62, 60, 56, 54, 50, 46, 40, 38, 35, 31, 26, 24, 22, 20, 17, 11}),
              counts);
    EXPECT_EQ((std::vector<float>{5.83955097f, 3.34097719f, 29.7977657f, -15.8803463f, 8.45181084f, -0.784516454f}),
              first);
    EXPECT_EQ(5 * 17 + 2, low - heights.begin());
    EXPECT_FLOAT_EQ(-0.369455308f, *low);
    EXPECT_EQ(14 * 17 + 3, high - heights.begin());
    EXPECT_FLOAT_EQ(0.0870542377f, *high);
    EXPECT_EQ(3715326728u, mt_rand()); // every draw of the run, and no more
}

} // namespace
