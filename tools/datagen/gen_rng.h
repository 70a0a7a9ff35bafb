// Small deterministic generator (xorshift) for placing features in the generated data.
#pragma once
#include <cstdint>

struct gen_rng {
    uint32_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float unit() { return (next() & 0xFFFFFF) / 16777216.0f; }     // [0, 1)
    float range(float a, float b) { return a + (b - a) * unit(); } // [a, b)
};
