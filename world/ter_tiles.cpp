// Ground-texture tiles: creation at load time, the dirty marking, the rings that follow the eye and
// the low-detail shading blocks of the hardware methods.
#include "world/ter_tiles.h"

#include <GL/gl.h>
#include <cstring>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/glx.h"
#include "services/img.h"
#include "services/mem.h"
#include "services/tex.h"
#include "world/ter.h"
#include "world/ter_compose.h"
#include "world/ter_files.h"
#include "world/ter_lod.h"
#include "world/tileinfo.h"

// Keeps the ground pictures current by setting flags when the ground changes and composing later.
// A height or colour change sets base-tile bits and stamps ring slots with the frame number;
// ter_update_ground_textures then redraws the dirty base tiles, shifts the rings to the new eye
// cell and composes at most one ring slot per call. With the hardware methods a colour change
// first marks a shading block, and ter_refresh_low_detail passes the mark on to the tiles when it
// uploads that block. Marking and refresh share eye_cell, which says what ground the ring slots
// currently stand for.
int32_t split_large_decals = 0;

static bool framebuffer_failed = false;
static bool driver_checked = false;
// A full block is 448 + 2 * 32 = 512 vertices wide, so neighbours overlap: block 0 holds vertices
// -32 to 479 and block 1 starts at 416.
static const int32_t BLOCK_CELLS = 448, BLOCK_MARGIN = 32, BLOCK_MAX_SIDE = 512;

int ter_framebuffer_failed() { return framebuffer_failed; }

void ter_tiles_reset_for_tests()
{
    framebuffer_failed = false;
    driver_checked = false;
    split_large_decals = 0;
}

