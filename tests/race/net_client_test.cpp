// The network client against a server end on the loopback interface: connecting, handshake pacing,
// the reliable channel both ways, the state packets and the clock, the server's settings, and
// datagrams cut short or naming slots, gates and positions out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "common/globals.h"
#include "race/net_client.h"
#include "race/net_history.h"
#include "race/net_protocol.h"
#include "services/mem.h"
#include "tests/race/net_fake_server.h"
#include "world/track.h"

namespace {

// Runs the real client against a fake server on loopback, with the game clock set by hand. The
// usual round is a server send, poll_at to let the client handle it, then server.take for the
// answer and printed for the console. The client, slots, clocks and options are globals, so SetUp
// and TearDown both bring them to a known state and one test leaves nothing behind for the next.
struct NetClient : ::testing::Test {
    net_fake_server server;
    // Built from server, so it must stay declared after it: members are initialised in declaration
    // order. The saved clocks below are likewise read at construction, before SetUp overwrites the
    // globals.
    std::string address = server.address();
    double saved_clock = clock_seconds;
    race_clock_state saved_race = race_clock;
    // Starts at the ring's present end, so lines printed by earlier tests are not reported by
    // printed().
    int32_t console_mark = con_ring.next_line;
    bike remote{}; // a plain record: warm-up never applies frames to it

    void SetUp() override
    {
        net_reset();
        net_history_clear();
        memset(net_slots, 0, sizeof net_slots);
        for (auto& s : bike_slots) s = nullptr;
        for (auto& k : rider_kinds) k = RIDER_FRAMES;
        race_clock = {0, 640, 1664, 0, 3, 2, 3};
        clock_seconds = 100;
        net_options.fake_lag = 0;
        net_options.fake_loss = 0;
        net_options.server_password = nullptr;
    }
    void TearDown() override
    {
        net_reset();
        for (auto& s : bike_slots) s = nullptr;
        net_history_clear();
        clock_seconds = saved_clock;
        race_clock = saved_race;
        net_options.fake_lag = 0;
        net_options.fake_loss = 0;
        net_options.server_password = nullptr;
    }
    // The console lines printed since the last call.
    std::vector<std::string> printed()
    {
        std::vector<std::string> lines;
        // Walks the ring from the mark to its end, wrapping at CONSOLE_LINES, and leaves the mark
        // there. Calling it and ignoring the result therefore discards what was printed so far,
        // which several tests use before the part they check.
        for (; console_mark != con_ring.next_line; console_mark = (console_mark + 1) % CONSOLE_LINES)
            lines.push_back(con_ring.lines[console_mark]);
        return lines;
    }
    // Polls at time t, after the server's datagrams have had time to arrive.
    void poll_at(double t)
    {
        // Real time passes only for loopback delivery; resend and lag times are judged by
        // clock_seconds, which must be set before the poll that reads it. Tests can thus step over
        // half a second without waiting for it.
        usleep(20000);
        clock_seconds = t;
        net_poll();
    }
    // Connected and racing as slot 2, connection id 0x01020304, instance 5.
    void racing()
    {
        // Only the greeting is played for real. Its datagram and its console line are taken away
        // here, and the fields a full handshake would have filled are then written directly, so a
        // test begins with an empty server queue and an empty console.
        net_connect(address.c_str());
        poll_at(100);
        ASSERT_GE(net_client.socket, 0);
        server.take();
        net_client.slot = 2;
        net_client.connection_id = 0x01020304;
        net_client.instance = 5;
        net_client.net_state = 11;
        printed();
    }
    std::vector<uint8_t> reliable(uint32_t sequence, uint8_t subtype, const std::string& data)
    {
        // Server messages have no slot or connection id in front: kind, sequence, subtype, data.
        // The client's own reliables carry both, which puts their text at 1 + 4 + 4 + 4 + 1 = byte
        // 14.
        return datagram(NET_RELIABLE).word(sequence).byte(subtype).text(data);
    }
};

// A datagram too short for the word gives ~0u instead of a read past its end, so the comparison
// fails cleanly with a value the tests do not expect.
uint32_t word_at(const std::vector<uint8_t>& d, size_t at) { return d.size() >= at + 4 ? net_get32(&d[at]) : ~0u; }

} // namespace

