// Seed racing lines: every line of a segment leaves its start gate and reaches its end gate on the
// centreline, so any line may follow any other across a gate, and spreads out across the course in
// between. Speeds follow the line's own curvature and the skill's grip, with limited acceleration
// and braking, and meet the same gate speed from both sides of a gate.
#include "gen_lines.h"
#include "race/lines.h"
#include "services/vf.h"
#include "world/track.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const float G = 32.174f;          // ft/s^2
const float STEP = 1.0f;          // ft between the dense path points
const float SAMPLE = 0.25f;       // s between line points (4 Hz)
const float MAX_APEX = 5.0f;      // ft above the ground a seed line may fly
const float JUMP_LEAD = 3.5f;     // s before a take-off from which a robot holds its speed
const float LAUNCH_ACCEL = 15.0f; // ft/s^2 of a bike launched at full throttle
// How far a line off the grid keeps its slot's lane before it closes on the centreline: about 4 s at
// a launch's pace, past the first seconds after the drop when the field still rides side by side.
const float GRID_HOLD = 120.0f;
// A bike flying off a lip into a gap it cannot clear lands nose first on the gap's floor, leaned, and
// goes down under the brakes; slower, it comes down on the drop's own face and rides in on its wheels.
const float DROP_HEIGHT = 3.0f; // ft the landing lies below the take-off
const float DROP_SPEED = 12.0f; // ft/s over the lip
struct skill_row {
    float grip, top_speed, accel, brake;
};
const skill_row skills[3] = {{0.45f, 42.0f, 9.0f, 14.0f}, {0.6f, 52.0f, 12.0f, 18.0f}, {0.75f, 62.0f, 15.0f, 22.0f}};
// Share of the half width toward the inside of the segment's turn, and the lines' tested records.
struct lane_row {
    float offset;
    int32_t tests, failures;
};
const lane_row lanes[GEN_LINES_PER_SEGMENT] = {{0.5f, 6, 1}, {0.0f, 8, 0}, {-0.5f, 5, 1}, {-0.8f, 0, 0}};

struct course_sample {
    float x, z, dx, dz;
};

course_sample course_interp(const gen_track& t, float s)
{
    int32_t m = (int32_t)t.course.size();
    float w = std::fmod(s, t.length);
    if (w < 0) w += t.length;
    float f = w / t.length * m;
    int32_t i0 = (int32_t)f % m, i1 = (i0 + 1) % m;
    float u = f - std::floor(f);
    const gen_course_point &a = t.course[i0], &b = t.course[i1];
    course_sample r = {a.x + (b.x - a.x) * u, a.z + (b.z - a.z) * u, a.dx + (b.dx - a.dx) * u,
                       a.dz + (b.dz - a.dz) * u};
    float len = std::sqrt(r.dx * r.dx + r.dz * r.dz);
    r.dx /= len, r.dz /= len;
    return r;
}

float smooth(float u) { return u * u * (3 - 2 * u); }

// The slowest the centreline allows within 40 ft of s: every line passes the gate at this speed.
float gate_speed(const gen_track& t, float s, const skill_row& k)
{
    float v = k.top_speed;
    for (float d = -40; d <= 40; d += 2) {
        float c = std::fabs(gen_course_at(t, s + d).curvature);
        if (c > 1e-6f) v = std::min(v, std::sqrt(k.grip * G / c));
    }
    return v;
}

struct dense_path {
    std::vector<float> x, z, speed, lean;
    float seconds = 0;
};

// True where arc length s lies in a stretch of bumps to be rolled over rather than jumped.
bool in_bumps(const gen_track& t, float s)
{
    float w = std::fmod(s, t.length);
    if (w < 0) w += t.length;
    for (const gen_feature& f : t.spec.features)
        if ((f.kind == gen_feature::whoops || f.kind == gen_feature::rhythm) && w >= f.s0 - 20 && w <= f.s1 + 5)
            return true;
    return false;
}

