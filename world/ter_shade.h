// Terrain vertex shading from the heights, the sun and the shadows.
#pragma once
#include <cstdint>

struct terrain;

// Lit colour of vertex (x, z), clamped into the grid, at half scale (128 = full light).
void ter_shade_vertex(const terrain* t, int32_t x, int32_t z, uint8_t out[3]);
