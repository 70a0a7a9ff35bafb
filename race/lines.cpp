// The racing-line store: ranking, eviction and the lines files.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/globals.h"
#include "common/race_state.h"
#include "platform/vexa.h"
#include "race/lines.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vf_save.h"
#include "services/vfs.h"
#include "world/track.h"

// Ranks recorded racing lines by expected time, chooses which one a crowded segment gives up, and
// moves the whole store to and from text files. The store is one flat array in which segment i
// starts at i * LINES_PER_SEGMENT, and each used slot owns its heap array of points. Loading runs
// from the file through the stream reader to the slot reader, which replaces a slot only once its
// line has been read whole. Saving applies the same point test as loading, so a written file holds
// no line the reader would drop.
const char* const lines_file_names[3] = {"lines_novice", "lines_amateur", "lines_expert"};

int32_t lines_segment_count()
{
    // A track with segments in only one of its laps has no store at all.
    return line_store ? first_lap_segments + lap_segments : 0;
}

int32_t lines_store_segment(int32_t s)
{
    // The lap_segments test also keeps the remainder below from dividing by zero.
    if (!line_store || lap_segments <= 0 || s < 0) return -1;
    if (s < first_lap_segments) return s;
    // With 10 first-lap segments and 8 lap segments, raw 18 gives 10 + 8 % 8 = 10 and raw 27 gives
    // 10 + 17 % 8 = 11.
    return first_lap_segments + (s - first_lap_segments) % lap_segments;
}

int32_t autopilot_slot_expected_time(const line_slot* slot)
{
    int64_t tests = slot->tests, failures = slot->failures, e;
    if (tests > 0) {
        e = slot->sum_b / tests;
        // 4 tests summing to 4000 with 1 failure give 1000 + 640 / 5 = 1128.
        if (failures > 0) e += failures * LINES_FAILURE_TICKS / (tests + failures);
    } else {
        // Wide arithmetic: 5 x B cannot overflow.
        e = 5 * (int64_t)slot->time_b / 4;
        // Without a test there is no rate to share by, so the full cost is added once, however
        // many failures there are: B 1000 gives 1250 + 640 = 1890.
        if (failures > 0) e += LINES_FAILURE_TICKS;
    }
    return (int32_t)std::clamp<int64_t>(e, INT32_MIN, INT32_MAX);
}

// Charges the new line the same 5/4 as an untested slot. B 800 counts as 1000, so it beats a
// victim at 1000 but not one at 999.
int32_t lines_new_line_beats(int32_t b, int32_t victim_e) { return 5 * (int64_t)b / 4 <= victim_e; }

static float squared_distance(const line_point& p, const line_point& q)
{
    float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

// Works in two passes because the second needs the final count of proven lines. On equal expected
// times the lowest slot wins. A full segment always yields a victim: with at most 22 of 45 proven,
// at least 23 are unproven.
int32_t autopilot_pick_evict_slot(const line_slot* slots)
{
    int32_t e[LINES_PER_SEGMENT];
    int32_t proven = 0;
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) {
        const line_slot& a = slots[i];
        e[i] = autopilot_slot_expected_time(&a);
        if (a.tests > a.failures) proven++;
        if (!a.points || a.count <= 0) continue;
        bool lone = true;
        for (int32_t j = 0; j < LINES_PER_SEGMENT && lone; j++) {
            const line_slot& b = slots[j];
            // The distance is squared, so 4 means start points less than 2 units apart.
            if (j != i && b.points && b.count > 0 && squared_distance(a.points[0], b.points[0]) < 4.0f) lone = false;
        }
        // A line that starts where no other starts is worth keeping.
        if (lone) e[i] = (int32_t)((int64_t)e[i] * 3 / 4);
    }
    int32_t pick = -1;
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) {
        const line_slot& a = slots[i];
        if (a.count <= 0) continue;
        // Up to 22 proven lines are protected; from the 23rd on they compete with the rest on
        // expected time.
        if (proven <= 22 && a.tests > a.failures) continue;
        if (pick < 0 || e[i] > e[pick]) pick = i;
    }
    return pick;
}

