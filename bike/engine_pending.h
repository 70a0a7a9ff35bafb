// What the engine sound reads from parts of the game that other work builds. Each entry stands in
// for the real one under the same name and goes when that lands (a second definition fails the link).
#pragma once

struct bike;

// not built yet: the drive train's engine getters.
float bike_engine_rpm(const bike* b);       // engine_speed x 30 / pi
float bike_engine_torque(const bike* b);    // 0 until the drive train's torque tables are read
// not built yet: the scene's per-frame listener state (the camera's position is the model drawing's).
extern float camera_axes[9];        // row-major; columns right, up, backward
extern float listener_velocity[3];
