// The editor's set-up, the commit into the undo ring, gradients and the "edinfo" file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ed_fixture.h"
#include "test_scratch.h"

namespace {

using State = EditorGround;

// make() starts the editor, whose set-up already takes the snapshot in slot 0. Nine more commits
// put ten snapshots through eight slots: i = 8 wraps to slot 0 over the set-up's ground and i = 9
// overwrites slot 1, so the write index ends at 2 while the held count stays at 8.
TEST_F(State, SetUpCommitsTheLoadedGroundOnceAndTheRingCountsEightAtMost)
{
    // Columns and rows weigh differently so that swapped indices show: (5, 7) gives 5 + 14 = 19,
    // while (7, 5) would give 17.
    make([](int32_t c, int32_t r) { return (float)(c + 2 * r); });
    EXPECT_EQ(ed_state.undo_held, 1);
    EXPECT_EQ(ed_state.undo_write, 1);
    EXPECT_EQ(ed_state.pending, 0);
    EXPECT_STREQ(ed_state.status, "OK");
    EXPECT_EQ(ed_state.selected_gradient, -1);
    EXPECT_EQ(ed_state.gradients.count, 0);
    EXPECT_FLOAT_EQ(ed_state.view_centre.x, 32);
    EXPECT_FLOAT_EQ(committed(5, 7), 19);
    EXPECT_FLOAT_EQ(ed_state.undo[0].heights[7 * 17 + 5], 19);

    // Nothing pending: a commit takes no snapshot.
    ed_commit();
    EXPECT_EQ(ed_state.undo_held, 1);
    for (int i = 1; i <= 9; i++) {
        h(1, 1) = 100.0f + i;
        // h() changes the height directly, so the change is marked by hand; without the mark the
        // commit would take no snapshot, as the call before the loop shows.
        ed_state.pending = 1;
        ed_commit();
        const int slot = i % 8; // the snapshot just taken
        EXPECT_FLOAT_EQ(ed_state.undo[slot].heights[17 + 1], 100.0f + i) << i;
        EXPECT_FLOAT_EQ(committed(1, 1), 100.0f + i);
    }
    EXPECT_EQ(ed_state.undo_held, 8);
    EXPECT_EQ(ed_state.undo_write, 2);
}

// The slider's maximum is the last type in the unbroken run of pure tiles from type 0, or 0 when
// there is no run. ed_init works it out from the tile words and pulls a larger value down to it.
TEST_F(State, TheTileRangeIsTheRunOfPureTileTypesAndClampsTheValue)
{
    struct Case {
        std::vector<int32_t> words; // A in bits 16-23, B in bits 8-15
        double value_before;
        double max, value;
    };
    // 0x020200 has A = 2 and B = 2, so tile 2 is pure; 0x040000 has A = 4 but B = 0 and ends the
    // run at type 3.
    const Case cases[] = {
        {{0x000000, 0x010100, 0x020200, 0x030300, 0x040000}, 2, 3, 2}, // types 0-3 pure, 4 is not
        {{0x000000, 0x010100, 0x020200, 0x030300, 0x040400}, 9, 4, 4}, // five pure; 9 is clamped
        {{0x010000}, 3, 0, 0},                                         // none pure
        {{}, 7, 0, 0},                                                 // no tiles at all
    };
    for (const Case& c : cases) {
        ed_tile_slider.value = c.value_before;
        // The ground is built directly, not through the fixture's make(), because the tile words
        // must be in place before ed_init reads them.
        ground.make(3, 4, [](int32_t, int32_t) { return 0.0f; });
        t()->tile_count = (int32_t)c.words.size();
        for (size_t i = 0; i < c.words.size(); i++) t()->tile_words[i] = c.words[i];
        viewport = {64, 64};
        ed_init(nullptr, t());
        EXPECT_EQ(ed_tile_slider.max, c.max);
        EXPECT_EQ(ed_tile_slider.value, c.value);
        ed_shutdown();
    }
}

TEST_F(State, ScreenToMapPutsTheViewCentreMidWindowAndTheHeightSpansTheZoomedField)
{
    make([](int32_t, int32_t) { return 0.0f; });
    viewport = {200, 100}; // W/2 = 100, H/2 = 50
    ed_state.view_centre = {10, 20};
    ed_zoom_slider.value = 1; // the window height shows 64 / 2 = 32 units
    // 32 units over 100 pixels of height are 0.32 units a pixel on both axes. The corner tested
    // next lies 100 pixels right of and 50 below the middle, hence 32 in x and 16 in z.
    ed_point p = ed_screen_to_map(100, 50);
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.z, 20);
    p = ed_screen_to_map(200, 100);
    EXPECT_FLOAT_EQ(p.x, 10 + 32);
    EXPECT_FLOAT_EQ(p.z, 20 + 16);
    viewport = {201, 101}; // odd sizes: the integer halves
    p = ed_screen_to_map(100, 50);
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.z, 20);
}

