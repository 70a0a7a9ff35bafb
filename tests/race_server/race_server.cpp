// A race server for the tests: one client on the loopback interface, a scripted race with a fake
// rider that follows the client's own ride a second behind, and modes that misbehave on purpose.
// Not part of the game. Usage:
//   skarvel_test_server --track NAME --hash HEX40 [--mode M] [--laps N] [--start-tick T]
//                       [--race-seconds S] [--timeout S]
// Modes: race (default), hostile (in warm-up: start position 2^32-1), full, wrong-protocol,
// unknown-track, wrong-hash, silent.
// Prints "port N" once bound (to 127.0.0.1, a free port), and a report when it ends.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "race/net_protocol.h"

namespace {

using bytes = std::vector<uint8_t>;

// Filled once by main before the socket is opened. Ticks run at 128 a second, so the default start
// tick of 1664 is 13 seconds. race_seconds counts from the client's ready message in each race,
// while timeout covers the whole run from the start of the loop.
struct options {
    std::string track = "quarry", mode = "race";
    uint8_t hash[20] = {};
    uint32_t laps = 3, start_tick = 1664;
    double race_seconds = 10, timeout = 120;
    int races = 1; // races run one after the other (a new race each), then the reason
} opt;

enum : uint32_t { CLIENT_SLOT = 1, FAKE_SLOT = 3, CONNECTION = 0x01020304 };
uint32_t instance = 7; // grows with every new race

// Puts a datagram together: the kind byte first, then fields in call order. Each method returns
// the builder, so a message can be written as one expression ending in .b. Text gets neither a
// length nor a terminator, which is why it comes last in every message here.
struct builder {
    bytes b;
    explicit builder(uint8_t kind) { b.push_back(kind); }
    builder& word(uint32_t v)
    {
        uint8_t w[4];
        net_put32(w, v);
        b.insert(b.end(), w, w + 4);
        return *this;
    }
    builder& byte(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    builder& raw(const void* p, size_t n)
    {
        b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n);
        return *this;
    }
    builder& text(const std::string& s) { return raw(s.data(), s.size()); }
};

// Steady clock, so a change of the system time can't disturb resending, the timeout or the
// measured rate. Only differences between two calls mean anything.
double seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int sock = -1;
sockaddr_in client{};
bool have_client = false;

// Goes to the address last heard from, and does nothing until a first datagram has arrived.
void send(const bytes& d)
{
    if (have_client) sendto(sock, d.data(), d.size(), 0, (sockaddr*)&client, sizeof client);
}

// The server's reliable messages: one in flight, resent every half second until acknowledged.
struct reliable_out {
    uint32_t next = 0;
    std::deque<bytes> queue;
    double sent = 0;
    // The sequence number is given when a message is queued, not when it is sent, so a resend
    // carries the same number. Numbering runs on from one race to the next.
    void add(uint8_t subtype, const bytes& data)
    {
        builder m(NET_RELIABLE);
        m.word(next++).byte(subtype).raw(data.data(), data.size());
        queue.push_back(m.b);
    }
    void add_text(uint8_t subtype, const std::string& s) { add(subtype, bytes(s.begin(), s.end())); }
    void step(double now)
    {
        if (!queue.empty() && now - sent >= 0.5) {
            send(queue.front());
            sent = now;
        }
    }
    // Only the number of the message in flight, stored after its kind byte, removes it. With 0, 1
    // and 2 queued, an ack of 0 releases 1, and a repeated ack of 0 then matches nothing. Setting
    // sent to 0 lets the next message go out at the next step instead of half a second later.
    void acked(uint32_t s)
    {
        if (!queue.empty() && net_get32(queue.front().data() + 1) == s) {
            queue.pop_front();
            sent = 0;
        }
    }
} reliables;

struct report_counts {
    int hellos = 0, infos = 0, bike_states = 0, acks = 0, client_reliables = 0, client_gates = 0, disconnects = 0;
    int hostile_sent = 0, first_race_states = 0;
    double first_state = 0, last_state = 0;
    std::string client_info;
} seen;

// The client's frames by its race tick, for the fake rider a second behind.
std::deque<std::pair<uint32_t, bytes>> client_frames;

// Built anew at each call, so it carries the current instance. The hash is changed in a copy, and
// flipping all bits of its first byte makes it differ from the right one whatever that was.
bytes race_info()
{
    uint8_t hash[20];
    memcpy(hash, opt.hash, 20);
    if (opt.mode == "wrong-hash") hash[0] ^= 0xff;
    std::string track = opt.mode == "unknown-track" ? "no_such_track" : opt.track;
    return builder(NET_RACE_INFO)
        .word(instance)
        .word(0)
        .word(opt.laps)
        .word(opt.start_tick)
        .raw(hash, 20)
        .text(track)
        .b;
}

const std::string fake_info = "kite250f(2009)||||\n77\nFake Rider";

// Every kind of the server's, cut at every length, and the values a sound server never sends.
std::vector<bytes> hostile_batch(std::mt19937& rng, int round)
{
    std::vector<bytes> out;
    uint8_t frame[39];
    for (auto& f : frame) f = (uint8_t)rng();
    // With 6 values and 15 kinds the pattern repeats after 30 rounds, and each kind meets two of
    // the values. Adding a value or a kind changes which pairs occur.
    const uint32_t wild[] = {160, 0x80000000u, 0xffffffffu, 63, 64, 0};
    const uint32_t w = wild[round % 6];
    const std::vector<bytes> kinds = {
        builder(NET_SERVER_FULL).b,
        builder(NET_WELCOME).word(w).word(CONNECTION).word(5).b,
        builder(NET_RACE_INFO).word(instance).word(w).word(w).word(w).raw(opt.hash, 20).text(opt.track).b,
        builder(NET_RIDER_INFO).word(instance).word(w).text(std::string(1000, '|')).b,
        builder(NET_START).word(instance).word(w).text("x|y\n1234\n%s%n").b,
        builder(NET_CLOCK).word(instance).word(w).word(w).b,
        builder(NET_STATE).word(instance).word(w).word(w).word(0xffffffffu).word(w).word(w).raw(frame, 39).b,
        builder(NET_STATE).word(instance).word(100).word(0).word(20).word(FAKE_SLOT | w << 6).word(w).raw(frame, 39).b,
        builder(NET_NOTHING).word(w).b,
        builder(NET_ACK).word(w).b,
        builder(NET_RELIABLE).word((uint32_t)rng()).byte(NET_SUB_TEXT).text("flood").b,
        builder(NET_RELIABLE)
            .word(w)
            .byte(NET_SUB_GATES)
            .word(instance)
            .word(0xffffffffu)
            .word(FAKE_SLOT)
            .word(w)
            .word(w)
            .b,
        builder(NET_RELIABLE)
            .word(w)
            .byte(NET_SUB_SETTING)
            .text(round % 2 ? "off_course_bias nan" : "off_course_scale inf")
            .b,
        builder(NET_RELIABLE).word(w).byte(NET_SUB_TEXT).text(std::string(1009, '%')).b,
        builder(NET_RELIABLE).word(w).byte(NET_SUB_GATES).word(instance).word(3).word(w).word(w).word(w).b,
    };
    // One kind a round, cut at every length from an empty datagram to the whole message, so the 13
    // bytes of a clock message give 14 datagrams. The setting message comes up in rounds 12 and
    // 27, one even and one odd, so both its "inf" and its "nan" are sent.
    const bytes& k = kinds[(size_t)round % kinds.size()];
    for (size_t cut = 0; cut <= k.size(); cut++) out.emplace_back(k.begin(), k.begin() + (long)cut);
    // A flood of sequence numbers near the expected one and far from it.
    for (int i = 0; i < 20; i++)
        out.push_back(
            builder(NET_RELIABLE).word(reliables.next + (uint32_t)(rng() % 600)).byte(NET_SUB_TEXT).text("seq").b);
    bytes big(1500, 0x11); // longer than any datagram the client takes
    big[0] = NET_STATE;
    out.push_back(big);
    return out;
}

// The rate counts intervals, not messages: 33 states over one second are 32 a second. With fewer
// than two states the span is 0, and the rate is printed as 0 instead of dividing by it.
void report()
{
    double span = seen.last_state - seen.first_state;
    printf("hellos %d\nclient_infos %d\nbike_states %d\nstate_seconds %.3f\nstate_rate %.2f\n", seen.hellos, seen.infos,
           seen.bike_states, span, span > 0 ? (seen.first_race_states - 1) / span : 0.0);
    printf("acks %d\nclient_reliables %d\nclient_gates %d\ndisconnects %d\nhostile_sent %d\n", seen.acks,
           seen.client_reliables, seen.client_gates, seen.disconnects, seen.hostile_sent);
    printf("end\n");
    fflush(stdout);
}

// Takes exactly 40 digits, two to a byte, so "0a" becomes 10. On failure some bytes of out may
// already be written, so the caller must not use it.
bool parse_hex(const char* text, uint8_t out[20])
{
    if (strlen(text) != 40) return false;
    for (int i = 0; i < 20; i++) {
        unsigned v;
        if (sscanf(text + 2 * i, "%2x", &v) != 1) return false;
        out[i] = (uint8_t)v;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Options come in pairs of name and value. An unknown name is skipped with its value, and a
    // last name without a value is ignored. The --hash branch fills opt.hash inside its own
    // condition and is entered only when the text is bad.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--track")
            opt.track = v;
        else if (k == "--mode")
            opt.mode = v;
        else if (k == "--laps")
            opt.laps = (uint32_t)std::stoul(v);
        else if (k == "--start-tick")
            opt.start_tick = (uint32_t)std::stoul(v);
        else if (k == "--race-seconds")
            opt.race_seconds = std::stod(v);
        else if (k == "--timeout")
            opt.timeout = std::stod(v);
        else if (k == "--races")
            opt.races = std::stoi(v);
        else if (k == "--hash" && !parse_hex(v.c_str(), opt.hash)) {
            fprintf(stderr, "bad --hash\n");
            return 2;
        }
    }
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // the loopback interface only
    if (sock < 0 || bind(sock, (sockaddr*)&a, sizeof a) != 0) {
        perror("bind");
        return 2;
    }
    // The port was left at 0 for the system to choose, so it has to be read back after bind. The
    // flush matters when the output is a pipe: otherwise the line could sit in the buffer while
    // the process that started the server waits for the port.
    socklen_t n = sizeof a;
    getsockname(sock, (sockaddr*)&a, &n);
    printf("port %d\n", ntohs(a.sin_port));
    fflush(stdout);

    // Fixed seed, so the random bytes and numbers follow the same sequence in every run.
    std::mt19937 rng(12345);
    const double begin = seconds();
    double ready_at = 0, next_state = 0, next_clock = 0, next_hostile = 0;
    uint32_t last_client_tick = 0;
    // started is set by the client's ready message and cleared between races; race_over stops
    // states and clocks after the last race; finished ends the loop when the client disconnects.
    bool started = false, race_over = false, finished = false, gate_sent = false;
    int hostile_round = 0, races_run = 0;
    while (!finished && seconds() - begin < opt.timeout) {
        // Waits at most 2 ms, so the timed messages below go out on time even when the client
        // sends nothing.
        pollfd p{sock, POLLIN, 0};
        ::poll(&p, 1, 2);
        const double now = seconds();
        uint8_t d[2048];
        sockaddr_in from{};
        socklen_t fn = sizeof from;
        // Takes every waiting datagram before the timed part runs. recvfrom overwrites the address
        // length, so it is set again for each call.
        for (ssize_t got; (got = recvfrom(sock, d, sizeof d, MSG_DONTWAIT, (sockaddr*)&from, &fn)) > 0;
             fn = sizeof from) {
            client = from;
            have_client = true;
            const uint8_t kind = d[0];
            // After the first hello, only hellos are answered. A ready message is then never seen,
            // so the race doesn't start and no timed messages go out.
            if (opt.mode == "silent" && seen.hellos > 0 && kind != NET_HELLO) continue;
            // The handshake is a chain of answers: hello gets welcome, client info gets race info,
            // the track ack gets the fake rider, the rider ack gets start, and ready begins the
            // race. The replies keep no count of steps, so a message the client repeats after a
            // loss simply gets its answer again. In the client's messages the fields read here
            // start at byte 9 or later; bytes 1 to 8 aren't looked at.
            switch (kind) {
            case NET_HELLO:
                seen.hellos++;
                if (opt.mode == "full")
                    send(builder(NET_SERVER_FULL).b);
                else
                    send(builder(NET_WELCOME)
                             .word(CLIENT_SLOT)
                             .word(CONNECTION)
                             .word(opt.mode == "wrong-protocol" ? 4 : 5)
                             .b);
                break;
            case NET_CLIENT_INFO:
                seen.infos++;
                // The client's own description is kept from byte 41 on, to be handed back to it in
                // the start message.
                if (got > 41) seen.client_info.assign((const char*)d + 41, (size_t)got - 41);
                if (opt.mode != "silent") send(race_info());
                break;
            case NET_TRACK_ACK:
                send(builder(NET_RIDER_INFO).word(instance).word(FAKE_SLOT).text(fake_info).b);
                break;
            case NET_RIDER_ACK:
                if (got >= 17 && net_get32(d + 13) == FAKE_SLOT)
                    // The hostile server gives no place on the grid: the client rides in warm-up.
                    send(builder(NET_START)
                             .word(instance)
                             .word(opt.mode == "hostile" ? 0xffffffffu : 0)
                             .text(seen.client_info)
                             .b);
                break;
            case NET_READY:
                // Only the first ready of a race counts. A repeated one would otherwise move
                // ready_at, from which the server's ticks are worked out, and queue the texts a
                // second time.
                if (!started) {
                    started = true;
                    ready_at = now;
                    races_run++;
                    gate_sent = false;
                    if (races_run == 1) {
                        reliables.add_text(NET_SUB_TEXT, "Welcome to the test server");
                        reliables.add_text(NET_SUB_SETTING, "no_arcade");
                        reliables.add_text(NET_SUB_SETTING, "off_course_bias 12");
                    } else {
                        reliables.add_text(NET_SUB_TEXT, "Race " + std::to_string(races_run));
                    }
                }
                break;
            case NET_RESTART:
                // A restart that names an older instance is ignored, so a late datagram can't
                // bring back the previous race.
                if (got >= 13 && net_get32(d + 9) == instance) send(race_info());
                break;
            case NET_STATE:
                if (got == NET_BIKE_STATE_BYTES) {
                    seen.bike_states++;
                    // The rate is taken over the first race alone: the handshake of a new race pauses them.
                    if (races_run == 1 && started) {
                        seen.first_race_states++;
                        if (!seen.first_state) seen.first_state = now;
                        seen.last_state = now;
                    }
                    last_client_tick = net_get32(d + 17);
                    // The tick is at byte 17 and the 39 bytes of the frame follow from byte 21.
                    // The 256 kept frames have to span more than 128 ticks, or there would be none
                    // a second old for the fake rider.
                    client_frames.emplace_back(last_client_tick, bytes(d + 21, d + 60));
                    while (client_frames.size() > 256) client_frames.pop_front();
                }
                break;
            case NET_RELIABLE:
                if (got >= 14) {
                    seen.client_reliables++;
                    if (d[13] == NET_SUB_GATES) seen.client_gates++;
                    // Acknowledged each time, repeats included, because the earlier ack may have
                    // been lost. The two counts above therefore include the client's resends.
                    send(builder(NET_ACK).word(net_get32(d + 9)).b);
                }
                break;
            case NET_ACK:
                seen.acks++;
                if (got >= 13) reliables.acked(net_get32(d + 9));
                break;
            case NET_DISCONNECT:
                seen.disconnects++;
                send(builder(NET_DISCONNECT).b);
                finished = true;
                break;
            default:
                break;
            }
        }
        // Nothing timed is sent before the client is ready, nor between two races.
        if (!started) continue;
        const double racing = now - ready_at;
        if (opt.mode == "hostile" && !race_over && now >= next_hostile) {
            next_hostile = now + 1.0 / 32;
            for (const bytes& b : hostile_batch(rng, hostile_round++)) {
                send(b);
                seen.hostile_sent++;
            }
        }
        if (now >= next_state && !race_over) {
            // Counted from now and not from the planned time, so after a delay there is no burst
            // of states to catch up; the rate stays at or a little under 32 a second.
            next_state = now + 1.0 / 32;
            const uint32_t server_tick = 1 + (uint32_t)(racing * 128);
            builder s(NET_STATE);
            s.word(instance).word(server_tick).word(last_client_tick);
            // The fake rider: the client's own ride a second later, a little to the side.
            const std::pair<uint32_t, bytes>* behind = nullptr;
            // Frames are in order of arrival, so the last match is the newest one at least 128
            // ticks old. With the client at tick 1000 that is the newest frame up to tick 872.
            for (const auto& f : client_frames)
                if (f.first + 128 <= last_client_tick) behind = &f;
            if (behind) {
                bytes frame = behind->second;
                uint32_t x = frame[0] | frame[1] << 8 | frame[2] << 16;
                // The first three bytes hold a 24-bit value, lowest byte first. It moves up by
                // 0x20000, or down when that would not fit in 24 bits: 0xFF0000 becomes 0xFD0000
                // rather than wrapping round.
                x = x + (1u << 17) > 0xffffff ? x - (1u << 17) : x + (1u << 17);
                frame[0] = (uint8_t)x, frame[1] = (uint8_t)(x >> 8), frame[2] = (uint8_t)(x >> 16);
                // One rider record: the slot is in the low 6 bits with another value above it, 3 |
                // 4 << 6 = 259. The old frame is sent with its tick raised by 128, so it reads as
                // a ride made one second later.
                s.word(1).word(FAKE_SLOT | 4 << 6).word(behind->first + 128).raw(frame.data(), 39);
            } else {
                s.word(0);
            }
            send(s.b);
        }
        if (now >= next_clock && !race_over) {
            next_clock = now + 1.0;
            send(builder(NET_CLOCK).word(instance).word(1 + (uint32_t)(racing * 128)).word(last_client_tick).b);
        }
        if (racing > 3 && !gate_sent) {
            gate_sent = true;
            // The fake rider's first crossing: instance, one record of slot, gate index and tick.
            bytes data(20);
            net_put32(&data[0], instance);
            net_put32(&data[4], 1);
            net_put32(&data[8], FAKE_SLOT);
            net_put32(&data[12], 0);
            net_put32(&data[16], 1 + (uint32_t)(racing * 128));
            // Queued as a reliable message, so a lost datagram is sent again; gate_sent keeps it
            // to one crossing a race.
            reliables.add(NET_SUB_GATES, data);
        }
        // Runs after the race is over as well, so messages still waiting for an ack keep being
        // resent.
        reliables.step(now);
        if (!race_over && racing > opt.race_seconds) {
            if (races_run < opt.races) {
                // The next race: the client asks for it with its restart, then the handshake again.
                instance++;
                // Clearing started pauses the timed part until the next ready message. The frames
                // are dropped because their ticks belong to the race that has ended and could be
                // picked for the fake rider of the new one.
                started = false;
                client_frames.clear();
                send(builder(NET_NEW_RACE).word(instance).b);
                continue;
            }
            // The reason is sent once, but the loop goes on answering until the client disconnects
            // or the timeout passes.
            race_over = true;
            send(builder(NET_REASON).text("Race over").b);
        }
    }
    // Printed after a disconnect and after a timeout alike, with exit code 0 in both cases; the
    // disconnect count tells them apart.
    report();
    close(sock);
    return 0;
}
