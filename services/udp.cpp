// UDP on BSD sockets, with the error names the network client prints.
#include "services/udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

const char* socket_error_text = nullptr;
static bool started = false;

// Nothing to start on POSIX; the flag keeps the layer's life visible (and SIGPIPE cannot come from UDP).
static void start() { started = true; }

static const char* error_name(int e)
{
    switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ENOBUFS: // the send queue is full for now
    case EINTR:
    case ECONNREFUSED: // an earlier datagram met a closed port: the server may come up later
        return nullptr;
    case EFAULT:
        return "WSAEFAULT";
    case EINVAL:
        return "WSAEINVAL";
    case EINPROGRESS:
        return "WSAEINPROGRESS";
    case EBADF:
    case ENOTSOCK:
        return "WSAENOTSOCK";
    case EMSGSIZE:
        return "WSAEMSGSIZE";
    case EOPNOTSUPP:
        return "WSAEOPNOTSUPP";
    case ENETDOWN:
        return "WSAENETDOWN";
    case ENETRESET:
        return "WSAENETRESET";
    case ECONNRESET:
        return "WSAECONNRESET";
    case EISCONN:
        return "WSAEISCONN";
    case ESHUTDOWN:
        return "WSAESHUTDOWN";
    case ETIMEDOUT:
        return "WSAETIMEDOUT";
    default:
        return "Unknown socket error";
    }
}

// -1: not a number there (the whole name is the host); 0: a number, but not a port; 1: a port.
static int read_port(const char* text, int32_t* port)
{
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    if (!isdigit((unsigned char)*p)) return -1;
    if (*text == '-') return 0;
    long value = 0;
    for (; isdigit((unsigned char)*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > 65535) return 0;
    }
    if (*p) return 0;
    *port = (int32_t)value;
    return 1;
}

int udp_resolve(udp_addr* out, const char* name, int32_t* port)
{
    if (!started) start();
    socket_error_text = nullptr;
    memset(out, 0, sizeof *out);
    out->length = (int32_t)sizeof(sockaddr_in);
    if (!name) return 0;
    std::string host = name;
    size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        int32_t given = 0;
        int got = read_port(host.c_str() + colon + 1, &given);
        if (got == 0) return 0;
        if (got == 1) {
            *port = given;
            host.resize(colon);
        }
    }
    out->address.sin_family = AF_INET;
    out->address.sin_port = htons((uint16_t)(*port & 0xFFFF));
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET; // never an IPv6 answer for "localhost"
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
    out->address.sin_addr = ((const sockaddr_in*)found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 1;
}

int udp_open()
{
    if (!started) start();
    socket_error_text = nullptr;
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        socket_error_text = error_name(errno);
        return -1;
    }
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        socket_error_text = error_name(errno);
        close(s);
        return -1;
    }
    return s;
}

int udp_sendto(int socket, const void* data, int32_t length, const udp_addr* to)
{
    socket_error_text = nullptr;
    if (length < 0 || !to) {
        socket_error_text = "WSAEINVAL";
        return -1;
    }
    ssize_t sent = sendto(socket, data, (size_t)length, 0, (const sockaddr*)&to->address, sizeof to->address);
    if (sent < 0) {
        socket_error_text = error_name(errno);
        return -1;
    }
    return (int)sent;
}

int udp_recvfrom(int socket, void* buffer, int32_t size, udp_addr* from)
{
    socket_error_text = nullptr;
    if (size < 0) {
        socket_error_text = "WSAEINVAL";
        return -1;
    }
    sockaddr_in sender;
    socklen_t sender_length = sizeof sender;
    memset(&sender, 0, sizeof sender);
    // MSG_TRUNC gives the datagram's whole length, so that a cut one is never taken as complete.
    ssize_t got = recvfrom(socket, buffer, (size_t)size, MSG_TRUNC, (sockaddr*)&sender, &sender_length);
    if (got < 0) {
        socket_error_text = error_name(errno);
        return -1;
    }
    if (got > size) {
        socket_error_text = "WSAEMSGSIZE";
        return -1;
    }
    if (from) {
        memset(from, 0, sizeof *from);
        memcpy(&from->address, &sender, sender_length < sizeof sender ? sender_length : sizeof sender);
        from->length = (int32_t)sender_length;
    }
    return (int)got;
}

void udp_close(int socket)
{
    if (socket >= 0) close(socket);
}

void udp_shutdown() { started = false; }

int udp_addr_same(const udp_addr* a, const udp_addr* b)
{
    return a->address.sin_family == b->address.sin_family && a->address.sin_addr.s_addr == b->address.sin_addr.s_addr &&
        a->address.sin_port == b->address.sin_port;
}
