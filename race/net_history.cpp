// The frame histories of the rider slots and the interpolation between two state frames.
#include "race/net_history.h"

#include <cmath>
#include <cstring>

// Keeps the last 128 packed frames of a rider slot in a ring and rebuilds a pose for a wanted race
// tick from them. A push steps newest forward and overwrites the oldest entry; a lookup walks back
// from newest to the first entry older than the wanted tick and blends it with its successor. The
// blend works on the packed bytes, field by field, so its offsets must follow the frame layout
// that bike_pack_frame writes.
frame_history frame_histories[RIDER_SLOTS];

void net_history_clear()
{
    for (frame_history& h : frame_histories) {
        h.newest = 0;
        for (frame_history_entry& e : h.entries) e.tick = -1;
    }
}

// The rings start empty, as after a race info.
static const bool histories_cleared = (net_history_clear(), true);

void net_history_push(int32_t slot, const uint8_t frame[STATE_FRAME_BYTES], int32_t tick)
{
    (void)histories_cleared;
    if (slot < 0 || slot >= RIDER_SLOTS) return;
    frame_history& h = frame_histories[slot];
    // The repeat check looks at the newest entry alone, and the lookup relies on ticks rising
    // around the ring, so callers must push in rising order.
    if (h.entries[h.newest].tick == tick) return;
    h.newest = (h.newest + 1) % FRAME_HISTORY;
    h.entries[h.newest].tick = tick;
    memcpy(h.entries[h.newest].frame, frame, STATE_FRAME_BYTES);
}

static void current_frame(int32_t slot, uint8_t out[STATE_FRAME_BYTES])
{
    if (bike_slots[slot])
        bike_pack_frame(bike_slots[slot], out);
    else
        memset(out, 0, STATE_FRAME_BYTES);
}

void net_history_frame(int32_t slot, uint8_t out[STATE_FRAME_BYTES], int32_t tick)
{
    if (slot < 0 || slot >= RIDER_SLOTS) {
        memset(out, 0, STATE_FRAME_BYTES);
        return;
    }
    const frame_history& h = frame_histories[slot];
    int32_t a = h.newest, steps = 0;
    // The walk stops at the first entry older than tick, so its successor is the oldest one at or
    // after tick. With entries 100, 104 and 108 and tick 101 it takes three steps and stops at
    // 100. An empty entry (-1) stops it too.
    while (steps < FRAME_HISTORY && h.entries[a].tick >= tick) {
        a = (a + FRAME_HISTORY - 1) % FRAME_HISTORY;
        steps++;
    }
    const frame_history_entry& newest = h.entries[h.newest];
    if (steps == 0) {
        // Never extrapolated: the newest frame, or the bike as it is when nothing was kept.
        if (newest.tick < 0)
            current_frame(slot, out);
        else
            memcpy(out, newest.frame, STATE_FRAME_BYTES);
        return;
    }
    const frame_history_entry& A = h.entries[a];
    const frame_history_entry& B = h.entries[(a + 1) % FRAME_HISTORY];
    // A full ring whose entries are all at or after tick has nothing to blend from, so the bike's
    // present pose stands in.
    if (steps == FRAME_HISTORY || (A.tick < 0 && B.tick < 0)) {
        current_frame(slot, out);
        return;
    }
    // An empty A means tick lies at or before the first frame kept, which is then the nearest
    // pose. Otherwise this catches the exact hit on B.
    if (A.tick < 0 || tick >= B.tick) {
        memcpy(out, B.frame, STATE_FRAME_BYTES);
        return;
    }
    if (B.tick <= A.tick) {
        memcpy(out, A.frame, STATE_FRAME_BYTES);
        return;
    }
    net_frame_lerp(out, A.frame, B.frame, (float)(((double)tick - A.tick) / ((double)B.tick - A.tick)));
}

