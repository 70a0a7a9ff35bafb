// The console page by its keys: the chat line and its rate limit, each slash command's effect and
// reply, the history of sent lines, the scroll limits and the entry's length, and the ".trackinfo"
// file of the loaded track.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/engine_sound.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "game/run_options.h"
#include "common/settings.h"
#include "game/console.h"
#include "game/game_main.h"
#include "game/hud.h"
#include "game/menu.h"
#include "game/track_list.h"
#include "game/views.h"
#include "game_gl_window.h"
#include "menu_keys_fixture.h"
#include "race/demo.h"
#include "race/net_client.h"
#include "race/race_reset.h"
#include "services/mem.h"
#include "services/udp.h"
#include "services/vfs.h"
#include "test_scratch.h"
#include "world/ter.h"
#include "world/track.h"

namespace {

// Kept at namespace scope because console_queue_chat is a plain function pointer: the lambda that
// SetUp puts there can't capture anything, so it has to reach its list as a global.
std::vector<std::string> chats; // what reached the network client's queue

// The console works on globals, so the member initialisers copy them while the fixture is being
// constructed, before SetUp changes anything, and TearDown writes them back. Gtest builds a new
// fixture object for each test, so each one saves and restores its own copies.
struct Console : menu_keys_fixture {
    double saved_clock = clock_seconds;
    net_client_state saved_net = net_client;
    int32_t saved_spy = spy_mode, saved_bbopt = billboard_optimize_lookahead, saved_reload = race_restart.force_reload;
    int32_t saved_stats = run_options.show_render_stats, saved_viewed = viewed_rider, saved_trial = time_trial;
    int32_t saved_hist[8];
    bike* saved_slot = bike_slots[0];
    void (*saved_queue)(const char*, int32_t) = console_queue_chat;

    void SetUp() override
    {
        menu_keys_fixture::SetUp();
        memcpy(saved_hist, main_loop.fps_histogram, sizeof saved_hist);
        console_reset();
        chats.clear();
        // Replaces the network queue, so a chat line that passes the checks ends up in chats. The
        // string is built from the given length, not from a terminator.
        console_queue_chat = [](const char* text, int32_t length) { chats.emplace_back(text, (size_t)length); };
        // The tests move this clock by hand, which makes the two-second chat limit exact and
        // independent of how fast the test runs.
        clock_seconds = 100;
        // -1 stands for no connection. A test that wants chat to go out sets another value itself.
        net_client.socket = -1;
        menu_page = PAGE_CONSOLE;
        viewed_rider = 0;
        bike_slots[0] = nullptr;
        demo.demo_name[0] = 0;
    }
    void TearDown() override
    {
        console_reset();
        console_queue_chat = saved_queue;
        clock_seconds = saved_clock;
        net_client = saved_net;
        spy_mode = saved_spy, billboard_optimize_lookahead = saved_bbopt, race_restart.force_reload = saved_reload;
        run_options.show_render_stats = saved_stats, viewed_rider = saved_viewed, time_trial = saved_trial;
        memcpy(main_loop.fps_histogram, saved_hist, sizeof saved_hist);
        bike_slots[0] = saved_slot;
        // Cleared, not restored: the demo test points this at a local variable that is gone once
        // its body returns.
        demo.demo_out = nullptr;
        demo.demo_name[0] = 0;
        menu_keys_fixture::TearDown();
    }
    // Types the text into the entry line as keys, then Enter.
    void type(const std::string& text)
    {
        // The cast keeps a character above 127 from turning into a negative key code where char is
        // signed.
        for (char c : text) console_page_key((unsigned char)c);
    }
    void send(const std::string& text)
    {
        type(text);
        console_page_key(KEY_ENTER);
    }
    // next_line is the slot the next line will take, so the newest line is one before it. Adding
    // CONSOLE_LINES first keeps the index from going negative: with next_line at 0 the result is
    // slot CONSOLE_LINES - 1.
    static std::string last_line() { return con_ring.lines[(con_ring.next_line + CONSOLE_LINES - 1) % CONSOLE_LINES]; }
    static std::string entry() { return console_line.buffer; }
};

// The clock runs 100, 101.5, 102 and 102.01. The limit counts from the last line that was taken,
// at 100, and not from a refused try: the line goes out at 102.01 although the last refusal was
// only 0.01 s before.
TEST_F(Console, ChatFasterThanOneLineInTwoSecondsIsRefusedAndWaits)
{
    send("hello");
    EXPECT_EQ(last_line(), "Not connected to server"); // offline: it still counts for the two seconds
    EXPECT_EQ(entry(), "");
    EXPECT_STREQ(console_history[1], "hello");

    net_client.socket = 7; // a socket is open
    clock_seconds += 1.5;
    send("again");
    EXPECT_EQ(last_line(), "No one likes a spammer");
    EXPECT_EQ(entry(), "again"); // stays for another try
    EXPECT_TRUE(chats.empty());
    // 1.5 and 0.5 have exact binary values, so the clock stands at precisely 102 and the
    // comparison really is tested at equality.
    clock_seconds += 0.5; // exactly two seconds: still too soon
    console_page_key(KEY_ENTER);
    EXPECT_EQ(last_line(), "No one likes a spammer");
    clock_seconds += 0.01;
    console_page_key(KEY_ENTER);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0], "again");
    EXPECT_EQ(entry(), "");
    // Sent lines start at index 1, newest first. "hello" directly after "again" shows that the two
    // refused tries added nothing to the history.
    EXPECT_STREQ(console_history[1], "again");
    EXPECT_STREQ(console_history[2], "hello");
}

