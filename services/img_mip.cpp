// Software mip chains: the layout of a chain and the down-sampler that fills it.
#include "services/img.h"

// Sizes and fills a mip chain, whose levels lie back to back without padding, each side halved and
// rounded down but held at 1, until 1 x 1. img_chain_pixels and the loop of img_build_mips_flags
// step through the same sizes, so a buffer measured by the first holds what the second writes; the
// two must change together. The builder expects level 0 at the start of the buffer and has
// img_mip_down read each level and write the next right behind it. A 5 x 3 picture needs 15 + 2 +
// 1 = 18 pixels.
size_t img_chain_pixels(int32_t width, int32_t height)
{
    if (width < 1 || height < 1) return 0;
    size_t sum = 1; // the final 1 x 1 level
    size_t w = (size_t)width, h = (size_t)height;
    while (w * h > 1) {
        sum += w * h;
        w = w / 2 > 0 ? w / 2 : 1;
        h = h / 2 > 0 ? h / 2 : 1;
    }
    return sum;
}

size_t img_chain_bytes(int32_t width, int32_t height, int32_t depth)
{
    // A depth below 1 counts as 0; converted to size_t, a negative one would ask for a huge
    // buffer.
    return img_chain_pixels(width, height) * (size_t)(depth > 0 ? depth : 0);
}

void img_mip_down_1d(uint8_t* pixels, int32_t length, int32_t flags)
{
    if (length <= 1) return;
    uint8_t* out = pixels + (size_t)length * 4;
    for (int32_t i = 0; i < length / 2; i++) {
        const uint8_t* p0 = pixels + (size_t)i * 8;
        const uint8_t* p1 = p0 + 4;
        // Two opaque texels (sum 510) weigh the same, so the plain mean does, and a sum of 0 must
        // not be divided by. Colour 200 at alpha 255 beside colour 0 at alpha 0 gives 200, not
        // 100.
        uint32_t a0 = p0[3], a1 = p1[3], sum = a0 + a1;
        for (int c = 0; c < 3; c++) {
            // Weight colour by alpha so that transparent texels do not bleed into their neighbours.
            if (sum > 0 && sum < 510)
                out[c] = (uint8_t)((p0[c] * a0 + p1[c] * a1) / sum);
            else
                out[c] = (uint8_t)((p0[c] + p1[c]) / 2);
        }
        // Alphas 255 and 0 give 255 with the flag and 127 without it.
        out[3] = (uint8_t)((flags & IMG_MIP_MAX_ALPHA) ? (a0 > a1 ? a0 : a1) : sum / 2);
        out += 4;
    }
}

// Mean of pairs along a line of pixels of any depth.
static void mip_line_mean(uint8_t* pixels, int32_t length, int32_t depth)
{
    // With an odd length the last pixel is dropped: length 5 averages pixels 0 with 1 and 2 with
    // 3.
    uint8_t* out = pixels + (size_t)length * depth;
    for (int32_t i = 0; i < length / 2; i++) {
        const uint8_t* p0 = pixels + (size_t)i * 2 * depth;
        const uint8_t* p1 = p0 + depth;
        for (int32_t c = 0; c < depth; c++) out[c] = (uint8_t)((p0[c] + p1[c]) / 2);
        out += depth;
    }
}

void img_mip_down(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, int32_t flags)
{
    if (width < 1 || height < 1 || (width == 1 && height == 1)) return;
    // A picture one pixel wide has its rows directly behind each other, so a column can be
    // filtered as a line.
    if (depth == 4 && (width == 1 || height == 1)) {
        img_mip_down_1d(pixels, width == 1 ? height : width, flags);
        return;
    }
    if (width == 1) {
        mip_line_mean(pixels, height, depth);
        return;
    }
    if (height == 1) {
        mip_line_mean(pixels, width, depth);
        return;
    }
    const size_t row = (size_t)width * depth;
    // Both sides are at least 2 here, so neither half is 0.
    const int32_t ow = width / 2, oh = height / 2;
    uint8_t* out = pixels + row * height;
    for (int32_t y = 0; y < oh; y++) {
        const uint8_t* top = pixels + row * (size_t)(2 * y);
        const uint8_t* bottom = top + row;
        for (int32_t x = 0; x < ow; x++) {
            const uint8_t* s0 = top + (size_t)(2 * x) * depth;
            const uint8_t* s1 = s0 + depth;
            const uint8_t* s2 = bottom + (size_t)(2 * x) * depth;
            const uint8_t* s3 = s2 + depth;
            if (depth == 4) {
                uint32_t a0 = s0[3], a1 = s1[3], a2 = s2[3], a3 = s3[3];
                uint32_t sum = a0 + a1 + a2 + a3;
                for (int c = 0; c < 3; c++) {
                    if (sum > 0 && sum < 1020)
                        out[c] = (uint8_t)((s0[c] * a0 + s1[c] * a1 + s2[c] * a2 + s3[c] * a3) / sum);
                    else
                        out[c] = (uint8_t)((s0[c] + s1[c] + s2[c] + s3[c]) / 4);
                }
                uint32_t m = a0 > a1 ? a0 : a1;
                m = m > a2 ? m : a2;
                m = m > a3 ? m : a3;
                out[3] = (uint8_t)((flags & IMG_MIP_MAX_ALPHA) ? m : sum / 4);
            } else {
                for (int32_t c = 0; c < depth; c++) out[c] = (uint8_t)((s0[c] + s1[c] + s2[c] + s3[c]) / 4);
            }
            out += depth;
        }
    }
}

void img_build_mips_flags(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, int32_t flags)
{
    if (width < 1 || height < 1) return;
    while (width > 1 || height > 1) {
        img_mip_down(pixels, width, height, depth, flags);
        // Must come before the halving: the step is the size of the level just read and lands on
        // the one just written.
        pixels += (size_t)width * height * depth;
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
    }
}

void img_build_mips(uint8_t* pixels, int32_t width, int32_t height)
{
    img_build_mips_flags(pixels, width, height, 3, 0);
}

void img_build_mips_rgba(uint8_t* pixels, int32_t width, int32_t height)
{
    img_build_mips_flags(pixels, width, height, 4, 0);
}
