// Ground-texture tiles on the sample track: the refresh after a load, ring rotation, dirty marking,
// Software composition pinned by hash, the hardware methods against it, and the framebuffer fallback.
#include "quarry_fixture.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "services/img.h"
#include "world/ter_compose.h"
#include "world/ter_decal.h"
#include "world/ter_lod.h"
#include "world/ter_shade.h"

namespace {

struct GroundTiles : Quarry {
    int base_dirty() const { return t()->base_tile_dirty[0] | t()->base_tile_dirty[1] << 8; }
    // First level-3 square (8 x 8 tile-map cells) whose cells are all of one plain type, and the
    // first whose cells hold at least three transition types.
    void find_squares(int32_t* plain_x, int32_t* plain_z, int32_t* mixed_x, int32_t* mixed_z)
    {
        *plain_x = *mixed_x = -1;
        const int32_t cells = 1 << t()->level;
        for (int32_t z = 0; z < cells; z += 8)
            for (int32_t x = 0; x < cells; x += 8) {
                std::set<int32_t> types, transitions;
                for (int32_t j = 0; j < 8; ++j)
                    for (int32_t i = 0; i < 8; ++i) {
                        const int32_t type = t()->tilemap[(z + j) * cells + x + i];
                        types.insert(type);
                        if (t()->tile_words[type] & 15) transitions.insert(type);
                    }
                if (*plain_x < 0 && types.size() == 1 && transitions.empty()) *plain_x = x, *plain_z = z;
                if (*mixed_x < 0 && transitions.size() >= 3) *mixed_x = x, *mixed_z = z;
            }
    }
    std::vector<uint8_t> software(int32_t x, int32_t z, int32_t size)
    {
        ter_sw_compose(t(), x, z, size);
        const size_t bytes = static_cast<size_t>(t()->tile_texels) * t()->tile_texels * 3;
        return std::vector<uint8_t>(t()->scratch, t()->scratch + bytes);
    }
    // Writes a tile for the eye to check (bottom row first, as the PNG writer wants).
    void keep_picture(const std::vector<uint8_t>& rgb, const std::string& name)
    {
        const int32_t T = t()->tile_texels;
        std::vector<uint8_t> flipped(rgb.size());
        for (int32_t r = 0; r < T; ++r)
            memcpy(&flipped[static_cast<size_t>(T - 1 - r) * T * 3], &rgb[static_cast<size_t>(r) * T * 3],
                   static_cast<size_t>(T) * 3);
        // four times as large, to be looked at
        std::vector<uint8_t> big(flipped.size() * 16);
        for (int32_t r = 0; r < 4 * T; ++r)
            for (int32_t c = 0; c < 4 * T; ++c)
                memcpy(&big[(static_cast<size_t>(r) * 4 * T + c) * 3],
                       &flipped[(static_cast<size_t>(r / 4) * T + c / 4) * 3], 3);
        img_write_png_rgb(picture_path(name).c_str(), big.data(), 4 * T, 4 * T);
    }
    // Largest difference of 8 x 8 block means between two tiles, over the channels.
    static int block_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t T)
    {
        int worst = 0;
        for (int32_t by = 0; by < T; by += 8)
            for (int32_t bx = 0; bx < T; bx += 8)
                for (int c = 0; c < 3; ++c) {
                    int sa = 0, sb = 0;
                    for (int32_t y = by; y < by + 8; ++y)
                        for (int32_t x = bx; x < bx + 8; ++x) {
                            sa += a[(static_cast<size_t>(y) * T + x) * 3 + c];
                            sb += b[(static_cast<size_t>(y) * T + x) * 3 + c];
                        }
                    worst = std::max(worst, std::abs(sa - sb) / 64);
                }
        return worst;
    }
};

