// The projection set-up and the loading screen, drawn for real in a 256 x 256 window.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/globals.h"
#include "game/loading.h"
#include "common/settings.h"
#include "game/ui_projection.h"
#include "platform/vexa.h"
#include "services/tex.h"
#include "test_scratch.h"
#include "game_gl_window.h"

namespace {

// Set during static initialisation, which is fine in whatever order the files are initialised: the
// path is a static inside a function and is built on the first call.
std::string log_path = game_gl_log_path();

vexa_window* test_window() { return game_gl_window(); }

// Reads the file afresh on each call; a file that can't be opened gives an empty string.
std::string read_log()
{
    std::ifstream in(log_path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The 256 x 256 corner the loading tests draw into.
std::vector<uint8_t> read_pixels() { return game_gl_read_rgba(256, 256); }

// Four bytes a pixel, 256 pixels a row, with y counted up from the bottom. Pixel (2, 1) starts at
// byte (256 + 2) * 4 = 1032.
const uint8_t* px(const std::vector<uint8_t>& p, int x, int y) { return p.data() + (y * 256 + x) * 4; }

TEST(Projection, FourByThreeKeepsTheAngleAcrossWiderKeepsItsHeight)
{
    ASSERT_NE(test_window(), nullptr);
    struct row {
        float w, h, fov;
        float tx, ty;
    };
    // The option is the full angle in degrees, so half of it goes into the tangent: 110 * pi / 360
    // is 55 degrees.
    const float t55 = (float)std::tan(110 * M_PI / 360), t30 = (float)std::tan(60 * M_PI / 360);
    // At 4:3 the tangents are 1.428 across and 0.75 * 1.428 = 1.071 up. The wider window keeps
    // 1.071 and gets 1.071 * 1280 / 720 = 1.904 across; the narrower ones keep the width and grow
    // in height, 1.428 * 640 / 480 = 1.904.
    const row rows[] = {
        {640, 480, 110, t55, 0.75f * t55},
        {1280, 720, 110, 1280 * (0.75f * t55) / 720, 0.75f * t55},
        {480, 640, 110, t55, 640 * t55 / 480},
        {256, 256, 60, t30, t30},
    };
    double saved = fov_option.value;
    view_tangents saved_tan = view_tan;
    for (const row& r : rows) {
        fov_option.value = r.fov;
        glMatrixMode(GL_TEXTURE); // the call must leave the model-view matrix current
        ui_set_projection(r.w, r.h);
        EXPECT_NEAR(view_tan.x, r.tx, 1e-5) << r.w << "x" << r.h;
        EXPECT_NEAR(view_tan.y, r.ty, 1e-5) << r.w << "x" << r.h;
        GLint mode, vp[4];
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(vp[2], (GLint)r.w);
        EXPECT_EQ(vp[3], (GLint)r.h);
        float proj[16], model[16];
        glGetFloatv(GL_PROJECTION_MATRIX, proj);
        glGetFloatv(GL_MODELVIEW_MATRIX, model);
        EXPECT_NEAR(proj[0], 1 / view_tan.x, 1e-4); // 2 near / (right - left)
        EXPECT_NEAR(proj[5], 1 / view_tan.y, 1e-4);
        // The depth term -(far + near) / (far - near), with the near plane at 0.25 and the far
        // plane at 5000.
        EXPECT_NEAR(proj[10], -(5000 + 0.25) / (5000 - 0.25), 1e-5);
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so this expects the
        // identity.
        for (int i = 0; i < 16; i++) EXPECT_EQ(model[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    fov_option.value = saved;
    view_tan = saved_tan;
}

// The figures a player sees: 110 degrees across a 4:3 view.
TEST(Projection, WideAndNarrowWindowsAtTheDefaultFieldOfView)
{
    ASSERT_NE(test_window(), nullptr);
    struct row {
        float w, h, tx, ty;
    };
    // Written out as plain numbers, so they check the result without repeating the formulas of the
    // test above.
    const row rows[] = {{1280, 720, 1.9042f, 1.0711f}, {640, 480, 1.4281f, 1.0711f}, {480, 640, 1.4281f, 1.9042f}};
    double saved = fov_option.value;
    view_tangents saved_tan = view_tan;
    fov_option.value = 110;
    for (const row& r : rows) {
        ui_set_projection(r.w, r.h);
        EXPECT_NEAR(view_tan.x, r.tx, 1e-4) << r.w << "x" << r.h;
        EXPECT_NEAR(view_tan.y, r.ty, 1e-4) << r.w << "x" << r.h;
    }
    fov_option.value = saved;
    view_tan = saved_tan;
}

TEST(LoadingScreen, BlackWithTheTitleSquareAndTheMessageLogged)
{
    vexa_window* w = test_window();
    ASSERT_NE(w, nullptr);
    vexa_log_reset(); // the log opens anew on this process's file, whatever earlier tests did to it
    // A full chain of smaller images for a 4 x 4 picture: 16, 4 and 1 pixels of three bytes, 63
    // bytes in all. Every level is red, so the colour is the same whichever one is drawn.
    std::vector<uint8_t> chain((16 + 4 + 1) * 3);
    for (size_t i = 0; i < chain.size(); i += 3) chain[i] = 255; // red title
    uint32_t saved = title_texture;
    view_tangents saved_tan = view_tan;
    title_texture = tex_create(chain.data(), 4, 4, 3, 0, 0);
    ASSERT_NE(title_texture, 0u);

    // An empty message has to give the same picture as a real one.
    for (const char* message : {"Loading track...", ""}) {
        vexa_frame* frame = vexa_gl_begin_frame(w);
        ASSERT_NE(frame, nullptr);
        // Blue, so that a blue value of 0 outside the square shows that the loading screen painted
        // the background black itself.
        glClearColor(0, 0, 1, 1);
        // Left on deliberately: the square has to appear even when the drawing before it used the
        // depth test.
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ui_set_projection(256, 256); // the lower-left corner of the shared window
        loading_draw(message);
        // Read before the frame ends, because the back buffer's contents aren't guaranteed after a
        // swap.
        std::vector<uint8_t> p = read_pixels();
        vexa_gl_end_frame(w);
        // The square is half the window high, centred: x and y from 64 to 192.
        for (auto [x, y] : {std::pair{128, 128}, {70, 70}, {186, 186}, {70, 186}}) {
            EXPECT_EQ(px(p, x, y)[0], 255) << x << "," << y;
            EXPECT_EQ(px(p, x, y)[2], 0) << x << "," << y;
        }
        // These points lie at least six pixels outside the edges at 64 and 192, and the ones above
        // at least six inside, so rounding at the edge itself doesn't matter.
        for (auto [x, y] : {std::pair{58, 128}, {198, 128}, {128, 58}, {128, 198}, {2, 2}, {250, 250}}) {
            EXPECT_EQ(px(p, x, y)[0], 0) << x << "," << y;
            EXPECT_EQ(px(p, x, y)[2], 0) << x << "," << y;
        }
    }
    std::string log = read_log();
    EXPECT_NE(log.find("Loading track...\n"), std::string::npos);
    // Deletes the test's texture while title_texture still names it; after the next line this
    // would delete the saved one.
    glDeleteTextures(1, &title_texture);
    title_texture = saved;
    view_tan = saved_tan;
}

} // namespace
