#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/globals.h"
#include "gl_test_window.h"
#include "services/glx.h"
#include "services/glx_shaders.h"

namespace {

// A context with the real capability block and the five programs built.
class GlxShaders : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(gl_test_window(), nullptr);
        glx_init_extensions();
        ASSERT_EQ(gl_caps.has_fragment_shader, 1);
        ASSERT_EQ(gl_caps.has_vertex_shader, 1);
    }
    void TearDown() override {
        glx_use_program(GLX_FIXED);
        glx_delete_programs();
        for (int i = 0; i < GLX_PROGRAM_SLOTS; i++)
            gl_caps.programs[i] = gl_caps.vertex_shaders[i] = gl_caps.fragment_shaders[i] = 0;
    }
};

GLint uniform_int(int32_t slot, const char* name) {
    GLint value = -99;
    GLint at = gl_procs.glGetUniformLocationARB(gl_caps.programs[slot], name);
    if (at >= 0) gl_procs.glGetUniformivARB(gl_caps.programs[slot], at, &value);
    return value;
}

TEST_F(GlxShaders, FiveProgramsCompileAndLinkOnThisDriver) {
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
    EXPECT_EQ(glx_program_handle(0), 0u);
    EXPECT_EQ(glx_program_handle(6), 0u);
    EXPECT_EQ(gl_caps.current_program, 0);
    EXPECT_EQ(gl_caps.has_fragment_shader, 1);
    // Samplers of the normal and specular maps point at units 1 and 2.
    EXPECT_EQ(uniform_int(GLX_NORM_LIT, "nmap"), 1);
    EXPECT_EQ(uniform_int(GLX_NORM_ENV, "nmap"), 1);
    EXPECT_EQ(uniform_int(GLX_NORM_SPEC_LIT, "nmap"), 1);
    EXPECT_EQ(uniform_int(GLX_NORM_SPEC_LIT, "smap"), 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlxShaders, UseProgramSkipsRepeatsAndIgnoresBadSlots) {
    ASSERT_EQ(glx_init_shaders(), 1);
    int32_t changes = gl_caps.program_changes;
    render_stats.shader_changes = 0;
    glx_use_program(3);
    glx_use_program(3);
    EXPECT_EQ(gl_caps.program_changes, changes + 1);
    EXPECT_EQ(render_stats.shader_changes, 1);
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

TEST_F(GlxShaders, FailedBuildLogsItsInfoLogAndFallsBackToFixedFunction) {
    glx_program_source broken[5];
    for (int i = 0; i < 5; i++) broken[i] = glx_program_sources[i];
    broken[3].fragment = "void main() { gl_FragColor = no_such_value; }\n";
    size_t before = gl_test_read_log().size();
    EXPECT_EQ(glx_init_shaders_from(broken), 0);
    std::string logged = gl_test_read_log().substr(before);
    EXPECT_NE(logged.find("fragment shader status for norm_env:\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("no_such_value"), std::string::npos) << logged;
    EXPECT_EQ(gl_caps.has_fragment_shader, 0);
    EXPECT_EQ(gl_caps.has_vertex_shader, 0);
    for (int slot = 0; slot < GLX_PROGRAM_SLOTS; slot++) {
        EXPECT_EQ(gl_caps.programs[slot], 0u) << slot;
        EXPECT_EQ(gl_caps.vertex_shaders[slot], 0u) << slot;
        EXPECT_EQ(gl_caps.fragment_shaders[slot], 0u) << slot;
    }
    // The programs built before the failure are gone from the driver too.
    EXPECT_EQ(glx_init_shaders(), 0);  // the flags are off now
}

TEST_F(GlxShaders, FailedLinkIsLoggedWithItsLabel) {
    glx_program_source broken[5];
    for (int i = 0; i < 5; i++) broken[i] = glx_program_sources[i];
    // Compiles on its own, but calls a function that no stage defines.
    broken[0].fragment = "vec4 elsewhere();\nvoid main() { gl_FragColor = elsewhere(); }\n";
    size_t before = gl_test_read_log().size();
    EXPECT_EQ(glx_init_shaders_from(broken), 0);
    std::string logged = gl_test_read_log().substr(before);
    EXPECT_NE(logged.find("link status for lit:\n"), std::string::npos) << logged;
    EXPECT_EQ(gl_caps.has_fragment_shader, 0);
}

TEST_F(GlxShaders, NoShaderFlagsNoPrograms) {
    gl_caps.has_vertex_shader = 0;
    EXPECT_EQ(glx_init_shaders(), 0);
    EXPECT_EQ(gl_caps.programs[1], 0u);
}

// A 256 x 256 texture whose texel (i, j) is (i, j, 0): the read-back colour tells where it sampled.
GLuint coordinate_texture() {
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (int j = 0; j < 256; j++)
        for (int i = 0; i < 256; i++) {
            uint8_t* t = &texels[4 * (j * 256 + i)];
            t[0] = uint8_t(i), t[1] = uint8_t(j), t[2] = 0, t[3] = 255;
        }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return id;
}

// A screen-filling quad facing the eye at z = -1; at the centre the view ray is -z and the
// reflection +z before envmat turns it.
void draw_facing_quad() {
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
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
    int s, t;  // texel expected at the centre, 0..255
};

TEST_F(GlxShaders, EnvProgramSamplesThePolarMapThroughEnvmat) {
    ASSERT_EQ(glx_init_shaders(), 1);
    GLuint texture = coordinate_texture();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    const env_case cases[] = {
        {"reflection +z stays +z", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 128, 192},
        {"+z turned to +x", {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, 192, 128},
        {"+z turned to -x", {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, 64, 128},
        {"+z turned to straight up", {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, 128, 128},
    };
    for (const env_case& c : cases) {
        glx_set_envmat(c.rows);
        EXPECT_EQ(gl_caps.current_program, 0) << c.what;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glx_use_program(GLX_ENV);
        draw_facing_quad();
        glx_use_program(GLX_FIXED);
        std::vector<uint8_t> rgba = gl_test_read_rgba();
        const uint8_t* centre = &rgba[4 * (128 * 256 + 128)];
        EXPECT_NEAR(centre[0], c.s, 2) << c.what;
        EXPECT_NEAR(centre[1], c.t, 2) << c.what;
    }
    EXPECT_NE(gl_caps.envmat_locations[0], -1);
    EXPECT_NE(gl_caps.envmat_locations[1], -1);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

}  // namespace
