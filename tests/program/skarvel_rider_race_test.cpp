// A whole race as a player rides it: the real game driven by X keys alone. New Race, meadow and one
// lap picked in the menu, Start, the throttle held through the countdown at the gate, a lap ridden
// by the keyboard rider's keys, the results board, Escape, Quit and the exit screen; "@results.txt"
// then holds the rider's row. The rider sees the bike through what --print-orientation prints of the
// rider camera each frame (time, eye and axes); its speed is the eye's travel over the last frames.
#include "tests/program/skarvel_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <regex>

#include "common/globals.h"
#include "race/lines.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "tests/program/keyboard_rider.h"

using namespace skarvel_run;
using namespace keyboard_riding;

namespace {

bool long_races() { return getenv("SKARVEL_LONG_RACES") != nullptr; }

struct known_course {
    std::vector<course_point> points;
    float expert_lap = 0; // s, the seed lines' first lap
    int gates = 0;        // crossings of the first lap
};

// The course of a generated track as the rider learns it: its gates and expert seed lines, read in
// this process. The gates are read without the starting gate, whose statues would stand on ground
// this process has not loaded.
known_course read_course(const char* track)
{
    known_course c;
    const std::string home = test_scratch_dir("course");
    const char* was = getenv("XDG_DATA_HOME");
    const bool had_home = was != nullptr;
    const std::string home_before = had_home ? was : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
    vfs_reset_for_tests();
    char name[64];
    std::snprintf(name, sizeof name, "@%s/timing_gates", track);
    std::string text;
    if (vf_stream* s = vf_open(name, "rb")) {
        char chunk[4096];
        for (int64_t n; (n = vf_read(s, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
        vf_close(s);
    }
    const size_t gates_from = text.find("checkpoints:");
    if (gates_from != std::string::npos &&
        test_write_file(home + "/Skarvel/course/timing_gates", text.substr(gates_from))) {
        static char folder[32];
        std::snprintf(folder, sizeof folder, "%s", track);
        track_dir = folder;
        track_read_timing_gates("@course/timing_gates");
        lines_read_file(2);
        c.points = course_ahead();
        c.expert_lap = expert_first_lap();
        c.gates = first_lap_gates;
        track_free_timing_gates();
        track_dir = nullptr;
    }
    unsetenv("SKARVEL_HOME");
    if (had_home)
        setenv("XDG_DATA_HOME", home_before.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    vfs_reset_for_tests();
    std::error_code ec;
    fs::remove_all(home, ec);
    return c;
}

// One frame's line of --print-orientation.
struct camera_line {
    double t, x, z; // race time, the eye on the ground
    double pointing;
};

bool parse_camera_line(const std::string& line, camera_line* out)
{
    double p[3], ax[3], az[3];
    if (std::sscanf(line.c_str(), "t=%lf p0=%lf p1=%lf p2=%lf x0=%lf x1=%lf x2=%lf z0=%lf z1=%lf z2=%lf", &out->t,
                    &p[0], &p[1], &p[2], &ax[0], &ax[1], &ax[2], &az[0], &az[1], &az[2]) != 10)
        return false;
    out->x = p[0];
    out->z = p[2];
    out->pointing = std::atan2(-az[0], -az[2]); // the body looks along its -z
    return true;
}

// The lines the game adds to a file it writes, as they come.
struct line_reader {
    fs::path file;
    std::string pending;
    std::streamoff read = 0;

    std::vector<std::string> next()
    {
        std::vector<std::string> lines;
        std::ifstream in(file, std::ios::binary);
        if (!in) return lines;
        in.seekg(read);
        char chunk[65536];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            pending.append(chunk, size_t(in.gcount()));
            read += in.gcount();
        }
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
            lines.push_back(pending.substr(0, nl));
        return lines;
    }
};

// The game's default keys for what the rider's fingers do.
struct finger {
    bool keys::*held;
    const char* key;
};
const finger fingers[] = {{&keys::throttle, "x"}, {&keys::brake, "c"},     {&keys::brake, "v"},
                          {&keys::left, "Left"},  {&keys::right, "Right"}, {&keys::downshift, "Down"},
                          {&keys::back_up, "b"}};

// Presses and releases through the X server what changed between two finger-steps, to the window
// that has the focus.
void change_keys(const keys& was, const keys& now)
{
    std::string cmd;
    for (const finger& f : fingers)
        if (was.*f.held != now.*f.held) cmd += std::string(now.*f.held ? " keydown " : " keyup ") + f.key;
    if (!cmd.empty()) std::system(("xdotool" + cmd + " 2>/dev/null").c_str());
}

struct SkarvelPlayerRace : SkarvelRun {};

TEST_F(SkarvelPlayerRace, AKeyboardRiderRidesALapOfMeadowFromTheMenusToTheResults)
{
    if (!long_races()) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    const known_course course = read_course("meadow");
    ASSERT_GT(course.points.size(), 10u);
    ASSERT_GT(course.expert_lap, 0);

    // "@config" defaults but for a small window and a lineup of the player alone on the default gate
    // 20: the race ends when the rider has finished, whatever the robots do. Every frame counts one
    // race tick, so a slow frame on a loaded machine slows the race, not the rider's reactions: a key
    // lands a tick or two after the frame it was decided on.
    std::string lineup = "video_mode=Windowed\nxres=320\nyres=240\n";
    for (int i = 0; i < 40; i++) {
        char slot[32];
        std::snprintf(slot, sizeof slot, "slot%02d=%s\n", i, i == 19 ? "Human" : "Empty");
        lineup += slot;
    }
    ASSERT_TRUE(test_write_file(config().string(), lineup));
    ASSERT_TRUE(start({}, {"--lock-fps", "128", "--print-orientation"}));
    wait_for_window();
    ASSERT_TRUE(running()) << read_file(dir / "log");
    std::system("xdotool mousemove 1279 1023 2>/dev/null"); // no hover selects an item
    key("Return");                                          // "New Race"
    // Down to "Track", meadow ("Meadow Loop" sorts before "Quarry", the default), down to "Laps",
    // from 5 to 1, and up to "Start".
    send("key --delay 150 Down Down Right Down Down Down Down Left Left Left Left Up Up Up Up Up");
    send("key Return");
    const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(dir / "log").find("Loading bikes") == std::string::npos && running() &&
           std::chrono::steady_clock::now() < loaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(read_file(dir / "log").find("Loading bikes"), std::string::npos) << "the race did not start\n"
                                                                               << read_file(dir / "log");

    // The ride: a decision every 1/16 s of race time from the latest frame, until the results are written.
    const fs::path results = dir / "home" / "Skarvel" / "results.txt";
    line_reader camera;
    camera.file = dir / "stdout";
    keyboard_rider rider;
    rider.course = course.points;
    rider.bend_g = 0.5f; // its keys land a tick or two late: the bends a little slower
    keys held;
    std::deque<camera_line> recent; // the last frames, for the speed
    double gate_x = 0, gate_z = 0, next_step = 0;
    bool at_gate = false, left_gate = false;
    const double race_limit = 15 + 3 * course.expert_lap; // s of race time: the latest drop and three laps
    const auto wall_limit = std::chrono::steady_clock::now() + std::chrono::seconds(900);
    double last_t = 0;
    std::deque<std::string> ride; // the last finger-steps, for a failure's message
    while (!fs::exists(results) && running() && last_t < race_limit && std::chrono::steady_clock::now() < wall_limit) {
        camera_line f;
        bool fresh = false;
        for (const std::string& line : camera.next())
            if (parse_camera_line(line, &f) && (recent.empty() || f.t > recent.back().t)) {
                recent.push_back(f);
                fresh = true;
            }
        if (!fresh) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        while (recent.size() > 2 && recent.back().t - recent[1].t >= 0.125) recent.pop_front();
        const camera_line& now = recent.back();
        last_t = now.t;
        if (now.t < next_step) continue;
        next_step = std::floor(now.t * 16 + 1) / 16;
        if (!at_gate) {
            gate_x = now.x, gate_z = now.z;
            at_gate = true;
        }
        // Still at the gate until the bike has moved off it: the drop comes 13 to 15 s after the reset.
        left_gate = left_gate || std::hypot(now.x - gate_x, now.z - gate_z) > 3;
        const camera_line& then = recent.front();
        const double dt = now.t - then.t;
        sight s{now.x, now.z, 0, 0, now.pointing, -1};
        if (dt > 0) s.vx = (now.x - then.x) / dt, s.vz = (now.z - then.z) / dt;
        const keys k = rider.decide(s, !left_gate);
        change_keys(held, k);
        held = k;
        char step[160];
        std::snprintf(step, sizeof step, "%.3f s (%.1f, %.1f) %.1f ft/s %.0f ft on:%s%s%s%s%s\n", now.t, now.x, now.z,
                      std::hypot(s.vx, s.vz), rider.course[rider.at].distance, k.throttle ? " throttle" : "",
                      k.brake ? " brakes" : "", k.left ? " left" : "", k.right ? " right" : "",
                      k.back_up ? " back-up" : "");
        ride.push_back(step);
        if (ride.size() > 160) ride.pop_front(); // the last 10 s
    }
    change_keys(held, keys{});
    ASSERT_TRUE(fs::exists(results)) << "no results after " << last_t << " s of race time, the rider at "
                                     << rider.course[rider.at].distance << " ft of the course; the last steps:\n"
                                     <<
        [&] {
            std::string all;
            for (const std::string& line : ride) all += line;
            return all;
        }() << read_file(dir / "log");
    ASSERT_TRUE(left_gate);

    std::this_thread::sleep_for(std::chrono::seconds(1)); // the results board over the finished race
    key("Escape");                                        // the main menu
    send("key --delay 150 Down Down Down Down Down Down Down Down");
    key("Return"); // "Quit": the exit screen
    ASSERT_TRUE(running()) << read_file(dir / "log");
    key("q");
    const run_result r = finish(60);
    ASSERT_EQ(r.status, 0) << r.err << r.log;

    // The rider's row (the default number 999) with its lap, in a race of one lap on meadow, and its
    // crossings: every gate of the lap.
    const std::string text = read_file(results);
    EXPECT_EQ(text.substr(0, text.find("|Date=")), "Time=0.00|Laps=1|Track=meadow") << text;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\n *999 \| +\S+ \| +(\d+) \| +(\d+):(\d\d\.\d{3}) \|)")))
        << text;
    EXPECT_EQ(std::stoi(m[1]), 1) << text;
    std::smatch crossings;
    EXPECT_TRUE(std::regex_search(text, crossings, std::regex(R"(\r\n\r\n(\d+)\r\n)")) &&
                std::stoi(crossings[1]) == course.gates)
        << text;
    const double lap = std::stoi(m[2]) * 60 + std::stod(m[3]);
    std::printf(
        "meadow through the program: the keyboard rider's lap %.1f s (%.2f x the expert seed lap of %.1f s)\n%s", lap,
        lap / course.expert_lap, course.expert_lap, text.c_str());
    EXPECT_LE(lap, 2 * course.expert_lap) << text;
}

} // namespace
