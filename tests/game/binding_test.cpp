// Control bindings: resolution through the platform's names, the axis-to-control mapping, and the
// capture of a key or a centred axis, with a joystick given through SDL's virtual joystick.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "common/globals.h"
#include "common/settings.h"
#include "game/binding.h"
#include "game/game_main.h"
#include "game/main_pending.h"
#include "game/menu.h"
#include "platform/vexa.h"
#include "platform/vexa_input.h"
#include "test_scratch.h"

namespace {

TEST(BindingAxis, MapsBetweenItsEndsWithTheDeadZone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct row {
        float reading, at_0, at_1, want;
    };
    const row rows[] = {
        {0.0f, 0.0625f, 0.9375f, 0.0f},                         // at rest: inside the dead zone
        {0.0625f, 0.0625f, 0.9375f, 0.0f},                      // the zone's edge
        {0.05f, 0.0625f, 0.9375f, 0.0f},                        // within the zone: no negative value
        {0.5f, 0.0625f, 0.9375f, 0.5f},                         // half way
        {0.9375f, 0.0625f, 0.9375f, 1.0f},                      // full value at 15/16 of the travel
        {1.0f, 0.0625f, 0.9375f, 1.0f},                         // past it: clamped
        {-0.3f, -0.0625f, -0.9375f, (0.3f - 0.0625f) / 0.875f}, // a negative axis
        {0.3f, -0.0625f, -0.9375f, 0.0f},                       // the other way on it gives nothing
        {0.5f, 0.5f, 0.5f, 0.0f},                               // equal ends: no division by zero
        {0.7f, 0.5f, 0.5f, 0.0f},
        {0.5f, nan, 1.0f, 0.0f}, // broken ends from a hand-edited file
        {0.5f, -inf, inf, 0.0f},
        {nan, 0.0f, 1.0f, 0.0f},
    };
    for (const row& r : rows) {
        float v = binding_map_axis(r.reading, r.at_0, r.at_1);
        EXPECT_FALSE(std::isnan(v)) << r.reading << " " << r.at_0 << " " << r.at_1;
        EXPECT_NEAR(v, r.want, 1e-6) << r.reading << " " << r.at_0 << " " << r.at_1;
    }
}

TEST(BindingAxis, TheEqualEndsOfAConfigurationTextGiveZeroNotNaN)
{
    control_binding b = {"Throttle", nullptr, 0, nullptr, nullptr, 0, 0, UI_RECT_NONE};
    cfg_parse_binding(&b, "(0.5,0.5)cursor-x");
    EXPECT_STREQ(b.axis_name, "cursor-x");
    EXPECT_EQ(binding_map_axis(0.5f, b.value_at_0, b.value_at_1), 0.0f);
}

bool has_display()
{
    const char* d = getenv("DISPLAY");
    return d && *d;
}

// A window with one virtual joystick of three axes; the game's window global points at it.
class Capture : public ::testing::Test {
protected:
    vexa_window* saved_window = window;
    int32_t saved_debug = debug_level;
    int index = -1;
    SDL_Joystick* stick = nullptr;
    std::string device;
    control_binding b = {"Throttle", "x", 0, nullptr, nullptr, 0, 1, UI_RECT_NONE};

