// A data root of its own (home folder, second folder) holding one track folder that the tests write,
// with a GL window for the texture cache.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/gl_test_window.h"
#include "tests/services/env_save.h"
#include "services/tex.h"
#include "services/vfs.h"
#include "tile_fixture.h"
#include "world/ter.h"
#include "world/statue.h"
#include "world/track.h"
#include "test_scratch.h"

namespace track_test {

class TrackRoot : public ::testing::Test {
protected:
    std::string root, home, dir;
    env_save saved_env;
    char dir_name[16] = "fx";
    terrain* saved_terrain = current_terrain;

    void SetUp() override
    {
        saved_env.save({"XDG_DATA_HOME", "SKARVEL_HOME", "HOME"});
        root = test_scratch_dir("track_test_");
        ASSERT_FALSE(root.empty());
        home = root + "/xdg/Skarvel/";
        dir = home + "fx/";
        std::filesystem::create_directories(dir);
        std::filesystem::create_directories(root + "/qv");
        env_point_data_root(root);
        vfs_reset_for_tests();
        tiles_test::console_clear();
        ASSERT_NE(gl_test_window(), nullptr); // the texture cache makes GL textures
        current_terrain = &ter_record;
        track_dir = dir_name;
    }

    void TearDown() override
    {
        track_statues_free();
        current_terrain = saved_terrain;
        vfs_reset_for_tests();
        saved_env.restore();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::string path(const char* name) const { return dir + name; }
    void put(const char* name, const std::string& bytes) const { tiles_test::write_file(path(name), bytes); }
    std::string get(const char* name) const { return tiles_test::read_file(path(name)); }
    static std::string data_name(const char* name) { return std::string("@fx/") + name; }

    // Two-by-two P6 pictures in the track folder, known as "@fx/" + name.
    void pictures(std::initializer_list<const char*> names) const
    {
        for (const char* n : names) put(n, "P6\n2 2\n255\n" + std::string(12, '\x60'));
    }
    static uint32_t tex(const char* name) { return tex_get(name); }

    // What the log took while run ran with the given debug level.
    std::string logged(int32_t level, const std::function<void()>& run) const
    {
        const char* old = getenv("VEXA_LOGFILE");
        std::string saved = old ? old : "";
        std::string log = root + "/run.log";
        std::filesystem::remove(log);
        vexa_log_reset();
        setenv("VEXA_LOGFILE", log.c_str(), 1);
        int32_t saved_level = debug_level;
        debug_level = level;
        run();
        debug_level = saved_level;
        vexa_log_reset();
        if (old)
            setenv("VEXA_LOGFILE", saved.c_str(), 1);
        else
            unsetenv("VEXA_LOGFILE");
        return tiles_test::read_file(log);
    }

    // The smallest ground ter_load takes: level 7, every height 5 ft, black shading, one tile.
    void put_ground() const
    {
        put("terrain.hf", "7 2 5 5\n:");
        std::string ppm = "P6\n257 257\n255\n" + std::string(257 * 257 * 3, '\0');
        put("shadingx2.ppm", ppm);
        put("texturelist", "dirt.png\n");
        std::string tilemap(128 * 128, '\0');
        tilemap[77] = 0;
        put("tilemap", tilemap);
    }
};

} // namespace track_test
