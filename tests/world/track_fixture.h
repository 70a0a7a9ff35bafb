// A data root of its own (home folder, second folder) holding one track folder that the tests write,
// with recording stand-ins for the statues and the texture cache.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/globals.h"
#include "platform/vexa.h"
#include "services/vfs.h"
#include "tile_fixture.h"
#include "world/ter.h"
#include "world/track.h"

namespace track_test {

// Every statue added, as the loader handed it over.
struct statue_call {
    float x, y, z, heading;
    std::string model, texture, shape;  // "" for none
};

struct fake_statues {
    static inline std::vector<statue_call> added;
    static inline int32_t first_editable = -1;
    static inline int32_t creates = 0, releases = 0, grid_builds = 0;
    static inline std::vector<std::string> lighting_reads;
    static std::string text(const char* s) { return s ? s : ""; }
    static int32_t add(float x, float y, float z, float h, const char* m, const char* t, const char* s) {
        added.push_back({x, y, z, h, text(m), text(t), text(s)});
        return (int32_t)added.size() - 1;
    }
    static void install() {
        added.clear();
        lighting_reads.clear();
        first_editable = -1;
        creates = releases = grid_builds = 0;
        track_statues = {
            [] { creates++; },
            add,
            [] { return (int32_t)added.size(); },
            [](int32_t i) -> const char* {
                return i >= 0 && i < (int32_t)added.size() && !added[(size_t)i].shape.empty()
                           ? added[(size_t)i].shape.c_str()
                           : nullptr;
            },
            [](int32_t i) { first_editable = i; },
            [](const char* p) { lighting_reads.push_back(p); },
            [] { grid_builds++; },
            [] {
                releases++;
                added.clear();
            },
        };
    }
};

class TrackRoot : public ::testing::Test {
protected:
    std::string root, home, dir;
    std::vector<std::pair<const char*, std::string>> saved_env;
    char dir_name[16] = "fx";
    track_statue_hooks saved_hooks = track_statues;
    terrain* saved_terrain = current_terrain;

    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "QV_HOME", "HOME"}) {
            const char* value = getenv(name);
            saved_env.push_back({name, value ? value : std::string(1, '\0')});
        }
        char pattern[] = "/tmp/track_test_XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        root = pattern;
        home = root + "/xdg/Skarvel/";
        dir = home + "fx/";
        std::filesystem::create_directories(dir);
        std::filesystem::create_directories(root + "/qv");
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        setenv("QV_HOME", (root + "/qv").c_str(), 1);
        setenv("HOME", (root + "/nohome").c_str(), 1);
        vfs_reset_for_tests();
        tiles_test::fake_pictures::install();
        tiles_test::console_clear();
        fake_statues::install();
        current_terrain = &ter_record;
        track_dir = dir_name;
    }

    void TearDown() override {
        track_statues = saved_hooks;
        current_terrain = saved_terrain;
        vfs_reset_for_tests();
        for (const auto& [name, value] : saved_env)
            if (value == std::string(1, '\0'))
                unsetenv(name);
            else
                setenv(name, value.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::string path(const char* name) const { return dir + name; }
    void put(const char* name, const std::string& bytes) const { tiles_test::write_file(path(name), bytes); }
    std::string get(const char* name) const { return tiles_test::read_file(path(name)); }
    static std::string data_name(const char* name) { return std::string("@fx/") + name; }

    // What the log took while run ran with the given debug level.
    std::string logged(int32_t level, const std::function<void()>& run) const {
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
    void put_ground() const {
        put("terrain.hf", "7 2 5 5\n:");
        std::string ppm = "P6\n257 257\n255\n" + std::string(257 * 257 * 3, '\0');
        put("shadingx2.ppm", ppm);
        put("texturelist", "dirt.png\n");
        std::string tilemap(128 * 128, '\0');
        tilemap[77] = 0;
        put("tilemap", tilemap);
    }
};

}  // namespace track_test
