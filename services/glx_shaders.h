// glx_ GLSL programs: five small programs standing in for the fixed-function pipeline when
// models, statues and bikes are drawn (per-pixel light and fog, normal and specular maps,
// reflection mapping). Slot 0 is the fixed-function pipeline; handles live in gl_caps.
#pragma once
#include <cstdint>

enum : int32_t {
    GLX_FIXED = 0,
    GLX_LIT = 1,           // "lit": tex (unit 0)
    GLX_ENV = 2,           // "env": tex, envmat
    GLX_NORM_LIT = 3,      // "norm_lit": tex, nmap (unit 1); tangent in texture coordinates 1
    GLX_NORM_ENV = 4,      // "norm_env": tex, nmap, envmat
    GLX_NORM_SPEC_LIT = 5, // "norm_spec_lit": tex, nmap, smap (unit 2)
};

struct glx_program_source {
    const char* name;
    const char* vertex;
    const char* fragment;
};
extern const glx_program_source glx_program_sources[5]; // slots 1..5 in order

// 1 when all five programs were built; 0 when the shader flags are off or a build failed, in which
// case every handle is 0 and both shader flags of gl_caps are cleared (fixed-function drawing).
int glx_init_shaders();
// glx_init_shaders with other sources for slots 1..5 (tests give broken ones).
int glx_init_shaders_from(const glx_program_source sources[5]);
// Compiles and links one program into the given handle slots; the driver's info logs are logged.
// 1 on success; 0 after a failed compile or link, with every program of every slot deleted.
int glx_build_program(uint32_t* program, uint32_t* vertex_shader, uint32_t* fragment_shader, const char* vertex_source,
                      const char* fragment_source, const char* name);
void glx_use_program(int32_t slot);          // binds slot 0..5 unless current (counted); others ignored
void glx_set_envmat(const float rows[3][3]); // "envmat" of "env" and "norm_env"; leaves slot 0 current
void glx_delete_programs();                  // detaches and deletes every shader and program
uint32_t glx_program_handle(int32_t slot);   // GL handle of slots 1..5, 0 otherwise
