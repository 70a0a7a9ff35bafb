// The editor's files in a loaded track folder: Save (every file written, read back by the loaders,
// all-or-nothing) and the scene export.
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/settings.h"
#include "editor/ed.h"
#include "editor/ed_panel.h"
#include "editor/pov.h"
#include "editor/ed_view.h"
#include "game/ui.h"
#include "game/ui_projection.h"
#include <GL/gl.h>
#include "services/mdl.h"
#include "world/track_fixture.h"

using namespace track_test;

namespace {

// Makes the fixture's folder the only installed track and loads it into the editor. The member
// initialisers save the globals before SetUp changes them. The globals then point into dirs and
// titles, which belong to this object, so TearDown must put the old values back before it is
// destroyed.
struct Save : TrackRoot {
    bool loaded = false;
    char* dirs[1] = {dir_name};
    const char* titles[1] = {"Fixture"};
    char** saved_dirs = track_dirs;
    choice_option saved_track_option = track_option;
    pixel_size saved_viewport = viewport;

    void SetUp() override
    {
        TrackRoot::SetUp();
        track_dirs = dirs;
        track_option.texts = titles;
        track_option.count = 1;
        viewport = {640, 480};
        put_ground();
        // The save test compares this file and the billboards byte for byte after a save, so both
        // are written here in the writer's own number format, with six decimals.
        put("timing_gates",
            "startinggate:\n[10.000000 0.000000 20.000000] 0.500000\ncheckpoints:\n"
            "20.000000 [50.000000 0.000000 100.000000] [1.000000 0.000000 0.000000]\n"
            "firstlap:\n0 \nnormallap:\n0 \n");
        put("billboards", "[1.000000 0.500000 2.000000] 3.000000 0.750000 @fx/tree.png\n");
        pictures({"tree.png"});
        load();
    }
    void TearDown() override
    {
        // The flag stays false when track_load fails, since the ASSERT leaves load() early, and
        // then there is nothing to shut down.
        if (loaded) unload();
        track_dirs = saved_dirs;
        track_option = saved_track_option;
        viewport = saved_viewport;
        TrackRoot::TearDown();
    }
    void load()
    {
        track_dir = dir_name;
        // The track comes first because ed_init takes the terrain it loads.
        ASSERT_EQ(track_load(), 1);
        ed_init(nullptr, current_terrain);
        loaded = true;
    }
    void unload()
    {
        // The reverse order of load(): the editor lets go while the terrain still exists.
        ed_shutdown();
        track_free();
        loaded = false;
    }
    // The reference points into the live terrain, so it must not be kept across unload().
    float& height(int32_t x, int32_t z) { return current_terrain->heights[z * current_terrain->side + x]; }
    // Lists the temporary files a save left behind. Directories are skipped because the failure
    // tests create some under these very names to block a write.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".new" && !e.is_directory()) names.push_back(e.path().filename());
        return names;
    }
};

TEST_F(Save, EveryFileIsWrittenAndReadsBackAsItWas)
{
    for (int32_t x = 10; x < 20; x++) height(x, 30) = 5 + 0.37f * x;
    height(100, 100) = -2;
    ed_gradient_new();
    ed_gradient_new();
    // Only the second gradient, the selected one, is changed, so finding 77 at index 1 after the
    // reload also shows that the order was kept.
    ed_selected_gradient()->x1 = 77;
    const std::string gates = get("timing_gates"), boards = get("billboards");

    ASSERT_EQ(ed_save(), 1);
    EXPECT_STREQ(ed_state.status, "Saved!");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(get("terrain.hf").substr(0, 2), "7 ");
    EXPECT_EQ(get("timing_gates"), gates);
    EXPECT_EQ(get("billboards"), boards);
    EXPECT_TRUE(std::filesystem::exists(path("statues")));
    EXPECT_EQ(get("edinfo").substr(0, 13), "add_gradient ");

    // Heights come back rounded to one of 65536 levels between the lowest and highest, so one
    // level is the tolerance: from -2 to 5 + 0.37 * 19 = 12.03 it is about 0.0002. It is worked
    // out before unload() frees the terrain.
    const float step = (current_terrain->max_height - current_terrain->min_height) / 65535.0f;
    unload();
    load();
    for (int32_t x = 10; x < 20; x++) EXPECT_NEAR(height(x, 30), 5 + 0.37f * x, step) << x;
    EXPECT_NEAR(height(100, 100), -2, step);
    EXPECT_NEAR(height(0, 0), 5, step);
    ASSERT_EQ(ed_state.gradients.count, 2);
    EXPECT_EQ(((gradient*)ed_state.gradients.data)[1].x1, 77);
    EXPECT_EQ(ed_state.selected_gradient, 1);
    EXPECT_EQ(gate_count, 1);
}

