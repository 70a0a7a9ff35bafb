// The Multiplayer page by its keys: the server entry's history (recall with page up and down, what
// Connect adds), Connect and Disconnect, and the restart request as it reaches a server on loopback.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/settings.h"
#include "game/menu.h"
#include "game/ui_set.h"
#include "menu_keys_fixture.h"
#include "race/net_client.h"
#include "services/mem.h"
#include "services/udp.h"

namespace {

int resets = 0;

struct Multiplayer : menu_keys_fixture {
    net_client_state saved_net = net_client;
    char saved_history[SERVER_HISTORY][SERVER_TEXT_MAX + 1];
    void (*saved_reset)() = menu_net_reset;
    std::vector<int> sockets;

    void SetUp() override
    {
        menu_keys_fixture::SetUp();
        memcpy(saved_history, server_history, sizeof saved_history);
        memset(server_history, 0, sizeof server_history);
        server_history_index = -1;
        resets = 0;
        menu_net_reset = [] { resets++; };
        net_client.socket = -1;
        net_client.server_address = nullptr;
        net_client.net_state = 0;
        menu_page = PAGE_MULTIPLAYER;
    }
    void TearDown() override
    {
        for (int s : sockets) udp_close(s);
        net_client = saved_net;
        memcpy(server_history, saved_history, sizeof saved_history);
        server_history_index = -1;
        menu_net_reset = saved_reset;
        menu_keys_fixture::TearDown();
    }
    void press(int32_t item, int32_t key)
    {
        menu_page = PAGE_MULTIPLAYER;
        menu_selection = item;
        menu_key(key);
    }
    static std::string server_text() { return server_name_option.buffer; }
    static std::string last_line() { return con_ring.lines[(con_ring.next_line + CONSOLE_LINES - 1) % CONSOLE_LINES]; }
};

TEST_F(Multiplayer, PageUpAndDownWalkTheHistorySkippingTheTextShown)
{
    strcpy(server_history[0], "a");
    strcpy(server_history[1], "b");
    strcpy(server_history[2], "c");
    ui_text_set(&server_name_option, "a");
    server_name_option.caret = 1;
    struct step {
        int32_t key;
        const char* text;
        int32_t index;
    };
    const step steps[] = {
        {KEY_PGUP, "b", 1},                                           // entry 0 equals the text: skipped
        {KEY_PGUP, "c", 2},  {KEY_PGUP, "c", 2},                      // entry 3 is empty: stays
        {KEY_PGDN, "b", 1},  {KEY_PGDN, "a", 0}, {KEY_PGDN, "a", -1}, // back to the text, which stays
        {KEY_PGDN, "a", -1},
    };
    for (const step& s : steps) {
        press(3, s.key);
        EXPECT_EQ(server_text(), s.text);
        EXPECT_EQ(server_history_index, s.index);
        EXPECT_LE(server_name_option.caret, (int32_t)strlen(s.text));
    }
    // Typing still edits the text: page up and down take nothing from it.
    server_name_option.caret = 1;
    press(3, 'x');
    EXPECT_EQ(server_text(), "ax");
}

TEST_F(Multiplayer, ConnectAddsANewAddressToTheHistoryAndClosesTheMenus)
{
    for (int32_t i = 0; i < SERVER_HISTORY; i++) snprintf(server_history[i], sizeof server_history[i], "host%d", i);
    ui_text_set(&server_name_option, "host0");
    server_history_index = 4;
    press(1, KEY_ENTER);
    EXPECT_STREQ(server_history[0], "host0"); // already the newest: unchanged
    EXPECT_STREQ(server_history[15], "host15");
    EXPECT_EQ(server_history_index, 4);
    EXPECT_EQ(net_client.server_address, connect_address);
    EXPECT_STREQ(connect_address, "host0");
    EXPECT_EQ(menu_page, PAGE_NONE);
    EXPECT_EQ(menu_selection, 0);

    // A full-length address is kept whole in the history and comes back whole.
    const std::string longest(SERVER_TEXT_MAX, 'r');
    ui_text_set(&server_name_option, longest.c_str());
    press(1, ' ');
    EXPECT_EQ(std::string(server_history[0]), longest);
    EXPECT_STREQ(server_history[1], "host0");
    EXPECT_STREQ(server_history[15], "host14"); // host15 dropped
    EXPECT_EQ(server_history_index, -1);
    EXPECT_EQ(std::string(connect_address), longest);
    ui_text_set(&server_name_option, "other");
    server_name_option.caret = 5;
    press(3, KEY_PGUP);
    EXPECT_EQ(server_text(), longest);

    // An empty text still chooses a server (the client then fails to resolve it); the history stays.
    ui_text_set(&server_name_option, "");
    press(1, KEY_ENTER);
    EXPECT_EQ(net_client.server_address, connect_address);
    EXPECT_STREQ(connect_address, "");
    EXPECT_EQ(std::string(server_history[0]), longest);
}

TEST_F(Multiplayer, DisconnectLeavesOrResetsAndKeepsThePageOpen)
{
    net_client.socket = 4321; // open (never used: nothing is sent while leaving from the page)
    net_client.net_state = 11;
    press(1, KEY_ENTER);
    EXPECT_EQ(net_client.net_state, 15);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(menu_page, PAGE_MULTIPLAYER);

    net_client.net_state = 0; // the server has not answered yet
    const int32_t mark = con_ring.next_line;
    press(1, KEY_ENTER);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(last_line(), "Disconnected");
    EXPECT_EQ((con_ring.next_line + CONSOLE_LINES - mark) % CONSOLE_LINES, 1);
    EXPECT_EQ(menu_page, PAGE_MULTIPLAYER);
    EXPECT_EQ(net_client.server_address, nullptr); // no new server was chosen
}

TEST_F(Multiplayer, RequestRestartSendsThirteenBytesOnlyWhileRacing)
{
    // A "server" on loopback that only listens.
    int server = udp_open();
    ASSERT_GE(server, 0);
    sockets.push_back(server);
    udp_addr server_addr{};
    int32_t port = 0;
    ASSERT_EQ(udp_resolve(&server_addr, "127.0.0.1", &port), 1);
    ASSERT_EQ(bind(server, (const sockaddr*)&server_addr.address, sizeof server_addr.address), 0);
    socklen_t length = sizeof server_addr.address;
    ASSERT_EQ(getsockname(server, (sockaddr*)&server_addr.address, &length), 0);
    int client = udp_open();
    ASSERT_GE(client, 0);
    sockets.push_back(client);

    auto received = [&] {
        std::vector<uint8_t> got;
        pollfd p = {server, POLLIN, 0};
        if (poll(&p, 1, 500) == 1) {
            uint8_t buffer[64];
            udp_addr from;
            int n = udp_recvfrom(server, buffer, sizeof buffer, &from);
            if (n > 0) got.assign(buffer, buffer + n);
        }
        return got;
    };

    // Offline, and connected but not racing: the menus close, nothing goes out.
    for (int32_t state : {-1, 0, 7}) {
        net_client.socket = state < 0 ? -1 : client;
        net_client.server_addr = server_addr;
        net_client.net_state = state < 0 ? 0 : state;
        press(2, KEY_ENTER);
        EXPECT_EQ(menu_page, PAGE_NONE);
        pollfd p = {server, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 50), 0) << state;
    }

