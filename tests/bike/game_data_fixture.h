// The generated game data as the data root, with a private XDG_DATA_HOME and HOME, a GL window for the
// texture cache and a physics world of the test's own; the models and the textures the test stamped
// are freed after, and the environment put back.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "bike/bike_physics.h"
#include "services/env_save.h"
#include "services/gl_test_window.h"
#include "services/mdl.h"
#include "services/tex.h"
#include "services/vfs.h"
#include "test_scratch.h"

class GameDataWorld : public ::testing::Test {
protected:
    env_save saved_env;
    std::string scratch;

    // Call first in SetUp (and return on a fatal failure); tag names the scratch folder.
    void open_game_data(const char* tag)
    {
        saved_env.save({"XDG_DATA_HOME", "SKARVEL_HOME", "HOME"});
        scratch = test_scratch_dir(tag);
        setenv("XDG_DATA_HOME", (scratch + "/xdg").c_str(), 1);
        setenv("HOME", (scratch + "/home").c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        ASSERT_NE(gl_test_window(), nullptr);
        mdl_free_all();
        texture_generation = 7;
        bike_physics_open();
    }
    // Call last in TearDown.
    void close_game_data()
    {
        bike_physics_close();
        mdl_free_all();
        texture_generation = INT32_MAX;
        tex_purge_unused();
        texture_generation = 0;
        saved_env.restore();
        vfs_reset_for_tests();
    }
};