// A save writes its files under temporary names first, so a failure at one of them must leave the
// old files as they were and remove the temporaries already written. Each round blocks a different
// file, so the failure strikes at different stages.
TEST_F(Save, AFileThatCannotBeWrittenLeavesEveryOldFile)
{
    // This first save makes sure that the files compared below exist.
    ASSERT_EQ(ed_save(), 1);
    // The save's own temporary names: this process's.
    const std::string own = "." + std::to_string(getpid()) + ".new";
    for (const std::string& name : {"statues" + own, "edinfo" + own, "terrain.png" + own, "billboards" + own}) {
        const std::string hf = get("terrain.hf"), png = get("terrain.png"), boards = get("billboards"),
                          info = get("edinfo");
        height(3, 3) += 10; // a change that must not reach the files
        ed_gradient_new();
        std::filesystem::create_directory(path(name.c_str())); // no file can be made under that name
        EXPECT_EQ(ed_save(), 0) << name;
        EXPECT_STREQ(ed_state.status, "Save failed!");
        EXPECT_EQ(get("terrain.hf"), hf) << name;
        EXPECT_EQ(get("terrain.png"), png) << name;
        EXPECT_EQ(get("billboards"), boards) << name;
        EXPECT_EQ(get("edinfo"), info) << name;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << name;
        // The name is freed again so that the next round fails at its own file and not at this
        // one.
        std::filesystem::remove(path(name.c_str()));
    }
}

TEST_F(Save, OnlyAnInstalledTrackIsWritten)
{
    track_option.count = 0; // the loaded folder is not among the installed tracks
    const std::string hf = get("terrain.hf");
    // Without a changed height, an unwanted save could write the same bytes and go unnoticed.
    height(3, 3) += 10;
    EXPECT_EQ(ed_save(), 0);
    EXPECT_STRNE(ed_state.status, "Saved!");
    EXPECT_EQ(get("terrain.hf"), hf);
    EXPECT_FALSE(std::filesystem::exists(path("edinfo")));
    EXPECT_EQ(ed_edinfo_write(), 0);
    EXPECT_FALSE(std::filesystem::exists(path("edinfo")));
    track_option.count = 1;
    EXPECT_EQ(ed_edinfo_write(), 1);
    // No gradient was added, so the installed track gets an empty file.
    EXPECT_EQ(get("edinfo"), "");
}

