/*
 * Checks three things: how extension names are matched in a list, how the capability block gl_caps
 * is filled, and which GL entry points the loader fetches. The matching and table tests need no GL
 * context, while the GlxContext tests call gl_test_window first and compare the block with what
 * the driver reports. gl_caps is a shared global that an init call rewrites, so the test that
 * forces flags off ends by filling it from the driver again. Log checks read the log before and
 * after a call and look only at the added tail.
 */
#include "services/glx.h"
#include "gl_test_window.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

struct extension_case {
    const char* extensions;
    const char* name;
    int present;
};

TEST(GlxExtension, WholeWordsOnly)
{
    // A name counts only as a whole space-separated word. In the fifth row the first hit is just
    // the start of GL_ARB_multitexture_foo, so the search must go on to the second word. A name
    // that holds a space matches nothing, even where the list contains the same text.
    const extension_case cases[] = {
        {"GL_ARB_multitexture GL_ARB_vertex_shader", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture GL_ARB_vertex_shader", "GL_ARB_vertex_shader", 1},
        {"GL_ARB_multitexture_foo GL_ARB_vertex_shader", "GL_ARB_multitexture", 0},
        {"GL_ARB_multitexture_foo GL_ARB_vertex_shader", "GL_ARB_vertex_shader", 1},
        {"GL_ARB_multitexture_foo GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", 0},
        {"GL_EXT_a  GL_ARB_multitexture ", "GL_ARB_multitexture", 1},
        {"GL_ARB_fragment_shader", "GL_ARB_fragment_shader GL", 0},
        {"GL_ARB_fragment_shader GL", "GL_ARB_fragment_shader GL", 0},
        {"", "GL_ARB_multitexture", 0},
        {nullptr, "GL_ARB_multitexture", 0},
        {"GL_ARB_multitexture", "", 0},
    };
    // The message swaps a null list for "(null)", because streaming a null char pointer is not
    // allowed.
    for (const extension_case& c : cases)
        EXPECT_EQ(glx_has_extension(c.extensions, c.name), c.present)
            << "'" << (c.extensions ? c.extensions : "(null)") << "' / '" << c.name << "'";
}

TEST(GlxCaps, MissingStringsReadNullAndOfferNothing)
{
    // Without multitexture nothing is asked of the GL, so no context is needed here.
    glx_init_from_strings("Vendor", nullptr, nullptr, nullptr);
    EXPECT_STREQ(gl_caps.vendor, "Vendor");
    EXPECT_STREQ(gl_caps.renderer, "NULL");
    EXPECT_STREQ(gl_caps.version, "NULL");
    EXPECT_STREQ(gl_caps.extensions, "NULL");
    // The flags are 0 or 1, so a sum of 0 proves that all five are off.
    EXPECT_EQ(gl_caps.has_multitexture + gl_caps.has_vertex_shader + gl_caps.has_fragment_shader +
                  gl_caps.has_generate_mipmap + gl_caps.has_framebuffer_object,
              0);
    EXPECT_EQ(gl_caps.texture_units, 1);

    // A longer word does not count for its prefix.
    glx_init_from_strings("v", "r", "1.3", "GL_ARB_multitexture_x GL_ARB_vertex_shader");
    // The second init must replace the results of the first: the vertex shader flag goes from 0 to
    // 1 while multitexture stays 0.
    EXPECT_EQ(gl_caps.has_multitexture, 0);
    EXPECT_EQ(gl_caps.has_vertex_shader, 1);
    EXPECT_EQ(gl_caps.texture_units, 1);
}

// The state at start-up, seen in a process of its own (earlier tests of this one use the programs).
TEST(GlxCapsDeathTest, ShaderSlotsStartEmpty)
{
    // The threadsafe style starts the test binary afresh for the child. The fast style would only
    // fork, and the child would inherit whatever earlier tests left in gl_caps.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child answers through its exit code, since a failed expectation inside it would not
    // reach the parent. Unset locations are -1 because 0 is a valid uniform location.
    EXPECT_EXIT(
        {
            bool empty = gl_caps.current_program == 0 && gl_caps.program_changes == 0 &&
                gl_caps.envmat_locations[0] == -1 && gl_caps.envmat_locations[1] == -1;
            for (int i = 0; i < GLX_PROGRAM_SLOTS; i++)
                empty = empty && gl_caps.programs[i] + gl_caps.vertex_shaders[i] + gl_caps.fragment_shaders[i] == 0u;
            std::exit(empty ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(GlxCaps, EntryPointTableCoversTheFamilies)
{
    // 34 multitexture, 17 framebuffer, 39 shader-object and 46 vertex-attribute calls.
    EXPECT_EQ(glx_proc_count(), 34 + 17 + 39 + 46);
    // The sum above is 136, so the valid indexes are 0 to 135. The index just past the end and a
    // negative one must both give null instead of reading outside the table.
    EXPECT_EQ(glx_proc_name(glx_proc_count()), nullptr);
    EXPECT_EQ(glx_proc_name(-1), nullptr);
    EXPECT_STREQ(glx_proc_name(0), "glActiveTextureARB");
}

// Counts matches anywhere in the text, not only whole lines. Each search restarts one character
// after the last hit.
static int glx_log_count(const std::string& log, const std::string& line)
{
    int count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) count++;
    return count;
}

TEST(GlxContext, RealDriverFillsTheBlock)
{
    ASSERT_NE(gl_test_window(), nullptr);
    // The tail is cut off by length, which relies on the log only growing between the two reads.
    std::string before = gl_test_read_log();
    glx_init_extensions();
    std::string logged = gl_test_read_log().substr(before.size());

    EXPECT_STREQ(gl_caps.renderer, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // The expectations below are tied to Mesa's software renderer, so another driver stops
    // matching here first.
    EXPECT_NE(std::string(gl_caps.renderer).find("llvmpipe"), std::string::npos) << gl_caps.renderer;
    EXPECT_STRNE(gl_caps.version, "NULL");
    EXPECT_STRNE(gl_caps.vendor, "NULL");
    EXPECT_EQ(gl_caps.has_multitexture, 1);
    EXPECT_EQ(gl_caps.has_framebuffer_object, 1);
    EXPECT_EQ(gl_caps.has_vertex_shader, 1);
    EXPECT_EQ(gl_caps.has_fragment_shader, 1);
    EXPECT_EQ(gl_caps.has_generate_mipmap, 1);

    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // At least two units are needed because unit 1 is selected below. It also keeps the driver's
    // count apart from the fallback value of 1.
    EXPECT_GE(units, 2);
    EXPECT_EQ(gl_caps.texture_units, units);
    std::string line = std::to_string(units) + " texture units\n";
    EXPECT_EQ(glx_log_count(logged, line), 1) << gl_test_log_path();

    // Every entry point the game calls is there on this driver.
    const char* used[] = {
        "glActiveTextureARB",
        "glClientActiveTextureARB",
        "glMultiTexCoord3fvARB",
        "glGenFramebuffersEXT",
        "glBindFramebufferEXT",
        "glFramebufferTexture2DEXT",
        "glCheckFramebufferStatusEXT",
        "glDeleteFramebuffersEXT",
        "glGenerateMipmapEXT",
        "glCreateShaderObjectARB",
        "glShaderSourceARB",
        "glCompileShaderARB",
        "glCreateProgramObjectARB",
        "glAttachObjectARB",
        "glLinkProgramARB",
        "glGetObjectParameterivARB",
        "glGetInfoLogARB",
        "glDetachObjectARB",
        "glDeleteObjectARB",
        "glUseProgramObjectARB",
        "glGetUniformLocationARB",
        "glUniform1iARB",
        "glUniformMatrix3fvARB",
    };
    for (const char* name : used) {
        // Stays -1 when the name is not in the table, and the assertion then ends the test before
        // -1 is used as an index.
        int found = -1;
        for (int i = 0; i < glx_proc_count(); i++)
            if (std::strcmp(glx_proc_name(i), name) == 0) found = i;
        ASSERT_GE(found, 0) << name;
        EXPECT_NE(glx_proc_pointer(found), nullptr) << name;
    }
    EXPECT_NE(reinterpret_cast<void*>(gl_procs.glActiveTextureARB), nullptr);

    // The fetched call works: select unit 1 and read it back.
    gl_procs.glActiveTextureARB(GL_TEXTURE1_ARB);
    // Zero is not a texture unit enum, so a query that writes nothing cannot pass.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE1_ARB);
    // Unit 0 is the GL default; later tests in this process share the context.
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
}

// Spaces added at both ends let the first and last words match too, and longer words with the same
// start stay. Removing A from "A B A" goes from " A B A " to " B A " to " B ".
static std::string glx_without(const char* extensions, const char* name)
{
    std::string all = std::string(" ") + extensions + " ";
    std::string word = std::string(" ") + name + " ";
    for (size_t at; (at = all.find(word)) != std::string::npos;)
        all = all.substr(0, at).append(" ").append(all, at + word.size(), std::string::npos);
    return all;
}

TEST(GlxContext, EachFlagForcedOff)
{
    ASSERT_NE(gl_test_window(), nullptr);
    const char* real = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(real, nullptr);
    struct flag_case {
        const char* name;
        // Points into the global block, so each init shows through it without another lookup.
        int32_t* flag;
    } cases[] = {
        {"GL_ARB_multitexture", &gl_caps.has_multitexture},
        {"GL_EXT_framebuffer_object", &gl_caps.has_framebuffer_object},
        {"GL_ARB_vertex_shader", &gl_caps.has_vertex_shader},
        {"GL_ARB_fragment_shader", &gl_caps.has_fragment_shader},
        {"GL_SGIS_generate_mipmap", &gl_caps.has_generate_mipmap},
    };
    for (const flag_case& off : cases) {
        std::string cut = glx_without(real, off.name);
        std::string before = gl_test_read_log();
        // The version stays at 1.4 in each round, so a flag that drops does so because its word
        // was cut from the list.
        glx_init_from_strings("v", "r", "1.4", cut.c_str());
        std::string logged = gl_test_read_log().substr(before.size());
        EXPECT_EQ(*off.flag, 0) << off.name;
        for (const flag_case& other : cases) {
            if (other.flag != off.flag) {
                EXPECT_EQ(*other.flag, 1) << other.name << " with " << off.name << " off";
            }
        }
        // Both checks below are two-way: a single unit and a missing log line must occur in the
        // multitexture round and in no other.
        bool multitexture_off = off.flag == &gl_caps.has_multitexture;
        EXPECT_EQ(gl_caps.texture_units == 1, multitexture_off) << off.name;
        EXPECT_EQ(logged.find("texture units") == std::string::npos, multitexture_off) << off.name;
        // The loader still hands out the pointers; only the flag says whether to use them.
        EXPECT_NE(reinterpret_cast<void*>(gl_procs.glActiveTextureARB), nullptr) << off.name;
    }
    // The last round leaves made-up vendor and renderer names and the mipmap flag off, so the
    // block is filled from the driver again.
    glx_init_extensions();
}
