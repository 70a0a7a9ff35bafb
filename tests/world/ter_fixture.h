// A terrain built in memory for the renderer tests: heights from a function, the error-bound arrays
// and the active set allocated as the loader does, no files and no GL.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "world/ter.h"
#include "world/ter_lod.h"

// Backs a caller's terrain record with vectors held here, so the record's raw pointers are good
// only while this object lives and its vectors keep their size. A test calls make to fill the
// record from a height function, runs the error pass on it, then reads the result through bounds
// and active_for. Destruction zeroes the record, leaving no pointer into freed storage.
struct ground_fixture {
    terrain* t;
    std::vector<float> heights, errors[2];
    std::vector<uint8_t> colours, tilemap, active;

    explicit ground_fixture(terrain* record) : t(record) {}
    ~ground_fixture() { memset(t, 0, sizeof *t); }

    void make(int32_t level, float cell, const std::function<float(int32_t, int32_t)>& height,
              float detail = 0.125f / 70)
    {
        memset(t, 0, sizeof *t);
        // Level 7 gives 2^8 + 1 = 257 vertices a side, which is 256 cells.
        const int32_t n = (1 << (level + 1)) + 1;
        t->level = level;
        t->side = n;
        t->cell_size = cell;
        t->double_cell = 2 * cell;
        t->field_size = static_cast<float>(n - 1) * cell;
        heights.resize(static_cast<size_t>(n) * n);
        // Starting from a real sample keeps 0 from becoming an extreme of a field that lies wholly
        // above or below it.
        t->min_height = t->max_height = height(0, 0);
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c) {
                const float h = height(c, r);
                heights[static_cast<size_t>(r) * n + c] = h;
                t->min_height = std::min(t->min_height, h);
                t->max_height = std::max(t->max_height, h);
            }
        colours.assign(heights.size() * 3, 128);
        // One entry per 2 x 2 cells: level 7 has 128 x 128 entries for its 256 x 256 cells.
        tilemap.assign(static_cast<size_t>(1) << (2 * level), 0);
        const int32_t nodes = ter_node_count(level);
        errors[0].assign(static_cast<size_t>(nodes), 0.0f);
        errors[1].assign(static_cast<size_t>(nodes), 0.0f);
        // One bit per node, rounded up to whole bytes: 9 nodes take 2.
        active.assign(static_cast<size_t>(nodes + 7) / 8, 0);
        t->heights = heights.data();
        t->vertex_colours = colours.data();
        t->tilemap = tilemap.data();
        t->lod_error = errors[0].data();
        t->lod_error_next = errors[1].data();
        t->active_nodes = active.data();
        // Differs from the lod_pass_version of 0 left by the memset, so the first error pass has
        // work to do.
        t->height_version = 1;
        t->lod_pass_level = level;
        t->ground_detail_scale = detail;
        // Lies outside the range ter_eye_cell returns, so no eye position matches it.
        t->eye_cell[0] = t->eye_cell[1] = -1000000;
        t->tile_count = 1;
    }
    // Writing through this reference leaves height_version alone; the caller must raise it for a
    // new error pass to start.
    float& at(int32_t c, int32_t r) { return heights[static_cast<size_t>(r) * t->side + c]; }
    std::vector<float> bounds() const
    {
        return std::vector<float>(t->lod_error, t->lod_error + ter_node_count(t->level));
    }
    // The frame's active set with the eye at (x, y, z).
    std::vector<uint8_t> active_for(float x, float y, float z)
    {
        t->eye[0] = x, t->eye[1] = y, t->eye[2] = z;
        t->eye_cell[0] = ter_eye_cell(x, t->cell_size);
        t->eye_cell[1] = ter_eye_cell(z, t->cell_size);
        ter_mark_frame(t);
        return active;
    }
};

// Rolling hills with a sharp ridge: deviations at every scale.
inline float hills(int32_t c, int32_t r)
{
    return 12.0f * std::sin(c * 0.045f) * std::cos(r * 0.06f) + (c > 90 && c < 94 ? 6.0f : 0.0f) +
        0.01f * ((c * 7 + r * 13) % 17);
}
