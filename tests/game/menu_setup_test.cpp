// The set-up pages driven by their keys: what each item changes on the bike the player rides (and
// that nothing reaches a bike the player does not ride), the stability and graphics presets, the
// bike choice and its skins, the values shown beside the suspension sliders and the control rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_fixture.h"
#include "bike/bike_model.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "race/bike_setup.h"
#include "game/binding.h"
#include "game/cfg.h"
#include "game/game_main.h"
#include "game/menu.h"
#include "game/track_list.h"
#include "menu_keys_fixture.h"
#include "race/net_client.h"
#include "settings_guard.h"

namespace {

// Checks the set-up, controls and graphics pages by choosing a page and item, sending one key to
// menu_key and reading back what it changed: the setting, the ridden bike, the open page or the
// flag that tells the server. Tests on SetupPages have a real bike in slot 0, so they can follow a
// value from the setting into the bike; those on SetupKeys need just the menu's keys. The state
// involved is global, so the fixtures and some tests save it first and put it back. Table tests
// take fresh defaults for a row where its expected value is one step from the default.
const int32_t menu_key_codes[MENU_KEY_COUNT] = {KEY_UP,  KEY_DOWN,  KEY_LEFT,  KEY_RIGHT,  KEY_ENTER, KEY_KP_ENTER,
                                                KEY_ESC, KEY_PAUSE, KEY_CLICK, KEY_RCLICK, KEY_PGUP,  KEY_PGDN};

// A real bike in slot 0, viewed; the menus' keys; every setting and the slots put back afterwards.
class SetupPages : public BikeWorld {
protected:
    settings_test::settings_guard guard;
    // These initialisers run when the fixture is constructed, before SetUp touches the globals, so
    // they hold the values from before the test. The key table is an array, which cannot be
    // initialised from another array, so SetUp copies it instead.
    net_client_state saved_net = net_client;
    int32_t saved_keys[MENU_KEY_COUNT];
    int32_t saved_viewed = viewed_rider, saved_kind = rider_kinds[0], saved_roost = roost_frequency;
    bike* saved_slot = bike_slots[0];
    bike* b = nullptr;

