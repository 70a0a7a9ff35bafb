// scene_: one 3-D frame of the loaded track, assembled by the shell (sky, fog, terrain, riders,
// statues, sorted billboards, faded riders, racing lines, lens flares), and the on-bike camera.
// Game thread only, inside a frame.
#pragma once
#include <cstdint>
#include <ode/ode.h>

// Draws the frame from eye with the orientation (row-major 3 x 3, columns the camera's x, y and z
// in world coordinates; the camera looks along -z). viewed: the slot the camera sits on, -1 none.
void scene_draw_world(const float eye[3], const float orientation[9], int32_t viewed);
// The on-bike camera: the eye on the body at the chosen height, the view pitched down by the chosen
// angle; draws the frame naming the viewed slot.
void scene_draw_rider_view(dBodyID body, int32_t viewed);
// The eye and orientation scene_draw_rider_view draws from (no drawing, no listener velocity).
void scene_rider_view_camera(dBodyID body, float eye[3], float orientation[9]);

// ---- the frame's parts ----
// Flagger pictures and positions and the timing gates' flags from the race clock and standings.
void scene_update_flaggers();
// Per slot 0..159, how solid the rider is drawn (1 opaque, 0 invisible); empty slots get 1.
void scene_rider_fades(float fades[160]);
// The stored racing lines of the first lap's segments (--super-debug).
void scene_draw_racing_lines(const float eye[3]);
