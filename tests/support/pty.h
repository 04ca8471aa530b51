// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The far end of a pseudo-terminal for tests: what a device would write and
// read, with the line settings as the far end sees them.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

// The far end of a pseudo-terminal: what a device would write and read.
struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ptsname(master);
    }
    ~Pty() { closeMaster(); }
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    void writeAll(const std::string& s) const {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::write(master, s.data() + done, s.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN) return;
        }
    }
    // The line settings, read from the far end (a pair shares them).
    tcflag_t cflag() const {
        termios t{};
        return tcgetattr(master, &t) == 0 ? t.c_cflag : 0;
    }
    // The output bit rate in bit/s, custom rates included.
    unsigned lineSpeed() const {
        struct {  // the kernel's termios2
            tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
            cc_t c_line, c_cc[19];
            speed_t c_ispeed, c_ospeed;
        } t{};
        return ::ioctl(master, _IOR('T', 0x2A, decltype(t)), &t) == 0 ? t.c_ospeed : 0;
    }
    // Reads until `n` bytes came or `ms` passed.
    std::string read(size_t n, int ms) const {
        std::string out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < n && std::chrono::steady_clock::now() < until) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t got = ::read(master, buf, sizeof buf);
            if (got > 0) out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
};

// Until done() holds, without running the event loop (a reader thread
// fills what done() looks at); false when ms pass first.
inline bool HoldsWithin(const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}
