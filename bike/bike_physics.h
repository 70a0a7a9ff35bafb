// bike_physics: the physics library and the one world every bike lives in, for the programs and
// tests that run bikes without the game shell (the shell's start-up makes its own).
#pragma once
#include <cstdint>

// Initialises ODE once per process (dInitODE2), then creates `world` with gravity (0, -32, 0) and
// `contact_group` (common/globals.h) when they do not exist yet.
void bike_physics_open();
// Destroys `contact_group` and `world` (bodies and joints still in it go with it) and sets both null.
void bike_physics_close();
// Steps the islands of `world` on up to `threads` threads of a pool of ODE's own; 0 or 1 stops the
// pool and steps on the calling thread again. 1 when done as asked, 0 when ODE has no threading or
// the pool could not start (stepping stays on the calling thread). With more than one thread races
// do not repeat: ODE 0.16 also splits each island's work between the threads and sums each body's
// constraint forces in the order the threads happened to link them. For measurements only.
int32_t bike_physics_threads(int32_t threads);
