// bike_dab: the low-speed aids of the bike step: the back-up push, the stopped-bike hold and the dab
// support (the foot down, the upright push and the turn on the spot toward the racing line).
#pragma once
#include <cstdint>

struct bike;

// The back-up push or the stopped-bike hold; may change sit_dab and the brakes for this step only.
void bike_low_speed_assists(bike* b);
// The dab support of a sitting rider at walking pace.
void bike_dab_support(bike* b);
// The point of the racing line the rider heads for (k segments further on), else the next timing
// gate, else the frame body's position (a track without gates or laps).
void bike_line_point_ahead(const bike* b, float out[3], int32_t k);
// The finish rule of the stopped turn: 1 once this rider's latest lap-line crossing came no earlier
// than the leader's crossing that ended the last lap. 0 on a track without lap gates.
int32_t bike_dab_finished(const bike* b);
