// Setters, shifting, rider aids, set-up and the body helpers, on a bare record (no physics where none
// is needed) or on bodies in a world of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "world/track.h"

namespace {

// Runs the bike's control functions on table rows and compares the fields they write with worked
// values. Most tests need only a record holding a model row, made by bare_bike, and call the
// setters directly on it with no world behind it. The BikeBodies tests open the physics and place
// one body by hand, so that lean, speed, pushes and masses can be read back from ODE. The
// SegmentCount tests instead point the global gate tables at a small array and clear them
// afterwards, because those globals outlive each test.
constexpr float inf = std::numeric_limits<float>::infinity();
// NaN makes every ordered comparison false, so a clamp built from plain comparisons can let it
// through. The NaN rows pin the value each setter must store instead.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// Value-initialises the record and copies the model row into it, so a test works on its own copy.
// The lookup result is dereferenced at once, so the name must be one that bike_model_find returns
// a row for.
std::unique_ptr<bike> bare_bike(const char* model = "tern250(2009)")
{
    auto b = std::make_unique<bike>();
    b->model = *bike_model_find(model);
    return b;
}

// Pairs a setter with a pointer to the member it must write, which lets one test body serve
// setters of many different fields.
struct setter_case {
    const char* name;
    void (*set)(bike*, float);
    float bike::*field;
    float value;
    // Turned into a crash_counter of 1, since the setters take only the bike and the value and
    // must read the crash from the record.
    bool crashed;
    float expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// setter_case. A failing row is then reported by its name.
void PrintTo(const setter_case& c, std::ostream* os) { *os << c.name; }

class BikeSetters : public ::testing::TestWithParam<setter_case> {};

TEST_P(BikeSetters, StoreTheValueClampedIntoItsRange)
{
    const setter_case& c = GetParam();
    auto b = bare_bike();
    // The crash state must be set before the setter runs, because some setters store 0 for a
    // crashed rider.
    b->crash_counter = c.crashed ? 1 : 0;
    (b.get()->*c.field) = 0.123f;
    // The field was just filled with 0.123, a value no row expects, so a setter that returns
    // without writing fails even where the expected value is 0.
    c.set(b.get(), c.value);
    // Exact equality works because a clamp gives back either the input or the bound itself, with
    // no arithmetic that could round.
    EXPECT_EQ(b.get()->*c.field, c.expected);
}

// The upper bound of the roll limit angle is compared exactly, so this must be the same float as
// the bound the setter uses.
const float pi_f = 3.1415927f;

// Each row tries an end of a range, a non-finite input or a crash. With a crash, throttle,
// sit_dab, back_up and lean become 0, while clutch, front brake, steer and max_dab_speed keep the
// value asked for. Infinity lands on the bound of its sign: a throttle of -inf gives 0 and a lean
// of -inf gives -1. NaN gives 0 where 0 is in the range, even for steer, whose lower bound is -1;
// where the range starts higher it gives the lower bound, 1 for slow_damping_factor and 7 for
// max_dab_speed.
INSTANTIATE_TEST_SUITE_P(
    Ranges, BikeSetters,
    ::testing::Values(
        setter_case{"throttle_above", bike_set_throttle, &bike::throttle, 1.5f, false, 1},
        setter_case{"throttle_inside", bike_set_throttle, &bike::throttle, 0.8f, false, 0.8f},
        setter_case{"throttle_crashed", bike_set_throttle, &bike::throttle, 0.8f, true, 0},
        setter_case{"throttle_nan", bike_set_throttle, &bike::throttle, nan_value, false, 0},
        setter_case{"throttle_inf", bike_set_throttle, &bike::throttle, inf, false, 1},
        setter_case{"throttle_minus_inf", bike_set_throttle, &bike::throttle, -inf, false, 0},
        setter_case{"clutch_crashed_kept", bike_set_clutch, &bike::clutch, 0.7f, true, 0.7f},
        setter_case{"clutch_nan", bike_set_clutch, &bike::clutch, nan_value, false, 0},
        setter_case{"front_brake_crashed_kept", bike_set_front_brake, &bike::front_brake, 0.5f, true, 0.5f},
        setter_case{"front_brake_below", bike_set_front_brake, &bike::front_brake, -2, false, 0},
        setter_case{"rear_brake_inf", bike_set_rear_brake, &bike::rear_brake, inf, false, 1},
        setter_case{"steer_below", bike_set_steer, &bike::steer, -1.5f, false, -1},
        setter_case{"steer_nan_is_straight", bike_set_steer, &bike::steer, nan_value, false, 0},
        setter_case{"steer_crashed_kept", bike_set_steer, &bike::steer, 0.5f, true, 0.5f},
        setter_case{"sit_dab_crashed", bike_set_sit_dab, &bike::sit_dab, 1, true, 0},
        setter_case{"sit_dab_above", bike_set_sit_dab, &bike::sit_dab, 3, false, 1},
        setter_case{"back_up_crashed", bike_set_back_up, &bike::back_up, 1, true, 0},
        setter_case{"back_up_nan", bike_set_back_up, &bike::back_up, nan_value, false, 0},
        setter_case{"lean_below", bike_set_lean, &bike::lean, -3, false, -1},
        setter_case{"lean_crashed", bike_set_lean, &bike::lean, -0.5f, true, 0},
        setter_case{"lean_minus_inf", bike_set_lean, &bike::lean, -inf, false, -1},
        setter_case{"roll_damping_above", bike_set_roll_damping, &bike::roll_damping, 250, false, 200},
        setter_case{"leveling_nan", bike_set_leveling, &bike::leveling, nan_value, false, 0},
        setter_case{"roll_limit_factor_above", bike_set_roll_limit_factor, &bike::roll_limit_factor, 65, false, 64},
        setter_case{"roll_limit_angle_above", bike_set_roll_limit_angle, &bike::roll_limit_angle, 4, false, pi_f},
        setter_case{"roll_limit_angle_inf", bike_set_roll_limit_angle, &bike::roll_limit_angle, inf, false, pi_f},
        setter_case{"steering_damping_above", bike_set_steering_damping, &bike::steering_damping, 101, false, 100},
        setter_case{"steering_strength_below", bike_set_steering_strength, &bike::steering_strength, -1, false, 0},
        setter_case{"max_steering_force_inf", bike_set_max_steering_force, &bike::max_steering_force, inf, false, 1000},
        setter_case{"direct_steering_above", bike_set_direct_steering, &bike::direct_steering, 2, false, 1},
        setter_case{"slow_damping_speed_above", bike_set_slow_damping_speed, &bike::slow_damping_speed, 150, false,
                    100},
        setter_case{"slow_damping_factor_below", bike_set_slow_damping_factor, &bike::slow_damping_factor, 0.5f, false,
                    1},
        setter_case{"slow_damping_factor_nan", bike_set_slow_damping_factor, &bike::slow_damping_factor, nan_value,
                    false, 1},
        setter_case{"landing_falloff_above", bike_set_landing_damping_falloff, &bike::landing_damping_falloff, 1.5f,
                    false, 1},
        setter_case{"landing_factor_below", bike_set_landing_damping_factor, &bike::landing_damping_factor, 0, false,
                    1},
        setter_case{"landing_factor_inf", bike_set_landing_damping_factor, &bike::landing_damping_factor, inf, false,
                    3},
        setter_case{"auto_clutch_above", bike_set_auto_clutch_rpm, &bike::auto_clutch_rpm, 6000, false, 5000},
        setter_case{"front_torque_below", bike_set_front_brake_torque, &bike::front_brake_torque, -1, false, 0},
        setter_case{"rear_torque_above", bike_set_rear_brake_torque, &bike::rear_brake_torque, 501, false, 500},
        setter_case{"max_dab_below", bike_set_max_dab_speed, &bike::max_dab_speed, 5, false, 7},
        setter_case{"max_dab_above", bike_set_max_dab_speed, &bike::max_dab_speed, 40, false, 30},
        setter_case{"max_dab_nan", bike_set_max_dab_speed, &bike::max_dab_speed, nan_value, false, 7},
        setter_case{"max_dab_crashed_kept", bike_set_max_dab_speed, &bike::max_dab_speed, 20, true, 20}));

// ---- shifting ----

struct shift_case {
    const char* name;
    const char* model;
    // Counted from 0, so 4 is fifth gear and 5 is sixth.
    int32_t gear;
    int32_t crash_counter;
    // Passed to bike_shift one after another: 1 asks for a higher gear, -1 for a lower one and 0
    // is the released lever.
    std::vector<int32_t> requests;
    int32_t expected_gear;
    // The request left in the record after the last call. It is what the next call is compared
    // with, so it matters as much as the gear.
    int32_t expected_request;
};

void PrintTo(const shift_case& c, std::ostream* os) { *os << c.name; }

class BikeShift : public ::testing::TestWithParam<shift_case> {};

// A shift happens when the request differs from the stored one, so a held lever counts once: {1,
// 1, 1} goes from gear 0 to 1, while {1, 0, 1, 0, 1} reaches gear 3.
TEST_P(BikeShift, OneGearPerRequestNeverPastTheGearbox)
{
    const shift_case& c = GetParam();
    auto b = bare_bike(c.model);
    b->gear = c.gear;
    b->crash_counter = c.crash_counter;
    for (int32_t r : c.requests) bike_shift(b.get(), r);
    EXPECT_EQ(b->gear, c.expected_gear);
    EXPECT_EQ(b->shift_request, c.expected_request);
}

// At either end of the gearbox the gear stays but the request is still stored, as in fifth on the
// tern250(2009) with 1. Going from -1 straight to 1 needs no release between them: gear 3 drops to
// 2 and returns to 3. Requests outside -1 to 1, and requests during a crash, change neither the
// gear nor the stored request, which stays 0.
INSTANTIATE_TEST_SUITE_P(Sequences, BikeShift,
                         ::testing::Values(shift_case{"four_stroke_stays_in_fifth", "tern250(2009)", 4, 0, {1}, 4, 1},
                                           shift_case{"six_speed_reaches_sixth", "kite125", 4, 0, {1}, 5, 1},
                                           shift_case{
                                               "held_request_shifts_once", "tern250(2009)", 0, 0, {1, 1, 1}, 1, 1},
                                           shift_case{"release_rearms", "tern250(2009)", 0, 0, {1, 0, 1, 0, 1}, 3, 1},
                                           shift_case{"down_from_first_stays", "tern250(2009)", 0, 0, {-1}, 0, -1},
                                           shift_case{"down_then_up", "kite125", 3, 0, {-1, 1}, 3, 1},
                                           shift_case{"out_of_range_ignored", "kite125", 2, 0, {2, -5}, 2, 0},
                                           shift_case{"crashed_ignored", "kite125", 2, 1, {1}, 2, 0}));

// The upper limit comes from the model row: asking for 5 gives 4 on the tern250(2009) but 5 on the
// kite125. Negative requests give gear 0.
TEST(BikeGear, SetGearClampsAndSkipsMissingGears)
{
    struct {
        const char* model;
        int32_t asked, expected;
    } cases[] = {{"tern250(2009)", 5, 4},
                 {"tern250(2009)", 9, 4},
                 {"tern250(2009)", -3, 0},
                 {"kite125", 5, 5},
                 {"tern125", 2, 2}};
    for (auto& c : cases) {
        auto b = bare_bike(c.model);
        bike_set_gear(b.get(), c.asked);
        // These rows have no names of their own, so the message carries the model and the gear
        // asked for.
        EXPECT_EQ(b->gear, c.expected) << c.model << " " << c.asked;
    }
}

// ---- rider aids ----

TEST(BikeAids, EachSetterChangesOnlyItsBits)
{
    // The starting byte 13 is 8 + 4 + 1: front antilock on, stop wheelies at level 2 in the bits
    // worth 2 and 4, and direct steering on. Rear antilock adds 16 (29), auto shift 32 (45), dab
    // when stopped 64 (77) and arcade 128 (141). Clearing front antilock leaves 5, and clearing
    // direct steering leaves 12.
    struct {
        void (*set)(bike*, int32_t);
        int32_t (*get)(const bike*);
        int32_t value;
        uint8_t expected; // from the creation byte 13
    } cases[] = {
        {bike_set_stop_wheelies, bike_stop_wheelies, 3, 15},
        {bike_set_stop_wheelies, bike_stop_wheelies, 0, 9},
        {bike_set_stop_wheelies, bike_stop_wheelies, 6, 13}, // level 2 of 6
        {bike_set_front_antilock, bike_front_antilock, 0, 5},
        {bike_set_rear_antilock, bike_rear_antilock, 1, 29},
        {bike_set_auto_shift, bike_auto_shift, 3, 45},
        {bike_set_dab_when_stopped, bike_dab_when_stopped, 1, 77},
        {bike_set_arcade, bike_arcade, 1, 141},
        {bike_set_arcade, bike_arcade, 2, 13},
        {bike_set_direct_steer_flag, bike_direct_steer_flag, 0, 12},
    };
    for (auto& c : cases) {
        auto b = bare_bike();
        // The expected bytes all build on this starting value, so a change to ASSIST_DEFAULT means
        // working every row out again.
        b->assist_flags = ASSIST_DEFAULT;
        c.set(b.get(), c.value);
        EXPECT_EQ(b->assist_flags, c.expected) << "value " << c.value;
        // The aids keep the low bits of the value rather than clamping it. Stop wheelies has two
        // bits, so 6 reads back as 2; the others have one, so auto shift 3 reads back as 1 and
        // arcade 2 as 0.
        EXPECT_EQ(c.get(b.get()), c.set == bike_set_stop_wheelies ? (c.value & 3) : (c.value & 1));
    }
}

// ---- composite set-up ----

TEST(BikeSetup, GearingUsesAtLeastThreeTeeth)
{
    // The arguments are teeth added to the model's own 13 at the countershaft and 51 at the rear,
    // and the result is rear over countershaft. {1, -3} gives 48 / 14. {-12, 0} would leave one
    // tooth, which is raised to 3, giving 51 / 3. {-100, -100} raises both to 3, giving 1. NaN
    // counts as no change, so the 2 added at the rear gives 53 / 13.
    struct {
        float countershaft, rear, expected;
    } cases[] = {{0, 0, 51.0f / 13}, {-12, 0, 51.0f / 3},        {1, -3, 48.0f / 14},
                 {-100, -100, 1},    {nan_value, 2, 53.0f / 13}, {-inf, 0, 51.0f / 3}};
    for (auto& c : cases) {
        auto b = bare_bike();
        bike_setup_gearing(b.get(), c.countershaft, c.rear);
        EXPECT_FLOAT_EQ(b->final_drive, c.expected) << c.countershaft << " " << c.rear;
    }
}

TEST(BikeSetup, ForkAndShockScaleTheRowsBasesAndRanges)
{
    auto b = bare_bike();
    // The damping factors multiply the row's bases, here 60 and 30, while the spring, preload and
    // oil level arguments are fractions from 0 to 1 between two ends. A spring fraction of 0.5
    // therefore lands midway, and the NaN preload counts as 0.
    bike_setup_fork(b.get(), 2.5f, 0.5f, 0.5f, nan_value, 1);
    EXPECT_FLOAT_EQ(b->fork_compression, 120); // factor 2 at most
    EXPECT_FLOAT_EQ(b->fork_rebound, 15);
    EXPECT_FLOAT_EQ(b->fork_spring, (510.6964f + 698.8477f) / 2);
    EXPECT_FLOAT_EQ(b->fork_preload, 0);
    EXPECT_FLOAT_EQ(b->fork_oil_level, 0.25f); // the level falls as the fraction rises
    // The second call on the same record shows that results come from the model row and not from
    // the last set-up: rebound becomes 2 x 30 = 60, although it stood at 15. The preload of 7 is
    // held to 1 and so gives the top of its range.
    bike_setup_fork(b.get(), -1, inf, -inf, 7, 0);
    EXPECT_FLOAT_EQ(b->fork_compression, 0);
    EXPECT_FLOAT_EQ(b->fork_rebound, 60);
    EXPECT_FLOAT_EQ(b->fork_spring, 510.6964f);
    EXPECT_FLOAT_EQ(b->fork_preload, 0.08333334f);
    EXPECT_FLOAT_EQ(b->fork_oil_level, 0.4166667f);

    // Factor 1 gives the compression base of 800 unchanged, and factor 2 doubles a rebound base of
    // 600. Spring fraction 1 reaches the stiff end of the row's range.
    bike_setup_shock(b.get(), 1, 2, 1, 0.5f);
    EXPECT_FLOAT_EQ(b->shock_compression, 800);
    EXPECT_FLOAT_EQ(b->shock_rebound, 1200);
    EXPECT_FLOAT_EQ(b->shock_spring, 4031.814f);
    EXPECT_FLOAT_EQ(b->shock_preload, 0.01375f);

    // The rider values are only clamped to 0 to 1 and stored unscaled, which is why exact
    // comparison is used below.
    bike_setup_rider_springs(b.get(), 1.5f, nan_value);
    bike_setup_rider_damping(b.get(), -1, 0.25f);
    EXPECT_EQ(b->rider_vertical_spring, 1);
    EXPECT_EQ(b->rider_forward_spring, 0);
    EXPECT_EQ(b->rider_vertical_damping, 0);
    EXPECT_EQ(b->rider_forward_damping, 0.25f);
}

TEST(BikeSetup, DefaultsRestoreTheStockSetup)
{
    auto b = bare_bike("wren125");
    // The set-up is first moved away from stock, so the checks below can pass only if
    // bike_setup_defaults writes these fields again.
    bike_setup_fork(b.get(), 2, 2, 1, 1, 1);
    bike_set_roll_damping(b.get(), 1);
    bike_set_max_dab_speed(b.get(), 8);
    // With every aid bit set, the expected 13 shows that the whole byte is replaced and not merely
    // added to.
    b->assist_flags = 0xFF;
    bike_setup_defaults(b.get());
    EXPECT_FLOAT_EQ(b->final_drive, 50.0f / 12);
    EXPECT_FLOAT_EQ(b->fork_compression, 60);
    EXPECT_FLOAT_EQ(b->shock_rebound, 600);
    // The stock spring is the middle of the row's range, the same as a fraction of 0.5.
    EXPECT_FLOAT_EQ(b->shock_spring, (2217.498f + 4031.814f) / 2);
    EXPECT_FLOAT_EQ(b->fork_oil_level, 0.4166667f);
    EXPECT_EQ(b->rider_forward_damping, 0.5f);
    EXPECT_EQ(b->roll_damping, 60);
    EXPECT_EQ(b->roll_limit_angle, pi_f / 4);
    // The stock dab speed and auto clutch rpm are the upper bounds of their setters, 30 and 5000.
    EXPECT_EQ(b->max_dab_speed, 30);
    EXPECT_EQ(b->auto_clutch_rpm, 5000);
    EXPECT_EQ(b->assist_flags, 13);
}

// The getter answers 0 or 1 and not the incident's own number, so incident 2 reads as 1. A
// finished bike reads as 0 whatever the incident field holds.
TEST(BikeGetters, IncidentPendingOnlyBeforeTheFinish)
{
    struct {
        int32_t incident, finished, expected;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {1, 1, 0}, {0, 1, 0}};
    for (auto& c : cases) {
        auto b = bare_bike();
        b->incident = c.incident;
        b->finished = c.finished;
        EXPECT_EQ(bike_incident_pending(b.get()), c.expected) << c.incident << " " << c.finished;
    }
}

// ---- bodies ----

class BikeBodies : public ::testing::Test {
protected:
    dBodyID body = nullptr;
    void SetUp() override
    {
        // The physics must be open before the next line, since dBodyCreate needs an existing
        // world.
        bike_physics_open();
        body = dBodyCreate(world);
    }
    void TearDown() override { bike_physics_close(); }
    // The body turned by yaw about y, then pitch about x, then roll about z (body axes).
    void orient(float yaw, float pitch, float roll)
    {
        dMatrix3 a, b, c, ab, abc;
        dRFromAxisAndAngle(a, 0, 1, 0, yaw);
        dRFromAxisAndAngle(b, 1, 0, 0, pitch);
        dRFromAxisAndAngle(c, 0, 0, 1, roll);
        // The product is yaw x pitch x roll, so a vector is rolled first, then pitched, then
        // turned. Another order would make the lean expected for rows with several angles wrong.
        dMultiply0_333(ab, a, b);
        dMultiply0_333(abc, ab, c);
        dBodySetRotation(body, abc);
    }
};

TEST_F(BikeBodies, LeanAngleOfTheUpAxis)
{
    // As a float this is not exactly a quarter turn, so a vertical nose can keep a horizontal
    // forward part of about 4e-8. The function has to treat such a tiny remainder as none.
    const float half_pi = 1.5707964f;
    struct {
        const char* name;
        float yaw, pitch, roll, expected;
    } cases[] = {
        {"upright", 0, 0, 0, 0},
        {"leaning_left", 0, 0, 0.3f, 0.3f},
        {"leaning_right", 0, 0, -0.3f, -0.3f},
        {"on_its_right_side", 0, 0, -half_pi, -half_pi},
        {"heading_does_not_matter", 2.0f, 0, 0.4f, 0.4f},
        {"nose_up_a_little", 0, 0.2f, 0.4f, 0.4f},
        {"nose_straight_down", 0, -half_pi, 0.5f, 0}, // no horizontal forward: 0, never NaN
        {"nose_straight_up", 1.0f, half_pi, -0.7f, 0},
    };
    // A position away from the origin shows that the lean depends on the rotation alone.
    dBodySetPosition(body, 10, 20, -30);
    for (auto& c : cases) {
        // A roll of 0.3 tips the up axis towards -x, which is left for a bike facing -z, so
        // leaning left is positive.
        orient(c.yaw, c.pitch, c.roll);
        float lean = bike_body_lean_angle(body);
        EXPECT_FALSE(std::isnan(lean)) << c.name;
        EXPECT_NEAR(lean, c.expected, 1e-4f) << c.name;
    }
    // Just off vertical the answer stays a finite angle.
    orient(0, -half_pi + 1e-4f, 0.5f);
    float lean = bike_body_lean_angle(body);
    EXPECT_TRUE(std::isfinite(lean));
    // So close to vertical the heading is poorly defined, so only the range is checked and no
    // exact angle.
    EXPECT_LE(std::fabs(lean), half_pi);
}

TEST_F(BikeBodies, MatchVelocityPushesTheHorizontalDifference)
{
    // The push runs against velocity minus target, with a strength of (difference - 0.25) x 0.8
    // held between 0 and 1, times k. At 1.5 ft/s this is 1.25 x 0.8 = 1. In the last row the
    // difference is 5 long and k is 5, so the force is 5 x (3/5, -4/5) = (3, -4).
    struct {
        float velocity[3];
        float target[3];
        float k;
        float force_x, force_z;
    } cases[] = {
        {{0.2f, 0, 0}, {0, 0, 0}, 10, 0, 0},  // within 0.25 ft/s: nothing
        {{2, 0, 0}, {0, 0, 0}, 10, -10, 0},   // full strength from 1.5 ft/s over
        {{0, 0, 5}, {0, 0, 4.5f}, 10, 0, -2}, // (0.5 - 0.25) x 0.8 = 0.2 of k
        {{1, 7, 1}, {1, 0, 1}, 10, 0, 0},     // only a vertical difference: no horizontal push
        {{-3, 0, 4}, {0, 0, 0}, 5, 3, -4},    // along the difference's horizontal direction
    };
    for (auto& c : cases) {
        // ODE adds forces up until a world step, and no step runs here, so the previous row's push
        // would otherwise be counted again.
        dBodySetForce(body, 0, 0, 0);
        dBodySetLinearVel(body, c.velocity[0], c.velocity[1], c.velocity[2]);
        bike_body_match_velocity(body, c.k, c.target);
        const dReal* f = dBodyGetForce(body);
        EXPECT_NEAR(f[0], c.force_x, 1e-4) << c.velocity[0] << " " << c.velocity[2];
        EXPECT_EQ(f[1], 0);
        EXPECT_NEAR(f[2], c.force_z, 1e-4) << c.velocity[0] << " " << c.velocity[2];
    }
}

TEST_F(BikeBodies, SpeedIsAlongTheFramesForwardAxis)
{
    auto b = bare_bike();
    // The frame is the only body this record has, so the speed must be read from it alone.
    b->bodies[BODY_FRAME] = body;
    orient(0.5f, 0, 0);
    dVector3 forward;
    dBodyVectorToWorld(body, 0, 0, -1, forward);
    // 22 ft/s is 22 x 3600 / 5280 = 15 mph. The extra 3 upwards must not count, because the yawed
    // forward axis is still level. The second velocity points backwards and must give a negative
    // speed.
    dBodySetLinearVel(body, 22 * forward[0], 22 * forward[1] + 3, 22 * forward[2]);
    EXPECT_NEAR(bike_speed_mph(b.get()), 15, 1e-4);
    dBodySetLinearVel(body, -44 * forward[0], -44 * forward[1], -44 * forward[2]);
    EXPECT_NEAR(bike_speed_mph(b.get()), -30, 1e-4);
}

TEST_F(BikeBodies, MassDistributionKeepsBothBodiesWeighted)
{
    auto b = bare_bike();
    b->bodies[BODY_FRAME] = body;
    b->bodies[BODY_RIDER] = dBodyCreate(world);
    struct {
        float share, rider;
    } cases[] = {{0.5f, 0.5f}, {1.0f / 3, 1.0f / 3}, {0, 0.01f}, {-1, 0.01f}, {2, 1}, {nan_value, 1.0f / 3}};
    const float rider_mass = b->model.rider_mass, frame_mass = b->model.frame_mass;
    for (auto& c : cases) {
        // The share is held between 0.01 and 1, with NaN read as one third, so the rider body
        // keeps some mass even for a share of 0. The same two bodies serve all rows, so each call
        // must work from the model's masses and not from those already set.
        bike_setup_mass_distribution(b.get(), c.share);
        dMass frame, rider;
        dBodyGetMass(b->bodies[BODY_FRAME], &frame);
        dBodyGetMass(b->bodies[BODY_RIDER], &rider);
        EXPECT_NEAR(rider.mass, c.rider * rider_mass, 1e-5) << c.share;
        // What the rider body does not carry goes to the frame, so the two always add up to
        // frame_mass + rider_mass.
        EXPECT_NEAR(frame.mass, frame_mass + (1 - c.rider) * rider_mass, 1e-5) << c.share;
    }
}

// ---- laps ----

class SegmentCount : public ::testing::Test {
protected:
    // Five first-lap positions (two end a segment), then a lap of four (two end a segment).
    int32_t order[9] = {0, 100001, 2, 100003, 100004, 5, 100006, 7, 100008};
    void SetUp() override
    {
        // The global only points at the fixture's array, so it has to be cleared in TearDown
        // before the fixture is destroyed.
        gate_order = order;
        first_lap_gates = 5, lap_gates = 4;
        first_lap_segments = 2, lap_segments = 2;
    }
    void TearDown() override
    {
        gate_order = nullptr;
        first_lap_gates = lap_gates = first_lap_segments = lap_segments = 0;
    }
};

TEST_F(SegmentCount, FirstLapThenWholeAndPartialLaps)
{
    // Entries below 100000 end a segment: positions 0 and 2 on the first lap, then 5 and 7 on each
    // later lap. So 3 gates give 2 segments and 8 give 4. 13 gates are the first lap plus two
    // whole laps, 2 + 2 + 2 = 6, and the 14th starts again at position 5, giving 7. Negative
    // counts give 0.
    struct {
        int32_t n, expected;
    } cases[] = {{-4, 0}, {0, 0}, {1, 1}, {3, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {13, 6}, {14, 7}};
    for (auto& c : cases) EXPECT_EQ(rider_segment_of_gate_count(c.n), c.expected) << c.n;
}

TEST_F(SegmentCount, NoTimingGatesCountNothing)
{
    // Nine gates reach past the first lap, where a lap length of 0 would leave nothing to divide
    // by.
    lap_gates = 0;
    EXPECT_EQ(rider_segment_of_gate_count(9), 0);
    gate_order = nullptr;
    // The lap length is put back so that the missing gate table is the only reason for the 0.
    lap_gates = 4;
    EXPECT_EQ(rider_segment_of_gate_count(3), 0);
}

} // namespace
