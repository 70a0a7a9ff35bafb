// The start grid, the timing gates and the lap orders of "timing_gates", with the racing-line store
// that the lap segments size.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vf_save.h"
#include "world/statue.h"
#include "world/track.h"

// Reads, holds and writes the start grid and lap timing of the loaded track. Reading goes through
// local lists first: the start grid is filled directly, but gates and lap entries reach the shared
// pointers only once the whole timing part proves usable. The segment counts taken from the lap
// entries then size the racing-line store and the plan list. Freeing depends on those same counts,
// so pointers and counts have to change together. Writing prints the sections in the order in
// which reading expects them.
starting_gate_grid start_gates = {};
timing_gate* gates = nullptr;
int32_t gate_count = 0;
int32_t* gate_order = nullptr;
int32_t first_lap_gates = 0;
int32_t lap_gates = 0;
int32_t first_lap_segments = 0;
int32_t lap_segments = 0;
line_slot* line_store = nullptr;
int32_t* line_plans = nullptr;
int32_t line_id_count = 0;

static const float PI_F = 3.14159265358979f;
static const float TWO_PI_F = 6.28318530717959f;

// Into -pi .. pi, every step in single precision.
static float wrap_angle(float a)
{
    // An angle already in range is returned untouched, so it gains no rounding error. Otherwise
    // whole turns are dropped: 4.0 gives turns 1.1366, frac 0.1366 and a result of about -2.283,
    // which is 4.0 less one turn.
    if (a >= -PI_F && a <= PI_F) return a;
    float turns = (a + PI_F) / TWO_PI_F;
    float frac = turns - std::floor(turns);
    return frac * TWO_PI_F - PI_F;
}

// Valid only while both segment counts match the allocated line_store; the allocation and the
// freeing loop both take their size from here.
static int32_t store_slot_count() { return (first_lap_segments + lap_segments) * LINES_PER_SEGMENT; }

void track_free_timing_gates()
{
    if (line_store) {
        // The store owns every slot's points.
        for (int32_t i = 0; i < store_slot_count(); i++) free(line_store[i].points);
    }
    free(gates);
    free(gate_order);
    free(line_store);
    free(line_plans);
    gates = nullptr;
    gate_order = nullptr;
    line_store = nullptr;
    line_plans = nullptr;
    // The counts are cleared only after the loop above, which needs them to find the slots.
    gate_count = first_lap_gates = lap_gates = first_lap_segments = lap_segments = 0;
    line_id_count = 0;
    // This empties the grid's record of its statues, not the statues themselves; release_track
    // frees those through track_statues_free.
    start_gates = {};
}

static bool read_word(vf_stream* s, char word[81])
{
    // Emptied first, so that at the end of the file the word matches no section title instead of
    // keeping the previous one.
    word[0] = 0;
    return vf_scanf(s, " %80s ", word) == 1;
}

// Up to LAP_ENTRIES_MAX integers appended to list; gives how many were read and how many end a segment.
static void read_lap(vf_stream* s, std::vector<int32_t>* list, int32_t* entries, int32_t* segments)
{
    *entries = *segments = 0;
    int value;
    // The loop stops at the first text that is no number, normally the next section title, which
    // is left for read_word.
    while (*entries < LAP_ENTRIES_MAX && vf_scanf(s, "%d", &value) == 1) {
        list->push_back(value);
        (*entries)++;
        // With GATE_NO_SEGMENT at 100000, entry 3 counts as a segment and entry 100003 does not. A
        // negative entry counts too, which agrees with its later change to gate 0.
        if (value <= GATE_NO_SEGMENT - 1) (*segments)++;
    }
}

