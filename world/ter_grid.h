// Grid coordinates shared by the ground queries and digging.
#pragma once
#include <cmath>
#include <cstdint>

// A coordinate in cells, clamped in floating point so that NaN, infinities and far-off points never
// reach a float-to-int conversion. Four cells of margin keep the whole 4 x 4 dig kernel outside the
// grid for any point beyond it, and every height query there already reads only edge samples.
inline float ter_grid_coord(float g, int32_t side)
{
    const float lo = -4.0f, hi = static_cast<float>(side) + 3.0f;
    if (std::isnan(g)) return lo;
    return g < lo ? lo : (g > hi ? hi : g);
}

// A grid index held to 0 .. side - 1.
inline int32_t ter_grid_index(int32_t i, int32_t side) { return i < 0 ? 0 : (i > side - 1 ? side - 1 : i); }
