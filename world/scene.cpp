// The view record: written by the shell's frame and cameras, read by the drawing and the engine sound.
#include "world/scene.h"

float camera_axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float listener_velocity[3] = {0, 0, 0};
float draw_opacity = 1.0f;
