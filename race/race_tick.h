// race_tick: one 1/128 s tick of the race world, in a fixed order: riders moved by the network,
// contacts, roost, the world step, robots and the false-start rule, every bike's step, gate
// passing, roost flight, the starting gates, the tick count, demo frames and the time-trial lap.
#pragma once
#include <cstdint>

struct bike;

// Wall-clock seconds of the tick's phases, summed only while `on` is set (benchmarks set it; off, the
// tick reads no clock). before_step, when set, is called just before the world step, while this
// tick's contact joints exist (probes of the joint graph).
struct race_tick_timing {
    bool on;
    double contacts; // ground and statue contacts of every bike
    double pairs;    // the bike-against-bike pass
    double step;     // dWorldStep and emptying the contact group
    double driver;   // robot drivers
    double bike;     // the bike steps
    double total;    // the whole tick
    void (*before_step)();
};
extern race_tick_timing race_timing;

void race_tick();
// Sort order of the collision pass over bike pointers: the faster frame body first.
int race_rider_speed_cmp(const void* a, const void* b);
// The roost order of this tick: position i of n occupied slots throws at list entry (tick + i) mod n.
int32_t race_roost_index(int32_t tick, int32_t i, int32_t n);
// Online false-start rule for the local rider before its step: 1 while held this tick.
int32_t race_false_start(bike* b);
// New starting-gate factor of one gate this tick (the gate falls in 1/8 s after the drop; a gate hit
// during this tick keeps its angle).
float race_gate_fall(float factor, int32_t tick, int32_t start_tick, int32_t hit_now);