// Speeds within the skill's acceleration and braking. A line that leaves the grid (launch) gains
// speed as fast as the bike does until it first reaches its planned speed: a robot launched at full
// throttle that had to brake back to a gentler line would be run into from behind.
void limit_acceleration(dense_path& p, const skill_row& k, bool launch)
{
    const int32_t n = (int32_t)p.speed.size();
    for (int32_t i = 1; i < n; i++) {
        const float cap = std::sqrt(p.speed[i - 1] * p.speed[i - 1] + 2 * (launch ? LAUNCH_ACCEL : k.accel) * STEP);
        if (p.speed[i] <= cap) launch = false;
        p.speed[i] = std::min(p.speed[i], cap);
    }
    for (int32_t i = n - 2; i >= 0; i--)
        p.speed[i] = std::min(p.speed[i], std::sqrt(p.speed[i + 1] * p.speed[i + 1] + 2 * k.brake * STEP));
}

void ballistic(const dense_path& p, const std::vector<float>& ground_y, std::vector<float>& y,
               std::vector<uint8_t>& air);

// A face that would throw the bike higher than MAX_APEX above the ground is ridden slower: a rider
// thrown that high off a landing face or a kicker lands nose first; so does one flying into a gap.
// The slower speed holds from JUMP_LEAD seconds before the take-off, because a robot keeps its speed
// once a jump is that close.
void roll_high_jumps(dense_path& p, const skill_row& k, bool launch, const std::function<float(float, float)>& ground)
{
    const int32_t n = (int32_t)p.x.size();
    std::vector<float> ground_y(n), y;
    std::vector<uint8_t> air;
    for (int32_t i = 0; i < n; i++) ground_y[i] = ground(p.x[i], p.z[i]);
    for (int32_t pass = 0; pass < 40; pass++) {
        ballistic(p, ground_y, y, air);
        bool lowered = false;
        for (int32_t i = 1; i < n; i++) {
            if (!air[i] || air[i - 1]) continue;
            float apex = 0;
            int32_t j = i;
            for (; j < n && air[j]; j++) apex = std::max(apex, y[j] - ground_y[j]);
            const int32_t take_off = i - 1;
            // A flight that comes down more than DROP_HEIGHT below its take-off on ground that does not
            // fall away with it lands in a gap: the approach is slowed (down to DROP_SPEED at most)
            // until the bike comes down on the drop's face instead.
            const int32_t land = std::min(j, n - 1);
            const float land_slope = land + 3 < n ? (ground_y[land + 3] - ground_y[land]) / 3 : 0;
            const bool into_gap = ground_y[take_off] - ground_y[land] > DROP_HEIGHT && land_slope > -0.15f;
            if (into_gap && p.speed[take_off] > DROP_SPEED + 0.5f) {
                const int32_t lead = (int32_t)(JUMP_LEAD * DROP_SPEED / STEP);
                for (int32_t q = std::max(take_off - lead, 0); q <= take_off; q++)
                    p.speed[q] = std::min(p.speed[q], DROP_SPEED);
                lowered = true;
            } else if (apex > MAX_APEX) {
                const float v = p.speed[take_off] * 0.92f;
                const int32_t lead = (int32_t)(JUMP_LEAD * v / STEP);
                for (int32_t q = std::max(take_off - lead, 0); q <= take_off; q++) p.speed[q] = std::min(p.speed[q], v);
                lowered = true;
            }
            i = j;
        }
        if (!lowered) break;
        limit_acceleration(p, k, launch);
    }
}

