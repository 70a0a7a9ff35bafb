#include "race/race_driver.h"

static void no_bike(bike*) {}
static void no_segment(bike*, int32_t) {}
static void no_gate_lines(bike*, int32_t, int32_t) {}
static float path_start(const bike*) { return 0.0f; }
static void no_personality(bike*, const char*) {}
static void no_plans() {}

static constexpr race_driver_table harmless = {
    .drive = no_bike,
    .line_sample = no_bike,
    .incident_step = no_bike,
    .spoil_segment = no_segment,
    .gate_lines = no_gate_lines,
    .path_position = path_start,
    .set_personality = no_personality,
    .make_plans = no_plans,
    .line_teleport = no_bike,
};

// The initialiser is a constant, so the table is valid before any dynamic initialiser runs.
race_driver_table race_driver = harmless;

void race_driver_reset() { race_driver = harmless; }
