// Timing gates, race progress, laps and the finish rule.
#include "race/race_gates.h"

#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "race/race_driver.h"
#include "common/race_lines.h"
#include "common/race_state.h"
#include "race/results.h"
#include "services/mem.h"
#include "world/track.h"

// With 5 gates in the first lap, 4 per later lap and last_lap 3, the base is 13 and the limit
// 4109. A last_lap outside 0..10000 falls back to 100 laps after the first; 64-bit sums keep large
// values from wrapping before the cap.
int32_t race_crossing_limit()
{
    int64_t base;
    if (race_clock.last_lap >= 0 && race_clock.last_lap <= 10000)
        base = (int64_t)race_lap_line(race_clock.last_lap) + 1;
    else
        base = (int64_t)first_lap_gates + 100 * (int64_t)lap_gates;
    int64_t limit = base + 4096;
    return limit > (1 << 24) ? (1 << 24) : (int32_t)limit;
}

int32_t race_gates_passed(const bike* b) { return b->gates_passed; }

int32_t race_gate_tick(const bike* b, int32_t k)
{
    if (k < 0 || k >= b->gate_ticks.count || !b->gate_ticks.data) return -1;
    return static_cast<const int32_t*>(b->gate_ticks.data)[k];
}

int32_t race_set_gate_tick(bike* b, int32_t n, int32_t tick)
{
    if (n < 0 || n >= race_crossing_limit()) return 0;
    if (b->gate_ticks.element_size == 0) mem_array_create(&b->gate_ticks, sizeof(int32_t));
    const int32_t missing = -1;
    // Pads with -1 so that skipped crossings read as missing: storing crossing 5 in a list of 3
    // pushes three entries, then overwrites the last. If a push fails, the padding already added
    // stays.
    while (b->gate_ticks.count <= n)
        if (!vexa_array_push(&b->gate_ticks, &missing)) return 0;
    static_cast<int32_t*>(b->gate_ticks.data)[n] = tick;
    return 1;
}

void race_rewind_to_gate(bike* b, int32_t n)
{
    if (n < 0) n = 0;
    // Must compare before gates_passed is overwritten below.
    if (b->gates_passed > n) b->finished = 0;
    if (b->gate_ticks.count > n) b->gate_ticks.count = n;
    b->gates_passed = n;
    b->incident = 0;
}

// With first_lap_gates 5 and lap_gates 4, g = 5 to 8 gives 1 and g = 9 gives 2. Without later laps
// the result stays at 1.
int32_t race_laps_of_gates(int32_t g)
{
    if (gate_count <= 0 || g < first_lap_gates) return 0;
    if (lap_gates <= 0) return 1;
    return (g - first_lap_gates) / lap_gates + 1;
}

int32_t race_laps_completed(const bike* b) { return race_laps_of_gates(b->gates_passed); }

int32_t race_lap_line(int32_t n)
{
    if (n <= 0) return 0;
    // Crossings count from 0, hence the -1: with 5 and 4 gates, laps 1, 2 and 3 end at crossings
    // 4, 8 and 12.
    int64_t c = (int64_t)first_lap_gates + (int64_t)(n - 1) * lap_gates - 1;
    return c > INT32_MAX ? INT32_MAX : c < 0 ? 0 : (int32_t)c;
}

int32_t race_is_lap_line(int32_t c)
{
    if (c < 0) return 0;
    if (c == first_lap_gates - 1) return 1;
    if (c < first_lap_gates || lap_gates <= 0) return 0;
    return (c - (first_lap_gates - 1)) % lap_gates == 0 ? 1 : 0;
}

int32_t race_crossing_gate(int32_t c, int32_t* splits)
{
    if (splits) *splits = 0;
    if (c < 0 || !gate_order) return -1;
    int32_t pos = c;
    if (c >= first_lap_gates) {
        if (lap_gates <= 0) return -1;
        // gate_order holds the first lap followed by one later lap that repeats, so with 5 and 4
        // gates crossing 9 reads position 5 again.
        pos = first_lap_gates + (c - first_lap_gates) % lap_gates;
    }
    int32_t entry = gate_order[pos];
    // An entry of GATE_NO_SEGMENT or more carries the gate index plus that offset and marks a gate
    // that does not split.
    int32_t gate = entry >= GATE_NO_SEGMENT ? entry - GATE_NO_SEGMENT : entry;
    if (splits) *splits = entry < GATE_NO_SEGMENT ? 1 : 0;
    return gate >= 0 && gate < gate_count ? gate : -1;
}

float race_lap_time(const bike* b, int32_t n)
{
    if (gate_count <= 0) return 0.0f;
    int32_t laps = race_laps_completed(b);
    // With no completed lap this gives 0, which the range test below turns into a time of 0.
    if (n == -1) n = laps;
    if (n < 1 || n > laps) return 0.0f;
    int32_t start = n == 1 ? race_clock.start_tick : race_gate_tick(b, race_lap_line(n - 1));
    int32_t end = race_gate_tick(b, race_lap_line(n));
    if (start < 0 || end < 0) return 0.0f;
    return (float)((int64_t)end - start) * tick_seconds; // a demo's start tick may lie anywhere in 32 bits
}

static const bike* leader()
{
    if (standings_count < 1) return nullptr;
    int32_t slot = standings[0].slot;
    return slot >= 0 && slot < RIDER_SLOTS ? bike_slots[slot] : nullptr;
}

