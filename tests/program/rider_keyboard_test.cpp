// A keyboard rider on the sample tracks: the controller of keyboard_rider.h pressing only the
// riding-control keys (each on or off, changed at most every 1/16 s, as fingers do), reading only
// what a player sees: the course ahead (the seed lines), its own heading and its own speed. It holds
// the throttle through the countdown and rides the first lap from the gate, with the default set-up
// and "@config" defaults, through the same riding-control table the game's keys feed.
#include <cmath>

#include "game/cfg.h"
#include "game/game_main.h"
#include "tests/program/keyboard_rider.h"
#include "tests/program/robot_race_fixture.h"

namespace {

using namespace keyboard_riding;

bool long_races() { return getenv("SKARVEL_LONG_RACES") != nullptr; }

// What a player sees of the bike: its frame body's place, velocity and pointing.
sight sight_of(const bike* b)
{
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
    const dReal* r = dBodyGetRotation(b->bodies[BODY_FRAME]);
    return {p[0], p[2], v[0], v[2], std::atan2(-r[2], -r[10]), b->gear};
}

void press(int32_t binding, bool down)
{
    for (riding_control* row = riding_controls; row->binding; row++)
        if (row->binding == &control_bindings[binding]) row->value = down ? 1.0f : 0.0f;
}

struct KeyboardRider : RobotRace, testing::WithParamInterface<const char*> {};

TEST_P(KeyboardRider, RidesTheFirstLapThroughEveryGate)
{
    if (!long_races()) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    const char* track = GetParam();
    cfg_apply_stability_preset(100);
    for (int32_t i = 0; i <= RIDING_CONTROLS; i++) riding_controls[i] = riding_control_table[i];
    static char names[2][16] = {"quarry", "meadow"};
    static char* dirs[3] = {names[0], names[1], nullptr};
    static const char* titles[2] = {"quarry", "meadow"};
    track_dirs = dirs;
    track_option.texts = titles;
    track_option.count = 2;
    track_option.index = strcmp(track, "meadow") == 0 ? 1 : 0;
    mt_seed(1);
    race_clock.tick = 0;
    int32_t grid[RIDER_SLOTS];
    for (int32_t& g : grid) g = SLOT_EMPTY;
    grid[0] = SLOT_LOCAL;
    race_reset(grid, 0, 0, 0, 1, 2);
    bike* b = bike_slots[0];
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(viewed_rider, 0);

    keyboard_rider rider;
    rider.course = course_ahead();
    ASSERT_GT(rider.course.size(), 10u);
    const float expert_lap = expert_first_lap();

    const int32_t limit = race_clock.start_tick + int32_t(3 * expert_lap * 128);
    int32_t falls = 0;
    bool thrown = false;
    while (race_clock.tick < limit && race_laps_completed(b) < 1) {
        if (race_clock.tick % 8 == 0) {
            const keys k = rider.decide(sight_of(b), race_clock.tick < race_clock.start_tick);
            press(BINDING_LEFT, k.left);
            press(BINDING_RIGHT, k.right);
            press(BINDING_THROTTLE, k.throttle);
            press(BINDING_FRONT_BRAKE, k.brake);
            press(BINDING_REAR_BRAKE, k.brake);
            press(BINDING_DOWNSHIFT, k.downshift);
            press(BINDING_BACK_UP, k.back_up);
        }
        main_sum_riding_controls();
        main_rider_controls();
        race_tick();
        if (b->crash_counter == 512 && !thrown) falls++;
        thrown = b->crash_counter > 0;
    }
    for (riding_control* row = riding_controls; row->binding; row++) row->value = 0;
    ASSERT_GE(race_laps_completed(b), 1) << "after " << b->gates_passed << " crossings";
    const float lap = race_lap_time(b, 1);
    std::printf("%s: keyboard rider's first lap %.1f s (%.2f x the expert seed lap of %.1f s), %d falls\n", track, lap,
                lap / expert_lap, expert_lap, falls);
    EXPECT_EQ(b->gates_passed, first_lap_gates);
    EXPECT_LE(lap, 1.5f * expert_lap);
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, KeyboardRider, testing::Values("quarry", "meadow"),
                         [](const testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

} // namespace
