// The reset's pieces over plain records: the roster and its shuffle, the drop tick, grid places,
// robots by code, the server's start position and the choice of the track folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "common/globals.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "race/race_reset.h"
#include "services/mt.h"
#include "world/track.h"

namespace {

// Exercises the steps of a race reset one by one, without loading a track or creating a bike. The
// robot tests share roster_order and roster_next: a shuffle refills the order and rewinds the
// index, race_take_robot picks from the rows still to come, and its caller advances the index.
// They therefore shuffle first instead of restoring anything, while the tests that overwrite the
// starting gates or the track list put the old values back. The remaining checks map one input to
// one result, with the limits of each range among the cases.
TEST(RaceRoster, NumbersModelsAndSkins)
{
    std::set<std::string> numbers;
    for (int32_t i = 0; i < ROSTER_ROWS; i++) {
        EXPECT_EQ(std::string(robot_roster[i].number), std::to_string(20 + i));
        numbers.insert(robot_roster[i].number);
    }
    EXPECT_EQ(numbers.size(), 80u);
    const roster_row& r23 = robot_roster[3];
    EXPECT_STREQ(r23.model, "kite125");
    EXPECT_STREQ(r23.bike_texture, "@kite125-alt1.png");
    EXPECT_STREQ(r23.wheels_texture, "@wheels-alt1.png");
    EXPECT_EQ(r23.helmet_texture, nullptr);
    EXPECT_STREQ(r23.gear_texture, "@rider_body-alt1.png");
    EXPECT_EQ(robot_roster[0].bike_texture, nullptr);
    EXPECT_STREQ(robot_roster[34].model, "swift250f");
    EXPECT_STREQ(robot_roster[39].model, "swift250f_se(2006)");
    EXPECT_STREQ(robot_roster[20].personality, "dorran");
    const roster_row& r81 = robot_roster[61]; // number 81: gear digit 2, skins by it
    EXPECT_STREQ(r81.personality, "halvor");
    EXPECT_STREQ(r81.bike_texture, "@tern250-alt2.png");
    EXPECT_STREQ(r81.wheels_texture, "@wheels-alt2.png");
}

TEST(RaceRoster, ShuffleMovesEveryRowAndRepeatsPerSeed)
{
    for (uint32_t seed : {0u, 1u, 1664u, 38400u, 123456u}) {
        race_shuffle_roster(seed);
        int32_t first[ROSTER_ROWS];
        std::memcpy(first, roster_order, sizeof first);
        // A set drops duplicates, so 80 entries mean that no row was drawn twice.
        std::set<int32_t> rows(first, first + ROSTER_ROWS);
        EXPECT_EQ(rows.size(), 80u);
        for (int32_t i = 0; i < ROSTER_ROWS; i++) EXPECT_NE(first[i], i) << "seed " << seed << " row " << i;
        // This runs on an already shuffled order, so it matches only if the result depends on the
        // seed alone and not on the order left behind.
        race_shuffle_roster(seed);
        EXPECT_EQ(std::memcmp(first, roster_order, sizeof first), 0) << seed;
        EXPECT_EQ(roster_next, 0);
    }
    race_shuffle_roster(1);
    int32_t one[ROSTER_ROWS];
    std::memcpy(one, roster_order, sizeof one);
    race_shuffle_roster(2);
    EXPECT_NE(std::memcmp(one, roster_order, sizeof one), 0);
}

// At 128 ticks a second, 13 s is 1664 and the last tick before 15 s is 1919. The top bit of the
// draw is ignored, so 0x80000000 acts like 0, and 0x40000000, half of the remaining range, adds
// 128. The draws near 0x7fffffff guard against rounding: in single precision they could scale up
// to a full 256 and give 1920.
TEST(RaceStartTick, ThirteenUpToFifteenSecondsEvenAtTheTopDraw)
{
    struct {
        uint32_t r;
        int32_t tick;
    } cases[] = {
        {0, 1664},           {0x80000000u, 1664}, {0x40000000u, 1792},
        {0x7fffffffu, 1919}, {0xffffffffu, 1919}, {0x7fffff80u, 1919},
    };
    for (auto& c : cases) EXPECT_EQ(race_start_tick_from(c.r), c.tick) << std::hex << c.r;
    // Seeded with the previous race's tick, the drop tick repeats.
    mt_seed(5000);
    int32_t a = race_start_tick_from(mt_rand());
    mt_seed(5000);
    EXPECT_EQ(race_start_tick_from(mt_rand()), a);
}

// The copy is taken when the fixture is constructed, before a test body can write to start_gates.
class RaceGrid : public ::testing::Test {
protected:
    starting_gate_grid saved = start_gates;
    void TearDown() override { start_gates = saved; }
};

TEST_F(RaceGrid, RidersBeyondTheSlotsLineUpInRowsTenFeetApart)
{
    start_gates = {};
    start_gates.count = 3;
    // A slanted angle makes both the sine and the cosine count, so swapped axes would show.
    const float a = 0.5f;
    for (int32_t g = 0; g < 3; g++) {
        start_gates.positions[g][0] = 100.0f + 4 * g;
        start_gates.positions[g][2] = 50.0f;
        start_gates.angles[g] = a;
    }
    for (int32_t p = 0; p < 7; p++) {
        float x, z, heading;
        race_grid_place(p, &x, &z, &heading);
        // The integer division gives the row and p % 3 the gate. Place 5 is in row 1 at gate 2:
        // along is 10.625, so x is about 108 + 5.09 and z about 50 + 9.32.
        const float along = (p / 3 + 0.0625f) * 10.0f;
        EXPECT_NEAR(x, 100.0f + 4 * (p % 3) + std::sin(a) * along, 1e-4f) << p;
        EXPECT_NEAR(z, 50.0f + std::cos(a) * along, 1e-4f) << p;
        EXPECT_EQ(heading, a);
    }
}

TEST(RaceRobots, CodesPickFromTheRestOfTheRosterAndStopAtItsEnd)
{
    race_shuffle_roster(77);
    // Code 1048: robot 48 while it is still to come.
    int32_t row = race_take_robot(SLOT_ROBOT_NUMBER + 48);
    EXPECT_STREQ(robot_roster[row].number, "48");
    // race_take_robot leaves the index alone; without this step the same place in the order would
    // be filled again.
    roster_next++;
    // Once taken, the next robot in order rides instead.
    int32_t next = roster_order[roster_next];
    EXPECT_EQ(race_take_robot(SLOT_ROBOT_NUMBER + 48), next);
    roster_next++;
    // Codes 3 and 4 find 125s and 250s among the rest.
    row = race_take_robot(SLOT_ROBOT_125);
    EXPECT_NE(std::strstr(robot_roster[row].model, "125"), nullptr);
    roster_next++;
    row = race_take_robot(SLOT_ROBOT_250);
    EXPECT_NE(std::strstr(robot_roster[row].model, "250"), nullptr);
    // With only 250s left, a 125 code rides the next row.
    race_shuffle_roster(77);
    int32_t taken = 0;
    while (roster_next < ROSTER_ROWS) {
        row = race_take_robot(SLOT_ROBOT_125);
        // Leaves the index on the row just returned, so that it can be compared after the loop.
        if (!std::strstr(robot_roster[row].model, "125")) break;
        roster_next++;
        taken++;
    }
    // All 20 are found only if a picked row is moved to the current place; otherwise advancing the
    // index would pass over 125s not yet taken.
    EXPECT_EQ(taken, 20);
    EXPECT_EQ(row, roster_order[roster_next]);
    // Beyond the 80 rows no robot is handed out (slots stay empty).
    roster_next = ROSTER_ROWS;
    EXPECT_EQ(race_take_robot(SLOT_ROBOT), -1);
    // Number 20 exists in the roster, but an exhausted order refuses it all the same.
    EXPECT_EQ(race_take_robot(SLOT_ROBOT_NUMBER + 20), -1);
}

TEST(RaceStartPosition, OnlyGridPlacesCount)
{
    // Places run from 0 to 159 and anything else becomes -1. The lowest int is written as a
    // subtraction because 2147483648 does not fit an int literal.
    struct {
        int32_t given, used;
    } cases[] = {{0, 0}, {159, 159}, {160, -1}, {-1, -1}, {-2147483647 - 1, -1}, {70000, -1}};
    for (auto& c : cases) EXPECT_EQ(race_start_position(c.given), c.used) << c.given;
}

// The demo's name comes first but must match an entry of track_dirs, which also turns away names
// with path parts. The second argument follows and is taken unchecked, as "river" is not in the
// list. The selected option comes last.
TEST(RaceTrackFolder, ADemoNamesOnlyAnInstalledTrack)
{
    static char quarry[] = "quarry", meadow[] = "meadow";
    static char* dirs[] = {quarry, meadow, nullptr};
    char** saved_dirs = track_dirs;
    const choice_option saved_choice = track_option;
    track_dirs = dirs;
    track_option.count = 2;
    track_option.index = 1;
    EXPECT_STREQ(race_track_folder("quarry", nullptr), "quarry");
    EXPECT_STREQ(race_track_folder("../../.ssh", nullptr), "meadow");
    EXPECT_STREQ(race_track_folder("quarry/../..", nullptr), "meadow");
    EXPECT_STREQ(race_track_folder(nullptr, "river"), "river");
    EXPECT_STREQ(race_track_folder("nowhere", "river"), "river");
    EXPECT_STREQ(race_track_folder(nullptr, nullptr), "meadow");
    // With two tracks, index 5 selects nothing, so the result is null.
    track_option.index = 5;
    EXPECT_EQ(race_track_folder(nullptr, nullptr), nullptr);
    // Restored by hand, as there is no fixture here; the checks above are EXPECTs, so a failed one
    // still reaches these lines.
    track_dirs = saved_dirs;
    track_option = saved_choice;
}

} // namespace
