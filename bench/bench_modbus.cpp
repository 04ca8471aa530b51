// SPDX-License-Identifier: GPL-3.0-or-later
// Modbus RTU frames as a bus delivers them, decoded by the real program:
// the built program on an X server (1280 x 1024, HEX display, decoding
// on) with `velto --socket PATH /dev/pts/N 115200`; a device on the far end
// of the pseudo-terminal writes frames of every function (requests,
// responses, exceptions; 8 to 255 bytes) with a pause of 5 ms after each,
// and then the same number of frames each cut at a random byte into two
// writes with no pause between them. The program's own counts (the control
// socket's "frames_ok" and "frames_bad") say how many it found whole; a
// frame split or joined wrongly gives bad lines and fewer whole frames.
//
//   bench_modbus [FRAMES]   (10000 each way)   BENCH_EXE=path another build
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
#include <random>
#include <string>
#include <vector>

#include "bench/benchutil.h"
#include "bench/socketprogram.h"

namespace {
// The bench's own CRC (not the program's): the frames are right by this.
std::string WithCrc(std::string f) {
    uint16_t crc = 0xFFFF;
    for (unsigned char b : f) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    f += static_cast<char>(crc & 0xFF);
    f += static_cast<char>(crc >> 8);
    return f;
}

// A frame of a random function, as a master or a server sends it.
std::string RandomFrame(std::mt19937& r) {
    const auto byte = [&r] { return static_cast<char>(r() & 0xFF); };
    std::string f(1, static_cast<char>(1 + r() % 247));
    switch (r() % 8) {
        case 0:  // a read request, functions 1 to 4
        case 1:
            f += static_cast<char>(1 + r() % 4);
            for (int i = 0; i < 4; ++i) f += byte();
            break;
        case 2: {  // registers read back: up to 125
            const int n = 1 + static_cast<int>(r() % 125);
            f += static_cast<char>(3);
            f += static_cast<char>(2 * n);
            for (int i = 0; i < 2 * n; ++i) f += byte();
            break;
        }
        case 3: {  // coils read back
            const int n = 1 + static_cast<int>(r() % 250);
            f += static_cast<char>(1);
            f += static_cast<char>(n);
            for (int i = 0; i < n; ++i) f += byte();
            break;
        }
        case 4:  // a single write, or its echo
            f += static_cast<char>(5 + r() % 2);
            for (int i = 0; i < 4; ++i) f += byte();
            break;
        case 5: {  // a multiple write request: up to 123 registers
            const int n = 1 + static_cast<int>(r() % 123);
            f += static_cast<char>(16);
            f += '\0';
            f += byte();
            f += '\0';
            f += static_cast<char>(n);
            f += static_cast<char>(2 * n);
            for (int i = 0; i < 2 * n; ++i) f += byte();
            break;
        }
        case 6:  // a multiple write's answer
            f += static_cast<char>(15 + r() % 2);
            for (int i = 0; i < 4; ++i) f += byte();
            break;
        default:  // an exception
            f += static_cast<char>(0x80 | (1 + r() % 6));
            f += static_cast<char>(1 + r() % 4);
            break;
    }
    return WithCrc(f);
}

// The program's counts once they stop moving (good, bad).
std::pair<long long, long long> Counts(SocketProgram& p, long long expected) {
    const int c = UnixConnect(p.socket + ".ctl");
    std::pair<long long, long long> last{-1, -1};
    double since = now();
    for (const double t0 = now(); c >= 0 && now() - t0 < 120 && now() - since < 2;) {
        const std::string reply = StatusReply(c);
        if (reply.empty()) break;
        const std::pair<long long, long long> now_{ReplyField(reply, "frames_ok"), ReplyField(reply, "frames_bad")};
        if (now_ != last) last = now_, since = now();
        if (last.first + last.second >= expected) break;
        ::usleep(100000);
    }
    if (c >= 0) ::close(c);
    return last;
}
}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 10000;
    const pid_t xvfb = StartXvfbIfNeeded();
    const char* exe = getenv("BENCH_EXE") ? getenv("BENCH_EXE") : VELTO_EXE;
    SocketProgram p;
    if (!p.start(exe, "115200", B115200, true, "Decode=ModbusRTU\r\nDecodeOn=Y\r\n")) {
        std::printf("the program did not start\n");
        return 1;
    }
    std::printf("%ld Modbus RTU frames each way to velto %s at 115200 bit/s (silent interval 2 ms), HEX display\n",
                frames, exe);
    std::mt19937 r(11);
    long long bytes = 0;
    const double t0 = now();
    const double cpu0 = ProcessCpuSeconds(p.pid);
    for (long i = 0; i < frames; ++i) {
        const std::string f = RandomFrame(r);
        bytes += static_cast<long long>(f.size());
        WriteAll(p.master, f);
        ::usleep(5000);
    }
    const auto paused = Counts(p, frames);
    const double t1 = now();
    std::printf("paused 5 ms:    %lld bytes; found whole %lld of %ld, bad lines %lld; %.1f s, program CPU %.2f s\n",
                bytes, paused.first, frames, paused.second, t1 - t0, ProcessCpuSeconds(p.pid) - cpu0);
    for (long i = 0; i < frames; ++i) {
        const std::string f = RandomFrame(r);
        const size_t cut = 1 + r() % (f.size() - 1);
        WriteAll(p.master, f.substr(0, cut));
        WriteAll(p.master, f.substr(cut));
        ::usleep(5000);
    }
    const auto split = Counts(p, 2 * frames);
    std::printf("cut in two:     found whole %lld of %ld, bad lines %lld; %.1f s\n", split.first - paused.first,
                frames, split.second - paused.second, now() - t1);
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return paused.first == frames && paused.second == 0 && split.first == 2 * frames && split.second == 0 ? 0 : 1;
}
