/*
 * Start values for a run without switches; the braces fill run_option_set by position, in field
 * order.
 */
#include "common/run_options.h"

run_option_set run_options = {0, 0, nullptr, 0.0f, 0, 1, 1, 0, 16, {0.0f, 2.52f, 0.52f}};

const char* demo_path = nullptr;
int32_t accurate_skip = 0;
const char* server_password = nullptr;
double fake_lag = 0.0;
int32_t fake_loss = 0;
int32_t rotate_lineup = 0;
int32_t show_render_stats = 0;
