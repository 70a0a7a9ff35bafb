// glx_: what the GL driver offers, recorded once after the context exists, and the extension
// entry points fetched at run time. Drawing code tests a flag of gl_caps before it touches an
// extension: the loader may hand out a pointer for a name the driver does not implement.
#pragma once
#include <cstdint>
#include <GL/gl.h>
#include <GL/glext.h>

// Holds the shared record of what the GL context can do and the list of extension functions the
// renderer may call. One set of name lists has two uses: expanded here it gives the typed fields
// of gl_procs, and expanded in the source it gives the lookup table, so a function is added in a
// single place. The init calls fill both globals; after that, drawing code reads gl_caps to decide
// and calls through gl_procs. Shader handles and the program counter live in the same block, but
// the init calls do not write them. The slot count sizes the three shader arrays.
enum { GLX_PROGRAM_SLOTS = 6 };

// gl_caps is the shared instance. Its starting values are given by position, so adding or moving a
// field here means changing that initialiser too; many neighbours have the same type, and a slip
// would still compile. The has_ flags hold 0 or 1 after init, and running init again sets them
// from the extension string, undoing any flag cleared since.
struct gl_capabilities {
    // The four strings stand in the reverse order of the glx_init_from_strings parameters and
    // share one type, so the compiler would not notice a swapped assignment. Init never leaves
    // them null, so they can be printed directly.
    const char* extensions;         // GL_EXTENSIONS, or "NULL" when the driver gives none
    // Kept as text and not parsed by init. Support rests on the extension string alone: a driver
    // that reports 2.0 but does not list GL_ARB_fragment_shader still gets has_fragment_shader 0.
    const char* version;            // GL_VERSION, or "NULL"
    // Recorded as text; no flag or limit set by init depends on it or on vendor.
    const char* renderer;           // GL_RENDERER, or "NULL"
    const char* vendor;             // GL_VENDOR, or "NULL"
    // Starts at 0, and init leaves it alone. Being a running count, a value read in mid-frame
    // covers only the switches since the last reset.
    int32_t program_changes;        // program switches; the scene renderer resets it per frame
    // Decides whether init asks for the unit count at all. At 0 the query is skipped, because
    // GL_MAX_TEXTURE_UNITS_ARB belongs to this extension and a driver without it would raise a GL
    // error.
    int32_t has_multitexture;       // GL_ARB_multitexture
    // Guards the glVertexAttrib family. Code that clears it must run after init, which would
    // otherwise set it again from the extension string. Clearing it leaves the pointers in
    // gl_procs as they were, so a non-null pointer says nothing about this switch.
    int32_t has_vertex_shader;      // GL_ARB_vertex_shader; start-up clears it with shaders off
    // Set from its own extension name, independently of has_vertex_shader: a string that lists
    // only GL_ARB_fragment_shader gives 1 here and 0 there, so code that needs both stages cannot
    // infer one from the other.
    int32_t has_fragment_shader;    // GL_ARB_fragment_shader; the switch for all shader use
    // This extension works through a texture parameter and adds no functions, so the entry-point
    // lists have nothing for it. glGenerateMipmapEXT belongs to the framebuffer extension and goes
    // with has_framebuffer_object instead.
    int32_t has_generate_mipmap;    // GL_SGIS_generate_mipmap; cleared with ground mipmaps off
    // Covers framebuffers, renderbuffers and glGenerateMipmapEXT. A 1 says that the functions
    // exist, not that a given set of attachments works; glCheckFramebufferStatusEXT answers that
    // for a particular framebuffer.
    int32_t has_framebuffer_object; // GL_EXT_framebuffer_object
    // An index into the arrays below, not a GL handle. It starts at 0 and init does not change it.
    // Slot 0 is empty too until a program is stored there, so a 0 here does not prove that a
    // program is bound.
    int32_t current_program;        // shader slot in use, 0..5
    // Program object handles, all 0 at start. GL reserves 0 for no program: passing it to
    // glUseProgramObjectARB returns to the fixed-function pipeline, so an unfilled slot selects no
    // shader.
    uint32_t programs[GLX_PROGRAM_SLOTS];
    // Shader object handles, 0 at start. Deleting an object that is still attached to a program
    // only marks it; GL frees it once it is detached.
    uint32_t vertex_shaders[GLX_PROGRAM_SLOTS];
    // Each stage is a separate GL object: it is compiled by itself, attached, and then linked into
    // a program. Like the other handles, these belong to the GL context and mean nothing after it
    // is destroyed.
    uint32_t fragment_shaders[GLX_PROGRAM_SLOTS];
    // Units are numbered from 0, so with 4 here the valid selectors run from GL_TEXTURE0_ARB to
    // GL_TEXTURE0_ARB + 3. This is the fixed-function limit; fragment shaders can have a larger
    // one of their own, which init does not query.
    int32_t texture_units;       // GL_MAX_TEXTURE_UNITS_ARB with multitexture, else 1
    // -1 is also what glGetUniformLocationARB returns when a program has no active uniform of that
    // name, and GL ignores uniform calls made with it. Location 0 is valid, so zero cannot mark an
    // unknown one. Linking a program again can change its locations, and they must then be looked
    // up anew.
    int32_t envmat_locations[2]; // "envmat" in the two environment-mapping programs; -1 unknown
};
// Before init the has_ flags are 0 and texture_units is 1, so code that tests them takes the path
// without extensions and does not reach a null entry point.
extern gl_capabilities gl_caps;