TEST_F(Console, TheEntryHoldsOneHundredNineteenCharactersAndScrollStopsAtBothEnds)
{
    // Of the 130 characters typed the last 11 are dropped; the entry keeps its beginning.
    type(std::string(130, 'a'));
    EXPECT_EQ(entry(), std::string(119, 'a'));
    console_page_key(UI_KEY_BACKSPACE);
    EXPECT_EQ(entry().size(), 118u);

    // Each key press scrolls by one line, so 1000 presses go well past the limit of 950. The
    // single step back to 949 then shows that the extra presses weren't counted up behind the
    // limit.
    for (int i = 0; i < 1000; i++) console_page_key(KEY_PGUP);
    EXPECT_EQ(console_scroll, 950);
    console_page_key(KEY_PGDN);
    EXPECT_EQ(console_scroll, 949);
    for (int i = 0; i < 1000; i++) console_page_key(KEY_PGDN);
    EXPECT_EQ(console_scroll, 0);
}

TEST_F(Console, UpAndDownRecallTheSentLinesAndKeepTheOneBeingEdited)
{
    // All three go out at the same clock time, and the recalls below find each of them, so
    // commands aren't held back by the chat limit. Afterwards index 1 holds "/fov 70", 2 holds
    // "/fov 80" and 3 holds "/fov 90".
    for (const char* line : {"/fov 90", "/fov 80", "/fov 70"}) send(line);
    type("/bbo"); // half typed
    console_page_key(KEY_UP);
    EXPECT_EQ(entry(), "/fov 70");
    // The caret goes to the end of the recalled line, whose length is 7.
    EXPECT_EQ(console_line.caret, 7);
    console_page_key(KEY_UP);
    console_page_key(KEY_UP);
    EXPECT_EQ(entry(), "/fov 90");
    console_page_key(KEY_UP); // the oldest: stays
    EXPECT_EQ(entry(), "/fov 90");
    // From the oldest line the three presses pass "/fov 80" and "/fov 70" and then reach the
    // half-typed text, which was kept when the first recall replaced it in the entry.
    console_page_key(KEY_DOWN);
    console_page_key(KEY_DOWN);
    console_page_key(KEY_DOWN);
    EXPECT_EQ(entry(), "/bbo"); // back where the player was typing
    console_page_key(KEY_DOWN);
    EXPECT_EQ(entry(), "/bbo");
}

TEST_F(Console, OneHundredEntriesDropTheOldestSentLine)
{
    for (int i = 0; i < 120; i++) send("/fov " + std::to_string(10 + i));
    // The count includes index 0, the place of the line being edited, so 99 sent lines fit. With
    // 129 at index 1, index 99 holds 129 - 98 = 31.
    EXPECT_EQ(console_history_count, 100);
    EXPECT_STREQ(console_history[1], "/fov 129");
    EXPECT_STREQ(console_history[99], "/fov 31"); // 99 sent lines kept, the 21 before them gone
    EXPECT_STREQ(console_history[0], "");
}

struct command_row {
    const char* line;
    const char* reply; // the last console line afterwards; null: none printed
    bool kept;         // moved into the history (the entry emptied)
    // Runs after the reply, entry and history checks but before console_reset, so it sees the
    // state the command left behind.
    std::function<void()> check;
};

