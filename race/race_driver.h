// race_driver: how the race reaches the robot driver and the line learning (autopilot/, above the
// race). The autopilot fills the record at start-up (autopilot_fill_race_driver); every entry starts
// harmless, so the race runs alone in tools and tests: robots then sit still and nothing is learnt.
//
// A rider's walk through one race tick: a robot is driven (drive) before its bike step; after it the
// gate step (autopilot_gate_and_learn) samples a human's line (line_sample), runs the incident step
// (incident_step) and, at a crossing, spoils the buffer of an incident (spoil_segment), tests or
// commits lines at a splitting gate (gate_lines) and slows a finishing robot from where it is on its
// path (path_position). The reset plans (make_plans) and gives each robot its personality
// (set_personality); the time trial's drop voids what was recorded before it (line_teleport).
#pragma once
#include <cstdint>

struct bike;

struct race_driver_table {
    void (*drive)(bike* b);                                   // a robot's controls for this tick
    void (*line_sample)(bike* b);                             // a human rider's line sample of this tick
    void (*incident_step)(bike* b);                           // stand-still incidents and their charge
    void (*spoil_segment)(bike* b, int32_t segment);          // an incident spoils the segment's recording
    void (*gate_lines)(bike* b, int32_t crossing, int32_t k); // line test or commit at a splitting crossing
    float (*path_position)(const bike* b);                    // the robot's fractional place on its path
    void (*set_personality)(bike* b, const char* name);       // the robot's personality row by name
    void (*make_plans)();                                     // the line plans of the race's lines
    void (*line_teleport)(bike* b);                           // the rider was moved: its recording is void
};
extern race_driver_table race_driver;

void race_driver_reset(); // every entry back to its harmless default
