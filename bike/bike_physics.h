// bike_physics: the physics library and the one world every bike lives in, for the programs and
// tests that run bikes without the game shell (the shell's start-up makes its own).
#pragma once
#include <cstdint>

// Initialises ODE once per process (dInitODE2), then creates `world` with gravity (0, -32, 0) and
// `contact_group` (common/globals.h) when they do not exist yet.
void bike_physics_open();
// Destroys `contact_group` and `world` (bodies and joints still in it go with it) and sets both null.
void bike_physics_close();
// Steps the islands of `world` on `threads` threads: the calling thread and threads - 1 workers of
// the layer's own, each island whole on one thread, so the bodies come out bit for bit as on the
// calling thread alone. 0 or 1 stops the workers and steps on the calling thread again. 1 when done as
// asked, 0 when the workers could not start (stepping stays on the calling thread).
int32_t bike_physics_threads(int32_t threads);
// Threads for the world step: "[physics-threads:N]" from the platform options, else the machine's
// cores up to 4.
int32_t bike_physics_thread_count();
