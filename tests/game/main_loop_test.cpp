// The main loop's pacing, steps, event routing and riding controls, on a fake clock.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "bike/bike.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "game/ed_hooks.h"
#include "game/game_main.h"
#include "game/menu.h"
#include "game/main_pending.h"
#include "platform/vexa.h"
#include "race/net_client.h"
#include "services/vfs_fixture.h"
#include "world/track.h"

namespace {

// The fake platform clock: microseconds; a sleep moves it on by exactly the time asked.
int64_t fake_us = 0;
// Each sleep asked for, in microseconds and in call order; an empty list means the loop never
// slept.
std::vector<int64_t> sleeps;

int fake_get_time(int32_t* s, int32_t* us)
{
    *s = (int32_t)(fake_us / 1000000);
    *us = (int32_t)(fake_us % 1000000);
    return 1;
}

void fake_sleep(int32_t s, int32_t us)
{
    // The cast comes before the multiplication, because a 32-bit product would overflow from 2148
    // seconds on.
    int64_t t = (int64_t)s * 1000000 + us;
    sleeps.push_back(t);
    fake_us += t;
}

// Rounds to the nearest microsecond instead of cutting off, so one step of 7812.5 us becomes 7813,
// not 7812.
int64_t us_of(double seconds) { return (int64_t)std::llround(seconds * 1e6); }

// Puts the loop's state as the start-up leaves it, on the fake clock; restores what it changed.
struct LoopState : ::testing::Test {
    // The member initializers run when the fixture is built, ahead of SetUp, so these copies hold
    // the state from before the test.
    main_clock_hooks saved_clock = main_clock;
    run_option_set saved_options = run_options;
    net_client_state saved_net = net_client;
    race_clock_state saved_race = race_clock;
    vexa_window* saved_window = window;

    void SetUp() override
    {
        main_clock = {fake_get_time, fake_sleep};
        // Both this and last_frame_time stand at 100 s, so the first frame measures only the time
        // that frame() adds.
        fake_us = us_of(100.0);
        sleeps.clear();
        main_loop.sim_time = main_loop.target_time = 0;
        main_loop.last_frame_time = main_loop.frame_now = 100.0;
        // The minimum starts high and the maximum at zero, so the first counted frame replaces
        // both.
        main_loop.frame_time_min = 1.0;
        main_loop.frame_time_max = 0.0;
        for (int32_t& b : main_loop.fps_histogram) b = 0;
        // The inclusive bound also copies the row after the last control. Loops over
        // riding_controls stop at a row whose binding is 0, so the end row has to be there.
        for (int32_t i = 0; i <= RIDING_CONTROLS; i++) riding_controls[i] = riding_control_table[i];
        menu_page = -1;
        page_changed = 0;
        main_loop.paused = 0;
        main_loop.view_mode = VIEW_TITLE;
    }
    void TearDown() override
    {
        main_clock = saved_clock;
        run_options = saved_options;
        net_client = saved_net;
        race_clock = saved_race;
        window = saved_window;
        // Routing gives the bindings and the menu keys made-up codes; zeroing them here keeps
        // those codes out of later tests.
        for (control_binding& b : control_bindings) b.key_code = 0;
        for (int32_t& k : menu_keys) k = 0;
    }

    // A frame that took `seconds`: the steps it runs.
    int32_t frame(double seconds)
    {
        fake_us += us_of(seconds);
        double before = main_loop.sim_time;
        main_pace_frame();
        main_run_steps();
        return (int32_t)std::lround((main_loop.sim_time - before) * 128);
    }
};

using Pacing = LoopState;

// The frame's 2 s are cut to 0.125 s before they reach target_time: 0.125 x 128 = 16 steps.
TEST_F(Pacing, ALongFrameCountsAnEighthOfASecond)
{
    EXPECT_EQ(frame(2.0), 16);
    EXPECT_DOUBLE_EQ(main_loop.target_time, 0.125);
    EXPECT_DOUBLE_EQ(main_loop.frame_time_max, 0.125);
    EXPECT_EQ(main_loop.fps_histogram[7], 1); // the raw time is what the histogram counts
    EXPECT_TRUE(sleeps.empty());
}

// The clock knows whole microseconds only: 3000 us of work and 4813 us of sleep make 7813 us, just
// past the 7812.5 us of a step. That is why the target may lie up to 1e-6 s above 1/128 but not
// below it.
TEST_F(Pacing, AFastFrameSleepsUntilOneStepHasPassed)
{
    frame(0.003);
    EXPECT_GE(main_loop.target_time, 1.0 / 128);
    EXPECT_LT(main_loop.target_time, 1.0 / 128 + 1e-6);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], us_of(1.0 / 128 - 0.003));
    EXPECT_EQ(main_loop.fps_histogram[0], 1);
}

