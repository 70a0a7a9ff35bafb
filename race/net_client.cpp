// The race-server client: connecting, the poll step, handshake pacing, the reliable send queue,
// leaving, and what the client tells the server about the local rider.
#include "race/net_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike_frame.h"
#include "common/globals.h"
#include "common/imports.h"
#include "common/settings.h"
#include "race/demo.h"
#include "race/net_history.h"
#include "race/net_protocol.h"
#include "race/race_gates.h"
#include "services/mem.h"

// Runs the client's side of a race-server connection as a state machine stepped by net_poll.
// Choosing a server only stores its address; the next poll opens the socket, and each later poll
// takes in what arrived, resends the head of the reliable queue and sends whatever the current
// net_state calls for. State 11 is racing and state 15 is leaving. All of this works on the global
// net_client, which net_reset returns to the values built here. Slot and start position use
// RIDER_SLOTS for none and the socket uses -1, because 0 is a valid value for them.
static net_client_state initial_state()
{
    net_client_state c{};
    c.socket = -1;
    c.slot = RIDER_SLOTS;
    c.start_position = RIDER_SLOTS;
    c.highest_rider_info = RIDER_SLOTS;
    c.overdue_timing = {1.5f, 10.0f};
    return c;
}

net_client_state net_client = initial_state();
net_run_options net_options = {nullptr, 0.0, 0};

net_slot net_slots[RIDER_SLOTS];
// A second name for the same array, not a copy.
net_slot (&net_riders)[RIDER_SLOTS] = net_slots;

// True from the moment the socket opens, so also during the handshake.
int32_t net_online() { return net_client.socket != -1; }
int32_t net_own_slot() { return net_client.slot; }
int32_t net_rider_last_update(int32_t slot)
{
    return slot >= 0 && slot < RIDER_SLOTS ? net_riders[slot].last_update_tick : 0;
}

enum : int32_t {
    OWN_NODE_BYTES = 484,    // a reliable message of ours
    SEND_QUEUE_LIMIT = 1024, // messages waiting for a server that never acknowledges
    MENU_BIKE_SETUP = 7,     // the pages that edit the rider's identity
    MENU_LIST_CHOOSER = 2,
};

static double now() { return clock_seconds; }

static void print_send_error()
{
    if (!socket_error_text) return;
    char line[160];
    // The error text is cut at 100 characters; with the 15 around it the line always fits the
    // buffer.
    snprintf(line, sizeof line, "sendto error (%.100s)", socket_error_text);
    con_print(line);
}

// Sends to the server; prints message on success, the socket error on failure. 1 when sent.
static int32_t send_bytes(const uint8_t* data, int32_t length, const char* message)
{
    if (net_client.socket < 0) return 0;
    // A failed send is not retried here. Repeating is left to the handshake pacing and the
    // reliable queue in net_poll.
    if (udp_sendto(net_client.socket, data, length, &net_client.server_addr) < 0) {
        print_send_error();
        return 0;
    }
    if (message) con_print(message);
    return 1;
}

// Takes the head by reference, so the caller's list is null afterwards.
static void free_list(reliable_msg*& list)
{
    while (list) {
        reliable_msg* next = list->next;
        free(list);
        list = next;
    }
}

// Keeps the pointer itself, so the text must outlive the connection. Nothing is sent until the
// next net_poll.
void net_connect(const char* address) { net_client.server_address = address; }

void net_reset()
{
    // An online recording holds the remote riders: offline its frames would change their riders.
    if (net_client.socket >= 0 && demo.demo_out) demo_record_close();
    udp_close(net_client.socket);
    net_fake_network_clear(); // nothing of this connection reaches the next one
    // Both lists must be freed before net_client is overwritten below, which drops the only
    // pointers to them.
    free_list(net_client.send_queue);
    free_list(net_client.held_list);
    // The rider table, the server's track and the frame histories stay until the next race info.
    uint8_t hash[20];
    memcpy(hash, net_client.track_hash, sizeof hash);
    const char* track = net_client.track_name;
    // This also clears server_address, which keeps net_poll idle until net_connect is called
    // again.
    net_client = initial_state();
    memcpy(net_client.track_hash, hash, sizeof hash);
    net_client.track_name = track;
}

void net_leave_server()
{
    if (net_client.socket >= 0) {
        uint8_t d[9];
        // Sent once with no wait for an answer, since the socket closes right after;
        // net_disconnect is the form that repeats it.
        send_bytes(d, net_pack_disconnect(d, net_client.slot, net_client.connection_id), "Disconnecting\n");
    }
    net_reset();
}

void net_disconnect()
{
    if (net_client.socket < 0) {
        net_reset(); // chosen but not yet contacted: nothing to tell the server
        return;
    }
    // Past state 0, leaving is a state of its own: the zero send time makes the next poll send the
    // disconnect at once, then again each second while the state lasts. In state 0 the connection
    // is simply dropped.
    if (net_client.net_state != 0) {
        net_client.net_state = 15;
        net_client.last_send_time = 0;
        return;
    }
    con_print("Disconnected\n");
    net_reset();
}