void lines_clear_slot(line_slot* slot)
{
    int32_t picked = slot->last_picked;
    // The points must be freed before the assignment below overwrites the slot's pointer to them.
    free(slot->points);
    *slot = line_slot_empty;
    slot->last_picked = picked;
}

void lines_store_clear()
{
    // Without a store the count is 0, so the loop never touches the null array.
    int32_t slots = lines_segment_count() * LINES_PER_SEGMENT;
    for (int32_t i = 0; i < slots; i++) lines_clear_slot(&line_store[i]);
}

void lines_clear_picked()
{
    int32_t slots = lines_segment_count() * LINES_PER_SEGMENT;
    for (int32_t i = 0; i < slots; i++) line_store[i].last_picked = -1000000;
}

// ---- files ----

// A point a rider could follow: every value finite and within LINES_VALUE_MAX.
static bool point_usable(const line_point& p)
{
    // The test is negated so that NaN, which fails every comparison, is refused too.
    for (float v : {p.x, p.y, p.z, p.speed, p.lean})
        if (!(v >= -LINES_VALUE_MAX && v <= LINES_VALUE_MAX)) return false;
    return true;
}

static bool line_usable(const line_slot& a)
{
    if (a.count <= 0 || !a.points) return false;
    for (int32_t k = 0; k < a.count; k++)
        if (!point_usable(a.points[k])) return false;
    return true;
}

void lines_print_file(vf_stream* s, const line_slot* store, int32_t segments)
{
    vf_printf(s, "ct03 %d\n", segments);
    for (int32_t i = 0; i < segments; i++) {
        const line_slot* seg = store + (size_t)i * LINES_PER_SEGMENT;
        // Only lines the reader keeps are written.
        int32_t used = 0;
        // This count must use the same test as the loop below: the reader trusts it to know where
        // the next segment begins.
        for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) used += line_usable(seg[j]);
        vf_printf(s, "%d\n", used);
        for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
            const line_slot& a = seg[j];
            if (!line_usable(a)) continue;
            // The field order must match v[0] to v[8] in lines_read_slot. The id is not written;
            // the reader gives each line a new one.
            vf_printf(s, "%d %d %d %d %d %d %d %d %d\n", a.count, a.time_a, a.time_b, a.tests, a.best_a, a.best_b,
                      a.sum_a, a.sum_b, a.failures);
            for (int32_t k = 0; k < a.count; k++) {
                const line_point& p = a.points[k];
                vf_printf(s, "[%f %f %f] %f %f\n", p.x, p.y, p.z, p.speed, p.lean);
            }
        }
    }
}

void lines_write_file(const char* name)
{
    if (!learn_lines || !name || !track_dir || !lines_segment_count()) return;
    std::string path = std::string("@") + track_dir + "/" + name;
    vf_save save;
    vf_stream* s = vf_save_begin(&save, path.c_str());
    if (!s) return;
    lines_print_file(s, line_store, lines_segment_count());
    vf_save_end(&save); // a half-written file never replaces the old one
}

static int32_t clamp_time(int32_t t) { return std::clamp<int32_t>(t, 0, LINES_TIME_MAX); }

// Halves the statistics until they fit, keeping the averages, then clamps what is still too large.
static void halve_statistics(line_slot* a)
{
    // The limit ends the loop when halving cannot help: with 1 test, h is 0 and a large sum_b
    // stays put until the clamps below. Counts need at most 15 passes to get from INT32_MAX to
    // 65535.
    for (int32_t pass = 0; pass < 17; pass++) {
        if (!(a->sum_b > LINES_TIME_MAX || a->tests > LINES_STAT_MAX || a->failures > LINES_STAT_MAX)) break;
        int32_t h = a->tests / 2;
        if (h > 0) {
            // Dividing first avoids overflow and keeps the average: 70000 tests summing to 7000000
            // become 35000 tests summing to 100 * 35000 = 3500000. Both sums need the old test
            // count, so tests changes last.
            a->sum_a = a->sum_a / a->tests * h;
            a->sum_b = a->sum_b / a->tests * h;
            a->tests = h;
        }
        a->failures /= 2;
    }
    a->sum_a = std::min<int32_t>(a->sum_a, LINES_TIME_MAX);
    a->sum_b = std::min<int32_t>(a->sum_b, LINES_TIME_MAX);
    a->tests = std::min<int32_t>(a->tests, LINES_STAT_MAX);
    a->failures = std::min<int32_t>(a->failures, LINES_STAT_MAX);
}