// With the rate locked at 50, a frame counts 1/50 s = 2.56 steps whatever it really took. Steps
// run until sim_time reaches the target, and the part of a step run too far is credited to the
// next frame.
TEST_F(Pacing, LockFpsCountsEveryFrameExactlyWithTheRestCarriedOver)
{
    run_options.lock_fps = 50;
    std::vector<int32_t> steps;
    for (int i = 0; i < 20; i++)
        steps.push_back(frame(i == 3 ? 0.3 : 0.005)); // one slow frame counts 0.02 s all the same
    // The target after the first three frames is 2.56, 5.12 and 7.68 steps, so 3, 6 and 8 steps
    // have been run: 3, 3 and then 2. After 20 frames the target is 51.2 and 52 steps have been
    // run.
    for (int32_t n : steps) EXPECT_TRUE(n == 2 || n == 3) << n;
    EXPECT_EQ(steps[0], 3);
    EXPECT_EQ(steps[2], 2);
    int32_t total = 0;
    for (int32_t n : steps) total += n;
    EXPECT_EQ(total, 52); // 20 x 2.56 steps, the last one begun
    EXPECT_NEAR(main_loop.target_time, 0.4, 1e-12);
    EXPECT_EQ(sleeps[0], us_of(0.015)); // the rest of the fast frame's 1/50 s
    EXPECT_DOUBLE_EQ(main_loop.frame_time_min, 0.02);
    EXPECT_DOUBLE_EQ(main_loop.frame_time_max, 0.02);
}

// The step count is fixed under warp: 1 ms of clock time would be worth less than one step, yet
// 100 are run.
TEST_F(Pacing, WarpRunsAHundredStepsWithoutSleeping)
{
    run_options.warp = 1;
    EXPECT_EQ(frame(0.001), 100);
    EXPECT_TRUE(sleeps.empty());
}

// The factor stretches or shrinks the frame's time to close the gap to the server. The rows count
// the gap as server_tick - tick - 1, so 2001 against 2000 is level and 165 against 100 is 64
// ticks, or 0.5 s. After the gate drop the speed-up is far smaller than before it: 1.125 instead
// of 2.5 for the same gap.
TEST_F(Pacing, OnlineTheFrameFollowsTheServersTick)
{
    struct row {
        const char* what;
        int32_t tick, server_tick, start_tick;
        double factor;
    };
    const row rows[] = {
        {"0.5 s behind before the gate drops", 100, 165, 1000, 2.5},
        {"0.5 s behind after the gate drop", 2000, 2065, 1000, 1.125},
        {"1/64 s behind after the gate drop", 2000, 2003, 1000, 1 + 2.0 / 128},
        {"0.5 s ahead", 2000, 1937, 1000, 0.75},
        {"two seconds ahead: half speed at most", 2000, 1744, 1000, 0.5},
        {"level", 2000, 2001, 1000, 1.0},
    };
    run_options.lock_fps = 50; // ignored online
    // A made-up number that puts the pacing on its online path; TearDown restores net_client with
    // the socket it had.
    net_client.socket = 7;
    for (const row& r : rows) {
        race_clock.tick = r.tick;
        race_clock.start_tick = r.start_tick;
        net_client.server_tick = r.server_tick;
        double before = main_loop.target_time;
        fake_us += us_of(1.0 / 60);
        main_pace_frame();
        // The expected time uses the rounded 16667 us the clock really moved. A plain 1/60 s would
        // be off by about 3.3e-7 s, more than the tolerance of 1e-9.
        EXPECT_NEAR(main_loop.target_time - before, us_of(1.0 / 60) * 1e-6 * r.factor, 1e-9) << r.what;
    }
}

