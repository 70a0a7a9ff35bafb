// img_: decoded pictures. An image is width x height pixels of `depth` bytes (R, G, B[, A]; 1 for grey),
// first row first, held in one mem_alloc buffer that the caller frees with free(). RGB and RGBA images
// carry their whole mip chain behind level 0: each next level is max(w/2,1) x max(h/2,1), down to 1 x 1.
#pragma once
#include <cstddef>
#include <cstdint>

struct vf_stream;

enum : int32_t {
    IMG_MAX_SIDE = 16384,  // largest side any reader accepts
    IMG_MIP_MAX_ALPHA = 1, // mip flag: alpha keeps the largest source value instead of the mean
    IMG_MIP_CUSTOM = 2,    // PNG tag flag: the file carries its own mip levels
};

// ---- mip chains ----
size_t img_chain_pixels(int32_t width, int32_t height); // pixels of the whole chain (0 for a side below 1)
size_t img_chain_bytes(int32_t width, int32_t height, int32_t depth);   // img_chain_pixels x depth
uint8_t* img_alloc_chain(int32_t width, int32_t height, int32_t depth); // mem_alloc of img_chain_bytes
void img_mip_down(uint8_t* pixels, int32_t width, int32_t height, int32_t depth,
                  int32_t flags);                                         // level k+1 behind level k
void img_mip_down_1d(uint8_t* pixels, int32_t length, int32_t flags);     // RGBA line case of img_mip_down
void img_build_mips(uint8_t* pixels, int32_t width, int32_t height);      // RGB chain from level 0, flags 0
void img_build_mips_rgba(uint8_t* pixels, int32_t width, int32_t height); // RGBA chain from level 0, flags 0
void img_build_mips_flags(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, int32_t flags); // any depth
uint8_t* img_chain_to_rgba(const uint8_t* rgb, int32_t width, int32_t height); // new RGBA chain, alpha 255; input kept

// ---- PPM, PGM, Z6 and Z7 (text headers; the stream is never closed here) ----
// Failures leave *pixels untouched; a damaged header also gives a warning through con_print.
int img_read_ppm(const char* magic, vf_stream* s, uint8_t** pixels, int32_t* width,
                 int32_t* height); // "P3"/"P6" after the magic: 1, else 0
int img_read_z67(const char* magic, vf_stream* s, uint8_t** pixels, int32_t* width, int32_t* height,
                 int32_t depth); // "Z6"/"Z7" after the magic, output depth 3 or 4: 1, else 0
int img_read_pgm(vf_stream* s, uint8_t** pixels, int32_t* width,
                 int32_t* height); // reads its magic; grey, no mips: 1 or 0
int img_read_shading(vf_stream* s, uint8_t** pixels, int32_t* width, int32_t* height); // P3/P6/Z6/Z7 as RGB: 1 or 0
const char* img_last_error(); // reason of the last PPM/PGM failure ("" at first)

// ---- PNG (files by name through vf_open, so data names, archives and .gz work) ----
int img_read_png(const char* name, uint8_t** pixels, int32_t* width, int32_t* height,
                 int32_t* depth); // depth 3/4 with mips: 1, else 0
int img_read_png16(const char* name, uint16_t** samples, int32_t* width,
                   int32_t* height); // grey, 16 bits, no mips: 1 or 0
int img_write_png16(const char* name, const uint16_t* samples, int32_t width, int32_t height); // 1, or 0 on any failure
int img_write_png_rgb(const char* name, const uint8_t* pixels, int32_t width,
                      int32_t height); // bottom row first in memory: 1 or 0
int img_load_rgba(const char* name, uint8_t** pixels, int32_t* width,
                  int32_t* height); // RGBA chain from PNG, else Z7/Z6: 1 or 0

// ---- in-memory image cache (the texture cache's names, detail and generations) ----
// The cached RGBA chain of a picture file (power-of-two sides, texture detail applied; a leading
// '!' keeps full resolution), loaded on a miss: 1, or 0 when the file cannot be read. The buffer
// stays the cache's: the caller must neither free nor change it.
int img_get(const char* name, uint8_t** pixels, int32_t* width, int32_t* height);
const char* img_name_of(const uint8_t* pixels); // name of the cached image owning the buffer, or null
void img_cache_purge();                         // frees the images whose generation is neither 0 nor texture_generation
