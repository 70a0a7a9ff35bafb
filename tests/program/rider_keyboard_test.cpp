// A keyboard rider on the sample tracks: a small controller that presses only the riding-control
// keys (each on or off, changed at most every 1/16 s, as fingers do), reading only what a player
// sees: the course ahead (the seed lines), its own heading and its own speed. It holds the throttle
// through the countdown and rides the first lap from the gate, with the default set-up and
// "@config" defaults, through the same riding-control table the game's keys feed.
#include <cmath>

#include "game/cfg.h"
#include "game/game_main.h"
#include "tests/program/robot_race_fixture.h"

namespace {

constexpr float pi = 3.14159265f;

bool long_races() { return getenv("SKARVEL_LONG_RACES") != nullptr; }

struct course_point {
    float x, z;
    float distance; // ft along the course from its first point
    float speed;    // ft/s the seed line rides here
};

// The course as a player learns it: the quickest seed line of every segment, in riding order, for
// the first lap and one lap more (to see past the lap line).
std::vector<course_point> course_ahead()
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

float wrap(float a)
{
    while (a > pi) a -= 2 * pi;
    while (a < -pi) a += 2 * pi;
    return a;
}

// The keys one finger-step (1/16 s) holds.
struct keys {
    bool left = false, right = false, throttle = false, brake = false, downshift = false;
};

struct keyboard_rider {
    std::vector<course_point> course;
    size_t at = 0;       // course point nearest the bike
    float steer_sum = 0; // spread of a part-press over the finger-steps
    int slow = 0;        // finger-steps in a row below 3 ft/s
    bool shifted = false;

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

    keys decide(const bike* b, bool before_drop)
    {
        keys k;
        const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
        const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
        const float speed = float(std::hypot(v[0], v[2]));
        // The nearest course point, looked for a little way on from the last one.
        size_t best = at;
        double best_d = 1e30;
        for (size_t i = at; i < course.size() && course[i].distance < course[at].distance + 150; i++) {
            const double d = std::hypot(course[i].x - p[0], course[i].z - p[2]);
            if (d < best_d) best_d = d, best = i;
        }
        at = best;
        if (before_drop) {
            k.throttle = true; // held through the countdown, as a player does
            return k;
        }
        // Heading: where the bike travels, or where it points when slow.
        const dReal* r = dBodyGetRotation(b->bodies[BODY_FRAME]);
        float heading = float(std::atan2(-r[2], -r[10]));
        if (speed > 8) heading = float(std::atan2(v[0], -v[2]));
        const course_point& aim = ahead(std::max(20.0f, 0.9f * speed));
        const float err = wrap(float(std::atan2(aim.x - p[0], -(aim.z - p[2]))) - heading);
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
        // Speed for what lies ahead: each bend's speed at 0.6 g and the seed line's speed there,
        // braking at 0.5 g to reach them.
        float target = 90;
        for (float d = 0; d < 250; d += 10) {
            const float c = bend(d, d + 40);
            float limit = ahead(d).speed;
            if (c > 1e-4f) limit = std::min(limit, std::sqrt(0.6f * 32.0f / c));
            target = std::min(target, std::sqrt(limit * limit + 2 * 16.0f * d));
        }
        target = std::max(target, 15.0f);
        if (speed > target + 3)
            k.brake = true;
        else if (speed < target)
            k.throttle = true;
        // Stuck (after a fall, against a face): shift down to first, as a player does.
        slow = speed < 3 ? slow + 1 : 0;
        if (slow > 16 && b->gear > 0 && !shifted) k.downshift = true;
        shifted = k.downshift;
        return k;
    }
};

void press(int32_t binding, bool down)
{
    for (riding_control* row = riding_controls; row->binding; row++)
        if (row->binding == &control_bindings[binding]) row->value = down ? 1.0f : 0.0f;
}

struct KeyboardRider : RobotRace, testing::WithParamInterface<const char*> {};

TEST_P(KeyboardRider, RidesTheFirstLapThroughEveryGate)
{
    if (!long_races()) GTEST_SKIP() << "set SKARVEL_LONG_RACES=1 for whole races";
    const char* track = GetParam();
    cfg_apply_stability_preset(100);
    for (int32_t i = 0; i <= RIDING_CONTROLS; i++) riding_controls[i] = riding_control_table[i];
    static char names[2][16] = {"quarry", "meadow"};
    static char* dirs[3] = {names[0], names[1], nullptr};
    static const char* titles[2] = {"quarry", "meadow"};
    track_dirs = dirs;
    track_option.texts = titles;
    track_option.count = 2;
    track_option.index = strcmp(track, "meadow") == 0 ? 1 : 0;
    mt_seed(1);
    race_clock.tick = 0;
    int32_t grid[RIDER_SLOTS];
    for (int32_t& g : grid) g = SLOT_EMPTY;
    grid[0] = SLOT_LOCAL;
    race_reset(grid, 0, 0, 0, 1, 2);
    bike* b = bike_slots[0];
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(viewed_rider, 0);

    keyboard_rider rider;
    rider.course = course_ahead();
    ASSERT_GT(rider.course.size(), 10u);
    // The expert lines' own first lap (the cheapest seed time of each first-lap segment): the pace
    // the expert robots ride.
    const float expert_lap = [] {
        float sum = 0;
        for (int32_t s = 0; s < first_lap_segments; s++) {
            int32_t best = 1000000;
            for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
                const line_slot& l = line_store[s * LINES_PER_SEGMENT + j];
                if (l.count > 0) best = std::min(best, l.time_a);
            }
            sum += best * tick_seconds;
        }
        return sum;
    }();

    const int32_t limit = race_clock.start_tick + int32_t(3 * expert_lap * 128);
    int32_t falls = 0;
    bool thrown = false;
    while (race_clock.tick < limit && race_laps_completed(b) < 1) {
        if (race_clock.tick % 8 == 0) {
            const keys k = rider.decide(b, race_clock.tick < race_clock.start_tick);
            press(BINDING_LEFT, k.left);
            press(BINDING_RIGHT, k.right);
            press(BINDING_THROTTLE, k.throttle);
            press(BINDING_FRONT_BRAKE, k.brake);
            press(BINDING_REAR_BRAKE, k.brake);
            press(BINDING_DOWNSHIFT, k.downshift);
        }
        main_sum_riding_controls();
        main_rider_controls();
        race_tick();
        if (b->crash_counter == 512 && !thrown) falls++;
        thrown = b->crash_counter > 0;
    }
    for (riding_control* row = riding_controls; row->binding; row++) row->value = 0;
    ASSERT_GE(race_laps_completed(b), 1) << "after " << b->gates_passed << " crossings";
    const float lap = race_lap_time(b, 1);
    std::printf("%s: keyboard rider's first lap %.1f s (%.2f x the expert seed lap of %.1f s), %d falls\n", track, lap,
                lap / expert_lap, expert_lap, falls);
    EXPECT_EQ(b->gates_passed, first_lap_gates);
    EXPECT_LE(lap, 1.5f * expert_lap);
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, KeyboardRider, testing::Values("quarry", "meadow"),
                         [](const testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

} // namespace