TEST_F(State, ANewGradientRunsFiftyUnitsAlongXFromTheViewCentreWithAFlatProfile)
{
    make([](int32_t, int32_t) { return 0.0f; });
    ed_state.view_centre = {100, 200};
    ed_gradient_new();
    ASSERT_EQ(ed_state.selected_gradient, 0);
    const gradient* g = ed_selected_gradient();
    EXPECT_EQ(g->x0, 100);
    EXPECT_EQ(g->z0, 200);
    EXPECT_EQ(g->x1, 150);
    EXPECT_EQ(g->z1, 200);
    // Two points bound a single segment, yet there are two types: the types array runs parallel to
    // the points, one entry each. The t values 0 and 50 match the axis length from x 100 to 150.
    ASSERT_EQ(g->points.count, 2);
    ASSERT_EQ(g->types.count, 2);
    const profile_point* p = (const profile_point*)g->points.data;
    EXPECT_EQ(p[0].t, 0);
    EXPECT_EQ(p[1].t, 50);
    EXPECT_EQ(p[0].h, 0);
    EXPECT_EQ(p[1].h, 0);
    EXPECT_EQ(((const uint8_t*)g->types.data)[0], ED_SEGMENT_LINE);
    EXPECT_EQ(((const uint8_t*)g->types.data)[1], ED_SEGMENT_LINE);
    EXPECT_EQ(ed_state.selected_point, -1);
}

// The gradients read from a file as text: axis and points per gradient.
std::string describe()
{
    std::ostringstream out;
    const gradient* list = (const gradient*)ed_state.gradients.data;
    for (int32_t i = 0; i < ed_state.gradients.count; i++) {
        const gradient& g = list[i];
        out << "g " << g.x0 << " " << g.z0 << " " << g.x1 << " " << g.z1 << ":";
        // Types and points are separate arrays read with the same index below, so their counts
        // must agree.
        EXPECT_EQ(g.points.count, g.types.count);
        for (int32_t j = 0; j < g.points.count; j++) {
            const profile_point& p = ((const profile_point*)g.points.data)[j];
            // Each point prints as type/t/h. The cast makes the uint8_t type print as a number;
            // the stream would otherwise write it as a character.
            out << " " << (int)((const uint8_t*)g.types.data)[j] << "/" << p.t << "/" << p.h;
        }
        out << ";";
    }
    out << " sel " << ed_state.selected_gradient;
    return out.str();
}

// Each test starts with a running editor on flat ground and a scratch folder of its own.
class Edinfo : public EditorGround {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_scratch_dir("edinfo_");
        ASSERT_FALSE(dir.empty());
        make([](int32_t, int32_t) { return 0.0f; });
    }
    void TearDown() override
    {
        EditorGround::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string read_text(const std::string& text)
    {
        const std::string path = dir + "/edinfo";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the reader opens it.
        std::ofstream(path, std::ios::binary) << text;
        ed_edinfo_read(path.c_str());
        return describe();
    }
};

