// bike_physics: the physics library and the one world every bike lives in, for the programs and
// tests that run bikes without the game shell (the shell's start-up makes its own).
#pragma once

// Initialises ODE once per process (dInitODE2), then creates `world` with gravity (0, -32, 0) and
// `contact_group` (common/globals.h) when they do not exist yet.
void bike_physics_open();
// Destroys `contact_group` and `world` (bodies and joints still in it go with it) and sets both null.
void bike_physics_close();
