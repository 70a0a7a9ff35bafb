// Robot personalities (which cost modes a robot plans with, how quickly it reacts at the gate drop)
// and the robot's start: revving on the line, holding on the brakes through the countdown, and the
// clutch-ramp launch after its reaction time.
// The start-phase timer (seconds of race time) lives in the bike's robot_state_b: 0 = not drawn yet,
// negative = minus the end of a throttle burst, positive = the end of a pause or hold, then the launch.
#pragma once
#include <cstdint>

struct bike;

struct personality {
    const char* name;
    int32_t close_mode; // cost mode unless leading the second rider by more than lead_gap
    int32_t clear_mode; // cost mode while leading by more than lead_gap
    float lead_gap;     // seconds of lead that switch to clear_mode
    float react_min;    // reaction time after the gate drop, seconds
    float react_max;
};

enum : int32_t { PERSONALITY_COUNT = 5, PERSONALITY_TESTER = 4 };

// Row 0 ("empty") is a bike that is not driven; rows 1..4 are the robots'.
extern const personality personalities[PERSONALITY_COUNT];

// The robot's personality row by exact name (rows 1..4); an unknown name is logged and gives row 1.
void autopilot_set_personality(bike* b, const char* name);
// One tick of the start phase while race time < gate drop + 5 s: 1 when the driver returns now, 0 once
// the launch is over and normal driving goes on in this tick. Draws from mt_rand.
int32_t autopilot_start_phase(bike* b);
// While launching: steering that holds the bike upright, so that it keeps its lane beside the next
// rider of the row instead of drifting with its first lean (the launch itself steers straight, 0).
void autopilot_launch_upright(bike* b);
// While launching: a robot that closes (by more than 0.5 ft/s) on a slower rider ahead in its own lane (1.5 ft either side of
// its heading) within about a bike and a half rolls off the throttle and brakes by the speed
// difference, so the rows leave the gate in order.
void autopilot_launch_yield(bike* b);
// The launch t seconds after it began: the clutch comes in over 0.25 s, the foot comes up, automatic
// shifting from three quarters of the way. No result.
void autopilot_launch_control(bike* b, float t);