// One line from arc length s0 over length feet; start_offset is where it leaves (the grid slot of the
// first segment, else 0), held for the first hold feet, lane_offset its widest distance from the
// centreline (+ = right of travel).
dense_path build_path(const gen_track& t, float s0, float length, float start_offset, float hold, float lane_offset,
                      float v0, float v1, const skill_row& k, const std::function<float(float, float)>& ground)
{
    dense_path p;
    int32_t n = std::max(2, (int32_t)(length / STEP) + 1);
    for (int32_t i = 0; i < n; i++) {
        float u = (float)i / (n - 1);
        course_sample c = course_interp(t, s0 + length * u);
        const float uh = std::clamp((length * u - hold) / std::max(length - hold, 1.0f), 0.0f, 1.0f);
        float off = start_offset * (1 - smooth(uh)) + lane_offset * std::pow(std::sin(3.14159265f * u), 2.0f);
        // Right of travel in the ground plane (x right, y up, forward -z at heading 0).
        p.x.push_back(c.x - c.dz * off);
        p.z.push_back(c.z + c.dx * off);
    }
    // Signed curvature of the line itself toward its right, over +-4 ft.
    std::vector<float> right_curvature(n, 0.0f);
    for (int32_t i = 4; i + 4 < n; i++) {
        float ax = p.x[i] - p.x[i - 4], az = p.z[i] - p.z[i - 4];
        float bx = p.x[i + 4] - p.x[i], bz = p.z[i + 4] - p.z[i];
        float la = std::sqrt(ax * ax + az * az), lb = std::sqrt(bx * bx + bz * bz);
        if (la < 1e-3f || lb < 1e-3f) continue;
        float cross = (ax * bz - az * bx) / (la * lb); // turning from travel toward +right
        right_curvature[i] = std::asin(std::clamp(cross, -1.0f, 1.0f)) / (0.5f * (la + lb));
    }
    p.speed.assign(n, k.top_speed);
    for (int32_t i = 0; i < n; i++) {
        float c = 0; // worst curvature nearby, so the speed settles before the bend
        for (int32_t d = -6; d <= 6; d++) c = std::max(c, std::fabs(right_curvature[std::clamp(i + d, 0, n - 1)]));
        if (c > 1e-6f) p.speed[i] = std::min(p.speed[i], std::sqrt(k.grip * G / c));
    }
    // Over bumps the wheels stay down only while the crest's curve holds the bike to the ground:
    // v^2 x curvature below most of g.
    for (int32_t i = 3; i + 3 < n; i++) {
        if (!in_bumps(t, s0 + length * (float)i / (n - 1))) continue;
        float h0 = ground(p.x[i - 3], p.z[i - 3]), h1 = ground(p.x[i], p.z[i]), h2 = ground(p.x[i + 3], p.z[i + 3]);
        float bend = -(h0 - 2 * h1 + h2) / 9.0f; // > 0 over a crest, per foot
        for (int32_t d = -8; d <= 2; d++)        // the speed settles before the crest
            if (bend > 1e-4f) {
                int32_t j = std::clamp(i + d, 0, n - 1);
                p.speed[j] = std::min(p.speed[j], std::sqrt(0.7f * G / bend));
            }
    }
    p.speed[0] = std::min(p.speed[0], v0);
    p.speed[n - 1] = std::min(p.speed[n - 1], v1);
    limit_acceleration(p, k, v0 == 0);
    roll_high_jumps(p, k, v0 == 0, ground);
    p.lean.resize(n);
    for (int32_t i = 0; i < n; i++)
        p.lean[i] = -std::atan(p.speed[i] * p.speed[i] * right_curvature[i] / G); // right turn: lean right
    return p;
}

// Where a bike at the line's speed leaves the ground: from each point on the ground it flies along
// the slope it rides; while that flight stays above the ground, the points are in the air. Gives the
// height of the frame's path over the ground line (the flight, or the ground) and the airborne flags.
void ballistic(const dense_path& p, const std::vector<float>& ground_y, std::vector<float>& y,
               std::vector<uint8_t>& air)
{
    const int32_t n = (int32_t)p.x.size();
    y = ground_y;
    air.assign(n, 0);
    for (int32_t i = 1; i + 1 < n;) {
        const float run = std::max(std::hypot(p.x[i] - p.x[i - 1], p.z[i] - p.z[i - 1]), 1e-3f);
        const float slope = (ground_y[i] - ground_y[i - 1]) / run;
        const float v = std::max(p.speed[i], 1.0f);
        const float vx = v / std::sqrt(1 + slope * slope);
        // Off only when the ground falls away from the flight by more than a tyre's squash.
        float d = 0;
        int32_t j = i + 1;
        for (; j < n; j++) {
            d += std::hypot(p.x[j] - p.x[j - 1], p.z[j] - p.z[j - 1]);
            const float fy = ground_y[i] + slope * d - G * d * d / (2 * vx * vx);
            if (fy <= ground_y[j]) break;
            y[j] = fy;
        }
        bool flew = false;
        for (int32_t k = i + 1; k < j; k++) flew = flew || y[k] > ground_y[k] + 0.3f;
        if (flew) {
            for (int32_t k = i + 1; k < j; k++) air[k] = 1;
            i = j;
        } else {
            for (int32_t k = i + 1; k < j; k++) y[k] = ground_y[k];
            i++;
        }
    }
}

