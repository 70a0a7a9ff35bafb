// Loading, saving and freeing the ground of a track folder.
#include "world/ter_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/glx.h"
#include "services/img.h"
#include "services/mem.h"
#include "services/rmd160.h"
#include "services/tex.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/ter_decal.h"
#include "world/ter_lod.h"
#include "world/ter_tiles.h"
#include "world/tileinfo.h"

// Builds a terrain record from a track folder, writes its editable parts back, and keeps the data
// derived from its heights up to date. ter_load runs in dependency order: the header sizes the
// arrays, the heights feed the error bounds, the texture method decides how pictures are held, and
// the tile list limits the tile map. Once memory has been taken, a failed step leaves through
// fail, which hands the half-filled record to ter_free. ter_load records the folder in
// loaded_folder, and ter_save writes there in two phases, temporary files first and replacements
// after.
static const int32_t CAMERA_CELL_FORCED = -1000000; // makes the next frame recompose every tile
static const int32_t DEFAULT_TILE_TEXELS = 128;

// The folder the ground was last loaded from: the track loader hands ter_load "@" + track_dir, which is
// where ter_save writes back (a real path folder, as the tests use, works the same).
static std::string loaded_folder;

static void logf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void logf(const char* fmt, ...)
{
    // Longer messages are cut here. Callers limit a path with a precision such as %.950s, so the
    // words and the quote after it still fit.
    char text[1100];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    con_print(text);
}

// ---- renderer set-up that loading and freeing drive ----

// The divisor of height deviations: a detail of 0 (or one that is not a number) would make every
// bound infinite and refine the whole field, so it stays above this floor.
static const float GROUND_DETAIL_FLOOR = 0.125f / 1000.0f;
static float ground_detail_scale_of(float detail)
{
    // Written as "greater than" because a comparison with NaN is false, which sends NaN to the
    // floor as well.
    return detail > GROUND_DETAIL_FLOOR ? detail : GROUND_DETAIL_FLOOR;
}

// A framebuffer object for the Hardware/Direct method; 0 when the driver offers none.
static uint32_t create_framebuffer()
{
    if (!gl_caps.has_framebuffer_object || !gl_procs.glGenFramebuffersEXT) return 0;
    GLuint fb = 0;
    gl_procs.glGenFramebuffersEXT(1, &fb);
    return fb;
}

static void delete_framebuffer(uint32_t fb)
{
    GLuint name = fb;
    if (gl_procs.glDeleteFramebuffersEXT) gl_procs.glDeleteFramebuffersEXT(1, &name);
}

static unsigned long texture_memory() { return (unsigned long)texture_bytes; }

// The terrain's own textures (ring, base and low-detail tiles); names never made stay 0 and need
// no GL call.
static void delete_textures(int32_t count, const uint32_t* names)
{
    for (int32_t i = 0; i < count; i++)
        if (names[i]) {
            GLuint name = names[i];
            glDeleteTextures(1, &name);
        }
}

// Low-detail blocks along one side: the field's 64-interval pieces divided by 7, rounded up. Level
// 7 gives 256 / 64 = 4 pieces and 1 block; level 11 gives 64 pieces and 10 blocks.
static int32_t low_detail_block_count(int32_t level) { return ((1 << (level + 1)) / 64 + 6) / 7; }

static void array_free(grow_array* a)
{
    free(a->data);
    *a = grow_array{};
}

// ---- "terrain.hf" ----

int ter_read_hf_header(vf_stream* s, ter_hf_header* h)
{
    *h = ter_hf_header{};
    // The trailing space in the format also eats the line end, so ter_load can look for ':' as the
    // very next character.
    return vf_scanf(s, "%d %f %f %f ", &h->level, &h->cell_size, &h->min_height, &h->max_height) == 4;
}