static int read_point(vf_stream* s, line_point* p)
{
    return vf_scanf(s, " [ %f %f %f ] %f %f ", &p->x, &p->y, &p->z, &p->speed, &p->lean) == 5;
}

int32_t lines_read_slot(vf_stream* s, line_slot* slot)
{
    int v[9];
    if (vf_scanf(s, " %d %d %d %d %d %d %d %d %d ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) != 9)
        return 0;
    int32_t count = v[0];
    // A point line takes at least 10 bytes: a count the rest of the file cannot hold is refused before
    // anything is allocated.
    if (count <= 0 || count > LINES_POINTS_MAX || (int64_t)count > vf_bytes_left(s) / 10 + 1) return 0;
    // Even a dropped line has its points read, which leaves the stream at the start of the next
    // line.
    if (!slot) {
        line_point p;
        for (int32_t k = 0; k < count; k++)
            if (!read_point(s, &p)) return 0;
        return 1;
    }
    line_point* points = (line_point*)mem_alloc(sizeof(line_point) * (size_t)count);
    bool usable = true;
    for (int32_t k = 0; k < count; k++) {
        if (!read_point(s, &points[k])) {
            free(points);
            return 0;
        }
        usable = usable && point_usable(points[k]);
    }
    // A line through a point no rider can reach is read past, not kept: the file goes on after it.
    if (!usable) {
        free(points);
        return 1;
    }
    // Nothing can fail from here on, so the old points are given up only when the new ones are
    // complete.
    free(slot->points);
    slot->points = points;
    slot->count = count;
    slot->time_a = clamp_time(v[1]);
    slot->time_b = clamp_time(v[2]);
    slot->tests = std::max(v[3], 0);
    slot->best_a = clamp_time(v[4]);
    slot->best_b = clamp_time(v[5]);
    slot->sum_a = std::max(v[6], 0);
    slot->sum_b = std::max(v[7], 0);
    slot->failures = std::max(v[8], 0);
    slot->id = ++line_id_count;
    // Runs last, on values already raised to at least 0.
    halve_statistics(slot);
    return 1;
}

int32_t lines_read_stream(vf_stream* s, line_slot* store, int32_t segments)
{
    int header = 0;
    if (vf_scanf(s, "ct03 %d ", &header) != 1 || header != segments) return 0;
    for (int32_t i = 0; i < segments; i++) {
        int n;
        // A count above 45 is allowed: the surplus lines are read into no slot so that the next
        // segment's count is found. A negative count reads none.
        if (vf_scanf(s, " %d ", &n) != 1) break;
        if (debug_level) vexa_log("%d: %d\n", i, n);
        line_slot* seg = store + (size_t)i * LINES_PER_SEGMENT;
        // A slot that does not read ends the file: what follows it cannot be told apart.
        for (int32_t j = 0; j < n; j++)
            if (!lines_read_slot(s, j < LINES_PER_SEGMENT ? &seg[j] : nullptr)) return 1;
    }
    return 1;
}

void lines_read_file(int32_t skill)
{
    if (skill < 0 || skill > 2 || !track_dir || !lines_segment_count()) return;
    std::string path = std::string("@") + track_dir + "/" + lines_file_names[skill];
    vf_stream* s = vf_open(path.c_str(), "rb");
    if (!s) return;
    // The result is ignored: a header for another number of segments leaves the store as it was.
    lines_read_stream(s, line_store, lines_segment_count());
    vf_close(s);
}
