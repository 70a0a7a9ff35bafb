// Billboards, their texture specs, the "billboards" file and its writer, and the "flaggers" file.
#include <gtest/gtest.h>

#include "track_fixture.h"
#include "world/billboard.h"
#include "world/ter_files.h"

using namespace track_test;

namespace {

// Checks how billboards and flaggers are parsed, placed on the terrain, stored and written back.
// SetUp loads a flat terrain 5 ft high before it creates the arrays, since heights in the tests
// are that ground plus an offset, and TearDown releases things in the reverse order. The tests
// write small text files into a fixture folder, run the readers on them and then inspect the
// global arrays and the start and lap flagger records. Flaggers own no position of their own here:
// they refer to billboards by index, with -1 for none, so the order in which entries are added
// matters.
struct Billboards : TrackRoot {
    void SetUp() override
    {
        TrackRoot::SetUp();
        put_ground();
        ASSERT_EQ(ter_load(current_terrain, "@fx", 1), 1); // ground 5 ft high everywhere
        track_billboards_create();
    }
    void TearDown() override
    {
        track_billboards_free();
        track_free_timing_gates();
        ter_free(current_terrain);
        TrackRoot::TearDown();
    }
};

TEST_F(Billboards, TextureSpecs)
{
    struct row {
        const char* spec;
        const char* name;
        uint8_t r, g, b;
    };
    // A tint counts only as '#', six hex digits of either case and a second '#'.
    // "#ff8000#tree.png" gives 255, 128, 0 and the name after the prefix; one wrong digit or a
    // missing '#' returns the whole string as the name, with white.
    const row rows[] = {
        {"#00ff00#bush.png", "bush.png", 0, 255, 0},
        {"#ff8000#tree.png", "tree.png", 255, 128, 0},
        {"#ABCdef#x", "x", 0xab, 0xcd, 0xef},
        {"#00ff00#", "", 0, 255, 0},
        {"#00ff0g#bush.png", "#00ff0g#bush.png", 255, 255, 255},
        {"#00ff00bush.png", "#00ff00bush.png", 255, 255, 255},
        {"#00ff0#", "#00ff0#", 255, 255, 255}, // fewer than 8 characters
        {"tree.png", "tree.png", 255, 255, 255},
    };
    for (const row& r : rows) {
        uint8_t c[3];
        // The colour array starts uninitialised, so the call must fill all three bytes even when
        // the spec has no tint.
        EXPECT_STREQ(track_billboard_spec(r.spec, c), r.name) << r.spec;
        EXPECT_EQ(c[0], r.r) << r.spec;
        EXPECT_EQ(c[1], r.g) << r.spec;
        EXPECT_EQ(c[2], r.b) << r.spec;
    }
}

TEST_F(Billboards, AddStandsOnTheGroundAndKeepsTheOrderListDouble)
{
    // The return value is the new billboard's index. A null spec still adds an entry, with texture
    // 0 and a white, opaque colour.
    EXPECT_EQ(track_billboard_add(0, 0, 0, 1, 1, nullptr), 0);
    pictures({"bush.png"});
    EXPECT_EQ(track_billboard_add(10, 2.5f, 30, 4, 0.5f, "#00ff00#@fx/bush.png"), 1);
    ASSERT_EQ(billboards.count, 2);
    // The order list holds two zeroed entries per billboard, so two billboards make four.
    EXPECT_EQ(billboard_order.count, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(((int32_t*)billboard_order.data)[i], 0);
    const billboard* hidden = billboard_at(0);
    EXPECT_EQ(hidden->texture, 0u);
    EXPECT_FLOAT_EQ(hidden->position[1], 5.0f);
    for (int i = 0; i < 4; i++) EXPECT_EQ(hidden->colour[i], 255);
    const billboard* b = billboard_at(1);
    EXPECT_FLOAT_EQ(b->position[0], 10.0f);
    // Ground height plus offset: 5 + 2.5 = 7.5. The offset is also kept by itself in y_offset.
    EXPECT_FLOAT_EQ(b->position[1], 7.5f);
    EXPECT_FLOAT_EQ(b->position[2], 30.0f);
    EXPECT_FLOAT_EQ(b->y_offset, 2.5f);
    EXPECT_FLOAT_EQ(b->size, 4.0f);
    EXPECT_FLOAT_EQ(b->aspect, 0.5f);
    // Checked apart from the comparison below, which would also hold if both lookups had failed
    // with 0.
    EXPECT_NE(b->texture, 0u);
    EXPECT_EQ(b->texture, tex("@fx/bush.png"));
    EXPECT_EQ(b->colour[0], 0);
    EXPECT_EQ(b->colour[1], 255);
    EXPECT_EQ(b->colour[2], 0);
    EXPECT_EQ(b->colour[3], 255);
}

TEST_F(Billboards, ReadingAndWritingRoundTrip)
{
    // Already in the writer's own format, six decimals and lower-case tints, so the output can be
    // compared byte for byte. The tint #fffffe is one step away from white and must therefore keep
    // its prefix.
    const std::string text = "[1.000000 0.500000 2.000000] 3.000000 0.750000 @fx/tree.png\n"
                             "[4.000000 0.000000 5.000000] 6.000000 1.000000 #fffffe#@fx/bush.png\n"
                             "[7.000000 -1.000000 8.000000] 9.000000 2.000000 #ff8000#@fx/sign.png\n";
    pictures({"tree.png", "bush.png", "sign.png", "after.png", "white.png"});
    // In the fourth line "broken" stands where the aspect number belongs. That ends the read, so
    // the valid line after it is not added either.
    put("billboards", text + "[1 2 3] 4 broken\n[5 5 5] 1 1 @fx/after.png\n");
    track_billboard_add(0, 0, 0, 1, 1, nullptr); // before the editable ones: never written
    // The writer starts at this index, which keeps the billboard added above out of the file.
    first_editable_billboard = billboards.count;
    track_read_billboards(data_name("billboards").c_str());
    ASSERT_EQ(billboards.count, 4);
    // Index 0 is the hidden billboard and 1 the first line of the file, so 2 is the second line,
    // whose blue is 0xfe = 254.
    EXPECT_EQ(billboard_at(2)->colour[2], 254);
    EXPECT_EQ(track_write_billboards(), 1);
    EXPECT_EQ(get("billboards"), text);

    // White tints write no prefix; pictures the cache cannot name are left out.
    track_billboard_add(1, 1, 1, 1, 1, "#ffffff#@fx/white.png");
    track_billboard_add(1, 1, 1, 1, 1, "@fx/gone.png");
    EXPECT_EQ(track_write_billboards(), 1);
    EXPECT_EQ(get("billboards"), text + "[1.000000 1.000000 1.000000] 1.000000 1.000000 @fx/white.png\n");
}

TEST_F(Billboards, AnUnwritableFileIsReported)
{
    put("blocked", "a file where a folder should be"); // in the home folder and in the second one
    tiles_test::write_file(root + "/qv/fx", "a file");
    char blocked[] = "fx/blocked";
    track_dir = blocked;
    // Emptied first, so that the message found below can only come from this write.
    tiles_test::console_clear();
    EXPECT_EQ(track_write_billboards(), 0);
    EXPECT_TRUE(tiles_test::console_has("Can't open 'billboards'\n"));
}

TEST_F(Billboards, MissingFilesAddNothing)
{
    track_read_billboards(data_name("billboards").c_str());
    track_read_flaggers(data_name("flaggers").c_str());
    EXPECT_EQ(billboards.count, 0);
    EXPECT_EQ(flaggers.count, 0);
    EXPECT_EQ(start_flagger.billboard, -1);
    EXPECT_EQ(lap_flagger.billboard, -1);
    EXPECT_FLOAT_EQ(start_flagger.walk_duration, 1.0f);
}

// The start entry is a start point, an end point, size, aspect and walk duration, then five
// pictures. The lap entry is one position, size and aspect, then four pictures.
const char* const START_AND_LAP =
    "[1 0 2] [3 0.5 4] 6 0.5 2.5\n@fx/s0.png @fx/s1.png @fx/s2.png @fx/s3.png @fx/s4.png\n"
    "[10 1 20] 5 1\n@fx/l0.png @fx/l1.png @fx/l2.png @fx/l3.png\n";

TEST_F(Billboards, FlaggersOfAllThreeKinds)
{
    put("timing_gates",
        "checkpoints:\n"
        "1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n"
        "1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n"
        "firstlap:\n0\nnormallap:\n1\n");
    // The gates must be read before the flaggers, whose gate numbers are limited by the number of
    // gates known at that moment.
    track_read_timing_gates(data_name("timing_gates").c_str());
    ASSERT_EQ(gate_count, 10);
    pictures({"s0.png", "s1.png", "s2.png", "s3.png", "s4.png", "l0.png", "l1.png", "l2.png", "l3.png", "c0.png",
              "c0w.png", "c1.png", "c1w.png", "c2.png"});
    // With ten gates the valid numbers are 0 to 9. The first course flagger's 7 -5 99 0 becomes 7,
    // -1, 9, 0: anything below -1 turns into -1 (none) and anything too high into the last gate.
    put("flaggers",
        std::string(START_AND_LAP) +
            "[5 0 5] 2 1 7 -5 99 0 @fx/c0.png @fx/c0w.png\n"
            "[6 0 6] 2 1 -1 -1 -1 -1 @fx/c1.png @fx/c1w.png\n"
            "[7 0 7] 2 1 1 2 3 4 @fx/c2.png\n"); // warning picture missing
    track_read_flaggers(data_name("flaggers").c_str());
    EXPECT_EQ(start_flagger.billboard, 0);
    EXPECT_FLOAT_EQ(start_flagger.start[2], 2.0f);
    EXPECT_FLOAT_EQ(start_flagger.end[1], 0.5f);
    EXPECT_FLOAT_EQ(start_flagger.walk_duration, 2.5f);
    const char* s_names[] = {"@fx/s0.png", "@fx/s1.png", "@fx/s2.png", "@fx/s3.png", "@fx/s4.png"};
    for (int i = 0; i < 5; i++) {
        EXPECT_NE(start_flagger.pictures[i], 0u);
        EXPECT_EQ(start_flagger.pictures[i], tex(s_names[i]));
    }
    EXPECT_NE(start_flagger.pictures[0], start_flagger.pictures[1]);
    EXPECT_FLOAT_EQ(billboard_at(0)->size, 6.0f);
    EXPECT_FLOAT_EQ(billboard_at(0)->position[1], 5.0f);
    EXPECT_EQ(lap_flagger.billboard, 1);
    EXPECT_EQ(lap_flagger.pictures[3], tex("@fx/l3.png"));
    EXPECT_FLOAT_EQ(billboard_at(1)->position[1], 6.0f);
    ASSERT_EQ(flaggers.count, 2);
    const flagger* f = flagger_at(0);
    EXPECT_EQ(f->billboard, 2);
    EXPECT_EQ(f->gates[0], 7);
    EXPECT_EQ(f->gates[1], -1);
    EXPECT_EQ(f->gates[2], 9);
    EXPECT_EQ(f->gates[3], 0);
    EXPECT_EQ(f->normal_picture, tex("@fx/c0.png"));
    EXPECT_EQ(f->warning_picture, tex("@fx/c0w.png"));
    EXPECT_EQ(flagger_at(1)->billboard, 3);
    // One billboard each for start and lap plus three for the course flaggers. The billboard is
    // added before the pictures are read, so a missing picture drops the flagger but not its
    // billboard.
    EXPECT_EQ(billboards.count, 5); // the unfinished third course flagger keeps its billboard
}

TEST_F(Billboards, FlaggerFilesThatEndEarly)
{
    struct row {
        std::string text;
        int32_t start, lap, course, billboards_added;
        float walk;
    };
    // No pictures are created in this test: the indices do not depend on a texture being found. In
    // the first row the course entry is taken for the start entry and fails at its missing second
    // point. In the last row one gate number is missing, so no billboard is added, unlike when a
    // picture is missing.
    const row rows[] = {
        {"[5 0 5] 2 1 7 -5 99 0 @fx/c0.png @fx/c0w.png\n", -1, -1, 0, 0, 1}, // only course flaggers
        {"[1 0 2] [3 0 4] 6 0.5\n@fx/s0.png\n", -1, -1, 0, 0, 1},            // start entry short of a field
        {"[1 0 2] [3 0 4] 6 0.5 3 @fx/s0.png @fx/s1.png\n", 0, -1, 0, 1, 3}, // pictures run out
        {std::string(START_AND_LAP) + "[5 0 5] 2 1 0 0 0\n", 0, 1, 0, 2, 2.5f},
    };
    for (const row& r : rows) {
        // Fresh arrays for each row, so that the expected indices count from 0 again.
        track_billboards_free();
        track_billboards_create();
        put("flaggers", r.text);
        track_read_flaggers(data_name("flaggers").c_str());
        EXPECT_EQ(start_flagger.billboard, r.start) << r.text;
        EXPECT_EQ(lap_flagger.billboard, r.lap) << r.text;
        EXPECT_EQ(flaggers.count, r.course) << r.text;
        EXPECT_EQ(billboards.count, r.billboards_added) << r.text;
        EXPECT_FLOAT_EQ(start_flagger.walk_duration, r.walk) << r.text;
        if (r.start < 0) {
            // The second row does hold an end point starting with 3, so this shows that a start
            // entry cut short stores none of its numbers.
            EXPECT_FLOAT_EQ(start_flagger.end[0], 0.0f) << r.text; // reset values stay
        }
    }
}

TEST_F(Billboards, CourseFlaggerGatesWithoutTimingAreNone)
{
    put("flaggers", std::string(START_AND_LAP) + "[5 0 5] 2 1 3 -1 0 -9 @fx/c0.png @fx/c0w.png\n");
    track_read_flaggers(data_name("flaggers").c_str());
    ASSERT_EQ(flaggers.count, 1);
    // No gates are loaded, so the highest valid number is 0 - 1 = -1 and 3 and 0 end up there just
    // like the negative ones.
    for (int i = 0; i < 4; i++) EXPECT_EQ(flagger_at(0)->gates[i], -1);
}

TEST_F(Billboards, FreeLeavesEmptyArrays)
{
    put("flaggers", START_AND_LAP);
    track_read_flaggers(data_name("flaggers").c_str());
    // Set to a value other than 0, so that the reset checked below can be seen.
    first_editable_billboard = billboards.count;
    track_billboards_free();
    for (const grow_array* a : {&billboards, &billboard_order, &flaggers}) {
        EXPECT_EQ(a->data, nullptr);
        EXPECT_EQ(a->count, 0);
        EXPECT_EQ(a->capacity, 0);
    }
    // The element size outlives the free; only data, count and capacity are cleared.
    EXPECT_EQ(billboards.element_size, (int32_t)sizeof(billboard));
    EXPECT_EQ(first_editable_billboard, 0);
    EXPECT_EQ(start_flagger.billboard, -1);
    EXPECT_EQ(lap_flagger.billboard, -1);
    EXPECT_EQ(start_flagger.pictures[0], 0u);
    track_billboards_create();
}

} // namespace