namespace {

uint32_t get(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v |= (uint32_t)p[i] << (8 * i);
    return v;
}

void put(uint8_t* p, int n, uint32_t v)
{
    for (int i = 0; i < n; i++) p[i] = (uint8_t)(v >> (8 * i));
}

double clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

double full(int n) { return n == 3 ? 16777215.0 : (n == 2 ? 65535.0 : 255.0); }

// Blends one little-endian field as a fraction of its largest value and rounds down: one byte from
// 0 to 255 at t = 0.5 gives 127.
void lerp_field(uint8_t* out, const uint8_t* a, const uint8_t* b, int n, double t)
{
    const double m = full(n);
    const double x = get(a, n) / m, y = get(b, n) / m;
    put(out, n, (uint32_t)std::floor(clamp(x + (y - x) * t, 0, 1) * m));
}

void lerp_quat(uint8_t* out, const uint8_t* a, const uint8_t* b, double t)
{
    double qa[4], qb[4], dot = 0;
    for (int i = 0; i < 4; i++) {
        qa[i] = 2.0 * get(a + 2 * i, 2) / 65535.0 - 1;
        qb[i] = 2.0 * get(b + 2 * i, 2) / 65535.0 - 1;
        dot += qa[i] * qb[i];
    }
    // A quaternion and its negative are the same rotation, so flipping one keeps the blend on the
    // shorter way round.
    if (dot < 0)
        for (double& q : qa) q = -q;
    double q[4], sum = 0;
    for (int i = 0; i < 4; i++) {
        q[i] = qa[i] + (qb[i] - qa[i]) * t;
        sum += q[i] * q[i];
    }
    const double length = std::sqrt(sum);
    for (int i = 0; i < 4; i++) {
        double v = length > 0 ? q[i] / length : qa[i];
        put(out + 2 * i, 2, (uint32_t)std::floor((clamp(v, -1, 1) + 1) * 0.5 * 65535));
    }
}

void lerp_wheel(uint8_t* out, uint8_t a, uint8_t b, double t)
{
    double x = a / 255.0, y = b / 255.0;
    // The byte is a cyclic fraction, so a large drop means it passed zero going forward. From 250
    // to 10, x becomes -5/255 and halfway gives 2.5/255, stored as 2, instead of running back
    // through 130.
    if (y < x - 0.125)
        x -= 1;
    else if (y > x + 0.875)
        y -= 1;
    double v = x + (y - x) * t;
    if (v < 0) v += 1;
    *out = (uint8_t)std::floor(clamp(v, 0, 1) * 255);
}

} // namespace

void net_frame_lerp(uint8_t out[STATE_FRAME_BYTES], const uint8_t a[STATE_FRAME_BYTES],
                    const uint8_t b[STATE_FRAME_BYTES], float t)
{
    if (t == 0.0f || !std::isfinite(t)) {
        memcpy(out, a, STATE_FRAME_BYTES);
        return;
    }
    const double s = t;
    for (int at = 0; at < 9; at += 3) lerp_field(out + at, a + at, b + at, 3, s);
    lerp_quat(out + 9, a + 9, b + 9, s);
    for (int at = 17; at < 20; at++) lerp_field(out + at, a + at, b + at, 1, s);
    for (int at = 20; at < 26; at += 2) lerp_field(out + at, a + at, b + at, 2, s);
    lerp_quat(out + 26, a + 26, b + 26, s);
    lerp_wheel(out + 34, a[34], b[34], s);
    lerp_wheel(out + 35, a[35], b[35], s);
    // The low nibble is the gear (7 = crashed) and the dab bit: only a gear change between two
    // riding frames with the same dab is interpolated, never a way into or out of a crash.
    const int ga = a[36] & 7, gb = b[36] & 7;
    uint8_t low = a[36] & 15;
    // The cast cuts toward zero: from gear 2 to 3 the step shows only at the end, from 3 to 2
    // right after the start.
    if ((a[36] & 8) == (b[36] & 8) && ga != 7 && gb != 7) low = (uint8_t)((a[36] & 8) | (int)(ga + (gb - ga) * s));
    out[36] = (uint8_t)((a[36] & 0xF0) | low);
    lerp_field(out + 37, a + 37, b + 37, 2, s);
}
