// udp_: the network client's IPv4 datagram socket layer.
#pragma once
#include <cstdint>
#include <netinet/in.h>

// A resolved peer, kept by value.
struct udp_addr {
    int32_t length;                 // 16 for IPv4
    sockaddr_in address;            // family AF_INET, port in network order
};
// not built yet: resolving, the socket, send and receive, and the error text
