// The terrain mesh's level of detail: a restricted quadtree over the height grid, per-node error
// bounds (time-sliced recomputation after height changes) and the per-frame active set, plus the
// ground-texture ring geometry that the drawing and the tiles share.
// Node (l, x, z), 0 <= x, z < 2^l, has half-width 2^(L - l) cells and index offset(l) + z * 2^l + x.
#pragma once
#include <cstdint>
#include "world/ter.h"

inline int32_t ter_node_offset(int32_t l) { return static_cast<int32_t>(((int64_t(1) << (2 * l)) - 1) / 3); }
inline int32_t ter_node_count(int32_t level) { return ter_node_offset(level + 1); }
inline int32_t ter_node_index(int32_t l, int32_t x, int32_t z) { return ter_node_offset(l) + (z << l) + x; }
inline int ter_node_active(const terrain* t, int32_t index) { return (t->active_nodes[index >> 3] >> (index & 7)) & 1; }
inline void ter_node_set_active(terrain* t, int32_t index)
{
    t->active_nodes[index >> 3] |= static_cast<uint8_t>(1u << (index & 7));
}

// Ring origin (in level-t tiles) of texture level t for eye cell coordinate e on a level-L field.
int32_t ter_ring_origin(int32_t e, int32_t t, int32_t level);
// Eye cell of a world coordinate: floor(v / cell), clamped in floating point (NaN gives 0) so that
// a broken camera never reaches an undefined conversion and never looks like a forced refresh.
int32_t ter_eye_cell(float v, float cell);

// Brings lod_error up to the current height_version within the work budget; 1 when it matches
// (nothing to do, or the pass just completed), 0 when it stopped with work left.
int ter_compute_lod_errors(terrain* t, int32_t budget);
// Sets the active bits of the subtree from node (l, x, z) whose bounds exceed the ground-plane
// distance to the eye.
void ter_mark_active(terrain* t, int32_t l, int32_t x, int32_t z);
// The frame's whole active set: cleared, the coarse levels and the ring areas forced, then the root
// marked (eye_cell must hold the frame's eye cell).
void ter_mark_frame(terrain* t);
// Debug check of the active set: 1 when no inactive node has an active finer node next to its
// children; a failure logs "Found a crack!" once per run and returns 0.
int ter_check_cracks(terrain* t);
