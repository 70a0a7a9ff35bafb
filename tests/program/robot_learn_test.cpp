// Learning from a faster rider, end to end: a player's bike (kind 0) driven by a scripted controller
// along the amateur lines rides laps with learning on; the novice lines it leaves behind are written,
// read back at the next reset, tried by a practice session's testers and ridden by the novice robots
// of the race after it, whose mean lap must fall against the same race on the seed lines. Quarry: on
// its long lap the robots' normal laps fall by 4-10 % over five rosters (the mean by 3-10 %: the first
// lap swings with where the pack meets); on meadow's short lap the pack holds the faster robots back
// (the gain swung from -8 % to +5 %).
#include "tests/program/robot_race_fixture.h"

#include "autopilot/autopilot_drive.h"
#include "services/vf.h"

namespace {

bool long_races() { return getenv("SKARVEL_LONG_RACES") != nullptr; }

// The scripted controller: the robot driver itself, on a store of its own (the amateur lines), for a
// bike the race treats as a player's. It drives after the tick for the next one, as a player's keys do.
struct scripted_rider {
    std::vector<line_slot> store;
    std::vector<int32_t> plans;

    void load(int32_t skill)
    {
        const int32_t n = lines_segment_count();
        store.assign((size_t)n * LINES_PER_SEGMENT, line_slot_empty);
        for (line_slot& s : store) s.last_picked = -1000000;
        const std::string path = std::string("@") + track_dir + "/" + lines_file_names[skill];
        vf_stream* s = vf_open(path.c_str(), "rb");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(lines_read_stream(s, store.data(), n), 1);
        vf_close(s);
    }
    void release()
    {
        for (line_slot& s : store) lines_clear_slot(&s);
        store.clear();
    }
    void drive(bike* b)
    {
        if (!b || store.empty()) return;
        line_slot* own_store = line_store;
        int32_t* own_plans = line_plans;
        line_store = store.data();
        line_plans = nullptr;
        b->personality = 1;
        autopilot_drive(b);
        b->personality = 0; // sampled and committed as a player's ride
        line_store = own_store;
        line_plans = own_plans;
    }
};

} // namespace

// The lines of one lines file, by stored segment.
std::vector<line_slot> read_lines(const std::string& path)
{
    std::vector<line_slot> store((size_t)lines_segment_count() * LINES_PER_SEGMENT, line_slot_empty);
    vf_stream* s = vf_open(path.c_str(), "rb");
    EXPECT_NE(s, nullptr) << path;
    if (!s) return store;
    EXPECT_EQ(lines_read_stream(s, store.data(), lines_segment_count()), 1) << path;
    vf_close(s);
    return store;
}

void free_lines(std::vector<line_slot>& store)
{
    for (line_slot& l : store) lines_clear_slot(&l);
}

int32_t used_in(const line_slot* segment)
{
    int32_t n = 0;
    for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) n += segment[j].count > 0;
    return n;
}

TEST_F(RobotRace, AFasterRidersLinesAreLearnedWrittenAndRiddenByTheRobots)
{
    if (!long_races()) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    // The same race twice, on the seed lines and after the faster ride: the same roster and start.
    const race_outcome seed = run("quarry", 10, 3, 1200);
    const float seed_mean = mean_lap(seed);
    const std::string learned = home + "/Skarvel/quarry/lines_novice";
    std::vector<line_slot> seed_lines = read_lines(std::string("@quarry/") + lines_file_names[0]);
    std::vector<std::string> files;
    std::vector<float> means;
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE("pass " + std::to_string(pass + 1));
        std::filesystem::remove(learned);
        learn_lines = 0;
        // The player's bike rides six laps on the amateur lines, so every normal-lap segment gets a few
        // lines to spread the robots over; learning is on from its first tick, so its reset wrote
        // nothing and the next one writes what it rode.
        scripted_rider rider;
        player_first = true;
        each_tick = [&] {
            if (rider.store.empty()) rider.load(1);
            learn_lines = 1;
            rider.drive(bike_slots[0]);
        };
        const race_outcome ride = run("quarry", 1, 6, 1500);
        each_tick = nullptr;
        player_first = false;
        rider.release();
        ASSERT_TRUE(ride.riders[0].finished);
        // A practice session: every robot a tester, trying the least-tried lines (the new ones first),
        // long enough that most new lines have the five clean tests the racing cost modes ask for.
        practice_option = 1;
        const race_outcome practice = run("quarry", 10, 6, 1200);
        practice_option = 0;
        const race_outcome after = run("quarry", 10, 3, 1200);
        files.push_back(test_read_file(learned));
        means.push_back(mean_lap(after));
        // The written file holds the seed lines and, after them in every segment it reached, the ride's.
        std::vector<line_slot> written = read_lines(learned);
        int32_t faster = 0, added = 0, ridden = 0;
        for (int32_t s = 0; s < lines_segment_count(); s++) {
            const line_slot* old_seg = &seed_lines[(size_t)s * LINES_PER_SEGMENT];
            const line_slot* new_seg = &written[(size_t)s * LINES_PER_SEGMENT];
            const int32_t seeds = used_in(old_seg);
            int32_t best_seed = 1000000;
            for (int32_t j = 0; j < seeds; j++) best_seed = std::min(best_seed, old_seg[j].time_a);
            for (int32_t j = seeds; j < LINES_PER_SEGMENT; j++) {
                if (new_seg[j].count == 0) continue;
                added++;
                faster += new_seg[j].time_a < best_seed;
                // Robots followed it cleanly through a segment in the race after the practice (the
                // written file holds the tests up to that race's reset).
                ridden += line_store[(size_t)s * LINES_PER_SEGMENT + j].tests > new_seg[j].tests;
            }
        }
        free_lines(written);
        std::printf("pass %d: practice mean lap %.2f s\n", pass + 1, mean_lap(practice));
        std::printf("pass %d: the ride's laps", pass + 1);
        for (float l : ride.riders[0].laps) std::printf(" %.1f", l);
        std::printf("; %d lines learned, %d faster than every seed line of their segment, %d ridden by the robots; "
                    "mean lap %.2f s on the seed lines, %.2f s after (%.3f x)\n",
                    added, faster, ridden, seed_mean, means.back(), means.back() / seed_mean);
        std::printf("pass %d: first laps %.2f -> %.2f s, later laps %.2f -> %.2f s\n", pass + 1, mean_lap(seed, 0, 1),
                    mean_lap(after, 0, 1), mean_lap(seed, 1), mean_lap(after, 1));
        EXPECT_GT(faster, 0);
        EXPECT_GT(ridden, 0);
        EXPECT_LE(means.back(), 0.97f * seed_mean) << "the robots ride at least 3 % faster on what they learned";
    }
    free_lines(seed_lines);
    practice_option = 0;
    EXPECT_EQ(files[0], files[1]) << "two runs learn the same lines";
    EXPECT_EQ(means[0], means[1]) << "and ride the same race";
}
