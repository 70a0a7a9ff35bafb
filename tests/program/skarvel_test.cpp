// The real program, run as a player starts it: its files in a temporary home folder, its log through
// VEXA_LOGFILE, its status and its two output streams checked.
#include "tests/program/skarvel_fixture.h"

using namespace skarvel_run;

namespace {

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
    wait_for_window();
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
