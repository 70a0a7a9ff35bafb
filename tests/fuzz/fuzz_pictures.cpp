// The PPM, PGM, Z6/Z7 and shading readers, each picked by the magic word as a loader would.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "services/img.h"
#include "services/vf.h"

static void check(uint8_t* pixels, int32_t w, int32_t h)
{
    if (pixels && (w < 1 || h < 1)) std::abort();
    free(pixels);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_write("picture", data, size);
    vf_stream s;
    if (!vf_open_path(&s, path.c_str(), "rb")) return 0;
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    char magic[16] = "";
    if (size >= 2 && data[0] == 'P' && (data[1] == '2' || data[1] == '5')) {
        img_read_pgm(&s, &pixels, &w, &h);
    } else if (vf_scanf(&s, "%15s", magic) == 1) {
        if (magic[0] == 'Z')
            img_read_z67(magic, &s, &pixels, &w, &h, (size & 1) ? 4 : 3);
        else
            img_read_ppm(magic, &s, &pixels, &w, &h);
    }
    check(pixels, w, h);
    vf_end(&s);
    // The shading reader reads its own magic word.
    if (vf_open_path(&s, path.c_str(), "rb")) {
        pixels = nullptr;
        img_read_shading(&s, &pixels, &w, &h);
        check(pixels, w, h);
        vf_end(&s);
    }
    return 0;
}