void track_read_timing_gates(const char* path)
{
    // Nothing of the previous track survives, also when this one has no file.
    track_free_timing_gates();
    vf_stream* s = vf_open(path, "rb");
    if (!s) return;

    char word[81];
    read_word(s, word);
    // The grid is optional: a file may begin directly with its checkpoints.
    if (!strcmp(word, "startinggate:")) {
        float x, y, z, a;
        while (start_gates.count < START_SLOTS && vf_scanf(s, " [ %f %f %f ] %f ", &x, &y, &z, &a) == 4) {
            int32_t i = start_gates.count++;
            // Wrapped before use, so the stored angle and the statue's angle are the same value
            // within -pi .. pi.
            a = wrap_angle(a);
            start_gates.positions[i][0] = x;
            start_gates.positions[i][1] = y;
            start_gates.positions[i][2] = z;
            start_gates.angles[i] = a;
            start_gates.drop_angles[i] = 0;
            // The statue stands 3 units behind the slot, against the heading (sin a, cos a) in x
            // and z: angle 0 puts it at z - 3, a quarter turn at x - 3.
            start_gates.statues[i] = track_statue_add(x - 3 * std::sin(a), y, z - 3 * std::cos(a), a, "@startgate.zm",
                                                      "@startgate.ppm", "@startgate.shp");
        }
        read_word(s, word);
    }
    // Without checkpoints the grid just read stays in place, while the timing stays empty.
    if (strcmp(word, "checkpoints:")) {
        vf_close(s);
        return;
    }

    std::vector<timing_gate> read_gates;
    timing_gate g = {};
    while ((int32_t)read_gates.size() < TIMING_GATES_MAX &&
           vf_scanf(s, "%f [ %f %f %f ] [ %f %f %f ] ", &g.radius, &g.position[0], &g.position[1], &g.position[2],
                    &g.direction[0], &g.direction[1], &g.direction[2]) == 7) {
        g.flag = 0;
        read_gates.push_back(g);
    }
    read_word(s, word);

    std::vector<int32_t> order;
    int32_t first_entries = 0, first_segments = 0, entries = 0, segments = 0;
    if (!strcmp(word, "firstlap:")) {
        read_lap(s, &order, &first_entries, &first_segments);
        read_word(s, word);
    }
    if (!strcmp(word, "normallap:")) read_lap(s, &order, &entries, &segments);
    vf_close(s);

    int32_t count = (int32_t)read_gates.size();
    // Every entry is forced onto an existing gate while keeping its side of GATE_NO_SEGMENT, so
    // the segment counts taken earlier remain right. With 10 gates, 100012 splits into flag 100000
    // and gate 12, is limited to gate 9 and becomes 100009.
    for (int32_t& e : order) {
        if (e < 0) {
            e = 0;
            continue;
        }
        int32_t flag = e > GATE_NO_SEGMENT - 1 ? GATE_NO_SEGMENT : 0;
        int32_t gate = e % GATE_NO_SEGMENT;
        if (gate > count - 1) gate = count - 1;
        e = gate + flag;
    }
    // Timing is all or nothing: one missing part leaves the pointers null and the counts 0 from
    // the clearing at the start. This also discards entries that became -1 because there were no
    // gates.
    if (!count || !first_entries || !entries || !first_segments || !segments) return;

    // These counts must be set before store_slot_count is called below.
    first_lap_gates = first_entries;
    lap_gates = entries;
    first_lap_segments = first_segments;
    lap_segments = segments;
    gate_count = count;
    gates = (timing_gate*)mem_alloc(sizeof(timing_gate) * (size_t)count);
    memcpy(gates, read_gates.data(), sizeof(timing_gate) * (size_t)count);
    gate_order = (int32_t*)mem_alloc(sizeof(int32_t) * order.size());
    memcpy(gate_order, order.data(), sizeof(int32_t) * order.size());
    int32_t slots = store_slot_count();
    line_store = (line_slot*)mem_alloc(sizeof(line_slot) * (size_t)slots);
    // Every slot needs a defined start value, because track_free_timing_gates later frees the
    // points of each one.
    for (int32_t i = 0; i < slots; i++) line_store[i] = line_slot_empty;
    // Three ids per segment: 10 first-lap and 12 further-lap segments give room for 66.
    size_t plans = sizeof(int32_t) * 3 * (size_t)(first_lap_segments + lap_segments);
    line_plans = (int32_t*)mem_alloc(plans);
    memset(line_plans, 0, plans);
    line_id_count = 0;
    if (debug_level)
        vexa_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n", gate_count, first_lap_gates,
                 lap_gates);
}

static void write_lap(vf_stream* s, const char* title, const int32_t* entries, int32_t count)
{
    // An empty lap writes no title either, and its entries pointer, which may be null, is never
    // read.
    if (!count) return;
    vf_puts(s, title);
    // Entries go out with GATE_NO_SEGMENT still added, so reading them back gives the same segment
    // counts.
    for (int32_t i = 0; i < count; i++) vf_printf(s, "%d ", entries[i]);
    vf_puts(s, "\n");
}

void track_print_timing_gates(vf_stream* s, const starting_gate_grid* grid, const timing_gate* gate_list, int32_t count,
                              const int32_t* order, int32_t first_lap, int32_t lap)
{
    if (grid->count) {
        vf_puts(s, "startinggate:\n");
        for (int32_t i = 0; i < grid->count; i++) {
            const float* p = grid->positions[i];
            vf_printf(s, "[%f %f %f]", p[0], p[1], p[2]);
            vf_printf(s, " %f\n", grid->angles[i]);
        }
    }
    if (count) {
        vf_puts(s, "checkpoints:\n");
        for (int32_t i = 0; i < count; i++) {
            const timing_gate& g = gate_list[i];
            vf_printf(s, "%f ", g.radius);
            vf_printf(s, "[%f %f %f]", g.position[0], g.position[1], g.position[2]);
            vf_puts(s, " ");
            vf_printf(s, "[%f %f %f]", g.direction[0], g.direction[1], g.direction[2]);
            vf_puts(s, "\n");
        }
    }
    write_lap(s, "firstlap:\n", order, first_lap);
    // The further-lap entries follow the first lap's in the same array.
    write_lap(s, "normallap:\n", order ? order + first_lap : nullptr, lap);
}

int track_write_timing_gates(const char* file_name)
{
    std::string path = file_name ? file_name : std::string("@") + (track_dir ? track_dir : "") + "/timing_gates";
    vf_save save;
    vf_stream* s = vf_save_begin(&save, path.c_str());
    if (!s) {
        con_print("Can't open 'timing_gates'\n");
        return 0;
    }
    track_print_timing_gates(s, &start_gates, gates, gate_count, gate_order, first_lap_gates, lap_gates);
    // The result is known only here, since the printing itself reports no failures.
    const bool written = vf_save_end(&save);
    if (!written) con_print("Can't write 'timing_gates'\n");
    return written;
}