int32_t net_request_restart()
{
    if (net_client.socket < 0 || net_client.net_state != 11) return 0;
    uint8_t d[13];
    // This goes out once, outside the reliable queue, so 1 means handed to the socket, not
    // received by the server.
    return send_bytes(d, net_pack_word(d, NET_RESTART_REQUEST, net_client.slot, net_client.connection_id, 1),
                      "Requesting restart\n");
}

void net_queue_reliable(int32_t subtype, const void* data, int32_t length)
{
    if (net_client.socket < 0) {
        con_print("Not connected to server");
        return;
    }
    int32_t queued = 0;
    // Walks the links rather than the messages, so appending to an empty queue needs no special
    // case.
    reliable_msg** tail = &net_client.send_queue;
    while (*tail) {
        tail = &(*tail)->next;
        queued++;
    }
    // A full queue drops the message before it takes a sequence number, so the numbering keeps no
    // gap.
    if (queued >= SEND_QUEUE_LIMIT) return;
    if (subtype == NET_SUB_TEXT && length > NET_CHAT_MAX) length = NET_CHAT_MAX;
    reliable_msg* m = static_cast<reliable_msg*>(mem_alloc(sizeof(reliable_msg)));
    // Zeroing ends the list at this message and sets send_time to 0, which net_poll reads as not
    // sent yet.
    memset(m, 0, sizeof *m);
    m->sequence = net_client.next_send_sequence++;
    // The datagram is packed here, once, so every resend carries the same bytes and sequence
    // number.
    m->length = net_pack_reliable(m->data, OWN_NODE_BYTES, net_client.slot, net_client.connection_id, m->sequence,
                                  (uint8_t)subtype, data, length);
    *tail = m;
}

// ---- the local rider's identity ----

static const char* skin_at(int32_t kind)
{
    // Each failed lookup gives an empty string rather than null, so the result can always be
    // formatted as text.
    const choice_option* choice = skin_choice(kind);
    const grow_array& list = skin_lists[kind];
    if (!choice || !list.data || choice->index < 0 || choice->index >= list.count) return "";
    const char* name = static_cast<const char* const*>(list.data)[choice->index];
    return name ? name : "";
}

void net_build_client_info(char* buffer, int32_t size)
{
    const char* model = bike_option.texts && bike_option.index >= 0 && bike_option.index < bike_option.count
        ? bike_option.texts[bike_option.index]
        : "";
    net_format_client_info(buffer, size, model, skin_at(SKIN_RIDER), skin_at(SKIN_BIKE), skin_at(SKIN_WHEELS),
                           skin_at(SKIN_HEAD), rider_number_option.buffer, rider_name_option.buffer);
}

void net_send_client_info()
{
    uint8_t proof[4];
    // The proof is made from the connection id as well as the password, so it has to be built anew
    // for each connection.
    net_password_proof(net_options.server_password, net_client.connection_id, proof);
    char text[NET_INFO_ROOM];
    net_build_client_info(text, sizeof text);
    uint8_t d[NET_DATAGRAM_MAX + 1];
    send_bytes(d, net_pack_client_info(d, sizeof d, net_client.slot, net_client.connection_id, proof, text),
               "Sending client info\n");
    // Keeps racing_step from queueing the same identity again.
    net_client.client_info_changed = 0;
}

void net_send_bike_state()
{
    const int32_t slot = net_client.slot;
    if (net_client.start_position == RIDER_SLOTS || slot < 0 || slot >= RIDER_SLOTS || !bike_slots[slot]) return;
    // Sends on every fourth tick: 8 and 12 send, 9 to 11 do not. The states go as plain datagrams,
    // and a lost one is followed by a newer one rather than resent.
    if (race_clock.tick % 4 != 0) return;
    uint8_t frame[STATE_FRAME_BYTES], d[NET_BIKE_STATE_BYTES];
    bike_pack_frame(bike_slots[slot], frame);
    send_bytes(d,
               net_pack_bike_state(d, slot, net_client.connection_id, net_client.instance, net_client.last_server_tick,
                                   race_clock.tick, frame),
               nullptr);
}

// ---- the poll step ----

static bool connect_now()
{
    int32_t port = NET_DEFAULT_PORT;
    if (!udp_resolve(&net_client.server_addr, net_client.server_address, &port)) {
        con_print("Can't resolve address\n");
        // Forgetting the address stops net_poll from trying, and printing the error, again on
        // every poll.
        net_client.server_address = nullptr;
        return false;
    }
    net_client.socket = udp_open();
    if (net_client.socket < 0) {
        con_print("Can't create socket\n");
        net_client.server_address = nullptr;
        return false;
    }
    net_client.net_state = 0;
    // Stamping the time here makes the rest of this same poll wait its second instead of sending a
    // second hello.
    net_client.last_send_time = now();
    uint8_t d[13];
    send_bytes(d, net_pack_hello(d, net_options.server_password != nullptr), "Contacting server\n");
    return true;
}

