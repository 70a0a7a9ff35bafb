// The display-mode list and the fullscreen mode chooser, on lists given by the test.
#include "tests/platform/test_support.h"

namespace {

// Feeds fixed mode lists to the chooser and the list builder and checks what comes back. Both use
// rows of width, height and depth closed by an all-zero row: the builder writes that row, and the
// chooser, which gets no count, needs it to find the end. The tests open no window, so the tables
// alone set the expected results.
const display_mode listed[] = {{800, 600, 32}, {1024, 768, 32}, {1280, 1024, 32}, {0, 0, 0}};

struct choose_case {
    int32_t width, height;
    int want_found;
    int32_t want_width, want_height;
};

// 1000x700 gets 1024x768, whose surplus is 24 + 68 = 92, rather than 1280x1024 with 280 + 324 =
// 604. 1024x769 is one row too tall for the middle mode, and 1281 is one column too wide for the
// largest.
const choose_case choose_cases[] = {
    {1000, 700, 1, 1024, 768}, {1600, 1200, 0, 0, 0}, // nothing big enough: the caller falls back to the desktop
    {800, 600, 1, 800, 600},                          // exact fit
    {1, 1, 1, 800, 600},       {1024, 769, 1, 1280, 1024}, {1281, 10, 0, 0, 0},
};

TEST(DisplayModeChooser, LeastSurplusThatFits)
{
    for (const choose_case& c : choose_cases) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(c.want_found, vexa_choose_display_mode(listed, c.width, c.height, &w, &h)) << c.width;
        if (c.want_found) {
            EXPECT_EQ(c.want_width, w) << c.width << "x" << c.height;
            EXPECT_EQ(c.want_height, h) << c.width << "x" << c.height;
        }
    }
}

TEST(DisplayModeChooser, FirstWinsTie)
{
    // 1100x700 and 1000x800 both have a surplus of 100 for 1000x700.
    const display_mode tie[] = {{1100, 700, 16}, {1000, 800, 32}, {0, 0, 0}};
    int32_t w = 0, h = 0;
    ASSERT_EQ(1, vexa_choose_display_mode(tie, 1000, 700, &w, &h));
    EXPECT_EQ(1100, w);
    EXPECT_EQ(700, h);
}

TEST(DisplayModeList, StoredModeFirstThenUsableUniqueModes)
{
    const display_mode stored = {1280, 1024, 24};
    // Depths 4 and 12 are refused, and two rows repeat a mode already listed: 1 + 8 - 4 = 5 rows.
    const display_mode modes[] = {
        {640, 480, 8},  {640, 480, 4},  {1280, 1024, 24}, {800, 600, 16},
        {800, 600, 16}, {800, 600, 32}, {1024, 768, 15},  {1024, 768, 12},
    };
    // Room for the stored mode, all eight candidates and the closing zero row.
    display_mode out[8 + 2];
    int32_t rows = vexa_build_display_modes(&stored, modes, 8, out);
    const display_mode want[] = {{1280, 1024, 24}, {640, 480, 8}, {800, 600, 16}, {800, 600, 32}, {1024, 768, 15}};
    ASSERT_EQ(5, rows);
    for (int32_t i = 0; i < rows; ++i) {
        EXPECT_EQ(want[i].width, out[i].width) << i;
        EXPECT_EQ(want[i].height, out[i].height) << i;
        EXPECT_EQ(want[i].bits_per_pixel, out[i].bits_per_pixel) << i;
    }
    EXPECT_EQ(0, out[5].width | out[5].height | out[5].bits_per_pixel);
}

TEST(DisplayModeList, StoredModeOfOddDepthIsLeftOut)
{
    // Depth 30 is refused, so only the 32-bit row remains.
    const display_mode stored = {1280, 1024, 30};
    const display_mode modes[] = {{1280, 1024, 32}};
    display_mode out[3];
    ASSERT_EQ(1, vexa_build_display_modes(&stored, modes, 1, out));
    EXPECT_EQ(32, out[0].bits_per_pixel);
}

} // namespace
