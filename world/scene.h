// scene_: what the track world draws into a frame the shell assembles: the view record the frame
// is drawn with, and the sorted camera-facing billboards. Game thread only, inside a frame.
#pragma once
#include <cstdint>

// The view record of the frame being drawn.
extern float camera_axes[9];       // the frame's orientation (row-major; columns right, up, backward)
extern float listener_velocity[3]; // the heard velocity: the viewed body's, set by the on-bike camera
extern float draw_opacity;         // 1, or a faded rider's opacity while it is drawn

// Depth key of a point at distance along the backward axis (d . p + e): clamped in floating point to
// the 32-bit range before conversion, so far or broken positions cannot wrap around.
uint32_t scene_depth_key(float along);
// Keys every visible billboard and fills billboard_order with those in front of the eye, sorted by
// key (stable), -1 after the last; d = the camera's backward axis. The number listed.
int32_t scene_sort_billboards(const float eye[3], const float d[3]);
// Pulls billboards of the same texture together within the look-ahead where no billboard between
// them overlaps, as seen from the eye, the one moved. No result.
void scene_group_billboards(const float eye[3], const float d[3], int32_t lookahead);
// The billboards from eye with orientation: keyed, sorted, grouped and drawn back to front.
void scene_draw_billboards(const float eye[3], const float orientation[9]);
