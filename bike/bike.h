// bike: one rider's bike and rider.
#pragma once
#include <cstdint>
#include "platform/vexa.h"

// not built yet: the physics bodies, joints, wheels, controls, drive train, set-up, assets and robot
// state of the record. The race-progress fields below are the ones the race reads today.
struct bike {
    int32_t gates_passed;           // timing-gate crossings counted so far
    grow_array gate_ticks;          // i32 race tick per crossing; -1 = skipped; missing entries read -1
    int32_t finished;               // 1 once the rider has finished
    int32_t incident;               // 0 none, 1 pending, 2 pending and charged
};
