// The network client's state at start-up: offline, no slot, default overdue timing.
#include "race/net_client.h"

net_client_state net_client = [] {
    net_client_state c{};
    c.socket = -1;
    c.slot = RIDER_SLOTS;
    c.start_position = RIDER_SLOTS;
    c.highest_rider_info = RIDER_SLOTS;
    c.overdue_timing = {1.5f, 10.0f};
    return c;
}();

net_slot net_slots[RIDER_SLOTS];
net_slot (&net_riders)[RIDER_SLOTS] = net_slots;
