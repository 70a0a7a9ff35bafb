// bike_steer: the steering torque about the steering axis (the normal controller with its roll
// leveling, roll damping and lean tracking, or the arcade controller), and the steering damping.
#pragma once

struct bike;

// Adds torque x the steering axis (world) to the front wheel and the opposite to the frame.
void bike_add_steer_torque(bike* b, float torque);
// Steering angle at which the front wheel would point along its travel (fork-upper frame); 0 when
// the wheel moves at 1 ft/s or less across the steering axis.
float bike_front_travel_angle(const bike* b);
// A steering command in [-2/3, 2/3] turning the steering hinge toward target (radians).
float bike_steer_toward(const bike* b, float target);
// The normal controller's torque for this tick, applied; returns it.
float bike_steer_normal(bike* b);
// The arcade controller: the roll motor, the steering toward the travel and the tail drag.
void bike_steer_arcade(bike* b);
// The damping torque on the front wheel across its axle (every tick, also while thrown).
void bike_steering_damping(bike* b);
