// The terrain mesh drawn for real on the sample track: captured through GL feedback it covers the
// field exactly once without a T-junction from any eye position, in both drawing forms; culling;
// texture levels; and a picture from above the start by each method against its reference.
#include "quarry_fixture.h"

#include <cmath>

#include "services/img.h"
#include "world/ter_draw.h"
#include "world/ter_lod.h"
#include "reference_picture.h"

namespace {

struct triangle {
    int32_t v[3][2]; // vertices in height cells
};

struct TerrainDraw : Quarry {
    // Draws the mesh top-down (x across, z up the window) with the eye for the level of detail at
    // (x, y, z), and returns its triangles in cells.
    std::vector<triangle> capture(float x, float y, float z, float dx = 0, float dy = -1, float dz = 0)
    {
        begin_frame();
        look(x, y, z, dx, dy, dz);
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, t()->field_size, 0, t()->field_size, -1e5, 1e5);
        glMatrixMode(GL_MODELVIEW);
        const GLfloat swap_yz[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        glLoadMatrixf(swap_yz);
        glDisable(GL_CULL_FACE);
        std::vector<GLfloat> buffer(4 << 20);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        ter_draw(t());
        const GLint used = glRenderMode(GL_RENDER);
        EXPECT_GT(used, 0);
        std::vector<triangle> out;
        const float to_cells = static_cast<float>(t()->side - 1) / 256.0f;
        for (GLint i = 0; i < used;) {
            EXPECT_EQ(buffer[i], static_cast<GLfloat>(GL_POLYGON_TOKEN));
            const int n = static_cast<int>(buffer[i + 1]);
            EXPECT_EQ(n, 3);
            triangle tri;
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 2; ++c)
                    tri.v[k][c] = static_cast<int32_t>(std::lround(buffer[i + 2 + 2 * k + c] * to_cells));
            out.push_back(tri);
            i += 2 + 2 * n;
        }
        return out;
    }
    // Every sample point of the field lies in exactly one triangle.
    static int coverage_faults(const std::vector<triangle>& tris, int32_t cells)
    {
        std::vector<uint8_t> hits(static_cast<size_t>(cells) * cells, 0);
        for (const triangle& t : tris) {
            int32_t x0 = cells, x1 = 0, z0 = cells, z1 = 0;
            for (const auto& v : t.v)
                x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]), z0 = std::min(z0, v[1]), z1 = std::max(z1, v[1]);
            for (int32_t z = std::max(z0, 0); z < std::min(z1, cells); ++z)
                for (int32_t x = std::max(x0, 0); x < std::min(x1, cells); ++x) {
                    const double px = x + 0.25, pz = z + 0.375; // off every grid line and diagonal
                    double s[3];
                    for (int k = 0; k < 3; ++k) {
                        const auto& a = t.v[k];
                        const auto& b = t.v[(k + 1) % 3];
                        s[k] = (b[0] - a[0]) * (pz - a[1]) - (b[1] - a[1]) * (px - a[0]);
                    }
                    if ((s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0))
                        ++hits[static_cast<size_t>(z) * cells + x];
                }
        }
        int faults = 0;
        for (uint8_t h : hits) faults += h != 1;
        return faults;
    }
    // Vertices lying inside another triangle's edge: each one opens a crack.
    static int t_junctions(const std::vector<triangle>& tris, int32_t side)
    {
        std::vector<uint8_t> vertex(static_cast<size_t>(side) * side, 0);
        for (const triangle& t : tris)
            for (const auto& v : t.v) vertex[static_cast<size_t>(v[1]) * side + v[0]] = 1;
        int found = 0;
        for (const triangle& t : tris)
            for (int k = 0; k < 3; ++k) {
                const auto& a = t.v[k];
                const auto& b = t.v[(k + 1) % 3];
                const int32_t dx = (b[0] > a[0]) - (b[0] < a[0]), dz = (b[1] > a[1]) - (b[1] < a[1]);
                const int32_t steps = std::max(std::abs(b[0] - a[0]), std::abs(b[1] - a[1]));
                for (int32_t s = 1; s < steps; ++s)
                    found += vertex[static_cast<size_t>(a[1] + s * dz) * side + a[0] + s * dx];
            }
        return found;
    }
};

