// UDP sockets on the loopback interface: resolving, send and receive, refused ports, oversized datagrams.
#include "services/udp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Turns the address part into dotted text for comparisons. INET_ADDRSTRLEN has room for the
// longest IPv4 text and its terminator.
std::string dotted(const udp_addr& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.address.sin_addr, text, sizeof text);
    return text;
}

// The port argument goes both ways: it brings the default in and takes the port from the text out.
// A port that is malformed or out of range fails the call and leaves the default in place, while a
// valid port without a host is stored although the call fails.
TEST(UdpResolve, HostAndPort)
{
    const struct {
        const char* name;
        int32_t default_port;
        int ok;
        int32_t port; // *port afterwards
    } cases[] = {
        {"127.0.0.1:19801", 19800, 1, 19801},
        {"localhost", 19800, 1, 19800},
        {"localhost:0", 19800, 1, 0},
        {"127.0.0.1:65535", 1, 1, 65535},
        {"127.0.0.1:+7", 1, 1, 7},
        {"127.0.0.1:65536", 19800, 0, 19800}, // would wrap to port 0
        {"127.0.0.1:-1", 19800, 0, 19800},
        {"127.0.0.1:12ab", 19800, 0, 19800},
        {"127.0.0.1:99999999999999999999", 19800, 0, 19800},
        {"", 19800, 0, 19800},
        {":19801", 19800, 0, 19801}, // a port but no host
    };
    for (const auto& c : cases) {
        udp_addr a;
        // Filled with a pattern so that the checks below, above all the one on sin_zero, show what
        // udp_resolve writes itself.
        memset(&a, 0x5A, sizeof a);
        int32_t port = c.default_port;
        EXPECT_EQ(c.ok, udp_resolve(&a, c.name, &port)) << c.name;
        EXPECT_EQ(c.port, port) << c.name;
        // A name that cannot be resolved is reported by the return value alone, not as a socket
        // error.
        EXPECT_EQ(nullptr, socket_error_text) << c.name;
        if (c.ok) {
            EXPECT_EQ(16, a.length) << c.name;
            EXPECT_EQ(AF_INET, a.address.sin_family) << c.name;
            EXPECT_EQ("127.0.0.1", dotted(a)) << c.name; // IPv4 even for localhost
            EXPECT_EQ(c.port & 0xFFFF, ntohs(a.address.sin_port)) << c.name;
            EXPECT_EQ(0, a.address.sin_zero[0]) << c.name;
        }
    }
}

TEST(UdpResolve, DefaultPortKeepsItsLow16Bits)
{
    udp_addr a;
    // 85336 in all. A default beyond 16 bits is cut to 19800, whereas the same number written in
    // the text would be refused.
    int32_t port = 0x10000 + 19800;
    ASSERT_EQ(1, udp_resolve(&a, "127.0.0.1", &port));
    EXPECT_EQ(19800, ntohs(a.address.sin_port));
}