// Every entry point of the extension families the renderer may use, by its GL name.
#define GLX_MULTITEXTURE_PROCS(X)                                                                                      \
    X(glActiveTextureARB, PFNGLACTIVETEXTUREARBPROC)                                                                   \
    X(glClientActiveTextureARB, PFNGLCLIENTACTIVETEXTUREARBPROC)                                                       \
    X(glMultiTexCoord1dARB, PFNGLMULTITEXCOORD1DARBPROC)                                                               \
    X(glMultiTexCoord1dvARB, PFNGLMULTITEXCOORD1DVARBPROC)                                                             \
    X(glMultiTexCoord1fARB, PFNGLMULTITEXCOORD1FARBPROC)                                                               \
    X(glMultiTexCoord1fvARB, PFNGLMULTITEXCOORD1FVARBPROC)                                                             \
    X(glMultiTexCoord1iARB, PFNGLMULTITEXCOORD1IARBPROC)                                                               \
    X(glMultiTexCoord1ivARB, PFNGLMULTITEXCOORD1IVARBPROC)                                                             \
    X(glMultiTexCoord1sARB, PFNGLMULTITEXCOORD1SARBPROC)                                                               \
    X(glMultiTexCoord1svARB, PFNGLMULTITEXCOORD1SVARBPROC)                                                             \
    X(glMultiTexCoord2dARB, PFNGLMULTITEXCOORD2DARBPROC)                                                               \
    X(glMultiTexCoord2dvARB, PFNGLMULTITEXCOORD2DVARBPROC)                                                             \
    X(glMultiTexCoord2fARB, PFNGLMULTITEXCOORD2FARBPROC)                                                               \
    X(glMultiTexCoord2fvARB, PFNGLMULTITEXCOORD2FVARBPROC)                                                             \
    X(glMultiTexCoord2iARB, PFNGLMULTITEXCOORD2IARBPROC)                                                               \
    X(glMultiTexCoord2ivARB, PFNGLMULTITEXCOORD2IVARBPROC)                                                             \
    X(glMultiTexCoord2sARB, PFNGLMULTITEXCOORD2SARBPROC)                                                               \
    X(glMultiTexCoord2svARB, PFNGLMULTITEXCOORD2SVARBPROC)                                                             \
    X(glMultiTexCoord3dARB, PFNGLMULTITEXCOORD3DARBPROC)                                                               \
    X(glMultiTexCoord3dvARB, PFNGLMULTITEXCOORD3DVARBPROC)                                                             \
    X(glMultiTexCoord3fARB, PFNGLMULTITEXCOORD3FARBPROC)                                                               \
    X(glMultiTexCoord3fvARB, PFNGLMULTITEXCOORD3FVARBPROC)                                                             \
    X(glMultiTexCoord3iARB, PFNGLMULTITEXCOORD3IARBPROC)                                                               \
    X(glMultiTexCoord3ivARB, PFNGLMULTITEXCOORD3IVARBPROC)                                                             \
    X(glMultiTexCoord3sARB, PFNGLMULTITEXCOORD3SARBPROC)                                                               \
    X(glMultiTexCoord3svARB, PFNGLMULTITEXCOORD3SVARBPROC)                                                             \
    X(glMultiTexCoord4dARB, PFNGLMULTITEXCOORD4DARBPROC)                                                               \
    X(glMultiTexCoord4dvARB, PFNGLMULTITEXCOORD4DVARBPROC)                                                             \
    X(glMultiTexCoord4fARB, PFNGLMULTITEXCOORD4FARBPROC)                                                               \
    X(glMultiTexCoord4fvARB, PFNGLMULTITEXCOORD4FVARBPROC)                                                             \
    X(glMultiTexCoord4iARB, PFNGLMULTITEXCOORD4IARBPROC)                                                               \
    X(glMultiTexCoord4ivARB, PFNGLMULTITEXCOORD4IVARBPROC)                                                             \
    X(glMultiTexCoord4sARB, PFNGLMULTITEXCOORD4SARBPROC)                                                               \
    X(glMultiTexCoord4svARB, PFNGLMULTITEXCOORD4SVARBPROC)
