// bike_frame: the quantised state frame of a bike and its rider (format 5, 39 bytes; the older
// format 4, 26 bytes, is read only), and the remote riders driven by frames.
#pragma once
#include <cstdint>

struct bike;

enum : int32_t {
    STATE_FRAME_BYTES = 39,   // format 5
    STATE_FRAME_BYTES_4 = 26, // format 4
};

// 39 for format 5, 26 for 4, 0 for any other version.
int32_t bike_state_frame_size(int32_t version);
// The bike's pose and state as a format-5 frame, little-endian; a non-finite value is written as 0.
void bike_pack_frame(const bike* b, uint8_t out[STATE_FRAME_BYTES]);
// Rebuilds the seven bodies and the state from a frame of format 4 or 5 (other formats do nothing);
// with ticks >= 1 the velocities are estimated from the last applied pose.
void bike_apply_frame(bike* b, const uint8_t* frame, int32_t format, int32_t ticks);
// Moves every body from its last applied pose by the frame's velocity over ticks, keeping the rear
// tyre out of the ground.
void bike_extrapolate(bike* b, int32_t ticks);
void bike_save_velocities(bike* b);
void bike_restore_velocities(bike* b);

// Row-major rotation matrix of the unit quaternion q = (w, x, y, z).
void bike_quat_to_matrix(const float q[4], float m[9]);
// Axis n scaled by the positive angle about it that turns column u by difference d.
void bike_rotation_axis_angle(const float n[3], const float u[3], const float d[3], float out[3]);
// World angular velocity turning orientation a into b in one tick.
void bike_quat_angular_velocity(const float a[4], const float b[4], float out[3]);
