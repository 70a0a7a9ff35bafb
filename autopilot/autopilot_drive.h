// The robot rider's driver: keeping a path of racing-line points ahead of the bike (picking the next
// segment's stored line and splicing it on), following that path with lean and steering, speed control
// with landing pitch control, avoiding riders ahead, and recovery when the robot stops making progress.
// Robot state lives in the bike: robot_state_a = next raw segment to pick for, path_index = target
// point, progress_tick = tick of the last advance, robot_mode = recovery count (3 = stuck),
// robot_launch_tick = tick of the last corner speed cap, followed_lines = line id per segment mod 4.
#pragma once
#include <cstdint>

struct bike;
struct bike_wheel;
struct line_point;

// Heading frame from a velocity: Z = -v/|v| (back), S = (Z.z, 0, -Z.x) (right), U = up; world axes
// when the velocity is exactly zero.
struct heading_frame {
    float s[3], u[3], z[3];
};
void autopilot_heading_frame(heading_frame* h, const float v[3]);

// One tick of a robot's driving (robot slots only, before bike_step). Personality 0 does nothing.
void autopilot_drive(bike* b);
// The bike's place along robot_path as a fractional point index; 0 when the path is empty.
float autopilot_path_position(const bike* b);
// Signed radius (positive toward S) of the turn through the bike that reaches target, after pushing
// the target away from the current turning circle of radius r by twice its distance. +-10 when the
// target is not ahead.
float autopilot_turn_radius(const bike* b, const float target[3], float r, const heading_frame* h);
// Normal riding along the path: lean, steering, corner and jump speeds, throttle filter.
void autopilot_follow_path(bike* b);
// 1 when the wheel touches the ground or its tyre hangs less than a few inches above it: the contact
// depth alone drops to 0 for a tick whenever a wheel goes light on a bump or under hard braking.
int32_t autopilot_wheel_grounded(const bike_wheel* w);
// Throttle, clutch and brakes for a target speed: a regulator on the ground (braking lightly while the
// front wheel is up), pitch control in the air.
void autopilot_speed_control(bike* b, float speed, float target);
// Corners of the rectangle around centre spanned by the frame's S and Z rows (s0..s1 by b0..b1).
void autopilot_footprint_quad(float corners[4][3], const float centre[3], const heading_frame* h, float s0, float b0,
                              float s1, float b1);
// Slot of the rider whose riding footprint overlaps this robot's and lies ahead of it; -1 for none.
int32_t autopilot_blocking_rider(const bike* b, const heading_frame* h, float speed);
// Target speed lowered to follow or pass the other rider; clears followed_lines when it slows down
// for a rider ahead.
float autopilot_avoid_rider(bike* b, float r, const heading_frame* h, float speed, float target, const bike* other);
