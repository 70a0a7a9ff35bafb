// Placeholder ground tiles: checker pattern, brightness and the minification filter per method.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <vector>

#include "platform/vexa.h"
#include "services/gl_test_window.h"
#include "services/glx.h"
#include "services/tex.h"
#include "world/ter.h"
#include "world/ter_files.h"

namespace {

// Reads ground tiles back from GL to check their texels and minification filter. The tests share
// this record, which SetUp clears and gives a tile side of 64 texels before each one. They also
// share one window and are skipped when it cannot be opened. Each test makes its own texture and
// deletes it at the end.
terrain ground;

// The process's one test window: a window of its own would leave its context current for the
// later tests, whose textures live in the shared window's.
vexa_window* gl_window()
{
    // The initialiser runs once and its result is kept, even a null one, so a failed opening is
    // not tried again.
    static vexa_window* w = [] {
        vexa_window* opened = gl_test_window();
        if (opened) glx_init_extensions();
        return opened;
    }();
    return w;
}

struct GroundTile : ::testing::Test {
    void SetUp() override
    {
        if (!gl_window()) GTEST_SKIP() << "no GL display";
        ground = terrain{};
        ground.tile_texels = 64;
    }
    static std::vector<uint8_t> level0(uint32_t tid, int side)
    {
        std::vector<uint8_t> texels((size_t)side * side * 3);
        glBindTexture(GL_TEXTURE_2D, tid);
        // The buffer has no row padding, while GL's default alignment of 4 would pad rows whose
        // byte length is not a multiple of 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }
    static GLint min_filter(uint32_t tid)
    {
        GLint f = 0;
        glBindTexture(GL_TEXTURE_2D, tid);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f);
        return f;
    }
};

TEST_F(GroundTile, CheckerCellsAtTheGivenBrightness)
{
    ground.texture_method = TER_METHOD_SOFTWARE;
    int32_t before = texture_bytes;
    uint32_t tid = ter_new_ground_tile(&ground, 16, 212);
    ASSERT_NE(tid, 0u);
    EXPECT_GT(texture_bytes, before);
    std::vector<uint8_t> t = level0(tid, 64);
    auto at = [&](int c, int r) { return t[3 * (r * 64 + c)]; };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(15, 15), 0);
    // A texel is bright when c / 16 + r / 16 is odd: (16, 0) gives 1, (16, 16) gives 2 and stays
    // black, (63, 32) gives 3 + 2 = 5.
    EXPECT_EQ(at(16, 0), 212);
    EXPECT_EQ(at(0, 16), 212);
    EXPECT_EQ(at(16, 16), 0);
    EXPECT_EQ(at(63, 32), 212);
    EXPECT_EQ(t[3 * 16 + 1], 212); // grey: every channel
    EXPECT_EQ(min_filter(tid), GL_LINEAR_MIPMAP_LINEAR);
    GLuint name = tid;
    glDeleteTextures(1, &name);
}

TEST_F(GroundTile, BrightnessZeroIsBlackAndCopyFilterFollowsMipmapSupport)
{
    ground.texture_method = TER_METHOD_COPY;
    uint32_t tid = ter_new_ground_tile(&ground, 16, 0);
    ASSERT_NE(tid, 0u);
    for (uint8_t v : level0(tid, 64)) ASSERT_EQ(v, 0);
    // A mipmap filter needs the smaller levels to be present, since GL treats a texture lacking
    // them as incomplete; GL_NEAREST reads level 0 alone.
    EXPECT_EQ(min_filter(tid), gl_caps.has_generate_mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    GLuint name = tid;
    glDeleteTextures(1, &name);
}

} // namespace
