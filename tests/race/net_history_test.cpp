// The remote riders' frame rings: lookups at, between, after and before the stored ticks, and the
// interpolation of each field of a state frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "race/net_history.h"

namespace {

struct frame_bytes {
    uint8_t b[STATE_FRAME_BYTES];
};

frame_bytes filled(uint8_t v)
{
    frame_bytes f;
    memset(f.b, v, sizeof f.b);
    return f;
}

void put16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
uint32_t get16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t get24(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }

// A frame with this orientation quaternion (w, x, y, z) in bytes 9-16.
frame_bytes with_quat(const double q[4])
{
    frame_bytes f = filled(0);
    for (int i = 0; i < 4; i++) put16(f.b + 9 + 2 * i, (uint32_t)std::floor((q[i] + 1) * 0.5 * 65535));
    return f;
}
double quat_code(const uint8_t* f, int i) { return 2.0 * get16(f + 9 + 2 * i) / 65535 - 1; }

struct History : ::testing::Test {
    void SetUp() override
    {
        net_history_clear();
        for (auto& s : bike_slots) s = nullptr;
    }
    void TearDown() override { net_history_clear(); }
};

} // namespace

TEST_F(History, LookupsAroundTheStoredTicks)
{
    frame_bytes a = filled(0), b = filled(0);
    a.b[0] = 0, b.b[0] = 200; // position x, low byte
    a.b[17] = 100, b.b[17] = 200;
    net_history_push(3, a.b, 100);
    net_history_push(3, b.b, 104);
    struct row {
        int32_t tick;
        uint8_t steering; // byte 17
        const char* what;
    } rows[] = {
        {100, 100, "exact older entry"},
        {104, 200, "exact newest entry"},
        {102, 150, "halfway"},
        {103, 175, "three quarters"},
        {500, 200, "newer than the newest: the newest, never extrapolated"},
        {99, 100, "older than every entry of a ring not yet full: its oldest"},
        {-127, 0, "before the race began: the bike now (no bike: zeros)"},
    };
    for (const row& r : rows) {
        uint8_t out[STATE_FRAME_BYTES];
        memset(out, 0xEE, sizeof out);
        net_history_frame(3, out, r.tick);
        EXPECT_EQ(out[17], r.steering) << r.what;
    }
    uint8_t out[STATE_FRAME_BYTES];
    net_history_frame(3, out, 104);
    EXPECT_EQ(memcmp(out, b.b, sizeof out), 0) << "an exact tick is that entry byte for byte";
    net_history_frame(3, out, 100);
    EXPECT_EQ(memcmp(out, a.b, sizeof out), 0);
    net_history_frame(4, out, 100);
    EXPECT_EQ(memcmp(out, filled(0).b, sizeof out), 0) << "an empty ring without a bike gives zeros";
    net_history_frame(RIDER_SLOTS, out, 100);
    EXPECT_EQ(memcmp(out, filled(0).b, sizeof out), 0) << "a slot out of range";
}

TEST_F(History, RepeatedTickIsNotPushedAndTheRingWraps)
{
    frame_bytes f = filled(1);
    net_history_push(0, f.b, 10);
    f = filled(2);
    net_history_push(0, f.b, 10);
    EXPECT_EQ(frame_histories[0].newest, 1);
    EXPECT_EQ(frame_histories[0].entries[1].frame[0], 1);
    // 200 more pushes keep the newest 128.
    for (int32_t t = 11; t < 211; t++) {
        frame_bytes g = filled((uint8_t)t);
        net_history_push(0, g.b, t);
    }
    uint8_t out[STATE_FRAME_BYTES];
    net_history_frame(0, out, 210 - 126);
    EXPECT_EQ(out[17], (uint8_t)(210 - 126));
    // Every entry at or after the tick: nothing to go by but the bike now (no bike: zeros).
    net_history_frame(0, out, 210 - 127);
    EXPECT_EQ(out[17], 0);
    net_history_frame(0, out, 5);
    EXPECT_EQ(out[17], 0);
    net_history_push(-1, f.b, 5);
    net_history_push(RIDER_SLOTS, f.b, 5);
}