// Samples every SAMPLE seconds from first_time on, while the line is still in its segment. Points in
// the air carry a negative speed, as a recorded ride marks them.
std::vector<line_point> sample_path(const dense_path& p, float first_time, float* seconds,
                                    const std::function<float(float, float)>& ground)
{
    std::vector<line_point> out;
    float time = 0, next = first_time;
    int32_t n = (int32_t)p.x.size();
    std::vector<float> ground_y(n), fly;
    std::vector<uint8_t> air;
    for (int32_t i = 0; i < n; i++) ground_y[i] = ground(p.x[i], p.z[i]);
    ballistic(p, ground_y, fly, air);
    for (int32_t i = 0; i + 1 < n; i++) {
        float step = std::hypot(p.x[i + 1] - p.x[i], p.z[i + 1] - p.z[i]);
        float v = std::max(0.5f * (p.speed[i] + p.speed[i + 1]), 0.5f);
        float dt = step / v;
        while (next <= time + dt) {
            float u = dt > 0 ? (next - time) / dt : 0;
            float x = p.x[i] + (p.x[i + 1] - p.x[i]) * u, z = p.z[i] + (p.z[i + 1] - p.z[i]) * u;
            const int32_t near = u < 0.5f ? i : i + 1;
            const float speed = p.speed[i] + (p.speed[i + 1] - p.speed[i]) * u;
            const float y = air[near] ? fly[near] : ground(x, z);
            out.push_back({x, y + 2.0f, z, air[near] ? -speed : speed, p.lean[i] + (p.lean[i + 1] - p.lean[i]) * u});
            next += SAMPLE;
        }
        time += dt;
    }
    *seconds = time;
    return out;
}

float forward(const gen_track& t, float from, float to)
{
    float d = std::fmod(to - from + 2 * t.length, t.length);
    return d > 1.0f ? d : d + t.length;
}

// Which side of the travel the segment mostly turns to: +1 right, -1 left.
float inside_sign(const gen_track& t, float s0, float length)
{
    float sum = 0;
    for (float d = 0; d + 2 < length; d += 2) {
        course_sample a = course_interp(t, s0 + d), b = course_interp(t, s0 + d + 2);
        sum += a.dx * b.dz - a.dz * b.dx;
    }
    return sum >= 0 ? 1.0f : -1.0f;
}

} // namespace

