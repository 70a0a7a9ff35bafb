// The views of view_mode and the two cameras main computes itself: the orbit camera (a chase camera
// when the viewed rider is the player) and the free camera, with their per-step controls, the Tab
// cycle and the keys that change the viewed rider.
#pragma once
#include <cstdint>

struct bike;
struct terrain;

// Orbit camera: eye direction (sin a, cos a) in (x, z) from the target, radians in -pi..pi; distance
// (feet, at least 0.25) and height of the eye above the target. 0, 10 and 5 at first.
extern float orbit_angle;
extern float orbit_distance;
extern float orbit_height;
// Free camera: the eye (the race reset puts it above the viewed bike), yaw in -pi..pi, pitch in
// -pi/2..pi/2, their rates (rad/s) and the speed along the view (ft/s, -100..100).
extern float free_camera[3];
extern float free_yaw;
extern float free_pitch;
extern float free_yaw_rate;
extern float free_pitch_rate;
extern float free_speed;

// Weighted mean ground height within radius r of (x, z): weight 1 inside r, falling to 0 one grid
// step further out; points past the edge take the edge's heights. -FLT_MAX without a ground.
float main_ground_mean_height(const terrain* t, float x, float z, float r);
// The camera orientation (row-major, columns right, up, backward) from a unit backward vector.
void main_camera_basis(const float backward[3], float orientation[9]);
// The eye and orientation of the orbit camera (chase: the player's chase camera) on the bike.
void main_orbit_camera(const bike* b, int32_t chase, float eye[3], float orientation[9]);
// The free camera's orientation from free_yaw and free_pitch.
void main_free_orientation(float orientation[9]);

// Draws the view of view_mode (with the HUD after the rider and orbit cameras). No result.
void main_draw_view();
// One step of the orbit (mode 3) or free (mode 4) camera's controls from the channel sums.
void main_camera_controls();
// Tab: rider -> (editor ->) orbit -> free -> rider; leaving the editor lifts every bike clear.
void main_view_cycle();
// "Previous Bike" (-1) and "Next Bike" (+1) through the running order, where allowed. No result.
void main_change_viewed_rider(int32_t direction);
