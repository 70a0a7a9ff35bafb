// The set-up pages drawn for real: every page inside every window shape and size the game offers
// (its items apart, nothing drawn outside the 4:3 menu area even with the longest texts), and the
// video-mode switch of Graphics/Sound Setup keeping the window's context and its textures.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/globals.h"
#include "common/settings.h"
#include "race/net_client.h"
#include "game/game_main.h"
#include "game/menu.h"
#include "game/track_list.h"
#include "game/ui_projection.h"
#include "game_gl_window.h"
#include "menu_keys_fixture.h"
#include "platform/vexa.h"
#include "reference_picture.h"
#include "services/font.h"
#include "services/mem.h"
#include "services/vfs.h"
#include "test_scratch.h"

namespace {

const int32_t setup_pages[] = {PAGE_BIKE_SETUP, PAGE_SUSPENSION,        PAGE_STABILITY,  PAGE_CONTROLS,
                               PAGE_GRAPHICS,   PAGE_ADVANCED_GRAPHICS, PAGE_MULTIPLAYER};

struct shape {
    int32_t width, height;
};
// 4:3, 5:4, 16:10 and 16:9, from the smallest window to the largest screen.
const shape shapes[] = {{640, 480},   {800, 600},   {1024, 768}, {1600, 1200}, {600, 480},
                        {640, 512},   {1280, 1024}, {640, 400},  {1280, 800},  {1680, 1050},
                        {1920, 1200}, {640, 360},   {1280, 720}, {1920, 1080}, {2560, 1440}};

struct SetupDrawn : menu_keys_fixture {
    view_tangents saved_tan = view_tan;
    pixel_size saved_viewport = viewport;
    net_client_state saved_net = net_client;
    net_slot saved_slots[RIDER_SLOTS];
    void SetUp() override
    {
        menu_keys_fixture::SetUp();
        memcpy(saved_slots, net_slots, sizeof saved_slots);
        ASSERT_NE(game_gl_window(), nullptr);
        setenv("XDG_DATA_HOME", test_scratch_dir("xdg").c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        font_init();
        ASSERT_NE(main_font.texture, 0u);
    }
    void TearDown() override
    {
        game_gl_fonts_free();
        unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
        view_tan = saved_tan;
        viewport = saved_viewport;
        net_client = saved_net;
        memcpy(net_slots, saved_slots, sizeof saved_slots);
        menu_keys_fixture::TearDown();
    }
    void draw(int32_t page, int32_t width, int32_t height)
    {
        viewport = {width, height};
        ui_set_projection((float)width, (float)height);
        menu_page = page;
        menu_draw();
    }
};

// The longest texts the pages may show: a full name, long skin and display-mode texts.
void long_texts()
{
    static const char* const skin[2] = {"default", "a-skin-with-a-very-long-file-name-from-the-data-folder-9999"};
    static const char* const modes[3] = {"Default Fullscreen", "Windowed", "2560x1440"};
    memset(rider_name_option.buffer, 'W', 63);
    rider_name_option.buffer[63] = 0;
    rider_name_option.caret = 63;
    for (choice_option* c : {&skin_options.rider_texture, &skin_options.head_texture, &skin_options.bike_texture,
                             &skin_options.wheel_texture}) {
        c->texts = skin;
        c->count = 2;
        c->index = 1;
    }
    video_mode_option.texts = modes;
    video_mode_option.count = 3;
    video_mode_option.index = 2;
    memset(server_name_option.buffer, 'W', SERVER_TEXT_MAX);
    server_name_option.buffer[SERVER_TEXT_MAX] = 0;
    server_name_option.caret = 40;
    // Racing online on a full server whose texts are as long as they come.
    static const std::string model(80, 'M');
    net_client.socket = 1 << 20; // only looked at, never used
    net_client.net_state = 11;
    for (int32_t i = 0; i < 40; i++) {
        net_slot& s = net_slots[i * 3];
        s.slot_code = i == 7 ? 1 : 5;
        memcpy(s.number, "888", 4);
        s.bike_model = model.c_str();
        memset(s.rider_name, 'W', sizeof s.rider_name - 1);
        s.rider_name[sizeof s.rider_name - 1] = 0;
        s.lag_ticks = 1 << 30;
    }
}

TEST_F(SetupDrawn, EveryPageFitsEveryWindowShapeWithItsItemsApart)
{
    long_texts();
    for (int32_t page : setup_pages)
        for (const shape& s : shapes) {
            draw(page, s.width, s.height);
            const ui_rect* const* hits = menu_hit_list(page);
            ASSERT_TRUE(hits);
            int32_t n = 0;
            for (; hits[n]; n++) {
                const ui_rect& r = *hits[n];
                SCOPED_TRACE(testing::Message()
                             << "page " << page << " item " << n << " at " << s.width << "x" << s.height);
                ASSERT_NE(r.x0, -1) << "drawn";
                EXPECT_GE(r.x0, 0);
                EXPECT_GE(r.y0, 0);
                EXPECT_LE(r.x1, s.width);
                EXPECT_LE(r.y1, s.height);
                EXPECT_GT(r.x1 - r.x0, 0);
                EXPECT_GT(r.y1 - r.y0, 0);
                for (int32_t k = 0; k < n; k++) {
                    const ui_rect& o = *hits[k];
                    bool apart = r.x1 <= o.x0 || o.x1 <= r.x0 || r.y1 <= o.y0 || o.y1 <= r.y0;
                    EXPECT_TRUE(apart) << "overlaps item " << k;
                }
            }
            EXPECT_EQ(n, menu_item_count(page));
        }
}

// Outside the 4:3 area (the bars of a wide or a tall window) only the veil shows: no label, box or
// text runs past the area, whatever the texts.
TEST_F(SetupDrawn, NothingIsDrawnOutsideTheMenuArea)
{
    long_texts();
    // The console's lines as long as the ring keeps them.
    for (int i = 0; i < 60; i++) con_print(std::string(200, i & 1 ? 'W' : '\t').c_str());
    std::vector<int32_t> pages(std::begin(setup_pages), std::end(setup_pages));
    pages.push_back(PAGE_CONSOLE);
    for (int32_t page : pages)
        for (shape s : {shape{640, 360}, shape{640, 400}, shape{600, 480}}) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            draw(page, s.width, s.height);
            std::vector<uint8_t> p = game_gl_read_rgba(s.width, s.height);
            // The 4:3 area in pixels; the version text sits in the bottom-right corner.
            const int32_t area_w = s.width * 3 > s.height * 4 ? s.height * 4 / 3 : s.width;
            const int32_t area_h = s.width * 3 > s.height * 4 ? s.height : s.width * 3 / 4;
            const int32_t x0 = (s.width - area_w) / 2, y0 = (s.height - area_h) / 2;
            const uint8_t veil = p[0];
            int32_t stray = 0;
            for (int32_t y = 0; y < s.height; y++)
                for (int32_t x = 0; x < s.width; x++) {
                    const bool inside = x >= x0 - 1 && x <= x0 + area_w && y >= y0 - 1 && y <= y0 + area_h;
                    const bool version = y < s.height / 16 + 2 && x > s.width / 2;
                    if (inside || version) continue;
                    const uint8_t* px = &p[((size_t)y * s.width + x) * 4];
                    stray += std::abs(px[0] - veil) > 2 || std::abs(px[1] - veil) > 2 || std::abs(px[2] - veil) > 2;
                }
            EXPECT_EQ(stray, 0) << "page " << page << " at " << s.width << "x" << s.height;
        }
}

// ---- the video-mode switch ----

// A 64 x 64 texture of coloured squares drawn over the lower-left 256 x 256 pixels.
void draw_checker(uint32_t texture, int32_t width, int32_t height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(256, 0);
    glTexCoord2f(1, 1);
    glVertex2f(256, 256);
    glTexCoord2f(0, 1);
    glVertex2f(0, 256);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

std::vector<uint8_t> read_rgb_256()
{
    std::vector<uint8_t> rgba(256 * 256 * 4), rgb(256 * 256 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 0; i < 256 * 256; i++) memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    return rgb;
}

// Pumps until a frame of the wanted size begins (or five seconds pass); the frame, left open, or
// null. A width of 0 takes any fullscreen frame of 256 x 256 pixels or more: other tests on the same
// display may switch its mode meanwhile.
vexa_frame* frame_of_size(vexa_window* w, int32_t width, int32_t height)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        vexa_pump_messages(w);
        if (vexa_frame* f = vexa_gl_begin_frame(w)) {
            const bool fullscreen = SDL_GetWindowFlags((SDL_Window*)vexa_window_get_hwnd(w)) & SDL_WINDOW_FULLSCREEN;
            if (width == 0 ? fullscreen && f->width >= 256 && f->height >= 256
                           : !fullscreen && f->width == width && f->height == height)
                return f;
            vexa_gl_end_frame(w);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

TEST_F(SetupDrawn, SwitchingTheVideoModeKeepsTheContextAndItsTextures)
{
    vexa_window* saved_window = window;
    const int32_t saved_mode = current_video_mode;
    // The other drawing tests' context is made current again at the end.
    SDL_Window* saved_gl_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext saved_context = SDL_GL_GetCurrentContext();
    const pixel_size saved_size = window_size;
    vexa_window* w = vexa_gl_open("Skarvel switch", 300, 280, 32, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    // However the test ends: the window closed, the game's globals and the shared context back.
    struct restore {
        std::function<void()> run;
        ~restore() { run(); }
    } cleanup{[&] {
        vexa_gl_close(w);
        window = saved_window;
        window_size = saved_size;
        current_video_mode = saved_mode;
        SDL_GL_MakeCurrent(saved_gl_window, saved_context);
    }};
    ASSERT_TRUE(frame_of_size(w, 300, 280));
    uint32_t texture = 0;
    glGenTextures(1, &texture);
    std::vector<uint8_t> squares(64 * 64 * 4);
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 64; x++) {
            uint8_t* t = &squares[((size_t)y * 64 + x) * 4];
            const int32_t cell = (x / 16 + y / 16) % 3;
            t[0] = cell == 0 ? 230 : 20, t[1] = cell == 1 ? 200 : 40, t[2] = cell == 2 ? 250 : 10, t[3] = 255;
        }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, squares.data());
    draw_checker(texture, 300, 280);
    const std::string reference = std::string(SKARVEL_SOURCE_DIR) + "/tests/game/reference/video_switch.png";
    expect_matches_reference(read_rgb_256(), reference, "before the switch");
    vexa_gl_end_frame(w);

    // "Default Fullscreen" from the page: the desktop's size.
    window = w;
    video_mode_option.index = 0;
    menu_page = PAGE_GRAPHICS;
    menu_selection = 7;
    menu_key(KEY_ENTER);
    EXPECT_EQ(current_video_mode, 0);
    vexa_frame* f = frame_of_size(w, 0, 0);
    ASSERT_TRUE(f);
    ASSERT_TRUE(glIsTexture(texture));
    draw_checker(texture, f->width, f->height);
    expect_matches_reference(read_rgb_256(), reference, "fullscreen");
    vexa_gl_end_frame(w);

    // Back to "Windowed" at the saved window size.
    window_size = {400, 300};
    video_mode_option.index = 1;
    menu_key(KEY_ENTER);
    EXPECT_EQ(current_video_mode, 1);
    ASSERT_TRUE(frame_of_size(w, 400, 300));
    draw_checker(texture, 400, 300);
    expect_matches_reference(read_rgb_256(), reference, "windowed again");
    vexa_gl_end_frame(w);

    glDeleteTextures(1, &texture);
}

} // namespace
