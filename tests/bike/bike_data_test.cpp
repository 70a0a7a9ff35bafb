// The generated game data against the model table: every file a row names opens and reads through the
// data layer, and every row and every skin with a variant builds a fully dressed bike without warnings.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_physics.h"
#include "game_data_fixture.h"
#include "services/gl_test_window.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/shp.h"
#include "services/tex.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "test_scratch.h"

namespace {

// Opens the generated game data for each test and closes it afterwards, and counts the warnings
// printed to the console ring. The tests walk the bike_models table up to its null end: first each
// named file by itself, then a whole bike per row, then the skins found in the file list.
class BikeGameData : public GameDataWorld {
protected:
    void SetUp() override { open_game_data("bike_data_"); }
    void TearDown() override { close_game_data(); }
    // Walks the ring from mark up to next_line, wrapping at CONSOLE_LINES: with mark at the last
    // slot and next_line at 1 it reads the last slot and slot 0. Take mark from con_ring.next_line
    // beforehand, with fewer than CONSOLE_LINES lines printed since, because a full turn looks
    // like none.
    int32_t warnings_since(int32_t mark)
    {
        int32_t n = 0;
        for (int32_t i = mark; i != con_ring.next_line; i = (i + 1) % CONSOLE_LINES)
            n += std::strncmp(con_ring.lines[i], "Warning", 7) == 0;
        return n;
    }
};

// Member pointers let one loop read the same field from any row. A file field added to bike_model
// is checked only once it is listed here.
const char* bike_model::*const model_files[] = {
    &bike_model::frame_model_file,       &bike_model::fork_upper_model_file,  &bike_model::fork_lower_model_file,
    &bike_model::swingarm_model_file,    &bike_model::front_wheel_model_file, &bike_model::rear_wheel_model_file,
    &bike_model::helmet_model_file,      &bike_model::rider_body_model_file,  &bike_model::rider_body_fp_model_file,
    &bike_model::side_plates_model_file, &bike_model::front_plate_model_file, &bike_model::rider_plate_model_file,
};
const char* bike_model::*const shape_files[] = {
    &bike_model::frame_shape_file,    &bike_model::fork_upper_shape_file,  &bike_model::fork_lower_shape_file,
    &bike_model::swingarm_shape_file, &bike_model::front_wheel_shape_file, &bike_model::rear_wheel_shape_file,
    &bike_model::rider_shape_file,
};
const char* bike_model::*const texture_files[] = {
    &bike_model::bike_texture_file,
    &bike_model::wheels_texture_file,
    &bike_model::helmet_texture_file,
    &bike_model::gear_texture_file,
};

TEST_F(BikeGameData, EveryFileOfEveryRowOpensAndReads)
{
    // Shared by all rows and all three kinds of file, so a name used by several rows is tested
    // once, under the first row that names it.
    std::set<std::string> checked;
    for (const bike_model* const* row = bike_models; *row; row++) {
        const bike_model& m = **row;
        SCOPED_TRACE(m.name);
        auto first_time = [&](const char* name) { return checked.insert(name).second; };
        for (auto field : model_files) {
            const char* name = m.*field;
            // Must precede first_time, which builds a std::string from the name and cannot take
            // null.
            ASSERT_NE(name, nullptr);
            if (!first_time(name)) continue;
            vf_stream* s = vf_open(name, "rb");
            EXPECT_NE(s, nullptr) << name;
            vf_close(s);
            model* model_read = mdl_get(name);
            // Stops the test here, since the next checks read through the pointer.
            ASSERT_NE(model_read, nullptr) << name;
            EXPECT_GT(model_read->triangle_count, 0) << name;
            EXPECT_NE(model_read->coarser, nullptr) << name << " has no coarser level";
        }
        for (auto field : shape_files) {
            const char* name = m.*field;
            if (!first_time(name)) continue;
            // Read from the file itself: the shape cache lives for the whole process.
            vf_stream* s = vf_open(name, "rb");
            ASSERT_NE(s, nullptr) << name;
            // The file begins with its sphere count, accepted from 4 to 10 inclusive.
            int32_t spheres = vf_read_int(s);
            vf_close(s);
            EXPECT_GE(spheres, 4) << name;
            EXPECT_LE(spheres, 10) << name;
        }
        for (auto field : texture_files) {
            const char* name = m.*field;
            if (first_time(name)) {
                EXPECT_NE(tex_get(name), 0u) << name;
            }
        }
    }
}

TEST_F(BikeGameData, EveryRowBuildsFullyDressedWithoutWarnings)
{
    for (const bike_model* const* row = bike_models; *row; row++) {
        SCOPED_TRACE((*row)->name);
        // Taken anew for each row, so warnings from earlier rows do not count against this one.
        const int32_t mark = con_ring.next_line;
        bike* b = bike_create((*row)->name, 1, "12", nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(warnings_since(mark), 0);
        // The first-person rider body is not in this list; only the file test above covers it.
        for (model* m : {b->frame_model, b->fork_upper_model, b->fork_lower_model, b->swingarm_model,
                         b->front_wheel_model, b->rear_wheel_model, b->helmet_model, b->rider_body_model,
                         b->side_plates_model, b->front_plate_model, b->rider_plate_model})
            EXPECT_NE(m, nullptr);
        for (uint32_t t : {b->bike_texture, b->wheels_texture, b->helmet_texture, b->gear_texture}) EXPECT_NE(t, 0u);
        for (shape* s : {b->frame_shape, b->fork_upper_shape, b->fork_lower_shape, b->swingarm_shape, b->rider_shape,
                         b->front_wheel_shape, b->rear_wheel_shape})
            EXPECT_NE(s, nullptr);
        // The checks above do not stop the test on a null model, hence the guard.
        if (b->rider_body_model) {
            EXPECT_EQ(b->rider_body_model->bone_count, RIDER_BONES);
        }
        bike_destroy(b);
    }
}

// Every installed bike skin whose name carries a skin word and has the variant frame beside it is
// worn with that variant.
TEST_F(BikeGameData, SkinsWithAVariantFrameWearIt)
{
    int32_t variants = 0;
    for (const char* const* entry = vfs_list(); *entry; entry++) {
        // The list gives bare names; the "@" makes them comparable with the table's texture names
        // and usable as a skin argument.
        std::string skin = std::string("@") + *entry;
        // The length test comes first because size() - 4 is unsigned and would wrap on a shorter
        // name.
        if (skin.size() < 4 || skin.compare(skin.size() - 4, 4, ".png") != 0) continue;
        for (const bike_model* const* row = bike_models; *row; row++) {
            std::string prefix = std::string((*row)->bike_texture_file);
            // Swaps the four-character extension for a dash: "@a.png" becomes "@a-", which matches
            // "@a-b.png" but not "@a.png" itself.
            prefix = prefix.substr(0, prefix.size() - 4) + "-";
            if (skin.compare(0, prefix.size(), prefix) != 0) continue;
            char* variant = bike_skin_variant_name((*row)->frame_model_file, skin.c_str(), ".zm");
            // A skin without a variant name or a loadable variant frame is passed over, not
            // failed.
            if (variant && mdl_get(variant)) {
                SCOPED_TRACE(skin);
                bike* b = bike_create((*row)->name, 1, "3", nullptr, nullptr, skin.c_str(), nullptr);
                EXPECT_STREQ(mdl_name(b->frame_model), variant);
                EXPECT_STREQ(tex_name_of(b->bike_texture), skin.c_str());
                bike_destroy(b);
                variants++;
            }
            // The name belongs to the caller; freeing null is harmless.
            std::free(variant);
            // Only the first row whose prefix matches is tried for a skin.
            break;
        }
    }
    // Without this the test would pass even if no skin had matched.
    EXPECT_GE(variants, 1);
}

} // namespace
