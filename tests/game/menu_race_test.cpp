// The race pages: what each start hands to the race reset, the New Race grid and its rotation, the
// playback and series list navigation, the series grid and the standings windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/run_options.h"
#include "common/settings.h"
#include "game/menu.h"
#include "game/main_pending.h"
#include "race/demo.h"
#include "race/race_gates.h"
#include "race/series.h"
#include "game/track_list.h"
#include "menu_keys_fixture.h"
#include "services/mem.h"

namespace {

struct reset_call {
    std::vector<int32_t> grid; // empty: no start grid
    int32_t play, record, duration, laps, skill;
    std::string demo;
};
std::vector<reset_call> calls;

void record_reset(const int32_t* grid, int32_t play, int32_t record, int32_t duration, int32_t laps, int32_t skill)
{
    reset_call c{{}, play, record, duration, laps, skill, demo.demo_path ? demo.demo_path : ""};
    if (grid) c.grid.assign(grid, grid + RIDER_SLOTS);
    calls.push_back(c);
}

struct RacePages : menu_keys_fixture {
    void SetUp() override
    {
        menu_keys_fixture::SetUp();
        calls.clear();
        menu_race_reset = record_reset;
        memset(&con_ring, 0, sizeof con_ring);
    }
    void TearDown() override
    {
        menu_race_reset = race_reset;
        menu_keys_fixture::TearDown();
    }
    void activate(int32_t page, int32_t item)
    {
        menu_open(page);
        menu_selection = item;
        menu_key(KEY_ENTER);
    }
};

TEST_F(RacePages, MainMenuItemsOpenTheirPages)
{
    const int32_t want[9] = {PAGE_NEW_RACE,   PAGE_PLAYBACK, PAGE_SERIES_LIST, PAGE_TIME_TRIAL, PAGE_MULTIPLAYER,
                             PAGE_BIKE_SETUP, PAGE_GRAPHICS, PAGE_CONTROLS,    PAGE_EXIT};
    for (int32_t i = 0; i < 9; i++) {
        activate(PAGE_MAIN, i);
        EXPECT_EQ(menu_page, want[i]) << i;
        EXPECT_EQ(menu_selection, 0);
    }
    // The keyboard alone reaches "Quit" from the first item.
    page_changed = 0; // "Quit" set it; the next frame clears it
    menu_open(PAGE_MAIN);
    for (int32_t i = 0; i < 8; i++) menu_key(KEY_DOWN);
    menu_key(KEY_ENTER);
    EXPECT_EQ(menu_page, PAGE_EXIT);
}

TEST_F(RacePages, NewRaceHandsTheGatesAndTheLengthToTheReset)
{
    for (int32_t k = 0; k < GATE_COUNT; k++) gate_choices[k].index = k % GATE_CODES;
    record_demo_option.index = 1;
    robot_skill_option.index = 2;
    minutes_option.value = 0; // laps only
    laps_option.value = 5;
    activate(PAGE_NEW_RACE, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(menu_page, PAGE_NONE);
    const reset_call& c = calls[0];
    ASSERT_EQ(c.grid.size(), (size_t)RIDER_SLOTS);
    for (int32_t k = 0; k < RIDER_SLOTS; k++) EXPECT_EQ(c.grid[k], k < GATE_COUNT ? k % GATE_CODES : 0) << k;
    EXPECT_EQ(c.play, 0);
    EXPECT_EQ(c.record, 1);
    EXPECT_EQ(c.duration, 0);
    EXPECT_EQ(c.laps, 5);
    EXPECT_EQ(c.skill, 2);

    minutes_option.value = 2.5; // 150 s of 1/128 s ticks
    activate(PAGE_NEW_RACE, 1);
    EXPECT_EQ(calls[1].duration, 19200);
}

TEST_F(RacePages, TheLineupRotatesAfterEachStart)
{
    for (choice_option& g : gate_choices) g.index = 0;
    gate_choices[19].index = 1; // "Human" on "Gate 20"
    gate_choices[39].index = 2; // a robot on "Gate 40" is pushed off the gates
    run_options.rotate_lineup = 1;
    activate(PAGE_NEW_RACE, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].grid[19], 1); // the first start uses gate 20
    EXPECT_EQ(gate_choices[20].index, 1);
    EXPECT_EQ(gate_choices[19].index, 0);
    EXPECT_EQ(gate_choices[0].index, 0); // slot 159's code
    activate(PAGE_NEW_RACE, 1);
    EXPECT_EQ(calls[1].grid[20], 1);
    EXPECT_EQ(calls[1].grid[40], 0); // the robot past "Gate 40" was dropped

    run_options.rotate_lineup = 0;
    activate(PAGE_NEW_RACE, 1);
    activate(PAGE_NEW_RACE, 1);
    EXPECT_EQ(calls[3].grid, calls[2].grid);
}

TEST_F(RacePages, DownFromTheLastGateStaysThere)
{
    menu_open(PAGE_NEW_RACE);
    menu_selection = 46;
    int32_t before = gate_choices[39].index;
    menu_key(KEY_DOWN);
    EXPECT_EQ(menu_selection, 46);
    EXPECT_EQ(gate_choices[39].index, before);
    menu_key(KEY_RIGHT);
    EXPECT_EQ(gate_choices[39].index, (before + 1) % GATE_CODES);
}

TEST_F(RacePages, TimeTrialStartsWithoutAGrid)
{
    robot_skill_option.index = 1;
    activate(PAGE_TIME_TRIAL, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].grid.empty());
    EXPECT_EQ(calls[0].play, 0);
    EXPECT_EQ(calls[0].record, 0);
    EXPECT_EQ(calls[0].duration, 0);
    EXPECT_EQ(calls[0].laps, 1000);
    EXPECT_EQ(calls[0].skill, 1);
    EXPECT_EQ(menu_page, PAGE_NONE);
}

