// The real program ended from outside as an unlucky player ends it: by a signal, by losing its
// window or its X connection, without any display, with a home folder that cannot be written, and
// two games sharing one home folder. Whatever happens, the player's files are whole.
#include "tests/program/skarvel_fixture.h"

#include <sys/mount.h>

#include <set>

using namespace skarvel_run;

namespace {

const char* const small_window = "video_mode=Windowed\nxres=320\nyres=240\n";

// "@config" as a run writes it: every line a "key=value" of its own, no key twice, the last key last.
void expect_whole_config(const std::string& text)
{
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    std::set<std::string> keys;
    std::string line, last;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line << "\n" << text;
        EXPECT_TRUE(keys.insert(line.substr(0, eq)).second) << "twice: " << line;
        last = line;
    }
    EXPECT_EQ(last.rfind("screenshot_key=", 0), 0u) << text;
    EXPECT_TRUE(keys.count("xres") && keys.count("volume")) << text;
}

// Waits until the log shows the race running: the track loaded and frames drawn after it.
void wait_for_race(skarvel_process& p)
{
    p.wait_for_window();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(p.dir / "log").find("MB texture memory used") == std::string::npos && p.running() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

struct SkarvelEnding : SkarvelRun {
    fs::path audio() { return dir / "audio.raw"; }
    bool start_race(std::vector<std::string> extra = {})
    {
        fs::create_directories(config().parent_path());
        std::ofstream(config()) << small_window;
        std::vector<std::string> args = {"--track", "meadow", "--learn", "--record-audio", audio().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return start({}, args);
    }
    // What a run ended from outside must still leave: whole settings, the learnt lines, an audio
    // dump of whole ticks.
    void expect_saved()
    {
        expect_whole_config(read_file(config()));
        EXPECT_NE(read_file(config()).find("video_mode=Windowed\n"), std::string::npos);
        const std::string dump = read_file(audio());
        EXPECT_GT(dump.size(), 0u);
        EXPECT_EQ(dump.size() % 1380, 0u) << dump.size();
        bool lines = false;
        for (const auto& e : fs::directory_iterator(config().parent_path() / "meadow"))
            lines = lines || e.path().filename().string().rfind("lines_", 0) == 0;
        EXPECT_TRUE(lines) << "no lines file written";
        for (const auto& e : fs::recursive_directory_iterator(config().parent_path())) {
            std::string n = e.path().filename().string();
            EXPECT_FALSE(n.ends_with(".tmp") || n.ends_with(".new")) << n;
        }
    }
};

// A signal ends the run as the Quit item does: the loop ends, the shutdown runs in order and saves.
TEST_F(SkarvelEnding, AQuitSignalEndsTheRunThroughItsShutdown)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove_all(dir / "home");
        fs::remove(dir / "log"); // the waits below read this run's log alone
        ASSERT_TRUE(start_race());
        wait_for_race(*this);
        ASSERT_TRUE(running()) << read_file(dir / "log");
        kill(pid, sig);
        run_result r = finish(60);
        EXPECT_EQ(r.status, 128 + sig) << r.err << r.log;
        expect_in_order(r.log,
                        {"MB texture memory used", "Signal " + std::to_string(sig) + ": ending the run",
                         "Deallocating bikes\n", "Window shutdown complete"});
        expect_saved();
    }
}

// The window destroyed under the game ends the run through its shutdown; the X connection cut
// (the client killed by the server) cannot return to the game, which saves before it ends.
TEST_F(SkarvelEnding, ALostWindowOrXConnectionSavesWhatTheShutdownSaves)
{
    struct {
        const char* xdotool;
        const char* said;
    } cases[] = {
        {"windowclose", "The window was lost"},
        {"windowkill", "X connection broken: saving before the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdotool);
        fs::remove_all(dir / "home");
        fs::remove(dir / "log"); // the waits below read this run's log alone
        ASSERT_TRUE(start_race());
        wait_for_race(*this);
        ASSERT_TRUE(running()) << read_file(dir / "log");
        std::string cmd = "for w in $(xdotool search --all --pid " + std::to_string(pid) +
            " --name '^Skarvel$' 2>/dev/null); do xdotool " + c.xdotool + " $w 2>/dev/null; done";
        std::system(cmd.c_str());
        run_result r = finish(60);
        EXPECT_EQ(r.status, 1) << r.err << r.log;
        EXPECT_NE(r.log.find(c.said), std::string::npos) << r.log;
        expect_saved();
    }
}

// Without a window on a real display the game ends at once and says why, instead of running unseen.
TEST_F(SkarvelEnding, WithoutADisplayItEndsAtOnceAndSaysWhy)
{
    const std::map<std::string, std::string> cases[] = {
        {{"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"}, {"SDL_VIDEODRIVER", "<unset>"}},
        {{"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", "<unset>"}, {"SDL_VIDEODRIVER", "<unset>"}},
        {{"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "no-such-wayland-0"}, {"SDL_VIDEODRIVER", "<unset>"}},
    };
    for (const auto& env : cases) {
        SCOPED_TRACE(env.at("DISPLAY") + " " + env.at("WAYLAND_DISPLAY"));
        auto began = std::chrono::steady_clock::now();
        run_result r = run(env);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
        EXPECT_EQ(r.status, 1) << r.log;
        EXPECT_NE(r.err.find("No display"), std::string::npos) << r.err;
        EXPECT_EQ(r.log.find("GL_VERSION"), std::string::npos);
        EXPECT_FALSE(fs::exists(config()));
    }
}

// Files the game may have made beside itself: none of them may appear there.
std::set<std::string> written_beside_the_game()
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(SKARVEL_DATA_DIR))) {
        std::string n = e.path().filename().string();
        if (n == "config" || n.starts_with("config.") || n.ends_with(".tmp") || n.ends_with(".new") ||
            n.starts_with("results.txt") || n.ends_with(".skdemo"))
            names.insert(e.path().string());
    }
    return names;
}

