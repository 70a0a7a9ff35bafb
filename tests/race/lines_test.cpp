// The racing-line store: expected times, eviction, the lines files and the thinning of crowded
// segments, on small fixture stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/race_state.h"
#include "race/lines.h"
#include "race/line_slot_check.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "test_scratch.h"
#include "world/track.h"

namespace {

// A loaded track's store of first + lap segments, every slot empty.
struct LineStore : testing::Test {
    void make_store(int32_t first, int32_t lap)
    {
        first_lap_segments = first;
        lap_segments = lap;
        int32_t slots = (first + lap) * LINES_PER_SEGMENT;
        line_store = (line_slot*)mem_alloc(sizeof(line_slot) * slots);
        for (int32_t i = 0; i < slots; i++) line_store[i] = line_slot_empty;
        line_plans = (int32_t*)calloc(3 * (first + lap), sizeof(int32_t));
        line_id_count = 0;
    }
    void SetUp() override { make_store(2, 1); }
    void TearDown() override
    {
        track_free_timing_gates();
        track_dir = nullptr;
        learn_lines = 0;
    }
    line_slot* seg(int32_t s) { return line_store + s * LINES_PER_SEGMENT; }
};

// A straight line of count points from (x, z) heading along +z, 10 ft a point.
void fill_line(line_slot* slot, int32_t count, float x, float z, float dx = 0, float dz = 10)
{
    free(slot->points);
    slot->points = (line_point*)mem_alloc(sizeof(line_point) * count);
    for (int32_t k = 0; k < count; k++) slot->points[k] = {x + dx * k, 1.5f, z + dz * k, 30.0f + k, 0.01f * k};
    slot->count = count;
    slot->time_b = 1000;
    slot->time_a = 500;
}

std::string read_back(const std::string& path, line_slot* store, int32_t segments, int32_t* header_ok)
{
    vf_stream* s = vf_open(path.c_str(), "rb");
    *header_ok = s ? lines_read_stream(s, store, segments) : -1;
    vf_close(s);
    return test_read_file(path);
}

std::string print_store(const line_slot* store, int32_t segments)
{
    std::string path = test_scratch_file("lines_print");
    vf_stream* s = vf_open(path.c_str(), "wb");
    lines_print_file(s, store, segments);
    vf_close(s);
    return test_read_file(path);
}

} // namespace

TEST(LineExpectedTime, CasesOfTheRule)
{
    struct row {
        int32_t b, tests, sum_b, failures, e;
    } rows[] = {
        {1000, 0, 0, 0, 1250},           // untested: 25 % slower than recorded
        {1000, 0, 0, 1, 1890},           // plus 5 s after a failure
        {1000, 0, 0, 7, 1890},           // however many
        {999, 3, 3000, 1, 1160},         // tested: average plus a failure share of 5 s
        {999, 2, 2001, 0, 1000},         // integer divisions truncate
        {-5, 0, 0, 0, -6},               // toward zero
        {INT32_MAX, 0, 0, 0, INT32_MAX}, // 5 x B does not wrap
    };
    for (const row& r : rows) {
        line_slot s = line_slot_empty;
        s.time_b = r.b, s.tests = r.tests, s.sum_b = r.sum_b, s.failures = r.failures;
        EXPECT_EQ(autopilot_slot_expected_time(&s), r.e) << r.b << " " << r.tests << " " << r.failures;
    }
}

TEST(LineCommitThreshold, NewLineMustBeatTheVictim)
{
    EXPECT_EQ(lines_new_line_beats(1000, 1249), 0);
    EXPECT_EQ(lines_new_line_beats(1000, 1250), 1);
    EXPECT_EQ(lines_new_line_beats(1000, 1250000), 1);        // an empty slot
    EXPECT_EQ(lines_new_line_beats(INT32_MAX, INT32_MAX), 0); // no overflow into a negative
}

