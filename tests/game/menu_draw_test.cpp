// The pages and the HUD drawn for real: the rectangles the widgets store at two window shapes, a
// drawn slider and chooser under the pointer, and screenshots of the main menu and of a race's HUD
// with its results board compared with the kept references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "game/hud.h"
#include "game/loading.h"
#include "game/menu.h"
#include "game/main_pending.h"
#include "race/race_gates.h"
#include "race/series.h"
#include "game/ui_projection.h"
#include "game_gl_window.h"
#include "menu_keys_fixture.h"
#include "services/font.h"
#include "services/img.h"
#include "services/mem.h"
#include "services/tex.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/track.h"

namespace {

struct Drawn : menu_keys_fixture {
    view_tangents saved_tan = view_tan;
    pixel_size saved_viewport = viewport;
    void SetUp() override
    {
        menu_keys_fixture::SetUp();
        ASSERT_NE(game_gl_window(), nullptr);
    }
    void TearDown() override
    {
        view_tan = saved_tan;
        viewport = saved_viewport;
        menu_keys_fixture::TearDown();
    }
    // Draws the page as a frame of a width x height window would (the window itself stays 640 x 480).
    void draw(int32_t page, int32_t width, int32_t height)
    {
        viewport = {width, height};
        fov_option.value = 90;
        ui_set_projection((float)width, (float)height);
        menu_page = page;
        menu_draw();
    }
};

TEST_F(Drawn, MainMenuButtonsSitOneRowApartInBothWindowShapes)
{
    draw(PAGE_MAIN, 640, 480);
    const ui_rect* const* hits = menu_hit_list(PAGE_MAIN);
    // 15 px a unit; pen (0, -4.5), a row every 1.375 units.
    EXPECT_EQ(hits[0]->x0, 0);
    EXPECT_EQ(hits[0]->y0, 52);
    EXPECT_EQ(hits[0]->x1, 225);
    EXPECT_EQ(hits[0]->y1, 67);
    EXPECT_EQ(hits[8]->y0, 217);
    EXPECT_EQ(hits[8]->y1, 232);

    draw(PAGE_MAIN, 1600, 900); // 28.125 px a unit, a 200-px bar left of the 4:3 area
    EXPECT_EQ(hits[0]->x0, 200);
    EXPECT_EQ(hits[0]->x1, 621);
    EXPECT_EQ(hits[0]->y0, 98);
}

TEST_F(Drawn, NewRaceColumnsAndTheSliderUnderThePointer)
{
    draw(PAGE_NEW_RACE, 640, 480);
    const ui_rect* const* hits = menu_hit_list(PAGE_NEW_RACE);
    EXPECT_EQ(hits[2]->x0, 232);              // "Track" 15.5 units right of "Back to Main Menu"
    EXPECT_EQ(hits[2]->y0, hits[0]->y0);      // in its row
    EXPECT_EQ(hits[1]->y0 - hits[0]->y0, 21); // "Start" one row lower: 31.875 -> 31, 52.5 -> 52
    EXPECT_EQ(hits[7 + 20]->x0, 373);         // "Gate 21": the second column, 28 units on
    EXPECT_EQ(hits[7 + 20]->y0, hits[7]->y0);

    // The pointer 10 px left of the drawn "Minutes" bar sets the minimum; 20 px left of it nothing.
    const number_option& m = minutes_option;
    EXPECT_EQ(m.bar_x0, 387);
    EXPECT_GT(m.bar_x1, m.bar_x0 + 200);
    menu_selection = 5;
    minutes_option.value = 30;
    mouse_position[0] = m.bar_x0 - 20, mouse_position[1] = (m.rect.y0 + m.rect.y1) / 2;
    menu_key(KEY_CLICK);
    EXPECT_DOUBLE_EQ(minutes_option.value, 30);
    mouse_position[0] = m.bar_x0 - 10;
    menu_key(KEY_CLICK);
    EXPECT_DOUBLE_EQ(minutes_option.value, 0);
    mouse_position[0] = m.bar_x1 - 1;
    menu_key(KEY_CLICK);
    EXPECT_DOUBLE_EQ(minutes_option.value, 60);
}

TEST_F(Drawn, TheMouseOverAnEmptyChooserSlotSelectsNothing)
{
    static const char* const texts[] = {"a", "b", "c"};
    choice_option choice = {"Track", texts, 3, 0, UI_RECT_NONE};
    menu_open(PAGE_NEW_RACE);
    menu_open_chooser(&choice, "Choose Track");
    draw(PAGE_CHOOSER, 640, 480);
    EXPECT_EQ(chooser_items[3].rect.x0, -1);
    mouse_position[0] = 100;
    mouse_position[1] = (chooser_items[2].rect.y0 + chooser_items[2].rect.y1) / 2;
    menu_hover();
    EXPECT_EQ(menu_selection, 4);
    mouse_position[1] += 2 * (chooser_items[2].rect.y1 - chooser_items[1].rect.y1); // where slot 4 would be
    menu_hover();
    EXPECT_EQ(menu_selection, 4);
    menu_key(KEY_CLICK); // a click there chooses nothing either
    EXPECT_EQ(menu_page, PAGE_CHOOSER);
    chooser_target = nullptr;
}

// ---- screenshots ----

struct ReferencePictures : Drawn {
    void SetUp() override
    {
        Drawn::SetUp();
        setenv("XDG_DATA_HOME", test_scratch_dir("xdg").c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        font_init();
        title_texture = tex_get("!@title.ppm");
        ASSERT_NE(main_font.texture, 0u);
    }
    void TearDown() override
    {
        game_gl_fonts_free();
        title_texture = 0;
        unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
        Drawn::TearDown();
    }
    // Compares the frame's 640 x 480 picture with the kept reference (rewritten instead when
    // SKARVEL_UPDATE_REFERENCES is set): at most 1% of the pixels differ by more than 48 in a channel.
    void compare(const char* name)
    {
        std::vector<uint8_t> rgba = game_gl_read_rgba(640, 480);
        std::vector<uint8_t> rgb(640 * 480 * 3);
        for (size_t i = 0; i < 640 * 480; i++) memcpy(&rgb[i * 3], &rgba[i * 4], 3);
        std::string shot = test_scratch_dir("shot") + "/" + name;
        ASSERT_EQ(img_write_png_rgb(shot.c_str(), rgb.data(), 640, 480), 1);
        std::string reference = std::string(SKARVEL_SOURCE_DIR) + "/tests/game/reference/" + name;
        if (getenv("SKARVEL_UPDATE_REFERENCES")) {
            ASSERT_EQ(img_write_png_rgb(reference.c_str(), rgb.data(), 640, 480), 1);
            return;
        }
        uint8_t* ref = nullptr;
        int32_t w = 0, h = 0, depth = 0;
        ASSERT_EQ(img_read_png(reference.c_str(), &ref, &w, &h, &depth), 1) << reference;
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        int32_t differing = 0;
        for (int32_t y = 0; y < 480; y++)
            for (int32_t x = 0; x < 640; x++) {
                const uint8_t* a = &ref[((size_t)y * 640 + x) * depth]; // top row first
                const uint8_t* b = &rgb[((size_t)(479 - y) * 640 + x) * 3];
                int worst = 0;
                for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(a[c] - b[c]));
                differing += worst > 48;
            }
        free(ref);
        EXPECT_LE(differing, 640 * 480 / 100) << name << ": see " << shot;
    }
    void begin_frame()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewport = {640, 480};
        fov_option.value = 90;
        ui_set_projection(640, 480);
    }
};