TEST_F(GroundTiles, AfterALoadEveryBaseTileInOneFrameThenOneRingTileAFrame)
{
    load(TER_METHOD_SOFTWARE);
    ground_texture_detail = 1;
    EXPECT_EQ(base_dirty(), 0xffff); // 4 x 4 base tiles of 128 cells
    look(900, 40, 900, 0, 0, -1);
    begin_frame();
    ter_update_ground_textures(t());
    EXPECT_EQ(base_dirty(), 0);
    EXPECT_EQ(t()->composed_polygons, 32 * 32); // counted from the ring tile only: one of level 5
    EXPECT_EQ(t()->ring_valid[5][0], 1);
    int valid = 0;
    for (int l = 0; l < GROUND_RING_LEVELS; ++l)
        for (int s = 0; s < GROUND_RING_SLOTS; ++s) valid += t()->ring_valid[l][s];
    EXPECT_EQ(valid, 1);
    ter_update_ground_textures(t());
    EXPECT_EQ(t()->ring_valid[5][1], 1);
    // Coarse levels first; level 0 lies below the finest level drawn and is never composed.
    EXPECT_LT(refresh_all(), 200);
    for (int l = 1; l < GROUND_RING_LEVELS; ++l)
        for (int s = 0; s < GROUND_RING_SLOTS; ++s) EXPECT_EQ(t()->ring_valid[l][s], 1) << l << " " << s;
    EXPECT_EQ(t()->ring_valid[0][0], 0);
}

TEST_F(GroundTiles, TheRingTurnsWithTheEyeAcrossATileEdge)
{
    load(TER_METHOD_SOFTWARE);
    ground_texture_detail = 0;
    look(900, 40, 900, 0, 0, -1); // eye cell 300: ring 2 starts at tile 36
    ASSERT_LT(refresh_all(), 200);
    ASSERT_EQ(ter_ring_origin(t()->eye_cell[0], 2, t()->level), 36);
    uint32_t before[GROUND_RING_LEVELS][GROUND_RING_SLOTS];
    memcpy(before, t()->ring_tiles, sizeof before);
    look(900 + 24, 40, 900, 0, 0, -1); // one level-2 tile (8 cells) toward +x
    ter_update_ground_textures(t());
    ASSERT_EQ(ter_ring_origin(t()->eye_cell[0], 2, t()->level), 37);
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            // every texture stays with its tile; the column that left is reused for the one that came
            EXPECT_EQ(t()->ring_tiles[2][j * 4 + i], before[2][j * 4 + (i + 1) % 4]) << i << " " << j;
            EXPECT_EQ(t()->ring_valid[2][j * 4 + i], i < 3 ? 1 : 0) << i << " " << j;
        }
    // The coarser rings did not move and stay whole; level 1 moved too and lost columns.
    for (int s = 0; s < GROUND_RING_SLOTS; ++s) EXPECT_EQ(t()->ring_valid[5][s], 1);
    // The next frames compose the new column, coarse rings before fine ones.
    const int32_t x0 = (ter_ring_origin(t()->eye_cell[0], 2, t()->level) + 3) << 2;
    std::vector<uint8_t> want = software(x0, ter_ring_origin(t()->eye_cell[1], 2, t()->level) << 2, 4);
    refresh_all();
    EXPECT_EQ(texels(t()->ring_tiles[2][3]), want);
}

TEST_F(GroundTiles, ReshadingMarksExactlyTheTilesOverTheRectangle)
{
    load(TER_METHOD_SOFTWARE);
    ground_texture_detail = 0;
    look(900, 40, 900, 0, 0, -1);
    refresh_all();
    t()->draw_frame = 7;
    ter_reshade_rect(t(), 297, 301, 299, 301); // vertices around the eye
    EXPECT_EQ(base_dirty(), 1 << 10);          // base tile (2, 2) of 128 cells
    int stamped = 0;
    for (int32_t l = 0; l < GROUND_RING_LEVELS; ++l) {
        const int32_t rx = ter_ring_origin(t()->eye_cell[0], l, t()->level),
                      rz = ter_ring_origin(t()->eye_cell[1], l, t()->level);
        const int32_t p = 2 << l;
        for (int32_t s = 0; s < GROUND_RING_SLOTS; ++s) {
            const int32_t x0 = (rx + s % 4) * p, z0 = (rz + s / 4) * p;
            const bool under = x0 <= 299 && x0 + p >= 297 && z0 <= 301 && z0 + p >= 301;
            EXPECT_EQ(t()->ring_dirty_since[l][s], under ? 7 : 0) << l << " " << s;
            stamped += under;
        }
    }
    EXPECT_GE(stamped, 6); // at least one tile of each level, two where an edge runs through
    // The oldest stamp is served first and a later change keeps it.
    t()->draw_frame = 9;
    ter_reshade_rect(t(), 301, 301, 301, 301);
    ter_update_ground_textures(t());
    int left7 = 0, left9 = 0;
    for (int32_t l = 0; l < GROUND_RING_LEVELS; ++l)
        for (int32_t s = 0; s < GROUND_RING_SLOTS; ++s) {
            left7 += t()->ring_dirty_since[l][s] == 7;
            left9 += t()->ring_dirty_since[l][s] == 9;
        }
    EXPECT_EQ(left7, stamped - 1);
    EXPECT_EQ(left9, 2); // the slots only the second change touched
}