    void SetUp() override
    {
        BikeWorld::SetUp();
        memcpy(saved_keys, menu_keys, sizeof saved_keys);
        // The table is copied as one block, so entry i becomes menu_keys[i]. The order of
        // menu_key_codes must therefore follow the indices of menu_keys.
        memcpy(menu_keys, menu_key_codes, sizeof menu_keys);
        b = bike_create("tern250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        // A failure here leaves SetUp and skips the test body, but TearDown still runs. That is
        // why TearDown tests b before destroying it.
        ASSERT_TRUE(b);
        cfg_apply_bike_setup(b); // the race reset's set-up
        bike_slots[0] = b;
        rider_kinds[0] = RIDER_LOCAL;
        viewed_rider = 0;
        // Cleared so that a 1 seen later was set by the test's own key press.
        net_client.client_info_changed = 0;
        net_client.server_no_arcade = 0;
        menu_page = PAGE_NONE;
        menu_selection = 0;
        page_changed = 0;
        capture_binding = nullptr;
    }
    void TearDown() override
    {
        // The slot gets its old pointer back before the bike is destroyed, so bike_slots[0] never
        // refers to a dead bike. The bike is destroyed through b and not through the slot, because
        // a test may have emptied the slot.
        bike_slots[0] = saved_slot;
        rider_kinds[0] = saved_kind;
        viewed_rider = saved_viewed;
        roost_frequency = saved_roost;
        if (b) bike_destroy(b);
        net_client = saved_net;
        memcpy(menu_keys, saved_keys, sizeof menu_keys);
        menu_page = PAGE_NONE;
        menu_selection = 0;
        capture_binding = nullptr;
        BikeWorld::TearDown();
    }
    // The page opened on the item, then the key given to it.
    void press(int32_t page, int32_t item, int32_t key)
    {
        // Page and selection are set again for each press, so it does not matter where the
        // previous key led. A test that wants to see the result of a key must read menu_page
        // before the next press.
        menu_page = page;
        menu_selection = item;
        menu_key(key);
    }
};

// One row of the table below: the item and key to press, and how to read the result from the bike
// itself. Reading the bike and not the setting is what shows that the change got through; integer
// results are widened to double so that one type serves every row.
struct live_row {
    const char* what;
    int32_t page, item, key;
    std::function<double(const bike*)> bike_value;
    double expected; // what the bike holds afterwards
};

// Each item's key changes the setting and, at once, the ridden bike (from the defaults, in the
// bike's units); the same key with a robot on the viewed slot changes the setting alone.
TEST_F(SetupPages, EachItemReachesTheRiddenBikeAtOnce)
{
    const bike_model& m = b->model;
    const double deg = M_PI / 180;
    // Expected values are one step from the defaults, in the bike's units. 19 MPH is 19 * 22 / 15
    // = 27.87 feet per second, and the 34 degree limit is about 0.593 radians. Fork compression
    // one step up is 1.01 times the model's base, and the fork spring lies 0.51 of the way through
    // its range. The final drive is rear teeth over front teeth, so a larger countershaft sprocket
    // lowers it. Choices wrap: "right" on the last entry gives 0.
    const live_row rows[] = {
        {"Auto Clutch RPMs", PAGE_BIKE_SETUP, 11, KEY_LEFT, [](const bike* x) { return x->auto_clutch_rpm; }, 4900},
        {"Braking Torque (Front)", PAGE_BIKE_SETUP, 12, KEY_LEFT, [](const bike* x) { return x->front_brake_torque; },
         240},
        {"Braking Torque (Rear)", PAGE_BIKE_SETUP, 13, KEY_LEFT, [](const bike* x) { return x->rear_brake_torque; },
         240},
        {"Max Dab Speed (MPH)", PAGE_BIKE_SETUP, 14, KEY_LEFT, [](const bike* x) { return x->max_dab_speed; },
         19 * 22.0 / 15},
        {"Arcade Physics", PAGE_BIKE_SETUP, 15, KEY_RIGHT, [](const bike* x) { return bike_arcade(x); }, 0},
        {"Front Brake", PAGE_BIKE_SETUP, 16, KEY_RIGHT, [](const bike* x) { return bike_front_antilock(x); }, 0},
        {"Rear Brake", PAGE_BIKE_SETUP, 17, KEY_RIGHT, [](const bike* x) { return bike_rear_antilock(x); }, 1},
        {"Stop Wheelies Yes", PAGE_BIKE_SETUP, 18, KEY_RIGHT, [](const bike* x) { return bike_stop_wheelies(x); }, 3},
        {"Stop Wheelies Front Only", PAGE_BIKE_SETUP, 18, KEY_LEFT, [](const bike* x) { return bike_stop_wheelies(x); },
         2},
        {"Automatic Shifting", PAGE_BIKE_SETUP, 19, KEY_LEFT, [](const bike* x) { return bike_auto_shift(x); }, 0},
        {"Dab When Stopped", PAGE_BIKE_SETUP, 20, KEY_RIGHT, [](const bike* x) { return bike_dab_when_stopped(x); }, 0},
        {"Leveling", PAGE_STABILITY, 1, KEY_RIGHT, [](const bike* x) { return x->leveling; }, 21},
        {"Roll Damping", PAGE_STABILITY, 2, KEY_LEFT, [](const bike* x) { return x->roll_damping; }, 79},
        {"Roll Limit Angle", PAGE_STABILITY, 3, KEY_LEFT, [](const bike* x) { return x->roll_limit_angle; },
         (float)(34 * deg)},
        {"Roll Limit Factor", PAGE_STABILITY, 4, KEY_LEFT, [](const bike* x) { return x->roll_limit_factor; }, 31},
        {"Steering Damping", PAGE_STABILITY, 5, KEY_RIGHT, [](const bike* x) { return x->steering_damping; }, 46},
        {"Steering Strength", PAGE_STABILITY, 6, KEY_RIGHT, [](const bike* x) { return x->steering_strength; }, 76},
        {"Max Steering Force", PAGE_STABILITY, 7, KEY_RIGHT, [](const bike* x) { return x->max_steering_force; }, 405},
        {"Direct Steering", PAGE_STABILITY, 8, KEY_RIGHT, [](const bike* x) { return x->direct_steering; }, 0.125},
        {"Slow Damping Speed", PAGE_STABILITY, 9, KEY_RIGHT, [](const bike* x) { return x->slow_damping_speed; }, 41},
        {"Slow Damping Factor", PAGE_STABILITY, 10, KEY_RIGHT, [](const bike* x) { return x->slow_damping_factor; },
         2.25},
        {"Landing Damping Falloff", PAGE_STABILITY, 11, KEY_LEFT,
         [](const bike* x) { return x->landing_damping_falloff; }, 0.1875},
        {"Landing Damping Factor", PAGE_STABILITY, 12, KEY_RIGHT,
         [](const bike* x) { return x->landing_damping_factor; }, 2.25},
        {"Fork Compression Damping", PAGE_SUSPENSION, 1, KEY_RIGHT, [](const bike* x) { return x->fork_compression; },
         1.01 * m.fork_compression_base},
        {"Fork Spring Rate", PAGE_SUSPENSION, 3, KEY_RIGHT, [](const bike* x) { return x->fork_spring; },
         m.fork_spring_range[0] + (m.fork_spring_range[1] - m.fork_spring_range[0]) * 0.51},
        {"Shock Rebound Damping", PAGE_SUSPENSION, 7, KEY_LEFT, [](const bike* x) { return x->shock_rebound; },
         0.99 * m.shock_rebound_base},
        {"Countershaft Sprocket", PAGE_SUSPENSION, 10, KEY_RIGHT, [](const bike* x) { return x->final_drive; },
         bike_model_rear_teeth(&m) / (bike_model_front_teeth(&m) + 1)},
        {"Rear Sprocket", PAGE_SUSPENSION, 11, KEY_LEFT, [](const bike* x) { return x->final_drive; },
         (bike_model_rear_teeth(&m) - 1) / bike_model_front_teeth(&m)},
        {"Rider Forward Damping", PAGE_SUSPENSION, 15, KEY_RIGHT,
         [](const bike* x) { return x->rider_forward_damping; }, 0.51},
    };
    for (const live_row& r : rows) {
        SCOPED_TRACE(r.what);
        // The robot pass comes first and must leave the bike alone; the local pass then shows that
        // the same key does reach it, so the first result cannot come from a key that does
        // nothing.
        for (int32_t kind : {RIDER_ROBOT, RIDER_LOCAL}) {
            settings_test::settings_guard defaults; // each row from the defaults
            rider_kinds[0] = RIDER_LOCAL;
            // The guard resets the settings but not the bike, which still carries the change from
            // the previous row. Applying the set-up again brings it back to the defaults before
            // its value is read.
            cfg_apply_bike_setup(b);
            const double before = r.bike_value(b);
            rider_kinds[0] = kind;
            press(r.page, r.item, r.key);
            // The robot's value must match exactly, since nothing may be written. The local value
            // is compared with a tolerance that grows with its size, about 0.049 for 4900 and
            // 0.00001 for 0, because the bike holds some of these as floats.
            if (kind == RIDER_ROBOT)
                EXPECT_EQ(r.bike_value(b), before) << "a robot's bike keeps its set-up";
            else
                EXPECT_NEAR(r.bike_value(b), r.expected, 1e-5 * (1 + std::fabs(r.expected)));
        }
    }
}

TEST_F(SetupPages, ArcadeStaysOffWhileTheServerForbidsIt)
{
    arcade_option.index = 0;
    net_client.server_no_arcade = 1;
    press(PAGE_BIKE_SETUP, 15, KEY_RIGHT);
    EXPECT_EQ(arcade_option.index, 1); // stored as the player chose
    EXPECT_EQ(bike_arcade(b), 0);
    // Lifting the ban does not by itself touch the bike; the stored choice reaches it with the
    // next key on the item. Two presses of Enter go round the two entries and end on Yes again,
    // this time applied.
    net_client.server_no_arcade = 0;
    press(PAGE_BIKE_SETUP, 15, KEY_ENTER); // Yes -> No
    press(PAGE_BIKE_SETUP, 15, KEY_ENTER); // No -> Yes
    EXPECT_EQ(bike_arcade(b), 1);
}

TEST_F(SetupPages, WithoutARaceChangesAreStoredOnly)
{
    // No race (the start-up's empty slots of kind 1), an empty slot of kind 0, no slot viewed at all.
    struct state {
        int32_t viewed, kind;
    };
    // The last state views RIDER_SLOTS, one past the last slot index, so the menu must check the
    // index before it reads the slot or its kind.
    for (state st : {state{0, RIDER_FRAMES}, state{0, RIDER_LOCAL}, state{RIDER_SLOTS, RIDER_LOCAL}}) {
        settings_test::settings_guard defaults;
        bike_slots[0] = nullptr;
        viewed_rider = st.viewed;
        rider_kinds[0] = st.kind;
        // Each item from 10 on gets one "left" with no bike to write to. The checks below sample
        // the three pages: the settings must have moved although nothing could be applied.
        for (int32_t item = 10; item <= 23; item++) press(PAGE_BIKE_SETUP, item, KEY_LEFT);
        for (int32_t item = 1; item <= 12; item++) press(PAGE_STABILITY, item, KEY_LEFT);
        for (int32_t item = 1; item <= 16; item++) press(PAGE_SUSPENSION, item, KEY_LEFT);
        EXPECT_EQ(max_dab_speed_option.value, 19);
        EXPECT_EQ(stability_option.value, 99);
        EXPECT_EQ(lean_indicator_option.index, 0);
        // 0.33f widened to double is not the same number as 0.33, so the exact comparison needs
        // the cast.
        EXPECT_EQ(rider_mass_distribution_option.value, (double)0.33f); // at its minimum already
    }
    bike_slots[0] = b;
    viewed_rider = 0;
}

TEST_F(SetupPages, StabilityAppliesItsPresetOnlyWhenItsWholePartChanges)
{
    // "*" opens the advanced page on its first item, the value unchanged.
    press(PAGE_BIKE_SETUP, 10, '*');
    EXPECT_EQ(menu_page, PAGE_STABILITY);
    EXPECT_EQ(menu_selection, 0);
    EXPECT_EQ(stability_option.value, 100);

    // At 100 "right" changes nothing: no preset, so a hand-set value stays, but the set-up is applied.
    roll_damping_option.value = 55;
    press(PAGE_BIKE_SETUP, 10, KEY_RIGHT);
    EXPECT_EQ(stability_option.value, 100);
    EXPECT_EQ(roll_damping_option.value, 55);
    EXPECT_EQ(b->roll_damping, 55.0f);

    // 100 -> 99: level 4.95 of the table, applied to the settings and then to the bike.
    press(PAGE_BIKE_SETUP, 10, KEY_LEFT);
    EXPECT_EQ(stability_option.value, 99);
    // Level 4.95 lies 0.95 of the way from 75 to 80, which gives 79.75. The hand-set 55 is lost
    // here, as the preset writes over the slider.
    EXPECT_NEAR(roll_damping_option.value, 75 + 5 * 0.95, 1e-4);
    EXPECT_NEAR(direct_steering_option.value, 0.05, 1e-4);
    EXPECT_NEAR(b->roll_damping, 75 + 5 * 0.95, 1e-4);
    EXPECT_NEAR(b->direct_steering, 0.05, 1e-4);

    // The advanced sliders never move "Stability".
    press(PAGE_STABILITY, 2, KEY_LEFT);
    EXPECT_EQ(stability_option.value, 99);
}

TEST_F(SetupPages, ANewBikeTakesItsOwnSkinListAndTellsTheServer)
{
    // One picture for each of two bikes; the part of the name before the dash decides which bike's
    // list it joins. The pictures have to exist before the file system is reset and the lists are
    // built, or the lists would not contain them.
    picture("tern125-blue.png");
    picture("tern250-green.png");
    vfs_reset_for_tests();
    skin_lists_build_all();
    ASSERT_EQ(skin_options.bike_texture.count, 2); // "default", tern250-green
    // Selects the green skin so that the return to "default" can be seen. Both bikes have a list
    // of two entries, so index 1 would still be in range after the change and the count alone
    // would not show a rebuild.
    skin_options.bike_texture.index = 1;
    bike_option.index = 12; // "swift250f_se(2006)"
    press(PAGE_BIKE_SETUP, 3, KEY_RIGHT);
    EXPECT_STREQ(bike_option.texts[bike_option.index], "tern125");
    ASSERT_EQ(skin_options.bike_texture.count, 2);
    EXPECT_EQ(skin_options.bike_texture.index, 0);
    EXPECT_STREQ(skin_options.bike_texture.texts[1], "blue");
    EXPECT_EQ(net_client.client_info_changed, 1);
    EXPECT_STREQ(bike_model_name(b), "tern250(2009)"); // the ridden bike stays until the next race

    // A key that leaves the bike as it is rebuilds nothing and tells nobody.
    net_client.client_info_changed = 0;
    skin_options.bike_texture.index = 1;
    press(PAGE_BIKE_SETUP, 3, 0x1099); // no key of any widget
    EXPECT_EQ(skin_options.bike_texture.index, 1);
    EXPECT_EQ(net_client.client_info_changed, 0);
}

TEST_F(SetupPages, SkinItemsOpenTheChooserOrStepAndNameAndNumberTellTheServer)
{
    struct row {
        int32_t item;
        choice_option* choice;
        const char* title;
    };
    const row rows[] = {
        {6, &skin_options.rider_texture, "Choose Riding Gear"},
        {7, &skin_options.head_texture, "Choose Helmet"},
        {8, &skin_options.bike_texture, "Choose Bike Graphics"},
        {9, &skin_options.wheel_texture, "Choose Wheel Graphics"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.title);
        // The casts give the braced list a single element type; without them its type could not be
        // deduced, as ' ' is a char.
        for (int32_t key : {(int32_t)KEY_ENTER, (int32_t)KEY_KP_ENTER, (int32_t)' '}) {
            net_client.client_info_changed = 0;
            press(PAGE_BIKE_SETUP, r.item, key);
            EXPECT_EQ(menu_page, PAGE_CHOOSER);
            EXPECT_EQ(chooser_target, r.choice);
            EXPECT_STREQ(chooser_title, r.title);
            EXPECT_EQ(chooser_return_page, PAGE_BIKE_SETUP);
            // The flag is set as soon as the chooser opens, before anything has been picked.
            EXPECT_EQ(net_client.client_info_changed, 1);
        }
        net_client.client_info_changed = 0;
        // Unlike the bike item, which stays silent when the bike is unchanged, a skin item sets
        // the flag even when the step leaves it on the same entry.
        press(PAGE_BIKE_SETUP, r.item, KEY_RIGHT); // steps in place (one entry: stays on it)
        EXPECT_EQ(menu_page, PAGE_BIKE_SETUP);
        EXPECT_EQ(net_client.client_info_changed, 1);
    }
    // TearDown does not put chooser_target back, so it is cleared here for the tests that follow.
    chooser_target = nullptr;

    // One of these items edits the name and the other the number. A letter goes into both, so the
    // number is not limited to digits.
    for (int32_t item : {4, 5}) {
        net_client.client_info_changed = 0;
        press(PAGE_BIKE_SETUP, item, 'Z');
        EXPECT_EQ(net_client.client_info_changed, 1);
    }
    EXPECT_NE(strchr(rider_name_option.buffer, 'Z'), nullptr);
    EXPECT_NE(strchr(rider_number_option.buffer, 'Z'), nullptr);
}

TEST_F(SetupPages, ButtonsLeadToTheirPages)
{
    struct row {
        int32_t page, item, target;
    };
    const row rows[] = {
        {PAGE_BIKE_SETUP, 0, PAGE_MAIN},
        {PAGE_BIKE_SETUP, 1, PAGE_SUSPENSION},
        {PAGE_BIKE_SETUP, 2, PAGE_STABILITY},
        {PAGE_SUSPENSION, 0, PAGE_BIKE_SETUP},
        {PAGE_STABILITY, 0, PAGE_BIKE_SETUP},
        {PAGE_CONTROLS, 0, PAGE_MAIN},
        {PAGE_GRAPHICS, 0, PAGE_MAIN},
        {PAGE_GRAPHICS, 1, PAGE_ADVANCED_GRAPHICS},
        {PAGE_ADVANCED_GRAPHICS, 0, PAGE_GRAPHICS},
    };
    for (const row& r : rows) {
        press(r.page, r.item, KEY_ENTER);
        EXPECT_EQ(menu_page, r.target) << r.page << " item " << r.item;
        // The rows for items 1 and 2 carry the proof here: their selection has to be reset to 0,
        // whereas the others start there.
        EXPECT_EQ(menu_selection, 0);
    }
}

TEST_F(SetupPages, SuspensionSlidersShowTheModelsPhysicalValues)
{
    const bike_model* m = bike_model_find("tern250(2009)");
    ASSERT_TRUE(m);
    // The fork spring at 100 percent becomes the fraction 1.0 below; the sliders left at their
    // default of 50 become 0.5. Sprocket sliders count teeth added to the model's own, so -2 shows
    // two fewer.
    fork_spring_rate_adjustment_option.value = 100;
    front_sprocket_adjustment_option.value = -2;
    struct row {
        number_option* slider;
        std::string text;
    };
    char expect[64];
    // All rows share one buffer. The comma expression formats into it and then yields it, and the
    // std::string copies the text at once, so the next row may overwrite it. An empty text marks a
    // slider that has no physical value to show.
    const row rows[] = {
        {&fork_spring_rate_adjustment_option,
         (snprintf(expect, sizeof expect, "%.3f kg/mm", bike_model_fork_spring_shown(m, 1.0f)), expect)},
        {&fork_preload_adjustment_option,
         (snprintf(expect, sizeof expect, "%.2f mm", bike_model_fork_preload_shown(m, 0.5f)), expect)},
        {&fork_oil_level_adjustment_option,
         (snprintf(expect, sizeof expect, "%.2f mm", bike_model_fork_oil_shown(m, 0.5f)), expect)},
        {&shock_spring_rate_adjustment_option,
         (snprintf(expect, sizeof expect, "%.2f kg/mm", bike_model_shock_spring_shown(m, 0.5f)), expect)},
        {&shock_preload_adjustment_option,
         (snprintf(expect, sizeof expect, "%.2f mm", bike_model_shock_preload_shown(m, 0.5f)), expect)},
        {&front_sprocket_adjustment_option,
         (snprintf(expect, sizeof expect, "%.2f teeth", bike_model_front_teeth(m) - 2), expect)},
        {&rear_sprocket_adjustment_option,
         (snprintf(expect, sizeof expect, "%.2f teeth", bike_model_rear_teeth(m)), expect)},
        {&fork_compression_adjustment_option, ""},
        {&rider_mass_distribution_option, ""},
    };
    for (const row& r : rows) {
        char text[64];
        EXPECT_EQ(menu_suspension_value_text(r.slider, m, text, sizeof text), r.text.empty() ? 0 : 1)
            << r.slider->label;
        // The buffer starts uninitialised, so this also requires the function to write an empty
        // string when it returns 0.
        EXPECT_EQ(text, r.text) << r.slider->label;
        EXPECT_EQ(menu_suspension_value_text(r.slider, nullptr, text, sizeof text), 0); // no model of that name
    }
    EXPECT_EQ(bike_model_find("no such bike"), nullptr);
}

// ---- Customize Controls and the graphics pages ----

struct SetupKeys : menu_keys_fixture {};

TEST_F(SetupKeys, ABindingRowCapturesOnEnterOrAClickInsideItOnly)
{
    for (int32_t row = 1; row <= 20; row++) {
        // Item 0 of the page is its back button, so item n belongs to binding n - 1.
        control_binding* binding = &control_bindings[row - 1];
        binding->rect = {100, 10 * row, 400, 10 * row + 9};
        struct press {
            int32_t key, mouse_x, mouse_y;
            bool captures;
        };
        // For row 3 the rectangle spans x 100 to 400 and y 30 to 39. The click at (200, 35) is
        // inside, (50, 35) is left of it and (200, 60) is below it. The two Enter keys capture
        // with the pointer at (0, 0), so the mouse position counts for clicks alone.
        const press presses[] = {
            {' ', 200, 10 * row + 5, false},      {KEY_RIGHT, 200, 10 * row + 5, false},
            {KEY_CLICK, 50, 10 * row + 5, false}, {KEY_CLICK, 200, 10 * row + 30, false},
            {KEY_CLICK, 200, 10 * row + 5, true}, {KEY_ENTER, 0, 0, true},
            {KEY_KP_ENTER, 0, 0, true},
        };
        for (const press& p : presses) {
            capture_binding = nullptr;
            menu_page = PAGE_CONTROLS;
            menu_selection = row;
            mouse_position[0] = p.mouse_x, mouse_position[1] = p.mouse_y;
            menu_key(p.key);
            EXPECT_EQ(capture_binding, p.captures ? binding : nullptr) << binding->label << " key " << p.key;
            EXPECT_EQ(menu_page, PAGE_CONTROLS);
            // Ends the capture before the next press, which would otherwise meet a binding still
            // waiting for its key.
            capture_end();
        }
        // The bindings are global, so a rectangle left here could catch a click or hover in a
        // later test.
        ui_rect_reset(&binding->rect);
    }
}

TEST_F(SetupKeys, ABindingRowShowsItsKeyItsAxisOrNone)
{
    struct row {
        control_binding binding;
        bool capturing;
        const char* text;
    };
    // The order of precedence: a running capture hides the key, a key name hides the axis, and an
    // axis is shown with the sign of its range, here -0.0625 to -0.9375 for Negative. "None" is
    // left when there is neither.
    const row rows[] = {
        {{"Throttle", "x", 0, nullptr, nullptr, 0, 1, UI_RECT_NONE}, false, "x"},
        {{"Throttle", "right ctrl", 0, "Joystick1 axis 2", nullptr, 0, 1, UI_RECT_NONE}, false, "right ctrl"},
        {{"Throttle", nullptr, 0, "Joystick1 axis 2", nullptr, -0.0625f, -0.9375f, UI_RECT_NONE},
         false,
         "Joystick1 axis 2 (Negative)"},
        {{"Throttle", nullptr, 0, "Joystick1 axis 0", nullptr, 0.0625f, 0.9375f, UI_RECT_NONE},
         false,
         "Joystick1 axis 0 (Positive)"},
        {{"Throttle", nullptr, 0, nullptr, nullptr, 0, 1, UI_RECT_NONE}, false, "None"},
        {{"Throttle", "x", 0, nullptr, nullptr, 0, 1, UI_RECT_NONE}, true, "<<PRESS A KEY>>"},
    };
    for (const row& r : rows) {
        // A copy, because the rows are const and capture_binding needs a pointer to a binding that
        // can be changed. The capture is recognised by address, so the same object must be passed
        // to menu_binding_text.
        control_binding b = r.binding;
        capture_binding = r.capturing ? &b : nullptr;
        char text[1100];
        menu_binding_text(&b, text, sizeof text);
        EXPECT_STREQ(text, r.text);
    }
    // A name of any length is shown cut, never past the buffer.
    std::string huge(5000, 'k');
    control_binding b = {"Throttle", nullptr, 0, huge.c_str(), nullptr, 0, -1, UI_RECT_NONE};
    // The last row of the table left this pointing at a loop variable that no longer exists. The
    // new binding could even have the same address and would then be shown as capturing.
    capture_binding = nullptr;
    char text[1100];
    menu_binding_text(&b, text, sizeof text);
    // The name is cut to 1000 characters and the sign still follows: 1000 + 11 = 1011 characters
    // and the terminator, which fits in 1100.
    EXPECT_EQ(std::string(text), std::string(1000, 'k') + " (Negative)");
}

TEST_F(SetupKeys, EachPresetButtonSetsItsColumnAndTheLabelFollows)
{
    const char* const labels[4] = {"Current Settings: Compatibility", "Current Settings: High FPS",
                                   "Current Settings: Normal", "Current Settings: High Detail"};
    for (int32_t c = 0; c < 4; c++) {
        menu_page = PAGE_GRAPHICS;
        // The four preset buttons are items 2 to 5, in the order of the columns and of the labels.
        menu_selection = 2 + c;
        menu_key(KEY_ENTER);
        for (const graphics_preset_row& row : graphics_presets) {
            if (row.slider) {
                EXPECT_EQ(row.slider->value, row.values[c]) << row.slider->label;
            }
            if (row.choice) {
                EXPECT_EQ(row.choice->index, (int32_t)row.values[c]) << row.choice->label;
            }
        }
        // The current preset is found again from the settings just written, so this also requires
        // the columns to differ from one another.
        EXPECT_EQ(menu_graphics_preset_current(), c);
        EXPECT_STREQ(menu_graphics_preset_label(), labels[c]);
    }
    // Normal, then one step of "Roost Density": custom, and the roost rate follows at once.
    menu_page = PAGE_GRAPHICS;
    menu_selection = 4;
    menu_key(KEY_ENTER);
    EXPECT_STREQ(menu_graphics_preset_label(), "Current Settings: Normal");
    // The slider below writes this global as well as its setting, so it is saved here. The checks
    // in between are EXPECTs, which do not leave the test on failure, so the line that restores it
    // is still reached.
    const int32_t saved_roost = roost_frequency;
    menu_page = PAGE_ADVANCED_GRAPHICS;
    menu_selection = 9;
    menu_key(KEY_LEFT);
    EXPECT_EQ(roost_density_option.value, 990);
    EXPECT_EQ(roost_frequency, 990);
    EXPECT_STREQ(menu_graphics_preset_label(), "Current Settings: Custom");
    roost_frequency = saved_roost;
}

TEST_F(SetupKeys, TheRenderingMethodNeedsFramebufferObjectsOnlyForDirect)
{
    const int32_t saved = fbo_available;
    struct row {
        int32_t method, fbo, available;
    };
    // Method 2 is tried with and without framebuffer objects, so that their presence alone changes
    // the answer. Methods 0 and 1 are tried without them, the case in which they could be refused.
    for (row r : {row{0, 0, 1}, row{1, 0, 1}, row{2, 0, 0}, row{2, 1, 1}}) {
        render_texture_option.index = r.method;
        fbo_available = r.fbo;
        EXPECT_EQ(menu_render_method_available(), r.available) << r.method << " " << r.fbo;
    }
    fbo_available = saved;
}

TEST_F(SetupKeys, GraphicsItemsTakeTheirKeys)
{
    struct row {
        int32_t page, item, key;
        // Called after the key press, so it reads the setting as the key left it.
        std::function<double()> value;
        double expected;
    };
    const row rows[] = {
        {PAGE_GRAPHICS, 6, KEY_RIGHT, [] { return video_mode_option.index; }, 1},
        {PAGE_GRAPHICS, 8, KEY_RIGHT, [] { return camera_options.hide_rider.index; }, 1},
        {PAGE_GRAPHICS, 9, KEY_RIGHT, [] { return rigid_camera_option.index; }, 1},
        {PAGE_GRAPHICS, 10, KEY_LEFT, [] { return fov_option.value; }, 109},
        {PAGE_GRAPHICS, 11, KEY_RIGHT, [] { return camera_options.first_person_height.value; }, 0.03125},
        {PAGE_GRAPHICS, 12, KEY_RIGHT, [] { return camera_options.first_person_angle.value; }, 1},
        {PAGE_GRAPHICS, 13, KEY_LEFT, [] { return volume_option.value; }, 9},
        {PAGE_ADVANCED_GRAPHICS, 1, KEY_LEFT, [] { return ground_detail_option.value; }, 69},
        {PAGE_ADVANCED_GRAPHICS, 2, KEY_LEFT, [] { return ground_texture_detail_option.value; }, 8},
        {PAGE_ADVANCED_GRAPHICS, 3, KEY_RIGHT, [] { return ground_texture_dim_option.index; }, 2},
        {PAGE_ADVANCED_GRAPHICS, 4, KEY_RIGHT, [] { return ground_mipmaps_option.index; }, 0},
        {PAGE_ADVANCED_GRAPHICS, 5, KEY_LEFT, [] { return render_texture_option.index; }, 2},
        {PAGE_ADVANCED_GRAPHICS, 6, KEY_RIGHT, [] { return use_shader_option.index; }, 0},
        {PAGE_ADVANCED_GRAPHICS, 7, KEY_RIGHT, [] { return model_detail_option.value; }, 51},
        {PAGE_ADVANCED_GRAPHICS, 8, KEY_LEFT, [] { return model_texture_detail_option.value; }, 8},
        {PAGE_ADVANCED_GRAPHICS, 10, KEY_RIGHT, [] { return lens_flare_option.index; }, 0},
    };
    for (const row& r : rows) {
        // Fresh defaults for every row, so the expected values stay one step from the default and
        // the rows can be reordered.
        settings_test::settings_guard defaults;
        menu_page = r.page;
        menu_selection = r.item;
        menu_key(r.key);
        // An exact comparison works for the fractional step too, as 0.03125 is 1/32 and has an
        // exact binary form.
        EXPECT_EQ(r.value(), r.expected) << r.page << " item " << r.item;
        EXPECT_EQ(menu_page, r.page);
    }
}

} // namespace
