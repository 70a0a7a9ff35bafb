// Statues from a fixture "statues" file: placed on the ground, written back, gridded and found by
// the grid; names kept for parts that did not load; normal and specular maps found by name.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "statue_fixture.h"
#include "common/race_state.h"
#include "services/mdl.h"
#include "services/shp.h"
#include "services/tex.h"

namespace {

class Statues : public StatueField {
protected:
    void SetUp() override
    {
        StatueField::SetUp();
        model_file("st/box.zm");
        picture("st/box.ppm");
        picture("st/box-repeat.png");
        shape_file("st/box.shp", 5.0f);
        write_file(second + "trk/statues",
                   "[ 100 1 200 ] 0.5 @st/box.zm @st/box.ppm @st/box.shp\n"
                   "[512 0 512] 4 @st/box.zm @st/box-repeat.png null\n"
                   "\t[ 10 -2 10 ]\n -7 @st/box.zm null @st/box.shp\n"
                   "[ 20 0 20 ] 0 @st/missing.zm @st/box.ppm @st/missing.shp\n"
                   "[ 30 0 30 ] 0 @st/box.zm @st/nopic.ppm null\n"
                   "[ 1 2 ] 0 @st/box.zm @st/box.ppm null\n" // incomplete: the read ends here
                   "[ 40 0 40 ] 0 @st/box.zm @st/box.ppm null\n");
    }
};

TEST_F(Statues, ReaderPlacesEveryCompleteEntry)
{
    ASSERT_EQ(track_read_statues("@trk/statues"), 1);
    ASSERT_EQ(statues.count, 5);

    statue* s = at(0);
    EXPECT_FLOAT_EQ(s->position[0], 100.0f);
    EXPECT_FLOAT_EQ(s->position[1], ter_height_at(current_terrain, 100, 200) + 1.0f);
    EXPECT_FLOAT_EQ(s->position[1], 11.0f); // ground 0.1 ft per foot
    EXPECT_FLOAT_EQ(s->position[2], 200.0f);
    EXPECT_FLOAT_EQ(s->y_offset, 1.0f);
    EXPECT_FLOAT_EQ(s->heading, 0.5f);
    float frame[9];
    ter_frame_at(frame, 100, 200, 0.5f);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(s->orientation[i], frame[i]) << i;
    EXPECT_EQ(s->facing_distance, 0.0f);
    EXPECT_EQ(s->hit_tick, 0);
    EXPECT_EQ(s->model, mdl_get("@st/box.zm"));
    EXPECT_NE(s->model, nullptr);
    EXPECT_EQ(s->texture, tex_get("@st/box.ppm"));
    EXPECT_NE(s->texture, 0u);
    ASSERT_NE(s->shape, nullptr);
    EXPECT_NE(s->shape, shp_load("@st/box.shp")); // a private copy
    EXPECT_FLOAT_EQ(shp_radius(s->shape), 5.0f);

    // Camera-facing: facing distance 2^4, identity frame.
    s = at(1);
    EXPECT_FLOAT_EQ(s->facing_distance, 16.0f);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s->orientation[i], i % 4 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(s->shape, nullptr);
    EXPECT_EQ(s->shape_name, nullptr);

    // Entries may span lines; "null" texture: no texture, so never drawn.
    s = at(2);
    EXPECT_FLOAT_EQ(s->position[1], 1.0f - 2.0f);
    EXPECT_NE(s->model, nullptr);
    EXPECT_EQ(s->texture, 0u);
    EXPECT_EQ(s->texture_name, nullptr);
    EXPECT_NE(s->shape, nullptr);
    float level[9];
    ter_frame_at(level, 10, 10, -7.0f);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(s->orientation[i], level[i]) << i;

    // Parts that do not load are left out, their names kept, each with a warning.
    s = at(3);
    EXPECT_EQ(s->model, nullptr);
    EXPECT_EQ(s->texture, 0u); // no model: the texture is not even looked for
    EXPECT_EQ(s->shape, nullptr);
    EXPECT_STREQ(s->model_name, "@st/missing.zm");
    EXPECT_STREQ(s->texture_name, "@st/box.ppm");
    EXPECT_STREQ(s->shape_name, "@st/missing.shp");
    const std::string log = gl_test_read_log();
    EXPECT_NE(log.find("Warning: missing model file @st/missing.zm"), std::string::npos);
    EXPECT_NE(log.find("Warning: missing shape file @st/missing.shp"), std::string::npos);
    EXPECT_NE(log.find("Warning: missing texture file @st/nopic.ppm"), std::string::npos);
    EXPECT_EQ(at(4)->texture, 0u);
    EXPECT_STREQ(at(4)->texture_name, "@st/nopic.ppm");
}

// A track lists a few statues thousands of times: each distinct statue is looked up once (one
// warning for what is missing), yet every copy gets what a lone statue gets and a shape of its own.
TEST_F(Statues, CopiesOfAStatueAreLookedUpOnce)
{
    picture("st/box_norm.png", 128, 128, 255);
    gl_caps.has_fragment_shader = 1;
    gl_caps.texture_units = 4;
    std::string many;
    for (int i = 0; i < 400; i++)
        many += "[" + std::to_string(i) + " 0 50] 0 @st/box.zm @st/box.ppm @st/box.shp\n" + "[50 0 " +
            std::to_string(i) + "] 0 @st/missing.zm @st/box.ppm @st/missing.shp\n";
    write_file(second + "trk/many", many);
    const size_t log_before = gl_test_read_log().size(); // the log holds the earlier tests' lines too
    ASSERT_EQ(track_read_statues("@trk/many"), 1);
    ASSERT_EQ(statues.count, 800);
    const int32_t lone = track_statue_add(1, 0, 1, 0, "@st/box.zm", "@st/box.ppm", "@st/box.shp");
    ASSERT_NE(at(lone)->normal_map, 0u);
    for (int32_t i = 0; i < 800; i += 2) {
        const statue* s = at(i);
        EXPECT_EQ(s->model, at(lone)->model) << i;
        EXPECT_EQ(s->texture, at(lone)->texture) << i;
        EXPECT_EQ(s->normal_map, at(lone)->normal_map) << i;
        EXPECT_EQ(s->specular_map, at(lone)->specular_map) << i;
        ASSERT_NE(s->shape, nullptr) << i;
        if (i > 0) {
            EXPECT_NE(s->shape, at(i - 2)->shape) << i;
        }
        EXPECT_EQ(at(i + 1)->model, nullptr) << i;
        EXPECT_EQ(at(i + 1)->shape, nullptr) << i;
        EXPECT_FLOAT_EQ(s->position[0], (float)(i / 2));
    }
    const std::string log = gl_test_read_log().substr(log_before);
    for (const char* warning :
         {"Warning: missing model file @st/missing.zm", "Warning: missing shape file @st/missing.shp"}) {
        size_t first = log.find(warning);
        EXPECT_NE(first, std::string::npos) << warning;
        EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << warning;
    }
}

TEST_F(Statues, MissingFileAddsNothing)
{
    EXPECT_EQ(track_read_statues("@trk/none"), 0);
    EXPECT_EQ(statues.count, 0);
}

TEST_F(Statues, WritingReproducesTheEntriesWithoutTheStartingGates)
{
    track_statue_add(7, 0, 9, 1.5f, "@st/box.zm", "@st/box.ppm", "@st/box.shp"); // a starting gate
    first_editable_statue = statues.count;
    ASSERT_EQ(track_read_statues("@trk/statues"), 1);
    static char dir[] = "trk";
    track_dir = dir;
    ASSERT_EQ(track_write_statues(), 1);
    EXPECT_EQ(read_file(home + "trk/statues"),
              "[100.000000 1.000000 200.000000] 0.500000 @st/box.zm @st/box.ppm @st/box.shp\n"
              "[512.000000 0.000000 512.000000] 4.000000 @st/box.zm @st/box-repeat.png null\n"
              "[10.000000 -2.000000 10.000000] -7.000000 @st/box.zm null @st/box.shp\n"
              "[20.000000 0.000000 20.000000] 0.000000 @st/missing.zm @st/box.ppm @st/missing.shp\n"
              "[30.000000 0.000000 30.000000] 0.000000 @st/box.zm @st/nopic.ppm null\n");
    // The written file reads back into the same statues.
    const int32_t before = statues.count;
    ASSERT_EQ(track_read_statues("@trk/statues"), 1);
    ASSERT_EQ(statues.count, before + 5);
    for (int i = 0; i < 5; ++i) {
        const statue* a = at(first_editable_statue + i);
        const statue* b = at(before + i);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a->position[k], b->position[k]) << i;
        EXPECT_EQ(a->heading, b->heading);
        EXPECT_EQ(a->model, b->model);
        EXPECT_EQ(a->texture, b->texture);
    }
}

