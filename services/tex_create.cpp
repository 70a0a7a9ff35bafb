// GL texture creation from software mip chains; texture detail and power-of-two scaling.
#include "services/tex.h"
#include "services/img.h"
#include "services/mem.h"
#include <GL/gl.h>
#include <cstdlib>
#include <cstring>

// Turns a mip chain in memory into a GL texture and adds its size to texture_bytes. tex_create
// does the upload; the packed and scaled variants unpack the flags, drop levels or enlarge the
// picture and then end in it. img_prepare applies the same detail and scaling rules to a chain
// that stays in memory, without touching GL. Dropping a level is only a step forward in the
// buffer, because the rest of a chain is itself a complete chain.
int32_t texture_bytes = 0;

static int32_t tex_half(int32_t side) { return side / 2 > 1 ? side / 2 : 1; }

int32_t tex_pow2_at_least(int32_t side)
{
    // The bound on p stops the shift before it overflows int32_t. Examples: 100 gives 128, and 128
    // stays 128.
    int32_t p = 1;
    while (p < side && p < (1 << 30)) p <<= 1;
    return p;
}

// A power of two shares no bit with the number below it: 128 & 127 is 0, while 96 & 95 is 64. The
// sign test comes first so that side - 1 cannot overflow.
int tex_is_pow2(int32_t side) { return side >= 0 && (side & (side - 1)) == 0; }

int32_t tex_drop_levels(int32_t width, int32_t height, int32_t depth, int32_t detail, int32_t* kept_width,
                        int32_t* kept_height, int64_t* kept_offset)
{
    int32_t dropped = 0;
    int64_t offset = 0;
    int32_t w = width, h = height;
    // Both sides must pass, so the shorter one decides: 512 x 256 at depth 3 with detail 2 drops
    // one level, giving 256 x 128 at offset 393216, and stops there because 128 is below 129.
    while (dropped < detail && w >= 129 && h >= 129) {
        offset += int64_t(w) * h * depth;
        w = tex_half(w);
        h = tex_half(h);
        dropped++;
    }
    *kept_width = w;
    *kept_height = h;
    *kept_offset = offset;
    return dropped;
}

uint8_t* tex_scale_chain(const uint8_t* pixels, int32_t width, int32_t height, int32_t depth, int32_t target_width,
                         int32_t target_height)
{
    uint8_t* out = img_alloc_chain(target_width, target_height, depth);
    for (int32_t y = 0; y < target_height; y++) {
        // Rounds down, so the source index stays inside the picture: for 100 rows scaled to 128,
        // row 127 reads row 99. The 64-bit product keeps large sides from overflowing.
        int64_t sy = int64_t(y) * height / target_height;
        for (int32_t x = 0; x < target_width; x++) {
            int64_t sx = int64_t(x) * width / target_width;
            std::memcpy(out + (int64_t(y) * target_width + x) * depth, pixels + (sy * width + sx) * depth,
                        size_t(depth));
        }
    }
    img_build_mips_flags(out, target_width, target_height, depth, 0);
    return out;
}

void tex_edge_colour(const uint8_t* pixels, int32_t width, int32_t height, float colour[4])
{
    int32_t counts[512] = {};
    auto count = [&](int32_t x, int32_t y) {
        const uint8_t* p = pixels + (int64_t(y) * width + x) * 3;
        // Each channel becomes 0 to 7 and the three form one index below 512. Only 255 reaches 7,
        // and 128 gives 3. Pure red lands in cell 448, which the divisions at the end turn back
        // into 1, 0, 0.
        int32_t cell = (p[0] * 7 / 255) * 64 + (p[1] * 7 / 255) * 8 + p[2] * 7 / 255;
        counts[cell]++;
    };
    for (int32_t x = 0; x < width; x++) {
        // Corner texels lie on a row and a column, so they are counted at least twice.
        count(x, 0);
        count(x, height - 1);
    }
    for (int32_t y = 0; y < height; y++) {
        count(0, y);
        count(width - 1, y);
    }
    int32_t best = 0;
    for (int32_t cell = 1; cell < 512; cell++)
        if (counts[cell] > counts[best]) best = cell;
    colour[0] = float(best / 64) / 7.0f;
    colour[1] = float(best / 8 % 8) / 7.0f;
    colour[2] = float(best % 8) / 7.0f;
    colour[3] = 0.0f;
}

static void tex_discard_errors()
{
    // Bounded: a lost context may report an error on every call.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {}
}

