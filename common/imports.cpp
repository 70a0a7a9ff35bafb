/*
 * The table is copied from a compile-time constant, so its entries can be called even while other
 * files' globals are being constructed.
 */
#include "common/imports.h"

static void no_loading_draw(const char*) {}
static void no_projection(float, float) {}

static void no_camera(float, float, float) {}
static int32_t no_page() { return -1; }

static constexpr import_table harmless = {no_loading_draw, no_projection, no_camera, no_page};

import_table imports = harmless;

void imports_reset() { imports = harmless; }
