// scene_: one 3-D frame of the loaded track (sky, fog, terrain, riders, statues, sorted billboards,
// faded riders, racing lines, lens flares) and the on-bike camera. Game thread only, inside a frame.
#pragma once
#include <cstdint>
#include <ode/ode.h>

// Per-frame drawing state.
extern float camera_axes[9];       // the frame's orientation (row-major; columns right, up, backward)
extern float listener_velocity[3]; // the heard velocity: the viewed body's, set by the on-bike camera
extern float draw_opacity;         // 1, or a faded rider's opacity while it is drawn

// Draws the frame from eye with the orientation (row-major 3 x 3, columns the camera's x, y and z
// in world coordinates; the camera looks along -z). viewed: the slot the camera sits on, -1 none.
void scene_draw_world(const float eye[3], const float orientation[9], int32_t viewed);
// The on-bike camera: the eye on the body at the chosen height, the view pitched down by the chosen
// angle; draws the frame naming the viewed slot.
void scene_draw_rider_view(dBodyID body, int32_t viewed);
// The eye and orientation scene_draw_rider_view draws from (no drawing, no listener velocity).
void scene_rider_view_camera(dBodyID body, float eye[3], float orientation[9]);

// ---- the frame's parts (scene.cpp, scene_billboards.cpp) ----
// Flagger pictures and positions and the timing gates' flags from the race clock and standings.
void scene_update_flaggers();
// Per slot 0..159, how solid the rider is drawn (1 opaque, 0 invisible); empty slots get 1.
void scene_rider_fades(float fades[160]);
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
// The stored racing lines of the first lap's segments (--super-debug).
void scene_draw_racing_lines(const float eye[3]);