int ter_hf_header_ok(const ter_hf_header* h)
{
    // The level is checked first because it is a shift count two lines down.
    if (h->level < TER_LEVEL_MIN || h->level > TER_LEVEL_MAX) return 0;
    if (!std::isfinite(h->cell_size) || !(h->cell_size > 0)) return 0;
    // A finite cell size can still overflow once multiplied by the field's width: 1e36 * 4096 is
    // past the float range.
    if (!std::isfinite(h->cell_size * (float)(1 << (h->level + 1)))) return 0;
    // No ground lies a million feet up or down; a number past the float range reads as the largest float.
    const float height_max = 1e6f;
    // Negated comparisons, so a NaN height fails instead of slipping through.
    if (!(std::fabs(h->min_height) <= height_max) || !(std::fabs(h->max_height) <= height_max)) return 0;
    return h->min_height <= h->max_height;
}

vf_stream* ter_open_file(const char* folder, const char* name, const char* mode, int required)
{
    std::string path = std::string(folder) + "/" + name;
    vf_stream* s = vf_open(path.c_str(), mode);
    if (!s && required) logf("Can't open '%.950s'", path.c_str());
    return s;
}

static float sample_height(const terrain* t, uint32_t sample)
{
    // Sample 0 is the minimum and 65535 the maximum; between 0 and 100, sample 32768 gives about
    // 50.0008. write_png does the reverse.
    return t->min_height + (t->max_height - t->min_height) * (float)sample / 65535.0f;
}

// Heights inline after ':' in "terrain.hf"; a short file keeps what is there and zeros the rest.
static void read_inline_heights(terrain* t, vf_stream* s, rmd160_ctx* digest)
{
    int64_t count = (int64_t)t->side * t->side;
    uint8_t* raw = (uint8_t*)mem_alloc((size_t)count * 2);
    int64_t got = vf_read(s, raw, count * 2);
    // A negative result counts as nothing read, which keeps the sizes below from going wrong.
    if (got < 0) got = 0;
    if (got < count * 2) {
        logf("Warning: height field short, %lld of %lld heights read", (long long)(got / 2), (long long)count);
        // Rounds down to whole heights, so a stray odd byte is cleared too: 5 bytes read keep 2
        // heights and zero everything from byte 4. A zero sample then becomes min_height, not
        // height 0.
        memset(raw + (got & ~(int64_t)1), 0, (size_t)(count * 2 - (got & ~(int64_t)1)));
    }
    for (int64_t i = 0; i < count; i++) {
        // The digest takes the bytes low byte first, the same form read_png_heights feeds it, so
        // equal samples give equal digests from either source.
        rmd160_update(digest, raw + 2 * i, 2);
        t->heights[i] = sample_height(t, raw[2 * i] | (uint32_t)raw[2 * i + 1] << 8);
    }
    free(raw);
}

// Heights from "terrain.png"; an unreadable picture gives flat ground at the minimum.
static void read_png_heights(terrain* t, const char* folder, rmd160_ctx* digest)
{
    std::string path = std::string(folder) + "/terrain.png";
    uint16_t* samples = nullptr;
    int32_t w = 0, h = 0;
    int64_t count = (int64_t)t->side * t->side;
    if (!img_read_png16(path.c_str(), &samples, &w, &h) || !samples || w < 1 || h < 1) {
        free(samples);
        logf("Warning: can't read '%.900s', the ground is flat", path.c_str());
        // Nothing goes into the digest on this path, so it ends as the digest of no data.
        for (int64_t i = 0; i < count; i++) t->heights[i] = t->min_height;
        return;
    }
    for (int32_t r = 0; r < t->side; r++)
        for (int32_t c = 0; c < t->side; c++) {
            // A picture smaller than the field repeats its last row and column, and a larger one
            // is cropped. With a width of 200, columns 200 and up read column 199.
            uint16_t v = samples[(int64_t)(r < h ? r : h - 1) * w + (c < w ? c : w - 1)];
            uint8_t bytes[2] = {(uint8_t)(v & 0xff), (uint8_t)(v >> 8)};
            rmd160_update(digest, bytes, 2);
            t->heights[(int64_t)r * t->side + c] = sample_height(t, v);
        }
    free(samples);
}

// ---- the other files ----