// The view on the loaded track, tool by tool: drawn without a GL error, and the panel's layout is
// its hit layout (what a tool does not show can never be hit).
TEST_F(Save, EveryToolsViewDrawsAndLaysOutOnlyItsOwnWidgets)
{
    viewport = {640, 480};
    const int32_t saved_mouse[2] = {mouse_position[0], mouse_position[1]};
    mouse_position[0] = 400;
    mouse_position[1] = 200;
    ed_gradient_new();              // something for the gradient tools to show
    ed_state.picked_billboard = 99; // beyond the list: the Billboards panel shows "[none]"
    for (int32_t tool = 0; tool < ED_TOOLS; tool++) {
        ed_state.tool = tool;
        // The edit tool needs a selected point for its flatten button to show; index 1 is the end
        // point of the new gradient's two.
        ed_state.selected_point = tool == ED_TOOL_GRADIENT_EDIT ? 1 : -1;
        ASSERT_NE(vexa_gl_begin_frame(gl_test_window()), nullptr);
        ui_set_projection(640, 480);
        // GL keeps errors until they are read, so older ones are drained here and the check after
        // ed_draw() reports only what drawing caused.
        while (glGetError() != GL_NO_ERROR) {}
        ed_draw();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << tool;
        vexa_gl_end_frame(gl_test_window());
        EXPECT_EQ(ed_dummy_button.rect.x1, 150) << tool; // the whole column, 20 of 64 rows of 480
        EXPECT_EQ(ed_dummy_button.rect.y1, 480);
        EXPECT_GT(ed_tool_buttons[15].rect.y0, ed_tool_buttons[0].rect.y0);
        // A widget the current tool does not show has a negative x0. Comparing the two conditions
        // checks both directions: shown for its own tool, and absent for the others.
        EXPECT_EQ(ed_height_slider.rect.x0 >= 0, tool == ED_TOOL_BILLBOARDS) << tool;
        EXPECT_EQ(ed_tile_slider.rect.x0 >= 0, tool == ED_TOOL_TILEMAP_EDIT) << tool;
        EXPECT_EQ(ed_flatten_button.rect.x0 >= 0, tool == ED_TOOL_GRADIENT_EDIT) << tool;
        EXPECT_EQ(ed_hide_different_choice.rect.x0 >= 0, tool == ED_TOOL_DECALS) << tool;
    }
    // A click over a tool button lands on it.
    const ui_rect r = ed_tool_buttons[3].rect;
    mouse_position[0] = (r.x0 + r.x1) / 2;
    mouse_position[1] = (r.y0 + r.y1) / 2;
    panel_hit_mouse[0] = -1;
    ed_panel_hit_refresh();
    EXPECT_EQ(panel_hit, 3);
    mouse_position[0] = saved_mouse[0];
    mouse_position[1] = saved_mouse[1];
}

TEST(PovIdentifier, BaseNameWithoutExtensionInLettersDigitsAndUnderscores)
{
    struct Case {
        const char* name;
        const char* identifier;
    };
    // The last slash becomes the leading underscore, so "@models/rock-2.zm" gives "_rock_2", while
    // a name without a folder just loses its "@". A leading digit also gets an underscore. Only
    // the last dot after the slash starts an extension: "@my.tex.png" keeps "my_tex", and the dot
    // in "dir.v2" cuts nothing.
    const Case cases[] = {
        {"@models/rock-2.zm", "_rock_2"},
        {"3d.png", "_3d"},
        {"@my.tex.png", "my_tex"},
        {"plain", "plain"},
        {"@a/b/c.d/e", "_e"},
        {"@x\"y z.png", "x_y_z"},
        {"@dir.v2/noext", "_noext"},
    };
    for (const Case& c : cases) EXPECT_EQ(pov_identifier(c.name), c.identifier) << c.name;
}

// The export on a track with statues, billboards and ground, read back as text.
struct Pov : Save {
    std::string exported()
    {
        EXPECT_EQ(pov_export_track(), 1);
        return get("track.pov");
    }
    void put_model(const char* name)
    {
        // A square of four vertices and two triangles. The export test looks for its first
        // position, -1 -1 0, and its last triangle, 0 2 3.
        put(name,
            "4 2\n-1 -1 0  0 0 1  0 0\n1 -1 0  0 0 1  1 0\n1 1 0  0 0 1  1 1\n-1 1 0  0 0 1  0 1\n"
            "0 1 2\n0 2 3\n");
    }
};

