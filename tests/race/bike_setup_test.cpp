// cfg_apply_bike_setup on a real bike: the settings in the menus' units reach the bike in the
// simulation's (radians, ft/s, fractions of the model's ranges, factors on its base damping).
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_fixture.h"
#include "common/settings.h"
#include "race/bike_setup.h"
#include "race/net_client.h"
#include "tests/game/settings_guard.h"

namespace {

// Each test writes menu options, calls cfg_apply_bike_setup on one freshly created bike, and reads
// the result from the bike's fields, its getters or the physics body of its frame. The options and
// net_client are globals shared with other tests, so a test must set what it checks before
// applying. Some tests apply twice to the same bike, which also shows that a later call replaces
// what an earlier one left.
class BikeSetup : public BikeWorld {
protected:
    settings_test::settings_guard guard;
    // Copied when the fixture is constructed, before SetUp or a test body can change it, and put
    // back in TearDown.
    net_client_state saved_net = net_client;
    bike* b = nullptr;
    void SetUp() override
    {
        BikeWorld::SetUp();
        b = bike_create("tern250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        // A fatal failure in SetUp keeps the test body from running, so no test dereferences a
        // null bike.
        ASSERT_TRUE(b);
    }
    void TearDown() override
    {
        // The bike goes before the base fixture is torn down, the reverse of the order in SetUp.
        bike_destroy(b);
        net_client = saved_net;
        BikeWorld::TearDown();
    }
    float frame_mass()
    {
        dMass m;
        dBodyGetMass(bike_frame_body(b), &m);
        return (float)m.mass;
    }
};

TEST_F(BikeSetup, ConvertsEachSettingIntoTheBikesUnits)
{
    struct row {
        double roll_limit_degrees, dab_mph, damping_clicks, spring_clicks;
        float roll_limit, dab_speed, damping_factor, fraction;
    };
    // Each row covers an end or the middle of the click range. Speeds convert by 22/15, so 5 mph
    // is 7.33 ft/s. Damping clicks map to 0.5 + clicks / 100, so 0, 50 and 100 give factors 0.5,
    // 1.0 and 1.5. Spring clicks are divided by 100.
    const row rows[] = {
        {180, 5, 0, 100, (float)M_PI, 5 * 22.0f / 15, 0.5f, 1.0f},
        {90, 20, 100, 0, (float)M_PI / 2, 20 * 22.0f / 15, 1.5f, 0.0f},
        {45, 10, 50, 50, (float)M_PI / 4, 10 * 22.0f / 15, 1.0f, 0.5f},
    };
    const bike_model& m = b->model;
    for (const row& r : rows) {
        roll_limit_angle_option.value = r.roll_limit_degrees;
        max_dab_speed_option.value = r.dab_mph;
        for (number_option* o : {&fork_compression_adjustment_option, &fork_rebound_adjustment_option,
                                 &shock_compression_adjustment_option, &shock_rebound_adjustment_option})
            o->value = r.damping_clicks;
        for (number_option* o :
             {&fork_spring_rate_adjustment_option, &fork_preload_adjustment_option, &fork_oil_level_adjustment_option,
              &shock_spring_rate_adjustment_option, &shock_preload_adjustment_option, &rider_yspring_option,
              &rider_zspring_option, &rider_ydamping_option, &rider_zdamping_option})
            o->value = r.spring_clicks;
        cfg_apply_bike_setup(b);
        SCOPED_TRACE(r.roll_limit_degrees);
        EXPECT_NEAR(b->roll_limit_angle, r.roll_limit, 1e-5);
        EXPECT_NEAR(b->max_dab_speed, r.dab_speed, 1e-4);
        EXPECT_NEAR(b->fork_compression, r.damping_factor * m.fork_compression_base, 1e-4);
        EXPECT_NEAR(b->fork_rebound, r.damping_factor * m.fork_rebound_base, 1e-4);
        EXPECT_NEAR(b->shock_compression, r.damping_factor * m.shock_compression_base, 1e-4);
        EXPECT_NEAR(b->shock_rebound, r.damping_factor * m.shock_rebound_base, 1e-4);
        // Linear interpolation over the model's own range: 0 clicks must give range[0], 100 clicks
        // range[1] and 50 the midpoint.
        auto at = [&](const float range[2]) { return range[0] + (range[1] - range[0]) * r.fraction; };
        EXPECT_NEAR(b->fork_spring, at(m.fork_spring_range), 1e-3);
        EXPECT_NEAR(b->fork_preload, at(m.fork_preload_range), 1e-5);
        EXPECT_NEAR(b->fork_oil_level, at(m.fork_oil_range), 1e-5);
        EXPECT_NEAR(b->shock_spring, at(m.shock_spring_range), 1e-3);
        EXPECT_NEAR(b->shock_preload, at(m.shock_preload_range), 1e-5);
        // The rider settings are compared with the bare fraction, with no model range applied.
        EXPECT_NEAR(b->rider_vertical_spring, r.fraction, 1e-6);
        EXPECT_NEAR(b->rider_forward_damping, r.fraction, 1e-6);
    }
}

TEST_F(BikeSetup, ChoicesGearingAndMassReachTheBike)
{
    stop_wheelies_option.index = 2; // "Front Only"
    front_brake_option.index = 1;
    rear_brake_option.index = 0;
    auto_shift_option.index = 1;
    auto_dab_option.index = 0;
    // Sprocket adjustments are teeth added to the model's counts: stock 13 front and 50 rear would
    // become 12 and 53, for a final drive of 53 / 12.
    front_sprocket_adjustment_option.value = -1;
    rear_sprocket_adjustment_option.value = 3;
    // The distribution is the share of the rider's mass added to the frame body, here half.
    rider_mass_distribution_option.value = 0.5;
    leveling_option.value = 77;
    rear_brake_torque_option.value = 123;
    cfg_apply_bike_setup(b);
    EXPECT_EQ(bike_stop_wheelies(b), 2);
    EXPECT_EQ(bike_front_antilock(b), 1);
    EXPECT_EQ(bike_rear_antilock(b), 0);
    EXPECT_EQ(bike_auto_shift(b), 1);
    EXPECT_EQ(bike_dab_when_stopped(b), 0);
    EXPECT_NEAR(b->final_drive, (bike_model_rear_teeth(&b->model) + 3) / (bike_model_front_teeth(&b->model) - 1), 1e-5);
    EXPECT_NEAR(frame_mass(), b->model.frame_mass + 0.5f * b->model.rider_mass, 1e-3);
    // These two pass through unscaled, and whole numbers this small are exact in float, so
    // equality is fair.
    EXPECT_EQ(b->leveling, 77.0f);
    EXPECT_EQ(b->rear_brake_torque, 123.0f);
    stop_wheelies_option.index = 1; // "Yes": both wheels
    cfg_apply_bike_setup(b);
    // The menu index is not the bike's value: index 2 reads back as 2, but index 1 as 3.
    EXPECT_EQ(bike_stop_wheelies(b), 3);
}

TEST_F(BikeSetup, AServerThatForbidsArcadeKeepsItOff)
{
    arcade_option.index = 1;
    // The allowed case comes first, so the second call has to clear a flag that is already set.
    net_client.server_no_arcade = 0;
    cfg_apply_bike_setup(b);
    EXPECT_EQ(bike_arcade(b), 1);
    net_client.server_no_arcade = 1;
    cfg_apply_bike_setup(b);
    EXPECT_EQ(bike_arcade(b), 0);
    EXPECT_EQ(arcade_option.index, 1); // the menu still shows the player's choice
}

TEST_F(BikeSetup, ApplyingTwiceEqualsApplyingOnce)
{
    fork_spring_rate_adjustment_option.value = 80;
    // The adjustments are nonzero so that accumulation would show: a second call building on the
    // first would add 4 teeth instead of 2.
    front_sprocket_adjustment_option.value = 2;
    rider_mass_distribution_option.value = 0.4;
    cfg_apply_bike_setup(b);
    bike once = *b;
    // The struct copy holds only a handle to the frame body, whose mass lives in ODE, so the mass
    // must be read out before the second call.
    float mass = frame_mass();
    cfg_apply_bike_setup(b);
    EXPECT_EQ(b->final_drive, once.final_drive); // adjustments start from the stock sprockets each time
    EXPECT_EQ(b->fork_spring, once.fork_spring);
    EXPECT_EQ(b->assist_flags, once.assist_flags);
    EXPECT_EQ(frame_mass(), mass);
}

} // namespace
