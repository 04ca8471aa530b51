// SPDX-License-Identifier: GPL-3.0-or-later
// File sending and receive capture as a user meets them: the program's
// window at 1280 x 1024 on an X server (xcb), built on the real platform
// services as main() builds it.
//
//   send   a file sent over a pseudo-terminal mapped as COM7 with no pause,
//          while another process drains the far end; MB/s from the click of
//          "发送文件" until the send ends. Reference in the same run: `cat`
//          writing the same file into the same kind of pty.
//   pause  a file sent with the 10 ms pause: the program's CPU use (share of
//          one core) while the send runs.
//   capture  TCP received by the window's TCP server from a peer writing
//          64-byte pieces, with "接收数据到文件" off and on, alternating,
//          each in a fresh process.
//
//   bench_files [MB]     (32 MB by default)
//
// Without DISPLAY it starts its own Xvfb.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "app/commainform.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "rx/receiver.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/terminal.h"
#include "rx/capture.h"
#include "app/globals.h"
#include "app/realservices.h"
#include "bench/benchutil.h"
#include "link/ttydevices.h"
#include "tests/support/find.h"

namespace {
// The real system services, with the program folder in a temporary folder
// (captures must not land beside the benchmark).
struct FolderSystem : RealSystemInfo {
    std::string folder;
    std::string exeFolder() override { return folder; }
};

std::string randomFile(const std::string& path, size_t size) {
    std::string data(size, '\0');
    std::mt19937 rng(11);
    for (char& c : data) c = static_cast<char>(rng());
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
}

// A process that reads `total` bytes from fd and exits.
pid_t spawnDrain(int fd, size_t total) {
    const pid_t pid = fork();
    if (pid == 0) {
        char buf[65536];
        size_t got = 0;
        while (got < total) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        _exit(got == total ? 0 : 1);
    }
    return pid;
}

struct Window {
    QTemporaryDir dir;
    FolderSystem system;
    std::unique_ptr<RealServices> services;
    std::unique_ptr<TForm1> form;
    bool open(const std::string& slave) {
        const std::string mapFile = PortMapFilePath(dir.path().toStdString());
        std::ofstream(mapFile) << "COM7=" << slave << "\n";
        services = std::make_unique<RealServices>(mapFile);
        system.folder = dir.path().toStdString();
        Platform p = services->platform();
        p.system = &system;
        form = std::make_unique<TForm1>(p);
        services->dialogs.setParent(form.get());
        form->move(0, 0);
        form->resize(1280, 1024);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) return false;
        QTest::qWait(600);  // start-up refreshes the port list
        Find<QAction>(*form, "N5M")->trigger();
        return true;
    }
};

int runSend(bool paused, size_t total) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    QApplication app(*new int(1), new char*[2]{const_cast<char*>("bench_files"), nullptr});
    Window w;
    if (!w.open(ptsname(master))) return 1;
    TForm1& form = *w.form;
    const int i = Find<QComboBox>(form, "ComComboBox1")->findText(QStringLiteral("COM7"), Qt::MatchStartsWith);
    Find<QComboBox>(form, "ComComboBox1")->setCurrentIndex(i);
    emit Find<QComboBox>(form, "ComComboBox1")->activated(i);
    Find<QComboBox>(form, "ComComboBox2")->setCurrentIndex(Find<QComboBox>(form, "ComComboBox2")->findText(QStringLiteral("2000000")));
    emit Find<QComboBox>(form, "ComComboBox2")->activated(Find<QComboBox>(form, "ComComboBox2")->currentIndex());
    Find<QPushButton>(form, "Button_Open")->click();
    if (!w.services->serial->connected()) {
        std::fprintf(stderr, "COM7 did not open\n");
        return 1;
    }
    const std::string path = w.dir.path().toStdString() + "/file.bin";
    randomFile(path, total);
    Find<QLineEdit>(form, "Edit2")->setText(QString::fromStdString(path));
    (paused ? Find<QAction>(form, "sendfile_10") : Find<QAction>(form, "sendfile_0"))->trigger();
    const pid_t drain = spawnDrain(master, total);
    const double cpu0 = cpuSeconds();
    const double start = now();
    Find<QPushButton>(form, "Button4")->click();  // returns when the last block is written
    const double end = now();
    const double cpu = cpuSeconds() - cpu0;
    int status = 0;
    waitpid(drain, &status, 0);
    const bool whole = WIFEXITED(status) && WEXITSTATUS(status) == 0 && form.sender().sentCount() == static_cast<int32_t>(total);
    if (paused)
        std::printf("send   10 ms pause  %6.2f KB/s  cpu %.2f s in %.1f s = %.1f %% of a core%s\n",
                    total / 1e3 / (end - start), cpu, end - start, 100 * cpu / (end - start),
                    whole ? "" : "  INCOMPLETE");
    else
        std::printf("send   no pause     %6.1f MB/s  cpu %.2f s%s\n", total / 1e6 / (end - start), cpu,
                    whole ? "" : "  INCOMPLETE");
    std::fflush(stdout);
    ::_exit(0);
}

