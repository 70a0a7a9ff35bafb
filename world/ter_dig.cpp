// Digging: thrown dirt lowers or raises the ground under a smooth 4 x 4 kernel and darkens its paint,
// while the painted colour of the vertices around survives the change of shading.
#include "world/ter.h"
#include "world/ter_grid.h"
#include "world/ter_shade.h"
#include "common/race_state.h"
#include <cmath>

// Changes heights around a point and repaints the vertices near them. Paint here means a vertex's
// stored colour minus its computed shading, so it can be negative. For each of the 16 vertices,
// ter_dig records the paint of the 3 x 3 block around it, changes the height, then has
// ter_dig_recolour_vertex put that paint back over the new shading. Last, the vertex's paint moves
// a little toward dig_tint, which is a target and not an amount to subtract.
static const int32_t dig_tint[3] = {-32, -64, -64};

void ter_dig_recolour_vertex(terrain* t, int32_t column, int32_t row, float factor, const int32_t target[3])
{
    column = ter_grid_index(column, t->side);
    row = ter_grid_index(row, t->side);
    uint8_t shade[3];
    ter_shade_vertex(t, column, row, shade);
    uint8_t* colour = t->vertex_colours + (static_cast<size_t>(row) * t->side + column) * 3;
    // Dither from the vertex and the tick alone, so a repeated dig at one tick gives the same colours.
    const uint32_t seed =
        static_cast<uint32_t>(column) + static_cast<uint32_t>(row) + static_cast<uint32_t>(race_clock.tick);
    const uint32_t k = ((seed * 1103515245u + 12345u) >> 16) & 0xfffu;
    const float threshold = static_cast<float>(k) / 4095.0f;
    for (int ch = 0; ch < 3; ++ch) {
        const int32_t paint = static_cast<int32_t>(colour[ch]) - shade[ch];
        // With factor 1 this restores the target exactly: colour 110 over a new shade of 90 is
        // paint 20, so a target of 30 gives d = 10 and colour 120.
        const float d = static_cast<float>(target[ch] - paint) * factor;
        const float whole = std::floor(d);
        int32_t step = static_cast<int32_t>(whole);
        // Rounds up when the fraction exceeds the threshold, so small steps are not lost: d = -0.3
        // splits into -1 and 0.7, giving 0 for thresholds below 0.7 and -1 otherwise.
        if (d - whole > threshold) step += 1;
        const int32_t value = colour[ch] + step;
        colour[ch] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

void ter_dig(terrain* t, float x, float z, float amount)
{
    if (amount == 0.0f) return;
    const float gx = ter_grid_coord(x / t->cell_size, t->side);
    const float gz = ter_grid_coord(z / t->cell_size, t->side);
    const int32_t c0 = static_cast<int32_t>(std::floor(gx));
    const int32_t r0 = static_cast<int32_t>(std::floor(gz));

    float weight[4][4];
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const float dx = static_cast<float>(c0 - 1 + i) - gx;
            const float dz = static_cast<float>(r0 - 1 + j) - gz;
            const float d = std::sqrt(dx * dx + dz * dz);
            float w = 0.0f;
            if (!(d > 2.0f)) {
                const float s = d / 2.0f;
                // Falls smoothly from 1 at the point to 0 at two cells, with 0.5 at one cell.
                w = 1.0f - 3.0f * s * s + 2.0f * s * s * s;
            }
            weight[j][i] = w;
            sum += w;
        }
    }

    const int32_t side = t->side;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int32_t c = c0 - 1 + i, r = r0 - 1 + j;
            const float w = weight[j][i];
            // The paint of the neighbourhood, measured against the shading before the change.
            int32_t paint[9][3];
            for (int n = 0; n < 9; ++n) {
                const int32_t nc = ter_grid_index(c + n % 3 - 1, side);
                const int32_t nr = ter_grid_index(r + n / 3 - 1, side);
                uint8_t shade[3];
                ter_shade_vertex(t, nc, nr, shade);
                const uint8_t* colour = t->vertex_colours + (static_cast<size_t>(nr) * side + nc) * 3;
                for (int ch = 0; ch < 3; ++ch) paint[n][ch] = colour[ch] - shade[ch];
            }
            if (c >= 0 && c < side && r >= 0 && r < side && !t->locked) {
                t->modified = 1;
                float& h = t->heights[static_cast<size_t>(r) * side + c];
                // Dividing by the sum makes the 16 shares add up to amount.
                h += amount * w / sum;
                // The limits only widen; ter_draw_node uses them as the height range of every
                // node.
                if (h > t->max_height) t->max_height = h;
                if (h < t->min_height) t->min_height = h;
            }
            for (int n = 0; n < 9; ++n) ter_dig_recolour_vertex(t, c + n % 3 - 1, r + n / 3 - 1, 1.0f, paint[n]);
            // The factors add up to 1/16 per dig, whatever the amount or its sign.
            ter_dig_recolour_vertex(t, c, r, w / (16.0f * sum), dig_tint);
        }
    }
}
