// Drawing the terrain mesh: the frame's active quadtree nodes as triangle fans, far to near, each
// textured with the composed ground tile that holds it. The caller stores eye and view_dir in the
// terrain, refreshes the tiles, sets up the projection and a modelview translated by -eye.
#pragma once
#include <cstdint>

struct terrain;

// Marks the frame's active set and draws the whole mesh; counts the fan vertices in ground_polygons.
void ter_draw(terrain* t);
// The recursive walk from node (l, x, z), culling subtrees behind the eye.
void ter_draw_node(terrain* t, int32_t l, int32_t x, int32_t z);
// One fan of node (l, x, z) from direction start over count directions, textured from level tl;
// immediate-mode and vertex-array forms give the same triangles.
void ter_draw_fan_immediate(terrain* t, int32_t l, int32_t x, int32_t z, int32_t start, int32_t count, int32_t tl);
void ter_draw_fan_arrays(terrain* t, int32_t l, int32_t x, int32_t z, int32_t start, int32_t count, int32_t tl);
// Texture level (0..5 a ring, 6 the base grid) a node is drawn from this frame.
int32_t ter_node_texture_level(const terrain* t, int32_t l, int32_t x, int32_t z);
// Binds the tile of level tl holding node (l, x, z), unless it is bound already.
void ter_bind_ground_texture(terrain* t, int32_t l, int32_t x, int32_t z, int32_t tl);