TEST_F(GroundTiles, HardwareMethodsMarkShadingBlocksFirst)
{
    load(TER_METHOD_COPY);
    ground_texture_detail = 0;
    look(900, 40, 900, 0, 0, -1);
    refresh_all();
    ASSERT_EQ(t()->low_detail_blocks, 2); // 512 cells: blocks of 448
    ter_mark_tiles_dirty(t(), 500, 10, 500, 10);
    EXPECT_EQ(t()->low_detail_dirty[0], 1 << 1);
    EXPECT_EQ(base_dirty(), 0);
    t()->draw_frame = 3;
    ter_refresh_low_detail(t(), 1);
    EXPECT_EQ(t()->low_detail_dirty[0], 0);
    EXPECT_EQ(base_dirty(), (1 << 3) | (1 << 7) | (1 << 11) | (1 << 15)); // cells 448..896 x 0..448: the right column
}

// The per-frame upkeep re-uploads one changed shading block a frame, cycling through the blocks; a
// block holds the vertex colours with a margin of 32 vertices, clamped at the field's edge.
TEST_F(GroundTiles, ShadingBlocksAreRefreshedOneAFrameWithTheirMargin)
{
    load(TER_METHOD_COPY);
    const int32_t n = t()->side;
    for (int32_t i = 0; i < n * n * 3; ++i)
        t()->vertex_colours[i] = static_cast<uint8_t>((i / 3 % n) * 7 + (i / 3 / n) * 3 + i % 3);
    ter_mark_tiles_dirty(t(), 0, 0, n - 1, n - 1);
    EXPECT_EQ(t()->low_detail_dirty[0], 15);
    ter_update_step(t());
    EXPECT_EQ(t()->low_detail_dirty[0], 14);
    ter_update_step(t());
    ter_update_step(t());
    EXPECT_EQ(t()->low_detail_dirty[0], 8);
    EXPECT_EQ(t()->low_detail_cursor, 3);
    ter_update_step(t());
    EXPECT_EQ(t()->low_detail_dirty[0], 0);
    EXPECT_EQ(t()->low_detail_cursor, 0);
    // block (1, 0): 128 x 512 texels from vertex column 448 - 32, row -32 (clamped to 0)
    std::vector<uint8_t> block(128 * 512 * 3);
    glBindTexture(GL_TEXTURE_2D, t()->low_detail_textures[1]);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, block.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_FLOAT_EQ(t()->low_detail_edge_scale, 1.0f / 128);
    for (int32_t j : {0, 31, 32, 200, 511})
        for (int32_t i : {0, 32, 95, 96, 127}) {
            const int32_t c = std::min(448 - 32 + i, n - 1), r = std::min(std::max(j - 32, 0), n - 1);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(block[(static_cast<size_t>(j) * 128 + i) * 3 + k],
                          t()->vertex_colours[(static_cast<size_t>(r) * n + c) * 3 + k])
                    << i << " " << j;
        }
}

