// SPDX-License-Identifier: GPL-3.0-or-later
// Receive-display throughput: 8 MB through displayCOMdata into the visible
// window, in chunks of 1, 64 and 4096 bytes, text and hex display, time
// stamps on, as one endless packet and as one packet per chunk.
//
// Without arguments it runs every case in a fresh process (so that each peak
// memory figure is its own) and prints a table; with "CHUNK hex|text
// endless|packets" it runs one case.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/commainform.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "rx/receiver.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/terminal.h"
#include "app/globals.h"
#include "tests/fakes/fakes.h"
#include "tests/support/find.h"

namespace {
constexpr size_t kTotal = 8u << 20;
constexpr size_t kMB = 1u << 20;
constexpr double kTwoMbaud = 200000.0;  // bytes per second at 2 Mbaud

int runOne(size_t chunk, bool hex, bool packets) {
    FakePlatform fake;
    TForm1 form(fake.platform());
    Find<QTimer>(form, "getNEWSTimer")->stop();  // no port-list refresh in the middle of the run
    form.show();
    Find<QCheckBox>(form, "CheckBox5")->setChecked(hex);
    Find<QCheckBox>(form, "timeoutCRLF")->setChecked(true);
    Find<QComboBox>(form, "ComComboBox1")->setCurrentText("COM3");
    Find<QPushButton>(form, "Button_Open")->click();
    QApplication::processEvents();

    std::string data(chunk, '\0');
    for (size_t i = 0; i < chunk; ++i) data[i] = static_cast<char>("0123456789ABCDEF\r\n xyz"[i % 23]);
    std::vector<double> mbTimes;
    QElapsedTimer t;
    t.start();
    size_t sent = 0, nextMB = kMB, sinceEvents = 0;
    while (sent < kTotal) {
        fake.clock.advance(packets ? 50 : 1);
        fake.serial.arrive(data);
        sent += chunk;
        sinceEvents += chunk;
        // Let the window repaint about as often as a real event loop would.
        if (sinceEvents >= 32768) {
            sinceEvents = 0;
            QApplication::processEvents();
        }
        if (sent >= nextMB) {
            mbTimes.push_back(t.nsecsElapsed() / 1e9);
            nextMB += kMB;
        }
    }
    QApplication::processEvents();
    const double secs = t.nsecsElapsed() / 1e9;
    const double rate = kTotal / secs / 1e6;
    const double first = mbTimes.front();
    const double last = mbTimes.back() - mbTimes[mbTimes.size() - 2];
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%6zu  %-4s  %-7s  %8.2f MB/s  %7.1fx 2Mbaud  last/first MB %5.2f  peak %6.1f MB\n", chunk,
                hex ? "hex" : "text", packets ? "packets" : "endless", rate, kTotal / secs / kTwoMbaud,
                first / last, ru.ru_maxrss / 1024.0);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 4) {
        QApplication app(argc, argv);
        return runOne(std::strtoul(argv[1], nullptr, 10), std::strcmp(argv[2], "hex") == 0,
                      std::strcmp(argv[3], "packets") == 0);
    }
    std::printf(" chunk  mode  packets      throughput        vs 2 Mbaud   last MB vs first    peak RSS\n");
    std::fflush(stdout);
    for (const char* chunk : {"1", "64", "4096"})
        for (const char* mode : {"text", "hex"})
            for (const char* packets : {"endless", "packets"}) {
                pid_t pid = fork();
                if (pid == 0) {
                    execl("/proc/self/exe", argv[0], chunk, mode, packets, static_cast<char*>(nullptr));
                    _exit(127);
                }
                int status = 0;
                waitpid(pid, &status, 0);
            }
    return 0;
}
