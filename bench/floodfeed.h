// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the flood benchmarks feed: one megabyte of text lines or random
// bytes, written at full speed in 64-byte writes, or sent as 64-byte
// datagrams by several UDP peers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "bench/benchutil.h"

inline constexpr size_t kChunk = 64;

// One megabyte of what is fed: text lines, or random bytes.
inline std::string pattern(bool text) {
    std::string p;
    p.reserve(1 << 20);
    if (text) {
        for (int i = 0; p.size() < (1u << 20); ++i)
            p += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog 0123456789\r\n";
    } else {
        std::mt19937 r(7);
        while (p.size() < (1u << 20)) p += static_cast<char>(r() & 0xFF);
    }
    p.resize(1 << 20);
    return p;
}

// Writes `total` bytes to fd in 64-byte writes; returns when done.
// The bytes per write: kChunk, or BENCH_WRITE (4096: a device that sends
// in large bursts).
inline size_t feedChunk() {
    const char* w = getenv("BENCH_WRITE");
    const long n = w ? std::atol(w) : 0;
    return n > 0 ? static_cast<size_t>(n) : kChunk;
}

inline void feed(int fd, size_t total, bool text) {
    const std::string p = pattern(text);
    const size_t chunk = feedChunk();
    size_t sent = 0;
    while (sent < total) {
        const size_t off = sent % p.size();
        const size_t n = std::min(chunk, total - sent);
        const ssize_t w = ::write(fd, p.data() + off, std::min(n, p.size() - off));
        if (w > 0) sent += static_cast<size_t>(w);
        else if (w < 0 && errno != EINTR && errno != EAGAIN) break;
    }
}

// UDP: five peers send 64-byte datagrams for this long (UDP drops what the
// receiver cannot take, so the figure is what arrived, and the click delay).
inline constexpr double kUdpSeconds = 3.0;
inline constexpr int kUdpPeers = 5;

inline void udpFeed(quint16 port, bool text) {
    // Real peers are other machines: here they must not starve the window
    // of this machine's two cores.
    if (::nice(19) == -1) std::perror("nice");
    const std::string p = pattern(text);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const double end = now() + kUdpSeconds;
    for (size_t off = 0; now() < end; off = (off + kChunk) % (p.size() - kChunk))
        ::sendto(s, p.data() + off, kChunk, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(s);
}

// The reference reader: `cat` on the raw pty `slave` (at `speed`, which a
// pty only records), output thrown away. closeInChild: the master, so that
// cat sees the hang-up once the feeder closes the last copy (-1: keep).
inline pid_t spawnCat(const std::string& slave, speed_t speed, int closeInChild = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (closeInChild >= 0) ::close(closeInChild);
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, speed);
        tcsetattr(fd, TCSANOW, &t);
        dup2(fd, 0);
        ::close(fd);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execlp("cat", "cat", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}
