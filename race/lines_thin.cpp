// Thinning crowded first-lap segments: lines that cross many others go first.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/globals.h"
#include "common/imports.h"
#include "platform/vexa.h"
#include "race/lines.h"
#include "world/track.h"

int32_t lines_segments_cross(const float* a, const float* b, const float* c, const float* d)
{
    auto side = [&](const float* p) { return (b[0] - a[0]) * (p[2] - a[2]) - (b[2] - a[2]) * (p[0] - a[0]) >= 0; };
    return side(c) != side(d);
}

namespace {
struct box {
    float x0, x1, z0, z1;
};
} // namespace

static box line_box(const line_slot& a)
{
    box r = {a.points[0].x, a.points[0].x, a.points[0].z, a.points[0].z};
    for (int32_t k = 1; k < a.count; k++) {
        r.x0 = std::min(r.x0, a.points[k].x);
        r.x1 = std::max(r.x1, a.points[k].x);
        r.z0 = std::min(r.z0, a.points[k].z);
        r.z1 = std::max(r.z1, a.points[k].z);
    }
    return r;
}

static bool boxes_meet(const box& p, const box& q)
{
    return p.x0 <= q.x1 && q.x0 <= p.x1 && p.z0 <= q.z1 && q.z0 <= p.z1;
}

static box step_box(const line_point& p, const line_point& q)
{
    return {std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.z, q.z), std::max(p.z, q.z)};
}

namespace {

// The steps of one line (index of their first point) in the order of their boxes' low end along the
// sweep axis (x, or z when `along_z`); steps with a coordinate that is not a number meet no box and are
// left out.
struct line_steps {
    std::vector<int32_t> order;
};

float along(const line_point& p, bool along_z) { return along_z ? p.z : p.x; }
float step_low(const line_slot& a, int32_t k, bool along_z)
{
    return std::min(along(a.points[k], along_z), along(a.points[k + 1], along_z));
}

void sort_steps(const line_slot& a, bool along_z, line_steps* out)
{
    out->order.clear();
    if (a.count < 2 || !a.points) return;
    for (int32_t k = 0; k + 1 < a.count; k++) {
        const box s = step_box(a.points[k], a.points[k + 1]);
        if (s.x0 == s.x0 && s.x1 == s.x1 && s.z0 == s.z0 && s.z1 == s.z1) out->order.push_back(k);
    }
    std::sort(out->order.begin(), out->order.end(), [&](int32_t i, int32_t j) {
        const float li = step_low(a, i, along_z), lj = step_low(a, j, along_z);
        return li < lj || (li == lj && i < j);
    });
}

// A step's extent: [lo, hi] along the sweep axis, [lo2, hi2] across it.
struct span {
    float lo, hi, lo2, hi2;
    int32_t k;
};

span step_span(const line_slot& a, int32_t k, bool along_z)
{
    const box b = step_box(a.points[k], a.points[k + 1]);
    return along_z ? span{b.z0, b.z1, b.x0, b.x1, k} : span{b.x0, b.x1, b.z0, b.z1, k};
}

// Whether two lines cross, sweeping both step lists along one axis so that only steps whose boxes
// overlap along it are compared. Each comparison and each step taken costs one unit of the budget; an
// exhausted budget ends the test as "no crossing found".
bool steps_cross(const line_slot& a, const line_steps& sa, const line_slot& b, const line_steps& sb, bool along_z,
                 int64_t* budget)
{
    if (sa.order.empty() || sb.order.empty()) return false;
    if (!boxes_meet(line_box(a), line_box(b))) return false;
    static thread_local std::vector<span> live[2];
    for (std::vector<span>& l : live) l.clear();
    const line_slot* lines[2] = {&a, &b};
    const line_steps* steps[2] = {&sa, &sb};
    size_t next[2] = {0, 0};
    while (next[0] < sa.order.size() || next[1] < sb.order.size()) {
        if (--*budget < 0) return false;
        int side;
        if (next[1] == sb.order.size())
            side = 0;
        else if (next[0] == sa.order.size())
            side = 1;
        else
            side = step_low(a, sa.order[next[0]], along_z) <= step_low(b, sb.order[next[1]], along_z) ? 0 : 1;
        const line_slot& mine = *lines[side];
        const line_slot& theirs = *lines[1 - side];
        const span s = step_span(mine, steps[side]->order[next[side]++], along_z);
        const line_point &p0 = mine.points[s.k], &p1 = mine.points[s.k + 1];
        // Every live step of the other line began at or before this one; those that ended before it go.
        std::vector<span>& other = live[1 - side];
        for (size_t n = 0; n < other.size();) {
            const span& o = other[n];
            if (o.hi < s.lo) {
                other[n] = other.back();
                other.pop_back();
                continue;
            }
            if (--*budget < 0) return false;
            if (s.lo2 <= o.hi2 && o.lo2 <= s.hi2) {
                const line_point &q0 = theirs.points[o.k], &q1 = theirs.points[o.k + 1];
                if (lines_segments_cross(&p0.x, &p1.x, &q0.x, &q1.x) &&
                    lines_segments_cross(&q0.x, &q1.x, &p0.x, &p1.x))
                    return true;
            }
            n++;
        }
        live[side].push_back(s);
    }
    return false;
}

// The axis of the larger extent of the lines' boxes: lines mostly run along it, so few of their steps
// overlap along it.
bool sweep_along_z(const line_slot* const* lines, int32_t n)
{
    bool any = false;
    box all = {};
    for (int32_t i = 0; i < n; i++) {
        if (lines[i]->count < 1 || !lines[i]->points) continue;
        const box b = line_box(*lines[i]);
        all = any ? box{std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.z0, b.z0), std::max(all.z1, b.z1)}
                  : b;
        any = true;
    }
    return any && all.z1 - all.z0 > all.x1 - all.x0;
}

} // namespace

