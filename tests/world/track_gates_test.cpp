// The "timing_gates" reader and writer: grid, gate statues, lap lists, the racing-line store.
#include <gtest/gtest.h>

#include <cmath>

#include "common/globals.h"
#include "track_fixture.h"
#include "world/ter_files.h"
#include "tests/race/line_slot_check.h"

using namespace track_test;

namespace {

// Feeds "timing_gates" texts to the track reader and checks the globals it fills: starting grid,
// gate statues, gates, lap order and racing-line store. A test writes its text into a scratch
// track folder, reads it by its data name and, in some cases, has the writer turn the globals back
// into a file to compare. The ground must be loaded before a read, because the grid places statues
// on it. The gate lines below hold radius, position and direction, in the writer's own six-decimal
// form so that they can be compared byte for byte.
const char* const FIVE_GATES = "checkpoints:\n"
                               "10.000000 [1.000000 2.000000 3.000000] [0.000000 0.000000 1.000000]\n"
                               "11.000000 [4.000000 5.000000 6.000000] [1.000000 0.000000 0.000000]\n"
                               "12.000000 [7.000000 8.000000 9.000000] [0.000000 0.000000 -1.000000]\n"
                               "13.000000 [10.000000 0.000000 0.000000] [-1.000000 0.000000 0.000000]\n"
                               "14.000000 [20.000000 0.000000 0.000000] [0.500000 0.000000 0.500000]\n";

// Needs the base SetUp first, since it creates the folders and selects the terrain record that
// ter_load fills.
struct TimingGates : TrackRoot {
    void SetUp() override
    {
        TrackRoot::SetUp();
        put_ground(); // level ground 5 ft high: the gate statues stand on it
        ASSERT_EQ(ter_load(current_terrain, "@fx", 1), 1);
        // The shape goes into the home folder, not the track's, because gate statues ask for
        // "@startgate.shp" without a folder.
        tiles_test::write_file(home + "startgate.shp", "1\n0 0 0 3 1 1 1\n");
    }
    // May be called repeatedly in one test: the file is replaced and the reader drops what the
    // previous read left.
    void read(const std::string& text)
    {
        put("timing_gates", text);
        track_read_timing_gates(data_name("timing_gates").c_str());
    }
    // The gates and the ground are released before the base TearDown, which puts back the earlier
    // current_terrain; after that, ter_free would be given the wrong terrain.
    void TearDown() override
    {
        track_free_timing_gates();
        ter_free(current_terrain);
        TrackRoot::TearDown();
    }
    // Both laps share one array, the first lap's entries followed by the normal lap's. The array
    // is null when there is no timing, which gives an empty list here.
    std::vector<int32_t> order() const
    {
        return gate_order ? std::vector<int32_t>(gate_order, gate_order + first_lap_gates + lap_gates)
                          : std::vector<int32_t>();
    }
};

// Angles beyond pi either way are moved by one full turn: 4.0 becomes about -2.283 and -7 about
// -0.717. The statue stands 3 ft back along (sin, cos) of the wrapped angle, so slot 0 at z 20
// with heading 0 gets z 17.
TEST_F(TimingGates, GridSlotsWrapTheirAnglesAndAddGateStatuesThreeFeetBehind)
{
    read("startinggate:\n[10 0 20] 0\n[1 2 3] 4.0\n[0 0 0] 3.14159265\n[5 1 5] -7\ncheckpoints:\n");
    ASSERT_EQ(start_gates.count, 4);
    EXPECT_FLOAT_EQ(start_gates.angles[0], 0.0f);
    EXPECT_NEAR(start_gates.angles[1], 4.0 - 2 * M_PI, 1e-5);
    // As a float this value is slightly larger than pi, so a comparison with the double constant
    // would wrap it to about -pi.
    EXPECT_EQ(start_gates.angles[2], 3.14159265f); // exactly pi stays pi
    EXPECT_NEAR(start_gates.angles[3], -7 + 2 * M_PI, 1e-5);
    EXPECT_FLOAT_EQ(start_gates.positions[1][2], 3.0f);
    ASSERT_EQ(statues.count, 4);
    const statue* s = track_statue(0);
    EXPECT_FLOAT_EQ(s->position[0], 10.0f);
    EXPECT_FLOAT_EQ(s->position[1], 5.0f); // on the ground
    EXPECT_FLOAT_EQ(s->y_offset, 0.0f);
    EXPECT_FLOAT_EQ(s->position[2], 17.0f);
    EXPECT_STREQ(s->model_name, "@startgate.zm");
    EXPECT_STREQ(s->texture_name, "@startgate.ppm");
    EXPECT_STREQ(s->shape_name, "@startgate.shp");
    ASSERT_NE(s->shape, nullptr);
    const statue* t = track_statue(1);
    EXPECT_NEAR(t->position[0], 1 - 3 * std::sin(start_gates.angles[1]), 1e-5);
    // The slot's own height, 2, is kept as an offset from the ground, while position[1] holds the
    // ground height.
    EXPECT_FLOAT_EQ(t->y_offset, 2.0f);
    EXPECT_NEAR(t->position[2], 3 - 3 * std::cos(start_gates.angles[1]), 1e-5);
    EXPECT_EQ(t->heading, start_gates.angles[1]);
    for (int i = 0; i < 4; i++) EXPECT_EQ(start_gates.statues[i], i);
    EXPECT_EQ(gate_count, 0); // checkpoints without gates or laps: no timing
    EXPECT_EQ(gates, nullptr);
}

// Slots past the limit are dropped together with their statues, so the two counts stay equal.
TEST_F(TimingGates, GridStopsAt160Slots)
{
    std::string text = "startinggate:\n";
    for (int i = 0; i < 170; i++) text.append("[").append(std::to_string(i)).append(" 0 0] 0\n");
    read(text);
    EXPECT_EQ(start_gates.count, START_SLOTS);
    EXPECT_EQ(statues.count, START_SLOTS);
}

// An entry of 100000 or more is a flagged gate that does not end a segment; a smaller one does. So
// "0 100001 2" has three gates but two segments. Gate numbers are limited to 0 to 4 here and the
// flag survives: 250003 becomes 100004, while 99999 is unflagged and becomes 4.
TEST_F(TimingGates, LapEntriesAreNormalised)
{
    struct row {
        const char* first;
        std::vector<int32_t> stored;
        int32_t segments;
    };
    const row rows[] = {
        {"0 100001 2", {0, 100001, 2}, 2},
        {"7", {4}, 1},                // beyond the last of 5 gates
        {"-3 1", {0, 1}, 2},          // negative: gate 0, ends a segment
        {"250003 3", {100004, 3}, 1}, // flag kept, gate limited
        {"99999 100000", {4, 100000}, 1},
    };
    for (const row& r : rows) {
        read(std::string(FIVE_GATES) + "firstlap:\n" + r.first + "\nnormallap:\n1 100002 3\n");
        ASSERT_EQ(gate_count, 5) << r.first;
        EXPECT_EQ(first_lap_gates, (int32_t)r.stored.size()) << r.first;
        EXPECT_EQ(first_lap_segments, r.segments) << r.first;
        EXPECT_EQ(lap_gates, 3);
        EXPECT_EQ(lap_segments, 2);
        std::vector<int32_t> want = r.stored;
        // The normal lap is the same in every row, so a wrong first-lap length would show up as
        // shifted entries here.
        for (int32_t e : {1, 100002, 3}) want.push_back(e);
        EXPECT_EQ(order(), want) << r.first;
    }
}

TEST_F(TimingGates, GatesAndStoreAreFilled)
{
    read(std::string(FIVE_GATES) + "firstlap:\n0 100001\nnormallap:\n2\n");
    ASSERT_EQ(gate_count, 5);
    EXPECT_FLOAT_EQ(gates[1].radius, 11.0f);
    EXPECT_FLOAT_EQ(gates[2].position[1], 8.0f);
    EXPECT_FLOAT_EQ(gates[4].direction[2], 0.5f);
    EXPECT_EQ(gates[0].flag, 0);
    EXPECT_EQ(first_lap_segments + lap_segments, 2);
    ASSERT_NE(line_store, nullptr);
    ASSERT_NE(line_plans, nullptr);
    // Entries 0 and 2 end one segment each and the flagged 100001 ends none, so the store has two
    // segments' worth of slots, and each must start empty.
    for (int32_t i = 0; i < 2 * LINES_PER_SEGMENT; i++) ASSERT_TRUE(line_slot_is_empty(line_store[i])) << "slot " << i;
    for (int32_t i = 0; i < 6; i++) EXPECT_EQ(line_plans[i], 0);
    EXPECT_EQ(line_id_count, 0);
}

// Timing is kept only as a whole: if gates, either lap or the first lap's segments are missing,
// the counts go to 0 and the pointers to null. The two grid slots do not depend on it.
TEST_F(TimingGates, IncompleteTimingIsDroppedButTheGridStays)
{
    const std::string grid = "startinggate:\n[1 0 1] 0\n[2 0 2] 0\n";
    // In the third case both first-lap entries are flagged, so no segment ends. The last case
    // skips 13 characters, "checkpoints:" and its line feed, which leaves the gate lines under a
    // heading the reader does not take for checkpoints.
    const std::string cases[] = {
        grid + FIVE_GATES + "firstlap:\n0 1\n",                          // no normallap
        grid + FIVE_GATES + "normallap:\n0 1\n",                         // no firstlap
        grid + FIVE_GATES + "firstlap:\n100000 100001\nnormallap:\n0\n", // first lap without a segment
        grid + "checkpoints:\nfirstlap:\n0\nnormallap:\n0\n",            // no gates
        grid + "gates:\n" + (FIVE_GATES + 13),                           // no checkpoints word
    };
    for (const std::string& text : cases) {
        read(text);
        EXPECT_EQ(start_gates.count, 2) << text;
        EXPECT_EQ(gate_count, 0) << text;
        EXPECT_EQ(first_lap_gates + lap_gates + first_lap_segments + lap_segments, 0) << text;
        EXPECT_EQ(gates, nullptr);
        EXPECT_EQ(gate_order, nullptr);
        EXPECT_EQ(line_store, nullptr);
        EXPECT_EQ(line_plans, nullptr);
    }
}

// The old data must go even when the file can't be opened, or the next track would run with the
// gates of the last one.
TEST_F(TimingGates, AMissingFileLeavesNothingOfThePreviousTrack)
{
    read(std::string("startinggate:\n[1 0 1] 0\n") + FIVE_GATES + "firstlap:\n0 1\nnormallap:\n2\n");
    ASSERT_EQ(gate_count, 5);
    ASSERT_EQ(start_gates.count, 1);
    std::filesystem::remove(path("timing_gates"));
    track_read_timing_gates(data_name("timing_gates").c_str());
    EXPECT_EQ(start_gates.count, 0);
    EXPECT_EQ(start_gates.statues[0], 0);
    EXPECT_EQ(gate_count, 0);
    EXPECT_EQ(first_lap_gates + lap_gates + first_lap_segments + lap_segments, 0);
    EXPECT_EQ(gates, nullptr);
    EXPECT_EQ(line_store, nullptr);
}

TEST_F(TimingGates, WritingAfterReadingReproducesTheFile)
{
    // The text is already in the writer's form, with six decimals, a space after each lap entry
    // and angles in range, so it must come back unchanged.
    const std::string text = std::string("startinggate:\n[10.000000 0.000000 20.000000] 0.000000\n"
                                         "[1.000000 2.000000 3.000000] -2.283185\n") +
        FIVE_GATES + "firstlap:\n0 100001 2 \nnormallap:\n3 100004 1 \n";
    read(text);
    ASSERT_EQ(gate_count, 5);
    // With the input gone, the text compared below can only come from the writer.
    std::filesystem::remove(path("timing_gates"));
    ASSERT_EQ(track_write_timing_gates(), 1);
    EXPECT_EQ(get("timing_gates"), text);

    // Entries come back normalised, grid angles wrapped.
    read("startinggate:\n[0 0 0] 4.0\n" + std::string(FIVE_GATES) + "firstlap:\n-1 7 100009\nnormallap:\n2\n");
    ASSERT_EQ(track_write_timing_gates(), 1);
    // The angle 4.0 is written wrapped, and the entries -1, 7 and 100009 come back as 0, 4 and
    // 100004.
    const std::string want = std::string("startinggate:\n[0.000000 0.000000 0.000000] -2.283185\n") + FIVE_GATES +
        "firstlap:\n0 4 100004 \nnormallap:\n2 \n";
    EXPECT_EQ(get("timing_gates"), want);
}

TEST_F(TimingGates, EmptySectionsAreNotWrittenAndAnUnwritableFileIsReported)
{
    read("startinggate:\n[1 0 1] 0\n");
    ASSERT_EQ(track_write_timing_gates(), 1);
    EXPECT_EQ(get("timing_gates"), "startinggate:\n[1.000000 0.000000 1.000000] 0.000000\n");
    put("blocked", "a file where a folder should be"); // in the home folder and in the second one
    tiles_test::write_file(root + "/qv/fx", "a file");
    char blocked[] = "fx/blocked";
    // The writer now aims at a file inside "fx/blocked". That is a plain file in the home folder,
    // and in the second folder "fx" itself is one, so neither place can hold it.
    track_dir = blocked;
    EXPECT_EQ(track_write_timing_gates(), 0);
    EXPECT_TRUE(tiles_test::console_has("Can't open 'timing_gates'\n"));
}

// The same text is read at both levels, so only the debug level can decide whether the line
// appears.
TEST_F(TimingGates, DebugLevelLogsTheCounts)
{
    std::string text = std::string(FIVE_GATES) + "firstlap:\n0 1 2\nnormallap:\n3 4\n";
    const char* line = "Found 5 timing gates, first lap has 3 gates, normal lap has 2";
    EXPECT_NE(logged(2, [&] { read(text); }).find(line), std::string::npos);
    EXPECT_EQ(logged(0, [&] { read(text); }).find(line), std::string::npos);
}

} // namespace