// X is a macro that takes a name and a function type. The list calls it once for each entry and
// puts no separator between the calls, so X must supply its own comma or semicolon. These 17 names
// take table positions 34 to 50, right after the 34 multitexture names. Each line but the last
// needs its closing backslash, or the list ends early.
#define GLX_FRAMEBUFFER_PROCS(X)                                                                                       \
    X(glIsRenderbufferEXT, PFNGLISRENDERBUFFEREXTPROC)                                                                 \
    X(glBindRenderbufferEXT, PFNGLBINDRENDERBUFFEREXTPROC)                                                             \
    X(glDeleteRenderbuffersEXT, PFNGLDELETERENDERBUFFERSEXTPROC)                                                       \
    X(glGenRenderbuffersEXT, PFNGLGENRENDERBUFFERSEXTPROC)                                                             \
    X(glRenderbufferStorageEXT, PFNGLRENDERBUFFERSTORAGEEXTPROC)                                                       \
    X(glGetRenderbufferParameterivEXT, PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC)                                         \
    X(glIsFramebufferEXT, PFNGLISFRAMEBUFFEREXTPROC)                                                                   \
    X(glBindFramebufferEXT, PFNGLBINDFRAMEBUFFEREXTPROC)                                                               \
    X(glDeleteFramebuffersEXT, PFNGLDELETEFRAMEBUFFERSEXTPROC)                                                         \
    X(glGenFramebuffersEXT, PFNGLGENFRAMEBUFFERSEXTPROC)                                                               \
    X(glCheckFramebufferStatusEXT, PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC)                                                 \
    X(glFramebufferTexture1DEXT, PFNGLFRAMEBUFFERTEXTURE1DEXTPROC)                                                     \
    X(glFramebufferTexture2DEXT, PFNGLFRAMEBUFFERTEXTURE2DEXTPROC)                                                     \
    X(glFramebufferTexture3DEXT, PFNGLFRAMEBUFFERTEXTURE3DEXTPROC)                                                     \
    X(glFramebufferRenderbufferEXT, PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC)                                               \
    X(glGetFramebufferAttachmentParameterivEXT, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC)                       \
    X(glGenerateMipmapEXT, PFNGLGENERATEMIPMAPEXTPROC)
