// SPDX-License-Identifier: GPL-3.0-or-later
// The waveform window's several channels as a user meets them: the built
// program on an X server (1280 x 1024) with `velto --socket PATH
// /dev/pts/N 2000000` and "多通道" on (8 channels of 16 bits, a span of
// 2000 points), its waveform window opened from the menu with xdotool and
// "实时刷新" checked.
//
//   steady  the device sends 1,000 frames a second for SECONDS (600; a
//           shorter run for a quick look), channel 1 counting: sample sets
//           lost (sent less read, by the program's own count), the plot's
//           redraws a second, and how quickly the window answers the window
//           manager's ping (every 100 ms) while it plots
//   rate    MB of frames at full speed with the waveform window closed and
//           open, alternating, 5 rounds each: MB/s until the program has read
//           every sample set (its count, asked every 20 ms), medians
//
//   bench_wave [SECONDS [MB]]   (600, 40)   BENCH_EXE=path another build
// Without DISPLAY it starts its own Xvfb.
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchutil.h"
#include "bench/pinger.h"
#include "bench/socketprogram.h"

namespace {
// Frame i: channel 1 counts, the others are waves.
std::string Frame(uint32_t i) {
    std::string f = "\xFF\xFE\x01";
    for (int c = 0; c < 8; ++c) {
        const int v = c == 0 ? static_cast<int>(i & 0xFFFF)
                             : static_cast<int>(30000 + 20000 * std::sin(i / (20.0 + 10 * c)));
        f += static_cast<char>(v >> 8);
        f += static_cast<char>(v & 0xFF);
    }
    return f;
}

// The sets read once they stop moving or reach `expected`.
long long SetsRead(const SocketProgram& p, long long expected) {
    long long last = -1;
    double since = now();
    for (const double t0 = now(); now() - t0 < 60 && now() - since < 2; ::usleep(50000)) {
        const long long sets = ReplyField(p.status(), "wave_sets");
        if (sets != last) last = sets, since = now();
        if (last >= expected) break;
    }
    return last;
}

std::string Xdotool(const std::string& args) {
    std::string out;
    if (FILE* f = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The menu entry "数据波形(示波器)", the first of "小工具" (Alt+T): shows or
// hides the waveform window.
void ToggleWaveWindow(const Pinger& main) {
    const std::string id = std::to_string(main.window);
    Xdotool("windowfocus --sync " + id);
    Xdotool("key --window " + id + " alt+t");
    ::usleep(300000);
    Xdotool("key Down Return");
    ::usleep(500000);
}
}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    const size_t mb = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 40;
    const pid_t xvfb = StartXvfbIfNeeded();
    const char* exe = getenv("BENCH_EXE") ? getenv("BENCH_EXE") : VELTO_EXE;
    SocketProgram p;
    if (!p.start(exe, "2000000", B2000000, false,
                 "MultiChannel=Y\r\nChannelFormat=Frames\r\nChannelCount=8\r\nSampleBits=16\r\nWavePoints=2000\r\n")) {
        std::printf("the program did not start\n");
        return 1;
    }
    Pinger pinger;
    if (!pinger.connect() || !pinger.find(p.pid)) {
        std::printf("no window to ping\n");
        return 1;
    }
    ToggleWaveWindow(pinger);
    const std::string wave = Xdotool("search --onlyvisible --name 数据波形");
    if (wave.empty()) {
        std::printf("the waveform window did not open\n");
        return 1;
    }
    // Where "实时刷新" is once the window is at the top left (857 x 556).
    Xdotool("windowmove --sync " + wave + " 0 0");
    Xdotool("mousemove --sync 744 77 click 1");
    std::printf("velto %s, 8 channels x 16 bit, span 2000, waveform window open and live\n", exe);

    // Steady: 1,000 frames a second, paced by the clock.
    const long long sets0 = ReplyField(p.status(), "wave_sets"), redraws0 = ReplyField(p.status(), "wave_redraws");
    const long total = static_cast<long>(seconds * 1000);
    std::thread device([&] {
        const double t0 = now();
        for (long i = 0; i < total;) {
            const long due = std::min<long>(total, static_cast<long>((now() - t0) * 1000) + 1);
            std::string burst;
            for (; i < due; ++i) burst += Frame(static_cast<uint32_t>(i));
            if (!burst.empty()) WriteAll(p.master, burst);
            ::usleep(1000);
        }
    });
    std::vector<double> answers;
    const double start = now();
    while (now() - start < seconds) {
        const double d = pinger.pingOnce(10000);
        answers.push_back(d < 0 ? 10 : d);
        ::usleep(100000);
    }
    device.join();
    const long long sets = SetsRead(p, sets0 + total) - sets0;
    const double took = now() - start;
    const long long redraws = ReplyField(p.status(), "wave_redraws") - redraws0;
    std::sort(answers.begin(), answers.end());
    std::printf("steady  %ld frames in %.0f s: %lld sets read, lost %lld; %.1f redraws/s; answer median %.0f max %.0f ms "
                "(%zu pings)\n",
                total, seconds, sets, total - sets, redraws / took, answers.empty() ? 0 : answers[answers.size() / 2] * 1e3,
                answers.empty() ? 0 : answers.back() * 1e3, answers.size());
    std::fflush(stdout);

    // Rate: the same frames at full speed, the window open and closed.
    std::string feed;
    for (uint32_t i = 0; feed.size() < (mb << 20); ++i) feed += Frame(i);
    std::vector<double> open, closed;
    bool shown = true;
    for (int round = 0; round < 10; ++round) {
        // Until the window has read every set (not only the reader its bytes).
        const long long setsBefore = ReplyField(p.status(), "wave_sets");
        const long long want = setsBefore + static_cast<long long>(feed.size() / 19);
        const double t0 = now();
        std::thread writer([&] { WriteAll(p.master, feed); });
        double done = -1;
        while (now() - t0 < 120) {
            if (ReplyField(p.status(), "wave_sets") >= want) {
                done = now() - t0;
                break;
            }
            ::usleep(20000);
        }
        writer.join();
        const long long got = SetsRead(p, want) - setsBefore;
        const double rate = done > 0 ? feed.size() / 1e6 / done : 0;
        (shown ? open : closed).push_back(rate);
        std::printf("rate    window %-6s %.1f MB/s (%lld of %zu sets)\n", shown ? "open" : "closed", rate, got,
                    feed.size() / 19);
        std::fflush(stdout);
        ToggleWaveWindow(pinger);
        shown = !shown;
        ::usleep(500000);
    }
    const double o = Median(open), c = Median(closed);
    std::printf("rate    medians: open %.1f MB/s, closed %.1f MB/s (%.2f x)\n", o, c, c > 0 ? o / c : 0);
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return 0;
}