TEST_F(TerrainDraw, TheMeshCoversTheFieldOnceWithoutCracksFromEveryEye)
{
    load(TER_METHOD_SOFTWARE);
    const int32_t cells = t()->side - 1;
    int eyes = 0;
    for (float x : {-200.0f, 5.0f, 401.0f, 768.0f, 1190.5f, 1530.0f, 2000.0f})
        for (float z : {3.0f, 640.0f, 1400.0f})
            for (float y : {20.0f, 300.0f}) {
                const std::vector<triangle> tris = capture(x, y, z);
                ASSERT_FALSE(tris.empty());
                EXPECT_EQ(coverage_faults(tris, cells), 0) << x << " " << y << " " << z;
                EXPECT_EQ(t_junctions(tris, t()->side), 0) << x << " " << y << " " << z;
                EXPECT_EQ(ter_check_cracks(t()), 1);
                ++eyes;
            }
    EXPECT_EQ(eyes, 42);
}

TEST_F(TerrainDraw, ImmediateModeDrawsTheSameTrianglesAsVertexArrays)
{
    load(TER_METHOD_SOFTWARE);
    const int32_t saved = no_vertex_arrays;
    no_vertex_arrays = 0;
    const std::vector<triangle> arrays = capture(700, 30, 900);
    const int32_t polygons = t()->ground_polygons;
    no_vertex_arrays = 1;
    const std::vector<triangle> immediate = capture(700, 30, 900);
    no_vertex_arrays = saved;
    ASSERT_EQ(arrays.size(), immediate.size());
    EXPECT_EQ(memcmp(arrays.data(), immediate.data(), arrays.size() * sizeof(triangle)), 0);
    EXPECT_EQ(t()->ground_polygons, polygons);
    EXPECT_GT(polygons, static_cast<int32_t>(arrays.size())); // a fan of n vertices after its centre: n - 1 triangles
}

TEST_F(TerrainDraw, SubtreesBehindTheEyeAreNotDrawn)
{
    load(TER_METHOD_SOFTWARE);
    const size_t all = capture(768, 30, 768).size();
    const std::vector<triangle> ahead = capture(768, 30, 768, 1, 0, 0); // looking toward +x
    EXPECT_LT(ahead.size(), all * 3 / 4);
    for (const triangle& tri : ahead) {
        const int32_t x = std::max({tri.v[0][0], tri.v[1][0], tri.v[2][0]});
        ASSERT_GE(x, 256 - 128); // nothing behind the eye by more than the coarsest drawn node
    }
}

TEST_F(TerrainDraw, NodesUseTheFinestComposedRingAndFallBackToCoarserOnes)
{
    load(TER_METHOD_SOFTWARE);
    ground_texture_detail = 0;
    look(900, 40, 900, 0, -1, 0);
    refresh_all();
    const int32_t L = t()->level, ex = t()->eye_cell[0] >> 1, ez = t()->eye_cell[1] >> 1; // the eye's tile-map cell
    EXPECT_EQ(ter_node_texture_level(t(), L, ex, ez), 0);
    EXPECT_EQ(ter_node_texture_level(t(), L - 3, ex >> 3, ez >> 3), 3); // a node of 8 cells: ring 3 at best
    EXPECT_EQ(ter_node_texture_level(t(), L, 0, 0), 6);                 // far away: the base grid
    // A slot not composed since the ring moved hands its nodes to the next coarser ring.
    const int32_t rx = ter_ring_origin(t()->eye_cell[0], 0, L), rz = ter_ring_origin(t()->eye_cell[1], 0, L);
    t()->ring_valid[0][(ez - rz) * 4 + ex - rx] = 0;
    EXPECT_EQ(ter_node_texture_level(t(), L, ex, ez), 1);
    ground_texture_detail = 6;
    EXPECT_EQ(ter_node_texture_level(t(), L, ex, ez), 6);
}

