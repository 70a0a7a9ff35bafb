// Helpers shared by the platform tests: a scratch folder, whole-file reads, an injectable clock.
#pragma once
#include "platform/vexa.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "test_scratch.h"

// One folder per test and process: ctest runs tests side by side.
inline std::string scratch_dir()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    for (char& c : name)
        if (!isalnum((unsigned char)c) && c != '.' && c != '-') c = '_';
    std::string dir = test_scratch_dir((name + "-").c_str());
    EXPECT_FALSE(dir.empty());
    return dir;
}

inline std::string read_file(const std::string& path) { return test_read_file(path); }

inline std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A clock the test sets by hand.
inline uint32_t fake_ms = 0;
inline uint32_t fake_clock() { return fake_ms; }

// Each test starts with no log, no options and SDL's clock, and leaves it so.
class PlatformState : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override
    {
        clean();
        if (!HasFailure()) { // a failed test leaves its files to look at
            std::string cmd = "rm -rf '" + scratch_dir() + "'";
            EXPECT_EQ(0, system(cmd.c_str()));
        }
    }
    static void clean()
    {
        vexa_log_reset();
        unsetenv("VEXA_LOGFILE");
        unsetenv("VEXA_OPTIONS");
        vexa_options_reload();
        vexa_set_clock(nullptr);
    }
    // A fresh log file for this test; returns its path.
    std::string open_log(const std::string& name)
    {
        std::string path = scratch_dir() + "/" + name;
        remove(path.c_str());
        setenv("VEXA_LOGFILE", path.c_str(), 1);
        vexa_log_reset();
        return path;
    }
};
