// The running order and the final results.
#include "race/results.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "common/race_state.h"
#include "race/net_client.h"
#include "race/race_gates.h"
#include "race/series.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vf_save.h"
#include "services/vfs.h"
#include "world/track.h"

// Turns the recorded gate crossings into the running order and, when the race is over, the final
// table. results_update drives it: it rebuilds standings from the bike slots, settles the halfway
// and last laps, and stops there while someone is still racing. Once the riders have finished or
// are excused, it fills results with cutting penalties added, writes the results file and records
// the series event. Penalties are measured against the riders in standings, so the running order
// has to be built first. A negative crossing tick means the rider has no time for that gate.
static bool online() { return net_client.socket >= 0; }

// The local rider online before the server gave it a start position.
static bool warming_up(int32_t slot)
{
    return online() && rider_kinds[slot] == RIDER_LOCAL && net_client.start_position == RIDER_SLOTS;
}

// Negative means a ranks ahead of b. The slot comes last so that rows of different slots never
// compare equal and the order does not depend on how the sort treats ties.
int32_t results_cmp(const result_row* a, const result_row* b)
{
    if (a->gates_passed != b->gates_passed) return b->gates_passed - a->gates_passed;
    if (a->time != b->time) return a->time - b->time;
    return a->slot - b->slot;
}

static int row_cmp(const void* a, const void* b)
{
    return results_cmp(static_cast<const result_row*>(a), static_cast<const result_row*>(b));
}

// The first lap has its own gate count. With first_lap_gates 10 and lap_gates 12, 9 gates give 0
// laps, 10 to 21 give 1 and 22 give 2. The lap_gates test also prevents a division by zero.
static int32_t row_laps(int32_t gates)
{
    if (gates < first_lap_gates) return 0;
    return lap_gates > 0 ? (gates - first_lap_gates) / lap_gates + 1 : 1;
}

// Ticks of crossings a..b of one rider when a and b and every crossing between have ticks; -1 else.
static int32_t stretch(const bike* r, int32_t a, int32_t b)
{
    int32_t ta = a < 0 ? 0 : race_gate_tick(r, a);
    int32_t tb = race_gate_tick(r, b);
    if (ta < 0 || tb < 0) return -1;
    // One crossing without a tick voids the stretch, so a cut does not shorten the average that
    // cuts are judged by.
    for (int32_t c = (a < 0 ? 0 : a + 1); c < b; c++)
        if (race_gate_tick(r, c) < 0) return -1;
    return tb - ta >= 0 ? tb - ta : -1;
}

int32_t results_split_average(int32_t a, int32_t b)
{
    int64_t sum = 0;
    int32_t riders = 0;
    for (int32_t i = 0; i < standings_count; i++) {
        int32_t slot = standings[i].slot;
        if (slot < 0 || slot >= RIDER_SLOTS || !bike_slots[slot] || warming_up(slot)) continue;
        const bike* r = bike_slots[slot];
        if (a < first_lap_gates) {
            int32_t t = stretch(r, a, b);
            if (t >= 0) {
                sum += t;
                riders++;
            }
            continue;
        }
        if (lap_gates <= 0) continue;
        int64_t own = 0;
        int32_t count = 0;
        // Folds the stretch back to its first place in the repeating laps; the loop then moves it
        // on a lap at a time. With first_lap_gates 10 and lap_gates 12, a 25 and b 27 start as 13
        // and 15, then become 25 and 27, as long as the rider has passed b0.
        int32_t a0 = first_lap_gates + (a - first_lap_gates) % lap_gates;
        int32_t b0 = a0 + (b - a);
        for (; b0 < r->gates_passed; a0 += lap_gates, b0 += lap_gates) {
            int32_t t = stretch(r, a0, b0);
            if (t >= 0) {
                own += t;
                count++;
            }
        }
        if (count > 0) {
            // Each rider adds one average of its own, so many measured laps weigh no more than a
            // single one.
            sum += own / count;
            riders++;
        }
    }
    return riders > 0 ? (int32_t)(sum / riders) : 7680;
}