TEST_F(NetClient, UnusableAddressLeavesTheGameOffline)
{
    // Port numbers end at 65535, so 99999 cannot be resolved. The failure clears the server
    // address, which is why the second poll stays silent instead of trying and complaining again.
    net_connect("127.0.0.1:99999");
    net_poll();
    EXPECT_EQ(printed(), std::vector<std::string>{"Can't resolve address\n"});
    EXPECT_EQ(net_client.server_address, nullptr);
    EXPECT_EQ(net_client.socket, -1);
    net_poll();
    EXPECT_TRUE(printed().empty());
}

TEST_F(NetClient, HandshakeFromHelloToLeaving)
{
    // Must be set before connecting, because the greeting's second byte already tells the server
    // whether a password was given.
    net_options.server_password = "secret";
    net_connect(address.c_str());
    poll_at(100);
    auto hello = server.take();
    ASSERT_EQ(hello.size(), 13u);
    EXPECT_EQ(hello[0], 0);
    EXPECT_EQ(hello[1], 1) << "a password was given";
    EXPECT_EQ(word_at(hello, 9), 11u);
    EXPECT_EQ(printed(), std::vector<std::string>{"Contacting server\n"});
    // A silent server is greeted once a second, never more often.
    poll_at(100.5);
    EXPECT_TRUE(server.take(50).empty());
    // The second is counted from the greeting at 100: the poll at 100.5 is too early, the one at
    // 101.01 is 1.01 s later and greets again.
    poll_at(101.01);
    EXPECT_EQ(server.take().size(), 13u);
    // The welcome is answered at the next poll, not a second later.
    server.send(datagram(NET_WELCOME).word(2).word(0x01020304).word(5));
    // The welcome holds the slot, the connection id and a protocol number. The first two come back
    // at bytes 1 and 5 of the client info; a last word of 4 in place of 5 is turned away, as
    // ServersThatTurnTheClientAway shows.
    poll_at(101.02);
    EXPECT_EQ(net_client.net_state, 3);
    auto info = server.take();
    ASSERT_GE(info.size(), 41u);
    EXPECT_EQ(info[0], 3);
    EXPECT_EQ(word_at(info, 1), 2u);
    EXPECT_EQ(word_at(info, 5), 0x01020304u);
    EXPECT_EQ(info[9], 0x8a);
    EXPECT_EQ(info[10], 0x20);
    EXPECT_EQ(info[11], 0x8b);
    EXPECT_EQ(info[12], 0xf4);
    for (size_t i = 13; i < 41; i++) EXPECT_EQ(info[i], 0) << i;
    // The password itself never leaves the game.
    EXPECT_EQ(std::string(info.begin(), info.end()).find("secret"), std::string::npos);
    // A track this client does not have: it leaves, sending the disconnect at once.
    server.send(datagram(NET_RACE_INFO).word(9).word(0).word(3).word(1664).raw(info.data(), 20).text("nowhere"));
    poll_at(101.03);
    EXPECT_EQ(net_client.net_state, 15);
    auto bye = server.take();
    // Nine bytes are the kind, the slot and the connection id, 1 + 4 + 4.
    ASSERT_EQ(bye.size(), 9u);
    EXPECT_EQ(bye[0], 15);
    // State 15 keeps the socket open while the client waits for the server's own disconnect; its
    // arrival closes the socket and forgets the address.
    server.send(datagram(NET_DISCONNECT));
    poll_at(101.04);
    EXPECT_EQ(net_client.socket, -1);
    EXPECT_EQ(net_client.server_address, nullptr);
    // The first greeting's line was already taken by printed() above. The "Contacting server" here
    // comes from the repeat at 101.01, so a repeated greeting prints again.
    EXPECT_EQ(printed(),
              (std::vector<std::string>{"Contacting server\n", "Sending client info\n", "Can't find track 'nowhere'\n",
                                        "Disconnecting\n", "Disconnected\n"}));
}

