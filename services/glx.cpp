// GL extension discovery: the capability block and the run-time entry points.
#include "services/glx.h"
#include "platform/vexa.h"
#include <SDL.h>
#include <cstring>

// Reads the driver's strings and limits into gl_caps and looks up each listed entry point into
// gl_procs. glx_init_extensions queries the current context and hands four strings to
// glx_init_from_strings, which sets the flags, then the unit count, then the pointers. A table
// built from the header's name list joins each GL name to its slot, and the index queries read
// that same table.
gl_capabilities gl_caps = {
    "NULL", "NULL", "NULL", "NULL", 0, 0, 0, 0, 0, 0, 0, {}, {}, {}, 1, {-1, -1},
};
gl_proc_table gl_procs = {};

struct glx_proc_entry {
    const char* name;
    // Address of the field in gl_procs, seen as an untyped pointer so that one loop can fill
    // fields of different function types.
    void** slot;
};

static const glx_proc_entry glx_proc_entries[] = {
#define GLX_PROC_ENTRY(name, type) {#name, reinterpret_cast<void**>(&gl_procs.name)},
    GLX_ALL_PROCS(GLX_PROC_ENTRY)
#undef GLX_PROC_ENTRY
};
static const int glx_proc_total = int(sizeof glx_proc_entries / sizeof glx_proc_entries[0]);

int glx_has_extension(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name || std::strchr(name, ' ')) return 0;
    size_t length = std::strlen(name);
    const char* at = extensions;
    while ((at = std::strstr(at, name)) != nullptr) {
        bool starts = at == extensions || at[-1] == ' ';
        char after = at[length];
        // A hit counts only on word borders: GL_EXT_texture found inside GL_EXT_texture3D is
        // followed by 3, so the search goes on.
        if (starts && (after == ' ' || after == '\0')) return 1;
        // Skipping the whole hit loses nothing: name has no space, so no word can start inside it.
        at += length;
    }
    return 0;
}

static const char* glx_or_null_text(const char* text) { return text ? text : "NULL"; }

static const char* glx_string(GLenum which) { return reinterpret_cast<const char*>(glGetString(which)); }

void glx_init_from_strings(const char* vendor, const char* renderer, const char* version, const char* extensions)
{
    // The pointers are kept, not copied, so the strings must outlive their use through gl_caps.
    gl_caps.vendor = glx_or_null_text(vendor);
    gl_caps.renderer = glx_or_null_text(renderer);
    gl_caps.version = glx_or_null_text(version);
    gl_caps.extensions = glx_or_null_text(extensions);

    // Tested against the driver's own string: a missing one means no extensions at all,
    // not the four letters that stand in for it.
    gl_caps.has_generate_mipmap = glx_has_extension(extensions, "GL_SGIS_generate_mipmap");
    gl_caps.has_framebuffer_object = glx_has_extension(extensions, "GL_EXT_framebuffer_object");
    gl_caps.has_multitexture = glx_has_extension(extensions, "GL_ARB_multitexture");
    gl_caps.has_fragment_shader = glx_has_extension(extensions, "GL_ARB_fragment_shader");
    gl_caps.has_vertex_shader = glx_has_extension(extensions, "GL_ARB_vertex_shader");

    gl_caps.texture_units = 1;
    if (gl_caps.has_multitexture) {
        // Stays 1 if the query fails and writes nothing.
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        gl_caps.texture_units = units;
        vexa_log("%d texture units\n", gl_caps.texture_units);
    }

    // Fetched whatever the flags say; users test the flags, never the pointers.
    for (const glx_proc_entry& entry : glx_proc_entries) *entry.slot = SDL_GL_GetProcAddress(entry.name);
}

void glx_init_extensions()
{
    glx_init_from_strings(glx_string(GL_VENDOR), glx_string(GL_RENDERER), glx_string(GL_VERSION),
                          glx_string(GL_EXTENSIONS));
}

int glx_proc_count() { return glx_proc_total; }

const char* glx_proc_name(int index)
{
    return index >= 0 && index < glx_proc_total ? glx_proc_entries[index].name : nullptr;
}

void* glx_proc_pointer(int index)
{
    return index >= 0 && index < glx_proc_total ? *glx_proc_entries[index].slot : nullptr;
}
