// The GLSL programs of models, statues and bikes, written against the GLSL 1.10 built-ins so that
// the callers set light 0, the material and the fog exactly as for fixed-function drawing.
#include "services/glx_shaders.h"

#include <string>
#include <vector>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/glx.h"

// ---- shared pieces ----
#define LIT_VARYINGS                                                                                                   \
    "varying vec3 normal;\n"                                                                                           \
    "varying vec3 light;\n"                                                                                            \
    "varying vec3 viewer;\n"                                                                                           \
    "varying vec4 diffuse;\n"                                                                                          \
    "varying vec4 ambient;\n"

// Everything is in eye space. The light position is normalised without subtracting the vertex, so
// light 0 acts as a directional light with the same direction at each vertex. viewer runs from the
// eye to the surface, which is the incident direction that reflect() expects in the fragment
// stage. Only ambient carries the alpha used later, so it is capped at 1.0 here.
#define LIT_VERTEX_BODY                                                                                                \
    "    normal = normalize(gl_NormalMatrix * gl_Normal);\n"                                                           \
    "    light = normalize(gl_LightSource[0].position.xyz);\n"                                                         \
    "    vec4 v = gl_ModelViewMatrix * gl_Vertex;\n"                                                                   \
    "    viewer = v.xyz / v.w;\n"                                                                                      \
    "    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"                                            \
    "    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient\n"                                             \
    "            + gl_LightModel.ambient * gl_FrontMaterial.ambient;\n"                                                \
    "    ambient.a = min(ambient.a, 1.0);\n"                                                                           \
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"                                                                        \
    "    gl_Position = ftransform();\n"

// Normal from the normal map in the frame of the interpolated normal and tangent.
#define NORMAL_MAP_FUNCTION                                                                                            \
    "vec3 mapped_normal(vec3 n, vec3 tan) {\n"                                                                         \
    "    vec3 t = normalize(tan - n * dot(n, tan));\n"                                                                 \
    "    vec3 b = cross(n, t);\n"                                                                                      \
    "    vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0;\n"                                               \
    "    return normalize(t * m.x + b * m.y + n * m.z);\n"                                                             \
    "}\n"

// Light, texture, then specular and exponential fog; the specular term is given by the caller.
#define LIT_FRAGMENT_HEAD                                                                                              \
    "    float ndl = dot(n, light);\n"                                                                                 \
    "    float rdl = max(dot(reflect(normalize(viewer), n), light), 0.0);\n"                                           \
    "    if (ndl < 0.0) { ndl = 0.0; rdl = 0.0; }\n"                                                                   \
    "    vec4 colour = ambient;\n"                                                                                     \
    "    colour.rgb += diffuse.rgb * ndl;\n"                                                                           \
    "    colour *= texture2D(tex, gl_TexCoord[0].st);\n"

// gl_FragCoord.w holds 1 / clip w, so the division turns window depth into a value that grows with
// distance from the eye. exp2 of x * 1.4427 equals exp(x), so f is exp(-density * z): 1 at no
// distance, about 0.37 where density * z is 1. Fog mixes only rgb and leaves alpha alone. It must
// come last, since it writes gl_FragColor from the finished colour.
#define FOG_TAIL                                                                                                       \
    "    float z = gl_FragCoord.z / gl_FragCoord.w;\n"                                                                 \
    "    float f = clamp(exp2(z * gl_Fog.density * -1.4426950408889634), 0.0, 1.0);\n"                                 \
    "    colour.rgb = gl_Fog.color.rgb * (1.0 - f) + colour.rgb * f;\n"                                                \
    "    gl_FragColor = colour;\n"

// Direction to the polar environment map: up at the centre, horizontal at radius 0.25.
#define ENV_LOOKUP_FUNCTION                                                                                            \
    "vec2 env_coords(vec3 d) {\n"                                                                                      \
    "    float h = length(d.xz);\n"                                                                                    \
    "    vec2 across = h > 0.0 ? d.xz / h : vec2(1.0, 0.0);\n"                                                         \
    "    return across * (acos(clamp(d.y, -1.0, 1.0)) * 0.15915494309189535) + 0.5;\n"                                 \
    "}\n"

// Also fits only fragment stages that declare the same LIT_VARYINGS, because linking matches
// varyings by name and type.
static const char lit_vertex[] = LIT_VARYINGS "void main() {\n" LIT_VERTEX_BODY "}\n";

