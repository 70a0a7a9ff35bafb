// Composing one ground-texture tile: the ground textures of the tile-map cells under it, the decals
// over them and the vertex shading multiplied in, by the terrain's method (Software in memory with
// fixed-point spans, Hardware/Copy through the back buffer, Hardware/Direct through a framebuffer
// object).
#pragma once
#include <cstdint>

struct terrain;

struct ter_point {
    float x, y;
};

// Composes tile-map cells x .. x + size - 1, z .. z + size - 1 into the T x T tile texture and adds
// size^2 plus the decals found to composed_polygons.
void ter_render_ground_tile(terrain* t, uint32_t texture, int32_t x, int32_t z, int32_t size);
// The Software picture of that square in scratch (T x T RGB, rows along z), without uploading.
void ter_sw_compose(terrain* t, int32_t x, int32_t z, int32_t size);
// Draws one convex quadrilateral of an RGBA texture (w x h with mips' level 0) into the T x T RGB
// image. q0 is the top corner, q2 the bottom one, q1 on the left chain q0-q1-q2, q3 on the right
// chain; origin is the pixel position of texel (0, 0); g1, g2 are texel steps per pixel along x, y.
void ter_sw_raster_quad(uint8_t* image, int32_t T, const uint8_t* pixels, int32_t w, int32_t h, ter_point q0,
                        ter_point q1, ter_point q2, ter_point q3, ter_point origin, ter_point g1, ter_point g2);