TEST_F(NetClient, ReliablesAckedEachAndHandledInOrderOnce)
{
    racing();
    server.send(reliable(1, NET_SUB_TEXT, "one"));
    server.send(reliable(1, NET_SUB_TEXT, "one"));
    server.send(reliable(0, NET_SUB_TEXT, "zero"));
    poll_at(100.01);
    std::vector<uint32_t> acks;
    for (auto& d : server.take_all())
        if (d[0] == NET_ACK) {
            EXPECT_EQ(word_at(d, 1), 2u);
            EXPECT_EQ(word_at(d, 5), 0x01020304u);
            acks.push_back(word_at(d, 9));
        }
    // Acknowledgements follow arrival order and include the duplicate, since a server whose
    // acknowledgement got lost would otherwise resend for ever. Handling follows sequence order: 1
    // is held until 0 arrives, then both are printed once and 2 is expected next.
    EXPECT_EQ(acks, (std::vector<uint32_t>{1, 1, 0}));
    EXPECT_EQ(printed(), (std::vector<std::string>{"zero", "one"}));
    EXPECT_EQ(net_client.next_expected_sequence, 2u);
    EXPECT_EQ(net_client.held_list, nullptr);
}

TEST_F(NetClient, HeldListKeepsOnlyNearMessagesOnce)
{
    racing();
    for (uint32_t s : {5u, 3u, 5u, 256u, 255u, 0x80000000u, 0xffffffffu}) server.send(reliable(s, NET_SUB_TEXT, "x"));
    poll_at(100.01);
    std::vector<uint32_t> held;
    for (reliable_msg* m = net_client.held_list; m; m = m->next) held.push_back(m->sequence);
    // With 0 expected next, the list takes sequences up to 255 and refuses 256. The second 5 is a
    // duplicate, and the two huge values are far ahead as unsigned numbers and behind as signed
    // ones. What is held is kept in ascending order, whatever order it arrived in.
    EXPECT_EQ(held, (std::vector<uint32_t>{3, 5, 255}));
    EXPECT_EQ(server.take_all().size(), 7u + 0u) << "every copy is acknowledged";
}

TEST_F(NetClient, OneReliableInFlightResentUntilAcknowledged)
{
    racing();
    net_queue_reliable(NET_SUB_TEXT, "first", 5);
    net_queue_reliable(NET_SUB_TEXT, "second", 6);
    auto sent = [&] {
        std::vector<std::string> texts;
        for (auto& d : server.take_all())
            if (d[0] == NET_RELIABLE) texts.push_back(std::string(d.begin() + 14, d.end()));
        return texts;
    };
    poll_at(100.01);
    EXPECT_EQ(sent(), std::vector<std::string>{"first"});
    poll_at(100.3);
    EXPECT_TRUE(sent().empty());
    // The first copy went out at 100.01, so it is due again at 100.51: 100.3 is too early and
    // 100.52 is past it.
    poll_at(100.52);
    EXPECT_EQ(sent(), std::vector<std::string>{"first"}) << "resent after half a second";
    server.send(datagram(NET_ACK).word(1)); // not the head's: nothing removed
    poll_at(100.53);
    EXPECT_TRUE(sent().empty());
    server.send(datagram(NET_ACK).word(0));
    poll_at(100.54);
    // The acknowledgement of 0 frees the head at the poll before. The texts are collected after
    // both polls, so the second message may leave at either one.
    poll_at(100.55);
    EXPECT_EQ(sent(), std::vector<std::string>{"second"});
    // Chat is cut to 466 bytes; offline nothing is queued.
    std::string chat(600, 'c');
    net_queue_reliable(NET_SUB_TEXT, chat.data(), (int32_t)chat.size());
    int32_t n = 0;
    for (reliable_msg* m = net_client.send_queue; m; m = m->next) {
        n++;
        EXPECT_LE(m->length, 14 + 466);
    }
    // "second" is still unacknowledged at the head, with the cut chat line behind it. The longest
    // message is 14 + 466 = 480 bytes.
    EXPECT_EQ(n, 2);
    net_reset();
    printed();
    net_queue_reliable(NET_SUB_TEXT, "x", 1);
    EXPECT_EQ(printed(), std::vector<std::string>{"Not connected to server"});
    EXPECT_EQ(net_client.send_queue, nullptr);
}