// ---- Playback Race ----

struct Playback : RacePages {
    std::vector<std::string> names;
    std::vector<const char*> paths, labels;
    demo_list_set saved = demo_list;
    int32_t saved_page = demo_list_page;
    void make(int32_t count, const char* first = nullptr)
    {
        names.clear(), paths.clear(), labels.clear();
        names.reserve((size_t)count);
        for (int32_t i = 0; i < count; i++)
            names.push_back(i == 0 && first ? first : "demos/race" + std::to_string(i) + ".skdemo");
        for (const std::string& n : names) {
            paths.push_back(n.c_str());
            labels.push_back(n.c_str());
        }
        demo_list = {paths.data(), labels.data(), count};
        demo_list_page = 0;
        menu_playback_fill();
    }
    void TearDown() override
    {
        demo_list = saved;
        demo_list_page = saved_page;
        menu_playback_fill();
        RacePages::TearDown();
    }
};

TEST_F(Playback, RaceAgainstTakesTheFirstHumanGateOrSlotZero)
{
    make(3);
    playback_mode_option.index = 1;
    record_demo_option.index = 1;
    for (choice_option& g : gate_choices) g.index = 2;
    activate(PAGE_PLAYBACK, 3 + 2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].demo, "@demos/race2.skdemo");
    EXPECT_EQ(calls[0].grid[0], 1); // no "Human" gate
    EXPECT_EQ(calls[0].play, 1);
    EXPECT_EQ(calls[0].record, 1);
    EXPECT_EQ(calls[0].laps, 10);
    EXPECT_EQ(demo.demo_path, nullptr); // cleared after the reset

    gate_choices[7].index = 1;
    activate(PAGE_PLAYBACK, 3);
    EXPECT_EQ(calls[1].grid[7], 1);
    EXPECT_EQ(calls[1].grid[0], 0);

    playback_mode_option.index = 0; // "Playback Only": an all-zero grid, no recording
    activate(PAGE_PLAYBACK, 3);
    EXPECT_EQ(calls[2].grid, std::vector<int32_t>(RIDER_SLOTS, 0));
    EXPECT_EQ(calls[2].record, 0);
}

TEST_F(Playback, TheDefaultRecordingIsNeverRecordedOverWhilePlayed)
{
    make(2, "demos/default.skdemo");
    playback_mode_option.index = 1;
    record_demo_option.index = 1;
    activate(PAGE_PLAYBACK, 3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].record, 0);
    EXPECT_STREQ(con_ring.lines[0], "Can't record and play from same file - recording disabled");
}

