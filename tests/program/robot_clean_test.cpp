// Clean riding of ten robots: falls, touches after the drop and the best lap against the seed lines.
#include "tests/program/robot_race_fixture.h"

namespace {

// Adds up the quickest seed time of each segment of one lap after the first. The best lines of
// neighbouring segments may be different ones, so the sum can be quicker than any single line
// ridden all the way round.
float seed_lap()
{
    float sum = 0;
    for (int32_t s = first_lap_segments; s < first_lap_segments + lap_segments; s++) {
        int32_t best = 1000000;
        for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
            const line_slot& l = line_store[s * LINES_PER_SEGMENT + j];
            // Slots without points hold no line and must not compete for the minimum.
            if (l.count > 0) best = std::min(best, l.time_a);
        }
        sum += best * tick_seconds;
    }
    return sum;
}

} // namespace

// A measuring run with nothing asserted here: the environment picks track, skill, laps and seed,
// and the figures are printed to be compared between runs.
TEST_F(RobotRace, MeasureClean)
{
    const char* track = getenv("M_TRACK") ? getenv("M_TRACK") : "quarry";
    const int32_t skill = getenv("M_SKILL") ? atoi(getenv("M_SKILL")) : 2;
    const int32_t laps = getenv("M_LAPS") ? atoi(getenv("M_LAPS")) : 3;
    const uint32_t seed = getenv("M_SEED") ? (uint32_t)atoi(getenv("M_SEED")) : 1;
    const race_outcome a = run(track, 10, laps, 1200, seed, skill);
    float best = 1e9f;
    int32_t falls = 0, nlaps = 0;
    for (size_t i = 0; i < a.riders.size(); i++) {
        const rider_outcome& o = a.riders[i];
        std::printf("  rider %zu fin %d falls %d touch %.2f:", i, o.finished, o.falls, o.first_touch);
        // The comma makes both the print and the minimum part of the loop, so best covers the laps
        // of all riders.
        for (float l : o.laps) std::printf(" %.1f", l), best = std::min(best, l);
        std::printf("\n");
        falls += o.falls;
        nlaps += (int32_t)o.laps.size();
    }
    std::printf("%s skill %d: seed lap %.1f best %.1f (%.3f x) falls %d / %d laps, over %.1f s\n", track, skill,
                seed_lap(), best, best / seed_lap(), falls, nlaps, a.ticks * tick_seconds);
}

#include "bike/bike_controls.h"
extern int32_t dbg_throw_cause;
// One rider's state at one tick. The initialiser in the test below fills it by position, so the
// order of the fields must match there.
struct snap {
    int32_t tick;
    float speed, rd, fd, thr, fb, rb, clutch, lean, pitch, steer, wx;
    int32_t mode, gear;
};
// Keeps a short history of every rider through the each_tick hook and prints what led up to each
// fall.
TEST_F(RobotRace, MeasureFalls)
{
    const char* track = getenv("M_TRACK") ? getenv("M_TRACK") : "quarry";
    const int32_t skill = getenv("M_SKILL") ? atoi(getenv("M_SKILL")) : 0;
    std::vector<std::vector<snap>> ring(10);
    // Remembers whether the rider was already down on the previous tick, so one fall is reported
    // once.
    std::vector<int32_t> was(10, 0);
    int32_t shown = 0;
    each_tick = [&]() {
        for (int32_t i = 0; i < 10; i++) {
            bike* b = bike_slots[i];
            if (!b) continue;
            const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
            const dReal* r = dBodyGetRotation(b->bodies[BODY_FRAME]);
            const dReal* w = dBodyGetAngularVel(b->bodies[BODY_FRAME]);
            dVector3 wl;
            // Turns the spin from world axes into the frame's own, so wx means the same whichever
            // way the bike is heading.
            dBodyVectorFromWorld(b->bodies[BODY_FRAME], w[0], w[1], w[2], wl);
            snap s{race_clock.tick, (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), b->rear_wheel.depth,
                   b->front_wheel.depth, b->throttle, b->front_brake, b->rear_brake, b->clutch,
                   bike_body_lean_angle(b->bodies[BODY_FRAME]), (float)std::asin(-r[6]), b->steer, (float)wl[0],
                   b->robot_mode, b->gear};
            ring[i].push_back(s);
            // Drops the oldest entry, so index 0 is the earliest of at most 300 ticks.
            if (ring[i].size() > 300) ring[i].erase(ring[i].begin());
            if (b->crash_counter > 0 && !was[i]) {
                std::printf("FALL rider %d t=%.2f cause %d gates %d\n", i,
                            (race_clock.tick - race_clock.start_tick) * tick_seconds, dbg_throw_cause,
                            b->gates_passed);
                int air = 0, rear_up = 0, front_up = 0, lock = 0, shifts = 0;
                float vmin = 1e9f, bmax = 0, lmax = 0;
                const size_t n = ring[i].size();
                // Sums up the last 256 ticks, the current one included: with 300 stored it starts
                // at index 44, with fewer than 257 at 0.
                for (size_t k = n > 256 ? n - 256 : 0; k < n; k++) {
                    const snap& q = ring[i][k];
                    // A depth above zero counts as ground contact. The three counts exclude one
                    // another, and a tick with both wheels down adds to none.
                    air += q.rd <= 0 && q.fd <= 0;
                    rear_up += q.rd <= 0 && q.fd > 0;
                    front_up += q.rd > 0 && q.fd <= 0;
                    vmin = std::min(vmin, q.speed);
                    bmax = std::max(bmax, q.fb);
                    lmax = std::max(lmax, std::fabs(q.lean));
                    lock += std::fabs(q.steer) >= 0.99f;
                    // The first entry of the history has no earlier one to compare its gear with.
                    if (k > 0 && ring[i][k - 1].gear != q.gear) shifts++;
                }
                const float when = (race_clock.tick - race_clock.start_tick) * tick_seconds;
                if (getenv("M_FROM") && when >= atof(getenv("M_FROM")) && when <= atof(getenv("M_TO")))
                    for (size_t k = 0; k < ring[i].size(); k += 6) {
                        // Every sixth entry is shown, with its tick relative to the fall: a full
                        // history gives 50 rows, from -299 to -5.
                        const snap& q = ring[i][k];
                        std::printf("   %5d v %5.1f rd %.3f fd %.3f th %.2f fb %.2f rb %.2f cl %.2f lean %5.2f "
                                    "pitch %5.2f st %5.2f wx %5.2f m %d g %d\n",
                                    q.tick - race_clock.tick, q.speed, q.rd, q.fd, q.thr, q.fb, q.rb, q.clutch, q.lean,
                                    q.pitch, q.steer, q.wx, q.mode, q.gear);
                    }
                const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
                std::printf("   v %.1f vmin %.1f air %d rearup %d frontup %d bmax %.2f lock %d shifts %d lean %.2f at %.0f %.0f\n",
                            s.speed, vmin, air, rear_up, front_up, bmax, lock, shifts, s.lean, p[0], p[2]);
            }
            // Cleared once the crash counter is back at zero, which arms the report for this
            // rider's next fall.
            was[i] = b->crash_counter > 0;
        }
    };
    // The hook refers to locals of this test, so the race has to run before the function returns.
    run(track, 10, 3, 300, 1, skill);
}
