// The game itself racing robots to the finish, set up as a player sets it up: a grid of robots alone
// and the laps in "@config", the track picked and the race started in the New Race menu. Started
// from the title, every race begins from the same clock (the reset shuffles the roster from it), and
// under --warp or --lock-fps every frame runs a fixed number of steps: two runs give the same race,
// so the same "@results.txt" but for its date.
#include "tests/program/skarvel_fixture.h"

#include <cmath>
#include <regex>

using namespace skarvel_run;

namespace {

// One finisher's row of "@results.txt".
struct result_row {
    int laps = 0;
    double total = 0; // seconds from the gate drop
    int best_lap = 0; // 0 in a race of one lap
    double best = 0;
    std::vector<double> lap_times; // from the crossing times; NaN next to a lap line without a time
};

struct results_file {
    std::string header; // "Time=...|Laps=...|Track=..." without the date
    std::vector<result_row> rows;
    std::string body; // everything after the first line
};

double minutes_seconds(const std::string& m, const std::string& s) { return std::stoi(m) * 60 + std::stod(s); }

results_file parse_results(const std::string& text)
{
    results_file f;
    const size_t first = text.find("\r\n");
    if (first == std::string::npos) return f;
    f.header = text.substr(0, text.find("|Date=") < first ? text.find("|Date=") : first);
    f.body = text.substr(first + 2);
    static const std::regex row(
        R"(^ *\S+ \| +\S+ \| +(\d+) \| +(\d+):(\d\d\.\d{3}) \| +(\d+) \| +(\d+):(\d\d\.\d{3})\r$)");
    std::istringstream lines(f.body);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line) && line != "\r")
        if (std::regex_match(line, m, row))
            f.rows.push_back(
                {std::stoi(m[1]), minutes_seconds(m[2], m[3]), std::stoi(m[4]), minutes_seconds(m[5], m[6]), {}});
    // Then per finisher, in the same order: the count of crossings, then a line of crossing times per
    // lap, each ending on the lap line.
    for (result_row& r : f.rows) {
        std::getline(lines, line); // the count
        double lap_end = 0;
        for (int lap = 0; lap < r.laps && std::getline(lines, line); lap++) {
            std::istringstream times(line);
            double t = -1;
            for (double x; times >> x;) t = x;
            r.lap_times.push_back(t >= 0 && lap_end >= 0 ? t - lap_end : std::nan(""));
            lap_end = t;
        }
        std::getline(lines, line); // the empty line before the next
    }
    return f;
}

// "@config" for robots alone on the first gates, the rest empty, in a small window.
std::string robot_grid_config(int robots, int laps)
{
    std::string c = "video_mode=Windowed\nxres=320\nyres=240\nminutes=0\nlaps=" + std::to_string(laps) + "\n";
    for (int i = 0; i < 40; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "slot%02d=", i);
        c += key + std::string(i < robots ? "Robot" : "Empty") + "\n";
    }
    return c;
}

struct race_setup {
    const char* track;
    int robots, laps;
    std::vector<std::string> args;
};

// Starts the game on the robot grid and starts the race through the menus: New Race, for meadow down
// to "Track" and one to the right (the list is sorted by title, "Meadow Loop" before "Quarry", and
// quarry is the default) and up again, "Start".
void start_race(skarvel_process& game, const race_setup& setup)
{
    ASSERT_TRUE(test_write_file(game.config().string(), robot_grid_config(setup.robots, setup.laps)));
    ASSERT_TRUE(game.start({}, setup.args));
    game.wait_for_window();
    ASSERT_TRUE(game.running()) << read_file(game.dir / "log");
    std::system("xdotool mousemove 1279 1023 2>/dev/null"); // no hover selects an item
    game.key("Return");
    if (std::string(setup.track) == "meadow")
        for (const char* k : {"Down", "Down", "Right", "Up"}) game.key(k);
    else
        game.key("Down");
    game.key("Return");
    // The reset loads the bikes: a key that went astray fails here, not after the whole race's time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(game.dir / "log").find("Loading bikes") == std::string::npos && game.running() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(read_file(game.dir / "log").find("Loading bikes"), std::string::npos) << "the race did not start\n"
                                                                                    << read_file(game.dir / "log");
}