// Events routed by their stamps: the steps of one frame each take what happened up to their instant.
struct Routing : LoopState {
    vexa_window* w = nullptr;
    void SetUp() override
    {
        // The base goes first because it resets the loop and closes any menu page; the window and
        // key codes are then added on top.
        LoopState::SetUp();
        w = vexa_window_open("routing test", 64, 64, 0);
        ASSERT_NE(w, nullptr);
        window = w;
        // Gives each binding a code of its own, 0x1040 plus its index, so that one pushed event
        // matches one binding and none collides with Escape's 0x1001.
        for (int32_t i = 0; i < BINDING_COUNT; i++) control_bindings[i].key_code = 0x1000 + 0x40 + i;
        menu_keys[MENU_KEY_ESC] = 0x1001;
    }
    void TearDown() override
    {
        int32_t c, d;
        // Empties the queue of events the test pushed but no step took, while the window is still
        // open.
        while (vexa_get_event(w, &c, &d)) {}
        // The global must stop pointing at the test window before that window is closed.
        window = saved_window;
        vexa_window_close(w);
        LoopState::TearDown();
    }
    int32_t code(int32_t binding) { return control_bindings[binding].key_code; }
    // Queues a key event stamped with the time t, split into seconds and microseconds just as
    // fake_get_time splits the clock.
    void push(int32_t c, int32_t down, double t)
    {
        int64_t us = us_of(t);
        vexa_event_push(w, c, down, (int32_t)(us / 1000000), (int32_t)(us % 1000000));
    }
    // The throttle sum of each of the steps of a frame that started at 200 s and lasted 16 steps.
    std::vector<float> throttle_by_step()
    {
        std::vector<float> out;
        for (int k = 1; k <= 16; k++) {
            // Step k stands for the instant 200 + k/128 s and takes the events stamped up to then.
            // The sum is read at once, since the next step works it out anew.
            main_step(200.0 + k / 128.0, 0);
            out.push_back(channel_sums[CHANNEL_THROTTLE]);
        }
        return out;
    }
};

// The press at 3.5 steps is first seen by step 4 and the release at 7.5 by step 8, so steps 4 to 7
// have full throttle.
TEST_F(Routing, AKeyActsOnTheStepsBetweenItsPressAndItsRelease)
{
    push(code(BINDING_THROTTLE), 1, 200.0 + 3.5 / 128);
    push(code(BINDING_THROTTLE), 0, 200.0 + 7.5 / 128);
    std::vector<float> expected(16, 0.0f);
    for (int k = 4; k <= 7; k++) expected[k - 1] = 1.0f;
    EXPECT_EQ(throttle_by_step(), expected);
}

// Both stamps, 4.2 and 4.7, fall to step 5. It takes the press and the release before it sums the
// channels, so the key already counts as up.
TEST_F(Routing, ATapWithinOneStepHasNoEffect)
{
    push(code(BINDING_THROTTLE), 1, 200.0 + 4.2 / 128);
    push(code(BINDING_THROTTLE), 0, 200.0 + 4.7 / 128);
    EXPECT_EQ(throttle_by_step(), std::vector<float>(16, 0.0f));
}

TEST_F(Routing, TheStepAtTheFramesTimeTakesEveryQueuedEvent)
{
    fake_us = us_of(300.0);
    // Exactly one step before the clock, so the frame runs a single step and that step's instant
    // is the frame's own time.
    main_loop.last_frame_time = 300.0 - 1.0 / 128;
    push(code(BINDING_THROTTLE), 1, 300.0 - 0.5 / 128);
    push(code(BINDING_FRONT_BRAKE), 1, 301.0); // stamped after the frame's time: still taken
    main_pace_frame();
    main_run_steps();
    EXPECT_EQ(channel_sums[CHANNEL_THROTTLE], 1.0f);
    EXPECT_EQ(channel_sums[CHANNEL_FRONT_BRAKE], 1.0f);
}