TEST_F(TerrainDraw, TheFrameCounterSkipsZeroWhenItWraps)
{
    load(TER_METHOD_SOFTWARE);
    t()->draw_frame = 2147483647;
    capture(700, 30, 900);
    EXPECT_EQ(t()->draw_frame, 1);
    capture(700, 30, 900);
    EXPECT_EQ(t()->draw_frame, 2);
}

// ---- the picture from above the start ----

struct TerrainPicture : Quarry {
    // A view from 120 ft above the first grid slot, down toward a point a third of the way to the
    // middle of the field.
    std::vector<uint8_t> shoot(int32_t method)
    {
        load(method);
        ground_texture_detail = 1;
        const float* grid = start_gates.positions[0];
        const float eye[3] = {grid[0], grid[1] + 120.0f, grid[2]};
        float f[3] = {(768.0f - eye[0]) / 3, -120.0f, (768.0f - eye[2]) / 3};
        const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (float& c : f) c /= fl;
        look(eye[0], eye[1], eye[2], f[0], f[1], f[2]);
        refresh_all();
        glViewport(0, 0, 256, 256);
        glClearColor(0.45f, 0.6f, 0.85f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 5000);
        // right s = f x up, up u = s x f; rows s, u, -f
        float s[3] = {-f[2], 0, f[0]};
        const float sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
        s[0] /= sl, s[2] /= sl;
        const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
        const GLfloat view[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view);
        glTranslatef(-eye[0], -eye[1], -eye[2]);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        ter_draw(t());
        glDepthFunc(GL_LESS);
        std::vector<uint8_t> rgba = gl_test_read_rgba();
        std::vector<uint8_t> rgb(256 * 256 * 3);
        for (size_t i = 0; i < 256 * 256; ++i) memcpy(&rgb[3 * i], &rgba[4 * i], 3);
        return rgb; // bottom row first
    }
};

TEST_F(TerrainPicture, FromAboveTheStartEachMethodMatchesItsReference)
{
    for (int32_t method : {TER_METHOD_SOFTWARE, TER_METHOD_COPY, TER_METHOD_FBO}) {
        const std::vector<uint8_t> shot = shoot(method);
        const std::string name = "terrain_quarry_method" + std::to_string(method) + ".png";
        img_write_png_rgb(picture_path(name).c_str(), shot.data(), 256, 256);
        const std::string reference = std::string(SKARVEL_SOURCE_DIR) + "/tests/world/data/" + name;
        expect_matches_reference(shot, reference, name);
        if (getenv("SKARVEL_WRITE_REFERENCES")) continue;
        // And the three methods show the same ground.
        if (method != TER_METHOD_SOFTWARE) {
            const std::string soft = std::string(SKARVEL_SOURCE_DIR) + "/tests/world/data/terrain_quarry_method1.png";
            uint8_t* pixels = nullptr;
            int32_t w = 0, h = 0, depth = 0;
            ASSERT_EQ(img_read_png(soft.c_str(), &pixels, &w, &h, &depth), 1);
            int64_t apart = 0;
            for (int32_t y = 0; y < 256; ++y)
                for (int32_t x = 0; x < 256; ++x)
                    for (int c = 0; c < 3; ++c)
                        apart += std::abs(pixels[(static_cast<size_t>(255 - y) * 256 + x) * depth + c] -
                                          shot[(static_cast<size_t>(y) * 256 + x) * 3 + c]);
            free(pixels);
            EXPECT_LE(apart / (256 * 256 * 3), 12) << name;
        }
    }
}

} // namespace
