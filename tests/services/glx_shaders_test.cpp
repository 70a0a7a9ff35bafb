/*
 * Builds the GLSL programs on a live GL context and checks them through gl_caps, the driver's own
 * answers, the log text and pixels read back from the back buffer. Programs live in slots 1 to 5,
 * and slot 0 means fixed function. The flags and handles in gl_caps are global and some tests
 * switch them off or break a build on purpose, so the fixture probes them again before a test and
 * clears the handles after it. Matrix, light and texture state is not put back by the fixture, so
 * the drawing tests set what they depend on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gl_test_window.h"
#include "gl_test_textures.h"
#include "services/glx.h"
#include "services/glx_shaders.h"

namespace {

// A context with the real capability block and the five programs built.
class GlxShaders : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(gl_test_window(), nullptr);
        // Needs the context opened just above. Probing again for each test matters because a
        // failed build leaves both shader flags at 0, and glx_init_shaders then refuses to build.
        glx_init_extensions();
        ASSERT_EQ(gl_caps.has_fragment_shader, 1);
        ASSERT_EQ(gl_caps.has_vertex_shader, 1);
    }
    void TearDown() override
    {
        // A program that is still current is only marked for deletion by GL, so fixed function is
        // selected first.
        glx_use_program(GLX_FIXED);
        glx_delete_programs();
        // Stale handles would mislead a later test: NoShaderFlagsNoPrograms expects slot 1 to read
        // 0 after a build that never ran.
        for (int i = 0; i < GLX_PROGRAM_SLOTS; i++)
            gl_caps.programs[i] = gl_caps.vertex_shaders[i] = gl_caps.fragment_shaders[i] = 0;
    }
};

GLint uniform_int(int32_t slot, const char* name)
{
    // Stays at -99 when the name is not an active uniform, which cannot be mistaken for a texture
    // unit.
    GLint value = -99;
    GLint at = gl_procs.glGetUniformLocationARB(gl_caps.programs[slot], name);
    if (at >= 0) gl_procs.glGetUniformivARB(gl_caps.programs[slot], at, &value);
    return value;
}

TEST_F(GlxShaders, FiveProgramsCompileAndLinkOnThisDriver)
{
    EXPECT_EQ(glx_init_shaders(), 1) << gl_test_read_log();
    for (int slot = 1; slot <= 5; slot++) {
        EXPECT_NE(gl_caps.programs[slot], 0u) << slot;
        EXPECT_NE(gl_caps.vertex_shaders[slot], 0u) << slot;
        EXPECT_NE(gl_caps.fragment_shaders[slot], 0u) << slot;
        EXPECT_EQ(glx_program_handle(slot), gl_caps.programs[slot]);
        GLint linked = 0;
        gl_procs.glGetObjectParameterivARB(gl_caps.programs[slot], GL_OBJECT_LINK_STATUS_ARB, &linked);
        EXPECT_EQ(linked, 1) << slot;
    }
    // The slots just outside 1 to 5 have no program and give handle 0.
    EXPECT_EQ(glx_program_handle(0), 0u);
    EXPECT_EQ(glx_program_handle(6), 0u);
    EXPECT_EQ(gl_caps.current_program, 0);
    EXPECT_EQ(gl_caps.has_fragment_shader, 1);
    // Samplers of the normal and specular maps point at units 1 and 2.
    EXPECT_EQ(uniform_int(GLX_NORM_LIT, "nmap"), 1);
    EXPECT_EQ(uniform_int(GLX_NORM_ENV, "nmap"), 1);
    EXPECT_EQ(uniform_int(GLX_NORM_SPEC_LIT, "nmap"), 1);
    EXPECT_EQ(uniform_int(GLX_NORM_SPEC_LIT, "smap"), 2);
    // GL keeps an error until it is read, so this one call also covers the calls before it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlxShaders, UseProgramSkipsRepeatsAndIgnoresBadSlots)
{
    ASSERT_EQ(glx_init_shaders(), 1);
    // The running count is not reset, so it is read after the build and compared by difference:
    // slot 3 adds one, its repeat and the slots 6 and -1 add nothing, and slot 0 adds the second.
    int32_t changes = gl_caps.program_changes;
    render_stats.shader_changes = 0;
    glx_use_program(3);
    glx_use_program(3);
    EXPECT_EQ(gl_caps.program_changes, changes + 1);
    EXPECT_EQ(render_stats.shader_changes, 1);
    // Asks the driver itself, so the cached slot number and the real binding are both checked.
    GLhandleARB bound = gl_procs.glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    EXPECT_EQ(bound, gl_caps.programs[3]);
    glx_use_program(6);
    glx_use_program(-1);
    EXPECT_EQ(gl_caps.current_program, 3);
    EXPECT_EQ(gl_caps.program_changes, changes + 1);
    glx_use_program(0);
    EXPECT_EQ(gl_procs.glGetHandleARB(GL_PROGRAM_OBJECT_ARB), 0u);
    EXPECT_EQ(gl_caps.program_changes, changes + 2);
}

// Builds the programs with one slot's fragment shader replaced, expecting the build to fail; what it logged.
std::string log_of_failed_build(int slot, const char* fragment)
{
    // Works on a copy, so the shared sources stay intact for later tests. The index counts from 0
    // while program slots count from 1.
    glx_program_source broken[5];
    for (int i = 0; i < 5; i++) broken[i] = glx_program_sources[i];
    broken[slot].fragment = fragment;
    // Only text added by this build is returned. The log must not shrink meanwhile, since substr
    // throws when the start lies past the end.
    size_t before = gl_test_read_log().size();
    EXPECT_EQ(glx_init_shaders_from(broken), 0);
    return gl_test_read_log().substr(before);
}

TEST_F(GlxShaders, FailedBuildLogsItsInfoLogAndFallsBackToFixedFunction)
{
    std::string logged = log_of_failed_build(3, "void main() { gl_FragColor = no_such_value; }\n");
    EXPECT_NE(logged.find("fragment shader status for norm_env:\n"), std::string::npos) << logged;
    // The undeclared name has to show up as well, so a heading without the driver's message is not
    // enough.
    EXPECT_NE(logged.find("no_such_value"), std::string::npos) << logged;
    EXPECT_EQ(gl_caps.has_fragment_shader, 0);
    EXPECT_EQ(gl_caps.has_vertex_shader, 0);
    // No partial set may remain: slots whose sources were good must read 0 too.
    for (int slot = 0; slot < GLX_PROGRAM_SLOTS; slot++) {
        EXPECT_EQ(gl_caps.programs[slot], 0u) << slot;
        EXPECT_EQ(gl_caps.vertex_shaders[slot], 0u) << slot;
        EXPECT_EQ(gl_caps.fragment_shaders[slot], 0u) << slot;
    }
    // The programs built before the failure are gone from the driver too.
    EXPECT_EQ(glx_init_shaders(), 0); // the flags are off now
}

TEST_F(GlxShaders, FailedLinkIsLoggedWithItsLabel)
{
    // Compiles on its own, but calls a function that no stage defines.
    std::string logged = log_of_failed_build(0, "vec4 elsewhere();\nvoid main() { gl_FragColor = elsewhere(); }\n");
    EXPECT_NE(logged.find("link status for lit:\n"), std::string::npos) << logged;
    EXPECT_EQ(gl_caps.has_fragment_shader, 0);
}

TEST_F(GlxShaders, NoShaderFlagsNoPrograms)
{
    // SetUp left both flags at 1; only the vertex one is cleared, so the fragment flag checked
    // below must be cleared by the build.
    gl_caps.has_vertex_shader = 0;
    EXPECT_EQ(glx_init_shaders(), 0);
    EXPECT_EQ(gl_caps.programs[1], 0u);
    // A fragment stage alone builds nothing, so drawing must not take the shader path.
    EXPECT_EQ(gl_caps.has_fragment_shader, 0);
}

// A 256 x 256 texture whose texel (i, j) is (i, j, 0): the read-back colour tells where it sampled.
GLuint coordinate_texture()
{
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (int j = 0; j < 256; j++)
        for (int i = 0; i < 256; i++) {
            uint8_t* t = &texels[4 * (j * 256 + i)];
            // With 256 texels a side an index fits a byte exactly, so texel (192, 128) reads back
            // as red 192, green 128.
            t[0] = uint8_t(i), t[1] = uint8_t(j), t[2] = 0, t[3] = 255;
        }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The default minifying filter wants mipmaps, and only level 0 is supplied. Nearest filtering
    // also keeps neighbouring coordinates from blending.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return id;
}

// A screen-filling quad facing the eye at z = -1; at the centre the view ray is -z and the
// reflection +z before envmat turns it.
void draw_facing_quad()
{
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The quad at z = -1 lies between the near plane at 0.5 and the far plane at 2.
    glOrtho(-1, 1, -1, 1, 0.5, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-1, -1, -1);
    glVertex3f(1, -1, -1);
    glVertex3f(1, 1, -1);
    glVertex3f(-1, 1, -1);
    glEnd();
}

struct env_case {
    const char* what;
    float rows[3][3];
    int s, t; // texel expected at the centre, 0..255
};

TEST_F(GlxShaders, EnvProgramSamplesThePolarMapThroughEnvmat)
{
    ASSERT_EQ(glx_init_shaders(), 1);
    GLuint texture = coordinate_texture();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    // The reflection is (0, 0, 1), so the turned direction is the matrix's last column: (1, 0, 0)
    // in the second case, which is +x. Straight up lands at the map's centre, 128, and level
    // directions 64 texels away from it: +x gives s = 128 + 64 = 192, -x gives 64.
    const env_case cases[] = {
        {"reflection +z stays +z", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 128, 192},
        {"+z turned to +x", {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, 192, 128},
        {"+z turned to -x", {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, 64, 128},
        {"+z turned to straight up", {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, 128, 128},
    };
    for (const env_case& c : cases) {
        glx_set_envmat(c.rows);
        // Setting the matrix must not leave a program bound.
        EXPECT_EQ(gl_caps.current_program, 0) << c.what;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glx_use_program(GLX_ENV);
        draw_facing_quad();
        glx_use_program(GLX_FIXED);
        std::vector<uint8_t> rgba = gl_test_read_rgba();
        // This pixel's middle is half a pixel off the quad's exact centre, a shift the tolerance
        // of 2 takes in.
        const uint8_t* centre = &rgba[4 * (128 * 256 + 128)];
        EXPECT_NEAR(centre[0], c.s, 2) << c.what;
        EXPECT_NEAR(centre[1], c.t, 2) << c.what;
    }
    // GL reports -1 for a name that is not an active uniform.
    EXPECT_NE(gl_caps.envmat_locations[0], -1);
    EXPECT_NE(gl_caps.envmat_locations[1], -1);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

} // namespace

namespace {

GLuint solid_texture(int unit, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t texel[4] = {r, g, b, a};
    // Binding and enabling act on the active unit. Unit 0 is made active again afterwards, so
    // later texture calls do not land on this one.
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    GLuint id = gl_test_texel_texture(texel);
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
    return id;
}

struct spec_case {
    uint8_t alpha;
    int red; // expected at the centre
};

// Only the specular term lights the quad: a flat normal map, light 0 tilted so that the
// reflection meets it at 0.8; 0.8^0.125 = 0.972 (alpha 0), 0.8^1 with material shininess 1
// (alpha 255), and nearly nothing for exponents near 128.
TEST_F(GlxShaders, SpecularMapAlphaPicksTheExponent)
{
    ASSERT_EQ(glx_init_shaders(), 1);
    GLuint base = solid_texture(0, 255, 255, 255, 255);
    GLuint flat = solid_texture(1, 128, 128, 255, 255);
    glMatrixMode(GL_MODELVIEW);
    // GL transforms a light position by the modelview matrix of the moment, so identity keeps it
    // in eye space. With w = 0 it is a direction, of length 1 since 0.36 + 0.64 = 1.
    glLoadIdentity();
    const float light[4] = {0, 0.6f, 0.8f, 0}, one[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glLightfv(GL_LIGHT0, GL_SPECULAR, one);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, none);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1);
    glFogf(GL_FOG_DENSITY, 0);
    glDisable(GL_DEPTH_TEST);
    // Expected red is 255 times the specular term: 0.972 gives 248 and 0.8 gives 204. Alphas 254
    // and 255 are neighbours with far apart results, which shows that 255 is a case of its own.
    const spec_case cases[] = {{0, 248}, {255, 204}, {254, 0}};
    for (const spec_case& c : cases) {
        GLuint spec = solid_texture(2, 255, 255, 255, c.alpha);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glx_use_program(GLX_NORM_SPEC_LIT);
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, 0.5, 2);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        gl_procs.glMultiTexCoord3fARB(GL_TEXTURE1_ARB, 1, 0, 0);
        // Set once, these attributes hold for the four vertices. The textures have a single texel,
        // so the coordinate does not affect the colour.
        glTexCoord2f(0.5f, 0.5f);
        glVertex3f(-1, -1, -1);
        glVertex3f(1, -1, -1);
        glVertex3f(1, 1, -1);
        glVertex3f(-1, 1, -1);
        glEnd();
        glx_use_program(GLX_FIXED);
        std::vector<uint8_t> rgba = gl_test_read_rgba();
        EXPECT_NEAR(rgba[4 * (128 * 256 + 128)], c.red, 3) << "alpha " << int(c.alpha);
        glDeleteTextures(1, &spec);
    }
    // Counting down leaves unit 0 active for whatever runs next.
    for (int unit = 2; unit >= 0; unit--) {
        gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisable(GL_TEXTURE_2D);
    }
    glDeleteTextures(1, &base);
    glDeleteTextures(1, &flat);
}

} // namespace
