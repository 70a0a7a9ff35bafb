// The race-server client: connecting, the handshake, the reliable channel, sending the local rider
// and receiving the others, and the per-slot rider table it keeps. Game thread only.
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
    const char* server_address; // "host[:port]"; null = offline. The caller keeps the text alive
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
    const char* track_name; // the installed track's folder name (an entry of track_dirs)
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

// The network client's run-only values: the command line sets them, nothing saves them.
struct net_run_options {
    const char* server_password; // --password: only its proof is ever sent; never logged
    double fake_lag;             // --fake-lag: seconds added to every received datagram, 0..1
    int32_t fake_loss;           // --fake-loss: percent of received datagrams dropped, 0..100
};
extern net_run_options net_options;

enum : int32_t { NET_NAME_BYTES = 64 }; // a rider name of up to 63 characters

// Identity and last news of the rider in one slot, as the server told it. Names the server sends
// are kept only when they name a local bike model or skin (pointers into the local tables, null
// otherwise); the number and the rider name are copied into the slot's own buffers.
struct net_slot {
    int32_t slot_code;      // 0 empty, 1 this client, 5 a remote rider
    const char* bike_model; // a local model name, null = unknown (the default model)
    char number[4];         // up to 3 characters
    char rider_name[NET_NAME_BYTES];
    const char* gear_skin; // local skin file names ("@..."), null = the model's own
    const char* bike_skin;
    const char* wheels_skin;
    const char* helmet_skin;
    int32_t last_update_tick; // race tick of the newest state applied
    int32_t lag_ticks;
};
extern net_slot net_slots[RIDER_SLOTS];
// The same table under the name the renderer and the contacts read it by (last update ticks).
extern net_slot (&net_riders)[RIDER_SLOTS];

int32_t net_online();                        // 1 while the race-server socket is open
int32_t net_own_slot();                      // this client's slot, 160 = none yet
int32_t net_rider_last_update(int32_t slot); // race tick of the slot's newest applied state, 0 out of range

// One network step, every simulation step before the race tick: connects when a server is chosen
// and no socket is open, then receives, resends and sends what is due. Nothing while offline.
void net_poll();
// Chooses the server ("host[:port]", kept by pointer) that the next net_poll connects to.
void net_connect(const char* address);
// Back to offline: socket closed, no server, every counter and queue emptied, the server's
// settings forgotten; the rider table and the frame histories stay until the next race info.
void net_reset();
// With a socket open: the disconnect datagram once, "Disconnecting", then net_reset.
void net_leave_server();
// The Multiplayer page's Disconnect: past the greeting the client leaves politely (state 15, the
// disconnect datagram once a second until the server confirms); still greeting, offline at once.
void net_disconnect();
// The restart request, once, only while racing (state 11); 1 when it was sent.
int32_t net_request_restart();
// Queues a reliable message of subtype with data (kind 17); "Not connected to server" offline.
void net_queue_reliable(int32_t subtype, const void* data, int32_t length);
// The local rider's client-info text with its terminating zero in size bytes (short form when the
// long one does not fit).
void net_build_client_info(char* buffer, int32_t size);
void net_send_client_info(); // the handshake's client-info datagram (kind 3)
void net_send_bike_state();  // the bike-state datagram on every 4th race tick once in the race
// Drains the socket and acts on every server datagram (a few hundred at most per call).
void net_receive();
// Forgets the datagrams that the fake network (--fake-lag, --fake-loss) holds back.
void net_fake_network_clear();
// Acts on one datagram of the server's (length bytes, checked against its kind's fixed fields).
void net_handle_datagram(const uint8_t* data, int32_t length);
// Fills the slot's identity from a client-info text of length bytes (no zero needed).
void net_parse_client_info(int32_t slot, const char* text, int32_t length);
// Acts on one server reliable message (the whole datagram) in its turn.
void net_handle_reliable(const uint8_t* message, int32_t length);
