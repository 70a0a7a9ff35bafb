// Models drawn for real (llvmpipe under Xvfb) and read back: display lists, client arrays,
// immediate mode, with and without the shader programs, skinning and the environment pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/globals.h"
#include "gl_test_window.h"
#include "gl_test_textures.h"
#include "services/glx.h"
#include "services/glx_shaders.h"
#include "services/mdl.h"
#include "mdl_text.h"

namespace {

// Both ranges are half-open, so the width is x1 - x0 with no correction, and holds() and area()
// agree on which pixels belong to the rectangle.
struct rect {
    int x0, y0, x1, y1; // pixels x0..x1-1, y0..y1-1
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// An axis-aligned quad at z = 0 facing +z, as two counter-clockwise triangles.
std::string quad_vertices(rect r, const char* extra = "")
{
    // Each line holds position, normal and texture coordinates. The extra text follows the last
    // number directly, so it has to begin with a space, as " 1 0" does for bone weights.
    char text[512];
    snprintf(text, sizeof text, "%d %d 0 0 0 1 0 0%s\n%d %d 0 0 0 1 1 0%s\n%d %d 0 0 0 1 1 1%s\n%d %d 0 0 0 1 0 1%s\n",
             r.x0, r.y0, extra, r.x1, r.y0, extra, r.x1, r.y1, extra, r.x0, r.y1, extra);
    return text;
}
// Both triangles share the diagonal from vertex 0 to vertex 2 and wind the same way, so this text
// fits any four corners listed in quad_vertices order.
const char* quad_triangles = "0 1 2\n0 2 3\n";

const float origin[3] = {0, 0, 0};
const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Pixels brighter than the black background, split by whether they lie in the expected area.
struct coverage {
    int inside = 0, outside = 0;
};
coverage lit_pixels(const std::vector<rect>& expected)
{
    // The index arithmetic below needs a 256 x 256 image with four bytes for each pixel and no
    // padding between rows.
    std::vector<uint8_t> rgba = gl_test_read_rgba();
    coverage c;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            const uint8_t* p = &rgba[4 * (y * 256 + x)];
            // One channel of at least 128 is enough to count as lit, so small rounding differences
            // in a white surface do not matter, while dimmer pixels are ignored.
            if (p[0] < 128 && p[1] < 128 && p[2] < 128) continue;
            bool in = false;
            // A pixel held by several rectangles is counted once here but more than once by
            // area(), so the expected rectangles must not overlap.
            for (const rect& r : expected) in = in || r.holds(x, y);
            (in ? c.inside : c.outside)++;
        }
    return c;
}
int area(const std::vector<rect>& rs)
{
    int a = 0;
    for (const rect& r : rs) a += (r.x1 - r.x0) * (r.y1 - r.y0);
    return a;
}

class MdlGl : public testing::Test {
protected:
    GLuint white = 0;
    // The drawing code reads these globals and the GL state, and tests change them: the skinning
    // test sets no_vertex_arrays, for instance. Resetting them here keeps the tests independent of
    // their order. With the camera at the origin, scale 1 and bias 0, the level of detail depends
    // on the model position alone.
    void SetUp() override
    {
        ASSERT_NE(gl_test_window(), nullptr);
        glx_init_extensions();
        no_vertex_arrays = 0;
        camera_position[0] = camera_position[1] = camera_position[2] = 0;
        lod_scale = 1;
        lod_bias = 0;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
    }
    // The fixed pipeline is selected first so that no program is in use when the programs are
    // deleted. The stored handles are then zeroed, so none of them names a deleted object when the
    // next test starts.
    void TearDown() override
    {
        glx_use_program(GLX_FIXED);
        glx_delete_programs();
        for (int i = 0; i < GLX_PROGRAM_SLOTS; i++)
            gl_caps.programs[i] = gl_caps.vertex_shaders[i] = gl_caps.fragment_shaders[i] = 0;
        if (white) glDeleteTextures(1, &white);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
    }
    // Call this before reading a model: whether an environment mesh gets a display list is settled
    // at reading time and depends on the shaders.
    void shaders_off() { gl_caps.has_fragment_shader = gl_caps.has_vertex_shader = 0; }
    // Every measured draw needs its own call, since lit_pixels counts whatever has been drawn
    // since the last clear.
    void begin()
    {
        gl_test_pixel_projection();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Light 0 straight along +z, diffuse only, and a white texture: the "lit" program draws white.
    void lit_program_scene()
    {
        ASSERT_EQ(glx_init_shaders(), 1) << gl_test_read_log();
        // A white texel multiplies the lit colour by 1, so the texture cannot darken the result.
        const uint8_t texel[4] = {255, 255, 255, 255};
        white = gl_test_texel_texture(texel);
        // A fourth component of 0 makes the light directional. Its direction equals the quads'
        // normal (0, 0, 1), so the diffuse factor is 1 and the surface comes out full white
        // without any ambient light.
        const float light_position[4] = {0, 0, 1, 0}, one[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, light_position); // identity model-view: already eye space
        glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
        glLightfv(GL_LIGHT0, GL_AMBIENT, none);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, one);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
        // Exponential fog of density 0 has the factor exp(0) = 1, so distance takes nothing away
        // from the white.
        glFogf(GL_FOG_DENSITY, 0);
    }
};

// 64 x 192 pixels, an area of 12288, well away from the window border so that spilled pixels would
// show.
const rect left_quad = {32, 32, 96, 224};

TEST_F(MdlGl, RigidModelFromItsDisplayListCoversItsPixelsWithoutShaders)
{
    shaders_off();
    model* m = mdl_test_read_text("4 2\n" + quad_vertices(left_quad) + quad_triangles);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->list, 0u);
    begin();
    // The counters are cleared just before the draw, so the 4 vertices and 2 triangles checked
    // below belong to this model alone.
    render_stats.vertices = render_stats.triangles = 0;
    mdl_draw_plain(m, origin, origin, identity);
    coverage c = lit_pixels({left_quad});
    // Equality with the full area also rules out gaps along the shared diagonal, and the zero
    // outside rules out any spill.
    EXPECT_EQ(c.inside, area({left_quad}));
    EXPECT_EQ(c.outside, 0);
    EXPECT_EQ(render_stats.vertices, 4);
    EXPECT_EQ(render_stats.triangles, 2);
    // The material is read back from GL after the draw: 32 is the shininess of a model in the
    // plain form. One value is asked of the front and the other of the back, so both faces are
    // looked at.
    float shininess = 0, specular[4] = {};
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    glGetMaterialfv(GL_BACK, GL_SPECULAR, specular);
    EXPECT_FLOAT_EQ(shininess, 32);
    EXPECT_FLOAT_EQ(specular[3], 1);
    mdl_free_meshes(m);
}