static int read_shading(terrain* t, const char* folder)
{
    // The doubled-precision picture is preferred and may be missing without a message; only the
    // fallback is required.
    vf_stream* s = ter_open_file(folder, "shadingx2.ppm", "rb", 0);
    bool halve = false;
    if (!s) {
        s = ter_open_file(folder, "shading.ppm", "rb", 1);
        if (!s) return 0;
        // vertex_colours holds half-range values. "shadingx2.ppm" stores them as they are, while
        // "shading.ppm" stores the full range and has to be halved.
        halve = true;
    }
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    int ok = img_read_shading(s, &pixels, &w, &h);
    vf_close(s);
    if (!ok) {
        con_print("Error reading shading");
        return 0;
    }
    // One colour per height sample is needed, since the copy below and ter_print_shading both
    // index side * side pixels.
    if (w != t->side || h != t->side) {
        logf("Bad shading dimensions (%dx%d)", w, h);
        free(pixels);
        return 0;
    }
    size_t bytes = (size_t)t->side * t->side * 3;
    t->vertex_colours = (uint8_t*)mem_alloc(bytes);
    // A full-range 200 is kept as 100; ter_print_shading doubles it again for "shading.ppm".
    for (size_t i = 0; i < bytes; i++) t->vertex_colours[i] = halve ? pixels[i] >> 1 : pixels[i];
    free(pixels);
    return 1;
}

static int read_shadows(terrain* t, const char* folder)
{
    size_t count = (size_t)t->side * t->side;
    // Allocated and cleared before the file is looked for, so a track without "shadows.pgm" still
    // has a valid array.
    t->shadows = (uint8_t*)mem_alloc(count);
    memset(t->shadows, 0, count);
    vf_stream* s = ter_open_file(folder, "shadows.pgm", "rb", 0);
    if (!s) return 1;
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    int ok = img_read_pgm(s, &pixels, &w, &h);
    vf_close(s);
    if (!ok) {
        con_print("Error reading shadows");
        return 0;
    }
    if (w != t->side || h != t->side) {
        vexa_log("Bad shadow dimensions (%dx%d)\n", w, h);
        free(pixels);
        return 0;
    }
    // Stored inverted: white 255 becomes 0, the same value an absent file leaves, and black 0
    // becomes 255.
    for (size_t i = 0; i < count; i++) t->shadows[i] = (uint8_t)(255 - pixels[i]);
    free(pixels);
    return 1;
}

// A track without tile types still needs one for its grip: plain ground, no picture, no roost.
static void ensure_a_tile(terrain* t)
{
    // read_tilemap subtracts 1 from tile_count to get its highest index, so the count must be at
    // least 1 before it runs.
    if (t->tile_count > 0) return;
    con_print("Warning: no tile types, using a default tile");
    tile_desc tile;
    tile_desc_reset(&tile);
    tile.word = 0;
    ter_store_tile(t, 0, &tile);
    t->tile_count = 1;
}

static int read_tiles(terrain* t, const char* folder)
{
    // "tileinfo" wins when present; "texturelist" is opened, and required, only without it.
    vf_stream* s = ter_open_file(folder, "tileinfo", "rb", 0);
    if (s) {
        tileinfo_parse(t, s);
    } else {
        s = ter_open_file(folder, "texturelist", "rb", 1);
        if (!s) return 0;
        texturelist_parse(t, s);
    }
    vf_close(s);
    ensure_a_tile(t);
    return 1;
}

static int read_tilemap(terrain* t, const char* folder)
{
    vf_stream* s = ter_open_file(folder, "tilemap", "rb", 1);
    if (!s) return 0;
    // The map has 2^level cells a side, one byte each, so a cell covers two height intervals each
    // way. Level 7 has 128 x 128 = 16384 cells.
    int64_t count = (int64_t)1 << (2 * t->level);
    t->tilemap = (uint8_t*)mem_alloc((size_t)count);
    int64_t got = vf_read(s, t->tilemap, count);
    vf_close(s);
    if (got < 0) got = 0;
    if (got < count) {
        logf("Warning: tile map short, %lld of %lld cells read", (long long)got, (long long)count);
        // Cells that were not read fall back to tile 0.
        memset(t->tilemap + got, 0, (size_t)(count - got));
    }
    // Indices past the tile list are pulled to its last entry: with 3 tiles, a cell of 7 becomes
    // 2. Later lookups can then index the tiles by cell value.
    uint8_t last = (uint8_t)(t->tile_count - 1);
    for (int64_t i = 0; i < count; i++)
        if (t->tilemap[i] > last) t->tilemap[i] = last;
    return 1;
}