TEST_F(GroundTiles, SoftwareTilesArePinnedByHash)
{
    load(TER_METHOD_SOFTWARE);
    int32_t px, pz, mx, mz;
    find_squares(&px, &pz, &mx, &mz);
    ASSERT_EQ(px, 0);
    ASSERT_EQ(pz, 0);
    ASSERT_EQ(mx, 40);
    ASSERT_EQ(mz, 40);
    struct row {
        const char* name;
        int32_t x, z, size;
        int32_t mmx;
        const char* hash;
    };
    const row rows[] = {
        {"plain", px, pz, 8, 1, "9188b8c99f1b89315a72cec81e23541ffb91d883"},
        {"plain", px, pz, 8, 0, "c37bad381973740c8f4c824fe23474feda2a6578"},
        {"transition", mx, mz, 8, 1, "85abec9922ac563cc62389d8741c11ffe4a9474f"},
        {"transition", mx, mz, 8, 0, "ec1de62633f4c5c8fe75978669399dea8c2f6a34"},
        {"decal", 30, 67, 8, 1, "64d62f61bbbf3fcce9e9903a184b8fca91402338"}, // half outside: clipped at the edge
        {"decal", 30, 67, 8, 0, "5eaa97e91c340a58af5457d30857c5a56c37efcc"},
        {"cell", px, pz, 1, 1, "c08957943a6feb141aa80093227f37408400e0f8"}, // one cell's middle 7/8 over the whole tile
        {"base", 0, 64, 64, 1, "0111be2702884e388af9266c22d69d3efbb79271"},
    };
    for (const row& r : rows) {
        has_mmx = r.mmx;
        const std::vector<uint8_t> tile = software(r.x, r.z, r.size);
        keep_picture(tile, std::string("terrain_tile_") + r.name + (r.mmx ? "_mmx" : "") + ".png");
        EXPECT_EQ(digest(tile.data(), tile.size()), r.hash)
            << r.name << " mmx " << r.mmx << " at " << r.x << "," << r.z;
    }
}

