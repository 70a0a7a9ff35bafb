// Text textures: digit strings drawn white into a transparent texture (the number plates).
#include "services/tex.h"
#include "services/img.h"
#include "services/font.h"
#include <cstdlib>
#include <cstring>

static const uint8_t clear_white[4] = {255, 255, 255, 0};

uint32_t tex_from_text(const char* text, int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > IMG_MAX_SIDE || height > IMG_MAX_SIDE) return 0;
    uint8_t* pixels = img_alloc_chain(width, height, 4);
    for (int64_t i = 0; i < int64_t(width) * height; i++) std::memcpy(pixels + i * 4, clear_white, 4);
    font_digits_to_image(pixels, width, height, 1.0f, 1.0f, 1.0f, 1.0f, text ? text : "");
    img_build_mips_flags(pixels, width, height, 4, 0);

    // A transparent outer ring on every level, so clamped sampling fades out at the plate's edge.
    uint8_t* level = pixels;
    for (int32_t w = width, h = height; w >= 1 && h >= 1; w /= 2, h /= 2) {
        for (int32_t x = 0; x < w; x++) {
            std::memcpy(level + int64_t(x) * 4, clear_white, 4);
            std::memcpy(level + (int64_t(h - 1) * w + x) * 4, clear_white, 4);
        }
        for (int32_t y = 0; y < h; y++) {
            std::memcpy(level + int64_t(y) * w * 4, clear_white, 4);
            std::memcpy(level + (int64_t(y) * w + w - 1) * 4, clear_white, 4);
        }
        level += int64_t(w) * h * 4;
    }
    uint32_t tid = tex_create(pixels, width, height, 4, 0, 0);
    std::free(pixels);
    return tid;
}