TEST_F(MdlGl, LitProgramCoversTheSamePixels)
{
    lit_program_scene();
    model* m = mdl_test_read_text("4 2\n" + quad_vertices(left_quad) + quad_triangles);
    ASSERT_NE(m, nullptr);
    begin();
    glx_use_program(GLX_LIT);
    mdl_draw_plain(m, origin, origin, identity);
    glx_use_program(GLX_FIXED);
    coverage c = lit_pixels({left_quad});
    EXPECT_EQ(c.inside, area({left_quad}));
    EXPECT_EQ(c.outside, 0);
    // GL keeps an error flag until it is read, so this also catches errors raised earlier, during
    // the program and light set-up.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    mdl_free_meshes(m);
}

// Left quad on bone 0; a 32 x 96 upright bar on bone 1, centred at (192, 128).
const rect bar = {176, 80, 208, 176};
// A quarter turn about (192, 128) swaps the half sizes 16 and 48: x becomes 192 - 48 to 192 + 48
// and y becomes 128 - 16 to 128 + 16.
const rect bar_turned = {144, 112, 240, 144};

std::string two_bone_model()
{
    // The header announces 8 vertices and 4 triangles for 2 bones, so each vertex line ends in two
    // weights. The bar's vertices follow the quad's four, hence its indices 4 to 7.
    return "ZM2 2 rig\n32 1 1 1 1 8 4\n" + quad_vertices(left_quad, " 1 0") + quad_vertices(bar, " 0 1") +
        "0 1 2\n0 2 3\n4 5 6\n4 6 7\n";
}

// Fills two 3 x 3 matrices of nine floats, one after the other. Bone 0 always stays at identity,
// so the left quad has to stay in place in both poses.
void pose(float* rotations, bool turn_bar)
{
    for (int k = 0; k < 9; k++) rotations[k] = rotations[9 + k] = identity[k];
    if (turn_bar) { // 90 degrees about +z
        // The bar is symmetric about its pivot, so bar_turned holds for either sense of the turn.
        const float quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        for (int k = 0; k < 9; k++) rotations[9 + k] = quarter[k];
    }
}

