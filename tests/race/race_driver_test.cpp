// The gate step's calls into the robot driver record: which entries a rider's tick reaches, in which
// order, with which crossing, and what the race has stored by then.
#include <gtest/gtest.h>

#include <ode/ode.h>
#include <string>
#include <vector>

#include "common/race_lines.h"
#include "race/race_driver.h"
#include "race/race_gates.h"
#include "race_fixture.h"
#include "services/vf.h"

namespace {

// Records which race_driver entries a single autopilot_gate_and_learn call reaches. The fixture
// points the entries at logging functions that get no context argument, so the log and the
// position handed back live at file scope. Each logged line carries the rider's gates_passed at
// that moment, which shows whether the call came before or after the crossing was counted. A test
// lays out gates, sets a rider's progress, places a front wheel at a chosen x, takes one step and
// compares the log or the path speeds.
std::vector<std::string> calls;
float fake_position = 0;

std::string at(const bike* b) { return " passed " + std::to_string(b->gates_passed); }

void log_sample(bike* b) { calls.push_back("sample" + at(b)); }
void log_incident(bike* b) { calls.push_back("incident" + at(b)); }
void log_spoil(bike* b, int32_t segment) { calls.push_back("spoil " + std::to_string(segment) + at(b)); }
void log_lines(bike* b, int32_t m, int32_t k)
{
    calls.push_back("lines " + std::to_string(m) + " " + std::to_string(k) + at(b) + " tick " +
                    std::to_string(race_gate_tick(b, m)));
}
float log_position(const bike* b)
{
    calls.push_back("position" + at(b));
    return fake_position;
}

struct walk_case {
    const char* name;
    int32_t personality;
    // rider() also takes gates_passed from the number of entries.
    std::vector<int32_t> ticks; // crossings so far
    float x;                    // front wheel x
    int32_t incident;
    int32_t finished;
    // Crossing 3 ends lap 1, so 1 makes it the finish; with 3 the final line is crossing 11 (4 + 2
    // x 4 - 1).
    int32_t last_lap;
    std::vector<std::string> expected;
};

class RaceDriverWalk : public RaceRecords {
protected:
    dWorldID world = nullptr;
    void SetUp() override
    {
        RaceRecords::SetUp();
        dInitODE2(0);
        world = dWorldCreate();
        race_driver.line_sample = log_sample;
        race_driver.incident_step = log_incident;
        race_driver.spoil_segment = log_spoil;
        race_driver.gate_lines = log_lines;
        race_driver.path_position = log_position;
        calls.clear();
    }
    void TearDown() override
    {
        // The entries are global and would otherwise keep logging in later tests.
        race_driver_reset();
        dWorldDestroy(world);
        dCloseODE();
        RaceRecords::TearDown();
    }
};

TEST_F(RaceDriverWalk, TheGateStepCallsTheDriverInItsOrder)
{
    // Gates at x = 0, 100, 200, 300; crossing 1 does not split segments, crossing 3 is the lap line.
    track(4, {0, 100001, 2, 3}, {0, 1, 2, 3});
    // Unlike the 50, 60 and 70 of earlier crossings, so a logged 3000 can only come from this
    // step.
    race_clock.tick = 3000;
    const walk_case cases[] = {
        {"a human between gates", 0, {50, 60}, 150, 0, 0, 3, {"sample passed 2", "incident passed 2"}},
        {"a robot between gates", 1, {50, 60}, 150, 0, 0, 3, {"incident passed 2"}},
        {"a human's clean splitting crossing",
         0,
         {50, 60},
         205,
         0,
         0,
         3,
         {"sample passed 2", "incident passed 2", "lines 2 0 passed 2 tick 3000"}},
        // The buffer spoiled is that of the segment ridden before the crossing.
        {"a robot's incident at a splitting crossing",
         2,
         {50, 60},
         205,
         1,
         0,
         3,
         {"incident passed 2", "spoil 1 passed 2", "lines 2 0 passed 2 tick 3000"}},
        {"a crossing that does not split", 1, {50}, 105, 0, 0, 3, {"incident passed 1"}},
        {"a skipped gate", 1, {50, 60}, 305, 0, 0, 3, {"incident passed 2", "lines 3 1 passed 3 tick 3000"}},
        {"a robot finishing",
         1,
         {50, 60, 70},
         305,
         0,
         0,
         1,
         {"incident passed 3", "lines 3 0 passed 3 tick 3000", "position passed 4"}},
        {"a finished rider", 1, {50, 60, 70}, 150, 0, 1, 1, {}},
    };
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        race_clock.last_lap = c.last_lap;
        // rider() reuses record 0 and clears finished, but keeps personality and incident from the
        // previous case, so all three are set after it.
        bike* b = rider(0, c.ticks);
        b->personality = c.personality;
        b->incident = c.incident;
        b->finished = c.finished;
        dBodyID wheel = dBodyCreate(world);
        dBodySetPosition(wheel, c.x, 0, 0);
        b->bodies[BODY_FRONT_WHEEL] = wheel;
        autopilot_gate_and_learn(b);
        EXPECT_EQ(calls, c.expected);
        // The record outlives the wheel and must not keep a pointer to a destroyed body.
        b->bodies[BODY_FRONT_WHEEL] = nullptr;
        dBodyDestroy(wheel);
    }
}

TEST_F(RaceDriverWalk, AFinishingRobotSlowsFromWhereTheDriverSaysItIs)
{
    track(4, {0, 1, 2, 3}, {0, 1, 2, 3});
    race_clock.last_lap = 1;
    bike* b = rider(0, {50, 60, 70});
    b->personality = 1;
    line_point path[4] = {};
    for (line_point& p : path) p.speed = 8;
    b->robot_path.data = path;
    b->robot_path.count = 4;
    // Set before the step, since the finish asks for the position during it.
    fake_position = 2.5f;
    dBodyID wheel = dBodyCreate(world);
    dBodySetPosition(wheel, 305, 0, 0);
    b->bodies[BODY_FRONT_WHEEL] = wheel;
    autopilot_gate_and_learn(b);
    EXPECT_EQ(b->finished, 1);
    // Only point 3 lies beyond 2.5, so it alone is scaled: 8 x 0.625 = 5.
    const float expected[4] = {8, 8, 8, 5}; // full speed up to the robot, 0.25 + 0.75 / 2 at the end
    for (int32_t i = 0; i < 4; i++) EXPECT_FLOAT_EQ(path[i].speed, expected[i]) << i;
    b->bodies[BODY_FRONT_WHEEL] = nullptr;
    // path is local to this test, while the record lives on in the fixture.
    b->robot_path = {};
    dBodyDestroy(wheel);
}

} // namespace