TEST_F(LineStore, EvictionPrefersUnprovenLinesAndKeepsLoneStarts)
{
    line_slot* s = seg(0);
    // Three lines starting together, one starting alone 10 ft away; all untested.
    fill_line(&s[0], 3, 0, 0);
    fill_line(&s[1], 3, 1, 0);
    fill_line(&s[2], 3, 0, 1);
    fill_line(&s[3], 3, 10, 0);
    s[0].time_b = 1000, s[1].time_b = 1200, s[2].time_b = 1100;
    // Alone its E of 5/4 x 1500 counts 3/4: 1406 beats 1500 of line 1, so line 1 goes.
    s[3].time_b = 1500;
    EXPECT_EQ(autopilot_pick_evict_slot(s), 1);
    s[3].time_b = 1700; // 2125 x 3/4 = 1593 > 1500
    EXPECT_EQ(autopilot_pick_evict_slot(s), 3);
    // Equal E: the earlier slot.
    s[3].time_b = 1000, s[1].time_b = 1000, s[2].time_b = 1000;
    fill_line(&s[3], 3, 0, 2);
    EXPECT_EQ(autopilot_pick_evict_slot(s), 0);
    // A proven line is no candidate while 22 or fewer are proven, whatever its E.
    s[0].tests = 1, s[0].sum_b = 90000;
    EXPECT_EQ(autopilot_pick_evict_slot(s), 1);
}

TEST_F(LineStore, EveryUsedLineIsACandidateOnlyAbove22Proven)
{
    line_slot* s = seg(0);
    for (int32_t i = 0; i < 30; i++) {
        fill_line(&s[i], 3, 3.0f * i, 0);
        if (i < 22)
            s[i].tests = 1, s[i].sum_b = 2000; // proven, E 2000: the dearest
        else
            s[i].time_b = 1000; // unproven, E 1250 (937 alone)
    }
    EXPECT_EQ(autopilot_pick_evict_slot(s), 22);
    s[22].tests = 1, s[22].sum_b = 2000; // 23 proven
    EXPECT_EQ(autopilot_pick_evict_slot(s), 0);
    // No used slot: no candidate.
    lines_store_clear();
    EXPECT_EQ(autopilot_pick_evict_slot(s), -1);
}

TEST_F(LineStore, ThinningKeeps43NonCrossingLinesInTwoPasses)
{
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) {
        fill_line(&seg(0)[i], 5, 4.0f * i, 0); // parallel, none crossing
        seg(0)[i].time_b = 1000 + (i == 7 ? 500 : 0) + (i == 30 ? 400 : 0);
        fill_line(&seg(2)[i], 5, 4.0f * i, 0); // a normal-lap segment is never thinned
    }
    lines_thin_crowded();
    int32_t used = 0;
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) used += seg(0)[i].count > 0;
    EXPECT_EQ(used, 43);
    EXPECT_TRUE(line_slot_is_empty(seg(0)[7]));
    EXPECT_TRUE(line_slot_is_empty(seg(0)[30]));
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) EXPECT_EQ(seg(2)[i].count, 5);
}

TEST_F(LineStore, ThinningDropsTheMostCrossingLineAndAVictimInOnePass)
{
    line_slot* s = seg(0);
    for (int32_t i = 0; i < 44; i++) fill_line(&s[i], 5, 4.0f * i, 0);
    // A diagonal crossing lines 0..9, and a second crossing only lines 0..1; one line of 1 point on top.
    fill_line(&s[44], 5, -1, 1, 9.5f, 9);
    fill_line(&s[43], 2, -1, 1, 6, 2);
    fill_line(&s[20], 1, 2, 2);
    s[40].time_b = 3000; // the eviction victim
    EXPECT_EQ(lines_cross(&s[44], &s[0]), 1);
    EXPECT_EQ(lines_cross(&s[0], &s[1]), 0);
    EXPECT_EQ(lines_cross(&s[20], &s[44]), 0); // a single point has no step
    EXPECT_EQ(lines_thin_segment(s), 2);
    EXPECT_TRUE(line_slot_is_empty(s[44]));
    EXPECT_TRUE(line_slot_is_empty(s[40]));
    EXPECT_GT(s[43].count, 0);
    EXPECT_GT(s[20].count, 0);
}

