#include "bike/engine_pending.h"

#include "bike/bike.h"

// not built yet: the drive train's engine getters.
float bike_engine_rpm(const bike* b) { return b->engine_speed * 9.549296f; }
float bike_engine_torque(const bike*) { return 0.0f; }
// not built yet: the scene's per-frame listener state; the identity camera, still.
float camera_axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float listener_velocity[3] = {0, 0, 0};