static void read_decals(terrain* t, const char* folder)
{
    vf_stream* s = ter_open_file(folder, "decals", "rb", 0);
    if (!s) return;
    // The arrays are set up only when the file exists. ter_free and write-back in ter_save take a
    // non-null decals.data as the sign that there are decals to handle.
    mem_array_create(&t->decals, (int32_t)sizeof(decal));
    for (int i = 0; i < DECAL_GRID_CELLS; i++) mem_array_create(&t->decal_grid[i], (int32_t)sizeof(int32_t));
    for (int i = 0; i < 2; i++) mem_array_create(&t->decal_merge[i], (int32_t)sizeof(int32_t));
    // The size goes with the %1023s below, which leaves one byte for the terminator.
    static char name[1024];
    for (;;) {
        decal d{};
        // Reading ends at the first entry that does not give all six values, so whatever follows a
        // malformed entry is not loaded.
        if (vf_scanf(s, "[ %f %f ] %f %f %f %1023s ", &d.x, &d.z, &d.angle, &d.size, &d.aspect, name) < 6) break;
        if (!ter_decal_sound(d.x, d.z, d.angle, d.size, d.aspect)) {
            // A size or aspect of 0, below 0 or not a number would divide by zero when it is drawn.
            logf("Warning: decal '%.900s' has a bad position, angle, size or aspect; dropped", name);
            continue;
        }
        bool have;
        // The software method needs the pixels in memory and the others a GL texture. write_decals
        // later tells the two apart by whether pixels is set.
        if (t->texture_method == TER_METHOD_SOFTWARE) {
            have = ter_pictures.get_image(name, &d.pixels, &d.width, &d.height) != 0;
        } else {
            d.texture = ter_pictures.get_texture(name);
            have = d.texture != 0;
        }
        // A decal whose picture can't be had is left out of the list, so a later save won't write
        // it either.
        if (!have) continue;
        d.sine = sinf(d.angle);
        d.cosine = cosf(d.angle);
        vexa_array_push(&t->decals, &d);
    }
    vf_close(s);
    for (int i = 0; i < DECAL_GRID_CELLS; i++) t->decal_grid[i].count = 0;
    // The grid refers to decals by index, so it is filled once the list is complete.
    for (int32_t i = 0; i < t->decals.count; i++) ter_decal_grid_insert(t, i);
}

static void choose_texture_method(terrain* t, int32_t method)
{
    int32_t size = ground_texture_size;
    // Software is the starting choice and stays when a framebuffer object was asked for but can't
    // be had; the copy method is used only when it was asked for itself.
    t->texture_method = TER_METHOD_SOFTWARE;
    if (method == TER_METHOD_FBO && !ter_framebuffer_failed() && (t->framebuffer = create_framebuffer()) != 0) {
        t->texture_method = TER_METHOD_FBO;
    } else if (method == TER_METHOD_COPY) {
        t->texture_method = TER_METHOD_COPY;
    }
    // Without a framebuffer object tiles are limited to 256 texels: a setting of 512 gives 256
    // here but stays 512 with one. Zero or less takes the default.
    if (t->texture_method != TER_METHOD_FBO && size > 256) size = 256;
    t->tile_texels = size > 0 ? size : DEFAULT_TILE_TEXELS;
    // Indexed by method number 1 to 3; the empty first entry only fills slot 0.
    static const char* const names[] = {"", "TexSubImage", "CopyTexSubImage", "framebuffer objects"};
    logf("Terrain texture rendering with %s", names[t->texture_method]);
}

// ---- load, free ----

static void reset_record(terrain* t)
{
    memset(t, 0, sizeof *t);
    // ter_eye_cell returns nothing below -999999, so this value can't equal a real eye cell.
    t->eye_cell[0] = t->eye_cell[1] = CAMERA_CELL_FORCED;
    t->tile_texels = DEFAULT_TILE_TEXELS;
}