TEST_F(LineStore, EqualCrossingCountsRemoveTheBetterTestedOrFasterLine)
{
    struct row {
        int32_t tests_a, sum_a, b_a, tests_b, sum_b, b_b, removed;
    } rows[] = {
        {0, 0, 1000, 2, 4000, 5000, 1},                                // a tested line replaces an untested choice
        {2, 4000, 1000, 0, 0, 500, 0},                                 // an untested one never replaces a tested one
        {2, 4000, 1000, 2, 3000, 5000, 1},                             // both tested: the smaller average
        {2, 3000, 1000, 2, 4000, 5000, 0}, {0, 0, 1000, 0, 0, 900, 1}, // neither: the smaller B
        {0, 0, 900, 0, 0, 900, 0},                                     // a tie keeps the earlier
    };
    for (const row& r : rows) {
        lines_store_clear();
        line_slot* s = seg(0);
        for (int32_t i = 0; i < 44; i++) {
            fill_line(&s[i + 1], 3, 4.0f * i + 100, 0);
            s[i + 1].tests = 1, s[i + 1].sum_b = 100; // cheap and proven: not the victim
        }
        // Slots 0 and 1 cross each other only; slot 44 (no cross) is the unproven victim.
        fill_line(&s[0], 3, 96, 1, 4, 9);
        s[44].tests = 0, s[44].time_b = 99999;
        s[0].tests = r.tests_a, s[0].sum_b = r.sum_a, s[0].time_b = r.b_a;
        s[1].tests = r.tests_b, s[1].sum_b = r.sum_b, s[1].time_b = r.b_b;
        ASSERT_EQ(lines_cross(&s[0], &s[1]), 1);
        lines_thin_segment(s);
        EXPECT_EQ(s[r.removed].count, 0) << "row " << (&r - rows);
        EXPECT_GT(s[1 - r.removed].count, 0) << "row " << (&r - rows);
    }
}

// Whether some step of a crosses some step of b, every pair of steps tried.
bool cross_by_every_pair(const line_slot& a, const line_slot& b)
{
    for (int32_t i = 0; i + 1 < a.count; i++)
        for (int32_t k = 0; k + 1 < b.count; k++) {
            const line_point &p0 = a.points[i], &p1 = a.points[i + 1], &q0 = b.points[k], &q1 = b.points[k + 1];
            const bool x_meet =
                std::min(p0.x, p1.x) <= std::max(q0.x, q1.x) && std::min(q0.x, q1.x) <= std::max(p0.x, p1.x);
            const bool z_meet =
                std::min(p0.z, p1.z) <= std::max(q0.z, q1.z) && std::min(q0.z, q1.z) <= std::max(p0.z, p1.z);
            if (x_meet && z_meet && lines_segments_cross(&p0.x, &p1.x, &q0.x, &q1.x) &&
                lines_segments_cross(&q0.x, &q1.x, &p0.x, &p1.x))
                return true;
        }
    return false;
}

// A random walk of count points from (x, z), heading mostly along +x or +z, with sideways wiggles.
void walk_line(line_slot* slot, std::mt19937& rng, int32_t count, float x, float z, bool along_z, float wiggle)
{
    std::uniform_real_distribution<float> ahead(-2, 10), side(-wiggle, wiggle);
    std::vector<float> xs, zs;
    for (int32_t k = 0; k < count; k++) {
        xs.push_back(x), zs.push_back(z);
        (along_z ? z : x) += ahead(rng);
        (along_z ? x : z) += side(rng);
    }
    fill_line(slot, count, 0, 0);
    for (int32_t k = 0; k < count; k++) slot->points[k].x = xs[k], slot->points[k].z = zs[k];
}