// A socket of the layer, bound on loopback so that the other one can reach it.
class UdpPair : public ::testing::Test {
protected:
    // Only b is bound in SetUp, with its address kept in b_addr; a gets its port from the system
    // with its first send.
    int a = -1, b = -1;
    udp_addr b_addr{};
    void SetUp() override
    {
        a = udp_open();
        b = udp_open();
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        b_addr = bind_loopback(b);
    }
    void TearDown() override
    {
        udp_close(a);
        udp_close(b);
    }
    static udp_addr bind_loopback(int s)
    {
        udp_addr addr{};
        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        int32_t port = 0;
        EXPECT_EQ(1, udp_resolve(&addr, "127.0.0.1", &port));
        EXPECT_EQ(0, bind(s, (const sockaddr*)&addr.address, sizeof addr.address));
        socklen_t len = sizeof addr.address;
        // The address still says port 0 after the bind; asking the socket puts in the port that
        // was really given.
        EXPECT_EQ(0, getsockname(s, (sockaddr*)&addr.address, &len));
        return addr;
    }
    // Waits up to a second for a datagram; the last result.
    static int receive(int s, void* buffer, int32_t size, udp_addr* from)
    {
        int got = -1;
        for (int i = 0; i < 100; ++i) {
            got = udp_recvfrom(s, buffer, size, from);
            // A result of -1 without an error text means that nothing has arrived yet, so only
            // that case is tried again. A real error ends the wait at once and stays readable for
            // the caller.
            if (got >= 0 || socket_error_text) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return got;
    }
};

TEST_F(UdpPair, SendAndReceiveOnLoopback)
{
    char buffer[64];
    udp_addr from{};
    // The socket does not block: an empty queue gives -1 at once, and that is no error.
    EXPECT_EQ(-1, udp_recvfrom(b, buffer, sizeof buffer, &from)); // nothing waiting
    EXPECT_EQ(nullptr, socket_error_text);

    EXPECT_EQ(5, udp_sendto(a, "hello", 5, &b_addr));
    EXPECT_EQ(nullptr, socket_error_text);
    ASSERT_EQ(5, receive(b, buffer, sizeof buffer, &from));
    EXPECT_EQ(0, memcmp(buffer, "hello", 5));
    EXPECT_EQ(16, from.length);
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ASSERT_EQ(0, getsockname(a, (sockaddr*)&bound, &len)); // 0.0.0.0 and the port the send took
    udp_addr a_addr{};
    int32_t a_port = ntohs(bound.sin_port);
    ASSERT_EQ(1, udp_resolve(&a_addr, "127.0.0.1", &a_port));
    EXPECT_EQ(1, udp_addr_same(&from, &a_addr));

    // And back to the sender it came from.
    EXPECT_EQ(3, udp_sendto(b, "ack", 3, &from));
    ASSERT_EQ(3, receive(a, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(0, memcmp(buffer, "ack", 3));
}

TEST_F(UdpPair, OversizedDatagramIsReportedAndDropped)
{
    char big[100];
    memset(big, 'x', sizeof big);
    // Both datagrams are queued before the first read, so the second shows what the failed read
    // left behind.
    ASSERT_EQ(100, udp_sendto(a, big, sizeof big, &b_addr));
    ASSERT_EQ(2, udp_sendto(a, "ok", 2, &b_addr));
    char buffer[10];
    // 100 bytes do not fit into 10. The call fails with an error text and the datagram is gone as
    // a whole, not delivered in pieces.
    EXPECT_EQ(-1, receive(b, buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("WSAEMSGSIZE", socket_error_text);
    EXPECT_EQ(2, receive(b, buffer, sizeof buffer, nullptr)); // the next one, whole
    EXPECT_EQ(0, memcmp(buffer, "ok", 2));
    EXPECT_EQ(nullptr, socket_error_text);
}

TEST_F(UdpPair, RefusedPortIsNotFatal)
{
    int closed = udp_open();
    ASSERT_GE(closed, 0);
    // Binding and then closing yields a port on which nobody listens any more.
    udp_addr nobody = bind_loopback(closed);
    udp_close(closed);

    // Unconnected, the refusal never shows; connected (as the system may treat a peer), it comes
    // back as ECONNREFUSED, which counts as nothing now.
    EXPECT_EQ(4, udp_sendto(a, "ping", 4, &nobody));
    char buffer[16];
    EXPECT_EQ(-1, receive(a, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(nullptr, socket_error_text);
    // A connected UDP socket is told by the system when its peer's port is unreachable; an
    // unconnected one is not.
    ASSERT_EQ(0, connect(a, (const sockaddr*)&nobody.address, sizeof nobody.address));
    EXPECT_EQ(4, udp_sendto(a, "ping", 4, &nobody));
    int got = 0;
    for (int i = 0; i < 20; ++i) { // the refusal arrives as a later send's or receive's error
        got = udp_recvfrom(a, buffer, sizeof buffer, nullptr);
        EXPECT_EQ(-1, got);
        EXPECT_EQ(nullptr, socket_error_text);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The send may succeed or may be the call that collects a pending refusal, so both 4 and -1
    // are accepted. Either way no error text may remain.
    EXPECT_GE(udp_sendto(a, "ping", 4, &nobody), -1);
    EXPECT_EQ(nullptr, socket_error_text);
}

TEST(Udp, ErrorsHaveTheirNames)
{
    char buffer[4];
    udp_addr to{};
    int32_t port = 9;
    ASSERT_EQ(1, udp_resolve(&to, "127.0.0.1", &port));
    // A copy of standard input is an open descriptor without being a socket, and closing the copy
    // leaves the original open.
    int fd = dup(0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(-1, udp_sendto(fd, "x", 1, &to)); // not a socket
    EXPECT_STREQ("WSAENOTSOCK", socket_error_text);
    close(fd);
    // An invalid descriptor gets the same name as an open one that is no socket.
    EXPECT_EQ(-1, udp_recvfrom(-1, buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("WSAENOTSOCK", socket_error_text);
    int s = udp_open();
    ASSERT_GE(s, 0);
    // A successful udp_open clears the text that the failed call before it left.
    EXPECT_EQ(nullptr, socket_error_text);
    EXPECT_EQ(-1, udp_recvfrom(s, buffer, sizeof buffer, nullptr)); // cleared again: nothing waiting
    EXPECT_EQ(nullptr, socket_error_text);
    udp_close(s);
}

TEST(Udp, SenderComparesFamilyAddressAndPortOnly)
{
    udp_addr a{}, b{};
    int32_t port = 19800;
    ASSERT_EQ(1, udp_resolve(&a, "127.0.0.1", &port));
    b = a;
    // Length and padding are changed, yet the addresses still count as the same.
    b.length = 0;
    memset(b.address.sin_zero, 7, sizeof b.address.sin_zero);
    EXPECT_EQ(1, udp_addr_same(&a, &b));
    b.address.sin_port = htons(19801);
    EXPECT_EQ(0, udp_addr_same(&a, &b));
    // Each case starts again from a full copy, so exactly one compared field differs at a time.
    b = a;
    b.address.sin_addr.s_addr = htonl(0x7F000002);
    EXPECT_EQ(0, udp_addr_same(&a, &b));
    b = a;
    b.address.sin_family = AF_UNSPEC;
    EXPECT_EQ(0, udp_addr_same(&a, &b));
}

} // namespace