// These 39 functions take positions 51 to 89 and serve both shader stages. They come from
// GL_ARB_shader_objects, which has no flag in gl_caps; the fragment and vertex flags stand for it,
// since both of those extensions build on it. Compile and link calls return no result: success is
// read with glGetObjectParameterivARB and the message text with glGetInfoLogARB. The glUniform
// calls that set values act on the program in use, so that program must be selected first.
#define GLX_SHADER_OBJECT_PROCS(X)                                                                                     \
    X(glDeleteObjectARB, PFNGLDELETEOBJECTARBPROC)                                                                     \
    X(glGetHandleARB, PFNGLGETHANDLEARBPROC)                                                                           \
    X(glDetachObjectARB, PFNGLDETACHOBJECTARBPROC)                                                                     \
    X(glCreateShaderObjectARB, PFNGLCREATESHADEROBJECTARBPROC)                                                         \
    X(glShaderSourceARB, PFNGLSHADERSOURCEARBPROC)                                                                     \
    X(glCompileShaderARB, PFNGLCOMPILESHADERARBPROC)                                                                   \
    X(glCreateProgramObjectARB, PFNGLCREATEPROGRAMOBJECTARBPROC)                                                       \
    X(glAttachObjectARB, PFNGLATTACHOBJECTARBPROC)                                                                     \
    X(glLinkProgramARB, PFNGLLINKPROGRAMARBPROC)                                                                       \
    X(glUseProgramObjectARB, PFNGLUSEPROGRAMOBJECTARBPROC)                                                             \
    X(glValidateProgramARB, PFNGLVALIDATEPROGRAMARBPROC)                                                               \
    X(glUniform1fARB, PFNGLUNIFORM1FARBPROC)                                                                           \
    X(glUniform2fARB, PFNGLUNIFORM2FARBPROC)                                                                           \
    X(glUniform3fARB, PFNGLUNIFORM3FARBPROC)                                                                           \
    X(glUniform4fARB, PFNGLUNIFORM4FARBPROC)                                                                           \
    X(glUniform1iARB, PFNGLUNIFORM1IARBPROC)                                                                           \
    X(glUniform2iARB, PFNGLUNIFORM2IARBPROC)                                                                           \
    X(glUniform3iARB, PFNGLUNIFORM3IARBPROC)                                                                           \
    X(glUniform4iARB, PFNGLUNIFORM4IARBPROC)                                                                           \
    X(glUniform1fvARB, PFNGLUNIFORM1FVARBPROC)                                                                         \
    X(glUniform2fvARB, PFNGLUNIFORM2FVARBPROC)                                                                         \
    X(glUniform3fvARB, PFNGLUNIFORM3FVARBPROC)                                                                         \
    X(glUniform4fvARB, PFNGLUNIFORM4FVARBPROC)                                                                         \
    X(glUniform1ivARB, PFNGLUNIFORM1IVARBPROC)                                                                         \
    X(glUniform2ivARB, PFNGLUNIFORM2IVARBPROC)                                                                         \
    X(glUniform3ivARB, PFNGLUNIFORM3IVARBPROC)                                                                         \
    X(glUniform4ivARB, PFNGLUNIFORM4IVARBPROC)                                                                         \
    X(glUniformMatrix2fvARB, PFNGLUNIFORMMATRIX2FVARBPROC)                                                             \
    X(glUniformMatrix3fvARB, PFNGLUNIFORMMATRIX3FVARBPROC)                                                             \
    X(glUniformMatrix4fvARB, PFNGLUNIFORMMATRIX4FVARBPROC)                                                             \
    X(glGetObjectParameterfvARB, PFNGLGETOBJECTPARAMETERFVARBPROC)                                                     \
    X(glGetObjectParameterivARB, PFNGLGETOBJECTPARAMETERIVARBPROC)                                                     \
    X(glGetInfoLogARB, PFNGLGETINFOLOGARBPROC)                                                                         \
    X(glGetAttachedObjectsARB, PFNGLGETATTACHEDOBJECTSARBPROC)                                                         \
    X(glGetUniformLocationARB, PFNGLGETUNIFORMLOCATIONARBPROC)                                                         \
    X(glGetActiveUniformARB, PFNGLGETACTIVEUNIFORMARBPROC)                                                             \
    X(glGetUniformfvARB, PFNGLGETUNIFORMFVARBPROC)                                                                     \
    X(glGetUniformivARB, PFNGLGETUNIFORMIVARBPROC)                                                                     \
    X(glGetShaderSourceARB, PFNGLGETSHADERSOURCEARBPROC)