// Also serves a load that stopped halfway: reset_record zeroed the pointers, and free accepts
// null. The level must still be intact here, as the texture counts come from it. The final reset
// leaves nothing for a second call to release.
void ter_free(terrain* t)
{
    if (t->framebuffer) delete_framebuffer(t->framebuffer);
    if (t->decals.data) {
        array_free(&t->decals);
        for (int i = 0; i < 2; i++) array_free(&t->decal_merge[i]);
        for (int i = 0; i < DECAL_GRID_CELLS; i++) array_free(&t->decal_grid[i]);
    }
    // Treats the two-dimensional ring array as one flat list of names.
    delete_textures(GROUND_RING_LEVELS * GROUND_RING_SLOTS, &t->ring_tiles[0][0]);
    // The base grid has 2^(level - 6) tiles a side, 2 at level 7 and 32 at level 11; the check
    // keeps the shift count from going negative. The textures go before the array that holds their
    // names.
    if (t->base_tiles && t->level >= 6) {
        int32_t n = 1 << (t->level - 6);
        delete_textures(n * n, t->base_tiles);
    }
    free(t->base_tiles);
    free(t->shadows);
    free(t->low_detail_dirty);
    free(t->base_tile_dirty);
    if (t->low_detail_textures) {
        int32_t b = low_detail_block_count(t->level);
        delete_textures(b * b, t->low_detail_textures);
    }
    free(t->low_detail_textures);
    free(t->tilemap);
    free(t->vertex_colours);
    free(t->heights);
    free(t->active_nodes);
    free(t->lod_error);
    free(t->lod_error_next);
    reset_record(t);
}

// Returns 0 so ter_load can clean up and report failure in one statement. A null stream is fine.
static int fail(terrain* t, vf_stream* s)
{
    if (s) vf_close(s);
    ter_free(t);
    return 0;
}

int ter_load(terrain* t, const char* folder, int32_t method)
{
    // This clears the record without freeing anything, so a loaded terrain has to go through
    // ter_free before it is loaded again.
    reset_record(t);
    // Set before anything is checked, so a failed load changes it too; ter_save then refuses
    // because the record has no heights.
    loaded_folder = folder;
    vf_stream* s = ter_open_file(folder, "terrain.hf", "rb", 1);
    if (!s) return 0;
    ter_hf_header h;
    if (!ter_read_hf_header(s, &h) || !ter_hf_header_ok(&h)) {
        con_print("Bad height field parameters");
        con_print("Error reading heights");
        vf_close(s);
        // Nothing has been allocated yet, so closing the stream is all the cleanup needed.
        return 0;
    }
    t->cell_size = h.cell_size;
    t->level = h.level;
    // One more sample than intervals: level 7 gives 257 and level 11 gives 4097.
    t->side = (1 << (h.level + 1)) + 1;
    t->field_size = (float)(1 << (h.level + 1)) * h.cell_size;
    t->double_cell = 2 * h.cell_size;
    t->min_height = h.min_height;
    t->max_height = h.max_height;
    // The reset left lod_pass_version at 0, so a version of 1 differs from it and makes the first
    // ter_compute_lod_errors start a pass.
    t->height_version = 1;
    t->ground_detail_scale = ground_detail_scale_of(ground_detail);
    t->lod_pass_level = h.level;

    int32_t nodes = ter_node_count(h.level);
    // One bit per node, rounded up to whole bytes: 10 nodes would take 2 bytes.
    t->active_nodes = (uint8_t*)mem_alloc((size_t)(nodes + 7) / 8);
    memset(t->active_nodes, 0, (size_t)(nodes + 7) / 8);
    t->heights = (float*)mem_alloc(sizeof(float) * (size_t)t->side * t->side);

    rmd160_ctx digest;
    rmd160_init(&digest);
    // A ':' right after the header means the heights follow in this same file; otherwise they are
    // in "terrain.png".
    if (vf_peekc(s) == ':') {
        vf_getc(s);
        read_inline_heights(t, s, &digest);
    } else {
        read_png_heights(t, folder, &digest);
    }
    rmd160_final(&digest);
    if (debug_level == 2) {
        // Two digits for each of 20 bytes plus a terminator; each snprintf overwrites the
        // terminator of the one before.
        char hex[41];
        for (int i = 0; i < 20; i++) snprintf(hex + 2 * i, 3, "%02x", digest.digest[i]);
        logf("%s\n", hex);
    }

    t->lod_error = (float*)mem_alloc(sizeof(float) * (size_t)nodes);
    t->lod_error_next = (float*)mem_alloc(sizeof(float) * (size_t)nodes);
    memset(t->lod_error, 0, sizeof(float) * (size_t)nodes);
    memset(t->lod_error_next, 0, sizeof(float) * (size_t)nodes);
    // This budget lets the whole pass finish in one call: even at level 11 the cost counted there
    // stays below 320 million.
    ter_compute_lod_errors(t, 2147483647);
    vf_close(s);
    // Later failures hand s to fail, and null keeps it from closing the stream twice.
    s = nullptr;

    // Must come before the low-detail textures and the decals, which both depend on the method
    // chosen.
    choose_texture_method(t, method);
    if (!read_shading(t, folder)) return fail(t, s);
    if (debug_level) logf("%lu bytes texture memory used before ground tiles loaded\n", texture_memory());
    if (!read_tiles(t, folder)) return fail(t, s);
    if (debug_level) logf("%lu bytes texture memory used after ground tiles loaded\n", texture_memory());
    // Needs the tile list already loaded, because cells are limited by its count.
    if (!read_tilemap(t, folder)) return fail(t, s);

    if (t->texture_method != TER_METHOD_SOFTWARE) {
        if (!ter_create_low_detail(t)) {
            con_print("Error creating low LOD textures");
            return fail(t, s);
        }
        int32_t b = t->low_detail_blocks;
        if (debug_level) logf("%dx%d low detail textures needed for %dx%d field\n", b, b, t->side, t->side);
    }
    if (debug_level) logf("%lu bytes texture memory used after low detail ground textures\n", texture_memory());

    if (!read_shadows(t, folder)) return fail(t, s);

    ter_create_ground_tiles(t);

    read_decals(t, folder);
    return 1;
}

