// MT19937 refreshing one word per draw; same outputs as the all-at-once reference.
#include "services/mt.h"

// Produces a repeatable 32-bit sequence from shared static words: mt_seed fills them, and each
// mt_rand call renews one and scrambles a copy for output.
static uint32_t mt_state[624];
static int32_t mt_index;

void mt_seed(uint32_t seed)
{
    mt_state[0] = seed;
    for (uint32_t i = 1; i < 624; i++) mt_state[i] = 1812433253u * (mt_state[i - 1] ^ (mt_state[i - 1] >> 30)) + i;
    mt_index = 624;
}

uint32_t mt_rand()
{
    if (mt_index > 623) mt_index = 0;
    // After the last word the neighbour is word 0, already renewed in this pass.
    int32_t next = mt_index == 623 ? 0 : mt_index + 1;
    uint32_t y = (mt_state[mt_index] & 0x80000000u) | (mt_state[next] & 0x7FFFFFFFu);
    mt_state[mt_index] = mt_state[(mt_index + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    y = mt_state[mt_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}
