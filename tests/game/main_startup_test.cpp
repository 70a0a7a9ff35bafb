// Start-up pieces: the rendering parameters derived from the settings, and the wait for a window
// that can be drawn.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "common/globals.h"
#include "common/race_state.h"
#include "services/env_save.h"
#include "services/vfs.h"
#include "test_scratch.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "platform/vexa.h"

namespace {

// Each row gives six settings and the seven values worked out from them. The texture details are
// 10 minus the level and stop at 0, so 9 gives 1 and 12 gives 0. The tile size is 32 doubled dim
// times: 3 gives 256. A roost density of 55.5 is cut to 55.
TEST(RenderParams, DerivedFromTheSettingsAsTheyStand)
{
    struct row {
        const char* what;
        double ground, ground_levels, model, model_texture, roost;
        int32_t dim;
        float ground_detail, lod_scale, lod_bias;
        int32_t ground_texture_detail, ground_texture_size, texture_detail, roost_frequency;
    };
    // The model detail scale is ((100 - detail) / 50) cubed: 0 gives 8, 50 gives 1 and 100 gives
    // 0. The bias is 50 - detail and does not go below 0.
    const row rows[] = {
        {"defaults", 70, 9, 50, 9, 1000, 1, 0.125f / 70, 1, 0, 1, 64, 1, 1000},
        {"least model detail: scale cubed", 70, 9, 0, 9, 1000, 1, 0.125f / 70, 8, 50, 1, 64, 1, 1000},
        {"most model detail", 70, 9, 100, 9, 1000, 1, 0.125f / 70, 0, 0, 1, 64, 1, 1000},
        {"ground detail 0 counts as 1", 0, 9, 50, 9, 1000, 1, 0.125f, 1, 0, 1, 64, 1, 1000},
        {"no texture levels, big tiles", 70, 0, 50, 0, 1000, 3, 0.125f / 70, 1, 0, 10, 256, 10, 1000},
        {"levels beyond the range clamp", 70, 12, 50, 12, 55.5, 0, 0.125f / 70, 1, 0, 0, 32, 0, 55},
    };
    number_option saved[5] = {ground_detail_option, ground_texture_detail_option, model_detail_option,
                              model_texture_detail_option, roost_density_option};
    int32_t saved_dim = ground_texture_dim_option.index;
    // Every row sets all six inputs before deriving, so no row depends on the one before it.
    for (const row& r : rows) {
        ground_detail_option.value = r.ground;
        ground_texture_detail_option.value = r.ground_levels;
        model_detail_option.value = r.model;
        model_texture_detail_option.value = r.model_texture;
        roost_density_option.value = r.roost;
        ground_texture_dim_option.index = r.dim;
        main_derive_render_params();
        EXPECT_FLOAT_EQ(ground_detail, r.ground_detail) << r.what;
        EXPECT_FLOAT_EQ(lod_scale, r.lod_scale) << r.what;
        EXPECT_FLOAT_EQ(lod_bias, r.lod_bias) << r.what;
        EXPECT_EQ(ground_texture_detail, r.ground_texture_detail) << r.what;
        EXPECT_EQ(ground_texture_size, r.ground_texture_size) << r.what;
        EXPECT_EQ(texture_detail, r.texture_detail) << r.what;
        EXPECT_EQ(roost_frequency, r.roost_frequency) << r.what;
    }
    ground_detail_option = saved[0];
    ground_texture_detail_option = saved[1];
    model_detail_option = saved[2];
    model_texture_detail_option = saved[3];
    roost_density_option = saved[4];
    ground_texture_dim_option.index = saved_dim;
    // The derived globals do not follow the options by themselves, so they are worked out again
    // from the restored settings.
    main_derive_render_params();
}

// The sleeps asked for by the wait, in microseconds; count_nap returns at once, so the test does
// not really wait.
std::vector<int64_t> naps;
// This clock stands still at 50 s, so the wait has to end by counting its tries and cannot rely on
// elapsed time.
int fixed_time(int32_t* s, int32_t* us)
{
    *s = 50;
    *us = 0;
    return 1;
}
void count_nap(int32_t s, int32_t us) { naps.push_back((int64_t)s * 1000000 + us); }

// A real GL window: hidden it is never drawable, shown it is at the first try.
TEST(WaitDrawable, GivesUpAfter162TriesASixteenthOfASecondApart)
{
    // Both globals are replaced for the test and put back at its end, after the test window has
    // been closed.
    main_clock_hooks saved_clock = main_clock;
    vexa_window* saved_window = window;
    main_clock = {fixed_time, count_nap};
    // The new window's context becomes current; later tests in this process draw with the one before.
    SDL_Window* saved_gl_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext saved_context = SDL_GL_GetCurrentContext();
    window = vexa_gl_open("Skarvel wait test", 128, 128, 32, 0, 16, 0, 0);
    ASSERT_NE(window, nullptr);

    SDL_HideWindow((SDL_Window*)vexa_window_get_hwnd(window));
    naps.clear();
    EXPECT_EQ(main_wait_drawable(), 0);
    // One nap of 1/16 s for each failed try: 162 x 62500 us comes to 10.125 s in all.
    EXPECT_EQ(naps, std::vector<int64_t>(162, 62500));

    SDL_ShowWindow((SDL_Window*)vexa_window_get_hwnd(window));
    // Forgets the 162 naps of the hidden case, so the empty list below speaks for the shown window
    // alone.
    naps.clear();
    EXPECT_EQ(main_wait_drawable(), 1);
    EXPECT_TRUE(naps.empty());
    EXPECT_NE(vexa_gl_end_frame(window), 0); // the frame it opened

    vexa_gl_close(window);
    // Closing the window leaves its context gone, so the earlier one is made current again,
    // provided there was one.
    if (saved_context) SDL_GL_MakeCurrent(saved_gl_window, saved_context);
    window = saved_window;
    main_clock = saved_clock;
}

// A start-up that stopped half-way (here: before the terrain, the physics world and the bindings
// existed) is still taken down in order, and the settings are written last.
TEST(Shutdown, AfterAStartUpThatStoppedHalfWayTakesDownWhatThereIs)
{
    env_save env;
    env.save({"XDG_DATA_HOME"});
    std::string home = test_scratch_dir("shutdown-home");
    // Sends the settings file into a scratch folder, so the shutdown does not write over the
    // user's own.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // The file system is reset after the variable is set, so that its paths are worked out from
    // the new folder.
    vfs_reset_for_tests();
    terrain* saved_terrain = current_terrain;
    // The real terrain is set aside before the shutdown and put back after it, so the shutdown
    // finds none to take down.
    current_terrain = nullptr;
    lines_skill = -1;

    main_shutdown();
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(contact_group, nullptr);
    // The config file in the scratch folder shows that the shutdown got as far as writing the
    // settings.
    EXPECT_FALSE(test_read_file(home + "/Skarvel/config").empty());

    current_terrain = saved_terrain;
    // The environment goes back first, so the reset after it starts from the original folder
    // again.
    env.restore();
    vfs_reset_for_tests();
}

} // namespace