// The rows depend on their order, because the settings they change carry over: the second row
// switches off what the first switched on, "/bbopt" without a number reports the 12 set before it,
// and the second "/fpshist" shows that the first emptied the counts. The first row also needs spy
// mode to be off at the start, which SetUp doesn't arrange.
TEST_F(Console, EachCommandHasItsEffectAndReply)
{
    // Slot i is printed under the label 128 >> i, so slots 0, 3 and 7 appear as 128=5, 16=2 and
    // 1=1.
    main_loop.fps_histogram[0] = 5, main_loop.fps_histogram[3] = 2, main_loop.fps_histogram[7] = 1;
    // A backslash starts a command just as a slash does. The fov rows show 200 being held to 170,
    // extra spaces being skipped, and a word in place of a number leaving the 45 from the row
    // before.
    const command_row rows[] = {
        {"/togglespy", "Spy mode ON", true, [] { EXPECT_EQ(spy_mode, 1); }},
        {"\\togglespy", "Spy mode OFF", true, [] { EXPECT_EQ(spy_mode, 0); }},
        {"/togglespy now", nullptr, false, [] { EXPECT_EQ(spy_mode, 0); }},
        {"/bbopt 12", "Billboard optimization window is now 12", true,
         [] { EXPECT_EQ(billboard_optimize_lookahead, 12); }},
        {"/bbopt", "Billboard optimization window is now 12", true, [] {}},
        {"/fov 200", "fov set", true, [] { EXPECT_EQ(fov_option.value, 170); }},
        {"/fov  45", "fov set", true, [] { EXPECT_EQ(fov_option.value, 45); }},
        {"/fov wide", "Usage: fov <degrees>", true, [] { EXPECT_EQ(fov_option.value, 45); }},
        {"/forcereload", "Track will be reloaded on next restart", true,
         [] { EXPECT_EQ(race_restart.force_reload, 1); }},
        {"/forcereload now", nullptr, false, [] {}},
        {"/renderstats", nullptr, true,
         [] {
             EXPECT_EQ(run_options.show_render_stats, 1);
             for (int32_t m : render_stats_max) EXPECT_EQ(m, 0);
         }},
        {"/fpshist", "128=5 64=0 32=0 16=2 8=0 4=0 2=0 1=1 ", true, [] {}},
        {"/fpshist", "128=0 64=0 32=0 16=0 8=0 4=0 2=0 1=0 ", true, [] {}},
        {"/camangle 90 45", nullptr, false, [] {}}, // no bike viewed: nothing
        {"/pipe", nullptr, false, [] {}},
        {"/savetrackinfo", nullptr, true, [] {}}, // no track: nothing written, still sent
        {"/namedemo race", "Not currently recording a demo", true, [] { EXPECT_STREQ(demo.demo_name, ""); }},
        {"/nosuchcommand", nullptr, false, [] {}},
        {"/", nullptr, false, [] {}},
    };
    // A value other than 0, so that the "/renderstats" row can show the maxima being cleared.
    render_stats_max[2] = 99;
    for (const command_row& r : rows) {
        SCOPED_TRACE(r.line);
        // A silent command is recognised by the ring not moving. Comparing text would miss a reply
        // that repeats the line before it.
        const int32_t mark = con_ring.next_line;
        const int32_t count = console_history_count;
        send(r.line);
        if (r.reply)
            EXPECT_EQ(last_line(), r.reply);
        else
            EXPECT_EQ(con_ring.next_line, mark) << last_line();
        EXPECT_EQ(entry(), r.kept ? "" : r.line);
        EXPECT_EQ(console_history_count, count + (r.kept ? 1 : 0));
        r.check();
        // A row that isn't kept leaves its text in the entry; without this the next row's keys
        // would be added to it.
        console_reset();
        clock_seconds += 3;
    }
}

