// Ground-texture tiles: a base grid of 64-cell tiles over the whole field, six rings of 4 x 4 finer
// tiles that follow the eye (level t tiles span 2^t tile-map cells), the low-detail shading blocks
// the hardware methods multiply in, and the per-frame refresh that keeps them composed.
#pragma once
#include <cstdint>

struct terrain;

// 1 on the one driver that needs large decals drawn in pieces; set by the first refresh of the run.
extern int32_t split_large_decals;

// Makes the 6 x 16 ring tiles and the base grid (all base tiles dirty, every ring slot invalid).
void ter_create_ground_tiles(terrain* t);
// Hardware methods: makes the B x B low-detail shading textures from the vertex colours; 0 when the
// field is too small for one block (nothing made).
int ter_create_low_detail(terrain* t);
// The shared marking rule over a rectangle of height cells (bounds inclusive): the base tiles there
// become dirty and the ring slots there are stamped with draw_frame unless already stamped.
void ter_mark_cells_dirty(terrain* t, int32_t x0, int32_t z0, int32_t x1, int32_t z1);
// Marks what depends on the vertex colours of a vertex rectangle (bounds inclusive): the tiles
// directly (Software), else the shading blocks, whose refresh marks their tiles.
void ter_mark_tiles_dirty(terrain* t, int32_t x0, int32_t z0, int32_t x1, int32_t z1);
// Per-frame refresh before the frame's own drawing (eye and view_dir stored first): composes every
// dirty base tile, moves the rings with the eye and composes at most one ring tile.
void ter_update_ground_textures(terrain* t);
// Re-uploads up to count dirty shading blocks (0: all); nothing for the Software method.
void ter_refresh_low_detail(terrain* t, int32_t count);
// Switches a loaded terrain to the Software method for good: its tile and decal pictures come from
// the image cache from now on, and later loads never ask for framebuffer objects again.
void ter_fall_back_to_software(terrain* t);
// 1 once a framebuffer object has failed in this run.
int ter_framebuffer_failed();
// Forgets a failed framebuffer object and the driver check, as at start-up (tests).
void ter_tiles_reset_for_tests();
