// The decal grid: which cells list a decal, queries over one and several cells, insertion and
// removal, and the tiles marked under a decal.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "services/mem.h"
#include "ter_fixture.h"
#include "world/ter_decal.h"

namespace {

// Shared by the tests in this file. The fixture gives it fresh decal arrays before each test and
// frees them afterwards, so no decal or grid entry carries over.
terrain ground;

struct DecalGrid : ::testing::Test {
    ground_fixture g{&ground};
    std::vector<uint8_t> base_dirty;
    void SetUp() override
    {
        g.make(7, 2.0f, [](int32_t, int32_t) { return 0.0f; }); // field 512 ft, grid cells of 64 ft
        mem_array_create(&ground.decals, sizeof(decal));
        for (grow_array& a : ground.decal_grid) mem_array_create(&a, sizeof(int32_t));
        for (grow_array& a : ground.decal_merge) mem_array_create(&a, sizeof(int32_t));
        // One byte is enough because each base tile takes one bit: tile (1, 0) is bit 1, and 0x0f
        // means all four are marked.
        base_dirty.assign(1, 0); // 2 x 2 base tiles
        ground.base_tile_dirty = base_dirty.data();
        ground.draw_frame = 5;
    }
    void TearDown() override
    {
        free(ground.decals.data);
        for (grow_array& a : ground.decal_grid) free(a.data);
        for (grow_array& a : ground.decal_merge) free(a.data);
    }
    // Only appends the record and leaves the grid alone. A test must then call
    // ter_decal_grid_rebuild, or ter_decal_grid_insert with the decal's index, before a cell lists
    // it.
    void add(float x, float z, float size, float aspect = 1, float angle = 0)
    {
        decal d{};
        d.x = x, d.z = z, d.size = size, d.aspect = aspect, d.angle = angle;
        d.sine = std::sin(angle), d.cosine = std::cos(angle);
        vexa_array_push(&ground.decals, &d);
    }
    static std::vector<int32_t> list(const grow_array* a)
    {
        const int32_t* p = static_cast<const int32_t*>(a->data);
        return std::vector<int32_t>(p, p + a->count);
    }
    // The grid is stored row by row, eight cells to a row, so cell (1, 1) is entry 9.
    std::vector<int32_t> cell(int32_t gx, int32_t gz) { return list(&ground.decal_grid[gz * 8 + gx]); }
};

TEST_F(DecalGrid, ALargeDecalIsListedInEveryCellItsBoxCoversAndFoundOnce)
{
    add(100, 100, 10);        // 0: cell (1, 1)
    // The width is size times aspect, 150 ft, and the depth is the size, 100 ft. Halving both
    // around (160, 130) gives the box, and dividing by 64 gives the cells.
    add(160, 130, 100, 1.5f); // 1: box 85..235 x 80..180: cells 1..3 x 1..2
    add(-40, 600, 30);        // 2: outside the field: clamped into the border cell (0, 7)
    ter_decal_grid_rebuild(&ground);
    EXPECT_EQ(cell(1, 1), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(cell(3, 2), (std::vector<int32_t>{1}));
    EXPECT_EQ(cell(4, 2), (std::vector<int32_t>{}));
    EXPECT_EQ(cell(0, 7), (std::vector<int32_t>{2}));
    // Decal 1 sits in six of the cells searched, yet the merged list must name it once, in
    // ascending order.
    EXPECT_EQ(list(ter_decals_in_rect(&ground, 0, 0, 511, 511)), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(list(ter_decals_in_rect(&ground, 150, 70, 300, 200)), (std::vector<int32_t>{1}));
    // inside one cell: that cell's own list, not a copy
    EXPECT_EQ(ter_decals_in_rect(&ground, 70, 70, 120, 120), &ground.decal_grid[9]);
}

TEST_F(DecalGrid, InsertKeepsOrderAndDuplicatesRemoveTakesOneWithoutRenumbering)
{
    for (int i = 0; i < 6; ++i) add(10, 10, 4);
    // Inserted out of order on purpose: the cell must come out sorted by index.
    for (int32_t i : {5, 1, 3}) ter_decal_grid_insert(&ground, i);
    EXPECT_EQ(cell(0, 0), (std::vector<int32_t>{1, 3, 5}));
    ter_decal_grid_insert(&ground, 3);
    EXPECT_EQ(cell(0, 0), (std::vector<int32_t>{1, 3, 3, 5}));
    ter_decal_grid_remove(&ground, 3);
    // The first call takes one copy of 3 and this one takes the other. Index 5 keeps its value.
    ter_decal_grid_remove(&ground, 3);
    EXPECT_EQ(cell(0, 0), (std::vector<int32_t>{1, 5}));
}

TEST_F(DecalGrid, InsertingMarksTheTilesUnderTheBox)
{
    add(300, 20, 8); // cells 148..152 x 8..12: base tile (1, 0)
    ter_decal_grid_insert(&ground, 0);
    EXPECT_EQ(base_dirty[0], 1 << 1);
    // Cleared so that the next check sees only the marks of the second insertion.
    base_dirty[0] = 0;
    add(256, 256, 8); // straddles all four base tiles
    ter_decal_grid_insert(&ground, 1);
    EXPECT_EQ(base_dirty[0], 0x0f);
}

// In the last row size and aspect are both finite, but their product overflows a float, so testing
// each number alone would not reject it.
TEST(DecalNumbers, OnlyFinitePositiveSizesAndAspectsAreDrawn)
{
    struct row {
        float size, aspect, angle;
        int sound;
    };
    const row rows[] = {{4, 1, 0, 1},   {0, 1, 0, 0},        {-2, 1, 0, 0},  {4, 0, 0, 0},        {4, -1, 0, 0},
                        {NAN, 1, 0, 0}, {4, INFINITY, 0, 0}, {4, 1, NAN, 0}, {3e38f, 3e38f, 0, 0}};
    for (const row& r : rows)
        EXPECT_EQ(ter_decal_sound(1, 2, r.angle, r.size, r.aspect), r.sound) << r.size << " " << r.aspect;
}

} // namespace