// These 46 functions take positions 90 to 135. The N in a name such as glVertexAttrib4NubARB marks
// integers scaled to fractions: an unsigned byte of 255 arrives as 1.0, while
// glVertexAttrib4ubvARB passes it as 255.0. A location given with glBindAttribLocationARB takes
// effect at the next link, so binding after linking changes nothing until the program is linked
// again.
#define GLX_VERTEX_SHADER_PROCS(X)                                                                                     \
    X(glVertexAttrib1dARB, PFNGLVERTEXATTRIB1DARBPROC)                                                                 \
    X(glVertexAttrib1dvARB, PFNGLVERTEXATTRIB1DVARBPROC)                                                               \
    X(glVertexAttrib1fARB, PFNGLVERTEXATTRIB1FARBPROC)                                                                 \
    X(glVertexAttrib1fvARB, PFNGLVERTEXATTRIB1FVARBPROC)                                                               \
    X(glVertexAttrib1sARB, PFNGLVERTEXATTRIB1SARBPROC)                                                                 \
    X(glVertexAttrib1svARB, PFNGLVERTEXATTRIB1SVARBPROC)                                                               \
    X(glVertexAttrib2dARB, PFNGLVERTEXATTRIB2DARBPROC)                                                                 \
    X(glVertexAttrib2dvARB, PFNGLVERTEXATTRIB2DVARBPROC)                                                               \
    X(glVertexAttrib2fARB, PFNGLVERTEXATTRIB2FARBPROC)                                                                 \
    X(glVertexAttrib2fvARB, PFNGLVERTEXATTRIB2FVARBPROC)                                                               \
    X(glVertexAttrib2sARB, PFNGLVERTEXATTRIB2SARBPROC)                                                                 \
    X(glVertexAttrib2svARB, PFNGLVERTEXATTRIB2SVARBPROC)                                                               \
    X(glVertexAttrib3dARB, PFNGLVERTEXATTRIB3DARBPROC)                                                                 \
    X(glVertexAttrib3dvARB, PFNGLVERTEXATTRIB3DVARBPROC)                                                               \
    X(glVertexAttrib3fARB, PFNGLVERTEXATTRIB3FARBPROC)                                                                 \
    X(glVertexAttrib3fvARB, PFNGLVERTEXATTRIB3FVARBPROC)                                                               \
    X(glVertexAttrib3sARB, PFNGLVERTEXATTRIB3SARBPROC)                                                                 \
    X(glVertexAttrib3svARB, PFNGLVERTEXATTRIB3SVARBPROC)                                                               \
    X(glVertexAttrib4NbvARB, PFNGLVERTEXATTRIB4NBVARBPROC)                                                             \
    X(glVertexAttrib4NivARB, PFNGLVERTEXATTRIB4NIVARBPROC)                                                             \
    X(glVertexAttrib4NsvARB, PFNGLVERTEXATTRIB4NSVARBPROC)                                                             \
    X(glVertexAttrib4NubARB, PFNGLVERTEXATTRIB4NUBARBPROC)                                                             \
    X(glVertexAttrib4NubvARB, PFNGLVERTEXATTRIB4NUBVARBPROC)                                                           \
    X(glVertexAttrib4NuivARB, PFNGLVERTEXATTRIB4NUIVARBPROC)                                                           \
    X(glVertexAttrib4NusvARB, PFNGLVERTEXATTRIB4NUSVARBPROC)                                                           \
    X(glVertexAttrib4bvARB, PFNGLVERTEXATTRIB4BVARBPROC)                                                               \
    X(glVertexAttrib4dARB, PFNGLVERTEXATTRIB4DARBPROC)                                                                 \
    X(glVertexAttrib4dvARB, PFNGLVERTEXATTRIB4DVARBPROC)                                                               \
    X(glVertexAttrib4fARB, PFNGLVERTEXATTRIB4FARBPROC)                                                                 \
    X(glVertexAttrib4fvARB, PFNGLVERTEXATTRIB4FVARBPROC)                                                               \
    X(glVertexAttrib4ivARB, PFNGLVERTEXATTRIB4IVARBPROC)                                                               \
    X(glVertexAttrib4sARB, PFNGLVERTEXATTRIB4SARBPROC)                                                                 \
    X(glVertexAttrib4svARB, PFNGLVERTEXATTRIB4SVARBPROC)                                                               \
    X(glVertexAttrib4ubvARB, PFNGLVERTEXATTRIB4UBVARBPROC)                                                             \
    X(glVertexAttrib4uivARB, PFNGLVERTEXATTRIB4UIVARBPROC)                                                             \
    X(glVertexAttrib4usvARB, PFNGLVERTEXATTRIB4USVARBPROC)                                                             \
    X(glVertexAttribPointerARB, PFNGLVERTEXATTRIBPOINTERARBPROC)                                                       \
    X(glEnableVertexAttribArrayARB, PFNGLENABLEVERTEXATTRIBARRAYARBPROC)                                               \
    X(glDisableVertexAttribArrayARB, PFNGLDISABLEVERTEXATTRIBARRAYARBPROC)                                             \
    X(glGetVertexAttribdvARB, PFNGLGETVERTEXATTRIBDVARBPROC)                                                           \
    X(glGetVertexAttribfvARB, PFNGLGETVERTEXATTRIBFVARBPROC)                                                           \
    X(glGetVertexAttribivARB, PFNGLGETVERTEXATTRIBIVARBPROC)                                                           \
    X(glGetVertexAttribPointervARB, PFNGLGETVERTEXATTRIBPOINTERVARBPROC)                                               \
    X(glBindAttribLocationARB, PFNGLBINDATTRIBLOCATIONARBPROC)                                                         \
    X(glGetActiveAttribARB, PFNGLGETACTIVEATTRIBARBPROC)                                                               \
    X(glGetAttribLocationARB, PFNGLGETATTRIBLOCATIONARBPROC)

