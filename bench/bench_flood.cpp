// SPDX-License-Identifier: GPL-3.0-or-later
// A flood as a user meets it: the program's window at 1280 x 1024 on an X
// server (xcb), built on the real platform services exactly as main() builds
// it, a pseudo-terminal mapped as COM7 and opened through the window's own
// controls (or a TCP client connecting to the window's TCP server), fed from
// another process at full speed in 64-byte writes.
//
// Reports, per case: MB/s (from the first write until the program has read
// every byte), the program's CPU seconds during the feed, its peak RSS, the
// rates of the first and last tenth, and the longest delay of a click (a
// press and release posted every 100 ms to a button, until its handler ran).
// In the same run, the same feed read by `cat` (pty) or by a plain reader
// (TCP) gives the ceiling of this machine. A UDP case floods the window's UDP
// endpoint from five peers for 3 s and reports what arrived and the clicks.
//
//   bench_flood [MB]          every case, each in a fresh process (80 MB)
//
// Without DISPLAY it starts its own Xvfb.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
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
#include "app/realservices.h"
#include "wave/form2.h"
#include "bench/benchutil.h"
#include "bench/floodfeed.h"
#include "link/ttydevices.h"
#include "tests/support/find.h"

namespace {
int runProgram(const std::string& link, bool text, size_t total) {
    const bool tcp = link == "tcp", udp = link == "udp";
    int goPipe[2];
    if (::pipe(goPipe) != 0) return 1;
    int master = -1;
    std::string slave;
    quint16 port = 0;
    pid_t feeder;
    std::vector<pid_t> udpFeeders;
    if (udp) {
        port = freeTcpPort();
        for (int i = 0; i < kUdpPeers; ++i) udpFeeders.push_back(spawnFeeder(goPipe, [&] { udpFeed(port, text); }));
        feeder = udpFeeders.front();
    } else if (tcp) {
        port = freeTcpPort();
        feeder = spawnFeeder(goPipe, [&] {
            const int s = connectTo(port);
            feed(s, total, text);
            ::close(s);
        });
    } else {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
        feeder = spawnFeeder(goPipe, [&] { feed(master, total, text); });
    }

    QApplication app(*new int(1), new char*[2]{const_cast<char*>("bench_flood"), nullptr});
    QTemporaryDir dir;
    const std::string mapFile = PortMapFilePath(dir.path().toStdString());
    std::ofstream(mapFile) << "COM7=" << slave << "\n";
    RealServices services(mapFile);
    QtSerialComponent& serial = *services.serial;
    TForm1 form(services.platform());
    services.dialogs.setParent(&form);
    form.move(0, 0);
    form.resize(1280, 1024);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    QTest::qWait(600);  // start-up refreshes the port list

    // As a user would: the 5M limit, the display mode, the link.
    Find<QAction>(form, "N5M")->trigger();
    Find<QCheckBox>(form, "CheckBox5")->setChecked(!text);
    if (udp) {
        Find<QAction>(form, "UDP1")->trigger();
        Find<QLineEdit>(form, "localPort")->setText(QString::number(port));
        Find<QLineEdit>(form, "remoteIP")->setText(QStringLiteral("127.0.0.1"));
        Find<QPushButton>(form, "Connect")->click();
    } else if (tcp) {
        Find<QAction>(form, "TCPServer1")->trigger();
        Find<QLineEdit>(form, "localPort")->setText(QString::number(port));
        Find<QPushButton>(form, "Connect")->click();
    } else {
        const int i = Find<QComboBox>(form, "ComComboBox1")->findText(QStringLiteral("COM7"), Qt::MatchStartsWith);
        Find<QComboBox>(form, "ComComboBox1")->setCurrentIndex(i);
        emit Find<QComboBox>(form, "ComComboBox1")->activated(i);
        Find<QPushButton>(form, "Button_Open")->click();
        if (!serial.connected()) {
            std::fprintf(stderr, "COM7 did not open\n");
            return 1;
        }
    }
    // VELTO_WAVE=1: the waveform window open in real-time refresh.
    const bool wave = getenv("VELTO_WAVE") != nullptr;
    if (wave) {
        Find<QAction>(form, "BitBtn1")->trigger();
        Find<QCheckBox>(form.waveform(), "CheckBox14")->setChecked(true);
    }
    QTest::qWait(200);

    size_t got = 0;
    std::vector<double> tenth;
    double start = 0;
    QObject::connect(&form.links(), &Links::received, [&](const std::string& b) {
        got += b.size();
        while (tenth.size() < 10 && got >= total * (tenth.size() + 1) / 10) tenth.push_back(now());
    });
    // Clicks: posted every 100 ms from another thread, timed until handled.
    std::atomic<double> posted{0};
    std::atomic<bool> clicking{true};
    double worstClick = 0;
    int clicks = 0;
    QObject::connect(Find<QPushButton>(form, "Button8"), &QPushButton::clicked, [&] {
        const double d = now() - posted.load();
        worstClick = std::max(worstClick, d);
        ++clicks;
        posted = 0;
    });
    QPushButton* target = Find<QPushButton>(form, "Button8");
    std::thread clicker([&] {
        while (clicking) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (posted.load() != 0) continue;  // the last one is still waiting
            const QPointF at(4, 4);
            posted = now();
            QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, target->mapToGlobal(at),
                                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, target->mapToGlobal(at),
                                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
    });

    // Which widgets paint, and how much (VELTO_PAINTS=1).
    struct PaintCounter : QObject {
        std::map<QString, std::pair<long, double>> paints;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                auto& p = paints[o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                                           : o->objectName()];
                p.first += 1;
                const QRect r = static_cast<QPaintEvent*>(e)->rect();
                p.second += double(r.width()) * r.height();
            }
            return false;
        }
    } counter;
    if (getenv("VELTO_PAINTS")) app.installEventFilter(&counter);
    const double cpu0 = cpuSeconds();
    start = now();
    for (int i = udp ? kUdpPeers : 1; i > 0; --i)
        if (::write(goPipe[1], "g", 1) != 1) return 1;
    QElapsedTimer limit;
    limit.start();
    if (udp) {
        while (now() < start + kUdpSeconds) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double end = now();
        const double cpu = cpuSeconds() - cpu0;
        clicking = false;
        clicker.join();
        for (pid_t f : udpFeeders) waitpid(f, nullptr, 0);
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("udp    %-4s %7.1f MB/s arrived from %d peers in %.0f s  cpu %6.1f s  peak %6.1f MB  click max %5.0f "
                    "ms (%d)\n",
                    text ? "text" : "hex", got / 1e6 / (end - start), kUdpPeers, kUdpSeconds, cpu,
                    ru.ru_maxrss / 1024.0, worstClick * 1000, clicks);
        std::fflush(stdout);
        ::_exit(0);
    }
    while (got < total && limit.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double end = now();
    const double cpu = cpuSeconds() - cpu0;
    clicking = false;
    clicker.join();
    QCoreApplication::processEvents();
    waitpid(feeder, nullptr, 0);

    // VELTO_HOLD=s keeps the window up a while (to look at it).
    if (const char* hold = getenv("VELTO_HOLD")) QTest::qWait(std::atoi(hold) * 1000);
    for (const auto& [name, p] : counter.paints)
        std::printf("  paints %-24s %6ld  %10.1f Mpixel\n", name.toStdString().c_str(), p.first, p.second / 1e6);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double mb = total / 1e6;
    const double first = tenth.empty() ? 0 : mb / 10 / (tenth[0] - start);
    const double last = tenth.size() < 10 ? 0 : mb / 10 / (tenth[9] - tenth[8]);
    std::printf("%-6s %-4s %7.1f MB/s  cpu %6.1f s  peak %6.1f MB  first %6.1f  last %6.1f MB/s (%.2f)  "
                "click max %5.0f ms (%d)%s%s\n",
                tcp ? "tcp" : "serial", text ? "text" : "hex", mb / (end - start), cpu, ru.ru_maxrss / 1024.0, first,
                last, first > 0 ? last / first : 0.0, worstClick * 1000, clicks, got < total ? "  INCOMPLETE" : "",
                wave ? "  waveform live" : "");
    std::fflush(stdout);
    ::_exit(0);  // skip the teardown: the figures are out
}

