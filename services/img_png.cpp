// PNG reading and writing through libpng on the game's own streams, and the RGBA loader of the fonts.
// libpng reports errors by longjmp: the functions that arm it hold no objects with destructors, and all
// state that the error path frees lives in a heap block whose pointer is set before setjmp.
#include "services/img.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/mem.h"
#include "services/vf.h"

// Short transfers are errors: a truncated file must not decode from stale buffer bytes, and a full disk
// must not pass for a written picture.
static void img_png_read(png_structp png, png_bytep buffer, size_t length)
{
    vf_stream* s = (vf_stream*)png_get_io_ptr(png);
    if (vf_read(s, buffer, (int64_t)length) != (int64_t)length) png_error(png, "Read error");
}

static void img_png_write(png_structp png, png_bytep data, size_t length)
{
    vf_stream* s = (vf_stream*)png_get_io_ptr(png);
    if (vf_write(s, data, (int64_t)length) != (int64_t)length) png_error(png, "Write error");
}

static void img_png_flush(png_structp png)
{
    vf_stream* s = (vf_stream*)png_get_io_ptr(png);
    if (vf_flush(s) != 0) png_error(png, "Write error");
}

struct png_job {
    vf_stream* s;
    png_structp png;
    png_infop info;
    png_infop end_info;
    uint8_t* pixels; // output being filled; freed on error
    png_bytep* rows;
};

static png_job* job_new()
{
    png_job* job = (png_job*)mem_alloc(sizeof(png_job));
    memset(job, 0, sizeof *job);
    return job;
}

// Frees everything the job still holds, closes the stream and the job itself.
static void job_end(png_job* job, bool reading)
{
    if (job->png) {
        if (reading)
            png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr,
                                    job->end_info ? &job->end_info : nullptr);
        else
            png_destroy_write_struct(&job->png, job->info ? &job->info : nullptr);
    }
    free(job->rows);
    free(job->pixels);
    if (job->s) vf_close(job->s);
    free(job);
}

// Opens the file, checks the signature and creates libpng's read structures; null on any failure.
static png_job* read_begin(const char* name)
{
    vf_stream* s = vf_open(name, "rb");
    if (!s) return nullptr;
    png_job* job = job_new();
    job->s = s;
    png_byte signature[8];
    if (vf_read(s, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        job_end(job, true);
        return nullptr;
    }
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (job->png) job->info = png_create_info_struct(job->png);
    if (job->info) job->end_info = png_create_info_struct(job->png);
    if (!job->end_info) {
        job_end(job, true);
        return nullptr;
    }
    png_set_user_limits(job->png, IMG_MAX_SIDE, IMG_MAX_SIDE);
    png_set_read_fn(job->png, s, img_png_read);
    png_set_sig_bytes(job->png, 8);
    return job;
}

// Row pointers into a buffer of `height` rows of `stride` bytes, first row first or reversed.
static png_bytep* make_rows(const void* base, int32_t height, size_t stride, bool bottom_first)
{
    png_bytep* rows = (png_bytep*)mem_alloc(sizeof(png_bytep) * (size_t)height);
    for (int32_t r = 0; r < height; r++) {
        size_t memory_row = bottom_first ? (size_t)(height - 1 - r) : (size_t)r;
        rows[r] = (png_bytep)base + memory_row * stride;
    }
    return rows;
}

static int32_t text_flags(png_structp png, png_infop info)
{
    png_textp text = nullptr;
    int count = 0;
    int32_t flags = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; i++) {
        if (!text[i].text) continue;
        if (strstr(text[i].text, "[mip_max_alpha]")) flags |= IMG_MIP_MAX_ALPHA;
        if (strstr(text[i].text, "[mip_custom]")) flags |= IMG_MIP_CUSTOM;
    }
    return flags;
}

