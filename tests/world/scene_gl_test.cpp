// Drawn for real (llvmpipe under Xvfb) and read back: statues in both passes with and without the
// shader programs, and lens flares tested against the frame drawn before them.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "statue_fixture.h"
#include "world/lighting.h"
#include "common/settings.h"
#include "services/glx_shaders.h"
#include "services/mdl.h"
#include "services/tex.h"
#include <GL/glext.h>

namespace {

struct rect {
    int x0, y0, x1, y1; // pixels x0..x1-1, y0..y1-1
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

const uint8_t* pixel(const std::vector<uint8_t>& rgba, int x, int y) { return &rgba[4 * (y * 256 + x)]; }

// Pixels of the frame that are not black, inside and outside the given areas.
struct coverage {
    int inside = 0, outside = 0;
};
coverage lit(const std::vector<uint8_t>& rgba, const std::vector<rect>& areas)
{
    coverage c;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = pixel(rgba, x, y);
            if (p[0] < 16 && p[1] < 16 && p[2] < 16) continue;
            bool in = false;
            for (const rect& r : areas) in = in || r.holds(x, y);
            (in ? c.inside : c.outside)++;
        }
    return c;
}

// A model of two 40-pixel squares facing +z around its origin: an ordinary one on the left and an
// environment-mapped one 80 pixels to the right.
const char* two_square_model = "ZM1\n"
                               "16 0 0 0 1 4 2\n"
                               "-20 -20 0 0 0 1 0 0\n20 -20 0 0 0 1 1 0\n20 20 0 0 0 1 1 1\n-20 20 0 0 0 1 0 1\n"
                               "0 1 2\n0 2 3\n"
                               "-1 1 1 1 1 4 2\n"
                               "60 -20 0 0 0 1 0 0\n100 -20 0 0 0 1 1 0\n100 20 0 0 0 1 1 1\n60 20 0 0 0 1 0 1\n"
                               "0 1 2\n0 2 3\n";

class StatueDraw : public StatueField {
protected:
    double saved_detail = model_detail_option.value;
    vexa_window* w = nullptr;

