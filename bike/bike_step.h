// bike_step: the per-tick dynamics of one rider's bike, run by the race tick after the world step;
// what it adds acts in the next world step.
#pragma once
#include <cstdint>

struct bike;

// One tick. physics 0: a rider driven by state frames; only the bodies' accumulated forces are cleared.
// A bike whose bodies are no longer finite is first put back to its last finite pose (logged).
void bike_step(bike* b, int32_t physics);
// Takes off the frame what the six joints' forces and moments do not cancel (from race tick 2 on,
// not while crashed, nothing while a joint has a missing body).
void bike_joint_drift_correction(bike* b);
// 1 when every body's position, rotation and velocities are finite.
int32_t bike_bodies_finite(const bike* b);
// The seven bodies back in their rest pose around the frame's last finite pose, at rest, the rider on.
void bike_reset_to_safe_pose(bike* b);
