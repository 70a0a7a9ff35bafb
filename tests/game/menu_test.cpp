// The dispatcher: navigation, the page-change guard, main's order of Escape, capture and chat, the
// exit screen and the list chooser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings.h"
#include "game/menu.h"
#include "game/main_pending.h"
#include "race/race_gates.h"
#include "race/series.h"
#include "game/game_main.h"
#include "menu_keys_fixture.h"
#include "platform/vexa.h"

namespace {

// Presses go through main's own routing, one simulation step at a time, as a player's would.
struct Menus : menu_keys_fixture {
    vexa_window* w = nullptr;
    vexa_window* saved_window = window;
    int32_t saved_view = main_loop.view_mode;
    void SetUp() override
    {
        menu_keys_fixture::SetUp();
        w = vexa_window_open("menu test", 64, 64, 0);
        ASSERT_NE(w, nullptr);
        window = w;
        main_loop.view_mode = VIEW_TITLE;
    }
    void TearDown() override
    {
        int32_t c, d;
        while (w && vexa_get_event(w, &c, &d)) {}
        window = saved_window;
        vexa_window_close(w);
        main_loop.view_mode = saved_view;
        menu_keys_fixture::TearDown();
    }
    // One frame: the guard cleared as the loop clears it, then each step takes its presses.
    void frame(std::initializer_list<std::vector<int32_t>> steps)
    {
        page_changed = 0;
        for (const std::vector<int32_t>& keys : steps) {
            for (int32_t k : keys) {
                vexa_event_push_now(w, k, 1);
                vexa_event_push_now(w, k, 0);
            }
            main_step(0, 1);
        }
    }
    void press(int32_t key) { frame({{key}}); }
};

TEST_F(Menus, SelectionStopsAtBothEndsOfEveryPage)
{
    for (int32_t page : {PAGE_MAIN, PAGE_NEW_RACE, PAGE_CHOOSER, PAGE_PLAYBACK, PAGE_SERIES_EVENT, PAGE_TIME_TRIAL}) {
        menu_open(page);
        menu_key(KEY_UP);
        EXPECT_EQ(menu_selection, 0) << page;
        for (int32_t i = 0; i < 60; i++) menu_key(KEY_DOWN);
        EXPECT_EQ(menu_selection, menu_item_count(page) - 1) << page;
        EXPECT_EQ(menu_page, page);
    }
}

TEST_F(Menus, APressThatChangesThePageSwallowsTheRestOfTheFrame)
{
    menu_open(PAGE_MAIN);
    menu_selection = 5; // "Bike Setup"
    // Enter opens Bike Setup; the space typed with it in the same step must not reach the new page,
    // nor a press of a later step of that frame.
    frame({{KEY_ENTER, ' '}, {KEY_ENTER}});
    EXPECT_EQ(menu_page, PAGE_BIKE_SETUP);
    EXPECT_EQ(page_changed, 1);
    press(KEY_ENTER); // the next frame: keys reach the page again
    EXPECT_EQ(menu_page, PAGE_MAIN);
    // Two Enters in one step open "New Race" and stop there, on its first item.
    frame({{KEY_ENTER, KEY_ENTER}});
    EXPECT_EQ(menu_page, PAGE_NEW_RACE);
    EXPECT_EQ(menu_selection, 0);
}

TEST_F(Menus, QuitSetsTheGuardItself)
{
    menu_open(PAGE_MAIN);
    menu_selection = 8;
    page_changed = 0;
    menu_key(KEY_ENTER);
    EXPECT_EQ(menu_page, PAGE_EXIT);
    EXPECT_EQ(page_changed, 1);
    menu_key('x'); // a key that came with it does not end the game
    EXPECT_EQ(quit_flag, 0);
}

TEST_F(Menus, EscapeOpensAndClosesCaptureComesFirst)
{
    press(KEY_ESC);
    EXPECT_EQ(menu_page, PAGE_MAIN);
    EXPECT_EQ(menu_selection, 0);
    press(KEY_DOWN);
    menu_open(PAGE_CHOOSER);
    menu_selection = 3;
    press(KEY_ESC); // Escape never steps back to the calling page
    EXPECT_EQ(menu_page, PAGE_NONE);
    EXPECT_EQ(menu_selection, 0);

    control_binding binding = {};
    menu_open(PAGE_MAIN);
    capture_binding = &binding;
    press(KEY_ESC); // a press while capturing belongs to the capture (Escape cancels it), not to the page
    EXPECT_EQ(menu_page, PAGE_MAIN);
    EXPECT_EQ(capture_binding, nullptr);
    capture_binding = nullptr;
}

TEST_F(Menus, TheExitScreenQuitsOnAnyKeyButEscape)
{
    for (int32_t key : {(int32_t)'a', (int32_t)KEY_ENTER, (int32_t)KEY_CLICK, (int32_t)VEXA_CLOSE_REQUEST}) {
        menu_open(PAGE_EXIT);
        quit_flag = 0;
        press(key);
        EXPECT_EQ(quit_flag, 1) << key;
    }
    menu_open(PAGE_EXIT);
    quit_flag = 0;
    press(KEY_ESC);
    EXPECT_EQ(quit_flag, 0);
    EXPECT_EQ(menu_page, PAGE_NONE);
    // The window's close request on any other page, or with none open, quits nothing.
    for (int32_t page : {PAGE_NONE, PAGE_MAIN, PAGE_NEW_RACE, PAGE_TIME_TRIAL}) {
        menu_open(page);
        press(VEXA_CLOSE_REQUEST);
        EXPECT_EQ(quit_flag, 0) << page;
        EXPECT_EQ(menu_page, page);
    }
}

TEST_F(Menus, UnknownPagesDrawNothingAndTakeNoKeys)
{
    for (int32_t page : {-1, 14, 15, 17, 19, 1000}) {
        menu_page = page;
        menu_selection = 0;
        menu_key(KEY_DOWN);
        EXPECT_EQ(menu_selection, 0) << page;
        EXPECT_EQ(menu_page, page);
    }
}

// ---- the list chooser ----

struct Chooser : Menus {
    std::vector<std::string> names;
    std::vector<const char*> texts;
    choice_option choice = {"Track", nullptr, 0, 0, UI_RECT_NONE};
    ~Chooser() override { chooser_target = nullptr; }
    void make(int32_t count)
    {
        names.clear();
        texts.clear();
        for (int32_t i = 0; i < count; i++) names.push_back("track " + std::to_string(i));
        for (const std::string& n : names) texts.push_back(n.c_str());
        choice.texts = texts.data();
        choice.count = count;
        choice.index = 0;
        menu_open(PAGE_NEW_RACE);
        menu_selection = 2;
        menu_open_chooser(&choice, "Choose Track");
    }
    int32_t filled_slots()
    {
        int32_t n = 0;
        for (const menu_button& b : chooser_items) n += b.label != nullptr;
        return n;
    }
};

TEST_F(Chooser, FortyFiveEntriesOnThreePages)
{
    make(45);
    EXPECT_EQ(menu_page, PAGE_CHOOSER);
    EXPECT_EQ(chooser_return_page, PAGE_NEW_RACE);
    EXPECT_EQ(filled_slots(), 20);
    menu_selection = 22;
    menu_key(KEY_ENTER);
    EXPECT_EQ(chooser_page, 1);
    EXPECT_EQ(menu_selection, 22); // the selection stays
    menu_key(KEY_ENTER);
    EXPECT_EQ(chooser_page, 2);
    EXPECT_EQ(filled_slots(), 5);
    EXPECT_STREQ(chooser_items[4].label, "track 44");
    menu_key(KEY_ENTER);
    EXPECT_EQ(chooser_page, 2); // "Next Page" on the last page stays there
    menu_key(KEY_UP);           // from "Next Page" over the empty slots to the fifth entry
    EXPECT_EQ(menu_selection, 6);
    menu_key(KEY_DOWN);
    EXPECT_EQ(menu_selection, 22);
    menu_selection = 1;
    menu_key(KEY_ENTER);
    menu_key(KEY_ENTER);
    menu_key(KEY_ENTER);
    EXPECT_EQ(chooser_page, 0);
}

TEST_F(Chooser, TwentyEntriesFillOnePage)
{
    make(20);
    EXPECT_EQ(filled_slots(), 20);
    for (int32_t sel : {1, 22}) {
        menu_selection = sel;
        menu_key(KEY_ENTER);
        EXPECT_EQ(chooser_page, 0);
        EXPECT_EQ(filled_slots(), 20);
    }
    menu_selection = 21;
    menu_key(KEY_DOWN);
    EXPECT_EQ(menu_selection, 22); // nothing to skip
}

TEST_F(Chooser, ASlotChoosesAndReturnsWithTheFirstItemSelected)
{
    make(45);
    menu_selection = 22;
    menu_key(KEY_ENTER);
    menu_selection = 5; // slot 3 of list page 1
    menu_key(KEY_ENTER);
    EXPECT_EQ(choice.index, 23);
    EXPECT_EQ(menu_page, PAGE_NEW_RACE);
    EXPECT_EQ(menu_selection, 0);

    make(45);
    menu_selection = 0;
    choice.index = 7;
    menu_key(KEY_ENTER); // Cancel
    EXPECT_EQ(choice.index, 7);
    EXPECT_EQ(menu_page, PAGE_NEW_RACE);
}

TEST_F(Chooser, AnEmptyListLeavesOnlyTheButtons)
{
    make(0);
    EXPECT_EQ(filled_slots(), 0);
    menu_selection = 1;
    menu_key(KEY_DOWN); // over all twenty empty slots
    EXPECT_EQ(menu_selection, 22);
    menu_key(KEY_UP);
    EXPECT_EQ(menu_selection, 1);
    menu_selection = 22;
    menu_key(KEY_ENTER);
    EXPECT_EQ(chooser_page, 0);
    EXPECT_EQ(choice.index, 0);
    EXPECT_EQ(menu_page, PAGE_CHOOSER);
}

TEST_F(Chooser, TheTrackItemOpensItOnlyWithActivationKeys)
{
    make(3);
    menu_open(PAGE_NEW_RACE);
    menu_selection = 2;
    track_option = choice;
    menu_key(KEY_RIGHT);
    EXPECT_EQ(track_option.index, 1);
    EXPECT_EQ(menu_page, PAGE_NEW_RACE);
    menu_key(' ');
    EXPECT_EQ(menu_page, PAGE_CHOOSER);
    EXPECT_EQ(chooser_target, &track_option);
    EXPECT_EQ(chooser_page, 0); // always the first list page, whatever the choice
    EXPECT_STREQ(chooser_title, "Choose Track");
}

TEST_F(Chooser, HoverSelectsFilledSlotsOnlyAndOnlyWhenTheMouseMoved)
{
    make(5);
    // Rectangles as a draw would leave them: slot k one row of 20 px below the previous one.
    for (int32_t k = 0; k < 20; k++)
        if (chooser_items[k].label) chooser_items[k].rect = {10, 100 + 20 * k, 600, 119 + 20 * k};
    menu_selection = 0;
    mouse_position[0] = 50, mouse_position[1] = 110 + 20 * 2; // slot 2
    menu_hover();
    EXPECT_EQ(menu_selection, 4);
    menu_selection = 0;
    menu_hover(); // the pointer has not moved: the keyboard's selection stays
    EXPECT_EQ(menu_selection, 0);
    mouse_position[1] = 110 + 20 * 8; // where slot 8 would be: empty
    menu_hover();
    EXPECT_EQ(menu_selection, 0);
    control_binding binding = {};
    capture_binding = &binding;
    mouse_position[1] = 110;
    menu_hover(); // no hover while a binding is captured
    EXPECT_EQ(menu_selection, 0);
}

} // namespace