// The home folder on a small file system of the test's own (root only): read-only, then full. The
// game runs and ends as usual; the old settings stay, nothing lands beside the game or stays behind
// in the home folder, and the failed write is said once.
TEST_F(SkarvelEnding, AReadOnlyOrFullHomeLosesAndLeavesNothing)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    const fs::path home = dir / "home";
    fs::create_directories(home);
    if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=512k") != 0) GTEST_SKIP() << "no tmpfs here";
    struct unmount_at_end {
        std::string at;
        ~unmount_at_end() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{home.string()};
    const std::string settings = std::string(small_window) + "volume=3.000000\n";
    fs::create_directories(config().parent_path());
    std::ofstream(config()) << settings;
    const std::set<std::string> beside = written_beside_the_game();
    for (const char* how : {"read-only", "full"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "read-only") {
            ASSERT_EQ(mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        } else {
            ASSERT_EQ(mount(nullptr, home.c_str(), nullptr, MS_REMOUNT, "size=512k"), 0);
            std::ofstream fill(home / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            for (int i = 0; i < 1024 && fill.write(block.data(), block.size()); i++) {}
        }
        run_result r = run({{"VEXA_OPTIONS", "[quit_after_frames:40]"}}, {"--track", "meadow", "--learn"});
        EXPECT_EQ(r.status, 0) << r.err << r.log;
        EXPECT_EQ(read_file(config()), settings);
        size_t said = r.log.find("Can't write '@config'");
        EXPECT_NE(said, std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("Can't write '@config'", said + 1), std::string::npos) << r.log;
        for (const auto& e : fs::recursive_directory_iterator(home)) {
            std::string n = e.path().filename().string();
            EXPECT_FALSE(n.ends_with(".tmp") || n.ends_with(".new")) << n;
        }
        EXPECT_EQ(written_beside_the_game(), beside);
    }
}

// Two games on one home folder end together, again and again: "@config" is always the whole file
// of one of them, never one game's file with the other's tail.
TEST_F(SkarvelEnding, TwoGamesEndingTogetherLeaveAWholeConfig)
{
    skarvel_process other;
    fs::create_directories(config().parent_path());
    std::ofstream(config()) << small_window;
    const std::string other_home = (dir / "home").string();
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        // Sizes of different lengths, so that a file made of both would show.
        fs::remove(dir / "log"); // the wait below reads this round's logs alone
        fs::remove(other.dir / "log");
        ASSERT_TRUE(start({}, {"--width", "320", "--height", "240"}));
        ASSERT_TRUE(other.start({{"XDG_DATA_HOME", other_home}}, {"--width", "1000", "--height", "750"}));
        for (skarvel_process* p : {(skarvel_process*)this, &other}) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (read_file(p->dir / "log").find("GL_VERSION") == std::string::npos && p->running() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGTERM);
        kill(other.pid, SIGTERM);
        run_result a = finish(60), b = other.finish(60);
        EXPECT_EQ(a.status, 128 + SIGTERM) << a.log;
        EXPECT_EQ(b.status, 128 + SIGTERM) << b.log;
        const std::string text = read_file(config());
        expect_whole_config(text);
        const bool small = text.find("xres=320\nyres=240\n") != std::string::npos;
        const bool large = text.find("xres=1000\nyres=750\n") != std::string::npos;
        EXPECT_TRUE(small != large) << text;
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(config().parent_path())) left.insert(e.path().filename().string());
        left.erase("lastlog.txt");
        EXPECT_EQ(left, std::set<std::string>{"config"});
        if (HasFailure()) break;
    }
}

} // namespace
