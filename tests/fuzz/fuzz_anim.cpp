// "ANIM1" animated textures (.seq): needs a GL context for the frames' textures.
#include <GL/gl.h>

#include "fuzz_support.h"
#include "services/tex.h"
#include "services/vf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz_window()) return 0;
    const std::string path = fuzz_write("anim.seq", data, size);
    vf_stream s;
    if (!vf_open_path(&s, path.c_str(), "rb")) return 0;
    GLuint tid = tex_anim_load(&s, 0, 0);
    vf_end(&s);
    if (tid) {
        tex_anim_update(1000);
        glDeleteTextures(1, &tid);
    }
    tex_anim_purge(); // the texture is not cached: its animation goes
    return 0;
}