struct skin_path {
    const char* what;
    int immediate;
    int shaders;
};
// Lets the test framework print the name of a failing case instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const skin_path& p) { return out << p.what; }

class MdlGlSkin : public MdlGl, public testing::WithParamInterface<skin_path> {};

TEST_P(MdlGlSkin, RotatedBoneMovesOnlyItsVertices)
{
    const skin_path& path = GetParam();
    if (path.shaders)
        lit_program_scene();
    else
        shaders_off();
    // Chooses between client arrays and immediate mode; SetUp puts it back to 0 for the next test.
    no_vertex_arrays = path.immediate;
    model* m = mdl_test_read_text(two_bone_model());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->list, 0u);
    // The pivots are the centres of the two shapes. The same array is passed for both pivot
    // arguments, so the bones turn in place without being shifted.
    float pivots[6] = {64, 128, 0, 192, 128, 0};
    float rotations[18];
    // The same model is drawn at rest and then turned, so the second pass also shows that the
    // vertices follow the new pose.
    for (int turned = 0; turned < 2; turned++) {
        pose(rotations, turned);
        begin();
        if (path.shaders) glx_use_program(GLX_LIT);
        mdl_draw(m, origin, origin, identity, pivots, pivots, rotations, 2);
        glx_use_program(GLX_FIXED);
        // Both poses have the area 12288 + 3072 = 15360. A bar that failed to turn would share
        // only the central 32 x 32 square with bar_turned and leave 2048 pixels outside.
        std::vector<rect> expected = {left_quad, turned ? bar_turned : bar};
        coverage c = lit_pixels(expected);
        EXPECT_EQ(c.inside, area(expected)) << path.what << (turned ? " turned" : " at rest");
        EXPECT_EQ(c.outside, 0) << path.what << (turned ? " turned" : " at rest");
    }
    mdl_free_meshes(m);
}

INSTANTIATE_TEST_SUITE_P(Paths, MdlGlSkin,
                         testing::Values(skin_path{"arrays", 0, 0}, skin_path{"immediate", 1, 0},
                                         skin_path{"arrays, shaders", 0, 1}, skin_path{"immediate, shaders", 1, 1}));

// Ordinary, environment-mapped, ordinary: each pass draws only its own kind, up to the first
// environment mesh for the ordinary pass.
const rect first_quad = {16, 16, 80, 80}, env_quad = {96, 16, 160, 80}, last_quad = {176, 16, 240, 80};

std::string mixed_model()
{
    // The header numbers are shininess, alpha, red, green, blue, vertex count and triangle count.
    // Shininess -1 marks the middle mesh as environment-mapped.
    return "ZM1\n"
           "0 1 1 1 1 4 2\n" +
        quad_vertices(first_quad) + quad_triangles + "-1 0.8 1 0.5 0.25 4 2\n" + quad_vertices(env_quad) +
        quad_triangles + "16 1 1 1 1 4 2\n" + quad_vertices(last_quad) + quad_triangles;
}

TEST_F(MdlGl, OrdinaryAndEnvironmentPassesDrawTheirOwnMeshes)
{
    shaders_off();
    model* m = mdl_test_read_text(mixed_model());
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->next, nullptr);
    EXPECT_EQ(mdl_has_env(m), 1);
    EXPECT_EQ(m->next->list, 0u); // without shaders its coordinates change every frame

    begin();
    mdl_draw_plain(m, origin, origin, identity);
    // The third quad is ordinary too but follows the environment mesh, so if it were drawn its
    // pixels would count as outside.
    coverage c = lit_pixels({first_quad});
    EXPECT_EQ(c.inside, area({first_quad}));
    EXPECT_EQ(c.outside, 0);
    float shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    // The first header gives shininess 0, but GL holds 0.125 after the draw, so a zero in the file
    // does not reach the material unchanged.
    EXPECT_FLOAT_EQ(shininess, 0.125f);

    begin();
    // The eye is straight in front of the middle of env_quad, 500 units out along +z.
    float eye[3] = {128, 48, 500};
    mdl_draw_env_plain(m, eye, origin, identity);
    std::vector<uint8_t> rgba = gl_test_read_rgba();
    // A pixel inside the quad with the wrong colour enters neither count and leaves drawn short of
    // 4096. The wanted bytes are 255 times the scaled colour, 204, 102 and 51, with one step
    // allowed for rounding.
    int drawn = 0, stray = 0;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            const uint8_t* p = &rgba[4 * (y * 256 + x)];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            if (!env_quad.holds(x, y)) {
                stray++;
                continue;
            }
            // the mesh colour scaled by its alpha: (0.8, 0.4, 0.2)
            if (std::abs(p[0] - 204) <= 1 && std::abs(p[1] - 102) <= 1 && std::abs(p[2] - 51) <= 1) drawn++;
        }
    EXPECT_EQ(drawn, area({env_quad}));
    EXPECT_EQ(stray, 0);
    // the software reflection wrote coordinates inside the map
    for (int v = 0; v < 4; v++) {
        EXPECT_GE(m->next->texcoords[2 * v], 0.0f);
        EXPECT_LE(m->next->texcoords[2 * v], 1.0f);
    }
    mdl_free_meshes(m);
}

