// Racing lines: one stored line of one track segment and its samples.
#pragma once
#include <cstdint>

struct line_point {
    float x, y, z; // the frame body's position, feet
    float speed;   // ft/s; negative when neither wheel touched the ground
    float lean;    // radians
};

struct line_slot {
    line_point* points;  // owned; null when the slot is empty
    int32_t count;       // 0 = empty
    int32_t time_a;      // ticks through its own segment
    int32_t time_b;      // ticks through its own and the next segment
    int32_t tests;       // clean robot runs along it
    int32_t best_a;      // best A of the tests, 1000000 = none
    int32_t best_b;      // best B of the tests, 1000000 = none
    int32_t sum_a;       // sum of the tested A times
    int32_t sum_b;       // sum of the tested B times
    int32_t failures;    // robot runs that went wrong on it
    int32_t last_picked; // race tick when a robot last picked it
    int32_t id;          // unique within the run, 0 = none
};

enum : int32_t { LINES_PER_SEGMENT = 45 };

// The state of a slot in a fresh store: no points, times unknown, nothing tested, tick and id 0.
inline constexpr line_slot line_slot_empty = {nullptr, 0, 1000000, 1000000, 0, 1000000, 1000000, 0, 0, 0, 0, 0};
