#include "common/imports.h"

static void no_loading_draw(const char*) {}
static void no_projection(float, float) {}
static int32_t never_off_course(const bike*) { return 0; }
static void no_bike_draw(bike*, int32_t, const float*) {}
static dxBody* no_frame_body(const bike*) { return nullptr; }
static int32_t no_incident(const bike*) { return 0; }
static int32_t offline() { return 0; }
static int32_t no_own_slot() { return 160; }
static int32_t no_update(int32_t) { return 0; }

static void no_bike(bike*) {}
static void no_camera(float, float, float) {}
static int32_t no_page() { return -1; }

static constexpr import_table harmless = {no_loading_draw, no_projection, never_off_course, no_bike_draw,
                                          no_frame_body,   no_incident,   offline,          no_own_slot,
                                          no_update,       no_bike,       no_camera,        no_page};

import_table imports = harmless;

void imports_reset() { imports = harmless; }