TEST_F(Pov, WithoutStatuesTheFileBeginsWithTheBillboardsAndEndsWithTheGround)
{
    // SetUp has already loaded the track, so it is unloaded before the files change and loaded
    // again to take them in.
    unload();
    put("timing_gates", ""); // no start grid: not even starting-gate statues
    load();
    const std::string pov = exported();
    // rfind() with position 0 can match only at the very start, which makes this a "begins with"
    // check. The height 5.5 is the ground's 5 plus the billboard's own 0.5.
    EXPECT_EQ(
        pov.rfind(
            "#declare billboards = union {\nobject {\n\t_tree()\n\ttranslate <1.000000,5.500000,2.000000>\n}\n}\n", 0),
        0u)
        << pov;
    // Flat ground has no height range, so the vertical scale is 0 and the translation alone lifts
    // it to 5. Scaling z by -1 and moving it by 1 turns z into 1 - z within the unit square.
    EXPECT_NE(
        pov.find("#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n"
                 "\ttranslate <0, 0, 1>\n\tscale <512.000000,0.000000,512.000000>\n\ttranslate <0,5.000000,0>\n}\n"),
        std::string::npos)
        << pov;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// The two statues with @fx/rock.zm share one declaration. The model in the other folder also comes
// out as _rock, so it is declared as _rock_2 and its statue refers to that name.
TEST_F(Pov, OneDeclarationPerModelNameAndCollidingIdentifiersTellApart)
{
    unload();
    std::filesystem::create_directories(dir + "other");
    put_model("rock.zm");
    put_model("other/rock.zm");
    put("statues",
        "[10 0 10] 0 @fx/rock.zm @fx/wall.ppm null\n"
        "[20 0 20] 1.5 @fx/rock.zm null null\n"
        "[30 0 30] 0 @fx/other/rock.zm @fx/we\"ird.png null\n"
        "[40 0 40] 0 null @fx/wall.ppm null\n");
    // Two by two pixels of three bytes each make the 12 bytes after the header.
    put("wall.ppm", "P6\n2 2\n255\n" + std::string(12, '\x60'));
    put("we\"ird.png", get("tree.png"));
    load();
    const std::string pov = exported();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = pov.find(what); at != std::string::npos; at = pov.find(what, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("#declare _rock = mesh2 {"), 1u) << pov;
    EXPECT_EQ(count("#declare _rock_2 = mesh2 {"), 1u) << pov;
    EXPECT_EQ(count("\tobject {\n\t\t_rock\n"), 2u) << pov;
    EXPECT_EQ(count("\tobject {\n\t\t_rock_2\n"), 1u) << pov;
    // The leading tab keeps the billboards out of this count, since their objects start at the
    // beginning of a line.
    EXPECT_EQ(count("\tobject {"), 3u); // the statue without a model is left out
    EXPECT_NE(pov.find("image_map { ppm \"fx/wall.ppm\"}"), std::string::npos) << pov;
    EXPECT_NE(pov.find("image_map { png \"fx/we\\\"ird.png\"}"), std::string::npos) << pov;
    EXPECT_NE(pov.find("\t\t4\n\t\t<-1.000000,-1.000000,0.000000>,\n"), std::string::npos);
    EXPECT_NE(pov.find("\t\t<0,2,3>\n\t}\n}\n"), std::string::npos); // no comma after the last
    EXPECT_LT(pov.find("#declare statues = union {"), pov.find("#declare billboards = union {"));
}

TEST_F(Pov, AFileThatCannotBeMadeIsReportedAndLeavesTheOldOne)
{
    put("track.pov", "old");
    const std::string own = "track.pov." + std::to_string(getpid()) + ".new"; // this run's temporary name
    // A directory under the temporary name makes opening it for writing fail, so the export stops
    // before it can replace the old file.
    std::filesystem::create_directory(path(own.c_str()));
    EXPECT_EQ(pov_export_track(), 0);
    EXPECT_EQ(get("track.pov"), "old");
    std::filesystem::remove(path(own.c_str()));
    track_option.count = 0; // not an installed track: nothing written
    EXPECT_EQ(pov_export_track(), 0);
    EXPECT_EQ(get("track.pov"), "old");
}

} // namespace