static int32_t clamp_i(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A base tile spans 64 tile-map cells, which is 128 height cells. Level 8 has 512 height cells and
// so gives 4 tiles a side; below level 6 the result is 0.
static int32_t base_side(const terrain* t) { return t->level >= 6 ? 1 << (t->level - 6) : 0; }
static bool bit(const uint8_t* set, int32_t k) { return (set[k >> 3] >> (k & 7)) & 1; }
static void set_bit(uint8_t* set, int32_t k) { set[k >> 3] |= static_cast<uint8_t>(1u << (k & 7)); }
static void clear_bit(uint8_t* set, int32_t k) { set[k >> 3] &= static_cast<uint8_t>(~(1u << (k & 7))); }
// Levels below this one are neither stamped nor composed, though their slots still shift with the
// eye. A negative setting counts as 0.
static int32_t first_ring_level() { return ground_texture_detail > 0 ? ground_texture_detail : 0; }

void ter_create_ground_tiles(terrain* t)
{
    for (int32_t l = 0; l < GROUND_RING_LEVELS; ++l)
        for (int32_t s = 0; s < GROUND_RING_SLOTS; ++s)
            t->ring_tiles[l][s] = ter_new_ground_tile(t, 64 >> l, (1530 - 255 * l) / 6);
    const int32_t base = base_side(t);
    const size_t count = static_cast<size_t>(base) * base;
    t->base_tiles = static_cast<uint32_t*>(mem_alloc(sizeof(uint32_t) * count));
    t->base_tile_dirty = static_cast<uint8_t*>(mem_alloc((count + 7) / 8));
    // This also sets the spare bits after the last tile; the refresh indexes by row and column and
    // never reads them.
    memset(t->base_tile_dirty, 0xff, (count + 7) / 8);
    for (size_t i = 0; i < count; ++i) t->base_tiles[i] = ter_new_ground_tile(t, 16, 0);
}

// ---- low-detail shading blocks ----

static int32_t block_side(const terrain* t, int32_t b)
{
    // What is left of the field from block b on, plus both margins, is rounded up to a power of
    // two and capped. At level 8, block 0 needs 576 and is capped at 512, while block 1 needs 512
    // - 448 + 64 = 128.
    const int32_t p = tex_pow2_at_least((1 << (t->level + 1)) - b * BLOCK_CELLS + 2 * BLOCK_MARGIN);
    return p < BLOCK_MAX_SIDE ? p : BLOCK_MAX_SIDE;
}

// Level 0 of block (bx, bz): the vertex colours with a margin of 32 vertices, indices clamped.
static void fill_block(const terrain* t, int32_t bx, int32_t bz, int32_t w, int32_t h, uint8_t* out)
{
    const int32_t last = 1 << (t->level + 1);
    for (int32_t j = 0; j < h; ++j) {
        // Rows and columns outside the field repeat the border vertex, which fills the margin and
        // whatever the power-of-two rounding added.
        const int32_t r = clamp_i(bz * BLOCK_CELLS - BLOCK_MARGIN + j, 0, last);
        for (int32_t i = 0; i < w; ++i) {
            const int32_t c = clamp_i(bx * BLOCK_CELLS - BLOCK_MARGIN + i, 0, last);
            memcpy(out + (static_cast<size_t>(j) * w + i) * 3,
                   t->vertex_colours + (static_cast<size_t>(r) * t->side + c) * 3, 3);
        }
    }
}

int ter_create_low_detail(terrain* t)
{
    // Rounds up in units of 64 cells, seven to a block: level 8 has 8 units and gets (8 + 6) / 7 =
    // 2 blocks, level 5 gets 1 and level 4 gets 0.
    const int32_t b = (((1 << (t->level + 1)) >> 6) + 6) / 7;
    if (b == 0) return 0;
    t->low_detail_blocks = b;
    const size_t count = static_cast<size_t>(b) * b;
    t->low_detail_textures = static_cast<uint32_t*>(mem_alloc(sizeof(uint32_t) * count));
    t->low_detail_dirty = static_cast<uint8_t*>(mem_alloc((count + 7) / 8));
    // Blocks start clean because their textures are built from the current vertex colours just
    // below.
    memset(t->low_detail_dirty, 0, (count + 7) / 8);
    t->low_detail_cursor = 0;
    for (int32_t bz = 0; bz < b; ++bz)
        for (int32_t bx = 0; bx < b; ++bx) {
            const int32_t w = block_side(t, bx), h = block_side(t, bz);
            uint8_t* pixels = img_alloc_chain(w, h, 3);
            fill_block(t, bx, bz, w, h, pixels);
            img_build_mips(pixels, w, h);
            t->low_detail_textures[bz * b + bx] = tex_create(pixels, w, h, 3, 0, 0);
            free(pixels);
        }
    t->low_detail_edge_scale = 1.0f / static_cast<float>(block_side(t, b - 1));
    return 1;
}

void ter_refresh_low_detail(terrain* t, int32_t count)
{
    if (t->texture_method == TER_METHOD_SOFTWARE || !t->low_detail_textures || !t->low_detail_dirty) return;
    const int32_t b = t->low_detail_blocks, blocks = b * b;
    if (count <= 0) count = blocks;
    // Rows are packed without padding. With GL's default alignment of 4, the 6-byte rows of a mip
    // 2 pixels wide would be read as 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // One lap of the blocks at most, ending early after count uploads. The cursor outlives the
    // call, so a small count carries on where the last call stopped and no block is starved.
    for (int32_t look = 0, done = 0; look < blocks && done < count; ++look) {
        const int32_t k = t->low_detail_cursor;
        t->low_detail_cursor = k + 1 < blocks ? k + 1 : 0;
        if (!bit(t->low_detail_dirty, k)) continue;
        clear_bit(t->low_detail_dirty, k);
        ++done;
        const int32_t bx = k % b, bz = k / b;
        // The tiles are marked now, not when the colours changed: a tile composed before this
        // upload would take in the old shading and then count as clean.
        ter_mark_cells_dirty(t, bx * BLOCK_CELLS, bz * BLOCK_CELLS, bx * BLOCK_CELLS + BLOCK_CELLS,
                             bz * BLOCK_CELLS + BLOCK_CELLS);
        int32_t w = block_side(t, bx), h = block_side(t, bz);
        fill_block(t, bx, bz, w, h, t->scratch);
        img_build_mips(t->scratch, w, h);
        glBindTexture(GL_TEXTURE_2D, t->low_detail_textures[k]);
        const uint8_t* level = t->scratch;
        // The mips lie one after another in scratch, and the walk ends when either side reaches 1:
        // a 512 x 128 block sends 8 levels, down to 4 x 1.
        for (int32_t m = 0;; ++m) {
            glTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, level);
            if (w == 1 || h == 1) break;
            level += static_cast<size_t>(w) * h * 3;
            w /= 2;
            h /= 2;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- marking ----

void ter_mark_cells_dirty(terrain* t, int32_t x0, int32_t z0, int32_t x1, int32_t z1)
{
    if (!t->base_tile_dirty) return;
    const int32_t base = base_side(t);
    // Shifting by 7 divides by the 128 height cells of a base tile, so cells 100 to 130 mark tiles
    // 0 and 1. A rectangle off the field marks the nearest border tiles.
    for (int32_t bz = clamp_i(z0 >> 7, 0, base - 1); bz <= clamp_i(z1 >> 7, 0, base - 1); ++bz)
        for (int32_t bx = clamp_i(x0 >> 7, 0, base - 1); bx <= clamp_i(x1 >> 7, 0, base - 1); ++bx)
            set_bit(t->base_tile_dirty, bz * base + bx);
    for (int32_t l = first_ring_level(); l < GROUND_RING_LEVELS; ++l) {
        // The origins come from the eye cell of the last refresh, not from the current eye,
        // because the slots are still laid out for that cell.
        const int32_t rx = ter_ring_origin(t->eye_cell[0], l, t->level),
                      rz = ter_ring_origin(t->eye_cell[1], l, t->level);
        const int32_t p = 2 << l;
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t left = (rx + i) * p, top = (rz + j) * p;
                // Touching edges count, since a vertex on a shared edge belongs to both tiles. An
                // older stamp is kept so that the longest wait is known; 0 means clean, so
                // draw_frame must be above 0 for a mark to take.
                if (x0 <= left + p && x1 >= left && z0 <= top + p && z1 >= top &&
                    t->ring_dirty_since[l][j * 4 + i] == 0)
                    t->ring_dirty_since[l][j * 4 + i] = t->draw_frame;
            }
    }
}

void ter_mark_tiles_dirty(terrain* t, int32_t x0, int32_t z0, int32_t x1, int32_t z1)
{
    if (t->texture_method == TER_METHOD_SOFTWARE || !t->low_detail_dirty) {
        ter_mark_cells_dirty(t, x0, z0, x1, z1);
        return;
    }
    const int32_t b = t->low_detail_blocks;
    for (int32_t bz = clamp_i(z0 / BLOCK_CELLS, 0, b - 1); bz <= clamp_i(z1 / BLOCK_CELLS, 0, b - 1); ++bz)
        for (int32_t bx = clamp_i(x0 / BLOCK_CELLS, 0, b - 1); bx <= clamp_i(x1 / BLOCK_CELLS, 0, b - 1); ++bx)
            set_bit(t->low_detail_dirty, bz * b + bx);
}

// ---- the per-frame refresh ----

void ter_update_ground_textures(terrain* t)
{
    if (!driver_checked) {
        driver_checked = true;
        split_large_decals = gl_caps.renderer && strstr(gl_caps.renderer, "ATI Radeon X1270") ? 1 : 0;
        if (split_large_decals) vexa_log("Working around ATI Radeon X1270 bug\n");
    }
    if (!t->heights || !t->base_tiles) return;
    const int32_t L = t->level;
    int32_t old_x[GROUND_RING_LEVELS], old_z[GROUND_RING_LEVELS];
    for (int32_t l = 0; l < GROUND_RING_LEVELS; ++l) {
        const bool forced = t->eye_cell[0] < -999999;
        old_x[l] = forced ? -1000000 : ter_ring_origin(t->eye_cell[0], l, L);
        old_z[l] = forced ? -1000000 : ter_ring_origin(t->eye_cell[1], l, L);
    }
    const int32_t base = base_side(t);
    for (int32_t row = 0; row < base; ++row)
        for (int32_t col = 0; col < base; ++col)
            if (bit(t->base_tile_dirty, row * base + col)) {
                ter_render_ground_tile(t, t->base_tiles[row * base + col], col * 64, row * 64, 64);
                clear_bit(t->base_tile_dirty, row * base + col);
            }
    t->composed_polygons = 0;
    t->eye_cell[0] = ter_eye_cell(t->eye[0], t->cell_size);
    t->eye_cell[1] = ter_eye_cell(t->eye[2], t->cell_size);

    int32_t rx[GROUND_RING_LEVELS], rz[GROUND_RING_LEVELS];
    for (int32_t l = GROUND_RING_LEVELS - 1; l >= 0; --l) {
        rx[l] = ter_ring_origin(t->eye_cell[0], l, L);
        rz[l] = ter_ring_origin(t->eye_cell[1], l, L);
        const int32_t dx = rx[l] - old_x[l], dz = rz[l] - old_z[l];
        if (dx == 0 && dz == 0) continue;
        uint32_t tiles[GROUND_RING_SLOTS];
        int32_t valid[GROUND_RING_SLOTS], since[GROUND_RING_SLOTS];
        // The slots are permuted in place, so the old arrays are copied first.
        memcpy(tiles, t->ring_tiles[l], sizeof tiles);
        memcpy(valid, t->ring_valid[l], sizeof valid);
        memcpy(since, t->ring_dirty_since[l], sizeof since);
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t ox = i + dx, oz = j + dz; // within +-2^22: no overflow
                // Slot i now shows what slot i + dx showed. With dx = 1, slots 0 to 2 take over 1
                // to 3 and stay valid, while slot 3 gets the texture of old slot 0 and becomes
                // invalid. The wrap by & 3 hands each texture to exactly one slot.
                t->ring_tiles[l][j * 4 + i] = tiles[(oz & 3) * 4 + (ox & 3)];
                const bool kept = ox >= 0 && ox <= 3 && oz >= 0 && oz <= 3;
                t->ring_valid[l][j * 4 + i] = kept ? valid[oz * 4 + ox] : 0;
                t->ring_dirty_since[l][j * 4 + i] = kept ? since[oz * 4 + ox] : 0;
            }
    }

    const int32_t first = first_ring_level();
    auto compose = [&](int32_t l, int32_t slot) {
        t->ring_valid[l][slot] = 1;
        t->ring_dirty_since[l][slot] = 0;
        ter_render_ground_tile(t, t->ring_tiles[l][slot], (rx[l] + slot % 4) << l, (rz[l] + slot / 4) << l, 1 << l);
    };
    // Slots without a valid picture go before dirty ones, coarsest level first, and one is
    // composed per call; after a full refresh with first at 0 it takes 96 calls to fill the rings.
    for (int32_t l = GROUND_RING_LEVELS - 1; l >= first; --l)
        for (int32_t slot = 0; slot < GROUND_RING_SLOTS; ++slot)
            if (!t->ring_valid[l][slot]) {
                compose(l, slot);
                return;
            }
    int32_t best_level = -1, best_slot = 0, best = 0;
    for (int32_t l = first; l < GROUND_RING_LEVELS; ++l)
        for (int32_t slot = 0; slot < GROUND_RING_SLOTS; ++slot) {
            const int32_t s = t->ring_dirty_since[l][slot];
            // The oldest stamp wins. On a tie the strict comparison keeps the slot found first,
            // which is on the finer level.
            if (s > 0 && (best_level < 0 || s < best)) best_level = l, best_slot = slot, best = s;
        }
    if (best_level >= 0) compose(best_level, best_slot);
}

// ---- the Software fallback ----

void ter_fall_back_to_software(terrain* t)
{
    framebuffer_failed = true;
    if (t->framebuffer && gl_procs.glDeleteFramebuffersEXT) {
        GLuint fb = t->framebuffer;
        gl_procs.glDeleteFramebuffersEXT(1, &fb);
    }
    t->framebuffer = 0;
    // From here ter_mark_tiles_dirty marks tiles directly and ter_refresh_low_detail returns at
    // once, even though the block arrays still exist.
    t->texture_method = TER_METHOD_SOFTWARE;
    // The pictures so far came from the texture cache; the image cache knows them by the same names.
    for (int32_t i = 0; i < t->tile_count; ++i) {
        const char* name = t->tile_textures[i] ? ter_pictures.texture_name(t->tile_textures[i]) : nullptr;
        if (name && !t->tile_pixels[i])
            ter_pictures.get_image(name, &t->tile_pixels[i], &t->tile_widths[i], &t->tile_heights[i]);
    }
    decal* d = static_cast<decal*>(t->decals.data);
    for (int32_t i = 0; d && i < t->decals.count; ++i) {
        const char* name = d[i].texture ? ter_pictures.texture_name(d[i].texture) : nullptr;
        if (name && !d[i].pixels) ter_pictures.get_image(name, &d[i].pixels, &d[i].width, &d[i].height);
    }
}