gen_line_store gen_track_lines(const gen_track& t, const gen_layout& l, int32_t skill,
                               const std::function<float(float, float)>& ground)
{
    const skill_row& k = skills[std::clamp(skill, 0, 2)];
    // The splitting gates in race order: the first lap's, then the normal lap's.
    std::vector<int32_t> first, lap;
    for (int32_t e : l.first_lap)
        if (e < GATE_NO_SEGMENT) first.push_back(e);
    for (int32_t e : l.normal_lap)
        if (e < GATE_NO_SEGMENT) lap.push_back(e);
    int32_t nf = (int32_t)first.size(), nl = (int32_t)lap.size();
    gen_line_store store;
    if (!nf || !nl) return store;
    store.segments = nf + nl;
    store.slots.assign((size_t)store.segments * LINES_PER_SEGMENT, line_slot_empty);
    store.points.resize((size_t)store.segments * GEN_MAX_LINES);

    // Segment i runs from arc from[i] to arc to[i]; segment 0 leaves the grid's front row.
    std::vector<float> from(store.segments), to(store.segments);
    std::vector<int32_t> next(store.segments);
    for (int32_t i = 0; i < nf; i++) {
        from[i] = i ? l.gate_s[first[i - 1]] : l.grid_s1;
        to[i] = l.gate_s[first[i]];
        next[i] = i + 1;
    }
    for (int32_t i = 0; i < nl; i++) {
        from[nf + i] = l.gate_s[i ? lap[i - 1] : first[nf - 1]];
        to[nf + i] = l.gate_s[lap[i]];
        next[nf + i] = nf + (i + 1) % nl;
    }
    // Off the grid every slot of the front row has a line of its own that keeps the slot's lane for
    // GRID_HOLD ft (or half the segment) and then closes on the centreline at the first gate: riders
    // that share a line, or cross to one, meet their neighbours a grid slot to the side.
    auto line_count = [](int32_t i) { return i == 0 ? (int32_t)GEN_GRID_LINES : (int32_t)GEN_LINES_PER_SEGMENT; };
    // The lane row a line's record and its pairing with the next segment come from: the grid's
    // lines all have the middle line's.
    auto lane_of = [](int32_t i, int32_t j) { return i == 0 ? 1 : j; };
    std::vector<int32_t> ticks((size_t)store.segments * GEN_MAX_LINES);
    for (int32_t i = 0; i < store.segments; i++) {
        float length = forward(t, from[i], to[i]);
        float v0 = i == 0 ? 0.0f : gate_speed(t, from[i], k), v1 = gate_speed(t, to[i], k);
        float inside = inside_sign(t, from[i], length);
        for (int32_t j = 0; j < line_count(i); j++) {
            dense_path p = i == 0 ? build_path(t, from[i], length, gen_grid_offset(j),
                                               std::min(GRID_HOLD, 0.5f * length), 0.0f, v0, v1, k, ground)
                                  : build_path(t, from[i], length, 0.0f, 0.0f,
                                               lanes[j].offset * inside * t.spec.half_width, v0, v1, k, ground);
            float seconds = 0;
            std::vector<line_point>& pts = store.points[(size_t)i * GEN_MAX_LINES + j];
            pts = sample_path(p, i == 0 ? 0.0f : 0.5f * SAMPLE, &seconds, ground);
            ticks[(size_t)i * GEN_MAX_LINES + j] = (int32_t)std::lround(seconds * 128.0f);
        }
    }
    for (int32_t i = 0; i < store.segments; i++) {
        for (int32_t j = 0; j < line_count(i); j++) {
            line_slot& s = store.slots[(size_t)i * LINES_PER_SEGMENT + j];
            std::vector<line_point>& pts = store.points[(size_t)i * GEN_MAX_LINES + j];
            const int32_t lane = lane_of(i, j);
            s.points = pts.data();
            s.count = (int32_t)pts.size();
            s.time_a = ticks[(size_t)i * GEN_MAX_LINES + j];
            s.time_b = s.time_a + ticks[(size_t)next[i] * GEN_MAX_LINES + lane];
            s.tests = lanes[lane].tests;
            s.failures = lanes[lane].failures;
            if (s.tests) {
                // Tested runs a little either side of the recorded time.
                s.best_a = s.time_a - 6, s.best_b = s.time_b - 10;
                s.sum_a = s.tests * s.time_a + 3 * (j + 1), s.sum_b = s.tests * s.time_b + 5 * (j + 1);
            }
        }
    }
    return store;
}

bool gen_write_track_lines(const std::string& dir, const gen_track& t, const gen_layout& l,
                           const std::function<float(float, float)>& ground)
{
    for (int32_t skill = 0; skill < 3; skill++) {
        gen_line_store store = gen_track_lines(t, l, skill, ground);
        std::string path = dir + lines_file_names[skill];
        vf_stream* s = vf_open(path.c_str(), "wb");
        if (!s) {
            fprintf(stderr, "Can't open '%.950s'\n", path.c_str());
            return false;
        }
        // Printed by the game's own writer.
        lines_print_file(s, store.slots.data(), store.segments);
        vf_close(s);
    }
    return true;
}