int32_t results_cutting_penalty(const bike* b)
{
    int32_t penalty = 0, prev = 0, missing = 0;
    // missing counts the crossings without a tick since the last timed one. With crossing 4 at
    // tick 1000, 5 and 6 missing and 7 at 1200, the stretch is 4 to 7: a usual 500 allows 628, the
    // rider took 200, and the penalty grows by 428. Missing crossings at the very end add nothing,
    // as no later tick closes them.
    for (int32_t c = 0; c < b->gates_passed; c++) {
        int32_t t = race_gate_tick(b, c);
        if (t < 0) {
            missing++;
            continue;
        }
        if (missing > 0) {
            int32_t allowed = results_split_average(c - missing - 1, c) + 128;
            int32_t actual = t - prev;
            if (allowed > actual) penalty += allowed - actual;
            missing = 0;
        }
        prev = t;
    }
    return penalty;
}

int32_t results_best_lap(const bike* b)
{
    int32_t laps = race_laps_completed(b);
    if (laps < 2) return 0;
    int32_t best = 2;
    for (int32_t j = 3; j <= laps; j++) {
        float tb = race_lap_time(b, best), tj = race_lap_time(b, j);
        // A lap time of 0 counts as unknown: it gives way to the next lap and does not displace a
        // known time. Between equal times the earlier lap stays.
        if (tb == 0.0f || (tj != 0.0f && tj < tb)) best = j;
    }
    return best;
}

int32_t results_lost_laps(int32_t penalty, int32_t lap_ticks, int32_t* gates_passed)
{
    // With 12 gates a lap, first_lap_gates 10 and laps of 4000 ticks, a penalty of 9000 at 34
    // gates becomes 1000 at 10 gates. A penalty equal to one lap stays as time.
    while (penalty > lap_ticks && *gates_passed > first_lap_gates) {
        penalty -= lap_ticks;
        *gates_passed -= lap_gates;
    }
    return penalty;
}

int32_t results_ms(float seconds) { return (int32_t)std::trunc(1000.0f * seconds); }

static void print_time(vf_stream* s, float seconds)
{
    int32_t ms = results_ms(seconds);
    vf_printf(s, "%3d:%02d.%03d", ms / 1000 / 60, (ms / 1000) % 60, ms % 1000);
}

