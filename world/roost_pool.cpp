// The particle pool's storage; empty lists until the first race reset fills the free list.
#include "world/roost_pool.h"

roost_particle roost_particles[ROOST_POOL_SIZE];
roost_particle* particles_free = nullptr;
roost_particle* particles_live = nullptr;