// ---- save ----

enum { SAVE_HF, SAVE_PNG, SAVE_SHADING, SAVE_SHADINGX2, SAVE_TILEMAP, SAVE_DECALS, SAVE_FILES };
// In the order of the enum above, whose values index this table.
static const char* const save_names[SAVE_FILES] = {"terrain.hf",    "terrain.png", "shading.ppm",
                                                   "shadingx2.ppm", "tilemap",     "decals"};

static std::string save_path(int file) { return loaded_folder + "/" + save_names[file]; }
// The run's own temporary names: another game saving the same track never writes into them.
static std::string temp_path(int file) { return save_path(file) + "." + std::to_string((long)getpid()) + ".new"; }

static vf_stream* open_temp(int file)
{
    vf_stream* s = vf_open(temp_path(file).c_str(), "wb");
    if (!s) logf("Can't open '%s'", save_names[file]);
    return s;
}

// Closes a written file; 1 when every byte reached it.
static int close_written(vf_stream* s, int file, bool ok)
{
    // Flushing first brings out errors in data still buffered, which ferror then reports. The
    // stream is closed whatever the outcome.
    ok = ok && vf_flush(s) == 0 && !ferror(s->file);
    vf_close(s);
    if (!ok) logf("Can't write '%s'", save_names[file]);
    return ok;
}

bool ter_print_hf(vf_stream* s, int32_t level, float cell_size, float min_height, float max_height)
{
    // No ':' follows, so the next load takes its heights from "terrain.png", which ter_save writes
    // alongside.
    return vf_printf(s, "%d %f %f %f\n", level, cell_size, min_height, max_height) > 0;
}

bool ter_print_shading(vf_stream* s, int32_t side, const uint8_t* colours, bool doubled)
{
    size_t bytes = (size_t)side * side * 3;
    uint8_t* out = (uint8_t*)mem_alloc(bytes);
    for (size_t i = 0; i < bytes; i++) {
        // Doubling undoes the halving of read_shading: 100 becomes 200, and values from 128 up are
        // held at 255.
        int v = doubled ? colours[i] * 2 : colours[i];
        out[i] = (uint8_t)(v > 255 ? 255 : v);
    }
    bool ok = vf_printf(s, "P6\n%d %d\n255\n", side, side) > 0 && vf_write(s, out, (int64_t)bytes) == (int64_t)bytes;
    free(out);
    return ok;
}

