// roost_: dirt thrown by the wheels. Particles come from the fixed pool of world/roost_pool.h, fly
// with drag under gravity as growing, fading billboards, and land when they fall below the ground;
// with erode above 0 they carry ground from where they are thrown to where they land.
// Game thread only, inside the race tick.
#pragma once
#include <cstdint>

#include "bike/bike.h"
#include "world/roost_pool.h"

// Takes a free node: sets it flying, digs its dirt out of the ground (erode) and shows its billboard.
// amount is clamped to 0..0.25 and kept in 1/1020 units. 1, or 0 when the pool is empty.
int roost_spawn(const float position[3], const float velocity[3], float amount, const roost_type* type);
// One tick for every live particle; one that lands (falling, below the ground) or whose position is
// no longer finite goes back to the free list with its billboard hidden.
void roost_update();
// Race reset: no live particle, all nodes free in pool order, every node's billboard hidden.
void roost_reset();
int32_t roost_live_count(); // particles in flight

// Both wheels' roost for this tick (draws one mt_rand for the density, then the wheels' draws).
// physics_flag 1: this tick's contact pass filled the wheels' contact fields; 0: a frame-driven
// rider, whose contacts are looked for here.
void roost_emit(bike* b, int32_t physics_flag);
// One wheel: at most n particles per roost type of the tile under its contact; the thrown dirt
// spreads back along the tyre by at most angle_limit.
void roost_emit_wheel(bike_wheel* wheel, int32_t physics_flag, int32_t n, float angle_limit);