TEST_F(ReferencePictures, MainMenuOverTheTitle)
{
    double saved_clock = clock_seconds;
    clock_seconds = 1; // the notice still shown
    begin_frame();
    loading_draw("");
    menu_page = PAGE_MAIN;
    menu_selection = 0;
    menu_draw();
    compare("main_menu.png");
    clock_seconds = saved_clock;
}

TEST_F(ReferencePictures, RaceHudWithTheResultsBoard)
{
    static char dir[16] = "quarry";
    track_dir = dir;
    current_terrain = &ter_record;
    ASSERT_EQ(track_load(), 1);
    hud_load_textures();
    ASSERT_NE(hud_tach_texture, 0u);
    const int32_t saved[3] = {standings_count, local_results_valid, viewed_rider};
    race_clock_state saved_clock = race_clock;
    bike bikes[3] = {};
    for (int32_t i = 0; i < 3; i++) {
        mem_array_create(&bikes[i].gate_ticks, sizeof(int32_t));
        for (int32_t k = 0; k < first_lap_gates + lap_gates; k++) {
            int32_t t = 1280 + 2000 * (k + 1) + 300 * i;
            vexa_array_push(&bikes[i].gate_ticks, &t);
        }
        bikes[i].gates_passed = bikes[i].gate_ticks.count;
        bikes[i].finished = i < 2;
        snprintf(bikes[i].number, sizeof bikes[i].number, "%d", 7 + 30 * i);
        bike_slots[i] = &bikes[i];
        standings[i] = {i, bikes[i].gates_passed, ((int32_t*)bikes[i].gate_ticks.data)[bikes[i].gates_passed - 1]};
    }
    standings_count = 3;
    local_results_valid = 0;
    viewed_rider = 1;
    race_clock.tick = 200; // the intro is fully visible
    race_clock.start_tick = 1280;
    race_clock.duration = 0;
    race_clock.laps = 2;

    begin_frame();
    hud_draw(1);
    hud_overlays(1);
    compare("race_hud.png");

    memset(bike_slots, 0, sizeof bike_slots);
    for (bike& b : bikes) free(b.gate_ticks.data);
    standings_count = saved[0], local_results_valid = saved[1], viewed_rider = saved[2];
    race_clock = saved_clock;
    track_free();
}

TEST_F(ReferencePictures, ALongTrackTitleStaysWithinTheIntroSpan)
{
    // A title from a track folder's "desc", long and full of format directives: drawn as it stands,
    // scaled down to the intro's span of x -10 .. 10 (a third of the screen at 120 degrees).
    std::string title;
    for (int i = 0; i < 20; i++) title += "%s%n%d ";
    char* saved_title = track_title;
    track_title = title.data();
    race_clock_state saved_clock = race_clock;
    race_clock.tick = 0;
    begin_frame();
    fov_option.value = 120;
    ui_set_projection(640, 480);
    hud_draw(RIDER_SLOTS); // no rider: only the intro (and no map without a track)
    std::vector<uint8_t> p = game_gl_read_rgba(640, 480);
    int32_t lit_inside = 0, lit_outside = 0;
    for (int32_t y = 0; y < 480; y++)
        for (int32_t x = 0; x < 640; x++) {
            const uint8_t* px = &p[((size_t)y * 640 + x) * 4];
            if (px[0] > 64) {
                if (x >= 130 && x <= 510)
                    lit_inside++;
                else
                    lit_outside++;
            }
        }
    EXPECT_GT(lit_inside, 100);
    EXPECT_EQ(lit_outside, 0);
    track_title = saved_title;
    race_clock = saved_clock;
}

} // namespace