bool ter_print_decal(vf_stream* s, float x, float z, float angle, float size, float aspect, const char* name)
{
    // The layout must stay readable by the scan in read_decals, where %s ends a name at
    // whitespace.
    return vf_printf(s, "[%f %f] %f %f %f %s\n", x, z, angle, size, aspect, name) > 0;
}

static int write_hf(const terrain* t)
{
    vf_stream* s = open_temp(SAVE_HF);
    if (!s) return 0;
    bool ok = ter_print_hf(s, t->level, t->cell_size, t->min_height, t->max_height);
    return close_written(s, SAVE_HF, ok);
}

static int write_png(const terrain* t)
{
    int64_t count = (int64_t)t->side * t->side;
    uint16_t* samples = (uint16_t*)mem_alloc(sizeof(uint16_t) * (size_t)count);
    double lo = t->min_height, range = (double)t->max_height - lo;
    for (int64_t i = 0; i < count; i++) {
        // Adding 0.5 rounds to the nearest sample: between 0 and 100, a height of 50 gives 32768.
        // The top height comes to 65535.5 and is clamped to 65535. A flat field has no range to
        // divide by and stores zeros, which load back as the minimum.
        double v = range > 0 ? ((double)t->heights[i] - lo) / range * 65535.0 + 0.5 : 0.0;
        samples[i] = (uint16_t)(v < 0 ? 0 : v > 65535 ? 65535 : v);
    }
    int ok = img_write_png16(temp_path(SAVE_PNG).c_str(), samples, t->side, t->side);
    free(samples);
    if (!ok) logf("Can't open '%s'", save_names[SAVE_PNG]);
    return ok;
}

static int write_shading(const terrain* t, int file, bool doubled)
{
    vf_stream* s = open_temp(file);
    if (!s) return 0;
    return close_written(s, file, ter_print_shading(s, t->side, t->vertex_colours, doubled));
}

static int write_tilemap(const terrain* t)
{
    vf_stream* s = open_temp(SAVE_TILEMAP);
    if (!s) return 0;
    int64_t cells = (int64_t)1 << (2 * t->level);
    return close_written(s, SAVE_TILEMAP, vf_write(s, t->tilemap, cells) == cells);
}

static int write_decals(const terrain* t)
{
    vf_stream* s = open_temp(SAVE_DECALS);
    if (!s) return 0;
    bool ok = true;
    const decal* d = (const decal*)t->decals.data;
    for (int32_t i = 0; i < t->decals.count && ok; i++) {
        // A set pixels pointer means the decal was loaded for the software method, so its name is
        // looked up as an image, otherwise as a texture.
        const char* name = d[i].pixels ? ter_pictures.image_name(d[i].pixels) : ter_pictures.texture_name(d[i].texture);
        if (!name) {
            logf("Warning: decal %d has a picture without a name; not saved", i);
            continue;
        }
        ok = ter_print_decal(s, d[i].x, d[i].z, d[i].angle, d[i].size, d[i].aspect, name);
    }
    return close_written(s, SAVE_DECALS, ok);
}

// A temporary file of a save that failed: removed, so no half-written file lingers in the folder.
static void remove_temp(int file)
{
    std::string name = temp_path(file);
    if (name[0] == '@') {
        const char* home = vfs_search_dir(0); // where writes of data names land
        if (!home) return;
        // std::remove needs a real path, so the leading '@' is swapped for the folder.
        name = std::string(home) + name.substr(1);
    }
    std::remove(name.c_str());
}

static int save_failed()
{
    // Tries all the names, whether or not this save got as far as creating them; a missing file
    // just makes the removal fail quietly.
    for (int file = 0; file < SAVE_FILES; file++) remove_temp(file);
    return 0;
}