TEST_F(NetClient, StatePacketsFeedTheHistoryAndTheClock)
{
    racing();
    net_client.net_state = 9;
    bike_slots[5] = &remote;
    rider_kinds[5] = RIDER_FRAMES;
    race_clock.tick = 3;
    uint8_t frame[39];
    memset(frame, 0x42, sizeof frame);
    // A record for slot 5 with lag 7 (word 453) taken at tick 40, echo 1.
    server.send(datagram(NET_STATE).word(5).word(50).word(1).word(1).word(453).word(40).raw(frame, 39));
    // The record's first word packs the lag above the slot: 453 = 7 * 64 + 5. Ahead of the records
    // come the instance, the server tick 50, the echo 1 and the record count.
    poll_at(100.01);
    EXPECT_EQ(net_slots[5].last_update_tick, 40);
    EXPECT_EQ(net_slots[5].lag_ticks, 7);
    EXPECT_EQ(race_clock.tick, 50) << "the first clock sets the race tick";
    EXPECT_EQ(net_client.last_server_tick, 50);
    // The race tick was 3 and the echo 1, so the lag is 2. Were the race tick moved to 50 first,
    // the same subtraction would give 49.
    EXPECT_EQ(net_slots[2].lag_ticks, 2) << "the race tick before the clock step - echo";
    EXPECT_EQ(net_client.net_state, 11);
    EXPECT_EQ(printed(), std::vector<std::string>{"3 laps"});
    uint8_t out[39];
    net_history_frame(5, out, 40);
    EXPECT_EQ(memcmp(out, frame, 39), 0);
    // Two records, the second one byte short: the first counts, the clock step does not.
    uint8_t other[39];
    memset(other, 0x24, sizeof other);
    server.send(
        datagram(NET_STATE).word(5).word(90).word(0).word(2).word(5).word(41).raw(other, 39).word(5).word(42).raw(other,
                                                                                                                  38));
    // Records are applied as they are read, so the whole first one stays, while the packet's
    // server tick of 90 is taken only if the packet proves complete. The last server tick
    // therefore remains 50.
    poll_at(100.02);
    EXPECT_EQ(net_slots[5].last_update_tick, 41);
    EXPECT_EQ(net_client.last_server_tick, 50);
    EXPECT_EQ(printed(), std::vector<std::string>{"State packet too small"});
    // A repeated tick is ignored entirely; a packet without records moves only the server tick.
    net_slots[2].lag_ticks = 0;
    server.send(datagram(NET_STATE).word(5).word(60).word(3).word(1).word(5 | 99 << 6).word(41).raw(frame, 39));
    poll_at(100.03);
    // The repeated record claimed a lag of 99 for tick 41. Lag and frame both keep what the first
    // record for that tick brought, though the packet's server tick of 60 is still taken.
    EXPECT_EQ(net_slots[5].lag_ticks, 0);
    net_history_frame(5, out, 41);
    EXPECT_EQ(memcmp(out, other, 39), 0);
    EXPECT_EQ(net_client.last_server_tick, 60);
    EXPECT_EQ(race_clock.tick, 50) << "later clocks never move the race tick";
    server.send(datagram(NET_STATE).word(5).word(70).word(0).word(0));
    poll_at(100.04);
    EXPECT_EQ(net_client.server_tick, 70);
    server.send(datagram(NET_CLOCK).word(5).word(71).word(20));
    poll_at(100.05);
    // The race tick is still 50 and the echo is 20, which gives 30.
    EXPECT_EQ(net_slots[2].lag_ticks, 30);
    // Another instance's packets are not this race's.
    server.send(datagram(NET_CLOCK).word(6).word(500).word(0));
    poll_at(100.06);
    EXPECT_LT(net_client.server_tick, 500);
}

