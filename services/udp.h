// udp_: the network client's IPv4 datagram socket layer (non-blocking, unconnected).
#pragma once
#include <cstdint>
#include <netinet/in.h>

// A resolved peer, kept by value.
struct udp_addr {
    int32_t length;      // 16 for IPv4
    sockaddr_in address; // family AF_INET, port in network order
};

// Name of the last socket error for the callers' messages; null when there was none or when the
// call only found nothing to do now. Cleared by every resolve, open, send and receive.
extern const char* socket_error_text;

// "host" or "host:port" (IPv4 only, so "localhost" is 127.0.0.1); *port holds the default and
// receives the port given. 1, or 0 when the host is unknown or the port is not 0..65535.
int udp_resolve(udp_addr* out, const char* name, int32_t* port);
int udp_open();                                                                   // non-blocking socket, or -1
int udp_sendto(int socket, const void* data, int32_t length, const udp_addr* to); // bytes sent, or -1
// One datagram into buffer; bytes received, or -1 (error text null when nothing is waiting). A
// datagram longer than size is dropped and reported as "WSAEMSGSIZE".
int udp_recvfrom(int socket, void* buffer, int32_t size, udp_addr* from);
void udp_close(int socket);                              // -1 does nothing
void udp_shutdown();                                     // ends the socket layer's run
int udp_addr_same(const udp_addr* a, const udp_addr* b); // 1 when family, address and port match