    void SetUp() override
    {
        StatueField::SetUp();
        for (float& h : heights) h = 0.0f; // flat: every statue stands level at its y offset
        // Two copies: a model's display list keeps the tangents only when compiled with shaders on.
        write_file(second + "sd/squares.zm", two_square_model);
        write_file(second + "sd/shaded.zm", two_square_model);
        picture("sd/red.ppm", 255, 0, 0);
        picture("sd/blue.ppm", 0, 0, 255);
        picture("sd/green.ppm", 0, 255, 0);
        picture("sd/blue_norm.ppm", 128, 128, 255);
        picture("sd/blue_spec.ppm", 255, 255, 255);
        glx_init_extensions();
        lod_scale = 1;
        lod_bias = 0;
        model_detail_option.value = 50;
        camera_position[0] = camera_position[1] = camera_position[2] = 0;
        w = gl_test_window();
        ASSERT_TRUE(vexa_gl_begin_frame(w));
        gl_test_pixel_projection();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Light 0 straight at the squares, no ambient: a lit texel keeps its colour.
        const GLfloat direction[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glFogf(GL_FOG_DENSITY, 0.0f); // the programs always apply the fog state
        sky_env_texture = tex_get("@sd/green.ppm");
        render_stats = {};
    }
    void TearDown() override
    {
        vexa_gl_end_frame(w);
        glx_use_program(GLX_FIXED);
        glx_delete_programs();
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        model_detail_option.value = saved_detail;
        sky_env_texture = 0;
        StatueField::TearDown();
    }
    static GLint bound_on(GLenum unit, GLboolean* enabled)
    {
        gl_procs.glActiveTextureARB(unit);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        *enabled = glIsEnabled(GL_TEXTURE_2D);
        gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
        return bound;
    }
    // Three statues in a column at x = 40 (squares at 20..60 and 100..140): red, red, blue; and one
    // without a texture at the top that is never drawn.
    void three_statues(const char* model)
    {
        track_statue_add(40, 40, 0, 0, model, "@sd/red.ppm", nullptr);
        track_statue_add(40, 100, 0, 0, model, "@sd/red.ppm", nullptr);
        track_statue_add(40, 160, 0, 0, model, "@sd/blue.ppm", nullptr);
        track_statue_add(40, 220, 0, 0, model, nullptr, nullptr);
    }
    void check_three_statues(const std::vector<uint8_t>& image)
    {
        // Ordinary squares carry their texture; the environment squares the sky's environment map.
        for (int y : {40, 100}) EXPECT_GT(pixel(image, 40, y)[0], 200) << y;
        EXPECT_GT(pixel(image, 40, 160)[2], 200);
        EXPECT_LT(pixel(image, 40, 160)[0], 40);
        for (int y : {40, 100, 160}) {
            EXPECT_GT(pixel(image, 120, y)[1], 200) << y;
            EXPECT_LT(pixel(image, 120, y)[0], 40) << y;
        }
        const std::vector<rect> drawn = {{20, 20, 60, 180}, {100, 20, 140, 180}};
        coverage c = lit(image, drawn);
        EXPECT_EQ(c.outside, 0); // the untextured statue at the top stays undrawn
        EXPECT_GT(c.inside, 6 * 40 * 40 * 9 / 10);
    }
};

TEST_F(StatueDraw, BothPassesFixedFunction)
{
    gl_caps.has_fragment_shader = 0;
    gl_caps.has_vertex_shader = 0;
    three_statues("@sd/squares.zm");
    const float eye[3] = {40, 100, 50};
    scene_draw_statues(eye);
    check_three_statues(gl_test_read_rgba());
    EXPECT_EQ(render_stats.texture_changes, 2); // red once for two statues, then blue
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(StatueDraw, BothPassesWithShaderPrograms)
{
    if (!gl_caps.has_fragment_shader || gl_caps.texture_units < 3) GTEST_SKIP() << "no shader programs here";
    ASSERT_EQ(glx_init_shaders(), 1);
    three_statues("@sd/shaded.zm");
    ASSERT_NE(track_statue(2)->normal_map, 0u);
    ASSERT_NE(track_statue(2)->specular_map, 0u);
    EXPECT_EQ(track_statue(0)->normal_map, 0u);
    const float eye[3] = {40, 100, 50};
    gl_caps.program_changes = 0;
    render_stats.shader_changes = 0;
    scene_draw_statues(eye);
    check_three_statues(gl_test_read_rgba());
    // lit; norm_spec_lit for the blue statue; env; norm_env for it; fixed function.
    EXPECT_EQ(render_stats.shader_changes, 5);
    // red, blue + its two maps, both maps emptied; the normal map again in pass 1 and emptied.
    EXPECT_EQ(render_stats.texture_changes, 8);
    EXPECT_EQ(gl_caps.current_program, GLX_FIXED);
    GLboolean enabled = GL_TRUE;
    EXPECT_EQ(bound_on(GL_TEXTURE1_ARB, &enabled), 0);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(bound_on(GL_TEXTURE2_ARB, &enabled), 0);
    EXPECT_FALSE(enabled);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE0_ARB);
}

TEST_F(StatueDraw, FarStatuesAtLowDetailAreNotDrawn)
{
    gl_caps.has_fragment_shader = 0;
    model_detail_option.value = 1; // 20 ft
    track_statue_add(40, 40, 0, 0, "@sd/squares.zm", "@sd/red.ppm", nullptr);
    const float far_eye[3] = {40, 40, 20.5f}, near_eye[3] = {40, 40, 19.5f};
    scene_draw_statues(far_eye);
    EXPECT_EQ(lit(gl_test_read_rgba(), {}).outside, 0);
    scene_draw_statues(near_eye);
    EXPECT_GT(pixel(gl_test_read_rgba(), 40, 40)[0], 200);
}

TEST_F(StatueDraw, CameraFacingStatueTurnsOnlyBeyondItsDistance)
{
    gl_caps.has_fragment_shader = 0;
    const int32_t i = track_statue_add(40, 40, 0, 4.0f, "@sd/squares.zm", "@sd/red.ppm", nullptr);
    statue* s = track_statue(i);
    // 17 ft away along +x: the statue's z axis turns toward the eye, its x axis to -z.
    const float beside[3] = {57, 40, 0};
    scene_draw_statue(s, beside, 0);
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(s->orientation[k], turned[k], 1e-6f) << k;
    // 16 ft away along +z: too near, the last orientation stays.
    const float front[3] = {40, 40, 16};
    scene_draw_statue(s, front, 0);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(s->orientation[k], turned[k], 1e-6f) << k;
    const float far_front[3] = {40, 40, 16.5f};
    scene_draw_statue(s, far_front, 0);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(s->orientation[k], k % 4 == 0 ? 1.0f : 0.0f, 1e-6f) << k;
}

// ---- lens flares ----

class Flares : public WorldData {
protected:
    vexa_window* w = nullptr;
    int32_t saved_option = lens_flare_option.index;
    pixel_size saved_viewport = viewport;
    view_tangents saved_tan = view_tan;
    const float eye[3] = {0, 0, 0};
    const float looking_down_z[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    void SetUp() override
    {
        WorldData::SetUp();
        track_lighting_free();
        lens_flare_option.index = 1;
        viewport = {256, 256};
        view_tan = {1.0f, 1.0f};
        w = gl_test_window();
        ASSERT_TRUE(vexa_gl_begin_frame(w));
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.25, 0.25, -0.25, 0.25, 0.25, 5000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    void TearDown() override
    {
        vexa_gl_end_frame(w);
        track_lighting_free();
        lens_flare_option.index = saved_option;
        viewport = saved_viewport;
        view_tan = saved_tan;
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        WorldData::TearDown();
    }
    static lens_flare* add_flare(int32_t kind, float x, float y, float z)
    {
        lens_flare f{};
        f.kind = kind;
        f.source[0] = x, f.source[1] = y, f.source[2] = z;
        f.visibility = 0.75f; // stale value of an earlier frame
        vexa_array_push(&lens_flares, &f);
        return &static_cast<lens_flare*>(lens_flares.data)[lens_flares.count - 1];
    }
    static void clear(float grey)
    {
        glClearColor(grey, grey, grey, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // A square of the given grey across the middle of the view at distance z.
    static void wall(float grey, float z, float half = 2.0f)
    {
        glColor3f(grey, grey, grey);
        glBegin(GL_QUADS);
        const float h = half * z;
        glVertex3f(-h, -h, -z);
        glVertex3f(h, -h, -z);
        glVertex3f(h, h, -z);
        glVertex3f(-h, h, -z);
        glEnd();
    }
    float test_one(const lens_flare* f)
    {
        scene_test_lens_flares(eye, looking_down_z);
        return f->visibility;
    }
};

TEST_F(Flares, VisibleInTheOpenHiddenBehindAQuad)
{
    lens_flare* f = add_flare(FLARE_POINT, 0, 0, -100);
    clear(1.0f);
    EXPECT_FLOAT_EQ(test_one(f), 1.0f);
    EXPECT_FLOAT_EQ(f->screen[0], 0.0f);
    EXPECT_FLOAT_EQ(f->screen[1], 0.0f);

    wall(1.0f, 50.0f); // bright, but in front of the source
    EXPECT_EQ(test_one(f), 0.0f);

    clear(1.0f);
    wall(1.0f, 200.0f); // bright and behind it
    EXPECT_FLOAT_EQ(test_one(f), 1.0f);

    clear(1.0f);
    wall(0.8f, 200.0f); // behind it, but not bright enough (204 < 224)
    EXPECT_EQ(test_one(f), 0.0f);
}

TEST_F(Flares, DirectionFlareNeedsFourTenthsOfTheDepth)
{
    lens_flare* f = add_flare(FLARE_DIRECTION, 0, 0, -1);
    clear(1.0f);
    EXPECT_FLOAT_EQ(test_one(f), 1.0f);
    wall(1.0f, 1500.0f); // 0.3 of the way to the far plane: a hill in front
    EXPECT_EQ(test_one(f), 0.0f);
    clear(1.0f);
    wall(1.0f, 2500.0f); // 0.5 of the way: open sky beyond
    EXPECT_FLOAT_EQ(test_one(f), 1.0f);
}

TEST_F(Flares, OutOfViewAndEdgeFade)
{
    lens_flare* behind = add_flare(FLARE_POINT, 0, 0, 100);
    lens_flare* outside = add_flare(FLARE_POINT, 150, 0, -100);
    lens_flare* at_eye = add_flare(FLARE_POINT, 0, 0, 0);
    // Within m = 1/32 of the left edge: sx + tx = 1/64, half of m.
    lens_flare* edge = add_flare(FLARE_POINT, -100.0f + 100.0f / 64.0f, 0, -100);
    clear(1.0f);
    scene_test_lens_flares(eye, looking_down_z);
    EXPECT_EQ(behind->visibility, 0.0f);
    EXPECT_EQ(outside->visibility, 0.0f);
    EXPECT_EQ(at_eye->visibility, 0.0f);
    EXPECT_NEAR(edge->visibility, 0.5f, 1e-3f);
}

TEST_F(Flares, ElementsDrawnAlongTheLineThroughTheCentre)
{
    lens_flare* f = add_flare(FLARE_POINT, 50, 0, -100); // screen (0.5, 0): pixel (192, 128)
    f->element_count = 1;
    f->placements[0][0] = 0;
    f->placements[0][1] = -1; // mirrored: centre at (-0.5, 0)
    f->colours[0][0] = 1;
    f->sizes[0] = 0.05f; // 6.4 pixels each way
    clear(0.0f);
    glDisable(GL_DEPTH_TEST);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS); // a bright spot around the source only (depth test off: depth stays clear)
    glVertex3f(30, -10, -80);
    glVertex3f(70, -10, -80);
    glVertex3f(70, 10, -80);
    glVertex3f(30, 10, -80);
    glEnd();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    scene_draw_lens_flare(eye, looking_down_z);
    EXPECT_FLOAT_EQ(f->visibility, 1.0f);
    const std::vector<uint8_t> image = gl_test_read_rgba();
    EXPECT_GT(pixel(image, 64, 128)[0], 240);
    EXPECT_LT(pixel(image, 64, 128)[1], 16);
    EXPECT_LT(pixel(image, 64, 140)[0], 16); // beyond the element's half side
    EXPECT_LT(pixel(image, 128, 128)[0], 16);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(Flares, SettingOffDoesNothing)
{
    lens_flare* f = add_flare(FLARE_POINT, 0, 0, -100);
    clear(1.0f);
    lens_flare_option.index = 0;
    scene_draw_lens_flare(eye, looking_down_z);
    EXPECT_EQ(f->visibility, 0.75f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

} // namespace