TEST_F(LineStore, CrossingFoundExactlyWhenSomePairOfStepsCrosses)
{
    struct row {
        bool along_z;
        float wiggle, spacing;
        int32_t points;
    } rows[] = {
        {false, 1, 3, 60}, {true, 1, 3, 60}, {false, 6, 4, 40}, {true, 6, 4, 40}, {true, 20, 10, 30}, {false, 0, 2, 50},
    };
    for (const row& r : rows) {
        std::mt19937 rng(static_cast<uint32_t>(&r - rows) + 7);
        line_slot* s = seg(0);
        for (int32_t i = 0; i < 12; i++)
            walk_line(&s[i], rng, r.points, r.along_z ? r.spacing * i : 0, r.along_z ? 0 : r.spacing * i, r.along_z,
                      r.wiggle);
        int32_t crossing = 0, apart = 0;
        for (int32_t i = 0; i < 12; i++)
            for (int32_t j = 0; j < 12; j++) {
                if (i == j) continue;
                const bool want = cross_by_every_pair(s[i], s[j]);
                EXPECT_EQ(lines_cross(&s[i], &s[j]), want ? 1 : 0) << "row " << (&r - rows) << ", " << i << " " << j;
                (want ? crossing : apart)++;
            }
        // Each table row holds both kinds of pairs, except the straight lines that never meet.
        if (r.wiggle > 0) {
            EXPECT_GT(crossing, 0) << "row " << (&r - rows);
        }
        EXPECT_GT(apart, 0) << "row " << (&r - rows);
        lines_store_clear();
    }
}

// Long lines side by side that never cross: the old pairwise test made this take many seconds; the
// thinning keeps 43 and drops the slowest two, as it does for short lines.
TEST_F(LineStore, ThinningLongLinesThatNeverCross)
{
    for (bool along_z : {false, true}) {
        line_slot* s = seg(0);
        for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) {
            if (along_z)
                fill_line(&s[i], 3200, 4.0f * i, 0, 0, 1);
            else
                fill_line(&s[i], 3200, 0, 4.0f * i, 1, 0);
            for (int32_t k = 1; k < 3200; k += 2) (along_z ? s[i].points[k].x : s[i].points[k].z) += 1.5f; // a wiggle
            s[i].time_b = 1000 + (i == 11 ? 700 : 0) + (i == 33 ? 600 : 0);
        }
        EXPECT_EQ(lines_thin_segment(s), 2);
        EXPECT_TRUE(line_slot_is_empty(s[11]));
        EXPECT_TRUE(line_slot_is_empty(s[33]));
        lines_store_clear();
    }
}

// Lines folded back and forth over one stretch: every step overlaps every step of the others along
// both axes, and none crosses. The work is bounded; the thinning still ends at 43 lines.
TEST_F(LineStore, ThinningFoldedLinesEndsWithinItsBudget)
{
    line_slot* s = seg(0);
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) {
        fill_line(&s[i], 2000, 0, 0);
        for (int32_t k = 0; k < 2000; k++) {
            const float t = k % 2 ? 1000.0f : 0.0f;
            s[i].points[k].x = t, s[i].points[k].z = t + 0.5f * i; // back and forth on parallel diagonals
        }
    }
    EXPECT_EQ(lines_cross(&s[0], &s[1]), 0);
    for (int32_t i = 0; i < 3; i++) fill_line(&seg(1)[i], 5, 4.0f * i, 0);
    lines_thin_crowded();
    int32_t used = 0;
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) used += s[i].count > 0;
    EXPECT_EQ(used, 43);
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(seg(1)[i].count, 5); // the next segment is untouched
}

TEST(LineSegmentsCross, SidesInTheGroundPlane)
{
    float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    float above[3] = {5, 7, 1}, below[3] = {5, -7, -1}, on[3] = {3, 0, 0}, far[3] = {50, 0, 3};
    EXPECT_EQ(lines_segments_cross(a, b, above, below), 1);
    EXPECT_EQ(lines_segments_cross(a, b, above, far), 0);
    EXPECT_EQ(lines_segments_cross(a, b, on, above), 0); // 0 counts as the non-negative side
    EXPECT_EQ(lines_segments_cross(a, b, on, below), 1);
}