// The ceiling: the same feed read by cat (pty) or by a plain reader (TCP).
int runReference(bool tcp, bool text, size_t total) {
    int goPipe[2];
    if (::pipe(goPipe) != 0) return 1;
    pid_t reader, feeder;
    if (tcp) {
        int l = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(l, 1);
        socklen_t len = sizeof a;
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        const quint16 port = ntohs(a.sin_port);
        reader = fork();
        if (reader == 0) {
            int c = ::accept(l, nullptr, nullptr);
            char buf[65536];
            while (::read(c, buf, sizeof buf) > 0) {
            }
            _exit(0);
        }
        ::close(l);
        feeder = spawnFeeder(goPipe, [&] {
            const int s = connectTo(port);
            feed(s, total, text);
            ::close(s);
        });
    } else {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        const std::string slave = ptsname(master);
        reader = spawnCat(slave, B38400, master);
        ::usleep(200000);  // cat is reading
        feeder = spawnFeeder(goPipe, [&] {
            feed(master, total, text);
            ::close(master);  // cat reads to the end, then sees the hang-up
        });
        ::close(master);
    }
    const double start = now();
    if (::write(goPipe[1], "g", 1) != 1) return 1;
    waitpid(reader, nullptr, 0);
    const double end = now();
    waitpid(feeder, nullptr, 0);
    std::printf("%-6s %-4s %7.1f MB/s  reference (%s)\n", tcp ? "tcp" : "serial", text ? "text" : "hex",
                total / 1e6 / (end - start), tcp ? "plain reader" : "cat");
    std::fflush(stdout);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 5) {
        const bool tcp = std::strcmp(argv[1], "tcp") == 0;
        const bool text = std::strcmp(argv[2], "text") == 0;
        const size_t total = std::strtoul(argv[3], nullptr, 10) << 20;
        return std::strcmp(argv[4], "ref") == 0 ? runReference(tcp, text, total) : runProgram(argv[1], text, total);
    }
    // "wave [MB]": TCP text with the waveform window closed and open live,
    // alternating, three times each.
    const bool waveCases = argc > 1 && std::strcmp(argv[1], "wave") == 0;
    if (waveCases) {
        --argc;
        ++argv;
    }
    const std::string mb = argc > 1 ? argv[1] : "80";
    const pid_t xvfb = StartXvfbIfNeeded();
    if (waveCases) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::printf("%s MB TCP text in 64-byte writes, window 1280 x 1024 on %s, waveform closed / live\n", mb.c_str(),
                    getenv("DISPLAY"));
        std::fflush(stdout);
        for (int k = 0; k < 6; ++k) {
            const pid_t pid = fork();
            if (pid == 0) {
                if (k % 2) setenv("VELTO_WAVE", "1", 1);
                execl("/proc/self/exe", argv[0], "tcp", "text", mb.c_str(), "program", static_cast<char*>(nullptr));
                _exit(127);
            }
            waitpid(pid, nullptr, 0);
        }
        if (xvfb > 0) kill(xvfb, SIGTERM);
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::printf("%s MB in 64-byte writes, window 1280 x 1024 on %s\n", mb.c_str(), getenv("DISPLAY"));
    std::fflush(stdout);
    for (const char* link : {"serial", "tcp", "udp"})
        for (const char* mode : {"text", "hex"})
            for (const char* what : {"ref", "program"}) {
                if (std::strcmp(link, "udp") == 0 && std::strcmp(what, "ref") == 0) continue;
                const pid_t pid = fork();
                if (pid == 0) {
                    execl("/proc/self/exe", argv[0], link, mode, mb.c_str(), what, static_cast<char*>(nullptr));
                    _exit(127);
                }
                waitpid(pid, nullptr, 0);
            }
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return 0;
}