int32_t results_write_file(const char* name, int64_t now)
{
    vf_save save;
    vf_stream* s = vf_save_begin(&save, name);
    if (!s) return 0;
    vf_printf(s, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race_clock.duration * (double)tick_seconds, race_clock.laps,
              track_dir ? track_dir : "", (long)now);
    vf_printf(s, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap", "Best Time");
    for (int32_t i = 0; i < standings_count; i++) {
        bike* r = bike_slots[results[i].slot];
        if (!r || !race_rider_finished(r)) continue;
        int32_t best = results_best_lap(r);
        vf_printf(s, "%4s | %12s | %4d | ", bike_number_text(r), bike_model_name(r), row_laps(results[i].gates_passed));
        print_time(s, (float)(results[i].time - race_clock.start_tick) * tick_seconds);
        vf_printf(s, " | %4d | ", best);
        print_time(s, best ? race_lap_time(r, best) : 0.0f);
        vf_printf(s, "\r\n");
    }
    for (int32_t i = 0; i < standings_count; i++) {
        bike* r = bike_slots[results[i].slot];
        if (!r || !race_rider_finished(r)) continue;
        vf_printf(s, "\r\n%d\r\n", r->gates_passed);
        for (int32_t c = 0; c < r->gates_passed; c++) {
            int32_t t = race_gate_tick(r, c);
            if (t < 0)
                vf_printf(s, "%8d", -1);
            else
                vf_printf(s, "%8.3f", (double)((float)(t - race_clock.start_tick) * tick_seconds));
            // Crossings of one lap share a line. The line ends where the next crossing belongs to
            // another lap, or after the rider's last one.
            bool same_lap = c + 1 < r->gates_passed && row_laps(c + 1) == row_laps(c);
            vf_printf(s, same_lap ? " " : "\r\n");
        }
    }
    return vf_save_end(&save);
}

// Step 5: everyone finished, or excused (silent remote riders, the local rider in warm-up).
static bool all_finished()
{
    for (int32_t i = 0; i < standings_count; i++) {
        int32_t slot = standings[i].slot;
        bike* r = bike_slots[slot];
        if (race_rider_finished(r)) continue;
        if (online() && slot != net_client.slot &&
            (race_clock.tick - net_slots[slot].last_update_tick) * (double)tick_seconds >= 1.0)
            continue;
        if (warming_up(slot)) continue;
        return false;
    }
    return true;
}

static void final_results()
{
    int32_t rows = 0;
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        bike* r = bike_slots[slot];
        if (!r) continue;
        // A copy, so that lost laps lower the gates in the table but not those of the bike.
        int32_t gates = r->gates_passed;
        int32_t penalty = results_cutting_penalty(r);
        int32_t best = results_best_lap(r);
        if (best > 1) {
            int32_t lap_ticks = race_gate_tick(r, race_lap_line(best)) - race_gate_tick(r, race_lap_line(best - 1));
            if (penalty > lap_ticks && gates > first_lap_gates) penalty = results_lost_laps(penalty, lap_ticks, &gates);
        }
        // The time comes from the last gate really passed, even when laps were taken off above.
        int32_t time = gates > 0 ? race_gate_tick(r, r->gates_passed - 1) : 0;
        results[rows++] = {slot, gates, (time < 0 ? 0 : time) + penalty};
    }
    util_heapsort(results, (size_t)rows, sizeof(result_row), row_cmp);
}

void results_update()
{
    if (local_results_valid == 1) return;
    int32_t rows = 0;
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        const bike* r = bike_slots[slot];
        if (!r) continue;
        int32_t t = r->gates_passed > 0 ? race_gate_tick(r, r->gates_passed - 1) : 0;
        standings[rows++] = {slot, r->gates_passed, t < 0 ? 0 : t};
    }
    util_heapsort(standings, (size_t)rows, sizeof(result_row), row_cmp);
    standings_count = rows;

    int32_t leader_laps = rows > 0 ? row_laps(standings[0].gates_passed) : 0;
    if (race_clock.halfway_lap == RACE_UNKNOWN && race_clock.tick >= race_clock.duration / 2)
        race_clock.halfway_lap = leader_laps + 1;
    if (race_clock.tick >= race_clock.duration) {
        if (race_clock.last_lap == RACE_UNKNOWN) {
            // Wide: laps from a demo header may be anything up to INT32_MAX.
            race_clock.last_lap = (int32_t)std::min<int64_t>((int64_t)leader_laps + race_clock.laps + 1, INT32_MAX);
        } else {
            // If the leader has 5 laps when time runs out and race_clock.laps is 2, last_lap
            // becomes 8. Later updates test the line ending lap 8 - 2 = 6: a crossing stamped
            // before the duration shows that lap 6 was done in time, so last_lap becomes 9 and the
            // next update tests lap 7.
            int32_t ended =
                (int32_t)std::clamp<int64_t>((int64_t)race_clock.last_lap - race_clock.laps, INT32_MIN, INT32_MAX);
            int32_t line = race_lap_line(ended);
            for (int32_t i = 0; i < rows; i++) {
                int32_t t = race_gate_tick(bike_slots[standings[i].slot], line);
                if (0 < t && t < race_clock.duration) {
                    if (race_clock.last_lap < INT32_MAX) race_clock.last_lap += 1;
                    break;
                }
            }
        }
    }
    if (!all_finished()) return;
    final_results();
    if (standings_count > 0 && race_rider_finished(bike_slots[results[0].slot]))
        results_write_file("@results.txt", (int64_t)time(nullptr));
    // Must be set before the series call, which reads it to choose results over standings. It also
    // makes later updates return at once.
    local_results_valid = 1;
    series_record_event();
}
