// Every writer of a player's file, watched through the kernel's file events while it writes: the
// only other file it makes is a temporary one of this process's own beside the file, which is gone
// afterwards. Names other writers used to share ("config.tmp", ...) are taken by folders here, so a
// writer that still used one would fail.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>

#include "common/globals.h"
#include "common/race_state.h"
#include "game/cfg.h"
#include "race/demo.h"
#include "race/lines.h"
#include "race/results.h"
#include "race/series.h"
#include "services/mem.h"
#include "services/vfs_fixture.h"
#include "settings_guard.h"
#include "world/statue.h"
#include "world/track.h"

namespace {

using PlayerFiles = VfsRoot;

// The names created in folder while write runs.
std::vector<std::string> created_while(const std::string& folder, const std::function<void()>& write)
{
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_GE(inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    write();
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            auto* e = (inotify_event*)p;
            if (e->len && (e->mask & IN_CREATE)) names.push_back(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    close(fd);
    return names;
}

TEST_F(PlayerFiles, EachWriterUsesATemporaryFileOfItsOwn)
{
    settings_test::settings_guard guard;
    static char quarry[] = "quarry";
    series cup{};
    cup.standings_file = strdup("@cup_standings");
    struct writer {
        const char* file;   // in the home folder
        const char* shared; // the fixed temporary name writers once shared
        std::function<void()> write;
    } writers[] = {
        {"config", "config.tmp", [] { cfg_write(); }},
        {"results.txt", "results.txt.tmp", [] { results_write_file("@results.txt", 0); }},
        {"cup_standings", "cup_standings.tmp", [&] { series_write_standings(&cup); }},
        {"quarry/lines_amateur", "lines_amateur.new",
         [] {
             learn_lines = 1;
             lines_write_file("lines_amateur");
         }},
        {"demos/default.skdemo", "default.skdemo.tmp",
         [] {
             demo_record_open();
             demo_record_close();
         }},
        {"quarry/fastlap.skdemo", "fastlap.skdemo.tmp", [] { demo_keep_fastest_lap("quarry"); }},
        {"quarry/statues", "statues.tmp", [] { track_write_statues(); }},
    };
    // A store of one segment for the lines, a lap for the ghost, the track for the folder names.
    first_lap_segments = 1;
    lap_segments = 0;
    line_store = (line_slot*)mem_alloc(sizeof(line_slot) * LINES_PER_SEGMENT);
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) line_store[i] = line_slot_empty;
    track_dir = quarry;
    write_file(home + "quarry/lastlap.skdemo", "SK05 0 0 1 0\nquarry\n");
    std::filesystem::create_directories(home + "demos");

    const std::regex own(R"(.+\.)" + std::to_string(getpid()) + R"(-\d+\.tmp)");
    for (const writer& w : writers) {
        SCOPED_TRACE(w.file);
        const std::string target = home + w.file;
        const std::string folder = std::filesystem::path(target).parent_path().string() + "/";
        std::filesystem::create_directories(folder + w.shared);
        std::set<std::string> before;
        for (const auto& e : std::filesystem::directory_iterator(folder)) before.insert(e.path().filename().string());
        std::vector<std::string> created = created_while(folder, w.write);
        const std::string name = std::filesystem::path(target).filename().string();
        ASSERT_TRUE(std::filesystem::is_regular_file(target));
        int temporaries = 0;
        for (const std::string& c : created) {
            if (c == name) continue; // a first save makes no file of the name before its rename
            EXPECT_TRUE(std::regex_match(c, own)) << c;
            EXPECT_EQ(c.rfind(name + ".", 0), 0u) << c;
            temporaries++;
        }
        EXPECT_EQ(temporaries, 1);
        std::set<std::string> after;
        for (const auto& e : std::filesystem::directory_iterator(folder)) after.insert(e.path().filename().string());
        before.insert(name);
        EXPECT_EQ(after, before);
    }
    free(line_store);
    line_store = nullptr;
    first_lap_segments = 0;
    track_dir = nullptr;
    learn_lines = 0;
    free(cup.standings_file);
}

} // namespace
