// The command line as a table: arguments, the status, what reaches standard error, and the values set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/cmdline.h"
#include "platform/vexa.h"
#include "race/demo.h"
#include "services/env_save.h"
#include "services/vfs.h"
#include "settings_guard.h"
#include "test_scratch.h"

namespace {

// One row of the table. The arguments leave out the program name, which parse() puts in front.
struct parse_case {
    std::vector<std::string> args;
    // CMDLINE_RUN when the program should go on, otherwise the status to end with; the refused
    // rows here expect 1.
    int status;
    // Compared for equality, so a row with an empty text also fails when the parser prints
    // something unexpected.
    std::string error;           // standard error, whole
    // Runs after refused rows too, where it can show that a setting kept its starting value or
    // that an argument before the bad one had already taken effect.
    std::function<void()> check; // the values afterwards
};

// Runs the parser over args as the program's argv; the texts live as long as the returned vector.
int parse(std::vector<std::string>& args, std::string* error)
{
    std::vector<char*> argv = {const_cast<char*>("skarvel")};
    // The pointers go into the caller's strings, which is why args is a reference: with a copy, a
    // pointer the parser kept would dangle before the row's check could read it.
    for (std::string& a : args) argv.push_back(a.data());
    // As in a real argv, a null follows the last argument and is not counted: "--track", "meadow"
    // makes four entries and an argc of 3.
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int status = main_parse_command_line((int)argv.size() - 1, argv.data());
    *error = testing::internal::GetCapturedStderr();
    return status;
}

// Feeds the rows to the parser one at a time and compares status, standard error and the resulting
// globals. Rows that expect a refusal to change nothing name the starting value, such as 1 for
// texture_detail, so they depend on the settings being put back between rows.
TEST(CommandLine, OptionTable)
{
    const std::vector<parse_case> cases = {
        // A value may begin with a minus sign, after "=" or as the next argument.
        {{"--lod-bias=-2"}, CMDLINE_RUN, "", [] { EXPECT_EQ(lod_bias, -2.0f); }},
        {{"--lod-bias", "-2"}, CMDLINE_RUN, "", [] { EXPECT_EQ(lod_bias, -2.0f); }},
        {{"--track="},
         CMDLINE_RUN,
         "",
         [] {
             // Nothing after "=" is still a value, so the result is an empty text and not the null
             // that a refused --track leaves behind.
             ASSERT_NE(track_dir, nullptr);
             EXPECT_STREQ(track_dir, "");
         }},
        {{"--track", "meadow"}, CMDLINE_RUN, "", [] { EXPECT_STREQ(track_dir, "meadow"); }},
        // Flags take no value; names match whole.
        {{"--fugly=1"}, 1, "bad option '--fugly=1'\n", [] { EXPECT_EQ(flat_shading, 0); }},
        {{"--fugly"}, CMDLINE_RUN, "", [] { EXPECT_EQ(flat_shading, 1); }},
        {{"--trackx"}, 1, "bad option '--trackx'\n", [] { EXPECT_EQ(track_dir, nullptr); }},
        {{"--trackx=quarry"}, 1, "bad option '--trackx=quarry'\n", [] { EXPECT_EQ(track_dir, nullptr); }},
        {{"-x"}, 1, "bad option '-x'\n", [] {}},
        {{"--track"}, 1, "bad option '--track'\n", [] { EXPECT_EQ(track_dir, nullptr); }}, // no value left
        // A bare "--" ends the options.
        {{"--"}, CMDLINE_RUN, "", [] { EXPECT_EQ(demo.demo_path, nullptr); }},
        {{"--", "--track"},
         CMDLINE_RUN,
         "",
         [] {
             EXPECT_STREQ(demo.demo_path, "--track");
             // Still null, so the word after "--" was taken as a file name alone and not as the
             // option it spells.
             EXPECT_EQ(track_dir, nullptr);
         }},
        {{"--", "-x"}, CMDLINE_RUN, "", [] { EXPECT_STREQ(demo.demo_path, "-x"); }},
        {{"--", "a.skdemo", "b.skdemo"}, 1, "Too many files!\n", [] {}},
        {{"a.skdemo", "--learn", "b.skdemo"}, 1, "Too many files!\n", [] { EXPECT_EQ(learn_lines, 1); }},
        {{"@demos/a.skdemo", "--nolearn"},
         CMDLINE_RUN,
         "",
         [] {
             EXPECT_STREQ(demo.demo_path, "@demos/a.skdemo");
             // A file name does not end the options: --nolearn after it still counts.
             EXPECT_EQ(learn_lines, 0);
         }},
        // Strict numbers.
        {{"--texture-detail", "9"},
         CMDLINE_RUN,
         "",
         [] {
             // 9 is held at the upper bound of 4, and the one option sets both details.
             EXPECT_EQ(texture_detail, 4);
             EXPECT_EQ(ground_texture_detail, 4);
         }},
        {{"--texture-detail=-3"},
         CMDLINE_RUN,
         "",
         [] {
             EXPECT_EQ(texture_detail, 0);
             EXPECT_EQ(ground_texture_detail, 0);
         }},
        {{"--texture-detail", "abc"}, 1, "Bad arg for --texture-detail\n", [] { EXPECT_EQ(texture_detail, 1); }},
        {{"--ground-texture-detail", " 3x"},
         CMDLINE_RUN,
         "",
         [] {
             // Strict here means that a number must be found at the start: the leading space and
             // the trailing "x" are passed over, while "abc" above is refused. Unlike
             // --texture-detail, this option leaves the other detail alone.
             EXPECT_EQ(ground_texture_detail, 3);
             EXPECT_EQ(texture_detail, 1);
         }},
        {{"--roostfrequency", "-5"}, CMDLINE_RUN, "", [] { EXPECT_EQ(roost_frequency, 0); }},
        {{"--roostfrequency", ""}, 1, "Bad arg for --roostfrequency\n", [] {}},
        {{"--erode=7"}, CMDLINE_RUN, "", [] { EXPECT_EQ(erode, 1.0f); }},
        {{"--lod-scale", "0"}, CMDLINE_RUN, "", [] { EXPECT_EQ(lod_scale, 0.000001f); }},
        {{"--detail", "0.5"}, CMDLINE_RUN, "", [] { EXPECT_EQ(ground_detail, 0.5f); }},
        {{"--detail", "1e99"}, 1, "Bad arg for --detail\n", [] { EXPECT_EQ(ground_detail, 0.125f / 70.0f); }},
        {{"--max-detail-distance", "x"}, 1, "Bad arg for --max-detail-distance\n", [] {}},
        {{"--lock-fps", "x"}, 1, "Bad arg for --lock-fps\n", [] {}},
        {{"--fake-lag", "2500", "--fake-loss=150"},
         CMDLINE_RUN,
         "",
         [] {
             // The argument is divided by 1000 and held at 1: 2500 would be 2.5 and becomes 1,
             // while 40 in the next row gives 0.04.
             EXPECT_EQ(net_options.fake_lag, 1.0);
             EXPECT_EQ(net_options.fake_loss, 100);
         }},
        {{"--fake-lag=40"}, CMDLINE_RUN, "", [] { EXPECT_NEAR(net_options.fake_lag, 0.04, 1e-9); }},
        {{"--fake-lag=x"}, 1, "Bad arg for --fake-lag\n", [] {}},
        {{"--fake-loss", "-"}, 1, "Bad arg for --fake-loss\n", [] {}},
        {{"--chase-center", "1,2"},
         1,
         "Bad arg for --chase-center\n",
         [] { EXPECT_EQ(run_options.chase_point[1], 2.52f); }},
        {{"--chase-center=1,-2,3.5"},
         CMDLINE_RUN,
         "",
         [] {
             // All three numbers are needed; the row before gives two and leaves the point's
             // second number at 2.52.
             EXPECT_EQ(run_options.chase_point[0], 1.0f);
             EXPECT_EQ(run_options.chase_point[1], -2.0f);
             EXPECT_EQ(run_options.chase_point[2], 3.5f);
         }},
        // Lenient numbers keep the target; "to integer" gives 0.
        {{"--width", "abc"}, CMDLINE_RUN, "", [] { EXPECT_EQ(window_size.width, 640); }},
        {{"--width", "800", "--height=600"},
         CMDLINE_RUN,
         "",
         [] {
             EXPECT_EQ(window_size.width, 800);
             EXPECT_EQ(window_size.height, 600);
         }},
        {{"--height=-5"}, CMDLINE_RUN, "", [] { EXPECT_EQ(window_size.height, 480); }},
        {{"--rotate-lineup", "x", "--rotate-lineup=2x"},
         CMDLINE_RUN,
         "",
         [] { EXPECT_EQ(run_options.rotate_lineup, 2); }},
        {{"--depth", "abc"}, CMDLINE_RUN, "", [] { EXPECT_EQ(run_options.colour_bits, 0); }},
        {{"--depth=32", "--draw-fps", "1", "--draw-time=yes", "--draw-ping=0", "--draw-render-stats", "2"},
         CMDLINE_RUN,
         "",
         [] {
             EXPECT_EQ(run_options.colour_bits, 32);
             EXPECT_EQ(show_fps, 1);
             // "yes" is not a number, so this conversion yields 0 and switches the display off,
             // just as "0" does for the ping.
             EXPECT_EQ(show_time, 0);
             EXPECT_EQ(show_ping, 0);
             // The number is stored as given and not reduced to 0 or 1.
             EXPECT_EQ(run_options.show_render_stats, 2);
         }},
        // The server, with or without the link prefix.
        {{"--connect", "skarvel:race.example:19801"},
         CMDLINE_RUN,
         "",
         [] { EXPECT_STREQ(net_client.server_address, "race.example:19801"); }},
        {{"--connect=race.example:19801"},
         CMDLINE_RUN,
         "",
         [] { EXPECT_STREQ(net_client.server_address, "race.example:19801"); }},
        {{"--password", "hunter2", "--bogus"},
         1,
         "bad option '--bogus'\n",
         [] { EXPECT_STREQ(net_options.server_password, "hunter2"); }},
        {{"--bikes", "3", "--warp"},
         CMDLINE_RUN,
         "--bikes doesn't do anything anymore\n",
         [] { EXPECT_EQ(run_options.warp, 1); }},
        // The flags and the rest of the run values.
        {{"--nosound", "--record-video", "--record-audio", "out.raw", "--lock-fps=50", "--hidden-hud", "--hidden-pause",
          "--glfinish", "--editor", "--print-orientation", "--practice", "--accurate-skip", "--novertexarrays",
          "--super-debug", "--max-detail-distance=9"},
         CMDLINE_RUN,
         "",
         [] {
             EXPECT_EQ(run_options.no_sound, 1);
             EXPECT_EQ(run_options.record_video, 1);
             EXPECT_STREQ(run_options.record_audio_path, "out.raw");
             EXPECT_EQ(run_options.lock_fps, 50.0f);
             // The two --hidden flags clear a value that the rest of the program reads as "show",
             // so 0 is the sign that they worked.
             EXPECT_EQ(run_options.show_hud, 0);
             EXPECT_EQ(run_options.show_paused, 0);
             EXPECT_EQ(run_options.gl_finish, 1);
             EXPECT_EQ(editor_enabled, 1);
             EXPECT_EQ(print_orientation, 1);
             EXPECT_EQ(practice_option, 1);
             EXPECT_EQ(demo.accurate_skip, 1);
             EXPECT_EQ(no_vertex_arrays, 1);
             EXPECT_EQ(debug_level, 2);
         }},
    };
    // Taken by value because parse() needs strings it can write to. The copy lasts for the whole
    // pass, so texts the settings point to are still there during the check and when the guard
    // goes.
    for (parse_case c : cases) {
        // One guard per row: without it the 4 set by "--texture-detail 9" would still be there
        // when the "abc" row expects 1.
        settings_test::settings_guard guard;
        std::string joined;
        // The brackets make empty arguments and stray spaces visible in a failure message, as in
        // "[--ground-texture-detail] [ 3x] ".
        for (const std::string& a : c.args) joined += "[" + a + "] ";
        std::string error;
        EXPECT_EQ(parse(c.args, &error), c.status) << joined;
        EXPECT_EQ(error, c.error) << joined;
        // The checks are lambdas that do not know their row, so the trace adds the arguments to
        // their failures; the two comparisons above print them themselves.
        SCOPED_TRACE(joined);
        c.check();
    }
}

// The password is the one value nothing may log, not even with every debug line on.
TEST(CommandLine, PasswordIsNeverLogged)
{
    settings_test::settings_guard guard;
    env_save saved;
    saved.save({"VEXA_LOGFILE"});
    std::string log = test_scratch_file("cmdline-log-");
    setenv("VEXA_LOGFILE", log.c_str(), 1);
    // Has to follow the setenv, so that logging starts afresh with the scratch file's name.
    vexa_log_reset();
    // Set by hand so that --nommx has something to switch off on any processor, and the 0 expected
    // at the end can only come from the option.
    has_mmx = 1;
    // --super-debug comes first because arguments take effect from left to right, so debug lines
    // are already on when the password is read. Both ways of giving a value are tried.
    std::vector<std::string> args = {"--super-debug", "--nommx", "--password=hunter2", "--password", "hunter2"};
    std::string error;
    EXPECT_EQ(parse(args, &error), CMDLINE_RUN);
    vexa_log_reset();
    std::string text = test_read_file(log);
    saved.restore();
    // Shows that debug lines really reached the file; without this, an empty log would pass the
    // search for the password below.
    EXPECT_NE(text.find("Ignoring MMX"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(error.find("hunter2"), std::string::npos);
    EXPECT_EQ(has_mmx, 0);
}

// --open-home ends the parse (and the program) at once with status 0.
TEST(CommandLine, OpenHomeEndsTheRun)
{
    settings_test::settings_guard guard;
    env_save saved;
    saved.save({"XDG_DATA_HOME", "SKARVEL_HOME", "HOME", "PATH"});
    std::string root = test_scratch_dir("cmdline_test_");
    // Stops before the environment is changed. With an empty root the paths built below would
    // start at "/", such as "/nobin".
    ASSERT_FALSE(root.empty());
    env_point_data_root(root);
    setenv("PATH", (root + "/nobin").c_str(), 1); // no file browser to start
    // Needed once the environment points at the scratch root, so that the folders are worked out
    // again from there; the second reset, near the end, keeps that root from carrying over into
    // later tests.
    vfs_reset_for_tests();
    // The bad option is there to show where parsing stops: had it been reached, the status would
    // be 1 and standard error would hold a message.
    std::vector<std::string> args = {"--open-home", "--bogus"};
    std::string error;
    EXPECT_EQ(parse(args, &error), 0);
    EXPECT_EQ(error, "");
    // The home folder is made even though no file browser can be started.
    EXPECT_TRUE(std::filesystem::is_directory(root + "/xdg/Skarvel"));
    vfs_reset_for_tests();
    saved.restore();
    std::filesystem::remove_all(root);
}

} // namespace
