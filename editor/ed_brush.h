// The editor's fixed step: panel hit, panning, a held panel slider, and the tools that change the
// ground while the left button holds a stroke on the map (height, snap and tile brushes).
#pragma once
#include <cstdint>

struct terrain;

// One step of the editor view (1/128 s); the brushes act on every 32nd step (Snap every 16th).
void ed_update();
// Fits the corners named in mask (8 low x low z, 4 high x low z, 2 low x high z, 1 high x high z) of
// tile cell (cx, cz) to the terrain type: the first tile with the wanted corners replaces it.
void ed_tilemap_set_corners(terrain* t, int32_t cx, int32_t cz, int32_t type, int32_t mask);