// The ceiling: cat writing the same file into a pty opened raw.
int runSendReference(size_t total) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    const std::string slave = ptsname(master);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/file.bin";
    randomFile(path, total);
    const pid_t drain = spawnDrain(master, total);
    const double start = now();
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        dup2(fd, 1);
        execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    waitpid(drain, nullptr, 0);
    const double end = now();
    waitpid(writer, nullptr, 0);
    std::printf("send   reference    %6.1f MB/s  (cat file > pty)\n", total / 1e6 / (end - start));
    std::fflush(stdout);
    return 0;
}

int runCapture(bool capture, size_t total) {
    int goPipe[2];
    if (::pipe(goPipe) != 0) return 1;
    const quint16 port = freeTcpPort();
    const pid_t feeder = spawnFeeder(goPipe, [&] {
        const int s = connectTo(port);
        std::string piece(64, 'x');
        for (size_t i = 0; i < 64; ++i) piece[i] = static_cast<char>('0' + i % 64);
        piece[62] = '\r';
        piece[63] = '\n';
        for (size_t sent = 0; sent < total;) {
            const ssize_t n = ::write(s, piece.data(), piece.size());
            if (n > 0) sent += static_cast<size_t>(n);
            else if (errno != EINTR) break;
        }
        ::close(s);
    });
    QApplication app(*new int(1), new char*[2]{const_cast<char*>("bench_files"), nullptr});
    Window w;
    if (!w.open("/nonexistent")) return 1;
    TForm1& form = *w.form;
    Find<QAction>(form, "TCPServer1")->trigger();
    Find<QLineEdit>(form, "localPort")->setText(QString::number(port));
    Find<QPushButton>(form, "Connect")->click();
    QTest::qWait(200);
    if (capture) {
        w.services->dialogs.setParent(nullptr);
        // The notice box would wait for a click; a timer closes it.
        QTimer::singleShot(300, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        Find<QCheckBox>(form, "CheckBox19")->setChecked(true);
    }
    size_t got = 0;
    QObject::connect(&form.links(), &Links::received, [&](const std::string& b) { got += b.size(); });
    const double cpu0 = cpuSeconds();
    const double start = now();
    if (::write(goPipe[1], "g", 1) != 1) return 1;
    QElapsedTimer limit;
    limit.start();
    while (got < total && limit.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double end = now();
    const double cpu = cpuSeconds() - cpu0;
    waitpid(feeder, nullptr, 0);
    size_t captured = 0;
    if (capture) {
        QFile f(QString::fromStdString(form.capture().captureFileName()));
        captured = static_cast<size_t>(f.size());
    }
    std::printf("tcp    capture %-3s  %6.1f MB/s  cpu %.1f s%s%s\n", capture ? "on" : "off", total / 1e6 / (end - start),
                cpu, capture && captured != total ? "  CAPTURE INCOMPLETE" : "", got < total ? "  INCOMPLETE" : "");
    std::fflush(stdout);
    ::_exit(0);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 4) {
        const size_t total = std::strtoul(argv[2], nullptr, 10) << 10;  // KB
        const std::string what = argv[1];
        const bool flag = std::strcmp(argv[3], "1") == 0;
        if (what == "send") return runSend(false, total);
        if (what == "sendref") return runSendReference(total);
        if (what == "pause") return runSend(true, total);
        if (what == "capture") return runCapture(flag, total);
        return 2;
    }
    const std::string mb = argc > 1 ? argv[1] : "32";
    const std::string kb = std::to_string(std::stoul(mb) << 10);
    const pid_t xvfb = StartXvfbIfNeeded();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::printf("%s MB, window 1280 x 1024 on %s\n", mb.c_str(), getenv("DISPLAY"));
    std::fflush(stdout);
    auto run = [&](const char* what, const std::string& size, const char* flag) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/proc/self/exe", argv[0], what, size.c_str(), flag, static_cast<char*>(nullptr));
            _exit(127);
        }
        waitpid(pid, nullptr, 0);
    };
    for (int round = 0; round < 2; ++round) {
        run("sendref", kb, "0");
        run("send", kb, "0");
    }
    run("pause", "128", "0");  // 512 blocks: about 5 s of pauses
    for (int round = 0; round < 3; ++round) {
        run("capture", kb, "0");
        run("capture", kb, "1");
    }
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return 0;
}