int ter_save(terrain* t)
{
    if (!t->heights || !t->vertex_colours || !t->tilemap || loaded_folder.empty()) {
        con_print("Can't save the terrain: none is loaded");
        return 0;
    }
    int64_t count = (int64_t)t->side * t->side;
    float lo = t->heights[0], hi = t->heights[0];
    for (int64_t i = 1; i < count; i++) {
        if (t->heights[i] < lo) lo = t->heights[i];
        if (t->heights[i] > hi) hi = t->heights[i];
    }
    // The range is set to the real extremes before writing, since write_hf stores it and write_png
    // scales by it. Heights changed since loading then still fit the 16-bit samples.
    t->min_height = lo;
    t->max_height = hi;

    bool decals = t->decals.data != nullptr;
    if (!write_hf(t) || !write_png(t) || !write_shading(t, SAVE_SHADING, true) ||
        !write_shading(t, SAVE_SHADINGX2, false) || !write_tilemap(t) || (decals && !write_decals(t)))
        return save_failed();
    // Everything is written: only now replace the old files, the heights picture before its header.
    static const int order[] = {SAVE_PNG, SAVE_HF, SAVE_SHADING, SAVE_SHADINGX2, SAVE_TILEMAP, SAVE_DECALS};
    for (int file : order) {
        // With no decals loaded, an existing "decals" file is left as it is.
        if (file == SAVE_DECALS && !decals) continue;
        if (!vfs_replace_file(temp_path(file).c_str(), save_path(file).c_str())) {
            logf("Can't replace '%s'", save_names[file]);
            return save_failed();
        }
    }
    return 1;
}

// ---- upkeep ----

void ter_update_step(terrain* t)
{
    // A small budget spreads a pass over many frames; until it completes, drawing keeps using the
    // previous bounds.
    ter_compute_lod_errors(t, 1000);
    ter_refresh_low_detail(t, 1);
}

void ter_update_all(terrain* t)
{
    ter_compute_lod_errors(t, 2147483647);
    ter_refresh_low_detail(t, 1);
    // Heights or colours may have changed under a still eye, so the stored cell is made invalid to
    // force recomposing.
    t->eye_cell[0] = t->eye_cell[1] = CAMERA_CELL_FORCED;
}

uint32_t ter_new_ground_tile(terrain* t, int32_t cell, int32_t brightness)
{
    int32_t size = t->tile_texels;
    if (size < 1) return 0;
    // Guards the divisions below against a zero cell size.
    if (cell < 1) cell = 1;
    brightness = brightness < 0 ? 0 : brightness > 255 ? 255 : brightness;
    uint8_t* pixels = img_alloc_chain(size, size, 3);
    for (int32_t r = 0; r < size; r++)
        for (int32_t c = 0; c < size; c++) {
            // Cells whose row and column numbers differ in parity are bright. With cells of 8
            // texels, (0, 0) is black, (0, 8) bright and (8, 8) black again.
            uint8_t v = (uint8_t)((((r / cell) ^ (c / cell)) & 1) ? 255 * brightness / 255 : 0);
            uint8_t* p = pixels + 3 * ((size_t)r * size + c);
            p[0] = p[1] = p[2] = v;
        }
    img_build_mips(pixels, size, size);
    uint32_t tid = tex_create(pixels, size, size, 3, 0, 0);
    free(pixels);
    if (!tid) return 0;
    glBindTexture(GL_TEXTURE_2D, tid);
    // GL_NEAREST reads only the full-size level, so it suits a copied tile whose smaller levels
    // the driver won't rebuild.
    GLint filter = GL_NEAREST;
    if (t->texture_method == TER_METHOD_FBO) {
        filter = GL_LINEAR_MIPMAP_LINEAR;
        if (gl_procs.glGenerateMipmapEXT) gl_procs.glGenerateMipmapEXT(GL_TEXTURE_2D);
    } else if (t->texture_method == TER_METHOD_COPY) {
        if (gl_caps.has_generate_mipmap) {
            filter = GL_LINEAR_MIPMAP_LINEAR;
            // Makes the driver rebuild the smaller levels whenever the full-size one changes.
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        }
    } else {
        filter = GL_LINEAR_MIPMAP_LINEAR;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    return tid;
}