TEST_F(Edinfo, TheReaderTakesItsTwoStatementsAndRefusesWhatCannotBeAProfile)
{
    struct Case {
        const char* text;
        const char* gradients;
    };
    // A point joins the last accepted gradient, so after the refused "9 9 9" line it lands on the
    // first one. A refused point does not count as the previous one: in the last case t = 5 is
    // taken, a second 5 and then 3 are refused, and 6 is compared with 5 and taken.
    const Case cases[] = {
        {"", " sel -1"},
        {"add_gradient 1 2 3 4\nadd_gradient 5 6 7 8\nadd_point 1 0 1\nadd_point 0 5 2\nadd_point 2 9 3\n",
         "g 1 2 3 4:;g 5 6 7 8: 1/0/1 0/5/2 0/9/3; sel 1"},
        {"add_point 1 0 1\nadd_gradient 1 2 3 4\n", "g 1 2 3 4:; sel 0"}, // points before any gradient
        {"add_gradient 1 2 3 4\nadd_gradient 9 9 9\nadd_point 0 1 2\n", "g 1 2 3 4: 0/1/2; sel 0"}, // three numbers
        {" \t add_gradient 1 2 3 4\n\tadd_point 1 0 7\n", "g 1 2 3 4: 1/0/7; sel 0"},               // leading blanks
        {"add_gradient\nadd_gradients 1 2 3 4\n# add_gradient 1 2 3 4\n\n", " sel -1"},
        {"add_gradient 1 2 3 4\nadd_pointx 0 1 2\nadd_point 0 1\n", "g 1 2 3 4:; sel 0"},
        // Numbers past the float range, and points that do not go forward, are refused.
        {"add_gradient 1e39 2 3 4\n", " sel -1"},
        {"add_gradient 1 2 3 4\nadd_point 0 0 1e39\nadd_point 0 5 1\nadd_point 0 5 2\nadd_point 0 3 3\n"
         "add_point 0 6 4\n",
         "g 1 2 3 4: 0/5/1 0/6/4; sel 0"},
    };
    for (const Case& c : cases) {
        // SetUp has already started the editor, and a fresh start empties the gradient list, so no
        // case sees the gradients of the one before.
        ed_shutdown();
        ed_init(nullptr, t());
        EXPECT_EQ(read_text(c.text), c.gradients) << c.text;
        EXPECT_EQ(ed_state.selected_point, -1);
    }
}

TEST_F(Edinfo, WritingAndReadingGivesTheSameGradientsInTheSameOrder)
{
    // The fractions are exact in binary and fit six decimals, so the text gives back the same
    // floats. The gradient without points checks that an empty profile keeps its place in the
    // order.
    add_gradient(1.5f, 2.25f, 30, -4, {{0, 1}, {10.5f, 2.125f}, {20, -3}}, {1, 0, 1});
    add_gradient(7, 8, 9, 10, {}, {});
    add_gradient(-1, -2, -3, -4, {{0, 0}, {3, 2}}, {2, 1}); // type 2 is stored as a Line
    const std::string path = dir + "/written";
    ASSERT_EQ(ed_edinfo_write(path.c_str()), 1);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "add_gradient 1.500000 2.250000 30.000000 -4.000000\n"
              "add_point 1 0.000000 1.000000\nadd_point 0 10.500000 2.125000\nadd_point 1 20.000000 -3.000000\n"
              "add_gradient 7.000000 8.000000 9.000000 10.000000\n"
              "add_gradient -1.000000 -2.000000 -3.000000 -4.000000\n"
              "add_point 0 0.000000 0.000000\nadd_point 1 3.000000 2.000000\n");
    ed_shutdown();
    ed_init(nullptr, t());
    ed_edinfo_read(path.c_str());
    EXPECT_EQ(describe(), "g 1.5 2.25 30 -4: 1/0/1 0/10.5/2.125 1/20/-3;g 7 8 9 10:;g -1 -2 -3 -4: 0/0/0 1/3/2; sel 2");
}

TEST_F(Edinfo, NoInstalledTrackMeansNothingIsWritten)
{
    track_dir = nullptr;
    EXPECT_EQ(ed_edinfo_write(), 0);
    char name[64];
    EXPECT_EQ(ed_track_file(name, sizeof name, "edinfo"), 0);
}

TEST_F(State, ReleasingAStrokeCommitsTheHeightToolsAndLetsGoOfThePan)
{
    make([](int32_t, int32_t) { return 0.0f; });
    struct Case {
        int32_t tool;
        int32_t commits; // snapshots the release adds
    };
    for (Case c : {Case{ED_TOOL_RAISE, 1}, Case{ED_TOOL_SNAP, 1}, Case{ED_TOOL_GRADIENT_LINEAR_PAINT, 0}}) {
        ed_state.tool = c.tool;
        ed_state.drag = 1;
        ed_state.panning = 1;
        ed_state.pending = 1;
        // Compared as a difference because the ring carries over between cases: 1 after set-up,
        // then 2, 3 and still 3, well below the eight where the count would stop growing.
        const int32_t held = ed_state.undo_held;
        ed_release();
        EXPECT_EQ(ed_state.drag, 0);
        EXPECT_EQ(ed_state.panning, 0);
        EXPECT_EQ(ed_state.undo_held, held + c.commits) << c.tool;
        ed_state.pending = 0;
    }
}

} // namespace
