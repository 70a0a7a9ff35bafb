#include "common/imports.h"

static void no_loading_draw(const char*) {}
static void no_projection(float, float) {}

static void no_bike(bike*) {}
static void no_segment(bike*, int32_t) {}
static void no_gate_lines(bike*, int32_t, int32_t) {}
static float path_start(const bike*) { return 0.0f; }
static void no_personality(bike*, const char*) {}
static void nothing() {}
static void no_camera(float, float, float) {}
static int32_t no_page() { return -1; }

static constexpr import_table harmless = {no_loading_draw, no_projection, no_bike,    no_bike,        no_bike,
                                          no_segment,      no_gate_lines, path_start, no_personality, nothing,
                                          no_camera,       no_bike,       no_page};

import_table imports = harmless;

void imports_reset() { imports = harmless; }
