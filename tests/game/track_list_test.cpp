// The lists built from a fixture data root: tracks by title, demos, skins by prefix, video modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/track_list.h"
#include "services/vfs_fixture.h"
#include "settings_guard.h"

namespace {

class Lists : public VfsRoot {
protected:
    // As a member, the guard is built before SetUp and destroyed after TearDown. The lists are
    // therefore reset first, and the options get their saved pointers and counts back afterwards.
    settings_test::settings_guard guard;

    void SetUp() override
    {
        VfsRoot::SetUp();
        main_lists_reset_for_tests();
    }
    void TearDown() override
    {
        main_lists_reset_for_tests();
        VfsRoot::TearDown();
    }
    // Makes one track folder. A null desc writes no desc file at all, which differs from a desc
    // whose first line is empty.
    void track(const std::string& folder, const char* desc, const char* terrain = "terrain.hf")
    {
        write_file(second + folder + "/" + terrain, "hf");
        if (desc) write_file(second + folder + "/desc", desc);
    }
};

// Copies a C list into strings that can be compared. A null entry becomes "(null)", since a
// std::string cannot be made from a null pointer and an empty string is a valid entry of its own.
std::vector<std::string> texts(const char* const* list, int32_t count)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; i++) out.push_back(list[i] ? list[i] : "(null)");
    return out;
}

TEST_F(Lists, TracksSortByTitleIgnoringCase)
{
    track("b", "beta\nsecond line\n");
    track("a", "Alpha\r\n", "terrain.hf.gz"); // a compressed terrain counts too
    track("c", "alpha2");
    track("quarry", "Quarry\n");
    track("untitled", nullptr);        // listed under its folder name
    track("blank", "\nsecond line\n"); // an empty first line is an empty title
    write_file(second + "notatrack/terrain.txt", "x");
    // Comes after the files are written and before the list is built, because a file list built
    // earlier would not contain them.
    vfs_reset_for_tests();

    ASSERT_EQ(main_build_track_list(), 6);
    // The empty title sorts first. Comparing bytes instead would put "Quarry" before "alpha2", as
    // capitals come before small letters. The carriage return after "Alpha" is not part of the
    // title.
    EXPECT_EQ(texts(track_option.texts, track_option.count),
              (std::vector<std::string>{"", "Alpha", "alpha2", "beta", "Quarry", "untitled"}));
    // The folders run parallel to the titles: index 3 is "beta" in one list and "b" in the other.
    EXPECT_EQ(texts(track_dirs, track_option.count),
              (std::vector<std::string>{"blank", "a", "c", "b", "quarry", "untitled"}));

    // The default track is chosen by its folder; a folder not installed changes nothing.
    EXPECT_EQ(track_list_select(nullptr), 1);
    EXPECT_EQ(track_option.index, 4);
    EXPECT_EQ(track_list_select("c"), 1);
    EXPECT_EQ(track_option.index, 2);
    EXPECT_EQ(track_list_select(""), 0);
    EXPECT_EQ(track_list_select("elsewhere"), 0);
    // Still at "c" after the two failed selections above.
    EXPECT_EQ(track_option.index, 2);
}

TEST_F(Lists, NoTrackGivesAnEmptyList)
{
    EXPECT_EQ(main_build_track_list(), 0);
    EXPECT_EQ(track_option.count, 0);
    // The default track fails like any other folder that is not in the list.
    EXPECT_EQ(track_list_select(nullptr), 0);
}

TEST_F(Lists, DemosUnderTheDemosFolder)
{
    for (const char* name : {"demos/a.b.skdemo", "demos/race.skdemo", "demos/.skdemo", "demos/notes.txt",
                             "demos/sub/deep.skdemo", "other/x.skdemo", "demos.skdemo"})
        write_file(second + name, "SK05 0 0 5 0\n");
    vfs_reset_for_tests();
    // Four of the seven files count: notes.txt has another extension, other/x.skdemo lies in
    // another folder, and demos.skdemo lies beside the demos folder, not in it.
    ASSERT_EQ(main_build_demo_list(), 4);
    EXPECT_EQ(
        texts(demo_list.paths, demo_list.count),
        (std::vector<std::string>{"demos/.skdemo", "demos/a.b.skdemo", "demos/race.skdemo", "demos/sub/deep.skdemo"}));
    // A label is the file name without its folder and last extension, so "a.b" keeps its inner dot
    // and ".skdemo" leaves an empty label.
    EXPECT_EQ(texts(demo_list.labels, demo_list.count), (std::vector<std::string>{"", "a.b", "race", "deep"}));
}

