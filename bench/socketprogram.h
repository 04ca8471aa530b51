// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The built program as a script meets it: a copy in a folder of its own
// (settings for the 5M display limit, the display mode and a 1280 x 1024
// window, and any velto-extra.ini lines), started on an X server with
// `velto --socket PATH /dev/pts/N BAUD`; the device is the pty's far end.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/benchutil.h"

inline int UnixConnect(const std::string& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Writes all of bytes (in pieces of at most 4 KiB), or stops at an error.
inline void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, std::min<size_t>(4096, bytes.size() - done));
        if (n > 0) done += static_cast<size_t>(n);
        else if (errno != EINTR && errno != EAGAIN) return;
    }
}

// One {"cmd":"status"} on an open control connection and its reply line
// ("" when the socket failed).
inline std::string StatusReply(int c) {
    const std::string line = "{\"cmd\":\"status\"}\n";
    if (::write(c, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::string();
    std::string reply;
    char buf[4096];
    while (reply.find('\n') == std::string::npos) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) return std::string();
        reply.append(buf, static_cast<size_t>(n));
    }
    return reply;
}

// A number field of a reply line (-1 when it has none).
inline long long ReplyField(const std::string& reply, const char* key) {
    const size_t at = reply.find(std::string("\"") + key + "\":");
    return at == std::string::npos ? -1 : std::atoll(reply.c_str() + at + std::strlen(key) + 3);
}

struct SocketProgram {
    char folder[32] = "/tmp/velto-bench-XXXXXX";
    std::string socket;
    pid_t pid = -1;
    int master = -1;
    std::string slave;

    // baud as typed, speed its termios constant (the port is open once the
    // pty has it); hex: HEX display; extra: velto-extra.ini's lines.
    bool start(const std::string& exe, const char* baud, speed_t speed, bool hex, const std::string& extra = "") {
        if (!mkdtemp(folder)) return false;
        const std::string copy = std::string(folder) + "/velto";
        {
            std::ifstream in(exe, std::ios::binary);
            std::ofstream out(copy, std::ios::binary);
            out << in.rdbuf();
        }
        ::chmod(copy.c_str(), 0755);
        {
            std::ofstream ini(std::string(folder) + "/velto51.ini");
            ini << ";bench\r\nN1059=," << (hex ? "Y" : "N")
                << "\r\nN1067=,5000000\r\nN1082=,1280\r\nN1083=,1024\r\nN1084=,0\r\nN1085=,0\r\nN1063=,N\r\n;end";
            if (!extra.empty()) std::ofstream(std::string(folder) + "/velto-extra.ini") << extra;
        }
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
        socket = std::string(folder) + "/run/velto.sock";
        pid = fork();
        if (pid == 0) {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(copy.c_str(), copy.c_str(), "--socket", socket.c_str(), slave.c_str(), baud,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (const double t0 = now(); now() - t0 < 30; ::usleep(50000)) {
            const int c = UnixConnect(socket + ".ctl");
            if (c < 0) continue;
            ::close(c);
            termios t{};
            if (tcgetattr(master, &t) == 0 && cfgetospeed(&t) == speed) {
                ::usleep(1500000);  // start-up finishes; the window is painted
                return true;
            }
        }
        return false;
    }
    // The status reply on a connection of its own.
    std::string status() const {
        const int c = UnixConnect(socket + ".ctl");
        if (c < 0) return std::string();
        const std::string reply = StatusReply(c);
        ::close(c);
        return reply;
    }
    ~SocketProgram() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) ::close(master);
        RunQuietly({"rm", "-rf", folder});
    }
};
