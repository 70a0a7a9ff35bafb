/*
 * Fills the global race_driver record with the autopilot's functions, through which the race code
 * can reach driving, line learning and planning.
 */
#include "autopilot/autopilot_hooks.h"

#include "autopilot/autopilot_drive.h"
#include "autopilot/autopilot_learn.h"
#include "autopilot/autopilot_plan.h"
#include "autopilot/autopilot_start.h"
#include "race/race_driver.h"

void autopilot_fill_race_driver()
{
    // The whole record is replaced, so earlier entries do not survive.
    race_driver = {
        .drive = autopilot_drive,
        .line_sample = autopilot_line_sample,
        .incident_step = autopilot_incident_step,
        .spoil_segment = autopilot_spoil_segment,
        .gate_lines = autopilot_gate_lines,
        .path_position = autopilot_path_position,
        .set_personality = autopilot_set_personality,
        .make_plans = autopilot_make_plans,
        .line_teleport = autopilot_line_teleport,
    };
}