TEST_F(NetClient, ServerSettingsAndTheirReset)
{
    racing();
    struct row {
        const char* text;
        float scale, bias;
        int32_t no_arcade;
    } rows[] = {
        {"off_course_scale 2.5", 2.5f, 10.0f, 0},
        {"off_course_bias 4", 2.5f, 4.0f, 0},
        {"off_course_bias nan", 2.5f, 4.0f, 0},
        {"off_course_scale inf", 2.5f, 4.0f, 0},
        {"off_course_scale", 2.5f, 4.0f, 0},
        {"no_arcade!", 2.5f, 4.0f, 0},
        {"no_arcade", 2.5f, 4.0f, 1},
    };
    uint32_t s = 0;
    // The rows build on one another within one connection, so each lists the settings in force
    // after it. A value that is missing, infinite or not a number, or a name with something extra
    // on its end, leaves the earlier settings standing.
    for (const row& r : rows) {
        server.send(reliable(s++, NET_SUB_SETTING, r.text));
        poll_at(100.01 * s);
        EXPECT_FLOAT_EQ(net_client.overdue_timing.scale, r.scale) << r.text;
        EXPECT_FLOAT_EQ(net_client.overdue_timing.bias, r.bias) << r.text;
        EXPECT_EQ(net_client.server_no_arcade, r.no_arcade) << r.text;
    }
    net_reset();
    EXPECT_FLOAT_EQ(net_client.overdue_timing.scale, 1.5f);
    EXPECT_FLOAT_EQ(net_client.overdue_timing.bias, 10.0f);
    EXPECT_EQ(net_client.server_no_arcade, 0);
}

TEST_F(NetClient, FakeLagHoldsDatagramsInOrder)
{
    net_options.fake_lag = 0.5;
    net_connect(address.c_str());
    poll_at(100);
    server.take();
    server.send(datagram(NET_WELCOME).word(2).word(7).word(5));
    server.send(datagram(NET_REASON).text("bye"));
    poll_at(100.2); // they arrive here
    EXPECT_EQ(net_client.net_state, 0) << "held back";
    // The datagrams were received by the poll at 100.2, and the lag runs from there: they are due
    // at 100.7, so 100.65 is too early and 100.71 is late enough.
    poll_at(100.65);
    EXPECT_EQ(net_client.net_state, 0) << "still held back";
    poll_at(100.71);
    EXPECT_EQ(net_client.net_state, 15) << "both, the welcome first";
    // The slot comes from the welcome and state 15 from the reason, so seeing both shows that the
    // two were released in the order they arrived.
    EXPECT_EQ(net_client.slot, 2);
}

TEST_F(NetClient, FakeLossDropsByFifteenBitsOfRand)
{
    racing();
    // Turned on after racing(), so the connection itself loses nothing and draws no random
    // numbers.
    net_options.fake_loss = 50;
    // The same generator sequence the client will draw: a datagram passes at 50 * 327 and above.
    srand(7);
    int32_t passing = 0;
    for (int32_t i = 0; i < 200; i++) passing += (rand() & 32767) >= 50 * 327;
    // The client must draw from the same start as the count above, so nothing between here and the
    // poll may call rand(). The bar is 50 * 327 = 16350 of 32768 values, close to half.
    srand(7);
    // Sequences from 1000 lie too far ahead of the expected 0 to be held, yet every one that gets
    // through is acknowledged. Counting acknowledgements thus counts the datagrams that passed.
    for (uint32_t s = 0; s < 200; s++) server.send(reliable(s + 1000, NET_SUB_TEXT, "x"));
    poll_at(100.01);
    int32_t acks = 0;
    for (auto& d : server.take_all()) acks += d[0] == NET_ACK;
    EXPECT_EQ(acks, passing);
    // About 100 of 200 should pass. The wide bounds catch a loss setting that drops nothing or
    // everything, which a matching count alone would not make plain.
    EXPECT_GT(acks, 50);
    EXPECT_LT(acks, 150);
}

