#include "bike/engine_pending.h"

// not built yet: the scene's per-frame listener state; the identity camera, still.
float camera_axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float listener_velocity[3] = {0, 0, 0};