// The first "@results.txt" the game writes, or "" when it ends or the time runs out first. The file is
// replaced by a rename, so it is never seen half written.
std::string first_results(skarvel_process& game, int seconds)
{
    const fs::path file = game.dir / "home" / "Skarvel" / "results.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline && game.running()) {
        if (fs::exists(file)) return read_file(file);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

// The same race in two games, each in its own window and folder, both started from the title; the
// first "@results.txt" of each, "" where none came. Under --warp the next race starts at once and
// rewrites the file, so each game is watched from its start, one after the other; at a locked frame
// rate a race takes minutes of wall time, so the two ride at once (the keys go to one game after the
// other, and the file is written once).
std::vector<std::string> race_twice(const race_setup& setup, int seconds, bool at_once)
{
    skarvel_process games[2];
    std::vector<std::string> texts;
    for (int run = 0; run < 2; run++) {
        start_race(games[run], setup);
        if (testing::Test::HasFatalFailure()) return {"", ""};
        if (at_once) continue;
        texts.push_back(first_results(games[run], seconds));
        games[run].finish(0); // the races after the first are not wanted
    }
    if (at_once)
        for (skarvel_process& g : games) texts.push_back(first_results(g, seconds));
    for (int run = 0; run < 2; run++)
        if (texts[run].empty())
            ADD_FAILURE() << "no results in run " << run + 1 << "\n" << read_file(games[run].dir / "log");
    return texts;
}

// Every robot finished every lap, in the order of their total times.
void expect_all_finished(const results_file& r, const race_setup& setup)
{
    EXPECT_EQ(r.header, "Time=0.00|Laps=" + std::to_string(setup.laps) + "|Track=" + setup.track);
    ASSERT_EQ(r.rows.size(), (size_t)setup.robots) << r.body;
    for (size_t i = 0; i < r.rows.size(); i++) {
        EXPECT_EQ(r.rows[i].laps, setup.laps) << "row " << i;
        if (i > 0) {
            EXPECT_GE(r.rows[i].total, r.rows[i - 1].total) << "row " << i;
        }
    }
}

bool long_races() { return getenv("SKARVEL_LONG_RACES") != nullptr; }

struct SkarvelRace : SkarvelRun {};

struct warped_track {
    const char* track;
    double seed_first, seed_lap; // seconds: the first and a normal lap of the track's seed lines
};

void PrintTo(const warped_track& t, std::ostream* os) { *os << t.track; }

struct SkarvelWarpedRace : SkarvelRun, testing::WithParamInterface<warped_track> {};

// Under --warp a new race starts as soon as the leader has finished, so only a race of one robot
// ends with every rider finished and its results written. The seed lines' normal lap (the cheapest
// recorded time of each segment: about 130 s on quarry, 50 s on meadow; RobotRace computes it from
// the line store; their first lap from the gate about 121 s and 43 s) is the pace of a clean ride; a
// robot alone, on lines picked for fit and freshness as well as time, rides its best lap within 0.8
// to 2 times that (quarry: 1.38) and every lap within twice its seed lap plus the 20 s a robot may
// stand still.
TEST_P(SkarvelWarpedRace, ARobotRaceFinishesWithPlausibleLapsAndRepeats)
{
    const warped_track& t = GetParam();
    // Meadow's race runs in the optimised race build; quarry also here, over two laps.
    if (!long_races() && std::string(t.track) != "quarry") GTEST_SKIP() << "set SKARVEL_LONG_RACES=1";
    const race_setup setup{t.track, 1, long_races() ? 3 : 2, {"--warp"}};
    const std::vector<std::string> texts = race_twice(setup, 900, false);
    if (HasFatalFailure()) return;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const results_file r = parse_results(texts[run]);
        expect_all_finished(r, setup);
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_GE(r.rows[0].best_lap, 2);
        EXPECT_GE(r.rows[0].best, 0.8 * t.seed_lap);
        EXPECT_LE(r.rows[0].best, 2.0 * t.seed_lap);
        for (size_t lap = 0; lap < r.rows[0].lap_times.size(); lap++)
            EXPECT_TRUE(r.rows[0].lap_times[lap] <= 2.0 * (lap ? t.seed_lap : t.seed_first) + 20)
                << "lap " << lap + 1 << "\n"
                << texts[run];
    }
    std::printf("%s", texts[0].c_str());
    EXPECT_EQ(parse_results(texts[1]).body, parse_results(texts[0]).body)
        << "the same race twice gives the same results";
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, SkarvelWarpedRace,
                         testing::Values(warped_track{"quarry", 120.6, 129.8}, warped_track{"meadow", 43.0, 50.2}),
                         [](const testing::TestParamInfo<warped_track>& p) { return std::string(p.param.track); });

// Ten robots to the finish of one lap at a locked frame rate, which never runs faster than the clock.
// The seed lines ride quarry's first lap (the gate to the first lap line) in about 121 s; the winner
// in traffic within 0.8 to 2 times that (1.30 measured).
TEST_F(SkarvelRace, TenRobotsAtALockedFrameRateAllFinishAndRepeat)
{
    if (!long_races()) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    const race_setup setup{"quarry", 10, 1, {"--lock-fps", "8"}};
    const std::vector<std::string> texts = race_twice(setup, 1200, true);
    if (HasFatalFailure()) return;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const results_file r = parse_results(texts[run]);
        expect_all_finished(r, setup);
        if (r.rows.empty()) continue;
        EXPECT_GE(r.rows[0].total, 0.8 * 121);
        EXPECT_LE(r.rows[0].total, 2.0 * 121);
    }
    std::printf("%s", texts[0].c_str());
    EXPECT_EQ(parse_results(texts[1]).body, parse_results(texts[0]).body)
        << "the same race twice gives the same results";
}

} // namespace
