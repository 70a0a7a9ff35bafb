// The decal grid: the field cut into 8 x 8 cells, each listing (ascending) the decals whose bounding
// boxes reach into it, so that composing a ground tile finds its decals without scanning them all.
// The grid exists only when the terrain has a decal list.
#pragma once
#include <cstdint>

struct terrain;
struct grow_array;

// Marks the ground-texture tiles under the decal's bounding box dirty.
void ter_decal_mark_dirty(terrain* t, int32_t index);
// Marks the decal's tiles, then lists it in every grid cell its box covers, in ascending place.
void ter_decal_grid_insert(terrain* t, int32_t index);
// Marks the decal's tiles, then removes its first entry from every covered cell (no renumbering).
void ter_decal_grid_remove(terrain* t, int32_t index);
// Empties the grid and inserts every decal in order.
void ter_decal_grid_rebuild(terrain* t);
// Indices (ascending, each once) of the decals that may touch the world rectangle: a single cell's
// own list (not to be changed) or a merge list valid until the next call; null without decals.
const grow_array* ter_decals_in_rect(terrain* t, float x0, float z0, float x1, float z1);
// 1 when a decal's numbers can be drawn: finite, with size and aspect above 0.
int ter_decal_sound(float x, float z, float angle, float size, float aspect);