TEST_F(Playback, NavigationSkipsEmptySlotsAndPagesStayInRange)
{
    make(23);
    menu_open(PAGE_PLAYBACK);
    menu_selection = 23;
    menu_key(KEY_ENTER);
    EXPECT_EQ(demo_list_page, 1);
    EXPECT_STREQ(demo_items[2].label, "demos/race22.skdemo");
    EXPECT_EQ(demo_items[3].label, nullptr);
    menu_key(KEY_UP); // from "Next Page" to the last filled slot
    EXPECT_EQ(menu_selection, 5);
    menu_key(KEY_DOWN);
    EXPECT_EQ(menu_selection, 23);
    menu_key(KEY_ENTER);
    EXPECT_EQ(demo_list_page, 1);

    make(0);
    menu_open(PAGE_PLAYBACK);
    menu_selection = 23;
    menu_key(KEY_UP); // an empty list page: up to "Prev Page"
    EXPECT_EQ(menu_selection, 2);
    menu_selection = 5;
    menu_key(KEY_ENTER); // nothing to play
    EXPECT_TRUE(calls.empty());
}

// ---- Points Series ----

struct Series : RacePages {
    std::vector<series> list;
    std::vector<std::vector<series_event>> events;
    std::vector<std::string> titles;
    series_state_set saved = series_state;
    int32_t saved_ints[4] = {selected_series, active_series, active_event, series_list_page};

    series& add(int32_t opponents, int32_t event_count)
    {
        titles.push_back("Series " + std::to_string(titles.size()));
        events.emplace_back((size_t)event_count);
        for (series_event& e : events.back()) {
            e = {};
            e.name = "Moto";
            e.minutes = 10;
            e.laps = 2;
            e.round_points[0] = 25; // every event closes a round
        }
        series s = {};
        s.title = nullptr;
        s.event_count = event_count;
        s.opponent_count = opponents;
        for (int32_t k = 0; k < opponents; k++) s.opponent_numbers[k] = 10 + k;
        list.push_back(s);
        return list.back();
    }
    void commit()
    {
        for (size_t i = 0; i < list.size(); i++) {
            list[i].title = titles[i].c_str();
            list[i].events = events[i].data();
        }
        series_state = {list.data(), (int32_t)list.size()};
        series_list_page = 0;
        menu_series_list_fill();
    }
    void TearDown() override
    {
        series_state = saved;
        selected_series = saved_ints[0], active_series = saved_ints[1], active_event = saved_ints[2];
        series_list_page = saved_ints[3];
        menu_series_list_fill();
        RacePages::TearDown();
    }
};

TEST_F(Series, ThreeSeriesHideBothPageButtons)
{
    for (int i = 0; i < 3; i++) add(3, 2);
    commit();
    menu_open(PAGE_SERIES_LIST);
    menu_key(KEY_DOWN); // over the hidden "Prev Page" to the first series
    EXPECT_EQ(menu_selection, 2);
    menu_key(KEY_DOWN);
    menu_key(KEY_DOWN);
    EXPECT_EQ(menu_selection, 4);
    menu_key(KEY_DOWN); // past the last series: stays there
    EXPECT_EQ(menu_selection, 4);
    menu_selection = 2;
    menu_key(KEY_UP);
    EXPECT_EQ(menu_selection, 0);
    menu_selection = 3;
    menu_key(KEY_ENTER);
    EXPECT_EQ(selected_series, 1);
    EXPECT_EQ(menu_page, PAGE_SERIES_EVENT);
}

TEST_F(Series, TheGridFollowsTheLastEventWorstFirst)
{
    series& s = add(3, 3);
    commit();
    // Opponents finished 2nd, 4th and 1st, the player 3rd.
    int32_t pos[4] = {1, 3, 0, 2};
    for (int j = 0; j < 4; j++) s.events[0].positions[j] = pos[j];
    int32_t grid[RIDER_SLOTS];
    menu_series_grid(&s, 1, grid);
    EXPECT_EQ(grid[6], 1011); // the opponent who finished last
    EXPECT_EQ(grid[8], 1);    // the player
    EXPECT_EQ(grid[10], 1010);
    EXPECT_EQ(grid[12], 1012); // the winner
    int32_t used = 0;
    for (int32_t g : grid) used += g != 0;
    EXPECT_EQ(used, 4);

    menu_series_grid(&s, 0, grid); // the first event: opponents in order, then the player
    EXPECT_EQ(grid[0], 1010);
    EXPECT_EQ(grid[2], 1012);
    EXPECT_EQ(grid[3], 1);
}