int32_t lines_cross(const line_slot* a, const line_slot* b)
{
    if (a->count < 2 || b->count < 2 || !a->points || !b->points) return 0;
    const line_slot* both[2] = {a, b};
    const bool z = sweep_along_z(both, 2);
    line_steps sa, sb;
    sort_steps(*a, z, &sa);
    sort_steps(*b, z, &sb);
    int64_t unlimited = INT64_MAX;
    return steps_cross(*a, sa, *b, sb, z, &unlimited);
}

// 1 when b should go rather than the current choice a among lines crossing as many others.
static bool worse_than(const line_slot& b, const line_slot& a)
{
    if (b.tests > 0 && a.tests <= 0) return true;
    if (b.tests > 0 && a.tests > 0) return b.sum_b / b.tests < a.sum_b / a.tests;
    if (b.tests <= 0 && a.tests <= 0) return b.time_b < a.time_b;
    return false;
}

// Crossings do not change as lines go: the table of crossing pairs is made once per segment, and
// every pass only forgets the lines it removed.
static int32_t thin_segment(line_slot* slots, int64_t* budget)
{
    int32_t used = 0, emptied = 0;
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) used += slots[i].count > 0;
    if (used <= 43) return 0;
    const line_slot* lines[LINES_PER_SEGMENT];
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) lines[i] = &slots[i];
    const bool z = sweep_along_z(lines, LINES_PER_SEGMENT);
    static thread_local line_steps steps[LINES_PER_SEGMENT];
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) sort_steps(slots[i], z, &steps[i]);
    bool cross[LINES_PER_SEGMENT][LINES_PER_SEGMENT] = {};
    for (int32_t a = 0; a < LINES_PER_SEGMENT; a++)
        for (int32_t b = a + 1; b < LINES_PER_SEGMENT; b++)
            cross[a][b] = cross[b][a] = steps_cross(slots[a], steps[a], slots[b], steps[b], z, budget);
    for (line_steps& s : steps) s.order = {};
    while (used > 43) {
        int32_t crossings[LINES_PER_SEGMENT] = {};
        for (int32_t a = 0; a < LINES_PER_SEGMENT; a++)
            for (int32_t b = a + 1; b < LINES_PER_SEGMENT; b++)
                if (cross[a][b] && slots[a].count > 0 && slots[b].count > 0) crossings[a]++, crossings[b]++;
        int32_t pick = -1;
        for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) {
            if (crossings[i] <= 0) continue;
            if (pick < 0 || crossings[i] > crossings[pick] ||
                (crossings[i] == crossings[pick] && worse_than(slots[i], slots[pick])))
                pick = i;
        }
        int32_t pass = 0;
        if (pick >= 0) {
            lines_clear_slot(&slots[pick]);
            pass++;
        }
        int32_t victim = autopilot_pick_evict_slot(slots);
        if (victim >= 0) {
            lines_clear_slot(&slots[victim]);
            pass++;
        }
        if (!pass) break; // nothing left to give up
        used -= pass;
        emptied += pass;
    }
    return emptied;
}

int32_t lines_thin_segment(line_slot* slots)
{
    int64_t budget = LINES_THIN_BUDGET;
    return thin_segment(slots, &budget);
}

void lines_thin_crowded()
{
    if (!lines_segment_count()) return;
    if (window) {
        vexa_frame* frame = vexa_gl_begin_frame(window);
        if (frame) {
            imports.ui_set_projection((float)frame->width, (float)frame->height);
            imports.loading_draw("Analyzing lines...");
            vexa_gl_end_frame(window);
        }
    }
    // One budget for the whole store: a file of huge or tangled lines cannot stall the start.
    int64_t budget = LINES_THIN_BUDGET;
    for (int32_t i = 0; i < first_lap_segments; i++) thin_segment(line_store + (size_t)i * LINES_PER_SEGMENT, &budget);
}