    void SetUp() override
    {
        if (!has_display()) GTEST_SKIP() << "no X display (test.sh starts Xvfb)";
        test_private_log();
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(index);
        ASSERT_TRUE(stick);
        window = vexa_window_open("capture", 32, 32, 0);
        ASSERT_TRUE(window);
        device = "Joystick" + std::to_string(index + 1);
        ASSERT_TRUE(vexa_device_find(window, device.c_str()));
    }
    void TearDown() override
    {
        capture_end();
        binding_release(&b);
        if (window) vexa_window_close(window);
        window = saved_window;
        debug_level = saved_debug;
        if (stick) SDL_JoystickClose(stick);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    int32_t open_axes() { return vexa_device_find(window, device.c_str())->open_axis_count; }
    void set_axis(int axis, float fraction) { SDL_JoystickSetVirtualAxis(stick, axis, (Sint16)(fraction * 32767)); }
    std::string axis_name(int axis) { return device + " axis " + std::to_string(axis); }
    int32_t code_of(const char* name)
    {
        int32_t code = 0;
        EXPECT_EQ(1, vexa_lookup_key(window, &code, name)) << name;
        return code;
    }
};

TEST_F(Capture, AnAxisHeldAsideIsIgnoredAndTheOneMovedBindsWithTheDeadZone)
{
    debug_level = 1;
    set_axis(0, 1.0f); // held fully to one side when the capture starts
    joy_capture_start(&b);
    ASSERT_EQ(capture_binding, &b);
    EXPECT_EQ(open_axes(), 2); // axes 1 and 2
    capture_step();            // axis 0 is still over, but it was not at rest: nothing binds
    EXPECT_EQ(capture_binding, &b);
    set_axis(1, 0.3f);
    capture_step(); // under half the travel: nothing yet
    EXPECT_EQ(capture_binding, &b);
    set_axis(2, 0.55f);
    set_axis(1, -0.6f); // moved furthest: this one wins
    capture_step();
    EXPECT_EQ(capture_binding, nullptr);
    EXPECT_EQ(b.key_name, nullptr);
    EXPECT_EQ(b.key_code, 0);
    EXPECT_EQ(std::string(b.axis_name), axis_name(1));
    EXPECT_EQ(b.value_at_0, -0.0625f);
    EXPECT_EQ(b.value_at_1, -0.9375f);
    ASSERT_TRUE(b.axis_handle);
    EXPECT_EQ(open_axes(), 1); // only the bound axis stays open
    EXPECT_EQ(capture_axes, nullptr);
    set_axis(1, -0.3f);
    EXPECT_NEAR(binding_axis_value(&b), (0.3f - 0.0625f) / 0.875f, 1e-3);
    binding_release(&b);
    EXPECT_EQ(open_axes(), 0);

    char text[256];
    ASSERT_EQ(cfg_format_binding(&b, text, sizeof text), 1); // written and read back, it opens again
    control_binding again = {"Throttle", nullptr, 0, nullptr, nullptr, 0, 0, UI_RECT_NONE};
    cfg_parse_binding(&again, text);
    binding_resolve(&again);
    ASSERT_TRUE(again.axis_handle) << text;
    EXPECT_NEAR(binding_axis_value(&again), (0.3f - 0.0625f) / 0.875f, 1e-3);
    binding_release(&again);

    vexa_log_reset();
    std::string log = test_read_file(getenv("VEXA_LOGFILE"));
    size_t watching = log.find("Watching pots\n");
    EXPECT_NE(watching, std::string::npos) << log;
    EXPECT_NE(log.find(std::string("\t").append(axis_name(0)).append(" Ignored (not centered)\n")), std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("\t").append(axis_name(2)).append(" Ok\n")), std::string::npos) << log;
    EXPECT_GT(log.find("Done watching pots\n"), watching) << log;
}

TEST_F(Capture, EscapeLeavesTheBindingAKeyBindsItAndEveryHandleCloses)
{
    b.key_name = nullptr;
    b.axis_name = "old axis";
    b.axis_handle = vexa_axis_open(window, axis_name(2).c_str());
    ASSERT_TRUE(b.axis_handle);

    joy_capture_start(&b);
    EXPECT_EQ(open_axes(), 4); // three for the capture, the binding's own
    capture_key(code_of("esc"));
    EXPECT_EQ(capture_binding, nullptr);
    EXPECT_STREQ(b.axis_name, "old axis");
    EXPECT_TRUE(b.axis_handle);
    EXPECT_EQ(open_axes(), 1);

    joy_capture_start(&b);
    capture_key(0x7FFF0005); // a device button the platform cannot name: still capturing
    EXPECT_EQ(capture_binding, &b);
    int32_t t = code_of("t");
    capture_key(t);
    EXPECT_EQ(capture_binding, nullptr);
    EXPECT_EQ(b.key_code, t);
    ASSERT_TRUE(b.key_name);
    EXPECT_STREQ(b.key_name, vexa_key_name(window, t));
    EXPECT_EQ(b.axis_name, nullptr);
    EXPECT_EQ(b.axis_handle, nullptr);
    EXPECT_EQ(open_axes(), 0); // the old handle too

    joy_capture_start(&b); // ended by the shutdown's clean-up instead
    capture_end();
    EXPECT_EQ(open_axes(), 0);
    EXPECT_EQ(capture_binding, nullptr);
}

// Once bound, a gamepad's axis drives its riding channel every step.
TEST_F(Capture, ABoundAxisDrivesItsChannelInTheLoopsStep)
{
    control_binding saved = control_bindings[BINDING_FRONT_BRAKE];
    for (int32_t i = 0; i <= RIDING_CONTROLS; i++) riding_controls[i] = riding_control_table[i];
    menu_page = -1;
    joy_capture_start(&control_bindings[BINDING_FRONT_BRAKE]);
    set_axis(2, 0.8f);
    main_step(0, 1); // the capture's own step binds it
    EXPECT_EQ(capture_binding, nullptr);
    ASSERT_TRUE(control_bindings[BINDING_FRONT_BRAKE].axis_handle);
    struct row {
        float position, want;
    };
    for (row r :
         {row{0.0f, 0.0f}, row{0.05f, 0.0f}, row{0.5f, (0.5f - 0.0625f) / 0.875f}, row{1.0f, 1.0f}, row{-1.0f, 0.0f}}) {
        set_axis(2, r.position);
        main_step(0, 1);
        EXPECT_NEAR(channel_sums[CHANNEL_FRONT_BRAKE], r.want, 1e-3) << r.position;
    }
    binding_release(&control_bindings[BINDING_FRONT_BRAKE]);
    control_bindings[BINDING_FRONT_BRAKE] = saved;
}

// The default keys resolve through the platform's names: every control can be pressed.
TEST_F(Capture, EveryDefaultKeyResolvesToADistinctCode)
{
    std::string none;
    for (int32_t i = 0; i < BINDING_COUNT; i++) {
        control_binding d = control_bindings[i];
        d.key_code = 0;
        binding_resolve(&d);
        if (d.key_code == 0) none += std::string(d.label) + " ";
        for (int32_t j = 0; j < i; j++) {
            control_binding e = control_bindings[j];
            binding_resolve(&e);
            EXPECT_NE(e.key_code, d.key_code) << d.label << " and " << e.label;
        }
    }
    EXPECT_EQ(none, "");
}

// The Customize Controls page as a player uses it: Enter on the Throttle row, then a key rebinds it;
// Enter again, then a stick pushed back rebinds it to that axis. The row shows each as it stands.
TEST_F(Capture, TheControlsPageRebindsThrottleToAKeyAndThenToAnAxis)
{
    control_binding saved = control_bindings[BINDING_THROTTLE];
    int32_t saved_keys[MENU_KEY_COUNT];
    memcpy(saved_keys, menu_keys, sizeof saved_keys);
    const int32_t enter = code_of("enter");
    menu_keys[MENU_KEY_ENTER] = enter;
    menu_keys[MENU_KEY_ESC] = code_of("esc");
    char text[1100];

    menu_page = PAGE_CONTROLS;
    menu_selection = 1;
    page_changed = 0;
    main_step(0, 1); // the step notes the open page, as the loop's steps do
    main_route_event(enter, 1);
    ASSERT_EQ(capture_binding, &control_bindings[BINDING_THROTTLE]);
    menu_binding_text(&control_bindings[BINDING_THROTTLE], text, sizeof text);
    EXPECT_STREQ(text, "<<PRESS A KEY>>");
    const int32_t q = code_of("q");
    main_route_event(q, 1); // the capture takes it; no page sees it
    EXPECT_EQ(capture_binding, nullptr);
    EXPECT_EQ(control_bindings[BINDING_THROTTLE].key_code, q);
    menu_binding_text(&control_bindings[BINDING_THROTTLE], text, sizeof text);
    EXPECT_STREQ(text, vexa_key_name(window, q));
    EXPECT_EQ(menu_page, PAGE_CONTROLS);

    main_route_event(enter, 1);
    ASSERT_EQ(capture_binding, &control_bindings[BINDING_THROTTLE]);
    set_axis(1, -0.7f);
    main_step(0, 1);
    EXPECT_EQ(capture_binding, nullptr);
    menu_binding_text(&control_bindings[BINDING_THROTTLE], text, sizeof text);
    EXPECT_EQ(std::string(text), axis_name(1) + " (Negative)");
    char config[256];
    ASSERT_EQ(cfg_format_binding(&control_bindings[BINDING_THROTTLE], config, sizeof config), 1);
    EXPECT_EQ(std::string(config), "(-0.062500,-0.937500)" + axis_name(1));

    binding_release(&control_bindings[BINDING_THROTTLE]);
    control_bindings[BINDING_THROTTLE] = saved;
    memcpy(menu_keys, saved_keys, sizeof saved_keys);
    menu_page = -1;
    menu_selection = 0;
}

} // namespace
