// The seed lines' own pace: the cheapest recorded time A of each segment, the time a clean solo ride
// of the expert robots takes.
#pragma once
#include <algorithm>
#include <cstdint>

#include "common/race_state.h"
#include "world/track.h"

// The cheapest seed times of segments [from, to), seconds.
inline float seed_seconds(int32_t from, int32_t to)
{
    float sum = 0;
    for (int32_t s = from; s < to; s++) {
        int32_t best = 1000000;
        for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
            const line_slot& l = line_store[s * LINES_PER_SEGMENT + j];
            if (l.count > 0) best = std::min(best, l.time_a);
        }
        sum += best * tick_seconds;
    }
    return sum;
}
