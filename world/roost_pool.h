// The pool of thrown-dirt particles. The track load gives every node its billboard; the particles'
// life (throwing, flight, landing) is the bike simulation's (bike/roost.h). Game thread only.
#pragma once
#include <cstdint>

#include "world/ter.h"
#include "world/track.h"

struct roost_particle {
    float position[3];      // feet, world
    float velocity[3];      // ft/s
    int32_t billboard;      // index in billboards, fixed per node for the life of the track; -1 none
    uint8_t amount;         // dirt carried, 1/1020 ft of ground at erode 1
    const roost_type* type; // size, growth, drag, colour and fade
    roost_particle* next;   // in particles_free or particles_live
};

extern roost_particle roost_particles[ROOST_POOL_SIZE];
extern roost_particle* particles_free;
extern roost_particle* particles_live;
