// A server end on the loopback interface for the network client's tests: it takes whatever the
// client sends and answers with datagrams the test builds byte by byte.
#pragma once
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "race/net_protocol.h"

struct net_fake_server {
    int fd = -1;
    int32_t port = 0;
    sockaddr_in client{};
    bool heard = false;

    net_fake_server()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(fd, (sockaddr*)&a, sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, (sockaddr*)&a, &n);
        port = ntohs(a.sin_port);
    }
    ~net_fake_server() { close(fd); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

    // The next datagram from the client within ms milliseconds; empty when none came.
    std::vector<uint8_t> take(int ms = 500)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return {};
        uint8_t buffer[2048];
        socklen_t n = sizeof client;
        ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0, (sockaddr*)&client, &n);
        if (got < 0) return {};
        heard = true;
        return std::vector<uint8_t>(buffer, buffer + got);
    }
    // Every datagram waiting now.
    std::vector<std::vector<uint8_t>> take_all()
    {
        std::vector<std::vector<uint8_t>> all;
        for (auto d = take(50); !d.empty(); d = take(50)) all.push_back(d);
        return all;
    }
    void send(const std::vector<uint8_t>& d) { sendto(fd, d.data(), d.size(), 0, (sockaddr*)&client, sizeof client); }
};

// Server datagrams: a kind, then 32-bit words, then raw bytes.
struct datagram {
    std::vector<uint8_t> bytes;
    explicit datagram(uint8_t kind) { bytes.push_back(kind); }
    datagram& word(uint32_t v)
    {
        uint8_t b[4];
        net_put32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    datagram& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    datagram& raw(const uint8_t* p, size_t n)
    {
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }
    datagram& byte(uint8_t b)
    {
        bytes.push_back(b);
        return *this;
    }
    operator const std::vector<uint8_t>&() const { return bytes; }
};
