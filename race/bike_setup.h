// cfg_apply_bike_setup: the player's handling, riding-aid, brake, gearing and suspension settings,
// in the units the menus show, handed to one bike in the units the simulation takes.
#pragma once
#include <cstdint>

struct bike;

// Applies every set-up setting to the bike through its setters (degrees to radians, mph to ft/s,
// 0..100 clicks to fractions, damping clicks to factors 0.5..1.5); arcade physics stays off while
// the race server forbids it. Applying twice equals applying once. No result.
void cfg_apply_bike_setup(bike* b);

// The bike's wheelie-assist level for each "Stop Wheelies" index ("No", "Yes", "Front Only").
extern const int32_t stop_wheelies_levels[3];
