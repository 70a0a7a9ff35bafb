// Terrain vertex shading from the heights, the sun and the shadows.
#pragma once
#include <cstdint>

struct terrain;

// Lit colour of vertex (x, z), clamped into the grid, at half scale (128 = full light), from the
// track's sun vector, sun colour and ambient. A terrain without a shadow map counts as unshadowed.
void ter_shade_vertex(const terrain* t, int32_t x, int32_t z, uint8_t out[3]);
// Stores ter_shade_vertex into vertex_colours over the vertex rectangle (bounds inclusive, each
// clamped into the grid), then marks the ground textures there dirty; an empty rectangle shades
// nothing but is still marked.
void ter_reshade_rect(terrain* t, int32_t x0, int32_t z0, int32_t x1, int32_t z1);