// Decodes level 0 into job->pixels (a chain for the picture's size); 0 when libpng fails.
static int decode_rgb_or_rgba(png_job* job, int32_t* width, int32_t* height, int32_t* depth, int32_t* flags)
{
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_info(png, info);
    png_uint_32 w, h;
    int bit_depth, color_type;
    png_get_IHDR(png, info, &w, &h, &bit_depth, &color_type, nullptr, nullptr, nullptr);
    int32_t d = (color_type & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        d = 4;
    }
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bit_depth == 16) png_set_strip_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The transforms must land on exactly the row size the buffer was made for.
    if (png_get_rowbytes(png, info) != (size_t)w * d) png_error(png, "Unexpected row size");

    job->pixels = img_alloc_chain((int32_t)w, (int32_t)h, d);
    job->rows = make_rows(job->pixels, (int32_t)h, (size_t)w * d, false);
    png_read_image(png, job->rows);
    png_read_end(png, job->end_info);
    *flags = text_flags(png, info) | text_flags(png, job->end_info);
    *width = (int32_t)w;
    *height = (int32_t)h;
    *depth = d;
    return 1;
}

// Moves the hand-made levels of a picture W x (3/2 h0) into a chain for W x h0; null when a level
// would lie outside the stored picture.
static uint8_t* custom_chain(const uint8_t* stored, int32_t W, int32_t H, int32_t h0, int32_t depth)
{
    for (int pass = 0; pass < 2; pass++) {
        uint8_t* chain = pass ? img_alloc_chain(W, h0, depth) : nullptr;
        uint8_t* out = chain;
        int32_t x = 0, y = 0, w = W, h = h0;
        for (;;) {
            if (x + w > W || y + h > H) return nullptr; // only the first pass can get here
            if (chain)
                for (int32_t r = 0; r < h; r++) {
                    memcpy(out, stored + ((size_t)(y + r) * W + x) * depth, (size_t)w * depth);
                    out += (size_t)w * depth;
                }
            if (w == 1 && h == 1) break;
            if (y + h < H)
                y += h;
            else
                x += w;
            w = w / 2 > 0 ? w / 2 : 1;
            h = h / 2 > 0 ? h / 2 : 1;
        }
        if (chain) return chain;
    }
    return nullptr;
}

int img_read_png(const char* name, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* depth)
{
    png_job* job = read_begin(name);
    if (!job) return 0;
    int32_t w = 0, h = 0, d = 0, flags = 0;
    if (!decode_rgb_or_rgba(job, &w, &h, &d, &flags)) {
        job_end(job, true);
        return 0;
    }
    uint8_t* out = job->pixels;
    job->pixels = nullptr;
    job_end(job, true);

    if (!(flags & IMG_MIP_CUSTOM)) {
        img_build_mips_flags(out, w, h, d, flags & IMG_MIP_MAX_ALPHA);
    } else {
        int32_t h0 = (2 * h) / 3;
        char text[1100];
        if (2 * h != 3 * h0) {
            snprintf(text, sizeof text, "Warning: Invalid height for custom MIP map in '%.950s'", name);
            con_print(text);
            // Handed back at its stored size; computed levels rather than undefined bytes.
            img_build_mips_flags(out, w, h, d, flags & IMG_MIP_MAX_ALPHA);
        } else {
            uint8_t* chain = custom_chain(out, w, h, h0, d);
            free(out);
            if (!chain) {
                snprintf(text, sizeof text, "Warning: Custom MIP levels do not fit in '%.950s'", name);
                con_print(text);
                return 0;
            }
            out = chain;
            h = h0;
        }
    }
    *pixels = out;
    *width = w;
    *height = h;
    *depth = d;
    return 1;
}

