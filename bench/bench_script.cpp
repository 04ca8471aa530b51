// SPDX-License-Identifier: GPL-3.0-or-later
// The script socket as a script meets it: the built program on an X server
// (1280 x 1024) with `velto --socket PATH /dev/pts/N 2000000`, the device on
// the far end of the pseudo-terminal, scripts on the sockets, each in a
// process of its own.
//
//   receive  8 MB from the device, text display: how fast the program reads
//            them with no raw client and with one that reads everything
//            (which must get every byte), alternating, 3 rounds, medians
//   send     8 MB written into the raw socket until the device has them,
//            beside the same bytes written straight into the pty
//   status   round trips of {"cmd":"status"} while 1 MB/s arrives
//
//   tio      the same through tio's socket mode (2 MB), when tio is installed
//
//   bench_script [MB]   (8)    BENCH_EXE=path another build, BENCH_TIO=0 no tio
// Without DISPLAY it starts its own Xvfb.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchutil.h"
#include "bench/socketprogram.h"

namespace {
long long bytesRead(pid_t pid) { return ProcessBytesRead(pid); }

// Reads from fd until n bytes came (or 60 s); the count read.
size_t drain(int fd, size_t n) {
    std::vector<char> buf(1 << 16);
    size_t got = 0;
    const double t0 = now();
    while (got < n && now() - t0 < 60) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t r = ::read(fd, buf.data(), buf.size());
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

std::string Feed(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 61 == 60 ? '\n' : 'a' + i % 26);
    return s;
}

// Until the window has shown what it read: its count stays put for 300 ms
// (the reader reads ahead of the window).
void settle(SocketProgram& p) {
    const int c = UnixConnect(p.socket + ".ctl");
    if (c < 0) return;
    std::string last;
    double since = now();
    for (const double t0 = now(); now() - t0 < 60 && now() - since < 0.3;) {
        const std::string reply = StatusReply(c);
        if (reply.empty()) break;
        const size_t rx = reply.find("\"rx\":");
        const std::string count = rx == std::string::npos ? reply : reply.substr(rx, reply.find(',', rx) - rx);
        if (count != last) last = count, since = now();
        ::usleep(50000);
    }
    ::close(c);
}

// Seconds the program takes to read `feed` off the device, with or without
// a raw client reading everything (which must get it all).
double receiveRun(SocketProgram& p, const std::string& feed, bool client, bool& whole) {
    settle(p);  // the last round's bytes are all shown before a client comes
    pid_t reader = -1;
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    if (client) {
        reader = fork();
        if (reader == 0) {
            const int s = UnixConnect(p.socket);
            if (::write(ready[1], "r", 1) != 1) _exit(3);
            const size_t got = s >= 0 ? drain(s, feed.size()) : 0;
            if (got != feed.size()) std::printf("  the raw client got %zu of %zu bytes\n", got, feed.size());
            std::fflush(stdout);
            _exit(got == feed.size() ? 0 : 1);
        }
        char c;
        if (::read(ready[0], &c, 1) != 1) return -1;
        ::usleep(200000);  // the window has taken the connection
    }
    ::close(ready[0]);
    ::close(ready[1]);
    const long long base = bytesRead(p.pid);
    const double start = now();
    const pid_t device = fork();
    if (device == 0) {
        WriteAll(p.master, feed);
        _exit(0);
    }
    double done = -1;
    while (now() - start < 120) {
        if (bytesRead(p.pid) - base >= static_cast<long long>(feed.size())) {
            done = now() - start;
            break;
        }
        ::usleep(1000);
    }
    waitpid(device, nullptr, 0);
    whole = true;
    if (client) {
        int status = 0;
        waitpid(reader, &status, 0);
        whole = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return done;
}

// Seconds until the device has read `bytes` written by `write` (a raw
// client, or a writer on the pty's own end).
double sendRun(SocketProgram& p, const std::string& bytes, bool throughSocket) {
    int slaveFd = -1;
    if (!throughSocket) slaveFd = ::open(p.slave.c_str(), O_WRONLY | O_NOCTTY);
    const double start = now();
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = throughSocket ? UnixConnect(p.socket) : slaveFd;
        if (fd < 0) _exit(1);
        WriteAll(fd, bytes);
        if (throughSocket) ::sleep(30);  // stays connected until the device has it all
        _exit(0);
    }
    const size_t got = drain(p.master, bytes.size());
    const double t = now() - start;
    settle(p);  // the echoes shown
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    if (slaveFd >= 0) ::close(slaveFd);
    return got == bytes.size() ? t : -1;
}

// Round trips of status (ms) while the device sends 1 MB/s.
std::vector<double> statusRun(SocketProgram& p, int count) {
    const pid_t device = fork();
    if (device == 0) {
        const std::string ms(1000, 'x');
        const double t0 = now();
        for (int i = 0;; ++i) {
            WriteAll(p.master, ms);
            const double next = t0 + (i + 1) / 1000.0;
            if (next > now()) ::usleep(static_cast<useconds_t>((next - now()) * 1e6));
        }
    }
    std::vector<double> ms;
    const int c = UnixConnect(p.socket + ".ctl");
    for (int i = 0; c >= 0 && i < count; ++i) {
        const double t0 = now();
        if (StatusReply(c).empty()) break;
        ms.push_back((now() - t0) * 1000);
        ::usleep(20000);
    }
    if (c >= 0) ::close(c);
    kill(device, SIGKILL);
    waitpid(device, nullptr, 0);
    drain(p.master, 0);
    return ms;
}
// The same two directions through tio's socket mode (tio from Debian),
// when it is installed: `tio --socket unix:PATH`, its own terminal a pty.
void tioRun(size_t bytes) {
    if (RunQuietly({"tio", "--version"}) != 0) {
        std::printf("tio      not installed (apt install tio) - no comparison\n");
        return;
    }
    const int dev = posix_openpt(O_RDWR | O_NOCTTY), term = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(dev), unlockpt(dev), grantpt(term), unlockpt(term);
    const std::string devName = ptsname(dev), termName = ptsname(term);
    char folder[] = "/tmp/velto-tio-XXXXXX";
    if (!mkdtemp(folder)) return;
    const std::string path = std::string(folder) + "/tio.sock";
    const pid_t tio = fork();
    if (tio == 0) {
        setsid();
        const int t = ::open(termName.c_str(), O_RDWR);
        dup2(t, 0), dup2(t, 1), dup2(t, 2);
        execlp("tio", "tio", "--socket", ("unix:" + path).c_str(), "-b", "2000000", devName.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // What tio prints to its terminal is read and thrown away.
    const pid_t sink = fork();
    if (sink == 0) {
        char buf[65536];
        while (::read(term, buf, sizeof buf) > 0) {
        }
        _exit(0);
    }
    int c = -1;
    for (const double t0 = now(); c < 0 && now() - t0 < 10; ::usleep(50000)) c = UnixConnect(path);
    if (c < 0) {
        std::printf("tio      did not open its socket\n");
    } else {
        ::usleep(500000);
        const std::string feed = Feed(bytes);
        double start = now();
        const pid_t device = fork();
        if (device == 0) {
            WriteAll(dev, feed);
            _exit(0);
        }
        const size_t got = drain(c, bytes);
        const double receive = now() - start;
        kill(device, SIGKILL);
        waitpid(device, nullptr, 0);
        start = now();
        const pid_t writer = fork();
        if (writer == 0) {
            WriteAll(c, feed);
            ::sleep(60);
            _exit(0);
        }
        const size_t sent = drain(dev, bytes);
        const double send = now() - start;
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        std::printf("tio      %zu MB: receive %.2f MB/s (%zu bytes reached the client), send %.2f MB/s (%zu bytes)\n",
                    bytes >> 20, got / 1e6 / receive, got, sent / 1e6 / send, sent);
        ::close(c);
    }
    kill(tio, SIGTERM);
    waitpid(tio, nullptr, 0);
    ::close(term);
    kill(sink, SIGKILL);
    waitpid(sink, nullptr, 0);
    ::close(dev);
    RunQuietly({"rm", "-rf", folder});
}
}  // namespace

int main(int argc, char** argv) {
    const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
    const pid_t xvfb = StartXvfbIfNeeded();
    const char* exe = getenv("BENCH_EXE") ? getenv("BENCH_EXE") : VELTO_EXE;
    std::printf("%zu MB; velto %s on %s, window 1280 x 1024, a pty at 2000000 bit/s\n", mb, exe, getenv("DISPLAY"));
    std::fflush(stdout);
    SocketProgram p;
    if (!p.start(exe, "2000000", B2000000, false)) {
        std::printf("the program did not start with its socket\n");
        return 1;
    }
    const std::string feed = Feed(mb << 20);
    std::vector<double> without, with;
    bool allWhole = true;
    for (int round = 0; round < 3; ++round)
        for (bool client : {false, true}) {
            bool whole = false;
            const double t = receiveRun(p, feed, client, whole);
            allWhole = allWhole && whole;
            (client ? with : without).push_back(t > 0 ? (mb << 20) / 1e6 / t : 0);
        }
    std::printf("receive  no client %6.1f MB/s   one raw client %6.1f MB/s (%.2f)   the client got every byte: %s\n",
                Median(without), Median(with), Median(with) / Median(without), allWhole ? "yes" : "NO");
    std::fflush(stdout);

    std::vector<double> direct, socket;
    for (int round = 0; round < 3; ++round) {
        const double d = sendRun(p, feed, false), s = sendRun(p, feed, true);
        direct.push_back(d > 0 ? (mb << 20) / 1e6 / d : 0);
        socket.push_back(s > 0 ? (mb << 20) / 1e6 / s : 0);
    }
    std::printf("send     straight into the pty %6.1f MB/s   through the raw socket %6.1f MB/s (%.2f)\n",
                Median(direct), Median(socket), Median(socket) / Median(direct));
    std::fflush(stdout);

    std::vector<double> rt = statusRun(p, 200);
    std::sort(rt.begin(), rt.end());
    if (rt.empty()) std::printf("status   no answers\n");
    else
        std::printf("status   while 1 MB/s arrives: %zu round trips, median %.1f ms, 99th percentile %.1f ms, max %.1f ms\n",
                    rt.size(), rt[rt.size() / 2], rt[std::min(rt.size() - 1, rt.size() * 99 / 100)], rt.back());
    std::fflush(stdout);
    // BENCH_TIO=0 leaves the comparison out (tio needs about 8 s for 2 MB).
    if (!getenv("BENCH_TIO") || std::string(getenv("BENCH_TIO")) != "0") tioRun(2 << 20);
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return 0;
}