TEST_F(LineStore, WriteReadWriteRoundTrip)
{
    fill_line(&seg(0)[0], 4, 0.1234567f, -3.5f);
    fill_line(&seg(0)[3], 2, 100, 200);
    fill_line(&seg(2)[44], 3, -7, 8);
    line_slot& a = seg(0)[3];
    a.tests = 3, a.best_a = 400, a.best_b = 900, a.sum_a = 1500, a.sum_b = 3100, a.failures = 2;
    a.last_picked = 777;
    std::string first = print_store(line_store, 3);
    EXPECT_EQ(first.substr(0, 10), "ct03 3\n2\n4");

    std::string path = test_scratch_file("lines_rt");
    test_write_file(path, first);
    std::vector<line_slot> copy(3 * LINES_PER_SEGMENT, line_slot_empty);
    int32_t ok = 0;
    read_back(path, copy.data(), 3, &ok);
    EXPECT_EQ(ok, 1);
    // Used slots pack to the front of their segment, ids given anew in reading order.
    const line_slot& b = copy[1];
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(b.tests, 3);
    EXPECT_EQ(b.sum_b, 3100);
    EXPECT_EQ(b.failures, 2);
    EXPECT_EQ(b.best_a, 400);
    EXPECT_EQ(b.last_picked, 0);
    EXPECT_EQ(copy[0].id, 1);
    EXPECT_EQ(b.id, 2);
    EXPECT_EQ(copy[2 * LINES_PER_SEGMENT].id, 3);
    for (int32_t k = 0; k < 4; k++) {
        EXPECT_NEAR(copy[0].points[k].x, seg(0)[0].points[k].x, 1e-6);
        EXPECT_NEAR(copy[0].points[k].lean, seg(0)[0].points[k].lean, 1e-6);
    }
    EXPECT_EQ(print_store(copy.data(), 3), first);
    for (line_slot& s : copy) free(s.points);
}

// Lines learned into the store with a point no file may hold are not written: what is written reads
// back whole, every later line of every segment included, and writes again the same.
TEST_F(LineStore, UnusablePointsNeverReachTheFile)
{
    const float values[] = {INFINITY, -INFINITY, NAN, 3e38f, -2e6f};
    for (float bad : values) {
        SCOPED_TRACE(bad);
        lines_store_clear();
        fill_line(&seg(0)[0], 4, 1, 2);
        fill_line(&seg(0)[1], 3, 5, 6);
        fill_line(&seg(1)[0], 2, 7, 8);
        fill_line(&seg(2)[0], 5, 9, 10);
        seg(0)[1].points[1].x = bad;
        const std::string first = print_store(line_store, 3);
        EXPECT_EQ(first.find("inf"), std::string::npos);
        EXPECT_EQ(first.find("nan"), std::string::npos);
        const std::string path = test_scratch_file("lines_unusable");
        test_write_file(path, first);
        std::vector<line_slot> copy(3 * LINES_PER_SEGMENT, line_slot_empty);
        int32_t ok = 0;
        read_back(path, copy.data(), 3, &ok);
        EXPECT_EQ(copy[0].count, 4);
        EXPECT_EQ(copy[1].count, 0);
        EXPECT_EQ(copy[LINES_PER_SEGMENT].count, 2);
        EXPECT_EQ(copy[2 * LINES_PER_SEGMENT].count, 5);
        EXPECT_EQ(print_store(copy.data(), 3), first);
        for (line_slot& s : copy) free(s.points);
    }
}

TEST_F(LineStore, LargeStatisticsComeBackHalved)
{
    std::string path = test_scratch_file("lines_big");
    struct row {
        const char* stats;
        int32_t tests, sum_a, sum_b, failures;
    } rows[] = {
        {"1 1 1 400 9 9 40000 400000000 3", 100, 10000, 100000000, 0}, // two halvings keep the averages
        {"1 1 1 1 9 9 5 2000000000 0", 1, 5, 100000000, 0},            // cannot halve: clamped
        {"1 1 1 100000 9 9 500000 500000 70000", 50000, 250000, 250000, 35000},
        {"1 1 1 -4 9 9 -10 -10 -2", 0, 0, 0, 0}, // below 0 reads as 0
    };
    for (const row& r : rows) {
        test_write_file(path, std::string("ct03 3\n1\n") + r.stats + "\n[1 2 3] 4 5\n");
        std::vector<line_slot> store(3 * LINES_PER_SEGMENT, line_slot_empty);
        int32_t ok = 0;
        read_back(path, store.data(), 3, &ok);
        const line_slot& s = store[0];
        EXPECT_EQ(s.count, 1) << r.stats;
        EXPECT_EQ(s.tests, r.tests) << r.stats;
        EXPECT_EQ(s.sum_a, r.sum_a) << r.stats;
        EXPECT_EQ(s.sum_b, r.sum_b) << r.stats;
        EXPECT_EQ(s.failures, r.failures) << r.stats;
        for (line_slot& x : store) free(x.points);
    }
}