static int decode_grey16(png_job* job, int32_t* width, int32_t* height)
{
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_info(png, info);
    png_uint_32 w, h;
    int bit_depth, color_type;
    png_get_IHDR(png, info, &w, &h, &bit_depth, &color_type, nullptr, nullptr, nullptr);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bit_depth == 16) png_set_swap(png);
    // Transparency of a palette or grey picture expands to alpha too; heights have no use for it.
    if ((color_type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) png_set_strip_alpha(png);
    if (color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_RGB_ALPHA ||
        color_type == PNG_COLOR_TYPE_PALETTE)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (size_t)w * (bit_depth == 16 ? 2 : 1)) png_error(png, "Unexpected row size");

    job->pixels = (uint8_t*)mem_alloc((size_t)w * h * 2);
    job->rows = make_rows(job->pixels, (int32_t)h, (size_t)w * 2, false);
    png_read_image(png, job->rows);
    png_read_end(png, job->end_info);
    if (bit_depth < 16) {
        // Widen in place, last sample first, so no byte is overwritten before it is read.
        for (png_uint_32 r = 0; r < h; r++) {
            uint8_t* row = job->rows[r];
            for (png_uint_32 i = w; i-- > 0;) {
                uint8_t v = row[i];
                row[2 * i] = v;
                row[2 * i + 1] = v;
            }
        }
    }
    *width = (int32_t)w;
    *height = (int32_t)h;
    return 1;
}

int img_read_png16(const char* name, uint16_t** samples, int32_t* width, int32_t* height)
{
    png_job* job = read_begin(name);
    if (!job) return 0;
    int32_t w = 0, h = 0;
    if (!decode_grey16(job, &w, &h)) {
        job_end(job, true);
        return 0;
    }
    *samples = (uint16_t*)job->pixels;
    job->pixels = nullptr;
    job_end(job, true);
    *width = w;
    *height = h;
    return 1;
}

static int encode(png_job* job, const void* data, int32_t width, int32_t height, int bit_depth, int color_type,
                  size_t stride, bool bottom_first, int transforms)
{
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_write_fn(png, job->s, img_png_write, img_png_flush);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, bit_depth, color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    job->rows = make_rows(data, height, stride, bottom_first);
    png_set_rows(png, info, job->rows);
    png_write_png(png, info, transforms, nullptr);
    img_png_flush(png); // buffered bytes that cannot be written fail the picture here
    return 1;
}

static int write_png(const char* name, const void* data, int32_t width, int32_t height, int bit_depth, int color_type,
                     size_t stride, bool bottom_first, int transforms)
{
    if (!data || width < 1 || height < 1 || width > IMG_MAX_SIDE || height > IMG_MAX_SIDE) return 0;
    vf_stream* s = vf_open(name, "wb");
    if (!s) return 0;
    png_job* job = job_new();
    job->s = s;
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (job->png) job->info = png_create_info_struct(job->png);
    int ok = job->info ? encode(job, data, width, height, bit_depth, color_type, stride, bottom_first, transforms) : 0;
    job_end(job, false);
    return ok;
}

int img_write_png16(const char* name, const uint16_t* samples, int32_t width, int32_t height)
{
    return write_png(name, samples, width, height, 16, PNG_COLOR_TYPE_GRAY, (size_t)width * 2, false,
                     PNG_TRANSFORM_SWAP_ENDIAN);
}

int img_write_png_rgb(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    return write_png(name, pixels, width, height, 8, PNG_COLOR_TYPE_RGB, (size_t)width * 3, true,
                     PNG_TRANSFORM_IDENTITY);
}

int img_load_rgba(const char* name, uint8_t** pixels, int32_t* width, int32_t* height)
{
    uint8_t* p = nullptr;
    int32_t w = 0, h = 0, d = 0;
    if (img_read_png(name, &p, &w, &h, &d)) {
        if (d == 3) {
            uint8_t* rgba = img_chain_to_rgba(p, w, h);
            free(p);
            p = rgba;
        }
        *pixels = p;
        *width = w;
        *height = h;
        return 1;
    }
    vf_stream* s = vf_open(name, "rb");
    if (!s) return 0;
    char magic[16];
    int ok = 0;
    if (vf_scanf(s, "%15s", magic) == 1 && (strcmp(magic, "Z6") == 0 || strcmp(magic, "Z7") == 0))
        ok = img_read_z67(magic, s, pixels, width, height, 4);
    vf_close(s);
    return ok;
}
