// PNG pictures, both the colour reader with its mips and the 16-bit height reader.
#include <cstdlib>

#include "fuzz_support.h"
#include "services/img.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_write("picture.png", data, size);
    uint8_t* pixels = nullptr;
    int32_t w, h, depth;
    if (img_read_png(path.c_str(), &pixels, &w, &h, &depth)) free(pixels);
    uint16_t* samples = nullptr;
    if (img_read_png16(path.c_str(), &samples, &w, &h)) free(samples);
    return 0;
}
