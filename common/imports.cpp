#include "common/imports.h"

static void no_loading_draw(const char*) {}
static void no_projection(float, float) {}
static void no_ed_init(vexa_window*, terrain*) {}
static void no_ed_shutdown() {}
static int32_t never_off_course(const bike*) { return 0; }

static constexpr import_table harmless = {no_loading_draw, no_projection, no_ed_init, no_ed_shutdown,
                                          never_off_course};

import_table imports = harmless;

void imports_reset() { imports = harmless; }