TEST(FrameLerp, FieldsBetweenTwoFrames)
{
    frame_bytes a = filled(0), b = filled(0);
    a.b[34] = 250, b.b[34] = 5;     // front wheel forward through the wrap
    a.b[35] = 100, b.b[35] = 80;    // rear wheel a little backwards
    a.b[36] = 0x32, b.b[36] = 0x93; // throttle nibble from a, gear 2 -> 3
    put16(a.b + 37, 1000), put16(b.b + 37, 3000);
    a.b[6] = 0, a.b[7] = 0, a.b[8] = 0;
    b.b[6] = 0xff, b.b[7] = 0xff, b.b[8] = 0xff;
    uint8_t out[STATE_FRAME_BYTES];
    net_frame_lerp(out, a.b, b.b, 0.25f);
    EXPECT_EQ(out[34], 252);
    EXPECT_NEAR(out[35], 95, 1);
    EXPECT_EQ(out[36], 0x32) << "gear 2 -> 3 stays 2 until the end; the high nibble is a's";
    EXPECT_NEAR((double)get16(out + 37), 1500, 1);
    EXPECT_NEAR((double)get24(out + 6), 0.25 * 16777215, 1);
    net_frame_lerp(out, b.b, a.b, 0.01f);
    EXPECT_EQ(out[36] & 15, 2) << "from 3 to 2 it is 2 for any t above 0";
    net_frame_lerp(out, a.b, b.b, 0.0f);
    EXPECT_EQ(memcmp(out, a.b, sizeof out), 0) << "t = 0 copies a unchanged";
}

TEST(FrameLerp, GearNibbleNeverFakesACrashOrADab)
{
    struct row {
        uint8_t a, b;
        float t;
        uint8_t low; // the low nibble expected
    } rows[] = {
        {0x02, 0x05, 0.5f, 0x03},  // riding, no dab: gears interpolated
        {0x0a, 0x0d, 0.5f, 0x0b},  // riding, both dabbing
        {0x06, 0x08, 0.9f, 0x06},  // dab changes: a's nibble, not 6 -> 8 through 7 (crashed)
        {0x02, 0x07, 0.99f, 0x02}, // into a crash: a's
        {0x07, 0x02, 0.5f, 0x07},  // out of a crash: a's
    };
    for (const row& r : rows) {
        frame_bytes a = filled(0), b = filled(0);
        a.b[36] = r.a, b.b[36] = r.b;
        uint8_t out[STATE_FRAME_BYTES];
        net_frame_lerp(out, a.b, b.b, r.t);
        EXPECT_EQ(out[36] & 15, r.low) << int(r.a) << " -> " << int(r.b);
    }
}

TEST(FrameLerp, QuaternionsWithinOneCodeStep)
{
    const double s = std::sqrt(0.5);
    const double a[4] = {1, 0, 0, 0}, b[4] = {s, 0, s, 0};
    frame_bytes fa = with_quat(a), fb = with_quat(b);
    uint8_t out[STATE_FRAME_BYTES];
    net_frame_lerp(out, fa.b, fb.b, 0.5f);
    // Halfway by normalised lerp: (1 + s, 0, s, 0) / |.|, the 22.5 degree turn.
    const double c = std::cos(M_PI / 8), sn = std::sin(M_PI / 8);
    const double expected[4] = {c, 0, sn, 0};
    const double step = 2.0 / 65535;
    for (int i = 0; i < 4; i++) EXPECT_NEAR(quat_code(out, i), expected[i], 1.5 * step) << i;
    // The same orientation with the opposite sign: still that orientation, not a degenerate one.
    const double minus[4] = {-s, 0, -s, 0};
    frame_bytes fm = with_quat(minus);
    net_frame_lerp(out, fb.b, fm.b, 0.5f);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(std::fabs(quat_code(out, i)), std::fabs(b[i]), 1.5 * step) << i;
    double norm = 0;
    for (int i = 0; i < 4; i++) norm += quat_code(out, i) * quat_code(out, i);
    EXPECT_NEAR(norm, 1.0, 4 * step);
}
