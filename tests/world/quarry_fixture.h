// The generated sample track "quarry" loaded whole (real texture and image caches) with a chosen
// ground-texture method, in the GL test window, for the renderer's drawing tests.
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/globals.h"
#include "common/settings.h"
#include "services/gl_test_window.h"
#include "services/glx.h"
#include "services/mem.h"
#include "services/rmd160.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/ter_files.h"
#include "world/ter_tiles.h"
#include "world/track.h"

// Loads a complete track into a GL test window and gives drawing tests the means to set the view,
// run frames and read textures back. A test calls load with a texture method, usually sets the eye
// with look, and draws between begin_frame and end_frame. The global render settings are copied at
// construction and restored in TearDown, so one test's choice does not reach the next.
struct Quarry : ::testing::Test {
    std::string home;
    vexa_window* w = nullptr;
    int32_t saved_method = render_texture_option.index, saved_size = ground_texture_size;
    int32_t saved_detail = ground_texture_detail, saved_mmx = has_mmx;
    bool in_frame = false;

    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        home = testing::TempDir() + "quarry_" + std::to_string(getpid());
        std::filesystem::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        w = gl_test_window();
        ASSERT_NE(w, nullptr);
        glx_init_extensions();
        ter_tiles_reset_for_tests();
        current_terrain = &ter_record;
        memset(&con_ring, 0, sizeof con_ring);
    }
    void TearDown() override
    {
        // Closes a frame that the test left open before the track is freed; without an open frame
        // it does nothing.
        end_frame();
        track_free();
        render_texture_option.index = saved_method;
        ground_texture_size = saved_size;
        ground_texture_detail = saved_detail;
        has_mmx = saved_mmx;
        ter_tiles_reset_for_tests();
        unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
        std::filesystem::remove_all(home);
    }
    terrain* t() const { return current_terrain; }
    void load(int32_t method, int32_t texels = 64)
    {
        // Frees the earlier track first, so one test can load several methods in turn.
        track_free();
        // Methods count from 1 and the option's index from 0, so method 3 is index 2.
        render_texture_option.index = method - 1;
        ground_texture_size = texels;
        // Static because track_dir keeps pointing at it after this function has returned.
        static char dir[] = "quarry";
        track_dir = dir;
        ASSERT_EQ(track_load(), 1);
        ASSERT_EQ(t()->texture_method, method);
    }
    void begin_frame()
    {
        if (!in_frame) {
            // On failure this returns before in_frame is set, so end_frame will not close a frame
            // that never began.
            ASSERT_TRUE(vexa_gl_begin_frame(w));
        }
        in_frame = true;
    }
    void end_frame()
    {
        if (in_frame) vexa_gl_end_frame(w);
        in_frame = false;
    }
    void look(float x, float y, float z, float dx, float dy, float dz)
    {
        t()->eye[0] = x, t()->eye[1] = y, t()->eye[2] = z;
        t()->view_dir[0] = dx, t()->view_dir[1] = dy, t()->view_dir[2] = dz;
    }
    // Refreshes until no ring slot is left to compose (or the frames run out); returns the frames used.
    int refresh_all()
    {
        // The frame stays open on return, so the caller can go on drawing.
        begin_frame();
        int frames = 0;
        for (; frames < 200; ++frames) {
            ter_update_ground_textures(t());
            bool left = false;
            // Levels finer than the detail setting are not waited for, and a negative setting is
            // raised to 0 to keep the index inside the array.
            for (int l = std::max(ground_texture_detail, 0); l < GROUND_RING_LEVELS; ++l)
                for (int s = 0; s < GROUND_RING_SLOTS; ++s) left = left || !t()->ring_valid[l][s];
            if (!left) break;
        }
        // A finish in the first pass returns 1; 201 means that slots were still left after all 200
        // passes.
        return frames + 1;
    }
    // Level 0 of a tile texture as RGB rows.
    std::vector<uint8_t> texels(uint32_t texture)
    {
        const int32_t T = t()->tile_texels;
        std::vector<uint8_t> out(static_cast<size_t>(T) * T * 3);
        glBindTexture(GL_TEXTURE_2D, texture);
        // GL's default alignment of 4 would pad rows, for example from 6 bytes to 8, and write
        // past the tightly sized buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }
    static std::string digest(const uint8_t* bytes, size_t count)
    {
        rmd160_ctx c;
        rmd160_init(&c);
        rmd160_update(&c, bytes, count);
        rmd160_final(&c);
        // Twenty bytes make 40 hex digits plus the terminating zero. Each snprintf writes two
        // digits and a zero that the next one overwrites.
        char hex[41];
        for (int i = 0; i < 20; ++i) snprintf(hex + 2 * i, 3, "%02x", c.digest[i]);
        return hex;
    }
    // Where a test leaves pictures to look at: the build folder, never /tmp.
    static std::string picture_path(const std::string& name) { return std::string(SKARVEL_BINARY_DIR) + "/" + name; }
};
