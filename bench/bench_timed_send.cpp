// SPDX-License-Identifier: GPL-3.0-or-later
// How close timed sending comes to a 10 ms period: the send box goes out
// through the real serial layer to a pseudo-terminal while the far end
// notes when each frame arrives. Prints the median period and its spread.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "app/commainform.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "rx/receiver.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/terminal.h"
#include "app/globals.h"
#include "app/realplatform.h"
#include "link/qtserialcomponent.h"
#include "link/ttydevices.h"
#include "tests/fakes/fakes.h"
#include "tests/support/find.h"

// Builds a platform from the real serial component and clock with fake dialogs, system info and
// port system, opens COM7 on a pty, sends one byte every 10 ms for 5 s and prints the spread of
// periods between arrivals; it returns 1 when the pty cannot be set up, 2 when the port did not
// open, 3 with fewer than 10 periods.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int periodMs = 10, seconds = 5;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // ptsname below only gives a usable slave path once grantpt and unlockpt have both succeeded.
    if (master < 0 || grantpt(master) || unlockpt(master)) return 1;
    QTemporaryDir dir;
    const std::string map = PortMapFilePath(dir.path().toStdString());
    // The map names the pty slave as COM7, so opening COM7 in the window opens that slave.
    std::ofstream(map) << "COM7=" << ptsname(master) << "\n";

    QtSerialComponent serial(map);
    RealClock clock;
    FakeDialogs dialogs;
    FakeSystemInfo system;
    FakePortSystem ports;
    Platform p{&serial, &dialogs, &clock, &system, &ports};
    TForm1 form(p);
    Find<QTimer>(form, "getNEWSTimer")->stop();  // its port-list refresh would stop timed sending
    form.show();
    Find<QComboBox>(form, "ComComboBox1")->setCurrentText("COM7");
    Find<QPushButton>(form, "Button_Open")->click();
    if (!serial.connected()) return 2;
    Find<QCheckBox>(form, "timeoutCRLF")->setChecked(false);
    form.sendPanel().setSendBoxText("x");

    // The far end: one arrival time per byte.
    std::vector<qint64> arrivals;
    std::atomic<bool> stop{false};
    QElapsedTimer t;
    t.start();
    // Polling with a 50 ms timeout lets the thread see stop within that time; arrivals is filled
    // only here and read by main only after join.
    std::thread reader([&] {
        char buf[256];
        while (!stop) {
            pollfd pf{master, POLLIN, 0};
            if (::poll(&pf, 1, 50) <= 0) continue;
            ssize_t n = ::read(master, buf, sizeof buf);
            // Bytes taken in one read get nearly the same timestamp, so a batch shows up as
            // periods near 0 ms.
            for (ssize_t i = 0; i < n; ++i) arrivals.push_back(t.nsecsElapsed());
        }
    });
    Find<QLineEdit>(form, "Edit1")->setText(QString::number(periodMs));
    Find<QCheckBox>(form, "CheckBox3")->setChecked(true);
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    Find<QCheckBox>(form, "CheckBox3")->setChecked(false);
    QCoreApplication::processEvents();
    // The 100 ms pause lets bytes still in flight reach the reader before it is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    reader.join();

    std::vector<double> periods;
    // Nanoseconds to milliseconds, e.g. 10,000,000 ns gives 10.0 ms.
    for (size_t i = 1; i < arrivals.size(); ++i) periods.push_back((arrivals[i] - arrivals[i - 1]) / 1e6);
    if (periods.size() < 10) return 3;
    std::sort(periods.begin(), periods.end());
    // The index q * (n - 1) is truncated: with 500 periods, q 0.95 gives 474.05 and so index 474.
    auto pct = [&](double q) { return periods[static_cast<size_t>(q * (periods.size() - 1))]; };
    std::printf("timed send, period set %d ms, %zu sends in %d s\n", periodMs, arrivals.size(), seconds);
    std::printf("median %.3f ms, p5 %.3f ms, p95 %.3f ms, min %.3f ms, max %.3f ms\n", pct(0.5), pct(0.05),
                pct(0.95), periods.front(), periods.back());
    return 0;
}
