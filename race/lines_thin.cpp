// Thinning crowded first-lap segments: lines that cross many others go first.
#include <algorithm>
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

int32_t lines_cross(const line_slot* a, const line_slot* b)
{
    if (a->count < 2 || b->count < 2 || !a->points || !b->points) return 0;
    if (!boxes_meet(line_box(*a), line_box(*b))) return 0;
    for (int32_t i = 0; i + 1 < a->count; i++) {
        const line_point &p0 = a->points[i], &p1 = a->points[i + 1];
        box sa = step_box(p0, p1);
        for (int32_t k = 0; k + 1 < b->count; k++) {
            const line_point &q0 = b->points[k], &q1 = b->points[k + 1];
            // Steps whose boxes are apart cannot cross; the side tests decide the rest.
            if (!boxes_meet(sa, step_box(q0, q1))) continue;
            if (lines_segments_cross(&p0.x, &p1.x, &q0.x, &q1.x) && lines_segments_cross(&q0.x, &q1.x, &p0.x, &p1.x))
                return 1;
        }
    }
    return 0;
}

// 1 when b should go rather than the current choice a among lines crossing as many others.
static bool worse_than(const line_slot& b, const line_slot& a)
{
    if (b.tests > 0 && a.tests <= 0) return true;
    if (b.tests > 0 && a.tests > 0) return b.sum_b / b.tests < a.sum_b / a.tests;
    if (b.tests <= 0 && a.tests <= 0) return b.time_b < a.time_b;
    return false;
}

int32_t lines_thin_segment(line_slot* slots)
{
    int32_t used = 0, emptied = 0;
    for (int32_t i = 0; i < LINES_PER_SEGMENT; i++) used += slots[i].count > 0;
    while (used > 43) {
        int32_t crossings[LINES_PER_SEGMENT] = {};
        // Crossing is symmetric: each pair is tested once, and stops at its first crossing.
        for (int32_t a = 0; a < LINES_PER_SEGMENT; a++)
            for (int32_t b = a + 1; b < LINES_PER_SEGMENT; b++)
                if (lines_cross(&slots[a], &slots[b])) crossings[a]++, crossings[b]++;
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
    for (int32_t i = 0; i < first_lap_segments; i++) lines_thin_segment(line_store + (size_t)i * LINES_PER_SEGMENT);
}