// LIT_FRAGMENT_HEAD reads a variable n that must be declared before it, here the interpolated
// normal made unit length again. A surface turned away from the light gets ndl and rdl of 0. The
// specular term is added after the texture multiplication, so highlights are not tinted by the
// texture.
static const char lit_fragment[] = "uniform sampler2D tex;\n" LIT_VARYINGS "void main() {\n"
                                   "    vec3 n = normalize(normal);\n" LIT_FRAGMENT_HEAD
                                   "    colour.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb\n"
                                   "                * pow(rdl, gl_FrontMaterial.shininess);\n" FOG_TAIL "}\n";

// No light is computed here: the current colour passes through and later scales the reflection. No
// texture coordinate is written either, since the fragment stage derives its own from the
// reflected direction.
static const char env_vertex[] = "varying vec3 normal;\n"
                                 "varying vec3 viewer;\n"
                                 "varying vec4 colour;\n"
                                 "void main() {\n"
                                 "    normal = normalize(gl_NormalMatrix * gl_Normal);\n"
                                 "    vec4 v = gl_ModelViewMatrix * gl_Vertex;\n"
                                 "    viewer = v.xyz / v.w;\n"
                                 "    colour = gl_Color;\n"
                                 "    gl_Position = ftransform();\n"
                                 "}\n";

static const char env_fragment[] = "uniform sampler2D tex;\n"
                                   "uniform mat3 envmat;\n"
                                   "varying vec3 normal;\n"
                                   "varying vec3 viewer;\n"
                                   "varying vec4 colour;\n" ENV_LOOKUP_FUNCTION "void main() {\n"
                                   "    vec3 d = normalize(envmat * reflect(viewer, normalize(normal)));\n"
                                   "    gl_FragColor = texture2D(tex, env_coords(d)) * colour;\n"
                                   "}\n";

// The tangent arrives in texture coordinate set 1 and goes through the same matrix as the normal,
// so both reach the fragment stage in one frame.
static const char norm_lit_vertex[] =
    LIT_VARYINGS "varying vec3 tangent;\n"
                 "void main() {\n" LIT_VERTEX_BODY "    tangent = normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);\n"
                 "}\n";

// Differs from lit_fragment only in where n comes from. mapped_normal first removes the part of
// the tangent along n, because interpolation can leave the two no longer perpendicular. A texel of
// (0.5, 0.5, 1.0) unpacks to (0, 0, 1) and returns n unchanged.
static const char norm_lit_fragment[] =
    "uniform sampler2D tex;\n"
    "uniform sampler2D nmap;\n" LIT_VARYINGS "varying vec3 tangent;\n" NORMAL_MAP_FUNCTION "void main() {\n"
    "    vec3 n = mapped_normal(normalize(normal), tangent);\n" LIT_FRAGMENT_HEAD
    "    colour.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb\n"
    "                * pow(rdl, gl_FrontMaterial.shininess);\n" FOG_TAIL "}\n";

// Texture coordinate 0 is passed on for the normal map alone; the environment texture is addressed
// by direction.
static const char norm_env_vertex[] = "varying vec3 normal;\n"
                                      "varying vec3 tangent;\n"
                                      "varying vec3 viewer;\n"
                                      "varying vec4 colour;\n"
                                      "void main() {\n"
                                      "    normal = normalize(gl_NormalMatrix * gl_Normal);\n"
                                      "    tangent = normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);\n"
                                      "    vec4 v = gl_ModelViewMatrix * gl_Vertex;\n"
                                      "    viewer = v.xyz;\n"
                                      "    colour = gl_Color;\n"
                                      "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                                      "    gl_Position = ftransform();\n"
                                      "}\n";

// Both shared functions must precede main, and nmap must be declared before NORMAL_MAP_FUNCTION,
// which reads it.
static const char norm_env_fragment[] =
    "uniform sampler2D tex;\n"
    "uniform sampler2D nmap;\n"
    "uniform mat3 envmat;\n"
    "varying vec3 normal;\n"
    "varying vec3 tangent;\n"
    "varying vec3 viewer;\n"
    "varying vec4 colour;\n" NORMAL_MAP_FUNCTION ENV_LOOKUP_FUNCTION "void main() {\n"
    "    vec3 n = mapped_normal(normalize(normal), tangent);\n"
    "    vec3 d = normalize(envmat * reflect(viewer, n));\n"
    "    gl_FragColor = texture2D(tex, env_coords(d)) * colour;\n"
    "}\n";