TEST_F(Lists, SkinsByPrefixWithoutMapsOrUnsafeNames)
{
    for (const char* name :
         {"rider_head-red.png", "rider_head-red_norm.png", "rider_head-red_spec.png", "rider_head-.png",
          "rider_head-bad|pipe.png", "rider_head-two\nlines.png", "skins/rider_head-blue.png", "rider_head-old.ppm",
          "xrider_head-no.png", "tern125-stripes.png", "tern250-flames.png", "wheels-gold.png"})
        write_file(second + name, "png");
    write_kaf(second + "more.kaf", {{"rider_head-zebra.png", "png"}}); // archive members count alike
    vfs_reset_for_tests();

    skin_lists_build_all();
    const choice_option& helmet = skin_options.head_texture;
    // Dropped are the _norm and _spec maps, the names with a pipe or a line break, the .ppm file
    // and the name that merely contains the prefix. The order is that of the paths, so "blue" in
    // skins/ follows "zebra".
    EXPECT_EQ(texts(helmet.texts, helmet.count), (std::vector<std::string>{"default", "", "red", "zebra", "blue"}));
    // Entry 0 has no file and stands for "default", which keeps the files and the labels at the
    // same indices.
    EXPECT_EQ(texts((const char* const*)skin_lists[SKIN_HEAD].data, skin_lists[SKIN_HEAD].count),
              (std::vector<std::string>{"(null)", "@rider_head-.png", "@rider_head-red.png", "@rider_head-zebra.png",
                                        "@skins/rider_head-blue.png"}));
    EXPECT_EQ(skin_labels[SKIN_HEAD].count, skin_lists[SKIN_HEAD].count);
    EXPECT_EQ(texts(skin_options.wheel_texture.texts, skin_options.wheel_texture.count),
              (std::vector<std::string>{"default", "gold"}));
    EXPECT_EQ(texts(skin_options.rider_texture.texts, skin_options.rider_texture.count),
              (std::vector<std::string>{"default"}));
    EXPECT_EQ(texts(skin_options.bike_texture.texts, skin_options.bike_texture.count),
              (std::vector<std::string>{"default", "flames"}));

    // A 50 cc bike wears the 125 skins; the rebuilt list starts at "default".
    skin_options.bike_texture.index = 1;
    bike_option.index = 17; // tern50
    skin_choice_rebuild(SKIN_BIKE, bike_skin_prefixes[bike_option.index]);
    EXPECT_EQ(texts(skin_options.bike_texture.texts, skin_options.bike_texture.count),
              (std::vector<std::string>{"default", "stripes"}));
    // The index was set to 1 before the rebuild, so a 0 here shows that it was reset.
    EXPECT_EQ(skin_options.bike_texture.index, 0);
}

TEST_F(Lists, VideoModesOfTheDesktopDepthOnce)
{
    struct row {
        std::vector<display_mode> modes;
        std::vector<std::string> texts;
    };
    // Each mode list ends with an all-zero entry. In the first row 800x600 at 16 bits is left out,
    // because the first mode has 32, and the repeated 1024x768 appears once. The last row gives
    // the longest label two positive 32-bit sizes can make, 21 characters.
    const row rows[] = {
        {{{1920, 1080, 32}, {800, 600, 16}, {800, 600, 32}, {1024, 768, 32}, {1024, 768, 32}, {0, 0, 0}},
         {"Default Fullscreen", "Windowed", "1920x1080", "800x600", "1024x768"}},
        {{{0, 0, 0}}, {"Default Fullscreen", "Windowed"}},
        {{{2147483647, 2147483647, 24}, {0, 0, 0}}, {"Default Fullscreen", "Windowed", "2147483647x2147483647"}},
    };
    for (const row& r : rows) {
        // Index 3 fits the five entries of the first row but not the two or three of the others,
        // so the last check of the loop shows that it is brought back into range.
        video_mode_option.index = 3;
        main_build_video_modes_from(r.modes.data());
        EXPECT_EQ(texts(video_mode_option.texts, video_mode_option.count), r.texts);
        EXPECT_EQ(video_mode_sizes[0].width, 0);
        EXPECT_EQ(video_mode_sizes[1].height, 0);
        // Starts at 2 because the first two entries are the fullscreen and windowed choices, whose
        // labels hold no size.
        for (int32_t i = 2; i < video_mode_option.count; i++)
            EXPECT_EQ(std::to_string(video_mode_sizes[i].width) + "x" + std::to_string(video_mode_sizes[i].height),
                      r.texts[i]);
        EXPECT_LT(video_mode_option.index, video_mode_option.count);
    }
}

} // namespace
