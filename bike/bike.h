// bike: one rider's bike and rider.
#pragma once
#include <cstdint>
#include "platform/vexa.h"

// not built yet: the physics bodies, joints, wheels, controls, drive train, set-up and assets of the
// record. The fields below are the race's: its progress and what the auto pilot keeps of a rider.
struct bike {
    int32_t gates_passed;           // timing-gate crossings counted so far
    grow_array gate_ticks;          // i32 race tick per crossing; -1 = skipped; missing entries read -1
    int32_t finished;               // 1 once the rider has finished
    int32_t incident;               // 0 none, 1 pending, 2 pending and charged; cleared at every crossing
    int32_t robot_personality;      // 0 = not a robot
    grow_array line_buffers[2];     // of line_point: the path recorded since the last gates
    int32_t line_spoiled;           // bit p set: buffer p is spoiled
    int32_t robot_followed_lines[4]; // line ids by segment mod 4, 0 = none
    grow_array robot_path;          // of line_point: the line the robot drives
};
