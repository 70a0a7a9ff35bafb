// bike_frame: the quantised state frame of a bike and its rider (format 5, 39 bytes; the older
// format 4, 26 bytes, is read only), and the remote riders driven by frames.
#pragma once
#include <cstdint>

struct bike;

enum : int32_t {
    STATE_FRAME_BYTES = 39,   // format 5
    STATE_FRAME_BYTES_4 = 26, // format 4
};

// What a frame-driven bike may be given, whatever its frames say (ft, ft/s, rad/s).
constexpr float BIKE_FRAME_SPEED_MAX = 256;      // any body's speed
constexpr float BIKE_FRAME_PART_SPEED_MAX = 128; // a part's speed relative to the frame body
constexpr float BIKE_FRAME_TURN_MAX = 64;        // the turning rate of every body but the wheels
constexpr float BIKE_FRAME_WHEEL_SPIN_MAX = 320; // the wheels' (256 ft/s on a tyre of 0.8 ft)
constexpr float BIKE_FRAME_RIDER_REACH = 3;      // an attached rider's distance from the seat

// 39 for format 5, 26 for 4, 0 for any other version.
int32_t bike_state_frame_size(int32_t version);
// The bike's pose and state as a format-5 frame, little-endian; a non-finite value is written as 0.
void bike_pack_frame(const bike* b, uint8_t out[STATE_FRAME_BYTES]);
// Rebuilds the seven bodies and the state from a frame of format 4 or 5 (other formats do nothing);
// with ticks >= 1 the velocities are estimated from the last applied pose. Speeds, turning rates and
// an attached rider's distance from the seat stay within the BIKE_FRAME_* bounds.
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