uint32_t tex_create(const uint8_t* pixels, int32_t width, int32_t height, int32_t depth, int32_t repeat_s,
                    int32_t repeat_t)
{
    if (!pixels || width < 1 || height < 1 || (depth != 3 && depth != 4)) return 0;
    GLenum format = depth == 4 ? GL_RGBA : GL_RGB;
    GLint components = depth == 4 ? 4 : 3;

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat_s ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat_t ? GL_REPEAT : GL_CLAMP);
    // Old errors are cleared so that the glGetError below can only report the clamp-to-edge calls.
    // A refused call changes nothing, which leaves the GL_CLAMP set above in force.
    tex_discard_errors();
    if (!repeat_s) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    if (!repeat_t) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // An error here means the GL refused clamp-to-edge: an old driver, filtered more cheaply.
    GLint min_filter = glGetError() != GL_NO_ERROR ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (depth != 4) tex_edge_colour(pixels, width, height, border);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

    // Chain rows are packed: RGB levels of odd byte width must not be read with padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* level = pixels;
    // Ends when both sides have shifted to 0, so the 1 x 1 level is included: 8 x 2 uploads 8x2,
    // 4x1, 2x1 and 1x1, which is 69 bytes at depth 3.
    for (int32_t k = 0; k < 31 && ((width >> k) > 0 || (height >> k) > 0); k++) {
        int32_t w = width >> k > 0 ? width >> k : 1;
        int32_t h = height >> k > 0 ? height >> k : 1;
        glTexImage2D(GL_TEXTURE_2D, k, components, w, h, 0, format, GL_UNSIGNED_BYTE, level);
        int64_t bytes = int64_t(w) * h * components;
        texture_bytes += int32_t(bytes);
        level += bytes;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

uint32_t tex_create_packed(const uint8_t* pixels, int32_t packed_width, int32_t packed_height, int32_t depth)
{
    return tex_create(pixels, packed_width & TEX_SIZE_MASK, packed_height & TEX_SIZE_MASK, depth,
                      (packed_width & TEX_REPEAT_FLAG) != 0, (packed_height & TEX_REPEAT_FLAG) != 0);
}

uint32_t tex_create_scaled(const uint8_t* pixels, int32_t packed_width, int32_t packed_height, int32_t depth,
                           int32_t detail)
{
    int32_t width = packed_width & TEX_SIZE_MASK;
    int32_t height = packed_height & TEX_SIZE_MASK;
    int32_t flags_s = packed_width & TEX_REPEAT_FLAG;
    int32_t flags_t = packed_height & TEX_REPEAT_FLAG;
    if (!pixels || width < 1 || height < 1) return 0;
    if (tex_is_pow2(width) && tex_is_pow2(height)) {
        int32_t w, h;
        int64_t offset;
        tex_drop_levels(width, height, depth, detail, &w, &h, &offset);
        return tex_create(pixels + offset, w, h, depth, flags_s != 0, flags_t != 0);
    }
    int32_t tw = tex_pow2_at_least(width), th = tex_pow2_at_least(height);
    // Enlarging comes before the detail rule here: 200 x 200 with detail 1 becomes 256 x 256 and
    // is uploaded from its 128 x 128 level. The flags are put back on the new sides for the second
    // call.
    uint8_t* scaled = tex_scale_chain(pixels, width, height, depth, tw, th);
    uint32_t name = tex_create_scaled(scaled, tw | flags_s, th | flags_t, depth, detail);
    std::free(scaled);
    return name;
}

uint8_t* img_prepare(uint8_t* pixels, int32_t* width, int32_t* height, int32_t depth, int32_t detail)
{
    int32_t w, h;
    int64_t offset;
    int32_t dropped = tex_drop_levels(*width, *height, depth, detail, &w, &h, &offset);
    uint8_t* out;
    // Unlike tex_create_scaled, this drops levels first and scales what is left: 200 x 200 with
    // detail 1 is cut to 100 x 100, then enlarged to 128 x 128.
    if (tex_is_pow2(w) && tex_is_pow2(h)) {
        if (dropped == 0) return pixels;
        size_t bytes = img_chain_bytes(w, h, depth);
        out = static_cast<uint8_t*>(mem_alloc(bytes));
        std::memcpy(out, pixels + offset, bytes);
    } else {
        int32_t tw = tex_pow2_at_least(w), th = tex_pow2_at_least(h);
        out = tex_scale_chain(pixels + offset, w, h, depth, tw, th);
        w = tw;
        h = th;
    }
    // Freed only after the copy or scaling has read from it. The caller's old pointer is dead from
    // here on, so it must take the returned one.
    std::free(pixels);
    *width = w;
    *height = h;
    return out;
}
