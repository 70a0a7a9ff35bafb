// The generated game data as the data root, with a private XDG_DATA_HOME (nothing of the real home is
// read or written), a GL window for the track's textures and the terrain record current; the track is
// freed after.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/globals.h"
#include "services/gl_test_window.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/track.h"
#include "test_scratch.h"

struct SampleData : testing::Test {
    std::string home;
    void SetUp() override
    {
        home = test_scratch_dir("sample_data");
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        ASSERT_NE(gl_test_window(), nullptr);
        current_terrain = &ter_record;
    }
    // Frees the loaded track and loads folder; 1 when it loaded.
    int load_track(const char* folder)
    {
        track_free();
        static char dir[64];
        snprintf(dir, sizeof dir, "%s", folder);
        track_dir = dir;
        return track_load();
    }
    void TearDown() override
    {
        track_free();
        unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
    }
};
