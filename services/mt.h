// mt_: the one program-wide MT19937 generator of the simulation.
#pragma once
#include <cstdint>

void mt_seed(uint32_t seed); // restarts the sequence (init_genrand)
uint32_t mt_rand();          // next output (genrand_int32); 0 forever before the first seed