TEST_F(Console, BikeCommandsActOnTheViewedRider)
{
    // Placed in slot 0 because SetUp makes that the viewed rider. TearDown puts the old pointer
    // back.
    static bike rider{};
    bike_slots[0] = &rider;
    // The numbers are the settings the command should end up with, given or not. What the line
    // leaves out comes from the engine class: "/pipe 3 0.5" on a 250f replaces the first two and
    // keeps -0.85 and the range 0 to 15.
    struct pipe_row {
        const char* engine_class;
        const char* line;
        float length, a, b;
        int32_t from, to;
    };
    const pipe_row pipes[] = {
        {"250f", "/pipe", 5, 0.9182072f, -0.85f, 0, 15},
        {"250f", "/pipe 3 0.5", 3, 0.5f, -0.85f, 0, 15},
        {"125", "/pipe", 1.75f, 0.3f, -0.75f, 0, 15},
        {"50", "/pipe 2 0.25 -0.5 3 9", 2, 0.25f, -0.5f, 3, 9},
    };
    for (const pipe_row& p : pipes) {
        SCOPED_TRACE(p.line);
        rider.model.engine_class = p.engine_class;
        // Both arrays start from zero, so the result of the row before can't make this one pass.
        memset(engine_voices[0].params.pipe_delay, 0, sizeof engine_voices[0].params.pipe_delay);
        memset(engine_voices[0].params.pipe_gain, 0, sizeof engine_voices[0].params.pipe_gain);
        // The expected result is made by calling engine_pipe_set directly on a copy of the same
        // parameters. The comparison is then byte for byte, so the command has to arrive at
        // exactly the same numbers.
        engine_params want = engine_voices[0].params;
        engine_pipe_set(&want, p.length, p.a, p.b, p.from, p.to);
        send(p.line);
        EXPECT_EQ(last_line(), "Pipe updated");
        EXPECT_EQ(0, memcmp(engine_voices[0].params.pipe_delay, want.pipe_delay, sizeof want.pipe_delay));
        EXPECT_EQ(0, memcmp(engine_voices[0].params.pipe_gain, want.pipe_gain, sizeof want.pipe_gain));
    }
    // Rates other than 0, so that the command can be seen stopping the camera's turning as well as
    // setting its angles.
    free_yaw_rate = free_pitch_rate = 1;
    send("/camangle 90 -45");
    EXPECT_EQ(last_line(), "Camera aimed");
    EXPECT_FLOAT_EQ(free_yaw, (float)M_PI / 2);
    EXPECT_FLOAT_EQ(free_pitch, -(float)M_PI / 4);
    EXPECT_EQ(free_yaw_rate, 0);
    EXPECT_EQ(free_pitch_rate, 0);
    // With the pitch missing neither angle changes, yet the line counts as sent and the entry is
    // emptied.
    send("/camangle 30");
    EXPECT_EQ(last_line(), "Usage: camangle <yaw> <pitch>");
    EXPECT_FLOAT_EQ(free_yaw, (float)M_PI / 2);
    EXPECT_EQ(entry(), "");
    // The fixture doesn't save the camera angles, so they are put back to zero here.
    free_yaw = free_pitch = 0;
}

TEST_F(Console, NamedemoNamesTheRecordingOnlyWhileOneIsMade)
{
    int dummy = 0;
    demo.demo_out = reinterpret_cast<vf_stream*>(&dummy); // a recording is under way (never touched here)
    struct row {
        std::string line;
        const char* reply;
        std::string name;
    };
    // Leading spaces are dropped, inner ones stay, and ".skdemo" is added unless the name already
    // ends with it. The longest name has 1016 characters: with the 7 of the ending and a
    // terminator that fills 1024 bytes, and one more is refused. A name containing a slash is
    // refused too.
    const row rows[] = {
        {"/namedemo  race one", "Demo name updated", "race one.skdemo"},
        {"/namedemo best.skdemo", "Demo name updated", "best.skdemo"},
        {"/namedemo " + std::string(1016, 'n'), "Demo name updated", std::string(1016, 'n') + ".skdemo"},
        {"/namedemo " + std::string(1017, 'n'), "Name too long", ""},
        {"/namedemo ../outside", "Bad demo name", ""},
        {"/namedemo a/b", "Bad demo name", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line.substr(0, 40));
        // Emptied for each row, so that an empty name after a refusal shows that nothing was
        // written.
        demo.demo_name[0] = 0;
        if (r.line.size() <= CONSOLE_LINE_MAX) {
            send(r.line);
            EXPECT_EQ(entry(), "");
        } else {
            // Longer than the entry line holds: as the command reader takes it.
            EXPECT_EQ(console_command(r.line.c_str() + 1), 1);
        }
        EXPECT_EQ(last_line(), r.reply);
        EXPECT_EQ(std::string(demo.demo_name), r.name);
    }
    // demo_out is still set, so it is the time trial alone that causes this refusal.
    time_trial = 1; // a time trial records its laps, never under a name
    send("/namedemo lap");
    EXPECT_EQ(last_line(), "Not currently recording a demo");
    EXPECT_STREQ(demo.demo_name, "");
}

// ---- ".trackinfo" ----

