// Demo files: the header forms, frame sets of both formats read frame by frame, truncated and
// misplaced riders, recording and playing back, seeking with the gate crossings, the kept ghost.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bike/dynamics_fixture.h"
#include "bike/bike_frame.h"
#include "bike/engine_sound.h"
#include "common/globals.h"
#include "common/settings.h"
#include "race/demo.h"
#include "race/race_gates.h"
#include "race/net_history.h"
#include "race/race_tick.h"
#include "services/vf.h"
#include "test_scratch.h"
#include "world/track.h"

namespace {

char quarry[] = "quarry";
char* installed_dirs[] = {quarry, nullptr};

class Demos : public DynamicsWorld {
protected:
    char** saved_dirs = track_dirs;
    int32_t saved_count = track_option.count;
    char* saved_track = track_dir;
    const char* saved_path = demo.demo_path;
    std::string file;

    void SetUp() override
    {
        DynamicsWorld::SetUp();
        track_dirs = installed_dirs;
        track_option.count = 1;
        track_dir = quarry;
        time_trial = 0;
        file = root + "/play.skdemo";
        demo.demo_path = file.c_str();
        for (auto& s : bike_slots) s = nullptr;
        for (auto& k : rider_kinds) k = RIDER_FRAMES;
        race_clock = {0, 640, 1664, 0, 3, 2, 3};
    }
    void TearDown() override
    {
        vf_close(demo.demo_in);
        demo.demo_in = nullptr;
        demo.demo_name[0] = 0;
        demo_record_close();
        demo.demo_rider_count = 0;
        // Bikes the race made (ghosts) go; the test's own go with the fixture.
        for (auto& s : bike_slots) {
            if (s && std::find(bikes.begin(), bikes.end(), s) == bikes.end()) bike_destroy(s);
            s = nullptr;
        }
        track_dirs = saved_dirs;
        track_option.count = saved_count;
        track_dir = saved_track;
        demo.demo_path = saved_path;
        gates = nullptr;
        gate_order = nullptr;
        gate_count = first_lap_gates = lap_gates = 0;
        DynamicsWorld::TearDown();
    }
    // A played rider in slot, fed demo rider index.
    bike* played(int32_t slot, int32_t index, float x, float z)
    {
        bike* b = placed(x, z);
        bike_slots[slot] = b;
        rider_kinds[slot] = RIDER_FRAMES;
        demo_bind_slot(slot, index);
        return b;
    }
    static const double* where(const bike* b) { return dBodyGetPosition(bike_frame_body(b)); }
};

std::string header(int32_t riders, int32_t format = 5)
{
    std::string h = "SK0" + std::to_string(format) + " " + std::to_string(riders) + " 0 3 1664\nquarry\n";
    for (int32_t i = 0; i < riders; i++) h += "tern250(2009)||||\n" + std::to_string(i + 1) + "\n";
    return h;
}

// The frame a bike at its place now gives, shortened to format 4 when asked.
std::string frame_of(const bike* b, int32_t format)
{
    uint8_t f[STATE_FRAME_BYTES];
    bike_pack_frame(b, f);
    if (format == 5) return std::string((const char*)f, STATE_FRAME_BYTES);
    uint8_t f4[STATE_FRAME_BYTES_4];
    std::memcpy(f4, f, 20);
    f4[20] = 0;
    std::memcpy(f4 + 21, f + 34, 5);
    return std::string((const char*)f4, STATE_FRAME_BYTES_4);
}

TEST_F(Demos, HeaderForms)
{
    picture("rider_body-alt1.png");
    picture("wheels-alt1.png");
    vfs_reset_for_tests();
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        int32_t riders = 0, duration = 0, laps = 0, start = 0;
    } cases[] = {
        {"good", "SK05 2 0 3 1664\nquarry\nm|@rider_body-alt1.png|b|@wheels-alt1.png|h\n12\nm2|g|b\n1234\n", true, 2, 0,
         3, 1664},
        {"track without newline", "SK05 0 0 3 1664\nquarry", false},
        {"format 6", "SK06 0 0 3 1664\nquarry\n", false},
        {"format 4", "SK04 0 5000 2 100\nquarry\n", true, 0, 5000, 2, 100},
        {"three numbers", "SK05 0 0\nquarry\n", true, 0, 0, 1, 1792},
        {"two numbers", "SK05 0\nquarry\n", false},
        {"161 riders", "SK05 161 0 3 1664\nquarry\n", false},
        {"-1 riders", "SK05 -1 0 3 1664\nquarry\n", false},
        {"negative duration", "SK05 0 -5 3 1664\nquarry\n", false},
        {"negative laps", "SK05 0 0 -3 1664\nquarry\n", false},
        // Line 1 is read as scanf reads it: 32-bit numbers wrap, and the first character that is no
        // number ends the reading with what was read so far.
        {"overflowing number wraps", "SK05 0 4294967301 3 1664\nquarry\n", true, 0, 5, 3, 1664},
        {"junk after the duration", "SK05 0 12x 3 1664\nquarry\n", true, 0, 12, 1, 1792},
        {"a sixth number", "SK05 1 0 3 1664 99\nquarry\nm||||\n7\n", true, 1, 0, 3, 1664},
        {"junk after the start tick", "SK05 1 0 3 1664xyz\nquarry\nm||||\n7\n", true, 1, 0, 3, 1664},
        {"junk for the start tick", "SK05 1 0 3 abc\nquarry\nm||||\n7\n", true, 1, 0, 3, 1792},
        {"junk for the duration", "SK05 1 abc 3 1664\nquarry\nm||||\n7\n", false},
        {"blanks before the format", "SK 05 0 0 3 1664\nquarry\n", true, 0, 0, 3, 1664},
        {"track ../x", "SK05 0 0 3 1664\n../x\n", false},
        {"track not installed", "SK05 0 0 3 1664\nmeadow\n", false},
        {"missing rider line", "SK05 2 0 3 1664\nquarry\nm||||\n1\n", false},
        {"number without newline", "SK05 1 0 3 1664\nquarry\nm||||\n1", false},
        {"'|' beyond the fifth field", "SK05 1 0 3 1664\nquarry\nm|||||extra|more\n7\n", true, 1, 0, 3, 1664},
        {"no letters", "XX05 0 0 3 1664\nquarry\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test_write_file(file, c.text));
        race_clock = {0, 640, 7, 11, 13, 2, 3};
        EXPECT_EQ(demo_play_open(), c.ok ? 1 : 0);
        if (!c.ok) {
            EXPECT_EQ(demo.demo_in, nullptr);
            EXPECT_EQ(demo.demo_track, nullptr);
            EXPECT_EQ(demo.demo_riders[0].model, nullptr);
            EXPECT_EQ(race_clock.duration, 11);
            continue;
        }
        ASSERT_NE(demo.demo_in, nullptr);
        EXPECT_STREQ(demo.demo_track, "quarry");
        EXPECT_EQ(demo.demo_rider_count, c.riders);
        EXPECT_EQ(race_clock.duration, c.duration);
        EXPECT_EQ(race_clock.laps, c.laps);
        EXPECT_EQ(race_clock.start_tick, c.start);
        EXPECT_EQ(demo.demo_header_size, (int32_t)c.text.size());
        EXPECT_EQ(demo.demo_in->consumed, (int64_t)c.text.size());
        vf_close(demo.demo_in);
        demo.demo_in = nullptr;
    }
    // The good header's riders, as the last good case left them read again.
    ASSERT_TRUE(test_write_file(file, cases[0].text));
    ASSERT_EQ(demo_play_open(), 1);
    EXPECT_STREQ(demo.demo_riders[0].model, "m");
    EXPECT_STREQ(demo.demo_riders[0].gear_texture, "@rider_body-alt1.png");
    EXPECT_STREQ(demo.demo_riders[0].wheels_texture, "@wheels-alt1.png");
    EXPECT_EQ(demo.demo_riders[0].bike_texture, nullptr); // not an installed skin: the row default
    EXPECT_EQ(demo.demo_riders[0].helmet_texture, nullptr);
    EXPECT_STREQ(demo.demo_riders[0].number, "12");
    EXPECT_STREQ(demo.demo_riders[1].model, "m2");
    EXPECT_EQ(demo.demo_riders[1].gear_texture, nullptr);
    EXPECT_EQ(demo.demo_riders[1].wheels_texture, nullptr);
    EXPECT_STREQ(demo.demo_riders[1].number, "123");
}

TEST_F(Demos, SkinsOutsideTheirListsUseTheRowDefault)
{
    picture("rider_body-alt1.png");
    picture("wheels-alt1.png");
    write_file(home + "rider_body-x.png", "P6\n1 1\n255\n\x01\x02\x03");
    vfs_reset_for_tests();
    const std::string text =
        "SK05 3 0 3 1664\nquarry\n"
        "m|@wheels-alt1.png|@rider_body-alt1.png|@rider_body-alt1.png|@/etc/passwd\n1\n"
        "m|@../rider_body-alt1.png|@tern250-alt9.png|@wheels-alt1.png_norm.png|@rider_body-alt1.png\n2\n"
        "m|/etc/rider_body-alt1.png|||\n3\n";
    ASSERT_TRUE(test_write_file(file, text));
    ASSERT_EQ(demo_play_open(), 1);
    for (int32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const demo_rider& r = demo.demo_riders[i];
        EXPECT_EQ(r.gear_texture, nullptr);
        EXPECT_EQ(r.bike_texture, nullptr);
        EXPECT_EQ(r.wheels_texture, nullptr);
        EXPECT_EQ(r.helmet_texture, nullptr);
    }
}

// Two riders moving 1 ft a tick along x; the played riders follow them frame by frame, in both formats.
TEST_F(Demos, TwoRidersReadFrameByFrameInBothFormats)
{
    for (int32_t format : {5, 4}) {
        SCOPED_TRACE(format);
        bike* a = placed(100, 100);
        bike* b = placed(300, 200);
        std::string text = header(2, format);
        const int64_t size = (int64_t)text.size();
        std::vector<std::array<double, 4>> expected;
        for (int32_t k = 0; k < 12; k++) {
            text += frame_of(a, format) + frame_of(b, format);
            expected.push_back({where(a)[0], where(b)[0], where(a)[2], where(b)[2]});
            bike_translate(a, 1, 0, 0);
            bike_translate(b, -1, 0, 0);
        }
        ASSERT_TRUE(test_write_file(file, text));
        ASSERT_EQ(demo_play_open(), 1);
        bike* pa = played(0, 0, 600, 600);
        bike* pb = played(1, 1, 700, 600);
        EXPECT_EQ(demo.demo_format, format);
        for (int32_t k = 0; k < 12; k++) {
            const int32_t frame = format == 5 ? 39 : 26;
            EXPECT_EQ(demo.demo_in->consumed, size + (int64_t)k * 2 * frame);
            demo_play_tick();
            EXPECT_NEAR(where(pa)[0], expected[k][0], 0.05) << k;
            EXPECT_NEAR(where(pb)[0], expected[k][1], 0.05) << k;
            EXPECT_NEAR(where(pa)[2], expected[k][2], 0.05);
            EXPECT_NEAR(where(pb)[2], expected[k][3], 0.05);
        }
        EXPECT_EQ(engine_voices[0].gain, 1.0f);
        vf_close(demo.demo_in);
        demo.demo_in = nullptr;
    }
}

// The last frame set holds only the first rider's frame: it moves, the second stays and falls silent.
TEST_F(Demos, TruncatedFrameSetSilencesTheRiderWithoutAFrame)
{
    bike* a = placed(100, 100);
    bike* b = placed(300, 200);
    std::string text = header(2) + frame_of(a, 5) + frame_of(b, 5);
    bike_translate(a, 5, 0, 0);
    bike_translate(b, 5, 0, 0);
    text += frame_of(a, 5) + frame_of(b, 5).substr(0, 20);
    ASSERT_TRUE(test_write_file(file, text));
    ASSERT_EQ(demo_play_open(), 1);
    bike* pa = played(0, 0, 600, 600);
    bike* pb = played(1, 1, 700, 600);
    demo_play_tick();
    const double b_at = where(pb)[0];
    demo_play_tick();
    EXPECT_NEAR(where(pa)[0], where(a)[0], 0.05);
    EXPECT_EQ(engine_voices[0].gain, 1.0f);
    EXPECT_EQ(where(pb)[0], b_at);
    EXPECT_EQ(engine_voices[1].gain, 0.0f);
    demo_play_tick(); // past the end: both silent, nobody moves
    EXPECT_EQ(engine_voices[0].gain, 0.0f);
}

// The first demo rider's bike could not be made: the second still gets its own frame, not the first's.
TEST_F(Demos, ARiderWithoutABikeKeepsItsPlaceInTheFrameSet)
{
    bike* a = placed(100, 100);
    bike* b = placed(300, 200);
    ASSERT_TRUE(test_write_file(file, header(2) + frame_of(a, 5) + frame_of(b, 5)));
    ASSERT_EQ(demo_play_open(), 1);
    demo_bind_slot(0, 0); // slot 0 stays empty
    bike* second = played(1, 1, 700, 600);
    demo_play_tick();
    EXPECT_NEAR(where(second)[0], where(b)[0], 0.05);
    EXPECT_NEAR(where(second)[2], where(b)[2], 0.05);
}

// Stepped riders recorded tick by tick play back to the same places, frame for frame.
TEST_F(Demos, RecordedRidersPlayBackEqual)
{
    bike* a = settled(100, 100);
    bike* b = settled(200, 100);
    bike_slots[0] = a;
    rider_kinds[0] = RIDER_LOCAL;
    bike_slots[2] = b;
    rider_kinds[2] = RIDER_ROBOT;
    bike* other = placed(400, 400); // a played rider is not recorded
    bike_slots[1] = other;
    race_clock = {0, 640, 1664, 0, 3, 2, 3};
    demo_record_open();
    ASSERT_NE(demo.demo_out, nullptr);
    std::vector<std::string> frames;
    for (int32_t t = 0; t < 64; t++) {
        bike_set_throttle(a, 0.6f);
        bike_set_throttle(b, 0.3f);
        tick({a, b});
        demo_record_tick();
        frames.push_back(frame_of(a, 5) + frame_of(b, 5));
    }
    demo_set_name("ride.skdemo");
    demo_record_close();
    EXPECT_TRUE(std::filesystem::exists(home + "demos/ride.skdemo"));
    EXPECT_FALSE(std::filesystem::exists(home + "demos/default.skdemo"));

    const std::string text = test_read_file(home + "demos/ride.skdemo");
    EXPECT_EQ(text.rfind("SK05 2 0 3 1664\nquarry\ntern250(2009)|", 0), 0u) << text.substr(0, 80);
    for (auto& s : bike_slots) s = nullptr;
    std::string played_path = home + "demos/ride.skdemo";
    demo.demo_path = played_path.c_str();
    ASSERT_EQ(demo_play_open(), 1);
    bike* pa = played(0, 0, 600, 600);
    bike* pb = played(1, 1, 700, 600);
    EXPECT_EQ(demo.demo_header_size + 64 * 2 * 39, (int32_t)text.size());
    for (int32_t t = 0; t < 64; t++) {
        demo_play_tick();
        // Positions come back to the byte; orientations may move by the last bit of their rounding.
        EXPECT_EQ(frame_of(pa, 5).substr(0, 9), frames[t].substr(0, 9)) << t;
        EXPECT_EQ(frame_of(pb, 5).substr(0, 9), frames[t].substr(39, 9)) << t;
    }
}

TEST_F(Demos, NamedDemoNeverReplacesAnExistingFile)
{
    std::filesystem::create_directories(home + "demos");
    test_write_file(home + "demos/kept.skdemo", "old");
    demo_record_open();
    ASSERT_NE(demo.demo_out, nullptr);
    EXPECT_EQ(demo_set_name("../escape.skdemo"), 0);
    EXPECT_EQ(demo_set_name("kept.skdemo"), 1);
    demo_record_close();
    EXPECT_EQ(test_read_file(home + "demos/kept.skdemo"), "old");
    EXPECT_TRUE(std::filesystem::exists(home + "demos/default.skdemo"));
    EXPECT_EQ(demo.demo_name[0], 0);
}

TEST_F(Demos, RecordingStopsAtTheFirstShortWrite)
{
    bike* a = placed(100, 100);
    bike_slots[0] = a;
    rider_kinds[0] = RIDER_LOCAL;
    demo.demo_out = vf_open("/dev/full", "wb");
    ASSERT_NE(demo.demo_out, nullptr);
    demo_record_tick();
    EXPECT_EQ(demo.demo_out, nullptr);
}

// 300 frame sets of two riders riding +x from x = 150 at 1 ft a tick through gates at 200, 300, 400, 500.
class DemoSeek : public Demos {
protected:
    std::vector<timing_gate> gate_list;
    std::vector<int32_t> order;
    bike* pa = nullptr;
    bike* pb = nullptr;
    void SetUp() override
    {
        Demos::SetUp();
        bike* a = placed(150, 100);
        bike* b = placed(150, 130);
        std::string text = header(2);
        for (int32_t k = 0; k < 300; k++) {
            text += frame_of(a, 5) + frame_of(b, 5);
            bike_translate(a, 1, 0, 0);
            bike_translate(b, 1, 0, 0);
        }
        ASSERT_TRUE(test_write_file(file, text));
        gate_list.assign(4, timing_gate{});
        for (int32_t i = 0; i < 4; i++) gate_list[i] = {{200.0f + 100.0f * i, 0, 115}, {1, 0, 0}, 40, 0};
        order = {0, 1, 2, 3};
        gates = gate_list.data();
        gate_count = 4;
        gate_order = order.data();
        first_lap_gates = 1;
        lap_gates = 3;
        ASSERT_EQ(demo_play_open(), 1);
        pa = played(0, 0, 600, 600);
        pb = played(1, 1, 700, 600);
        race_clock.duration = 0;
        race_clock.laps = 3;
        demo_play_tick(); // frame set 0 at tick 0, as the reset plays it
    }
    // Race ticks as the race plays a demo: gate step, count, next frame set.
    void run_to(int32_t tick)
    {
        while (race_clock.tick < tick) {
            for (bike* b : {pa, pb}) autopilot_gate_and_learn(b);
            race_clock.tick++;
            demo_play_tick();
        }
    }
};

TEST_F(DemoSeek, RewindUndoesLaterCrossingsAndSpoilsTheLines)
{
    run_to(160);
    ASSERT_EQ(race_gates_passed(pa), 2); // x = 200 and 300, crossed near ticks 50 and 150
    demo_seek(-1.0f);                    // 160 - 128 - 2 = 30: frame sets 30 and 31
    EXPECT_EQ(race_clock.tick, 32);
    EXPECT_NEAR(where(pa)[0], 150 + 31, 0.05);
    EXPECT_EQ(race_gates_passed(pa), 0);
    EXPECT_EQ(race_gates_passed(pb), 0);
    EXPECT_EQ(pa->line_record_flags & 3u, 3u);
    EXPECT_EQ(demo.demo_in->consumed, demo.demo_header_size + 32 * 2 * 39);
    run_to(60);
    EXPECT_EQ(race_gates_passed(pa), 1);
    EXPECT_EQ(race_gates_passed(pb), 1);
}

TEST_F(DemoSeek, SkipCountsTheCrossingsItJumpsOver)
{
    run_to(40);
    EXPECT_EQ(race_gates_passed(pa), 0);
    demo_seek(1.0f); // 40 + 128 - 2 = 166: sets 166 and 167, tick 168
    EXPECT_EQ(race_clock.tick, 168);
    EXPECT_NEAR(where(pa)[0], 150 + 167, 0.05);
    EXPECT_EQ(race_gates_passed(pa), 2); // the gates at x = 200 and x = 300
    EXPECT_EQ(race_gates_passed(pb), 2);
    const int32_t at_zero = race_gate_tick(pa, 0);
    EXPECT_GE(at_zero, 40);
    EXPECT_LE(at_zero, 60);
    EXPECT_EQ(demo.demo_in->consumed, demo.demo_header_size + 168 * 2 * 39);
}

TEST_F(DemoSeek, SeekingPastTheEndOrOutsidePurePlaybackChangesNothing)
{
    run_to(250);
    const int64_t at = demo.demo_in->consumed;
    const double x = where(pa)[0];
    const int32_t passed = race_gates_passed(pa);
    demo_seek(1.0f); // sets 376 and 377 do not exist
    EXPECT_EQ(race_clock.tick, 250);
    EXPECT_EQ(demo.demo_in->consumed, at);
    EXPECT_EQ(where(pa)[0], x);
    EXPECT_EQ(race_gates_passed(pa), passed);
    rider_kinds[1] = RIDER_ROBOT; // somebody rides: no seeking
    demo_seek(-1.0f);
    EXPECT_EQ(race_clock.tick, 250);
    rider_kinds[1] = RIDER_FRAMES;
    demo.demo_out = vf_open((root + "/rec.skdemo").c_str(), "wb");
    demo_seek(-1.0f); // recording: no seeking
    EXPECT_EQ(race_clock.tick, 250);
    vf_close(demo.demo_out);
    demo.demo_out = nullptr;
    EXPECT_EQ(demo.demo_in->consumed, at);
}

TEST_F(Demos, FastestLapReplacesTheGhostWhole)
{
    std::filesystem::create_directories(home + "quarry");
    EXPECT_EQ(demo_keep_fastest_lap("quarry"), 0); // no lap yet
    test_write_file(home + "quarry/fastlap.skdemo", "old ghost");
    std::string lap = header(1);
    lap += std::string(3000, '\x5a'); // more than one copy block
    test_write_file(home + "quarry/lastlap.skdemo", lap);
    EXPECT_EQ(demo_keep_fastest_lap("quarry"), 1);
    EXPECT_EQ(test_read_file(home + "quarry/fastlap.skdemo"), lap);
    for (const auto& e : std::filesystem::directory_iterator(home + "quarry"))
        EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
}

} // namespace

