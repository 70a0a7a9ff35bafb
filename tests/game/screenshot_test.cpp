// Screenshots: numbers run on from the highest screenshot file found at the first one of the run,
// whatever its extension; no file is ever replaced; the frame taken is the one being drawn.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/globals.h"
#include "game/screenshot.h"
#include "services/gl_test_window.h"
#include "services/img.h"
#include "services/vfs_fixture.h"

namespace {

class Screenshots : public VfsRoot {
protected:
    pixel_size saved_viewport = viewport;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(4 * 2 * 3, 200);
    void SetUp() override
    {
        VfsRoot::SetUp();
        screenshot_counter = 0;
        screenshot_requested = 0;
        std::filesystem::create_directories(home);
    }
    void TearDown() override
    {
        screenshot_counter = 0;
        screenshot_requested = 0;
        viewport = saved_viewport;
        VfsRoot::TearDown();
    }
    int32_t shot() { return screenshot_write(pixels.data(), 4, 2); }
    bool in_home(const char* name) { return std::filesystem::exists(home + name); }
};

TEST_F(Screenshots, NumbersRunOnFromTheHighestFileOfAnyExtension)
{
    write_file(second + "screenshot007.png", "old");
    write_file(home + "screenshot12.ppm", "older");
    write_file(second + "screenshots.txt", "");    // no number
    write_file(second + "myscreenshot99.png", ""); // does not begin with the word
    EXPECT_EQ(shot(), 13);
    EXPECT_EQ(last_console_line(), "Saved \"screenshot013.png\"");
    EXPECT_EQ(shot(), 14);
    EXPECT_TRUE(in_home("screenshot013.png"));
    EXPECT_TRUE(in_home("screenshot014.png"));
    EXPECT_EQ(read_file(second + "screenshot007.png"), "old");
    uint8_t* back = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(img_load_rgba("@screenshot013.png", &back, &w, &h), 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(back[0], 200);
    free(back);
}

TEST_F(Screenshots, WithoutAnyTheFirstIsOneInThreeDigits)
{
    EXPECT_EQ(shot(), 1);
    EXPECT_TRUE(in_home("screenshot001.png"));
    EXPECT_EQ(shot(), 2);
}

TEST_F(Screenshots, AFileWrittenSinceTheListWasBuiltIsNeverReplaced)
{
    write_file(second + "screenshot003.png", "");
    EXPECT_EQ(vfs_list()[0] != nullptr, true); // the list is built now, without the files below
    write_file(home + "screenshot004.png", "someone else's");
    write_file(home + "screenshot005.png", "and another");
    EXPECT_EQ(shot(), 6);
    EXPECT_EQ(read_file(home + "screenshot004.png"), "someone else's");
    EXPECT_EQ(read_file(home + "screenshot005.png"), "and another");
    EXPECT_EQ(shot(), 7);
    for (const auto& e : std::filesystem::directory_iterator(home)) // no temporary left behind
        EXPECT_EQ(e.path().extension(), ".png") << e.path();
}

TEST_F(Screenshots, AFailedWriteReportsNothingAndUsesTheNumberUp)
{
    std::filesystem::remove_all(root + "/xdg");
    write_file(root + "/xdg", "a file where the home folder's parent should be");
    int32_t mark = con_ring.next_line;
    EXPECT_EQ(shot(), 0);
    EXPECT_EQ(con_ring.next_line == mark || last_console_line().rfind("Saved", 0) != 0, true);
    EXPECT_EQ(screenshot_counter, 2); // number 1 is gone
}

// The key only asks; the frame being drawn is read before it is presented.
TEST_F(Screenshots, TheFrameBeingDrawnIsTakenBeforeItIsShown)
{
    vexa_window* w = gl_test_window();
    ASSERT_TRUE(w);
    vexa_frame* f = vexa_gl_begin_frame(w);
    ASSERT_TRUE(f);
    viewport = {f->width, f->height};
    screenshot_save();
    EXPECT_FALSE(in_home("screenshot001.png")); // nothing is read between frames
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    screenshot_capture();
    vexa_gl_end_frame(w);
    uint8_t* back = nullptr;
    int32_t width = 0, height = 0;
    ASSERT_EQ(img_load_rgba("@screenshot001.png", &back, &width, &height), 1);
    EXPECT_EQ(width, viewport.width);
    EXPECT_EQ(height, viewport.height);
    const uint8_t* mid = back + ((size_t)(height / 2) * width + width / 2) * 4;
    EXPECT_EQ(mid[0], 0);
    EXPECT_EQ(mid[1], 255);
    EXPECT_EQ(mid[2], 0);
    free(back);
    screenshot_capture(); // no request: nothing more
    EXPECT_FALSE(in_home("screenshot002.png"));
}

} // namespace