TEST_F(LineStore, HostileFilesAreRefusedWithoutACrash)
{
    const std::string pt = "[1 2 3] 4 5\n";
    // What each file leaves: the used count per segment (3 segments).
    struct row {
        const char* what;
        std::string text;
        int32_t used[3];
    } rows[] = {
        {"wrong header", "ct02 3\n1\n1 1 1 0 1 1 0 0 0\n" + pt, {0, 0, 0}},
        {"other segment count", "ct03 4\n1\n1 1 1 0 1 1 0 0 0\n" + pt, {0, 0, 0}},
        {"point count 0", "ct03 3\n1\n0 1 1 0 1 1 0 0 0\n1\n1 1 1 0 1 1 0 0 0\n" + pt, {0, 0, 0}},
        {"negative point count", "ct03 3\n1\n-3 1 1 0 1 1 0 0 0\n" + pt, {0, 0, 0}},
        {"over a million points", "ct03 3\n1\n1000001 1 1 0 1 1 0 0 0\n" + pt, {0, 0, 0}},
        {"more points than the file holds", "ct03 3\n1\n999999 1 1 0 1 1 0 0 0\n" + pt, {0, 0, 0}},
        {"huge line count, then a break", "ct03 3\n2147483647\n1 1 1 0 1 1 0 0 0\n" + pt + "x", {1, 0, 0}},
        {"truncated point",
         "ct03 3\n1\n1 1 1 0 1 1 0 0 0\n" + pt + "2\n1 1 1 0 1 1 0 0 0\n" + pt + "2 1 1 0 1 1 0 0 0\n[1 2",
         {1, 1, 0}},
        {"short numbers", "ct03 3\n1\n1 1 1 0 1\n" + pt, {0, 0, 0}},
        {"segment count not a number", "ct03 3\n1\n1 1 1 0 1 1 0 0 0\n" + pt + "many\n", {1, 0, 0}},
        // A point no rider can reach drops its line alone; the file reads on.
        {"point beyond the float range",
         "ct03 3\n2\n2 1 1 0 1 1 0 0 0\n[1e39 2 3] 4 5\n" + pt + "1 1 1 0 1 1 0 0 0\n" + pt + "1\n1 1 1 0 1 1 0 0 0\n" +
             pt,
         {1, 1, 0}},
        {"speed beyond the float range",
         "ct03 3\n1\n1 1 1 0 1 1 0 0 0\n[1 2 3] -1e39 5\n1\n1 1 1 0 1 1 0 0 0\n" + pt,
         {0, 1, 0}},
        {"point far off any track",
         "ct03 3\n1\n1 1 1 0 1 1 0 0 0\n[1 2000000 3] 4 5\n1\n1 1 1 0 1 1 0 0 0\n" + pt,
         {0, 1, 0}},
    };
    std::string path = test_scratch_file("lines_bad");
    for (const row& r : rows) {
        test_write_file(path, r.text);
        std::vector<line_slot> store(3 * LINES_PER_SEGMENT, line_slot_empty);
        int32_t ok = 0;
        read_back(path, store.data(), 3, &ok);
        for (int32_t s = 0; s < 3; s++) {
            int32_t used = 0;
            for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) used += store[s * LINES_PER_SEGMENT + j].count > 0;
            EXPECT_EQ(used, r.used[s]) << r.what << ", segment " << s;
        }
        for (line_slot& x : store) free(x.points);
    }
}