// Each row holds some keys for one step and checks all nine sums. Opposite keys share a channel
// with opposite signs, so left and right held together cancel to 0.
TEST_F(Routing, TheTwelveRidingRowsSumIntoTheNineChannels)
{
    struct row {
        std::vector<int32_t> held;
        float sums[CHANNEL_COUNT]; // steer, throttle, front, rear, shift, clutch, sit/dab, back up, lean
    };
    const row rows[] = {
        {{BINDING_LEFT}, {+1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{BINDING_RIGHT}, {-1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{BINDING_LEFT, BINDING_RIGHT}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{BINDING_THROTTLE, BINDING_FRONT_BRAKE, BINDING_REAR_BRAKE}, {0, 1, 1, 1, 0, 0, 0, 0, 0}},
        {{BINDING_UPSHIFT}, {0, 0, 0, 0, +1, 0, 0, 0, 0}},
        {{BINDING_DOWNSHIFT}, {0, 0, 0, 0, -1, 0, 0, 0, 0}},
        {{BINDING_CLUTCH, BINDING_DAB, BINDING_BACK_UP}, {0, 0, 0, 0, 0, 1, 1, 1, 0}},
        {{BINDING_LEAN_FORWARD}, {0, 0, 0, 0, 0, 0, 0, 0, -1}},
        {{BINDING_LEAN_BACKWARD}, {0, 0, 0, 0, 0, 0, 0, 0, +1}},
        {{BINDING_PAUSE, BINDING_CONSOLE}, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, // global keys feed no channel
    };
    double t = 400.0;
    for (const row& r : rows) {
        // Clears what the previous row held, so a row's sums come from its own keys alone.
        for (riding_control* c = riding_controls; c->binding; c++) c->value = 0;
        for (int32_t b : r.held) push(code(b), 1, t);
        t += 1.0 / 128;
        main_step(t, 0);
        for (int32_t ch = 0; ch < CHANNEL_COUNT; ch++)
            EXPECT_EQ(channel_sums[ch], r.sums[ch])
                << "row of " << control_bindings[r.held[0]].label << ", channel " << ch;
        // These releases are stamped after the step just run, so the next row's step takes them.
        // They are queued before that row's presses, which matters where a key repeats: RIGHT is
        // let go and then pressed again for the LEFT and RIGHT row.
        for (int32_t b : r.held) push(code(b), 0, t);
        menu_page = -1; // the Chat key opened the console page
    }
}

// The press and the release both fall within the first step, so opening the page must not pass the
// same Escape on to it.
TEST_F(Routing, EscapeOpensTheMainMenuAndASecondEscapeClosesIt)
{
    push(0x1001, 1, 500.0);
    push(0x1001, 0, 500.001);
    main_step(500.0 + 1.0 / 128, 0);
    EXPECT_EQ(menu_page, 0);
    EXPECT_EQ(quit_flag, 0); // the Escape that opened the page is not a key for the page
    push(0x1001, 1, 500.02);
    // The third step's instant, 500.0234 s, is the first to lie past the second press at 500.02;
    // the second step's, 500.0156 s, would miss it.
    main_step(500.0 + 3.0 / 128, 0);
    EXPECT_EQ(menu_page, -1);
}

// Only presses are pushed: each one toggles the pause, with no release needed in between.
TEST_F(Routing, PauseTogglesOfflineAndNotWithAServerChosen)
{
    main_loop.view_mode = VIEW_RIDER;
    push(code(BINDING_PAUSE), 1, 600.0);
    main_step(600.0 + 1.0 / 128, 0);
    EXPECT_EQ(main_loop.paused, 1);
    push(code(BINDING_PAUSE), 1, 600.01);
    main_step(600.0 + 2.0 / 128, 0);
    EXPECT_EQ(main_loop.paused, 0);
    // Having an address is enough to block the pause; the test opens no connection.
    net_client.server_address = "race.example";
    push(code(BINDING_PAUSE), 1, 600.02);
    main_step(600.0 + 3.0 / 128, 0);
    EXPECT_EQ(main_loop.paused, 0);
    net_client.server_address = nullptr;
}

// Calls main_route_event directly, so neither the queue nor the time stamps play a part here.
TEST_F(Routing, ChatOpensTheConsoleExceptInTheEditor)
{
    main_loop.view_mode = VIEW_EDITOR;
    main_route_event(code(BINDING_CONSOLE), 1);
    EXPECT_EQ(menu_page, -1);
    main_loop.view_mode = VIEW_RIDER;
    main_route_event(code(BINDING_CONSOLE), 1);
    EXPECT_EQ(menu_page, 16);
}

// The editor is told to let go of its stroke whenever the mouse may have been let go unheard.
int32_t editor_releases = 0;
// The hook lambdas capture nothing, so what they count has to live outside the tests.
int32_t editor_updates = 0;

TEST_F(Routing, TheEditorLetsGoWhenAMenuOpens)
{
    ed_hooks.release = [] { editor_releases++; };
    ed_hooks.update = [] { editor_updates++; };
    main_loop.view_mode = VIEW_EDITOR;
    main_step(700.0, 0);
    EXPECT_EQ(editor_updates, 1);
    // Cleared after the first step, so that only a release caused by the menu opening is counted.
    editor_releases = 0;
    push(0x1001, 1, 700.001); // Escape opens the main menu
    main_step(700.0 + 1.0 / 128, 0);
    EXPECT_EQ(menu_page, 0);
    EXPECT_GE(editor_releases, 1);
    // Without this the counting lambdas would stay hooked in for the tests that follow.
    ed_hooks_reset();
}

// Pushes an SDL focus event by hand, has the platform layer count it, and then runs a step, which
// must both call the release hook and clear the held mouse button.
TEST_F(Routing, TheEditorAndTheMenusLetGoWhenTheWindowLosesTheFocus)
{
    ed_hooks.release = [] { editor_releases++; };
    main_loop.view_mode = VIEW_EDITOR;
    main_step(710.0, 0); // whatever the window went through before
    editor_releases = 0;
    main_loop.mouse_down = 1;
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // SDL window events name their window by id, so the event must carry this one's to be counted
    // for it.
    e.window.windowID = SDL_GetWindowID((SDL_Window*)vexa_window_get_hwnd(w));
    const int32_t before = vexa_focus_losses(w);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    vexa_pump_messages(w);
    EXPECT_GT(vexa_focus_losses(w), before);
    main_step(710.0 + 1.0 / 128, 0);
    EXPECT_GE(editor_releases, 1);
    EXPECT_EQ(main_loop.mouse_down, 0);
    ed_hooks_reset();
}

// 1 is fully engaged and 0 fully disengaged. The target falls in a straight line to 0 at 7/8 of
// the sum, so 0.4375 gives 0.5. A value above the target drops to it at once; one below rises by
// 4/128 = 0.03125 a step, as from 0.2 to 0.23125, and stops at the target.
TEST(RiderControls, ClutchComesBackAtFourUnitsASecondAndLetsGoAtOnce)
{
    struct row {
        float sum, current, expected;
    };
    const row rows[] = {
        {0.0f, 0.5f, 0.53125f},                           // released: engages 4/128 per step
        {0.0f, 1.0f, 1.0f},                               // already engaged
        {0.875f, 1.0f, 0.0f},                             // 7/8 of the travel disengages fully
        {1.0f, 0.7f, 0.0f},        {0.4375f, 0.9f, 0.5f}, // half way: down to the target at once
        {0.4375f, 0.2f, 0.23125f},                        // below the target: engages at the rate
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(main_clutch_command(r.sum, r.current), r.expected) << r.sum << " " << r.current;
}

// The limit itself does not count in either direction: 0.5 and -0.5 both request nothing, while
// 0.6 already gives a full shift.
TEST(RiderControls, ShiftRequestsNeedMoreThanHalfASum)
{
    const std::pair<float, int32_t> rows[] = {{1, 1}, {0.6f, 1}, {0.5f, 0}, {0, 0}, {-0.5f, 0}, {-1, -1}};
    for (auto [sum, request] : rows) EXPECT_EQ(main_shift_request(sum), request) << sum;
}

// The toggle remembers the previous sum, so a held key counts once: the press at index 0 sits
// down, the one at index 4 stands up and the 0.6 at index 6 sits down again. With the option off
// the sum passes through unchanged.
TEST(RiderControls, StickySitDabTogglesOnEachPress)
{
    main_loop.sticky_dab_on = 0;
    main_loop.sticky_dab_previous = 0;
    sticky_dab_option.index = 1;
    const float sums[] = {1, 1, 0, 0, 1, 0, 0.6f};
    const float seated[] = {1, 1, 1, 1, 0, 0, 1};
    for (size_t i = 0; i < 7; i++) EXPECT_EQ(main_sit_dab_command(sums[i]), seated[i]) << i;
    sticky_dab_option.index = 0;
    EXPECT_EQ(main_sit_dab_command(0.25f), 0.25f);
    main_loop.sticky_dab_on = 0;
    main_loop.sticky_dab_previous = 0;
}

// Under --warp the next race starts when the leader has done the laps; the start grid moves up a slot.
struct Warp : VfsRoot {
    run_option_set saved_options = run_options;
    race_clock_state saved_race = race_clock;
    // A record the race reset that a restart runs can destroy like any bike of a race.
    bike& leader = *static_cast<bike*>(std::calloc(1, sizeof(bike)));
    void SetUp() override
    {
        VfsRoot::SetUp();
        run_options.warp = 1;
        main_loop.view_mode = VIEW_RIDER;
        // Four gates finish the first lap and three more each later one, so laps end at gates 4, 7
        // and 10.
        first_lap_gates = 4;
        lap_gates = 3;
        standings_count = 1;
        standings[0] = {0, 0, 0};
        bike_slots[0] = &leader;
        for (int32_t i = 0; i < RIDER_SLOTS; i++) start_grid[i] = 0;
        start_grid[0] = SLOT_LOCAL;
        // A marker in the last slot. Moving the grid up wraps it round to slot 0 while the local
        // rider goes from 0 to 1, and restarted() looks for both.
        start_grid[RIDER_SLOTS - 1] = SLOT_ROBOT;
    }
    void TearDown() override
    {
        run_options = saved_options;
        race_clock = saved_race;
        first_lap_gates = lap_gates = 0;
        standings_count = 0;
        // A restart destroys the leader and empties its slot, so destroying it again here would
        // free the same record twice.
        if (bike_slots[0] == &leader) bike_destroy(&leader); // no restart emptied the slot
        bike_slots[0] = nullptr;
        VfsRoot::TearDown();
    }
    bool restarted() { return start_grid[1] == SLOT_LOCAL && start_grid[0] == SLOT_ROBOT; }
};

// From the first lap on the count is 1 + (gates - 4) / 3 in whole numbers: 6 gates still give 1
// lap and 7 give 2.
TEST_F(Warp, LeaderLapsCountFromTheFirstLapAndNoneWithoutLaps)
{
    const std::pair<int32_t, int32_t> rows[] = {{0, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {10, 3}};
    for (auto [gates, laps] : rows) EXPECT_EQ(main_leader_laps(gates), laps) << gates;
    lap_gates = 0; // a track whose laps have no gates
    EXPECT_EQ(main_leader_laps(9), 0);
    first_lap_gates = 0;
    EXPECT_EQ(main_leader_laps(0), 0);
}

TEST_F(Warp, TheNextRaceStartsWhenTheLeaderReachesTheLastLap)
{
    race_clock.last_lap = 3;
    // Nine gates, one short of the ten that make three laps (4 + 2 x 3), so the leader has only
    // two.
    standings[0].gates_passed = 4 + 2 * 3 - 1;
    main_warp_restart();
    EXPECT_FALSE(restarted());
    standings[0].gates_passed = 4 + 2 * 3;
    main_warp_restart();
    EXPECT_TRUE(restarted());
}

// With no laps to ride, a leader at 0 laps has already reached the last one, so the lap count
// alone would restart the race at once. The finished flag has to decide instead.
TEST_F(Warp, ARaceOfNoLapsRestartsOnlyOnceTheLeaderHasFinished)
{
    race_clock.last_lap = 0;
    main_warp_restart();
    EXPECT_FALSE(restarted());
    leader.finished = 1;
    main_warp_restart();
    EXPECT_TRUE(restarted());
}

TEST_F(Warp, NothingRestartsWithoutWarpOnTheTitleOrBeforeATimedRaceEnds)
{
    // 100 gates are 33 laps, far more than any race here asks for, so each refusal below comes
    // from the one condition under test.
    standings[0].gates_passed = 100;
    race_clock.last_lap = RACE_UNKNOWN;
    main_warp_restart();
    EXPECT_FALSE(restarted());
    race_clock.last_lap = 1;
    run_options.warp = 0;
    main_warp_restart();
    EXPECT_FALSE(restarted());
    // Warp is switched back on so that the title view alone can be what holds the restart back.
    run_options.warp = 1;
    main_loop.view_mode = VIEW_TITLE;
    main_warp_restart();
    EXPECT_FALSE(restarted());
}

} // namespace
