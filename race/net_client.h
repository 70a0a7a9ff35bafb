// State of the race-server client and the per-slot rider table it keeps. Game thread only.
#pragma once
#include <cstdint>
#include "common/race_state.h"
#include "services/udp.h"

// One queued reliable message: ours waiting for an acknowledgment, or the server's held for its turn.
struct reliable_msg {
    double send_time; // seconds; 0 = at the next poll
    reliable_msg* next;
    uint32_t sequence;
    int32_t length;     // bytes in data
    uint8_t data[1024]; // our nodes use up to 484 bytes, held server datagrams up to 1023
};

struct overdue_timing_state {
    float scale; // factor on a rider ahead's gate step, 1.5 by default
    float bias;  // extra seconds, 10.0 by default
};

struct net_client_state {
    const char* server_address; // "host[:port]"; null = offline
    int32_t socket;             // -1 when none: offline
    udp_addr server_addr;       // the resolved server
    int32_t net_state;          // 0, 3, 5, 7, 9, 11, 14 or 15
    int32_t slot;               // this client's slot, RIDER_SLOTS = none yet
    uint32_t connection_id;
    uint32_t instance; // the server's race instance, 0 = none yet
    int32_t race_duration;
    int32_t race_laps;
    int32_t race_start_tick;
    uint8_t track_hash[20];
    const char* track_name; // interned
    int32_t start_position; // place on the grid, RIDER_SLOTS = none (warm-up)
    int32_t server_tick;
    int32_t last_server_tick;
    reliable_msg* send_queue; // oldest first
    uint32_t next_send_sequence;
    reliable_msg* held_list; // in sequence order
    uint32_t next_expected_sequence;
    int32_t gates_reported;
    int32_t client_info_changed;
    double last_send_time;      // seconds; 0 = send at the next poll
    int32_t highest_rider_info; // RIDER_SLOTS = none
    int32_t server_no_arcade;
    overdue_timing_state overdue_timing;
};
extern net_client_state net_client;

// Identity and last news of the rider in one slot, as the server told it.
struct net_slot {
    int32_t slot_code;      // 0 empty, 1 this client, 5 a remote rider
    const char* bike_model; // interned texts, null when not told
    char number[4];         // up to 3 characters
    const char* rider_name;
    const char* gear_skin;
    const char* bike_skin;
    const char* wheels_skin;
    const char* helmet_skin;
    int32_t last_update_tick; // race tick of the newest state applied
    int32_t lag_ticks;
};
extern net_slot net_slots[RIDER_SLOTS];
// The same table under the name the renderer and the contacts read it by (last update ticks).
extern net_slot (&net_riders)[RIDER_SLOTS];
