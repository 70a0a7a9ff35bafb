/*
 * Holds the values a run starts with, in field order.
 */
#include "game/run_options.h"

run_option_set run_options = {0, 0, nullptr, 0.0f, 0, 1, 1, 0, 16, {0.0f, 2.52f, 0.52f}, 0, 0};
