// What the tests take for an empty racing-line slot, shared by the race and track tests.
#pragma once
#include <gtest/gtest.h>

#include "common/race_lines.h"

// Success when the slot holds no points, its times and bests are 1000000 and its counters and id add to 0.
inline ::testing::AssertionResult line_slot_is_empty(const line_slot& s)
{
    int32_t counters = s.tests + s.sum_a + s.sum_b + s.failures + s.last_picked + s.id;
    if (s.points == nullptr && s.count == 0 && s.time_a == 1000000 && s.time_b == 1000000 && s.best_a == 1000000 &&
        s.best_b == 1000000 && counters == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "points " << (const void*)s.points << ", count " << s.count << ", times "
                                         << s.time_a << " " << s.time_b << ", bests " << s.best_a << " " << s.best_b
                                         << ", counters and id add to " << counters;
}
