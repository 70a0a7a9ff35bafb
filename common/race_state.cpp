// The race's module-wide state with its start-up values.
#include "common/race_state.h"

race_clock_state race_clock = {0, 640, 0, 0, 0, RACE_UNKNOWN, RACE_UNKNOWN};

// Static storage zeroes these arrays, so all 160 slots start empty, and an empty slot's kind reads
// as RIDER_LOCAL: check the bike pointer first.
bike* bike_slots[RIDER_SLOTS];
int32_t rider_kinds[RIDER_SLOTS];
int32_t viewed_rider;

result_row standings[RIDER_SLOTS];
int32_t standings_count;
result_row results[RIDER_SLOTS];
int32_t local_results_valid;

int32_t time_trial;
int32_t lines_skill = -1;
int32_t learn_lines;
int32_t practice_option;

int32_t best_lap;
int32_t last_lap_time;
