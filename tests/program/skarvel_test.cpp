// The real program, run as a player starts it: its files in a temporary home folder, its log through
// VEXA_LOGFILE, its status and its two output streams checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_scratch.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

struct run_result {
    int status = -1; // exit status, -1 when it did not exit by itself in time
    std::string out, err, log;
};

// A temporary folder for one run, removed with everything in it however the test ends.
struct SkarvelRun : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        dir = test_scratch_dir("skarvel-run");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        if (pid) finish(0);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    pid_t pid = 0;

    // Starts the game with the test's environment on top of ours; output goes to files in dir.
    bool start(std::map<std::string, std::string> env, std::vector<std::string> args = {})
    {
        env.emplace("XDG_DATA_HOME", (dir / "home").string());
        env.emplace("VEXA_LOGFILE", (dir / "log").string());
        env.emplace("SKARVEL_NO_MODAL", "1");
        std::vector<std::string> vars;
        for (char** e = environ; *e; e++) {
            std::string v = *e, name = v.substr(0, v.find('='));
            if (!env.count(name) && name != "VEXA_OPTIONS" && name != "SKARVEL_HOME") vars.push_back(v);
        }
        for (auto& [k, v] : env)
            if (v != "<unset>") vars.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = std::string(SKARVEL_DATA_DIR) + "/skarvel";
        argv.push_back(program.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int spawned = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (spawned != 0) pid = 0;
        return pid != 0;
    }

    // Waits for the game to end by itself; kills it after `seconds`.
    run_result finish(int seconds = 90)
    {
        run_result r;
        if (!pid) return r;
        int wstatus = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (waitpid(pid, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &wstatus, 0);
                wstatus = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid = 0;
        if (wstatus != -1 && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
        r.out = read_file(dir / "stdout");
        r.err = read_file(dir / "stderr");
        r.log = read_file(dir / "log");
        return r;
    }

    // Whether the game is still running (an ended one is left for finish to collect).
    bool running()
    {
        siginfo_t info{};
        return pid && waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    run_result run(std::map<std::string, std::string> env, std::vector<std::string> args = {})
    {
        start(std::move(env), std::move(args));
        return finish();
    }

    // Each line found in the log after the one before it.
    static void expect_in_order(const std::string& log, const std::vector<std::string>& lines)
    {
        size_t at = 0;
        for (const std::string& line : lines) {
            size_t found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
            at = found + line.size();
        }
    }

    fs::path config() { return dir / "home" / "Skarvel" / "config"; }
};

TEST_F(SkarvelRun, WithoutGameDataItFailsAndWritesNothing)
{
    fs::create_directories(dir / "empty");
    run_result r = run({{"SKARVEL_HOME", (dir / "empty").string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Can't find game data"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(config()));
}

TEST_F(SkarvelRun, WithoutATrackItSaysSoOnStandardError)
{
    fs::create_directories(dir / "data");
    fs::copy_file(fs::path(SKARVEL_DATA_DIR) / "zzzz.kaf", dir / "data" / "zzzz.kaf");
    run_result r = run({{"SKARVEL_HOME", (dir / "data").string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No tracks found\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(config()));
}

TEST_F(SkarvelRun, AWindowThatCannotOpenEndsWithStatusOne)
{
    // An X display that is not there, and no other video driver to fall back to.
    run_result r = run({{"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", "<unset>"}, {"SDL_VIDEODRIVER", "x11"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.log.find("GL_VERSION"), std::string::npos);
    EXPECT_FALSE(fs::exists(config()));
}

TEST_F(SkarvelRun, ACommandLineErrorEndsBeforeTheWindowAndWritesNothing)
{
    run_result r = run({}, {"--nonsense"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bad option '--nonsense'\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.log.find("GL_VERSION"), std::string::npos);
    EXPECT_FALSE(fs::exists(config()));
}

// The whole run: start-up reaches the loop, 30 frames are presented and the shutdown takes
// everything down in order, the settings last.
TEST_F(SkarvelRun, ReachesTheLoopPresentsFramesAndShutsDownInOrder)
{
    run_result r = run({{"VEXA_OPTIONS", "[quit_after_frames:30]"}});
    ASSERT_EQ(r.status, 0) << r.err << r.log;
    EXPECT_EQ(r.out, ""); // standard output is the video dump's alone
    expect_in_order(r.log,
                    {"GL_VERSION: ", "Quitting after 30 frames", "Deallocating bikes\n",
                     "Finished deallocating bikes\n", "Deleting OpenGL context", "Window shutdown complete"});
    // "@config" is written last of all: after the window has closed and the log's last line.
    ASSERT_TRUE(fs::exists(config()));
    EXPECT_GE(fs::last_write_time(config()), fs::last_write_time(dir / "log"));
    EXPECT_NE(read_file(config()).find("\nvolume=10.000000\n"), std::string::npos);
}

// Recording as a film maker starts it. Until a race can load a track the loop shows only the title
// background, which is never recorded: standard output stays empty (nothing else may reach it) and
// the audio dump exists with no block, the same in two runs.
TEST_F(SkarvelRun, RecordingTheTitleWritesNoFrameAndNoBlock)
{
    std::string first[2];
    for (int i = 0; i < 2; i++) {
        fs::path audio = dir / ("audio" + std::to_string(i));
        run_result r =
            run({{"VEXA_OPTIONS", "[quit_after_frames:20]"}},
                {"--lock-fps", "30", "--record-video", "--record-audio", audio.string(), "--print-orientation"});
        ASSERT_EQ(r.status, 0) << r.err << r.log;
        EXPECT_EQ(r.out, "");
        ASSERT_TRUE(fs::exists(audio));
        first[i] = read_file(audio);
        EXPECT_EQ(first[i].size() % 1380, 0u);
    }
    EXPECT_EQ(first[0], first[1]);
}

// Driven as a player with the keyboard alone: New Race, Start, the throttle held, Escape back to the
// main menu, down to "Quit", the exit screen, and any key ends the game in order. Each step only
// works when the one before it left the menus where the player expects them: Escape opens the main
// menu only because Start closed the menus, and only the exit screen ends the game.
TEST_F(SkarvelRun, APlayerStartsARaceThenQuitsThroughTheExitScreen)
{
    // In a window of its own size: a switch to fullscreen replaces the window while the start-up
    // sets it up, and keys sent to the old one are lost.
    fs::create_directories(config().parent_path());
    std::ofstream(config()) << "video_mode=Windowed\n";
    ASSERT_TRUE(start({}));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(dir / "log").find("GL_VERSION") == std::string::npos && running() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(3)); // the first frames are drawn
    // The window is looked up afresh each time by this run's process id: other tests may have
    // windows of the same name open.
    auto send = [&](const std::string& what) {
        // XTEST input into the focused window, as a keyboard gives it.
        std::string cmd = "for w in $(xdotool search --all --pid " + std::to_string(pid) +
            " --name '^Skarvel$' 2>/dev/null); do xdotool windowfocus --sync $w " + what + " 2>/dev/null; done";
        std::system(cmd.c_str());
        // The page-change guard swallows every later press of the frame that changed the page: a
        // player waits for the new page to show, and so does this run, also on a loaded machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    };
    auto key = [&](const char* name) { send(std::string("key ") + name); };
    // The pointer away from the menus: a hover would select the item under it.
    std::system("xdotool mousemove 1279 1023 2>/dev/null");
    key("Return"); // "New Race"
    key("Right");  // on "Back to Main Menu": no widget takes it
    key("Down");
    key("Return");     // "Start": the menus close and the race is reset
    send("keydown x"); // the throttle, held for a second
    std::this_thread::sleep_for(std::chrono::seconds(1));
    send("keyup x");
    ASSERT_TRUE(running()) << read_file(dir / "log");
    key("Escape"); // the main menu again
    for (int i = 0; i < 8; i++) key("Down");
    key("Return"); // "Quit": the exit screen
    ASSERT_TRUE(running()) << "only a key on the exit screen ends the game\n" << read_file(dir / "log");
    key("q");
    run_result r = finish(30);
    ASSERT_EQ(r.status, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "");
    expect_in_order(r.log,
                    {"GL_VERSION: ", "Deallocating bikes\n", "Finished deallocating bikes\n", "Deleting OpenGL context",
                     "Window shutdown complete"});
    ASSERT_TRUE(fs::exists(config()));
    EXPECT_NE(read_file(config()).find("\nvideo_mode=Windowed\n"), std::string::npos) << read_file(config());
}

} // namespace
