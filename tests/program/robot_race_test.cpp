// Robot races on the sample tracks through the race reset and tick with the real drivers.
//
// Plausible winner laps: the seed lines' own lap (the sum of the cheapest recorded time A of each
// normal-lap segment: about 130 s on quarry, 50 s on meadow) is the pace of a clean solo ride; ten
// robots in traffic, taking lines that are picked for fit and freshness as well as time, ride their
// best lap between 0.8 and 1.1 times that. Riders fall at most once in ten robot-laps.
#include "tests/program/robot_race_fixture.h"
#include "tests/program/seed_laps.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

float seed_lap_seconds() { return seed_seconds(first_lap_segments, first_lap_segments + lap_segments); }

bool long_races() { return getenv("SKARVEL_LONG_RACES") != nullptr; }

// The number of lines each stored segment lists in a lines file's text: the lines of one number
// alone (the header's and the slots' lines have more, the points' start with "[").
std::vector<int32_t> segment_counts(const std::string& text)
{
    std::vector<int32_t> counts;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        int32_t n = 0;
        char extra = 0;
        if (!line.empty() && line[0] != '[' && std::sscanf(line.c_str(), "%d %c", &n, &extra) == 1) counts.push_back(n);
    }
    return counts;
}

} // namespace

TEST_F(RobotRace, TenRobotsGetGoingOnQuarryAndARaceRepeats)
{
    // The gate drops 10 to 15 s after the reset; then a minute of racing.
    const race_outcome a = run("quarry", 10, 3, 75);
    for (size_t i = 0; i < a.riders.size(); i++) {
        EXPECT_GE(a.riders[i].gates, 2) << "rider " << i;
        EXPECT_LE(a.riders[i].longest_still, 20.0f) << "rider " << i;
    }
    const race_outcome b = run("quarry", 10, 3, 75);
    ASSERT_EQ(a.trace.size(), b.trace.size());
    EXPECT_TRUE(a.trace == b.trace) << "the same seed gives the same race";
}

// Whole races take minutes of wall time per track in a sanitized build: they run with
// SKARVEL_LONG_RACES=1, which the optimised race build of ./test.sh sets (there a 3-lap quarry
// race rides in about a minute).
// A track and the clock the reset finds, which shuffles the roster: a new player's races start from
// any clock, and a roster that rides clean on one may pile up at a jump on another.
struct race_case {
    const char* track;
    int32_t clock;
};
void PrintTo(const race_case& c, std::ostream* os) { *os << c.track << " from clock " << c.clock; }
std::string race_case_name(const testing::TestParamInfo<race_case>& p)
{
    return std::string(p.param.track) + "_clock" + std::to_string(p.param.clock);
}
struct WholeRace : RobotRace, testing::WithParamInterface<race_case> {};

// Every rider off the grid clear of every other for the first 3 s after the drop: the field leaves
// side by side, each in its own slot's lane. A few seconds of race on each roster a new player may get.
struct GridStart : RobotRace, testing::WithParamInterface<race_case> {};

TEST_P(GridStart, NoBikeTouchesAnotherInTheFirstThreeSeconds)
{
    if (!long_races()) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    start_clock = GetParam().clock;
    // The gate drops at most 15 s after the reset.
    const race_outcome a = run(GetParam().track, 10, 3, 18.5f);
    // Clear because the field rides off, not because it stands: every rider is well away from its slot.
    const size_t n = a.riders.size(), last = a.trace.size() / 3 / n - 1;
    for (size_t i = 0; i < n; i++) {
        const double* from = &a.trace[i * 3];
        const double* to = &a.trace[(last * n + i) * 3];
        EXPECT_GT(std::hypot(to[0] - from[0], to[2] - from[2]), 40.0) << "rider " << i;
        EXPECT_TRUE(a.riders[i].first_touch < 0 || a.riders[i].first_touch >= 3.0f)
            << "rider " << i << " touched another bike " << a.riders[i].first_touch << " s after the drop";
    }
}

