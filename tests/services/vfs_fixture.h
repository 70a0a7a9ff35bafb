// A temporary data root: XDG_DATA_HOME, SKARVEL_HOME and HOME all point into it, so that nothing of
// the real home is read, and the file layer is reset to see it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "env_save.h"
#include "services/mem.h"
#include "services/vfs.h"
#include "test_scratch.h"

class VfsRoot : public ::testing::Test {
protected:
    std::string root, home, second;
    env_save saved_env;

    void SetUp() override
    {
        saved_env.save({"XDG_DATA_HOME", "SKARVEL_HOME", "HOME", "PATH"});
        root = test_scratch_dir("vfs_test_");
        ASSERT_FALSE(root.empty());
        home = root + "/xdg/Skarvel/";
        second = root + "/qv/";
        std::filesystem::create_directories(second);
        env_point_data_root(root);
        vfs_reset_for_tests();
    }

    void TearDown() override
    {
        vfs_reset_for_tests();
        saved_env.restore();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    static void write_file(const std::string& path, const std::string& data) { test_write_file(path, data); }

    static std::string read_file(const std::string& path) { return test_read_file(path); }

    // A .kaf archive: the directory lines, the end line, then the members back to back.
    static void write_kaf(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members)
    {
        std::string directory, data;
        for (const auto& m : members) {
            directory += std::to_string(m.second.size()) + " " + m.first + "\n";
            data += m.second;
        }
        write_file(path, directory + "-\n" + data);
    }

    // The console line printed last.
    static std::string last_console_line()
    {
        return con_ring.lines[(con_ring.next_line + CONSOLE_LINES - 1) % CONSOLE_LINES];
    }
};
