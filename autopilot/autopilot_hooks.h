// The autopilot's side of the race's driver record (race/race_driver.h).
#pragma once

// Points every race_driver entry at this layer's driver and learning. No result.
void autopilot_fill_race_driver();
