// Module-wide state of the game shell that the lower layers read: the clock, the devices main
// opens, the physics world, the terrain pointer, the view and the rendering parameters.
#pragma once
#include <cstdint>
#include "platform/vexa.h"

extern double clock_seconds;          // main loop's wall clock, advanced by every frame time
extern vexa_audio audio_device;       // 0 while no audio device is open
extern vexa_window* window;           // null until main opens the window
