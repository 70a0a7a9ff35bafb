// Error bounds of the terrain mesh and the active set: the time-sliced pass against one unlimited
// pass, height changes during a pass, flat ground, the eye's height, and the crack check.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "ter_fixture.h"
#include "tile_fixture.h"
#include "world/ter_files.h"

namespace {

terrain ground, other;

TEST(TerrainLod, BudgetedPassesGiveTheUnlimitedBoundsBitForBit)
{
    ground_fixture whole(&other);
    whole.make(7, 2.0f, hills);
    ASSERT_EQ(ter_compute_lod_errors(&other, INT_MAX), 1); // one call always completes
    const std::vector<float> want = whole.bounds();
    for (int32_t budget : {1, 37, 1000, 54321}) {
        ground_fixture sliced(&ground);
        sliced.make(7, 2.0f, hills);
        int calls = 1;
        while (!ter_compute_lod_errors(&ground, budget)) ++calls;
        EXPECT_GT(calls, budget < 100000 ? 1 : 0) << budget;
        EXPECT_EQ(memcmp(sliced.bounds().data(), want.data(), want.size() * sizeof(float)), 0) << budget;
        EXPECT_EQ(ground.lod_pass_version, 1);
        EXPECT_EQ(ter_compute_lod_errors(&ground, budget), 1); // nothing left to do
    }
}

TEST(TerrainLod, AHeightChangeDuringAPassLeadsToExactlyOneMorePass)
{
    ground_fixture g(&ground);
    g.make(7, 2.0f, hills);
    ASSERT_EQ(ter_compute_lod_errors(&ground, INT_MAX), 1);
    const std::vector<float> before = g.bounds();
    g.at(40, 40) += 30.0f;
    ground.height_version = 2;
    EXPECT_EQ(ter_compute_lod_errors(&ground, 1000), 0);
    EXPECT_EQ(ground.lod_pass_version, -2);
    EXPECT_EQ(memcmp(g.bounds().data(), before.data(), before.size() * sizeof(float)), 0); // old ones in use
    g.at(200, 10) -= 20.0f; // changed again in the middle of the pass
    ground.height_version = 3;
    int calls = 0;
    while (!ter_compute_lod_errors(&ground, 1000)) ++calls;
    EXPECT_EQ(ground.lod_pass_version, 2);               // the version the pass started for
    EXPECT_EQ(ter_compute_lod_errors(&ground, 1000), 0); // and one more pass begins
    while (!ter_compute_lod_errors(&ground, 1000)) {}
    EXPECT_EQ(ground.lod_pass_version, 3);
    EXPECT_EQ(ter_compute_lod_errors(&ground, 1000), 1);

    ground_fixture fresh(&other);
    fresh.make(7, 2.0f, [&](int32_t c, int32_t r) { return g.at(c, r); });
    ter_compute_lod_errors(&other, INT_MAX);
    EXPECT_EQ(memcmp(g.bounds().data(), fresh.bounds().data(), before.size() * sizeof(float)), 0);
}

TEST(TerrainLod, FlatGroundBoundsAreHalfDiagonalsRaisedByTheNeighbours)
{
    ground_fixture g(&ground);
    g.make(7, 2.0f, [](int32_t, int32_t) { return 3.0f; });
    ter_compute_lod_errors(&ground, INT_MAX);
    const float field = ground.field_size;
    for (int32_t l = 0; l <= 7; ++l) {
        const float half = 0.70710678f * field * std::ldexp(1.0f, -l);
        for (int32_t k = ter_node_offset(l); k < ter_node_offset(l + 1); ++k) {
            if (l == 7)
                ASSERT_EQ(ground.lod_error[k], half * half) << k;
            else
                ASSERT_GE(ground.lod_error[k], half * half) << k;
        }
    }
    // Level 6: the finer neighbours' bound plus the distance to their centres, above its own half-diagonal.
    const float e7 = ground.lod_error[ter_node_index(7, 0, 0)];
    const float reach = std::sqrt(e7) + field / 128 * 3.1622777f * 0.50048828125f;
    EXPECT_EQ(ground.lod_error[ter_node_index(6, 0, 0)], reach * reach);
    EXPECT_EQ(ground.lod_error[ter_node_index(6, 20, 20)], reach * reach);
    // The eye refines only near itself: a finest node next to it, none far away.
    g.active_for(255.0f, 3.0f, 255.0f);
    EXPECT_TRUE(ter_node_active(&ground, ter_node_index(7, 63, 63)));
    EXPECT_FALSE(ter_node_active(&ground, ter_node_index(7, 10, 10)));
}

TEST(TerrainLod, ASpikeRaisesTheBoundOfTheNodesAboveIt)
{
    ground_fixture g(&ground);
    g.make(
        7, 2.0f, [](int32_t c, int32_t r) { return c == 101 && r == 37 ? 1.0f : 0.0f; }, 0.125f);
    ter_compute_lod_errors(&ground, INT_MAX);
    const float half = 0.70710678f * ground.field_size * std::ldexp(1.0f, -7);
    const float e = (1.0f / 0.125f + half) * (1.0f / 0.125f + half);
    EXPECT_EQ(ground.lod_error[ter_node_index(7, 50, 18)], e); // centre vertex (101, 37)
    EXPECT_EQ(ground.lod_error[ter_node_index(7, 10, 10)], half * half);
    for (int32_t l = 0; l < 7; ++l)
        EXPECT_GE(ground.lod_error[ter_node_index(l, 50 >> (7 - l), 18 >> (7 - l))], e) << l;
}

TEST(TerrainLod, AnEyeHighAboveSelectsWhatAnEyeOnTheGroundSelects)
{
    ground_fixture g(&ground);
    g.make(7, 2.0f, hills);
    ter_compute_lod_errors(&ground, INT_MAX);
    const std::vector<uint8_t> low = g.active_for(130.5f, 1.0f, 300.25f);
    EXPECT_EQ(g.active_for(130.5f, 5000.0f, 300.25f), low);
}

TEST(TerrainLod, EyeCellsOfBrokenCamerasStayInRange)
{
    struct row {
        float v;
        int32_t cell;
    };
    const row rows[] = {{5.9f, 2},       {-0.5f, -1},     {NAN, 0}, {INFINITY, 999999}, {-INFINITY, -999999},
                        {1e30f, 999999}, {-3e9f, -999999}};
    for (const row& r : rows) EXPECT_EQ(ter_eye_cell(r.v, 2.0f), r.cell) << r.v;
    ground_fixture g(&ground);
    g.make(7, 2.0f, hills);
    ter_compute_lod_errors(&ground, INT_MAX);
    g.active_for(NAN, NAN, NAN); // only the forced nodes, and no undefined conversion on the way
    EXPECT_TRUE(ter_node_active(&ground, 0));
    EXPECT_EQ(ter_check_cracks(&ground), 1);
}

TEST(TerrainLod, RingOriginsFollowTheEyeAndClampAtTheBorder)
{
    struct row {
        int32_t e, t, origin;
    };
    // level 8: ring t has 2^(8 - t) tiles of 2^(t + 1) cells
    const row rows[] = {{0, 0, 0},   {300, 0, 148}, {301, 0, 149}, {300, 3, 17},
                        {-50, 2, 0}, {511, 0, 252}, {511, 5, 4},   {5000, 4, 12}};
    for (const row& r : rows) EXPECT_EQ(ter_ring_origin(r.e, r.t, 8), r.origin) << r.e << " " << r.t;
}

// Over the sample track every eye position gives an active set without cracks.
TEST(TerrainLod, NoCrackAnywhereOverTheQuarry)
{
    tiles_test::fake_pictures_scope pictures;
    ASSERT_EQ(ter_load(&ground, SKARVEL_DATA_DIR "/quarry", TER_METHOD_SOFTWARE), 1);
    ASSERT_EQ(ground.lod_pass_version, 1);
    int32_t checked = 0;
    for (float x = -100.0f; x < 1700.0f; x += 61.7f)
        for (float z = -80.0f; z < 1650.0f; z += 73.1f)
            for (float y : {10.0f, 80.0f}) {
                ground.eye[0] = x, ground.eye[1] = y, ground.eye[2] = z;
                ground.eye_cell[0] = ter_eye_cell(x, ground.cell_size);
                ground.eye_cell[1] = ter_eye_cell(z, ground.cell_size);
                ter_mark_frame(&ground);
                ASSERT_EQ(ter_check_cracks(&ground), 1) << x << " " << z;
                ++checked;
            }
    EXPECT_GT(checked, 500);
    // A finest node switched on beside an unrefined drawn node splits that node's fan edge.
    ground.eye[0] = ground.eye[2] = 768.0f;
    ground.eye_cell[0] = ground.eye_cell[1] = 256;
    ter_mark_frame(&ground);
    const int32_t L = ground.level;
    bool planted = false;
    for (int32_t z = 0; z < (1 << (L - 1)) && !planted; ++z)
        for (int32_t x = 0; x + 1 < (1 << (L - 1)) && !planted; ++x) {
            const int32_t parent = ter_node_index(L - 2, x / 2, z / 2);
            if (ter_node_active(&ground, ter_node_index(L - 1, x, z)) || !ter_node_active(&ground, parent)) continue;
            ter_node_set_active(&ground, ter_node_index(L, 2 * x + 2, 2 * z));
            planted = true;
        }
    ASSERT_TRUE(planted);
    EXPECT_EQ(ter_check_cracks(&ground), 0);
    ter_free(&ground);
}

} // namespace