TEST_F(Series, AFieldPastTheGateOrderStaysWithinFortyPlaces)
{
    series& s = add(45, 2);
    commit();
    // Everyone ties on position 0: the lineup is the member order, the player last of all.
    int32_t grid[RIDER_SLOTS];
    menu_series_grid(&s, 1, grid);
    int32_t used = 0, player = 0;
    for (int32_t k = 0; k < RIDER_SLOTS; k++) {
        used += grid[k] != 0;
        player += grid[k] == 1;
        if (k >= 40) {
            EXPECT_EQ(grid[k], 0) << k;
        }
    }
    EXPECT_EQ(used, 40);
    EXPECT_EQ(player, 1);      // the player keeps a place on the grid
    EXPECT_EQ(grid[10], 1010); // the first of the lineup on the gate order's first place
}

TEST_F(Series, EnterNextEventOnceUntilItIsRecorded)
{
    series& s = add(2, 2);
    commit();
    track_option.count = 3;
    s.events[1].track = 2;
    s.events_done = 1;
    selected_series = 0;
    active_series = -1;
    activate(PAGE_SERIES_EVENT, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(active_series, 0);
    EXPECT_EQ(active_event, 1);
    EXPECT_EQ(track_option.index, 2);
    EXPECT_EQ(calls[0].duration, 10 * 60 * 128);
    EXPECT_EQ(calls[0].laps, 2);
    activate(PAGE_SERIES_EVENT, 1); // the same series again before the result is in
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(menu_page, PAGE_SERIES_EVENT);

    activate(PAGE_SERIES_EVENT, 2); // practice: started, not recorded
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(menu_page, PAGE_NONE);

    s.events_done = 2; // nothing left: the menus close, nothing starts
    active_series = -1;
    activate(PAGE_SERIES_EVENT, 1);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(menu_page, PAGE_NONE);
    EXPECT_EQ(active_series, -1);

    activate(PAGE_SERIES_EVENT, 3);
    EXPECT_EQ(s.events_done, 0);
    EXPECT_EQ(menu_page, PAGE_SERIES_EVENT);
}

TEST_F(Series, StandingsShowEightRoundsAWindowAsTheyStoodThen)
{
    series& s = add(2, 10);
    commit();
    // Ten one-moto rounds; 10, 6 and 3 points for ranks 1 to 3. Member 0 wins rounds 1-8, member 1
    // rounds 9 and 10; the player is always third.
    for (int32_t e = 0; e < 10; e++) {
        series_event& ev = s.events[e];
        ev.round_points[0] = 10, ev.round_points[1] = 6, ev.round_points[2] = 3;
        ev.round_ranks[0] = e < 8 ? 0 : 1;
        ev.round_ranks[1] = e < 8 ? 1 : 0;
        ev.round_ranks[2] = 2;
    }
    s.events_done = 10;
    standings_row rows[RIDER_SLOTS];
    int32_t rounds[8];
    EXPECT_EQ(menu_standings_window(&s, 0, rows, rounds), 8);
    EXPECT_EQ(rounds[7], 7);
    EXPECT_EQ(rows[0].member, 0);
    EXPECT_EQ(rows[0].total, 80);
    EXPECT_EQ(rows[1].total, 48);
    EXPECT_EQ(rows[2].member, 2);
    EXPECT_EQ(menu_standings_window(&s, 1, rows, rounds), 2); // rounds 9 and 10 under their own header
    EXPECT_EQ(rounds[0], 8);
    EXPECT_EQ(rows[0].total, 92);
    EXPECT_EQ(rows[1].total, 68);
    EXPECT_EQ(rows[0].last_rank, 1);
    EXPECT_EQ(menu_standings_window(&s, 2, rows, rounds), 0);

    s.events_done = 9; // round 10 not run yet: it counts nothing
    menu_standings_window(&s, 1, rows, rounds);
    EXPECT_EQ(rows[0].total, 86);
}

TEST_F(Series, EqualTotalsSortByTheBetterLastRank)
{
    standings_row rows[3] = {{0, 10, 2}, {1, 12, 1}, {2, 10, 0}};
    util_heapsort(rows, 3, sizeof rows[0], menu_standings_cmp);
    EXPECT_EQ(rows[0].member, 1);
    EXPECT_EQ(rows[1].member, 2);
    EXPECT_EQ(rows[2].member, 0);
}

} // namespace
