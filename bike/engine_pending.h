// What the engine sound reads from parts of the game that other work builds. Each entry stands in
// for the real one under the same name and goes when that lands (a second definition fails the link).
#pragma once

// not built yet: the scene's per-frame listener state (the camera's position is the model drawing's).
extern float camera_axes[9];        // row-major; columns right, up, backward
extern float listener_velocity[3];