    net_client.socket = client;
    net_client.net_state = 11;
    net_client.slot = 3;
    net_client.connection_id = 0xABCDEF01u;
    press(2, KEY_ENTER);
    EXPECT_EQ(menu_page, PAGE_NONE);
    EXPECT_EQ(last_line(), "Requesting restart");
    const std::vector<uint8_t> want = {13, 3, 0, 0, 0, 0x01, 0xEF, 0xCD, 0xAB, 1, 0, 0, 0};
    EXPECT_EQ(received(), want);

    // A send that fails says why and still closes the menus.
    net_client.socket = 1 << 20; // no such socket
    press(2, KEY_ENTER);
    EXPECT_EQ(menu_page, PAGE_NONE);
    EXPECT_EQ(last_line().rfind("sendto error (", 0), 0u) << last_line();
    EXPECT_EQ(net_client.net_state, 11); // the client's state is the client's
}

// With the network client itself: Connect chooses the server, the client's next step opens its
// socket, and Disconnect before the server has answered lets go of it at once.
TEST_F(Multiplayer, ConnectThenDisconnectWhileGreetingWithTheRealClient)
{
    menu_net_reset = saved_reset;
    ui_text_set(&server_name_option, "127.0.0.1:9"); // nothing answers there
    press(1, KEY_ENTER);
    ASSERT_EQ(net_client.server_address, connect_address);
    net_poll();
    ASSERT_GE(net_client.socket, 0) << last_line();
    EXPECT_EQ(net_client.net_state, 0);
    press(1, KEY_ENTER); // now "Disconnect"
    EXPECT_EQ(last_line(), "Disconnected");
    EXPECT_EQ(net_client.socket, -1);
    EXPECT_EQ(net_client.server_address, nullptr);
    EXPECT_EQ(menu_page, PAGE_MULTIPLAYER);
}

} // namespace
