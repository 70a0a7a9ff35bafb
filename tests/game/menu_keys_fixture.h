// Menu key codes for the tests (the platform's own are bound by main at start-up), the pointer,
// and every menu state put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "game/binding.h"
#include "game/menu.h"
#include "game/main_pending.h"
#include "race/race_gates.h"
#include "race/series.h"
#include "game/ui.h"
#include "settings_guard.h"

// Gives each test known key codes in menu_keys and a closed menu, then puts the saved table and
// pointer back. The bound codes start at 0x1001, clear of plain characters such as 'x' that tests
// also pass to menu_key.
enum : int32_t {
    KEY_UP = 0x1001,
    KEY_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_ENTER,
    KEY_KP_ENTER,
    KEY_ESC,
    KEY_PAUSE,
    KEY_CLICK = 0x2000,
    KEY_RCLICK = 0x2002,
    KEY_PGUP = 0x1010,
    KEY_PGDN,
    KEY_DRAG = 16,
    KEY_CHAT = 0x1020,
};

struct menu_keys_fixture : testing::Test {
    int32_t saved_keys[MENU_KEY_COUNT];
    int32_t saved_mouse[2];
    settings_test::settings_guard settings;

    // A derived fixture that overrides this calls it first, then sets its own page and state over
    // these defaults.
    void SetUp() override
    {
        memcpy(saved_keys, menu_keys, sizeof saved_keys);
        saved_mouse[0] = mouse_position[0], saved_mouse[1] = mouse_position[1];
        // Order matters: each code lands at the menu_keys index of its position here. KEY_DRAG and
        // KEY_CHAT are not bound.
        const int32_t keys[MENU_KEY_COUNT] = {KEY_UP,  KEY_DOWN,  KEY_LEFT,  KEY_RIGHT,  KEY_ENTER, KEY_KP_ENTER,
                                              KEY_ESC, KEY_PAUSE, KEY_CLICK, KEY_RCLICK, KEY_PGUP,  KEY_PGDN};
        memcpy(menu_keys, keys, sizeof keys);
        menu_page = PAGE_NONE;
        menu_selection = 0;
        page_changed = 0;
        quit_flag = 0;
        capture_binding = nullptr;
    }
    void TearDown() override
    {
        memcpy(menu_keys, saved_keys, sizeof saved_keys);
        mouse_position[0] = saved_mouse[0], mouse_position[1] = saved_mouse[1];
        // Unlike the keys and pointer, these return to fixed start values, not to what they held
        // before SetUp.
        menu_page = PAGE_NONE;
        menu_selection = 0;
        page_changed = 0;
        quit_flag = 0;
        capture_binding = nullptr;
    }
};
