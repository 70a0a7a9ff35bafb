// Draining the socket and acting on the server's datagrams: the handshake's answers, the race
// start, the other riders' states, the clock and the reliable messages in order, exactly once.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike_controls.h"
#include "bike/bike_frame.h"
#include "common/globals.h"
#include "common/settings.h"
#include "race/net_client.h"
#include "race/net_history.h"
#include "race/net_protocol.h"
#include "race/race_gates.h"
#include "race/race_reset.h"
#include "race/results.h"
#include "services/mem.h"
#include "services/vfs.h"
#include "world/track.h"

// Reads the server's datagrams, a bounded number per call, and turns them into changes to
// net_client, the rider slots, the bikes and the race clock. net_receive drops whatever does not
// come from the server's address; net_handle_datagram then checks the length and accepts the
// handshake and race kinds only in fitting connection states. The answers move the state from 0
// through 3, 5, 7 and 9 to 11, with 7 skipped when no rider info comes; 14 waits for the next race
// info and 15 is leaving. Reliable messages run in sequence order, early ones waiting in
// held_list.
enum : int32_t {
    DRAIN_LIMIT = 256,    // datagrams handled by one poll; the rest wait for the next
    HELD_WINDOW = 256,    // early reliables further ahead than this are not kept
    TICK_LIMIT = 1 << 30, // ticks from the server above this (97 days) are refused
    LAG_QUEUE = 1024,     // entries of the fake network queue
};

static double now() { return clock_seconds; }

// A text from the server for the console: cut at its end and at a zero, control bytes as spaces.
static void server_text(char* out, size_t size, const uint8_t* from, int32_t length)
{
    size_t n = length > 0 ? (size_t)length : 0;
    if (n > size - 1) n = size - 1;
    size_t i = 0;
    for (; i < n && from[i]; i++) out[i] = from[i] < 32 || from[i] == 127 ? ' ' : (char)from[i];
    out[i] = 0;
}

static void set_state(int32_t state)
{
    net_client.net_state = state;
    // Clearing the time makes the next poll send for the new state at once instead of waiting out
    // the old interval. States 11 and 14 keep the running time.
    if (state == 3 || state == 5 || state == 7 || state == 9 || state == 15) net_client.last_send_time = 0;
}

static bool known_slot() { return net_client.slot >= 0 && net_client.slot < RIDER_SLOTS; }

static int32_t own_lag_from_echo(uint32_t echo)
{
    // The echo is compared with the present race tick: at tick 1000 an echo of 940 is a lag of 60.
    // The subtraction is 64-bit because the echo can be any 32-bit value.
    int64_t lag = (int64_t)race_clock.tick - (int64_t)echo;
    if (lag > TICK_LIMIT) lag = TICK_LIMIT;
    if (lag < -TICK_LIMIT) lag = -TICK_LIMIT;
    return (int32_t)lag;
}

// ---- names from the server, kept only when they name something of ours ----

