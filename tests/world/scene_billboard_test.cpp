// The billboards' depth keys, their stable back-to-front sort and the regrouping by texture, on
// small fixtures of overlapping billboards; and drawing them (one bind per run of a texture).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <limits>
#include <vector>

#include "common/globals.h"
#include "services/gl_test_window.h"
#include "world/billboard.h"
#include "world/scene.h"
#include "world/track.h"

namespace {

struct bb_spec {
    float x, y, z, size, aspect;
    uint32_t texture;
    uint8_t alpha = 255;
};

class BillboardOrder : public ::testing::Test {
protected:
    void SetUp() override { track_billboards_create(); }
    void TearDown() override { track_billboards_free(); }

    // BillboardOrder after `pool` hidden ones (the roost pool sits at the front of the array).
    void add(const std::vector<bb_spec>& specs, int32_t pool = 0)
    {
        for (int32_t i = 0; i < pool; ++i) push({0, 0, 0, 1, 1, 0});
        for (const bb_spec& s : specs) push(s);
    }
    void push(const bb_spec& s)
    {
        billboard b = {};
        b.position[0] = s.x, b.position[1] = s.y, b.position[2] = s.z;
        b.size = s.size, b.aspect = s.aspect, b.texture = s.texture;
        b.colour[0] = b.colour[1] = b.colour[2] = 255, b.colour[3] = s.alpha;
        int32_t zero = 0;
        ASSERT_TRUE(vexa_array_push(&billboard_order, &zero) && vexa_array_push(&billboard_order, &zero));
        ASSERT_TRUE(vexa_array_push(&billboards, &b));
    }
    static std::vector<int32_t> order()
    {
        std::vector<int32_t> out;
        for (const int32_t* p = static_cast<const int32_t*>(billboard_order.data); *p != -1; ++p) out.push_back(*p);
        return out;
    }
};

// The camera at the origin looking along -z: backward axis d = +z, so nearer billboards have larger keys.
const float eye0[3] = {0, 0, 0};
const float back_z[3] = {0, 0, 1};

TEST(SceneDepthKey, ClampedInFloatingPointBeforeConversion)
{
    struct {
        float along;
        uint32_t key;
    } cases[] = {
        {0.0f, 16777216u},
        {1.0f, 16777216u + 1024u},
        {-0.0005f, 16777215u},     // floor, not truncation
        {-16384.0f, 0u},           // the low end of the range
        {-1e9f, 0u},               // far below: held at 0, not wrapped to a huge key
        {4194304.0f, 4294967040u}, // past 2^32: held at the last float below it
        {1e30f, 4294967040u},
        {std::numeric_limits<float>::quiet_NaN(), 0u},
        {std::numeric_limits<float>::infinity(), 4294967040u},
    };
    for (const auto& c : cases) EXPECT_EQ(scene_depth_key(c.along), c.key) << c.along;
}

TEST_F(BillboardOrder, SortedBackToFrontStableOnEqualKeysAndCulledAtTheEye)
{
    add(
        {
            {0, 0, -10, 2, 1, 7},      // 0
            {0, 0, -30, 2, 1, 7},      // 1 farthest
            {5, 0, -10, 2, 1, 8},      // 2 same key as 0: stays after it
            {0, 0, 0, 2, 1, 7},        // 3 key equal to the eye's: not drawn
            {0, 0, 4, 2, 1, 7},        // 4 behind the eye
            {0, 0, -20, 2, 1, 0},      // 5 no texture
            {0, 0, -20, 2, 1, 7, 0},   // 6 transparent
            {1, 0, -10.002f, 2, 1, 9}, // 7 a hair farther than 0 and 2 (a key two lower)
            {0, 0, -300, 2, 1, 9},     // 8 far: the keys' upper bytes decide
        },
        ROOST_POOL_SIZE);
    const int32_t first = ROOST_POOL_SIZE;
    EXPECT_EQ(scene_sort_billboards(eye0, back_z), 5);
    const std::vector<int32_t> want = {first + 8, first + 1, first + 7, first + 0, first + 2};
    std::vector<int32_t> got = order();
    EXPECT_EQ(got, want);
}

TEST_F(BillboardOrder, KeysDifferingInEveryByteSortAsNumbers)
{
    // Eye far along +z: keys from 2^24 - 300 * 1024 up past 2^24 + 16384 * 1024 (the top byte differs).
    const float eye[3] = {0, 0, 20000};
    add({{0, 0, 19000, 2, 1, 7},
         {0, 0, -300, 2, 1, 7},
         {0, 0, 16384.25f, 2, 1, 7},
         {0, 0, 0.5f, 2, 1, 7},
         {0, 0, 255.75f, 2, 1, 7}},
        ROOST_POOL_SIZE);
    const int32_t f = ROOST_POOL_SIZE;
    EXPECT_EQ(scene_sort_billboards(eye, back_z), 5);
    EXPECT_EQ(order(), (std::vector<int32_t>{f + 1, f + 3, f + 4, f + 2, f + 0}));
}

TEST_F(BillboardOrder, AnEntryExactlyAtTheEyesKeyIsLeftOut)
{
    add({{0, 0, -10, 2, 1, 7}, {0, 0, 0, 2, 1, 7}}, ROOST_POOL_SIZE);
    EXPECT_EQ(scene_sort_billboards(eye0, back_z), 1);
    EXPECT_EQ(order(), std::vector<int32_t>{ROOST_POOL_SIZE});
}

TEST_F(BillboardOrder, HiddenOnesAreNeitherKeyedNorListed)
{
    add({{0, 0, -10, 2, 1, 0}, {0, 0, -10, 2, 1, 7, 0}}, ROOST_POOL_SIZE);
    billboard_at(ROOST_POOL_SIZE)->depth_key = 12345;
    billboard_at(ROOST_POOL_SIZE + 1)->depth_key = 54321;
    EXPECT_EQ(scene_sort_billboards(eye0, back_z), 0);
    EXPECT_EQ(billboard_at(ROOST_POOL_SIZE)->depth_key, 12345u);
    EXPECT_EQ(billboard_at(ROOST_POOL_SIZE + 1)->depth_key, 54321u);
    EXPECT_TRUE(order().empty());
}

TEST_F(BillboardOrder, ARoostParticleSortsItsWidthNearer)
{
    // All three are in the roost pool: index 0, 2 ft wide at -11, sorts as if at -9; the others,
    // 0.5 ft wide at -9.6 and -9.3, as if at -9.1 and -8.8.
    add({{0, 0, -11, 1, 2, 7}, {0, 0, -9.6f, 1, 0.5f, 8}, {0, 0, -9.3f, 1, 0.5f, 8}});
    EXPECT_EQ(scene_sort_billboards(eye0, back_z), 3);
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(billboard_at(0)->depth_key, scene_depth_key(-11.0f + 2.0f));
}

TEST_F(BillboardOrder, GroupingPullsASameTextureBillboardForwardWhenNothingOverlaps)
{
    // Back to front: A (tex 1) far left, B (tex 2) far right, C (tex 1) nearer on the left, behind
    // nothing of B as seen from the eye: C joins A.
    add({{-20, 0, -40, 2, 1, 1}, {20, 0, -35, 2, 1, 2}, {-18, 0, -30, 2, 1, 1}}, ROOST_POOL_SIZE);
    const int32_t f = ROOST_POOL_SIZE;
    scene_sort_billboards(eye0, back_z);
    ASSERT_EQ(order(), (std::vector<int32_t>{f, f + 1, f + 2}));
    scene_group_billboards(eye0, back_z, 8);
    EXPECT_EQ(order(), (std::vector<int32_t>{f, f + 2, f + 1}));
}

TEST_F(BillboardOrder, GroupingLeavesTheOrderWhereTheOneBetweenOverlaps)
{
    // B stands in front of A and C's line of sight: drawing C before B would paint C over B wrongly.
    add({{0, 0, -40, 2, 1, 1}, {0.5f, 0, -35, 4, 1, 2}, {0, 0, -30, 2, 1, 1}}, ROOST_POOL_SIZE);
    const int32_t f = ROOST_POOL_SIZE;
    scene_sort_billboards(eye0, back_z);
    scene_group_billboards(eye0, back_z, 8);
    EXPECT_EQ(order(), (std::vector<int32_t>{f, f + 1, f + 2}));
}

TEST_F(BillboardOrder, GroupingStaysInDepthOrderWithoutLookAheadOrLookingStraightDown)
{
    const float down[3] = {0, 1, 0}; // backward axis straight up: the camera looks down
    struct {
        const float* d;
        int32_t lookahead;
    } cases[] = {{back_z, 1}, {back_z, 0}, {down, 8}};
    for (const auto& c : cases) {
        track_billboards_free();
        track_billboards_create();
        // Along the view axis they sort by z, or all on one key (looking down) in index order.
        add({{-20, -40, -40, 2, 1, 1}, {20, -35, -35, 2, 1, 2}, {-18, -30, -30, 2, 1, 1}}, ROOST_POOL_SIZE);
        const float eye[3] = {0, 0, 0};
        scene_sort_billboards(eye, c.d);
        const std::vector<int32_t> before = order();
        scene_group_billboards(eye, c.d, c.lookahead);
        EXPECT_EQ(order(), before) << c.lookahead;
    }
}

TEST_F(BillboardOrder, OneRunOfATextureIsOneBindAndEveryListedOneIsCounted)
{
    ASSERT_NE(gl_test_window(), nullptr);
    ASSERT_TRUE(vexa_gl_begin_frame(gl_test_window()));
    GLuint tex[2];
    glGenTextures(2, tex);
    add({{-20, 0, -40, 2, 1, tex[0]}, {20, 0, -35, 2, 1, tex[1]}, {-18, 0, -30, 2, 1, tex[0]}, {0, 0, 5, 2, 1, tex[1]}},
        ROOST_POOL_SIZE);
    const float looking_down_minus_z[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    render_stats = {};
    const int32_t saved = billboard_optimize_lookahead;
    billboard_optimize_lookahead = 8;
    scene_draw_billboards(eye0, looking_down_minus_z);
    billboard_optimize_lookahead = saved;
    EXPECT_EQ(render_stats.billboards, 3);
    EXPECT_EQ(render_stats.texture_changes, 2); // the two tex[0] drawn together after regrouping
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    glDeleteTextures(2, tex);
    vexa_gl_end_frame(gl_test_window());
}

} // namespace