TEST_F(MdlGl, EnvironmentMeshGetsADisplayListWhenShadersDrawIt)
{
    ASSERT_EQ(glx_init_shaders(), 1);
    model* m = mdl_test_read_text(mixed_model());
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->next->list, 0u);
    // Four vertices with two coordinates each. Exact comparison is right below because the values
    // must be left untouched, not recomputed.
    float before[8];
    for (int k = 0; k < 8; k++) before[k] = m->next->texcoords[k];
    begin();
    float eye[3] = {128, 48, 500};
    mdl_draw_env_plain(m, eye, origin, identity);
    for (int k = 0; k < 8; k++) EXPECT_EQ(m->next->texcoords[k], before[k]); // the shader maps it
    mdl_free_meshes(m);
}

TEST_F(MdlGl, DrawingUsesTheLevelOfDetailForTheDistance)
{
    shaders_off();
    // This quad shares no pixel with left_quad, so the lit area tells which level was drawn.
    const rect coarse_quad = {160, 160, 224, 224};
    model* base = mdl_test_read_text("4 2\n" + quad_vertices(left_quad) + quad_triangles);
    model* coarse = mdl_test_read_text("4 2\n" + quad_vertices(coarse_quad) + quad_triangles);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(coarse, nullptr);
    // With scale 1 and bias 0 the coarser level takes over at distance 4 itself: 3.9 still draws
    // base, 4 already draws coarse.
    coarse->detail_factor = 4;
    base->coarser = coarse;
    float near_position[3] = {0, 0, 3.9f}, far_position[3] = {0, 0, 4};
    begin();
    mdl_draw_plain(base, origin, near_position, identity);
    EXPECT_EQ(lit_pixels({left_quad}).inside, area({left_quad}));
    begin();
    mdl_draw_plain(base, origin, far_position, identity);
    coverage c = lit_pixels({coarse_quad});
    EXPECT_EQ(c.inside, area({coarse_quad}));
    EXPECT_EQ(c.outside, 0);
    // coarse is linked to base, so the levels are released together through base and coarse is not
    // freed on its own.
    mdl_free_lods(base);
}

TEST_F(MdlGl, WireOutlineStaysOnTheEdges)
{
    shaders_off();
    model* m = mdl_test_read_text("4 2\n" + quad_vertices(left_quad) + quad_triangles);
    ASSERT_NE(m, nullptr);
    begin();
    mdl_draw_wire(m);
    // Only the inside count is used, since an edge line may land just past the half-open
    // rectangle. The outline is about 2 * (64 + 192) = 512 pixels plus the diagonal, far below the
    // limit of 12288 / 4 = 3072.
    coverage c = lit_pixels({left_quad});
    // lines, not a filled quad: far fewer pixels than the area, none far outside
    EXPECT_GT(c.inside, 0);
    EXPECT_LT(c.inside, area({left_quad}) / 4);
    // At y = 128 the diagonal passes x = 64 and the left edge is at x = 32, so the pixel at x = 48
    // is 16 away from both.
    std::vector<uint8_t> rgba = gl_test_read_rgba();
    EXPECT_EQ(rgba[4 * (128 * 256 + 48)], 0); // inside the quad, off the diagonal
    mdl_free_meshes(m);
}

} // namespace