// The specular map gives colour in rgb and the exponent in alpha. Alpha 0 gives 0.125, so the
// exponent stays above zero and pow(0, 0), which GLSL leaves undefined, cannot occur. Alpha 254 of
// 255 gives about 127.62 and is used as it is; alpha 255 gives 128.125, passes the 127.875 limit
// and selects the material's own shininess.
static const char norm_spec_lit_fragment[] =
    "uniform sampler2D tex;\n"
    "uniform sampler2D nmap;\n"
    "uniform sampler2D smap;\n" LIT_VARYINGS "varying vec3 tangent;\n" NORMAL_MAP_FUNCTION "void main() {\n"
    "    vec3 n = mapped_normal(normalize(normal), tangent);\n" LIT_FRAGMENT_HEAD
    "    vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"
    "    float e = s.a * 128.0 + 0.125;\n"
    "    if (e >= 127.875) e = gl_FrontMaterial.shininess;\n"
    "    colour.rgb += s.rgb * gl_LightSource[0].specular.rgb * pow(rdl, e);\n" FOG_TAIL "}\n";

// Entry i is built into slot i + 1, so the order must follow the GLX_ constants. The last two lit
// programs with normal maps share one vertex source, but each slot compiles its own shader object
// from it.
const glx_program_source glx_program_sources[5] = {
    {"lit", lit_vertex, lit_fragment},
    {"env", env_vertex, env_fragment},
    {"norm_lit", norm_lit_vertex, norm_lit_fragment},
    {"norm_env", norm_env_vertex, norm_env_fragment},
    {"norm_spec_lit", norm_lit_vertex, norm_spec_lit_fragment},
};

// The driver's log for an object, logged with its label whenever it is not empty.
static void log_info(GLhandleARB object, const char* label, const char* name)
{
    GLint length = 0;
    gl_procs.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The reported length counts the terminating zero, so 1 means an empty log.
    if (length <= 1) return;
    std::vector<GLcharARB> text(size_t(length) + 1, 0);
    GLsizei written = 0;
    gl_procs.glGetInfoLogARB(object, length, &written, text.data());
    if (written <= 0 || text[0] == 0) return;
    vexa_log("%s for %s:\n%s\n", label, name, text.data());
}

// The log is written before the status is checked, so warnings from a successful compile are
// reported as well as errors.
static bool compile(GLhandleARB shader, const char* source, const char* label, const char* name)
{
    const GLcharARB* text = source;
    // A null length array tells GL that the source string ends at its zero byte.
    gl_procs.glShaderSourceARB(shader, 1, &text, nullptr);
    gl_procs.glCompileShaderARB(shader);
    log_info(shader, label, name);
    GLint ok = 0;
    gl_procs.glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    return ok != 0;
}

// Walks the handles in gl_caps and skips those that are 0, so it also copes with a half-built set.
// The handle fields keep their old values afterwards; glx_init_shaders_from zeroes them after a
// failed build.
void glx_delete_programs()
{
    for (int slot = 0; slot < GLX_PROGRAM_SLOTS; slot++) {
        GLhandleARB program = gl_caps.programs[slot];
        GLhandleARB vs = gl_caps.vertex_shaders[slot], fs = gl_caps.fragment_shaders[slot];
        if (program) {
            // GL only marks a shader for deletion while it is attached to a program, so detaching
            // first lets the deletes below take effect at once.
            if (vs) gl_procs.glDetachObjectARB(program, vs);
            if (fs) gl_procs.glDetachObjectARB(program, fs);
        }
        if (vs) gl_procs.glDeleteObjectARB(vs);
        if (fs) gl_procs.glDeleteObjectARB(fs);
        if (program) gl_procs.glDeleteObjectARB(program);
    }
}

// The handles are stored through the pointers as soon as each object exists. On failure
// glx_delete_programs finds objects through gl_caps, so the pointers must refer to its slots for
// this program's own objects to be removed.
int glx_build_program(uint32_t* program, uint32_t* vertex_shader, uint32_t* fragment_shader, const char* vertex_source,
                      const char* fragment_source, const char* name)
{
    *vertex_shader = gl_procs.glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    *fragment_shader = gl_procs.glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    // When the vertex shader fails, the fragment shader is never compiled, but its object already
    // exists and is deleted with the rest.
    if (!compile(*vertex_shader, vertex_source, "vertex shader status", name) ||
        !compile(*fragment_shader, fragment_source, "fragment shader status", name)) {
        glx_delete_programs();
        return 0;
    }
    *program = gl_procs.glCreateProgramObjectARB();
    gl_procs.glAttachObjectARB(*program, *vertex_shader);
    gl_procs.glAttachObjectARB(*program, *fragment_shader);
    gl_procs.glLinkProgramARB(*program);
    log_info(*program, "link status", name);
    GLint ok = 0;
    gl_procs.glGetObjectParameterivARB(*program, GL_OBJECT_LINK_STATUS_ARB, &ok);
    if (!ok) {
        glx_delete_programs();
        return 0;
    }
    return 1;
}