namespace {

// A time trial on a lap of gates at x = 200 (start), 300, 400 and 500 (the lap line): the rider is
// carried 1 ft a tick through the race tick; the first full lap becomes the ghost.
TEST_F(Demos, TimeTrialKeepsTheFirstFullLapAndRacesItsGhost)
{
    std::vector<timing_gate> gate_list(4, timing_gate{});
    for (int32_t i = 0; i < 4; i++) gate_list[i] = {{200.0f + 100.0f * i, 0, 115}, {1, 0, 0}, 40, 0};
    std::vector<int32_t> order = {0, 1, 2, 3};
    gates = gate_list.data();
    gate_count = 4;
    gate_order = order.data();
    first_lap_gates = 1;
    lap_gates = 3;
    time_trial = 1;
    best_lap = 0;
    demo.demo_path = nullptr; // the ghost is the track's fastest lap
    bike* a = placed(150, 100);
    bike_slots[0] = a;
    rider_kinds[0] = RIDER_LOCAL;
    demo_record_open();
    ASSERT_NE(demo.demo_out, nullptr);
    demo_record_tick();
    const std::string fast = home + "quarry/fastlap.skdemo";
    int32_t ticks = 0;
    // Lap 1 is the way to the start gate; lap 2 is the first full lap, from x = 200 to x = 500. Each
    // completed lap sends the rider back to the start of a lap (no crossings on this open course).
    bool kept_approach = false;
    while (best_lap == 0 && ticks < 800) {
        bike_translate(a, 1, 0, 0);
        race_tick();
        ticks++;
        if (race_laps_completed(a) == 1 && !kept_approach) {
            kept_approach = true; // with no ghost yet, even the approach is kept
            EXPECT_TRUE(std::filesystem::exists(fast));
        }
    }
    ASSERT_TRUE(kept_approach);
    EXPECT_EQ(race_gates_passed(a), 0);
    ASSERT_TRUE(std::filesystem::exists(fast));
    const std::string ghost_file = test_read_file(fast);
    EXPECT_EQ(ghost_file.rfind("SK05 1 ", 0), 0u);
    EXPECT_NEAR(best_lap, 300, 3);
    EXPECT_EQ(last_lap_time, best_lap);
    // The ghost file holds one frame set per tick of the full lap; the ghost plays it from its start.
    ASSERT_NE(demo.demo_in, nullptr);
    EXPECT_NEAR((double)((int64_t)ghost_file.size() - demo.demo_header_size) / 39, best_lap, 3);
    ASSERT_NE(bike_slots[1], nullptr);
    EXPECT_EQ(rider_kinds[1], RIDER_FRAMES);
    EXPECT_NE(demo.demo_out, nullptr); // the next lap records again
    for (int32_t t = 0; t < 3; t++) {
        bike_translate(a, 1, 0, 0);
        race_tick();
    }
    EXPECT_NEAR(where(bike_slots[1])[0], 200 + 2, 2.0); // where the rider was at the lap's start
    EXPECT_EQ(engine_voices[1].gain, 1.0f);
    time_trial = 0;
}

} // namespace