static bool identity_pages_open()
{
    const int32_t page = imports.menu_open_page();
    return page == MENU_BIKE_SETUP || page == MENU_LIST_CHOOSER;
}

static void racing_step()
{
    const int32_t slot = net_client.slot;
    bike* own = slot >= 0 && slot < RIDER_SLOTS ? bike_slots[slot] : nullptr;
    if (own && net_client.start_position != RIDER_SLOTS) {
        const int32_t n = race_gates_passed(own);
        // Any difference counts, not just a rise, so a rewind is reported as well. Only the latest
        // crossing is sent: going from 2 gates to 4 reports index 3 alone.
        if (n != net_client.gates_reported) {
            // Stored even when n is 0, so the first crossing after a full rewind counts as a
            // change again.
            net_client.gates_reported = n;
            // A rewind to no crossing at all has no crossing to report.
            if (n > 0) {
                uint8_t data[12];
                net_pack_gate_data(data, net_client.instance, n - 1, race_gate_tick(own, n - 1));
                net_queue_reliable(NET_SUB_GATES, data, sizeof data);
            }
        }
    }
    net_send_bike_state();
    // Waiting until the pages are closed lets several edits go out as one message. It uses the
    // reliable queue because, unlike state 3, racing does not repeat the info each second.
    if (net_client.client_info_changed && !identity_pages_open()) {
        char text[NET_RELIABLE_INFO];
        net_build_client_info(text, sizeof text);
        net_queue_reliable(NET_SUB_CLIENT_INFO, text, (int32_t)strlen(text));
        net_client.client_info_changed = 0;
    }
}

void net_poll()
{
    if (!net_client.server_address) return;
    if (net_client.socket < 0 && !connect_now()) return;
    // 1. The server's tick runs on between its packets.
    if (net_client.server_tick > 0 && net_client.server_tick < INT32_MAX) net_client.server_tick++;
    // 2. The local rider's own frame into its history.
    const int32_t slot = net_client.slot;
    if (net_client.start_position != RIDER_SLOTS && slot >= 0 && slot < RIDER_SLOTS && bike_slots[slot]) {
        uint8_t frame[STATE_FRAME_BYTES];
        bike_pack_frame(bike_slots[slot], frame);
        net_history_push(slot, frame, race_clock.tick);
    }
    // Drain what has arrived.
    net_receive();
    // Receiving may have ended the connection, and everything below needs an open socket.
    if (net_client.socket < 0) return;
    const double t = now();
    // 4. Only the head of the queue is ever in flight.
    if (reliable_msg* head = net_client.send_queue; head && (head->send_time == 0 || t > head->send_time)) {
        // A head sent at 10.0 goes out again on the first poll after 10.5, for as long as it stays
        // at the front of the queue.
        head->send_time = t + 0.5;
        send_bytes(head->data, head->length, nullptr);
    }
    // 5. The handshake goes out once a second; 0 means at once.
    if (net_client.net_state != 11) {
        // Racing skips this wait, so racing_step runs on every poll and does its own pacing.
        if (net_client.last_send_time != 0 && t < net_client.last_send_time + 1.0) return;
    }
    net_client.last_send_time = t;
    // The handshake of the current state, sent again at most once a second.
    uint8_t d[17];
    const int32_t own = net_client.slot;
    const uint32_t id = net_client.connection_id;
    switch (net_client.net_state) {
    case 0:
        send_bytes(d, net_pack_hello(d, net_options.server_password != nullptr), "Contacting server\n");
        break;
    case 3:
        net_send_client_info();
        break;
    case 5:
        send_bytes(d, net_pack_word(d, NET_TRACK_ACK, own, id, net_client.instance), "Sending track acknowledgment\n");
        break;
    case 7: {
        char line[64];
        snprintf(line, sizeof line, "Sending bike acknowledgment %d\n", net_client.highest_rider_info);
        send_bytes(d, net_pack_rider_ack(d, own, id, net_client.instance, net_client.highest_rider_info), line);
        break;
    }
    case 9:
        send_bytes(d, net_pack_word(d, NET_READY, own, id, net_client.instance), nullptr);
        break;
    case 14:
        send_bytes(d, net_pack_word(d, NET_RESTART, own, id, net_client.instance), "Sending restart\n");
        break;
    case 15:
        send_bytes(d, net_pack_disconnect(d, own, id), "Disconnecting\n");
        break;
    case 11:
        racing_step();
        break;
    // Other states send nothing and only keep receiving.
    default:
        break;
    }
}