TEST_F(Statues, WriteFailureIsLogged)
{
    track_dir = nullptr;
    EXPECT_EQ(track_write_statues(), 0);
    EXPECT_EQ(last_console_line(), "Can't open 'statues'\n");
    // A folder that cannot be made in any search folder.
    write_file(home + "blocked", "a file where the folder should be");
    write_file(second + "blocked", "a file where the folder should be");
    static char dir[] = "blocked";
    track_dir = dir;
    EXPECT_EQ(track_write_statues(), 0);
    EXPECT_EQ(last_console_line(), "Can't open 'statues'\n");
}

struct cell_case {
    float v;
    int32_t cell;
};

TEST_F(Statues, GridCellsOfCoordinates)
{
    // The middle three quarters in 8 equal parts (96 ft each on 1024 ft), the outer eighths
    // folded into the edge cells.
    const cell_case cases[] = {{-50, 0}, {0, 0},   {5, 0},   {127.9f, 0}, {128, 0},  {224, 1}, {400, 2},
                               {512, 4}, {895, 7}, {896, 7}, {1024, 7},   {5000, 7}, {NAN, 0}};
    for (const cell_case& c : cases) EXPECT_EQ(track_statue_cell(c.v), c.cell) << c.v;
}

TEST_F(Statues, GridListsStatuesByTheCellsTheirShapesReach)
{
    shape_file("st/wide.shp", 150.0f);
    shape_file("st/small.shp", 5.0f);
    track_statue_add(250, 0, 250, 0, "@st/box.zm", "@st/box.ppm", "@st/wide.shp"); // x, z 100..400: cells 0..2
    track_statue_add(0, 0, 530, 0, "@st/box.zm", "@st/box.ppm", "@st/small.shp");  // column 0, row 4
    track_statue_add(512, 0, 512, 0, "@st/box.zm", "@st/box.ppm", nullptr);        // no shape: never gridded
    track_statue_add(300, 0, 120, 0, nullptr, nullptr, "@st/small.shp");           // column 1, row 0
    track_statue_grid_rebuild();

    auto cell = [](int32_t cx, int32_t cz) {
        const grow_array& g = statue_grid[cx + 8 * cz];
        return std::vector<int32_t>(static_cast<int32_t*>(g.data), static_cast<int32_t*>(g.data) + g.count);
    };
    for (int32_t cz = 0; cz < 8; ++cz)
        for (int32_t cx = 0; cx < 8; ++cx) {
            std::vector<int32_t> want;
            if (cx <= 2 && cz <= 2) want.push_back(0);
            if (cx == 0 && cz == 4) want.push_back(1);
            if (cx == 1 && cz == 0) want.push_back(3);
            EXPECT_EQ(cell(cx, cz), want) << cx << "," << cz;
        }

    // Moving a statue and rebuilding lists it where it now stands, the cells still in order.
    at(3)->position[0] = 10;
    at(3)->position[2] = 10;
    track_statue_reseat(at(3));
    track_statue_grid_rebuild();
    EXPECT_EQ(cell(0, 0), (std::vector<int32_t>{0, 3}));
    EXPECT_TRUE(cell(1, 0) == (std::vector<int32_t>{0}));
}

