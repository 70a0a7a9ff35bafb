// Readers of the uncompressed picture formats (PPM, PGM, Z6, Z7) and the chain allocators.
#include "services/img.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/mem.h"
#include "services/vf.h"

uint8_t* img_alloc_chain(int32_t width, int32_t height, int32_t depth)
{
    return (uint8_t*)mem_alloc(img_chain_bytes(width, height, depth));
}

uint8_t* img_chain_to_rgba(const uint8_t* rgb, int32_t width, int32_t height)
{
    size_t n = img_chain_pixels(width, height);
    uint8_t* rgba = (uint8_t*)mem_alloc(n * 4 > 0 ? n * 4 : 1);
    for (size_t i = 0; i < n; i++) {
        rgba[i * 4 + 0] = rgb[i * 3 + 0];
        rgba[i * 4 + 1] = rgb[i * 3 + 1];
        rgba[i * 4 + 2] = rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

// ---------------------------------------------------------------------------------------------
// Text-headed readers

static char img_error[1024];

const char* img_last_error() { return img_error; }

static void set_error(const char* text) { snprintf(img_error, sizeof img_error, "%s", text); }

// Skips white space and any number of '#' comment lines.
static void skip_comments(vf_stream* s)
{
    char hash[2];
    while (vf_scanf(s, " %1[#]%*[^\n]", hash) == 1) {}
}

// One header number after optional comments; -1 when none can be read.
static int32_t header_number(vf_stream* s)
{
    skip_comments(s);
    int32_t v = -1;
    if (vf_scanf(s, "%d", &v) != 1) return -1;
    return v;
}

static bool side_ok(int32_t side) { return side >= 1 && side <= IMG_MAX_SIDE; }

// Sides and maximum straight from a data file: anything out of range is refused before allocating.
static bool header_ok(const char* kind, int32_t width, int32_t height, int32_t maximum, bool has_maximum)
{
    if (side_ok(width) && side_ok(height) && (!has_maximum || (maximum >= 1 && maximum <= 255))) return true;
    char text[128];
    if (has_maximum)
        snprintf(text, sizeof text, "Warning: bad %s header (%d x %d, maximum %d)", kind, width, height, maximum);
    else
        snprintf(text, sizeof text, "Warning: bad %s header (%d x %d)", kind, width, height);
    con_print(text);
    return false;
}

static void short_data(const char* kind)
{
    char text[64];
    snprintf(text, sizeof text, "Warning: %s data ends early", kind);
    con_print(text);
}

// A picture whose data ends early still loads, but a header may not make us allocate far more than
// the stream can back: that refuses a few bytes claiming 16384 x 16384 before a gigabyte is taken.
static const int64_t short_data_slack = 1 << 20;

static bool data_can_fit(vf_stream* s, int64_t promised, const char* kind)
{
    if (promised <= vf_bytes_left(s) + short_data_slack) return true;
    char text[128];
    snprintf(text, sizeof text, "Warning: %s header promises more data than the file holds", kind);
    con_print(text);
    return false;
}

// Raw samples after the single separator byte, rescaled to 0..255. Samples past a short end stay 0.
static bool read_raw_samples(vf_stream* s, uint8_t* out, size_t count, int32_t maximum)
{
    vf_getc(s);
    int64_t got = vf_read(s, out, (int64_t)count);
    if (got < 0) got = 0;
    memset(out + got, 0, count - (size_t)got);
    if (maximum != 255)
        for (size_t i = 0; i < (size_t)got; i++) out[i] = (uint8_t)((uint32_t)out[i] * 255u / (uint32_t)maximum);
    return got == (int64_t)count;
}

// ASCII samples, each after optional comments, rescaled to 0..255. A missing sample reads as -1 as in
// any reader of the format; samples after the end of the data stay 0.
static bool read_ascii_samples(vf_stream* s, uint8_t* out, size_t count, int32_t maximum)
{
    bool whole = true;
    for (size_t i = 0; i < count; i++) {
        if (!whole) {
            out[i] = 0;
            continue;
        }
        skip_comments(s);
        int32_t v;
        if (vf_scanf(s, "%d", &v) != 1) {
            v = -1;
            whole = false;
        }
        out[i] = (uint8_t)((int64_t)v * 255 / maximum); // wide: a wild sample must not overflow
    }
    return whole;
}

// PPM and PGM share everything but the channel count and their texts.
static int read_netpbm(vf_stream* s, bool ascii, int32_t depth, const char* kind, const char* size_reason,
                       uint8_t** pixels, int32_t* width, int32_t* height)
{
    int32_t w = header_number(s);
    int32_t h = header_number(s);
    int32_t maximum = header_number(s);
    if (w < 0 || h < 0 || maximum < 0) {
        set_error(size_reason);
        header_ok(kind, w, h, maximum, true);
        return 0;
    }
    if (!header_ok(kind, w, h, maximum, true)) {
        set_error(size_reason);
        return 0;
    }
    size_t count = (size_t)w * h * depth;
    if (!data_can_fit(s, (int64_t)count, kind)) {
        set_error(size_reason);
        return 0;
    }
    uint8_t* out = depth == 1 ? (uint8_t*)mem_alloc(count) : img_alloc_chain(w, h, depth);
    bool ok = ascii ? read_ascii_samples(s, out, count, maximum) : read_raw_samples(s, out, count, maximum);
    if (!ok) short_data(kind);
    if (depth > 1) img_build_mips_flags(out, w, h, depth, 0);
    *pixels = out;
    *width = w;
    *height = h;
    return 1;
}

int img_read_ppm(const char* magic, vf_stream* s, uint8_t** pixels, int32_t* width, int32_t* height)
{
    bool ascii = strcmp(magic, "P3") == 0;
    if (!ascii && strcmp(magic, "P6") != 0) {
        set_error("Can't parse PPM header");
        return 0;
    }
    return read_netpbm(s, ascii, 3, "PPM", "Can't get PPM dimensions", pixels, width, height);
}

int img_read_pgm(vf_stream* s, uint8_t** pixels, int32_t* width, int32_t* height)
{
    char magic[16];
    if (vf_scanf(s, "%15s", magic) != 1) return 0;
    bool ascii = strcmp(magic, "P2") == 0;
    if (!ascii && strcmp(magic, "P5") != 0) {
        set_error("Can't parse PGM header");
        return 0;
    }
    return read_netpbm(s, ascii, 1, "PGM", "Can't get PGM dimensions", pixels, width, height);
}

int img_read_z67(const char* magic, vf_stream* s, uint8_t** pixels, int32_t* width, int32_t* height, int32_t depth)
{
    if (magic[0] != 'Z' || (magic[1] != '6' && magic[1] != '7')) return 0;
    if (depth != 3 && depth != 4) return 0;
    const int32_t file_channels = magic[1] == '6' ? 3 : 4;
    int32_t w = header_number(s);
    int32_t h = header_number(s);
    const char* kind = magic[1] == '6' ? "Z6" : "Z7";
    if (!header_ok(kind, w, h, 0, false)) return 0;
    if (!data_can_fit(s, (int64_t)w * h * file_channels, kind)) return 0;
    vf_getc(s); // the separator

    uint8_t* out = img_alloc_chain(w, h, depth);
    const size_t row = (size_t)w * depth;
    uint8_t* residuals = (uint8_t*)mem_alloc((size_t)w * file_channels);
    bool warned = false;
    for (int32_t y = 0; y < h; y++) {
        const int64_t want = (int64_t)w * file_channels;
        int64_t got = vf_read(s, residuals, want);
        if (got < want) {
            // Past the end every residual byte reads as the end-of-data value's low byte.
            memset(residuals + (got < 0 ? 0 : got), 255, (size_t)(want - (got < 0 ? 0 : got)));
            if (!warned) short_data(kind);
            warned = true;
        }
        uint8_t* line = out + row * y;
        for (int32_t x = 0; x < w; x++) {
            uint8_t* p = line + (size_t)x * depth;
            for (int32_t c = 0; c < depth; c++) {
                int32_t predicted;
                if (x == 0 && y == 0)
                    predicted = 0;
                else if (x == 0)
                    predicted = p[c - (ptrdiff_t)row];
                else if (y == 0)
                    predicted = p[c - depth];
                else {
                    predicted = p[c - depth] + p[c - (ptrdiff_t)row] - p[c - depth - (ptrdiff_t)row];
                    predicted = predicted < 0 ? 0 : predicted > 255 ? 255 : predicted;
                }
                // A channel the file does not carry keeps its prediction.
                uint8_t residual = c < file_channels ? residuals[(size_t)x * file_channels + c] : 0;
                p[c] = (uint8_t)(predicted + residual);
            }
        }
    }
    free(residuals);
    img_build_mips_flags(out, w, h, depth, 0);
    *pixels = out;
    *width = w;
    *height = h;
    return 1;
}

int img_read_shading(vf_stream* s, uint8_t** pixels, int32_t* width, int32_t* height)
{
    char magic[16];
    if (vf_scanf(s, "%15s", magic) != 1) return 0;
    if (strcmp(magic, "P3") == 0 || strcmp(magic, "P6") == 0) return img_read_ppm(magic, s, pixels, width, height);
    if (strcmp(magic, "Z6") == 0 || strcmp(magic, "Z7") == 0) return img_read_z67(magic, s, pixels, width, height, 3);
    return 0;
}