struct TrackInfo : Console {
    std::string home;
    terrain* saved_terrain = current_terrain;
    void SetUp() override
    {
        Console::SetUp();
        current_terrain = &ter_record;
        // A failed assertion in SetUp skips the test body, but TearDown still runs.
        ASSERT_NE(game_gl_window(), nullptr);
        home = test_scratch_dir("xdg");
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        // Comes after both variables are set, so that files are looked up under the new folders;
        // the track list is then built from there. TearDown keeps the same order, removing
        // SKARVEL_HOME before its reset.
        vfs_reset_for_tests();
        main_lists_reset_for_tests();
        ASSERT_GT(main_build_track_list(), 0);
    }
    void TearDown() override
    {
        // The track is freed while current_terrain still points at ter_record, the terrain it was
        // loaded with.
        track_free();
        track_dir = nullptr;
        current_terrain = saved_terrain;
        main_lists_reset_for_tests();
        unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
        Console::TearDown();
    }
};

TEST_F(TrackInfo, SavetrackinfoWritesFiveLinesEndingWithTheTrackHash)
{
    // track_dir holds just the pointer, so the name needs storage that outlives this function;
    // TearDown still runs after it.
    static char dir[16] = "quarry";
    track_dir = dir;
    ASSERT_EQ(track_load(), 1);
    send("/savetrackinfo");
    EXPECT_EQ(last_line(), "Track info saved to quarry.trackinfo");
    EXPECT_EQ(entry(), "");
    std::string hex;
    for (uint8_t byte : track_hash) {
        // Two hex digits and the terminator. The hash has 20 bytes, which gives the 40 digits
        // checked below.
        char two[3];
        snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    ASSERT_EQ(hex.size(), 40u);
    const std::string want = "dir=quarry\nlongname=Quarry\nfirstlap=" + std::to_string(first_lap_gates) +
        "\nnormallap=" + std::to_string(lap_gates) + "\nhash=" + hex + "\n";
    EXPECT_EQ(test_read_file(home + "/Skarvel/quarry.trackinfo"), want);
    EXPECT_FALSE(std::filesystem::exists(home + "/Skarvel/quarry.trackinfo.tmp"));
    EXPECT_GT(first_lap_gates, 0);
}

TEST_F(TrackInfo, AFolderThatLeadsOutOfTheHomeFolderWritesNothing)
{
    // The folder has to exist, or a write to "../outside" could fail for want of it and the test
    // would pass for the wrong reason.
    std::filesystem::create_directories(home + "/Skarvel");
    // A direct step up, a step up hidden behind a subfolder, and an absolute path. The first two
    // both lead to "outside" beside the Skarvel folder.
    for (const char* folder : {"../outside", "a/../../outside", "/tmp/skarvel-absolute-track"}) {
        SCOPED_TRACE(folder);
        static char dir[64];
        snprintf(dir, sizeof dir, "%s", folder);
        track_dir = dir;
        const int32_t mark = con_ring.next_line;
        send("/savetrackinfo");
        EXPECT_EQ(con_ring.next_line, mark) << last_line();
        EXPECT_EQ(entry(), ""); // still a command sent
        EXPECT_FALSE(std::filesystem::exists(home + "/outside.trackinfo"));
        EXPECT_FALSE(std::filesystem::exists(home + "/Skarvel/../outside.trackinfo"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/skarvel-absolute-track.trackinfo"));
        console_reset();
    }
    track_dir = nullptr;
}

// Through the network client's own queue: a chat line becomes one reliable message of subtype 19
// that carries the text without its terminator.
TEST_F(Console, ChatGoesIntoTheClientsReliableQueue)
{
    // Puts back the real queue function that SetUp replaced, so the line takes the client's own
    // path.
    console_queue_chat = saved_queue;
    net_client.socket = udp_open();
    ASSERT_GE(net_client.socket, 0);
    // An empty queue makes the chat line its first and only message.
    net_client.send_queue = nullptr;
    send("see you at the berm");
    ASSERT_TRUE(net_client.send_queue);
    const reliable_msg* m = net_client.send_queue;
    EXPECT_EQ(m->next, nullptr);
    const std::string text = "see you at the berm";
    // Makes sure that there are bytes in front of the text, because the checks below count back
    // from the end of the message and read the byte before the text.
    ASSERT_GT(m->length, (int32_t)text.size());
    // Taking the text from the end avoids relying on the header's size, and a terminator sent
    // along would shift it and fail the comparison.
    EXPECT_EQ(std::string((const char*)m->data + m->length - text.size(), text.size()), text);
    EXPECT_EQ(m->data[m->length - text.size() - 1], 19); // the subtype just before the text
    EXPECT_EQ(m->data[0], 17);                           // a reliable message
    // Has to run before TearDown, which overwrites net_client with the saved copy and would lose
    // the queue and the open socket.
    net_reset();                                         // frees the queue, closes the socket
}

} // namespace