TEST_F(LineStore, TimesAreClampedAndFiftyLinesFill45Slots)
{
    std::string text = "ct03 3\n50\n";
    for (int32_t i = 0; i < 50; i++)
        text += "1 -5 200000000 0 -1 2147483647 0 0 0\n[" + std::to_string(i) + " 0 0] 1 0\n";
    text += "1\n1 1 1 0 1 1 0 0 0\n[9 9 9] 1 0\n";
    std::string path = test_scratch_file("lines_fifty");
    test_write_file(path, text);
    int32_t ok = 0;
    read_back(path, line_store, 3, &ok);
    for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
        ASSERT_EQ(seg(0)[j].count, 1);
        EXPECT_EQ(seg(0)[j].points[0].x, (float)j);
    }
    EXPECT_EQ(seg(0)[0].time_a, 0);
    EXPECT_EQ(seg(0)[0].time_b, LINES_TIME_MAX);
    EXPECT_EQ(seg(0)[0].best_a, 0);
    EXPECT_EQ(seg(0)[0].best_b, LINES_TIME_MAX);
    EXPECT_EQ(seg(1)[0].points[0].x, 9.0f); // the five past the slots were read and dropped
    EXPECT_EQ(line_id_count, 46);
}

TEST_F(LineStore, FilesOnlyWithATrackAndLearning)
{
    std::string home = test_scratch_dir("lines_home");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    vfs_reset_for_tests();
    fill_line(&seg(1)[5], 3, 1, 2);
    const std::string file = home + "/Skarvel/quarry/lines_amateur";

    lines_write_file("lines_amateur"); // learning off: nothing
    static char dir[] = "quarry";
    track_dir = dir;
    lines_write_file("lines_amateur");
    EXPECT_EQ(test_read_file(file), "");
    learn_lines = 1;
    lines_write_file("lines_amateur");
    std::string written = test_read_file(file);
    EXPECT_EQ(written, print_store(line_store, 3));
    for (const auto& e :
         std::filesystem::directory_iterator(home + "/Skarvel/quarry")) // the temporary file was renamed
        EXPECT_EQ(e.path().filename(), "lines_amateur");

    lines_store_clear();
    EXPECT_TRUE(line_slot_is_empty(seg(1)[5]));
    lines_read_file(1);
    EXPECT_EQ(seg(1)[0].count, 3);
    lines_read_file(7); // no such skill
    track_dir = nullptr;
    lines_write_file("lines_amateur"); // no track: the file stays
    EXPECT_EQ(test_read_file(file), written);
    unsetenv("XDG_DATA_HOME");
    vfs_reset_for_tests();
}

TEST_F(LineStore, ALapWithoutSegmentsHasNoStoreToTouch)
{
    track_free_timing_gates();
    // Segments in the first lap only: the loader made no store.
    first_lap_segments = 3;
    lap_segments = 0;
    static char dir[] = "quarry";
    track_dir = dir;
    learn_lines = 1;
    EXPECT_EQ(lines_segment_count(), 0);
    EXPECT_EQ(lines_store_segment(5), -1);
    lines_store_clear();
    lines_clear_picked();
    lines_thin_crowded();
    lines_read_file(0);
    lines_write_file("lines_novice");
    first_lap_segments = 0;
}

TEST_F(LineStore, SegmentMapWrapsTheNormalLap)
{
    track_free_timing_gates();
    make_store(3, 2);
    int32_t expect[] = {0, 1, 2, 3, 4, 3, 4, 3};
    for (int32_t s = 0; s < 8; s++) EXPECT_EQ(lines_store_segment(s), expect[s]) << s;
}

TEST_F(LineStore, ClearingKeepsTheTickAndClearPickedStampsIt)
{
    fill_line(&seg(0)[2], 3, 0, 0);
    seg(0)[2].last_picked = 99;
    seg(0)[2].id = 4;
    lines_store_clear();
    EXPECT_EQ(seg(0)[2].points, nullptr);
    EXPECT_EQ(seg(0)[2].last_picked, 99);
    EXPECT_EQ(seg(0)[2].id, 0);
    lines_clear_picked();
    EXPECT_EQ(seg(2)[44].last_picked, -1000000);
}
