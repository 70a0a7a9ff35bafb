// tex_: GL textures from software mip chains, with power-of-two scaling and texture detail.
// A chain holds level 0 and then every smaller level down to 1 x 1 in one buffer (img.h).
#pragma once
#include <cstdint>
#include <cstddef>

extern int32_t texture_bytes; // texture memory uploaded, in bytes (every level's w x h x depth)

enum : int32_t {
    TEX_REPEAT_FLAG = 1 << 16, // or-ed into a packed width (repeat s) or height (repeat t)
    TEX_SIZE_MASK = 0xFFFF,
};

// Uploads every level of the chain (depth 3 or 4) and returns the new GL texture name, 0 for a
// side below 1 or another depth; the caller keeps the pixels. Needs a current GL context.
uint32_t tex_create(const uint8_t* pixels, int32_t width, int32_t height, int32_t depth, int32_t repeat_s,
                    int32_t repeat_t);

// tex_create with the repeat flags packed into bit 16 of width and height.
uint32_t tex_create_packed(const uint8_t* pixels, int32_t packed_width, int32_t packed_height, int32_t depth);

// Drops up to detail finest levels, scales non-power-of-two sides up first, then tex_create.
// The caller keeps and frees its pixels.
uint32_t tex_create_scaled(const uint8_t* pixels, int32_t packed_width, int32_t packed_height, int32_t depth,
                           int32_t detail);

// The chain to keep from now on: the same buffer when nothing changed, else a new one (the old
// one freed, width and height updated) with levels dropped and sides scaled to powers of two.
uint8_t* img_prepare(uint8_t* pixels, int32_t* width, int32_t* height, int32_t depth, int32_t detail);

// ---- the arithmetic behind them ----
int32_t tex_pow2_at_least(int32_t side); // smallest power of two >= side (1 for <= 1)
int tex_is_pow2(int32_t side);           // 1 for 0 and for powers of two
// Levels dropped under the detail rule (only while both sides are at least 129); sets the kept
// level's size and its byte offset into the chain.
int32_t tex_drop_levels(int32_t width, int32_t height, int32_t depth, int32_t detail, int32_t* kept_width,
                        int32_t* kept_height, int64_t* kept_offset);
// A new chain (mem_alloc) holding level 0 scaled by nearest texel to the given sides, with
// every smaller level rebuilt by the mean rule.
uint8_t* tex_scale_chain(const uint8_t* pixels, int32_t width, int32_t height, int32_t depth, int32_t target_width,
                         int32_t target_height);
// Border colour of an RGB picture: the most frequent edge colour at 8 levels per channel,
// alpha 0 (ties: the lowest cell).
void tex_edge_colour(const uint8_t* pixels, int32_t width, int32_t height, float colour[4]);

// ---- texture cache: GL textures by file name, swept by generation ----
// Names: a leading '!' loads at full resolution and is not part of the key; "-repeat." in the
// key repeats along both axes, "-hrepeat." along s, "-vrepeat." along t. Files are recognised by
// their first word (Z7, Z6, P3/P6, ANIM1), anything else is read as PNG.
struct vf_stream;

extern int32_t texture_generation; // 0 until the first track load; the race reset raises it per load

// The cached texture of the file, loading it on a miss (stamped with texture_generation); 0 when
// the file cannot be opened or read (nothing is cached then). A name matching a cached one only
// ignoring letter case is served from the cache with a warning.
uint32_t tex_get(const char* name);
const char* tex_name_of(uint32_t tid); // the cached entry's key, null when no entry has that name
// Deletes the textures and images whose generation is neither 0 nor texture_generation, then the
// animations whose texture is no longer cached.
void tex_purge_unused();

// The caches' name rule for one entry: 1 when its name equals the key, or equals it ignoring
// ASCII letter case (then "Warning: case mismatch on '<key>'" is logged); else 0. Caches take the
// first entry of their list that matches.
int tex_cache_match(const char* entry_name, const char* key);

// ---- animated textures ("ANIM1" sequence files) ----
// Reads the rest of an ANIM1 file (the magic already read) and makes its texture from the first
// entry's frame; 0 with a warning for a damaged file (nothing kept). The animation is listed.
uint32_t tex_anim_load(vf_stream* s, int32_t repeat_s, int32_t repeat_t);
void tex_anim_update(int32_t tick);              // every running animation to the frame of that race tick
void tex_anim_start(uint32_t tid, int32_t tick); // (re)starts the texture's animation at the tick
void tex_anim_stop(uint32_t tid);                // freezes the texture's animation at the frame shown
void tex_anim_purge();                           // frees the animations whose texture is not cached

// ---- text textures ----
// A transparent white width x height texture with the digits drawn in it (number plates: 128 x 128),
// its outermost ring transparent at every level; not cached: the owner deletes it. 0 for a side below 1.
uint32_t tex_from_text(const char* text, int32_t width, int32_t height);