static const char* base_name(const char* name)
{
    const char* slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

static bool ends_with(const char* text, const char* tail)
{
    size_t a = strlen(text), b = strlen(tail);
    return a >= b && strcmp(text + a - b, tail) == 0;
}

// The interned "@" name of a local skin file of that kind, or null.
static const char* local_skin(int32_t kind, const char* wanted)
{
    if (wanted[0] != '@' || !ends_with(wanted, ".png")) return nullptr;
    for (const char* const* name = vfs_list(); name && *name; name++) {
        if (strcmp(*name, wanted + 1) != 0) continue;
        // Prefixes are tested on the file name alone, while the match above needs the whole path.
        const char* base = base_name(*name);
        bool prefix_ok = false;
        // A kind with a null prefix accepts any entry of bike_skin_prefixes instead.
        if (skin_prefixes[kind])
            prefix_ok = strncmp(base, skin_prefixes[kind], strlen(skin_prefixes[kind])) == 0;
        else
            for (const char* p : bike_skin_prefixes) prefix_ok = prefix_ok || strncmp(base, p, strlen(p)) == 0;
        // wanted lies in the caller's temporary fields, so the slot must keep the interned
        // pointer, not this one.
        return prefix_ok ? str_intern(wanted) : nullptr;
    }
    return nullptr;
}

static const char* local_model(const char* wanted)
{
    // The table's own string is returned, as the wanted text does not outlive the call.
    for (int32_t i = 0; bike_option.texts && i < bike_option.count; i++)
        if (strcmp(bike_option.texts[i], wanted) == 0) return bike_option.texts[i];
    for (const auto& pair : legacy_bike_names)
        if (strcmp(pair[0], wanted) == 0) return pair[0];
    return nullptr;
}

void net_parse_client_info(int32_t slot, const char* text, int32_t length)
{
    if (slot < 0 || slot >= RIDER_SLOTS) return;
    net_info_fields f;
    net_read_client_info(text, length, &f);
    net_slot& s = net_slots[slot];
    // An absent field keeps the slot's old value, while a present but unknown name sets null. A
    // short-form text therefore changes model, number and name and leaves the skins.
    if (f.present[0]) s.bike_model = local_model(f.field[0]);
    if (f.present[1]) s.gear_skin = local_skin(SKIN_RIDER, f.field[1]);
    if (f.present[2]) s.bike_skin = local_skin(SKIN_BIKE, f.field[2]);
    if (f.present[3]) s.wheels_skin = local_skin(SKIN_WHEELS, f.field[3]);
    if (f.present[4]) s.helmet_skin = local_skin(SKIN_HEAD, f.field[4]);
    if (f.has_number) memcpy(s.number, f.number, sizeof s.number);
    if (f.has_name) memcpy(s.rider_name, f.name, sizeof s.rider_name);
}

// ---- reliable messages ----

static void handle_gates(const uint8_t* m, int32_t length)
{
    // Crossings of another race instance would land on the wrong race's gates, so the whole
    // message is dropped.
    if (net_get32(m + 6) != net_client.instance) return;
    const uint32_t n = net_get32(m + 10);
    for (int64_t i = 0; i < (int64_t)n; i++) {
        // The 64-bit index keeps the offset from overflowing whatever count arrives. A 1023-byte
        // message holds at most 84 records of 12 bytes behind its 14-byte head.
        const int64_t at = 14 + NET_GATE_RECORD * i;
        if (at + NET_GATE_RECORD > length) break; // the count is capped by what the message holds
        const uint32_t slot = net_get32(m + at);
        if (slot >= (uint32_t)RIDER_SLOTS || (int32_t)slot == net_client.slot || !bike_slots[slot]) continue;
        const int32_t g = (int32_t)net_get32(m + at + 4);
        const int32_t tick = (int32_t)net_get32(m + at + 8);
        // Indexes beyond any race's crossings are refused by the gate list itself.
        if (race_set_gate_tick(bike_slots[slot], g, tick)) race_rewind_to_gate(bike_slots[slot], g + 1);
    }
    results_update();
}

static void handle_setting(const char* text)
{
    if (strcmp(text, "no_arcade") == 0) {
        net_client.server_no_arcade = 1;
        // The line is printed only if the player had arcade physics on; local bikes are switched
        // either way.
        if (arcade_option.index) con_print("Arcade physics disabled");
        for (int32_t slot = 0; slot < RIDER_SLOTS; slot++)
            if (bike_slots[slot] && rider_kinds[slot] == RIDER_LOCAL) bike_set_arcade(bike_slots[slot], 0);
        return;
    }
    float v = 0;
    if (sscanf(text, "off_course_bias %f", &v) == 1) {
        // sscanf's %f also accepts "nan" and "inf", which would spoil later arithmetic, so such
        // values leave the old setting.
        if (std::isfinite(v)) net_client.overdue_timing.bias = v;
    } else if (sscanf(text, "off_course_scale %f", &v) == 1) {
        if (std::isfinite(v)) net_client.overdue_timing.scale = v;
    }
}

void net_handle_reliable(const uint8_t* m, int32_t length)
{
    if (length < 6) return;
    const uint8_t sub = m[5];
    // Checked here and not only on arrival in net_handle_datagram, since the needed length depends
    // on the subtype.
    if (length < net_reliable_min_length(sub)) return;
    char text[NET_DATAGRAM_MAX + 1];
    switch (sub) {
    case NET_SUB_TEXT:
        server_text(text, sizeof text, m + 6, length - 6);
        con_print(text);
        break;
    case NET_SUB_GATES:
        handle_gates(m, length);
        break;
    case NET_SUB_SETTING:
        server_text(text, sizeof text, m + 6, length - 6);
        handle_setting(text);
        break;
    default:
        break;
    }
}

static void reliable_receive(const uint8_t* d, int32_t length)
{
    const uint32_t s = net_get32(d + 1);
    uint8_t ack[13];
    // The acknowledgment goes out before the sequence is looked at, so a repeat of a message
    // already handled is acknowledged again in case the first one was lost.
    if (udp_sendto(net_client.socket, ack, net_pack_word(ack, NET_ACK, net_client.slot, net_client.connection_id, s),
                   &net_client.server_addr) < 0 &&
        socket_error_text) {
        char line[160];
        snprintf(line, sizeof line, "sendto error (%.100s)", socket_error_text);
        con_print(line);
    }
    uint32_t& expected = net_client.next_expected_sequence;
    if (s < expected) return;
    if (s == expected) {
        expected++;
        net_handle_reliable(d, length);
        // Runs the held messages that have now come due and stops at the first gap. With 6, 7 and
        // 9 held, the arrival of 5 runs 5, 6 and 7 and leaves 9 waiting for 8.
        while (net_client.held_list && net_client.held_list->sequence <= expected) {
            reliable_msg* m = net_client.held_list;
            net_client.held_list = m->next;
            if (m->sequence == expected) {
                expected++;
                net_handle_reliable(m->data, m->length);
            }
            free(m);
        }
        return;
    }
    // Early: held once, and only near enough to be reached.
    if (s - expected >= (uint32_t)HELD_WINDOW) return;
    // Walking a pointer to the link lets the insert below serve head, middle and end alike, and
    // keeps the ascending order that the release loop relies on.
    reliable_msg** at = &net_client.held_list;
    while (*at && (*at)->sequence <= s) {
        if ((*at)->sequence == s) return;
        at = &(*at)->next;
    }
    reliable_msg* m = static_cast<reliable_msg*>(mem_alloc(sizeof(reliable_msg)));
    memset(m, 0, sizeof *m);
    m->sequence = s;
    m->length = length;
    memcpy(m->data, d, (size_t)length);
    m->next = *at;
    *at = m;
}

// ---- acting on one datagram ----

static void start_race(const uint8_t* d, int32_t length)
{
    const int32_t own = net_client.slot;
    // The own slot must be marked before the codes are copied to grid, or race_reset would get it
    // as empty.
    net_slots[own].slot_code = 1;
    net_parse_client_info(own, (const char*)d + 9, length - 9);
    const uint32_t position = net_get32(d + 5);
    // A position outside the grid means warm-up, and state_records then leaves the bikes unmoved.
    net_client.start_position = position < (uint32_t)RIDER_SLOTS ? (int32_t)position : RIDER_SLOTS;
    int32_t grid[RIDER_SLOTS];
    for (int32_t i = 0; i < RIDER_SLOTS; i++) grid[i] = net_slots[i].slot_code;
    race_reset(grid, 0, record_demo_option.index, net_client.race_duration, net_client.race_laps, 0);
    set_state(9);
    if (memcmp(track_hash, net_client.track_hash, sizeof track_hash) != 0) {
        char line[200];
        snprintf(line, sizeof line, "Client track modified - does not match server's track (%.100s)\n",
                 net_client.track_name ? net_client.track_name : "");
        con_print(line);
        // Replaces the 9 just set, so clock and state packets are no longer accepted and the race
        // does not reach state 11.
        set_state(15);
    }
}

// Too large a value becomes the limit instead of a negative number: 0xFFFFFFFF gives 1073741824,
// not -1.
static int32_t bounded(uint32_t v) { return v <= (uint32_t)TICK_LIMIT ? (int32_t)v : TICK_LIMIT; }

static void race_info(const uint8_t* d, int32_t length)
{
    char name[NET_DATAGRAM_MAX + 1];
    // Cannot go negative, as net_handle_datagram has checked the 37 fixed bytes.
    size_t n = (size_t)(length - 37);
    memcpy(name, d + 37, n);
    name[n] = 0;
    const char* found = nullptr;
    for (int32_t i = 0; track_dirs && i < track_option.count && !found; i++)
        if (track_dirs[i] && strcmp(track_dirs[i], name) == 0) found = track_dirs[i];
    if (!found) {
        char shown[160], line[200];
        server_text(shown, sizeof shown, (const uint8_t*)name, (int32_t)n);
        snprintf(line, sizeof line, "Can't find track '%.150s'\n", shown);
        con_print(line);
        // Left before anything of the new race is stored, so net_client's race fields keep their
        // earlier values.
        set_state(15);
        return;
    }
    net_client.instance = net_get32(d + 1);
    net_client.race_duration = bounded(net_get32(d + 5));
    net_client.race_laps = bounded(net_get32(d + 9));
    net_client.race_start_tick = bounded(net_get32(d + 13));
    memcpy(net_client.track_hash, d + 17, 20);
    net_client.track_name = found;
    set_state(5);
    memset(net_slots, 0, sizeof net_slots);
    // A last_server_tick of 0 tells clock_step to set the race clock from the next tick it
    // accepts.
    net_client.server_tick = net_client.last_server_tick = 0;
    net_client.start_position = RIDER_SLOTS;
    net_client.highest_rider_info = RIDER_SLOTS;
    net_client.gates_reported = 0;
    // Ticks of the new race may be lower than the old ones, and leftover frames would be taken for
    // its poses.
    net_history_clear();
}

static void clock_step(uint8_t kind, const uint8_t* d)
{
    const uint32_t echo = net_get32(d + 9);
    // State packets are left out because state_records has already taken their echo.
    if (kind == NET_CLOCK && echo != 0 && known_slot()) net_slots[net_client.slot].lag_ticks = own_lag_from_echo(echo);
    const uint32_t raw = net_get32(d + 5);
    if (raw > (uint32_t)TICK_LIMIT) return;
    const int32_t tick = (int32_t)raw;
    // Must stand before the next line, which ends the condition. Once a nonzero tick is stored,
    // the race clock is no longer set here.
    if (net_client.last_server_tick == 0) race_clock.tick = tick;
    // Datagrams can arrive out of order, so an older tick does not turn the server's time back.
    if (tick > net_client.last_server_tick) net_client.last_server_tick = net_client.server_tick = tick;
    if (net_client.net_state == 9) {
        char line[64];
        if (race_clock.duration == 0)
            snprintf(line, sizeof line, "%d laps", race_clock.laps);
        else {
            // Adding 0.5 rounds to the nearest minute: 290 seconds is 4.83 and shows as 5.
            const int32_t minutes = (int32_t)(race_clock.duration * (double)tick_seconds / 60 + 0.5);
            if (race_clock.laps == 0)
                snprintf(line, sizeof line, "%d minutes", minutes);
            else
                snprintf(line, sizeof line, "%d minutes + %d laps", minutes, race_clock.laps);
        }
        con_print(line);
        set_state(11);
    }
}

// The records of a state packet; false when it was too short (the clock step is then dropped too).
static bool state_records(const uint8_t* d, int32_t length)
{
    const uint32_t n = net_get32(d + 13);
    for (int64_t i = 0; i < (int64_t)n; i++) {
        const int64_t at = NET_STATE_RECORDS_AT + NET_STATE_RECORD * i;
        if (at + NET_STATE_RECORD > length) {
            con_print("State packet too small");
            return false;
        }
        const uint8_t* r = d + at;
        const uint32_t word = net_get32(r);
        // The low 6 bits are the slot and the upper 26 the lag: 3203 is 50 * 64 + 3, so slot 3
        // with a lag of 50. A slot of at most 63 needs no range check against RIDER_SLOTS.
        const int32_t slot = (int32_t)(word & 63), lag = (int32_t)(word >> 6);
        const uint32_t raw = net_get32(r + 4);
        bike* b = bike_slots[slot];
        net_slot& s = net_slots[slot];
        // Frames apply just to riders driven by frames, which keeps a packet from moving a locally
        // simulated bike.
        if (raw > (uint32_t)TICK_LIMIT || !b || rider_kinds[slot] != RIDER_FRAMES) continue;
        const int32_t tick = (int32_t)raw;
        // Drops repeats and late arrivals, which also keeps the ticks in the history ring rising.
        if (s.last_update_tick >= tick) continue;
        // A rider's first frame of the race says nothing of its speed: measured from where the reset
        // parked it, a jump across the field would be a speed to fling whoever it touches.
        const int32_t span = s.last_update_tick > 0 ? tick - s.last_update_tick : 0;
        // In warm-up the bike is not moved, but lag, tick and history below are still kept.
        if (net_client.start_position != RIDER_SLOTS) bike_apply_frame(b, r + 8, 5, span);
        s.lag_ticks = lag;
        s.last_update_tick = tick;
        net_history_push(slot, r + 8, tick);
    }
    const uint32_t echo = net_get32(d + 9);
    if (echo != 0 && known_slot()) net_slots[net_client.slot].lag_ticks = own_lag_from_echo(echo);
    return true;
}

void net_handle_datagram(const uint8_t* d, int32_t length)
{
    const uint8_t kind = d[0];
    const int32_t least = net_server_min_length(kind);
    // This check lets the cases below read their fixed offsets without testing the length again.
    if (least < 0 || length < least) return;
    const int32_t state = net_client.net_state;
    const bool known = known_slot();
    // The kinds of minimum length 1 may be too short to hold an instance, hence the length test
    // first.
    const bool ours = length >= 5 && net_get32(d + 1) == net_client.instance;
    switch (kind) {
    case NET_SERVER_FULL:
        con_print("Server is full\n");
        break;
    case NET_WELCOME: {
        const uint32_t slot = net_get32(d + 1);
        // Accepted in state 0 alone, so a repeated welcome cannot change the slot or connection id
        // in mid-session.
        if (state != 0 || slot >= (uint32_t)RIDER_SLOTS) break;
        net_client.slot = (int32_t)slot;
        net_client.connection_id = net_get32(d + 5);
        // Slot and id are stored before the version test because the disconnect sent in state 15
        // carries them.
        if (net_get32(d + 9) == (uint32_t)NET_PROTOCOL_VERSION) {
            set_state(3);
        } else {
            con_print("Server version does not match client version\n");
            set_state(15);
        }
        break;
    }
    case NET_RACE_INFO:
        // The first race info is taken with any instance; after a new-race notice it must match
        // the instance stored from that notice.
        if (known && (state == 3 || state == 14) && (net_client.instance == 0 || ours)) race_info(d, length);
        break;
    case NET_RIDER_INFO: {
        if (!known || (state != 5 && state != 7) || !ours) break;
        const uint32_t slot = net_get32(d + 5);
        if (slot >= (uint32_t)RIDER_SLOTS) break;
        const int32_t highest = net_client.highest_rider_info;
        // Slots must come in rising order: after 4, another 4 or a 2 is ignored and 7 is taken.
        // RIDER_SLOTS is tested first because, as the "none" value, it would beat any slot.
        if (highest != RIDER_SLOTS && highest >= (int32_t)slot) break;
        net_parse_client_info((int32_t)slot, (const char*)d + 9, length - 9);
        net_slots[slot].slot_code = 5;
        net_client.highest_rider_info = (int32_t)slot;
        set_state(7);
        break;
    }
    case NET_START:
        if (known && (state == 5 || state == 7) && ours) start_race(d, length);
        break;
    case NET_CLOCK:
        if (known && (state == 9 || state == 11) && ours) clock_step(kind, d);
        break;
    case NET_STATE:
        // The records are applied before the clock step, which may move the state from 9 to 11.
        if (known && (state == 9 || state == 11) && ours && state_records(d, length)) clock_step(kind, d);
        break;
    case NET_NEW_RACE: {
        const uint32_t instance = net_get32(d + 1);
        // Only a higher instance counts, so a repeated or late notice does not throw the client
        // out of the current race.
        if (known && (state == 9 || state == 11) && instance > net_client.instance) {
            net_client.instance = instance;
            set_state(14);
        }
        break;
    }
    case NET_DISCONNECT:
        con_print("Disconnected\n");
        net_reset();
        break;
    case NET_REASON: {
        char text[NET_DATAGRAM_MAX + 1];
        server_text(text, sizeof text, d + 1, length - 1);
        con_print(text);
        set_state(15);
        break;
    }
    case NET_RELIABLE:
        reliable_receive(d, length);
        break;
    case NET_ACK:
        // Only the oldest queued message can be acknowledged; a repeated or stale acknowledgment
        // changes nothing.
        if (reliable_msg* head = net_client.send_queue; head && head->sequence == net_get32(d + 1)) {
            net_client.send_queue = head->next;
            free(head);
        }
        break;
    default:
        break;
    }
}

// ---- the fake network: datagrams held back and dropped on purpose ----

struct lag_packet {
    double arrival;
    int32_t length;
    udp_addr from;
    uint8_t data[NET_DATAGRAM_MAX + 1];
};
static lag_packet lag_queue[LAG_QUEUE]; // a ring, oldest at lag_head
static int32_t lag_head = 0, lag_used = 0;

void net_fake_network_clear() { lag_head = lag_used = 0; }

// The next datagram to act on: -1 for none (error text set when the socket failed).
static int32_t next_datagram(uint8_t* buffer, udp_addr* from)
{
    if (net_options.fake_lag == 0 && net_options.fake_loss == 0)
        return udp_recvfrom(net_client.socket, buffer, NET_DATAGRAM_MAX, from);
    // Filling is bounded too: a sender faster than the reads could keep it going for ever.
    for (int32_t reads = 0; lag_used < LAG_QUEUE && reads < LAG_QUEUE; reads++) {
        // The entry just past the used ones is filled in place and joins the ring when lag_used
        // goes up, so a failed read leaves no trace.
        lag_packet& p = lag_queue[(lag_head + lag_used) % LAG_QUEUE];
        int got = udp_recvfrom(net_client.socket, p.data, NET_DATAGRAM_MAX, &p.from);
        if (got < 0) {
            if (socket_error_text && strcmp(socket_error_text, "WSAEMSGSIZE") == 0) continue;
            break;
        }
        // One percent is 327 of 32768 values, so 10 drops about 9.98 percent and 100 about 99.8
        // percent.
        if ((rand() & 32767) < net_options.fake_loss * 327) continue; // dropped: the entry is used again
        p.length = got;
        p.arrival = now();
        lag_used++;
    }
    if (lag_used == 0) return -1; // with the socket's error text, if any
    // The reads above usually end with an error or an empty socket. With packets still queued, a
    // leftover text would make net_receive print it and stop.
    socket_error_text = nullptr;
    const lag_packet& oldest = lag_queue[lag_head];
    // Just the oldest packet is tested, as arrival times rise along the ring. With a lag of 0.2,
    // one that came at 10.0 is released once the clock passes 10.2.
    if (!(net_options.fake_lag == 0 || now() - oldest.arrival > net_options.fake_lag)) return -1;
    memcpy(buffer, oldest.data, (size_t)oldest.length);
    *from = oldest.from;
    lag_head = (lag_head + 1) % LAG_QUEUE;
    lag_used--;
    return oldest.length;
}

void net_receive()
{
    uint8_t d[NET_DATAGRAM_MAX + 1];
    for (int32_t handled = 0; handled < DRAIN_LIMIT; handled++) {
        // Tested again before every read, because a disconnect datagram makes net_reset close the
        // socket inside this loop.
        if (net_client.socket < 0) return;
        udp_addr from;
        const int32_t length = next_datagram(d, &from);
        if (length < 0) {
            // A negative length without error text means nothing is ready, the normal end of the
            // drain.
            if (!socket_error_text) return;
            con_print(socket_error_text);
            // A datagram too long for us is dropped; the ones behind it are still read.
            if (strcmp(socket_error_text, "WSAEMSGSIZE") != 0) return;
            continue;
        }
        // Empty and foreign datagrams still use up a round, so a flood of them cannot hold the
        // simulation step past DRAIN_LIMIT.
        if (length < 1 || !udp_addr_same(&from, &net_client.server_addr)) continue;
        net_handle_datagram(d, length);
    }
}
