// The keyboard rider: a small controller that decides which riding-control keys a finger holds (each
// on or off, decided once every 1/16 s), from what a player sees: the course ahead (the seed lines),
// the bike's own position, heading and speed. The race tests feed it the bike's bodies; the program
// tests feed it what the game prints of its rider camera and press its keys through the X server.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/race_state.h"
#include "tests/program/seed_laps.h"
#include "world/track.h"

namespace keyboard_riding {

constexpr float pi = 3.14159265f;

struct course_point {
    float x, z;
    float distance; // ft along the course from its first point
    float speed;    // ft/s the seed line rides here
};

// The course as a player learns it: the quickest seed line of every segment of the line store, in
// riding order, for the first lap and one lap more (to see past the lap line).
inline std::vector<course_point> course_ahead()
{
    std::vector<course_point> out;
    const int32_t segments = first_lap_segments + 2 * lap_segments;
    for (int32_t n = 0; n < segments; n++) {
        const int32_t s = n < first_lap_segments ? n : first_lap_segments + (n - first_lap_segments) % lap_segments;
        const line_slot* best = nullptr;
        for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
            const line_slot& l = line_store[s * LINES_PER_SEGMENT + j];
            if (l.count > 0 && (!best || l.time_a < best->time_a)) best = &l;
        }
        if (!best) continue;
        for (int32_t i = 0; i < best->count; i++) {
            const line_point& p = best->points[i];
            float d = 0;
            if (!out.empty()) {
                const course_point& q = out.back();
                const float step = std::hypot(p.x - q.x, p.z - q.z);
                if (step < 0.5f) continue;
                d = q.distance + step;
            }
            out.push_back({p.x, p.z, d, std::fabs(p.speed)});
        }
    }
    return out;
}

// The seed lines' own first lap (the cheapest seed time of each first-lap segment), seconds: the
// pace the expert robots ride.
inline float expert_first_lap() { return seed_seconds(0, first_lap_segments); }

inline float wrap(float a)
{
    while (a > pi) a -= 2 * pi;
    while (a < -pi) a += 2 * pi;
    return a;
}

// What the rider sees of the bike at one finger-step.
struct sight {
    double x, z;     // position on the ground, ft
    double vx, vz;   // velocity on the ground, ft/s
    double pointing; // heading the bike points along, radians (0 = -z, positive towards +x)
    int32_t gear;    // 0 = first; -1 when not seen (then the automatic shifting is left to it)
};

// The keys one finger-step (1/16 s) holds.
struct keys {
    bool left = false, right = false, throttle = false, brake = false, downshift = false, back_up = false;
};

struct keyboard_rider {
    std::vector<course_point> course;
    size_t at = 0;       // course point nearest the bike
    float steer_sum = 0; // spread of a part-press over the finger-steps
    int slow = 0;        // finger-steps in a row below 3 ft/s
    int backing = 0;     // finger-steps left of backing up
    bool shifted = false;
    float bend_g = 0.6f; // sideways pull the bends are taken at, g

    // Point of the course d ft on from point `at`.
    const course_point& ahead(float d) const
    {
        size_t i = at;
        while (i + 1 < course.size() && course[i].distance < course[at].distance + d) i++;
        return course[i];
    }
    // Turn of the course between two distances ahead, radians a foot (at least over 10 ft).
    float bend(float from, float to) const
    {
        const course_point &a = ahead(from), &b = ahead((from + to) / 2), &c = ahead(to);
        const float h1 = std::atan2(b.x - a.x, -(b.z - a.z)), h2 = std::atan2(c.x - b.x, -(c.z - b.z));
        return std::fabs(wrap(h2 - h1)) / std::max(10.0f, (to - from) / 2);
    }

    keys decide(const sight& s, bool before_drop)
    {
        keys k;
        const float speed = float(std::hypot(s.vx, s.vz));
        // The nearest course point, looked for a little way on from the last one.
        size_t best = at;
        double best_d = 1e30;
        for (size_t i = at; i < course.size() && course[i].distance < course[at].distance + 150; i++) {
            const double d = std::hypot(course[i].x - s.x, course[i].z - s.z);
            if (d < best_d) best_d = d, best = i;
        }
        at = best;
        if (before_drop) {
            k.throttle = true; // held through the countdown, as a player does
            return k;
        }
        // Stuck against something (a bank, a bale) for 2 s: back up for a second, as a player does.
        if (backing > 0) {
            backing--;
            k.back_up = true;
            return k;
        }
        // Heading: where the bike travels, or where it points when slow.
        const float heading = float(speed > 8 ? std::atan2(s.vx, -s.vz) : s.pointing);
        const course_point& aim = ahead(std::max(20.0f, 0.9f * speed));
        const float err = wrap(float(std::atan2(aim.x - s.x, -(aim.z - s.z))) - heading);
        // Part presses: the key is held for the share of finger-steps the error asks for.
        const float want = std::max(-1.0f, std::min(1.0f, err * 3.0f));
        steer_sum += want;
        if (steer_sum > 0.5f) {
            k.right = true;
            steer_sum -= 1;
        } else if (steer_sum < -0.5f) {
            k.left = true;
            steer_sum += 1;
        }
        // Speed for what lies ahead: each bend's speed at bend_g and the seed line's speed there,
        // braking at 0.5 g to reach them.
        float target = 90;
        for (float d = 0; d < 250; d += 10) {
            const float c = bend(d, d + 40);
            float limit = ahead(d).speed;
            if (c > 1e-4f) limit = std::min(limit, std::sqrt(bend_g * 32.0f / c));
            target = std::min(target, std::sqrt(limit * limit + 2 * 16.0f * d));
        }
        target = std::max(target, 15.0f);
        if (speed > target + 3)
            k.brake = true;
        else if (speed < target)
            k.throttle = true;
        // Stuck (after a fall, against a face): shift down to first, as a player does.
        slow = speed < 3 ? slow + 1 : 0;
        if (slow > 16 && s.gear > 0 && !shifted) k.downshift = true;
        shifted = k.downshift;
        if (slow > 32) {
            slow = 0;
            backing = 16;
        }
        return k;
    }
};

} // namespace keyboard_riding