// Compares the tick of the rider's latest lap line with the leader's tick at the final line. With
// 5 and 4 gates, 11 gates passed means crossing 8; before the first lap ends, crossing 0 is used.
// Equal ticks count as finished, so the leader passes by its own tick.
int32_t race_rider_finished(const bike* b)
{
    if (b->finished) return 1;
    const int32_t final_line = race_lap_line(race_clock.last_lap);
    const bike* lead = leader();
    if (!lead || lead->gates_passed <= final_line) return 0;
    int32_t lead_tick = race_gate_tick(lead, final_line);
    if (lead_tick < 0) return 0;
    int32_t latest = 0;
    if (b->gates_passed >= first_lap_gates && lap_gates > 0)
        latest = first_lap_gates + lap_gates * ((b->gates_passed - first_lap_gates) / lap_gates) - 1;
    int32_t t = race_gate_tick(b, latest);
    if (t < 0 || t < lead_tick) return 0;
    const_cast<bike*>(b)->finished = 1;
    return 1;
}

int32_t race_gates_into_lap(const bike* b)
{
    if (gate_count <= 0) return 0;
    if (b->gates_passed < first_lap_gates || lap_gates <= 0) return b->gates_passed;
    // With 5 and 4 gates, 5 passed gives 1, 8 gives 4 and 9 gives 1 again.
    return (b->gates_passed - first_lap_gates) % lap_gates + 1;
}

int32_t race_in_gate(const timing_gate* g, float x, float z)
{
    float dx = x - g->position[0];
    float dz = z - g->position[2];
    // Squared distance avoids a root, and the dot product keeps the half disc ahead of the gate.
    // Height is ignored.
    return dx * dx + dz * dz <= g->radius * g->radius && dx * g->direction[0] + dz * g->direction[2] >= 0;
}

// Tries nearby crossings in order and takes the first whose gate holds the wheel. Offset -1 is
// left out, so a wheel still inside the gate just crossed does not count again.
int32_t race_detect_crossing(const bike* b, float x, float z, int32_t* k_out)
{
    static const int32_t offsets[5] = {-3, -2, 0, 1, 2};
    const int32_t n = b->gates_passed;
    bool missing = false;
    for (int32_t k : offsets) {
        int32_t c = n + k;
        if (c < 0) continue;
        if (race_gate_tick(b, c) < 0) missing = true;
        int32_t gate = race_crossing_gate(c, nullptr);
        if (gate < 0) return -1;
        if (race_in_gate(&gates[gate], x, z)) {
            // Going back is accepted only if that crossing or an earlier one tried here has no
            // tick. With 10 passed and crossing 8 missing, a wheel in its gate returns 8 with k =
            // -2.
            if (k < 0 && !missing) continue;
            if (k_out) *k_out = k;
            return c;
        }
        // A rider cannot skip a lap line.
        if (race_is_lap_line(c) && race_gate_tick(b, c) < 0) return -1;
    }
    return -1;
}

void race_slow_finished_path(bike* b, float position)
{
    const int32_t count = b->robot_path.count;
    line_point* points = static_cast<line_point*>(b->robot_path.data);
    // Written as a negated comparison so that NaN is rejected too.
    if (!points || count <= 0 || !(position >= 0)) return;
    const int32_t i = (int32_t)position;
    if (i >= count) return;
    // The factor falls linearly from 1 at the robot's point: with i = 6 and count = 10 it is 1,
    // 0.8125, 0.625 and 0.4375. Speeds are changed in place, so a second call would slow them
    // further.
    for (int32_t j = i; j < count; j++) points[j].speed *= 0.25f + 0.75f * (float)(count - j) / (float)(count - i);
}

void autopilot_gate_and_learn(bike* b)
{
    if (gate_count <= 0 || b->finished) return;
    if (b->personality == 0) race_driver.line_sample(b);
    race_driver.incident_step(b);

    const dReal* wheel = dBodyGetPosition(b->bodies[BODY_FRONT_WHEEL]);
    int32_t k = 0;
    const int32_t m = race_detect_crossing(b, (float)wheel[0], (float)wheel[2], &k);
    if (m < 0) return;

    const int32_t n = b->gates_passed;
    // Uses the old gate count, because the incident belongs to the segment ridden up to this
    // crossing.
    if (b->incident != 0) race_driver.spoil_segment(b, rider_segment_of_gate_count(n));
    // The finish rule judges by the leader as it stood before this crossing.
    const bike* lead = leader();
    // Copied now because the leader may be this same rider, whose gates_passed changes below.
    const int32_t lead_gates = lead ? lead->gates_passed : 0;
    // gate_lines runs with gates_passed equal to the crossing itself and its tick already stored;
    // only afterwards does the count include it.
    b->gates_passed = m;
    race_set_gate_tick(b, m, race_clock.tick);
    int32_t splits = 0;
    race_crossing_gate(m, &splits);
    if (splits) race_driver.gate_lines(b, m, k);
    b->gates_passed = m + 1;
    if (race_is_lap_line(m) && !b->finished) {
        const int32_t final_line = race_lap_line(race_clock.last_lap);
        // Once the leader has passed the final line, any lap line ends the race for this rider,
        // even with laps still to go.
        if (lead_gates > final_line || race_laps_completed(b) >= race_clock.last_lap) {
            b->finished = 1;
            if (b->personality != 0) race_slow_finished_path(b, race_driver.path_position(b));
        }
    }
    // Runs once gates_passed, the tick and finished are settled for this crossing.
    results_update();
    // Cleared only on a crossing; without one, the early return above keeps the incident for the
    // segment in progress.
    b->incident = 0;
}
