// bike_suspension: the joints the dynamics build for one world step in contact_group (step springs,
// step motors, point springs), the rider's springs against the frame, and the fork and shock forces.
#pragma once
#include <ode/ode.h>

struct bike;

// A push-only spring for one world step: drives body1 along +normal relative to body2 until depth is
// gone, stiffness kp and damping kd (CFM 1 / (dt kp + kd), ERP dt kp CFM). Non-finite input makes none.
void bike_step_spring(dBodyID body1, dBodyID body2, const float position[3], const float normal[3], float depth,
                      float kp, float kd);
// An angular motor for one world step between body and the static world about the world axis.
void bike_step_motor(dBodyID body, const float axis[3], float velocity, float max_torque);
// Pulls point_a of body_a and point_b of body_b (each in its body's frame) to within slack of each
// other: a step spring of kp 5000, kd 500 along their difference (not normalised) when farther apart.
void bike_point_spring(dBodyID body_a, const float point_a[3], dBodyID body_b, const float point_b[3], float slack);

// The two step springs holding the rider body at its seat and the rider joint's damping.
void bike_rider_springs(bike* b);
// The fork force F along the fork slider (returned) and applied as the slider's motor.
float bike_fork_force(bike* b);
// The shock torque on the swingarm hinge (returned) and applied as the hinge's motor.
float bike_shock_torque(bike* b);
