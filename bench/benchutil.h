// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers the benchmarks share: clocks, CPU time, feeder processes, local
// sockets and an X server of their own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Runs argv (found on PATH) with its output thrown away and waits for it;
// its wait status (exit status 127: it could not be started).
inline int RunQuietly(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The middle of a set of runs (0 for none).
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A child process that waits for a byte on go[0], then runs body and exits
// (or exits when the parent is gone).
inline pid_t spawnFeeder(const int go[2], const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(go[1]);
        char c;
        if (::read(go[0], &c, 1) == 1) body();
        _exit(0);
    }
    return pid;
}

inline quint16 freeTcpPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline int connectTo(quint16 port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    for (int i = 0; i < 200 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0; ++i) ::usleep(10000);
    return s;
}

// Bytes a process has read so far, by its own count (/proc/PID/io rchar);
// -1 when it is gone.
inline long long ProcessBytesRead(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long v = -1;
    while (f >> key >> v)
        if (key == "rchar:") return v;
    return -1;
}

// CPU seconds another process has used (user and system, /proc/PID/stat).
inline double ProcessCpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

inline double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}


// Without DISPLAY, starts Xvfb on :97 (1280 x 1024) and points DISPLAY at
// it; returns its pid (0 when a display was there already).
inline pid_t StartXvfbIfNeeded() {
    pid_t xvfb = 0;
    if (!getenv("DISPLAY")) {
        xvfb = fork();
        if (xvfb == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", ":97", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        setenv("DISPLAY", ":97", 1);
        ::sleep(2);
    }
    return xvfb;
}