TEST_F(Statues, ReseatFollowsTheGround)
{
    const int32_t i = track_statue_add(64, 2, 64, 0.25f, "@st/box.zm", "@st/box.ppm", nullptr);
    EXPECT_FLOAT_EQ(at(i)->position[1], 6.4f + 2.0f);
    for (float& h : heights) h = 10.0f;
    track_statue_reseat(at(i));
    EXPECT_FLOAT_EQ(at(i)->position[1], 12.0f);
    float frame[9];
    ter_frame_at(frame, 64, 64, 0.25f);
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(at(i)->orientation[k], frame[k]);
}

TEST_F(Statues, HitTickOfTheCurrentTick)
{
    const int32_t saved = race_clock.tick;
    const int32_t i = track_statue_add(64, 0, 64, 0, nullptr, nullptr, nullptr);
    race_clock.tick = 700;
    EXPECT_EQ(track_statue_hit_now(i), 0);
    at(i)->hit_tick = 700;
    EXPECT_EQ(track_statue_hit_now(i), 1);
    race_clock.tick = 701;
    EXPECT_EQ(track_statue_hit_now(i), 0);
    EXPECT_EQ(track_statue_hit_now(99), 0);
    race_clock.tick = saved;
}

TEST_F(Statues, NormalAndSpecularMapsByName)
{
    picture("st/rock-repeat.png");
    picture("st/rock_norm-repeat.ppm", 128, 128, 255);
    picture("st/rock_norm.png", 1, 1, 1); // not a repeat variant: never tried
    picture("st/box_spec.png", 9, 9, 9);  // model-name variant
    picture("st/plain.ppm");
    picture("st/plain_norm.seq", 128, 128, 250); // first of the three
    picture("st/plain_norm.png", 128, 128, 251);
    gl_caps.has_fragment_shader = 1;
    gl_caps.texture_units = 4;

    int32_t i = track_statue_add(64, 0, 64, 0, "@st/box.zm", "@st/rock-repeat.png", nullptr);
    EXPECT_EQ(at(i)->normal_map, tex_get("@st/rock_norm-repeat.ppm"));
    EXPECT_NE(at(i)->normal_map, 0u);
    EXPECT_EQ(at(i)->specular_map, tex_get("@st/box_spec.png"));
    EXPECT_NE(at(i)->specular_map, 0u);
    i = track_statue_add(64, 0, 64, 0, "@st/box.zm", "@st/plain.ppm", nullptr);
    EXPECT_EQ(at(i)->normal_map, tex_get("@st/plain_norm.seq"));

    // Two units with shaders: room for a normal map only.
    gl_caps.texture_units = 2;
    i = track_statue_add(64, 0, 64, 0, "@st/box.zm", "@st/rock-repeat.png", nullptr);
    EXPECT_NE(at(i)->normal_map, 0u);
    EXPECT_EQ(at(i)->specular_map, 0u);
    gl_caps.texture_units = 1;
    i = track_statue_add(64, 0, 64, 0, "@st/box.zm", "@st/rock-repeat.png", nullptr);
    EXPECT_EQ(at(i)->normal_map, 0u);
    // No texture: no maps.
    i = track_statue_add(64, 0, 64, 0, "@st/box.zm", nullptr, nullptr);
    EXPECT_EQ(at(i)->normal_map, 0u);

    EXPECT_EQ(track_tex_get_suffixed("@st/plain.ppm", ".png", "_norm.seq"), 0u);
    EXPECT_EQ(track_tex_get_suffixed("@st/plain.ppm", ".ppm", "_norm.png"), tex_get("@st/plain_norm.png"));
    EXPECT_EQ(track_tex_get_suffixed("@st/plain.ppm", ".ppm", "_nothing.png"), 0u);
}

} // namespace