// Uniform locations belong to one linked program, so they are forgotten together with the handles;
// -1 makes glx_set_envmat look them up again.
static void clear_handles()
{
    for (int slot = 0; slot < GLX_PROGRAM_SLOTS; slot++)
        gl_caps.programs[slot] = gl_caps.vertex_shaders[slot] = gl_caps.fragment_shaders[slot] = 0;
    gl_caps.envmat_locations[0] = gl_caps.envmat_locations[1] = -1;
}

void glx_use_program(int32_t slot)
{
    // current_program mirrors the GL binding. Code that binds a program directly must keep it in
    // step, or this test would skip a bind that is needed.
    if (slot < 0 || slot >= GLX_PROGRAM_SLOTS || slot == gl_caps.current_program) return;
    gl_procs.glUseProgramObjectARB(slot == 0 ? 0 : gl_caps.programs[slot]);
    gl_caps.current_program = slot;
    gl_caps.program_changes++;
    render_stats.shader_changes++; // the frame's counter the HUD shows beside the others
}

int glx_init_shaders_from(const glx_program_source sources[5])
{
    if (!gl_caps.has_vertex_shader || !gl_caps.has_fragment_shader) {
        // The fragment-shader flag means "programs in use": without a vertex stage there are none.
        gl_caps.has_vertex_shader = 0;
        gl_caps.has_fragment_shader = 0;
        return 0;
    }
    // Handles start at 0 so that a failure part way through deletes only objects created by this
    // run.
    clear_handles();
    for (int i = 0; i < 5; i++) {
        int slot = i + 1;
        if (!glx_build_program(&gl_caps.programs[slot], &gl_caps.vertex_shaders[slot], &gl_caps.fragment_shaders[slot],
                               sources[i].vertex, sources[i].fragment, sources[i].name)) {
            // Drawing with a missing program would show nothing: fall back to fixed function.
            clear_handles();
            gl_caps.has_vertex_shader = 0;
            gl_caps.has_fragment_shader = 0;
            vexa_log("Shader programs disabled: %s did not build\n", sources[i].name);
            return 0;
        }
    }
    // glUniform1iARB acts on the bound program, so each one is made current first. The values stay
    // with the program, so drawing code need not repeat them. tex is not set because samplers
    // start at unit 0 after linking. A location is negative when the linked program has no such
    // active uniform.
    for (int slot = GLX_NORM_LIT; slot <= GLX_NORM_SPEC_LIT; slot++) {
        glx_use_program(slot);
        GLint nmap = gl_procs.glGetUniformLocationARB(gl_caps.programs[slot], "nmap");
        if (nmap >= 0) gl_procs.glUniform1iARB(nmap, 1);
        if (slot == GLX_NORM_SPEC_LIT) {
            GLint smap = gl_procs.glGetUniformLocationARB(gl_caps.programs[slot], "smap");
            if (smap >= 0) gl_procs.glUniform1iARB(smap, 2);
        }
    }
    glx_use_program(GLX_FIXED);
    return 1;
}

int glx_init_shaders() { return glx_init_shaders_from(glx_program_sources); }

// Binds each reflection program in turn, so a caller that had another program current must select
// it again afterwards.
void glx_set_envmat(const float rows[3][3])
{
    if (!gl_caps.has_fragment_shader) return;
    GLfloat columns[9];
    // GL takes matrices column by column and the upload below asks for no transposition, so the
    // rows are rearranged here: rows[0][2] lands in columns[6].
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) columns[c * 3 + r] = rows[r][c];
    // The position in this list is also the index into envmat_locations.
    const int32_t slots[2] = {GLX_ENV, GLX_NORM_ENV};
    for (int i = 0; i < 2; i++) {
        glx_use_program(slots[i]);
        // The lookup is made once per program and kept. If the uniform is not found the location
        // stays -1, which GL ignores on upload, and the next call asks again.
        if (gl_caps.envmat_locations[i] == -1)
            gl_caps.envmat_locations[i] = gl_procs.glGetUniformLocationARB(gl_caps.programs[slots[i]], "envmat");
        gl_procs.glUniformMatrix3fvARB(gl_caps.envmat_locations[i], 1, GL_FALSE, columns);
    }
    glx_use_program(GLX_FIXED);
}

uint32_t glx_program_handle(int32_t slot) { return slot >= 1 && slot < GLX_PROGRAM_SLOTS ? gl_caps.programs[slot] : 0; }
