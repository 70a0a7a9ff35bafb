// The overdue test: a rider that takes much longer for its next gate than a rider ahead took is off
// course (silent, lost or cutting), so it is left out of collisions and of the picture.
#include "common/race_state.h"
#include "race/race_off_course.h"
#include "race/net_client.h"
#include "bike/bike.h"

// Tick of crossing k, or -1 when it is missing or was skipped.
static int32_t crossing_tick(const bike* b, int32_t k)
{
    if (k < 0 || k >= b->gate_ticks.count || !b->gate_ticks.data) return -1;
    return static_cast<const int32_t*>(b->gate_ticks.data)[k];
}

int32_t race_rider_off_course(const bike* b)
{
    const float scale = net_client.overdue_timing.scale;
    const float bias = net_client.overdue_timing.bias;
    const int32_t n = b->gates_passed;
    const int32_t last = n == 0 ? race_clock.start_tick : crossing_tick(b, n - 1);
    const float now = race_clock.tick * tick_seconds;
    if (last * tick_seconds + bias > now) return 0;
    if (standings_count < 2) return 0;
    for (int32_t i = 0; i < standings_count && i < RIDER_SLOTS; ++i) {
        const int32_t slot = standings[i].slot;
        if (slot < 0 || slot >= RIDER_SLOTS) continue;
        const bike* ahead = bike_slots[slot];
        if (!ahead) continue;
        if (ahead->gates_passed <= n) return 0;
        const int32_t t0 = crossing_tick(ahead, n - 1);
        const int32_t t1 = crossing_tick(ahead, n);
        if (t0 < 0 || t1 < 0) continue;
        const float allowed = (t1 - t0) * tick_seconds * scale + bias;
        return last * tick_seconds + allowed <= now ? 1 : 0;
    }
    return 0;
}