std::vector<race_case> every_start()
{
    std::vector<race_case> cases;
    for (const char* track : {"quarry", "meadow"})
        for (int32_t clock = 0; clock < 7; clock++) cases.push_back({track, clock});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(SampleTracks, GridStart, testing::ValuesIn(every_start()), race_case_name);

// Falls per robot-lap a race may have on either track: one in ten laps.
const float fall_limit = 0.1f;

TEST_P(WholeRace, TenRobotsFinishThreeLapsWithPlausibleLaps)
{
    if (!long_races()) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    const char* track = GetParam().track;
    start_clock = GetParam().clock;
    // Quarry's race is over after about 550 s of race time in the Release build.
    const race_outcome a = run(track, 10, 3, 1200);
    const float seed_lap = seed_lap_seconds();
    float best = 1e9f, first_touch = 1e9f;
    int32_t falls = 0, laps = 0, touched_early = 0;
    for (size_t i = 0; i < a.riders.size(); i++) {
        const rider_outcome& o = a.riders[i];
        EXPECT_TRUE(o.finished) << "rider " << i << " after " << o.gates << " crossings";
        EXPECT_LE(o.longest_still, 20.0f) << "rider " << i;
        for (float l : o.laps) best = std::min(best, l);
        falls += o.falls;
        laps += (int32_t)o.laps.size();
        if (o.first_touch >= 0) first_touch = std::min(first_touch, o.first_touch);
        touched_early += o.first_touch >= 0 && o.first_touch < 3.0f;
    }
    EXPECT_GE(best, 0.8f * seed_lap);
    EXPECT_LE(best, 1.1f * seed_lap);
    EXPECT_LE((float)falls, fall_limit * (float)laps);
    EXPECT_EQ(touched_early, 0) << "riders touched another bike in the first 3 s after the drop";
    std::printf("%s: seed first lap %.1f s, seed lap %.1f s, best lap %.1f s (%.3f x), over after %.1f s\n", track,
                seed_seconds(0, first_lap_segments), seed_lap, best, best / seed_lap, a.ticks * tick_seconds);
    std::printf(
        "%s: %d falls in %d robot-laps (%.3f a lap); first touch between bikes %.2f s after the drop, %d riders "
        "touched in the first 3 s\n",
        track, falls, laps, (float)falls / (float)std::max(laps, 1), first_touch, touched_early);
    for (size_t i = 0; i < a.riders.size(); i++) {
        std::printf("  rider %zu:", i);
        for (float l : a.riders[i].laps) std::printf(" %.1f", l);
        std::printf(" (still at most %.1f s, %d falls)\n", a.riders[i].longest_still, a.riders[i].falls);
    }
    // Only a race that passed is ridden again (a stalled one takes many minutes more), and once per
    // track.
    if (HasFailure() || start_clock != 0) return;
    const race_outcome b = run(track, 10, 3, 1200);
    EXPECT_TRUE(a.trace == b.trace) << "the same seed gives the same race";
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, WholeRace,
                         testing::Values(race_case{"quarry", 0}, race_case{"quarry", 2}, race_case{"quarry", 4},
                                         race_case{"quarry", 6}, race_case{"meadow", 0}, race_case{"meadow", 3}),
                         race_case_name);

// Five races in a row with learning on, from the seed lines: every reset writes the lines the race
// before it learned back into the player's folder (a file different from the seed lines and from
// the one before), and the novice robots' mean lap does not get worse. Every race starts from the
// same clock, so the roster and the start are the same: only the lines differ.
TEST_F(RobotRace, FiveLearningRacesRewriteTheLinesAndDoNotSlowDown)
{
    if (!long_races()) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    learn_lines = 1;
    const std::string seed = test_read_file(std::string(SKARVEL_DATA_DIR) + "/quarry/lines_novice");
    ASSERT_FALSE(seed.empty());
    const std::string learned = home + "/Skarvel/quarry/lines_novice";
    std::vector<float> means;
    std::vector<std::string> files;
    for (int race = 0; race < 5; race++) {
        const race_outcome r = run("quarry", 10, 2, 900);
        for (size_t i = 0; i < r.riders.size(); i++)
            EXPECT_TRUE(r.riders[i].finished) << "race " << race << " rider " << i;
        means.push_back(mean_lap(r));
        if (race > 0) files.push_back(test_read_file(learned));
    }
    // The reset of the next race writes what the last one learned.
    run("quarry", 1, 1, 0);
    files.push_back(test_read_file(learned));
    for (size_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE("written at the reset after race " + std::to_string(i + 1));
        ASSERT_FALSE(files[i].empty());
        // Bounded however many races wrote it: every segment within its 45 slots.
        const std::vector<int32_t> counts = segment_counts(files[i]);
        EXPECT_EQ((int32_t)counts.size(), first_lap_segments + lap_segments);
        for (int32_t c : counts) EXPECT_LE(c, LINES_PER_SEGMENT);
        std::printf("lines file after race %zu: %zu bytes\n", i + 1, files[i].size());
        EXPECT_NE(files[i], seed);
        if (i > 0) {
            EXPECT_NE(files[i], files[i - 1]);
        }
    }
    for (size_t i = 0; i < means.size(); i++) std::printf("race %zu: mean lap %.2f s\n", i + 1, means[i]);
    EXPECT_LE(means.back(), means.front() * 1.05f);
}