// Hardware composition differs from Software by design (filtered sampling, float blending, shading
// from the low-detail blocks): the same tiles agree in their 8 x 8 block means.
TEST_F(GroundTiles, HardwareMethodsAgreeWithSoftware)
{
    struct square {
        int32_t x, z, size;
    };
    const square squares[] = {{0, 0, 8}, {32, 40, 8}, {16, 72, 8}, {0, 64, 64}};
    std::vector<std::vector<uint8_t>> want;
    load(TER_METHOD_SOFTWARE);
    for (const square& q : squares) want.push_back(software(q.x, q.z, q.size));
    for (int32_t method : {TER_METHOD_COPY, TER_METHOD_FBO}) {
        load(method);
        begin_frame();
        for (size_t k = 0; k < std::size(squares); ++k) {
            const uint32_t tile = t()->ring_tiles[3][0];
            ter_render_ground_tile(t(), tile, squares[k].x, squares[k].z, squares[k].size);
            const std::vector<uint8_t> got = texels(tile);
            keep_picture(got, "terrain_tile_method" + std::to_string(method) + "_" + std::to_string(k) + ".png");
            EXPECT_LE(block_difference(got, want[k], t()->tile_texels), 12) << method << " " << k;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Shading 128 keeps the ground, 255 nearly doubles it: the scalar path exactly.
TEST_F(GroundTiles, ShadingScalesTheGround)
{
    load(TER_METHOD_SOFTWARE);
    has_mmx = 0;
    const size_t colours = static_cast<size_t>(t()->side) * t()->side * 3;
    memset(t()->vertex_colours, 128, colours);
    const std::vector<uint8_t> plain = software(32, 40, 8);
    memset(t()->vertex_colours, 255, colours);
    const std::vector<uint8_t> bright = software(32, 40, 8);
    int saturated = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(bright[i], std::min(255, plain[i] * 255 / 128)) << i;
        saturated += bright[i] == 255;
    }
    EXPECT_LT(saturated, static_cast<int>(plain.size()));
    // Hardware/Copy: the same 128 leaves its ground all but unchanged too.
    load(TER_METHOD_COPY);
    memset(t()->vertex_colours, 128, colours);
    ter_mark_tiles_dirty(t(), 0, 0, t()->side - 1, t()->side - 1);
    ter_refresh_low_detail(t(), 0);
    begin_frame();
    const uint32_t tile = t()->ring_tiles[3][0];
    ter_render_ground_tile(t(), tile, 32, 40, 8);
    EXPECT_LE(block_difference(texels(tile), plain, t()->tile_texels), 12);
}

// The driver workaround draws a decal over 256 ft as k x k pieces: 2 x 2 at 300 ft, 4 x 4 at 600.
TEST_F(GroundTiles, LargeDecalsAreDrawnInPiecesUnderTheWorkaround)
{
    load(TER_METHOD_COPY);
    begin_frame();
    decal* d = static_cast<decal*>(t()->decals.data);
    ASSERT_EQ(t()->decals.count, 1);
    d->x = d->z = 192; // the middle of base tile (0, 0), upright and square
    d->angle = d->sine = 0;
    d->cosine = d->aspect = 1;
    ter_decal_grid_rebuild(t());
    auto polygons = [&](float size, int32_t split) {
        d->size = size;
        split_large_decals = split;
        std::vector<GLfloat> buffer(1 << 20);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        ter_render_ground_tile(t(), t()->base_tiles[0], 0, 0, 64);
        const GLint used = glRenderMode(GL_RENDER);
        int count = 0;
        for (GLint i = 0; i < used; i += 2 + 2 * static_cast<int>(buffer[i + 1]))
            count += buffer[i] == GL_POLYGON_TOKEN;
        return count;
    };
    t()->decals.count = 0;
    ter_decal_grid_rebuild(t());
    const int none = polygons(300, 0);
    t()->decals.count = 1;
    ter_decal_grid_rebuild(t());
    const int quad = polygons(300, 0) - none; // what one quad gives in the feedback
    ASSERT_GT(quad, 0);
    EXPECT_EQ(polygons(200, 1) - none, quad);     // small enough for one quad
    EXPECT_EQ(polygons(300, 1) - none, 4 * quad); // all four pieces inside the tile
    EXPECT_GT(polygons(600, 1) - none, 4 * quad); // sixteen, the outer ones partly outside the tile
    split_large_decals = 0;
}

TEST_F(GroundTiles, TheAfterEditUpkeepRecomposesEveryRingTile)
{
    load(TER_METHOD_SOFTWARE);
    ground_texture_detail = 2;
    look(900, 40, 900, 0, 0, -1);
    refresh_all();
    ter_update_all(t());
    EXPECT_EQ(t()->eye_cell[0], -1000000);
    ter_update_ground_textures(t());
    int valid = 0;
    for (int l = 0; l < GROUND_RING_LEVELS; ++l)
        for (int s = 0; s < GROUND_RING_SLOTS; ++s) valid += t()->ring_valid[l][s];
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(refresh_all(), 4 * 16 - 1); // levels 2..5, one tile a frame; the last frame finds none
}

TEST_F(GroundTiles, AnIncompleteFramebufferIsReportedOnceAndSoftwareTakesOver)
{
    if (!gl_caps.has_framebuffer_object) GTEST_SKIP() << "no framebuffer objects here";
    load(TER_METHOD_FBO);
    begin_frame();
    GLuint empty = 0;
    glGenTextures(1, &empty); // no image: an incomplete attachment
    memset(&con_ring, 0, sizeof con_ring);
    ter_render_ground_tile(t(), empty, 0, 0, 8);
    EXPECT_EQ(t()->texture_method, TER_METHOD_SOFTWARE);
    EXPECT_EQ(t()->framebuffer, 0u);
    // The rest is composed in memory, with the tile pictures fetched from the image cache.
    const uint32_t tile = t()->ring_tiles[3][0];
    ter_render_ground_tile(t(), tile, 32, 40, 8);
    ter_render_ground_tile(t(), empty, 0, 0, 8);
    int said = 0;
    for (const auto& line : con_ring.lines) said += strstr(line, "Framebuffer error") != nullptr;
    EXPECT_EQ(said, 1);
    glDeleteTextures(1, &empty);
    const std::vector<uint8_t> got = texels(tile);
    has_mmx = saved_mmx;
    EXPECT_EQ(got, software(32, 40, 8));
    // A later track does not ask for framebuffer objects again.
    track_free();
    render_texture_option.index = TER_METHOD_FBO - 1;
    static char dir[] = "quarry";
    track_dir = dir;
    ASSERT_EQ(track_load(), 1);
    EXPECT_EQ(t()->texture_method, TER_METHOD_SOFTWARE);
}

} // namespace
