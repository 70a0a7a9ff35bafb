// The remote riders' recent state frames, a ring of 128 per rider slot stamped with race ticks, and
// the pose at any past tick rebuilt from them. Game thread only.
#pragma once
#include <cstdint>

#include "bike/bike_frame.h"
#include "common/race_state.h"

enum : int32_t { FRAME_HISTORY = 128 };

struct frame_history_entry {
    int32_t tick; // -1 = empty
    uint8_t frame[STATE_FRAME_BYTES];
};
struct frame_history {
    frame_history_entry entries[FRAME_HISTORY];
    int32_t newest; // index of the newest entry
};
extern frame_history frame_histories[RIDER_SLOTS];

// Every ring empty (newest 0, every tick -1).
void net_history_clear();
// Pushes a frame stamped tick into the slot's ring unless its newest entry already has that tick.
// Slots outside 0..159 are ignored.
void net_history_push(int32_t slot, const uint8_t frame[STATE_FRAME_BYTES], int32_t tick);
// The slot's frame for race tick: exact, interpolated between the two entries around it, the
// newest one when tick is newer, else the slot's bike packed now (zeros without a bike).
void net_history_frame(int32_t slot, uint8_t out[STATE_FRAME_BYTES], int32_t tick);
// The frame between a (t = 0) and b (t = 1).
void net_frame_lerp(uint8_t out[STATE_FRAME_BYTES], const uint8_t a[STATE_FRAME_BYTES],
                    const uint8_t b[STATE_FRAME_BYTES], float t);