// Every kind cut at every length, and the values no server should send, in every state.
TEST_F(NetClient, HostileDatagramsAreRefused)
{
    racing();
    uint8_t hash[20] = {};
    const std::vector<std::vector<uint8_t>> kinds = {
        datagram(NET_SERVER_FULL),
        datagram(NET_WELCOME).word(3).word(9).word(5),
        datagram(NET_RACE_INFO).word(5).word(0).word(3).word(1664).raw(hash, 20).text("quarry"),
        datagram(NET_RIDER_INFO).word(5).word(4).text("m|a|b|c|d\n12\nName"),
        datagram(NET_CLOCK).word(5).word(10).word(3),
        datagram(NET_STATE).word(5).word(10).word(3).word(1).word(4).word(10).raw(hash, 20).raw(hash, 19),
        datagram(NET_NOTHING).word(1),
        datagram(NET_NEW_RACE).word(6),
        datagram(NET_RELIABLE).word(0).byte(NET_SUB_GATES).word(5).word(3).word(1).word(2).word(3),
        datagram(NET_RELIABLE).word(0).byte(NET_SUB_SETTING).text("off_course_bias 1"),
        datagram(NET_ACK).word(0),
        datagram(NET_REASON).text("%s%n%s"),
    };
    for (int32_t state : {0, 3, 5, 7, 9, 11, 14, 15})
        for (const auto& d : kinds)
            for (size_t cut = 0; cut <= d.size(); cut++) {
                // Put back before every cut, because a datagram that is accepted can change them:
                // the welcome names slot 3, the new race instance 6, and a handled reliable moves
                // the expected sequence past 0.
                net_client.net_state = state;
                net_client.slot = 2;
                net_client.instance = 5;
                net_client.next_expected_sequence = 0;
                net_handle_datagram(d.data(), (int32_t)cut);
                EXPECT_EQ(net_client.socket >= 0, true);
                // RIDER_SLOTS itself is allowed, as it stands for no slot.
                EXPECT_LT(net_client.slot, RIDER_SLOTS + 1);
            }
    // Slots, positions and counts out of range.
    for (uint32_t bad : {160u, 0x80000000u, 0xffffffffu}) {
        // 160 is the first number past the last slot; the other two turn negative if read as
        // signed, where a check against the upper end alone would let them through.
        net_client.net_state = 0;
        net_client.slot = RIDER_SLOTS;
        auto welcome = datagram(NET_WELCOME).word(bad).word(9).word(5);
        net_handle_datagram(welcome.bytes.data(), (int32_t)welcome.bytes.size());
        EXPECT_EQ(net_client.net_state, 0) << bad;
        EXPECT_EQ(net_client.slot, RIDER_SLOTS) << bad;
        net_client.slot = 2;
        net_client.net_state = 7;
        net_client.highest_rider_info = RIDER_SLOTS;
        auto info = datagram(NET_RIDER_INFO).word(5).word(bad).text("m\n1\nx");
        net_handle_datagram(info.bytes.data(), (int32_t)info.bytes.size());
        EXPECT_EQ(net_client.highest_rider_info, RIDER_SLOTS) << bad;
        // A server tick beyond any race is not taken.
        net_client.net_state = 11;
        const int32_t before = net_client.server_tick;
        auto clock = datagram(NET_CLOCK).word(5).word(bad).word(bad);
        net_handle_datagram(clock.bytes.data(), (int32_t)clock.bytes.size());
        // 160 is out of range as a slot but a perfectly good tick, so only the two larger values
        // must leave the server tick alone.
        if (bad > 160u) {
            EXPECT_EQ(net_client.server_tick, before) << bad;
        }
    }
    // A gate-crossing message whose count is far beyond what it holds reads only what is there.
    bike_slots[4] = &remote;
    mem_array_create(&remote.gate_ticks, sizeof(int32_t));
    for (uint32_t gate : {2u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        // All four messages carry sequence 0. Without this the second would count as already
        // handled and its gate would not be looked at.
        net_client.next_expected_sequence = 0;
        auto gates =
            datagram(NET_RELIABLE).word(0).byte(NET_SUB_GATES).word(5).word(0xffffffffu).word(4).word(gate).word(77);
        net_handle_datagram(gates.bytes.data(), (int32_t)gates.bytes.size());
        EXPECT_LE(remote.gate_ticks.count, 3) << gate;
    }
    // Gate 2 was accepted and made three gates passed, with room for ticks 0 to 2. The three wild
    // gate numbers after it changed nothing.
    EXPECT_EQ(remote.gates_passed, 3);
    // The bike is a member of the fixture, so its tick array is freed here by hand, and the slot
    // is emptied so that nothing reaches the bike through it afterwards.
    free(remote.gate_ticks.data);
    bike_slots[4] = nullptr;
}

TEST_F(NetClient, RiderInfosInAscendingSlotsOnly)
{
    racing();
    net_client.net_state = 5;
    // RIDER_SLOTS means no rider info has come yet, so slot 4 is accepted although it is the
    // smaller number. From then on a slot must be above the highest one seen.
    net_client.highest_rider_info = RIDER_SLOTS;
    auto info = [&](uint32_t slot, const std::string& text) {
        auto d = datagram(NET_RIDER_INFO).word(5).word(slot).text(text);
        net_handle_datagram(d.bytes.data(), (int32_t)d.bytes.size());
    };
    info(4, "Not A Bike|@nothing.png|b|c|d\n12345\nFirst");
    EXPECT_EQ(net_client.net_state, 7);
    EXPECT_EQ(net_slots[4].slot_code, 5);
    // The number 12345 is cut to its first three characters.
    EXPECT_STREQ(net_slots[4].number, "123");
    EXPECT_STREQ(net_slots[4].rider_name, "First");
    EXPECT_EQ(net_slots[4].bike_model, nullptr) << "unknown models and skins are the row's default";
    EXPECT_EQ(net_slots[4].gear_skin, nullptr);
    info(3, "m\n1\nLower");
    EXPECT_EQ(net_slots[3].slot_code, 0) << "a slot not above the highest so far is ignored";
    EXPECT_EQ(net_client.highest_rider_info, 4);
    info(7, "kite250f(2009)|||\n5\nKnown");
    ASSERT_NE(net_slots[7].bike_model, nullptr);
    EXPECT_STREQ(net_slots[7].bike_model, "kite250f(2009)") << "a local model is kept";
    // A text with no separators and far longer than a name still counts as slot 9's info, so the
    // highest slot moves on.
    info(9, std::string(2000, 'n'));
    EXPECT_EQ(net_client.highest_rider_info, 9);
}

TEST_F(NetClient, ServersThatTurnTheClientAway)
{
    struct row {
        const char* what;
        std::vector<uint8_t> answer;
        int32_t state; // afterwards
        const char* printed;
    } rows[] = {
        {"full", datagram(NET_SERVER_FULL), 0, "Server is full\n"},
        {"another protocol", datagram(NET_WELCOME).word(1).word(2).word(4), 15,
         "Server version does not match client version\n"},
        {"a reason", datagram(NET_REASON).text("Banned\nfor ever"), 15, "Banned for ever"},
    };
    for (const row& r : rows) {
        net_connect(address.c_str());
        poll_at(100);
        server.take();
        printed();
        server.send(r.answer);
        poll_at(100.01);
        EXPECT_EQ(net_client.net_state, r.state) << r.what;
        std::vector<std::string> lines = printed();
        ASSERT_FALSE(lines.empty()) << r.what;
        // Only the first line is compared, as leaving the server prints more after it. The line
        // break inside the reason comes out as a space.
        EXPECT_EQ(lines[0], r.printed) << r.what;
        // A full server leaves the client in state 0, still greeting, so there is no connection to
        // take leave of and no disconnect to wait for.
        if (r.state == 15) {
            auto bye = server.take();
            EXPECT_EQ(bye.size(), 9u) << r.what << ": the disconnect goes out at once";
        }
        net_reset();
    }
}

TEST_F(NetClient, LeavingAndDisconnecting)
{
    racing();
    EXPECT_EQ(net_request_restart(), 1);
    auto request = server.take();
    ASSERT_EQ(request.size(), 13u);
    EXPECT_EQ(request[0], 13);
    EXPECT_EQ(word_at(request, 9), 1u);
    net_client.net_state = 7;
    EXPECT_EQ(net_request_restart(), 0) << "only while racing";
    net_disconnect();
    EXPECT_EQ(net_client.net_state, 15) << "past the greeting: politely";
    EXPECT_GE(net_client.socket, 0);
    // net_disconnect only changed the state here; the nine-byte disconnect leaves with the next
    // poll. net_leave_server further down sends it and closes the socket without one.
    poll_at(100.01);
    EXPECT_EQ(server.take().size(), 9u);
    net_client.net_state = 0;
    net_disconnect();
    EXPECT_EQ(net_client.socket, -1) << "still greeting: offline at once";
    // Connecting again also empties the console, so the single "Disconnecting" expected at the end
    // belongs to net_leave_server and not to the calls above.
    racing();
    net_leave_server();
    EXPECT_EQ(server.take().size(), 9u);
    EXPECT_EQ(net_client.socket, -1);
    EXPECT_EQ(net_client.server_address, nullptr);
    EXPECT_EQ(printed(), (std::vector<std::string>{"Disconnecting\n"}));
}

// The start with no track to load here: the race reset stops before it makes riders, but the
// client's side of the start is all there.
TEST_F(NetClient, StartTakesItsPlaceOrRidesInWarmUp)
{
    racing();
    char** saved_dirs = track_dirs;
    track_dirs = nullptr;
    net_client.track_name = nullptr;
    const race_clock_state before = race_clock;
    struct row {
        uint32_t position;
        int32_t taken;
    } rows[] = {{4, 4}, {0, 0}, {159, 159}, {160, RIDER_SLOTS}, {0x80000000u, RIDER_SLOTS}, {0xffffffffu, RIDER_SLOTS}};
    for (const row& r : rows) {
        net_client.net_state = 7;
        // The start is accepted only if the server's track hash equals the loaded one, so the two
        // are made equal first. The state goes back to 7 because the row before left it at 9.
        memcpy(net_client.track_hash, track_hash, sizeof track_hash);
        auto start = datagram(NET_START).word(5).word(r.position).text("kite250f(2009)|||\n12\nMe");
        net_handle_datagram(start.bytes.data(), (int32_t)start.bytes.size());
        // 159 is the last place on the grid. From 160 up, and for values negative as signed
        // numbers, the place becomes RIDER_SLOTS, and the client still goes on to state 9.
        EXPECT_EQ(net_client.start_position, r.taken) << r.position;
        EXPECT_EQ(net_client.net_state, 9) << r.position;
        EXPECT_EQ(net_slots[2].slot_code, 1);
        EXPECT_STREQ(net_slots[2].number, "12");
        EXPECT_STREQ(net_slots[2].rider_name, "Me");
    }
    // The server's track differs from the one loaded here: the client leaves.
    printed();
    net_client.net_state = 5;
    // Flipping one bit makes the hashes differ whatever track hash is loaded. The parentheses in
    // the message are empty because the track name was cleared above.
    net_client.track_hash[0] = (uint8_t)(track_hash[0] ^ 1);
    auto start = datagram(NET_START).word(5).word(0);
    net_handle_datagram(start.bytes.data(), (int32_t)start.bytes.size());
    EXPECT_EQ(net_client.net_state, 15);
    EXPECT_EQ(printed(), std::vector<std::string>{"Client track modified - does not match server's track ()\n"});
    // TearDown does not put track_dirs back, so this line has to be reached. The checks in this
    // body are EXPECTs, which carry on after a failure.
    track_dirs = saved_dirs;
    race_clock = before;
}