// Joins the families into 34 + 17 + 39 + 46 = 136 names. The struct fields and the lookup table
// both expand this list, so their order and number agree by construction. A new family must be
// named here as well, or its functions get neither a field nor a lookup. A name listed twice would
// declare one field twice and fail to compile. The order also sets the index that glx_proc_name
// takes, so inserting a name shifts those after it.
#define GLX_ALL_PROCS(X)                                                                                               \
    GLX_MULTITEXTURE_PROCS(X) GLX_FRAMEBUFFER_PROCS(X) GLX_SHADER_OBJECT_PROCS(X) GLX_VERTEX_SHADER_PROCS(X)

// One typed pointer for each listed name, so the compiler checks the arguments of a call made
// through it. The fields have no initialisers of their own; gl_procs gets its nulls from its
// definition.
struct gl_proc_table {
// The type argument carries the calling convention as well as the parameters, so it has to match
// the name beside it. A wrong type would still compile, because the lookup table ignores this
// argument and stores through an untyped slot.
#define GLX_PROC_FIELD(name, type) type name;
    // The first entry expands to a field glActiveTextureARB of type PFNGLACTIVETEXTUREARBPROC, and
    // the function is then called as gl_procs.glActiveTextureARB(GL_TEXTURE1_ARB).
    GLX_ALL_PROCS(GLX_PROC_FIELD)
#undef GLX_PROC_FIELD
};
// Zeroed at start and filled as the last step of init, so a call made through it earlier would go
// through a null pointer. Windows ties such pointers to the context they were fetched under, so a
// newly created context calls for a new fetch.
extern gl_proc_table gl_procs; // null where the loader knows no such name

// Fills gl_caps and gl_procs from the current context; logs the texture-unit count.
// Call once, with the GL context current, before any texture or shader is made.
void glx_init_extensions();

// The same from given strings (null stands for a string the driver does not give). Reads the
// texture-unit count from the current context only when multitexture is present.
void glx_init_from_strings(const char* vendor, const char* renderer, const char* version, const char* extensions);

// 1 when name occurs in extensions as a whole space-separated word; 0 otherwise, always 0 for
// a null string or a name that contains a space (or is empty).
int glx_has_extension(const char* extensions, const char* name);

// Entry points in gl_procs, for tests and diagnostics.
int glx_proc_count();                 // how many entry points the table holds
// Valid indexes run from 0 to glx_proc_count() - 1, here 0 to 135, in list order: 0 gives
// glActiveTextureARB and 34 gives glIsRenderbufferEXT. A negative index is caught as well as one
// past the end.
const char* glx_proc_name(int index); // the GL name of entry index, null when out of range
// Reads the slot in gl_procs at the time of the call, so before init it is null for every index.
// After init a null can mean a bad index or a function the loader does not know; glx_proc_name
// with the same index tells them apart, since it is null only for the bad index.
void* glx_proc_pointer(int index);    // what the loader gave for it (may be null)
