// SPDX-License-Identifier: GPL-3.0-or-later
// Replay as fast as possible: a recording of MB megabytes (4096-byte
// received chunks, 1 ms apart, text) played into the window at 1280 x 1024
// on an X server, built on the real platform services as main() builds it;
// beside it in the same run, the same bytes arriving live through a
// pseudo-terminal mapped as COM7 (fed from another process in 4096-byte
// writes). MB/s from the start until the window has taken every byte.
//
//   bench_replay [MB]   (100)
// Without DISPLAY it starts its own Xvfb.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <vector>
#include <fstream>
#include <string>

#include "app/commainform.h"
#include "app/realservices.h"
#include "bench/benchutil.h"
#include "link/qtserialcomponent.h"
#include "link/ttydevices.h"
#include "rec/pcapng.h"
#include "rec/replayer.h"
#include "tests/support/find.h"

namespace {
constexpr size_t kChunk = 4096;

std::string Payload(size_t i) {
    std::string s(kChunk, 'a');
    for (size_t k = 0; k < kChunk; ++k) s[k] = static_cast<char>(k % 64 == 63 ? '\n' : 'a' + (i + k) % 26);
    return s;
}
}  // namespace

int main(int argc, char** argv) {
    const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const size_t chunks = (mb << 20) / kChunk, total = chunks * kChunk;
    const pid_t xvfb = StartXvfbIfNeeded();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QTemporaryDir dir;
    const std::string recording = dir.filePath("r.pcapng").toStdString();
    {
        std::ofstream f(recording, std::ios::binary);
        f << PcapngSection("bench") << PcapngInterface("COM7", "");
        for (size_t i = 0; i < chunks; ++i) f << PcapngPacket(0, 1700000000000000ull + i * 1000, Payload(i), true);
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    const std::string slave = ptsname(master);
    int go[2];
    if (::pipe(go) != 0) return 1;
    const pid_t feeder = spawnFeeder(go, [&] {
        for (size_t i = 0; i < chunks; ++i) {
            const std::string p = Payload(i);
            size_t done = 0;
            while (done < p.size()) {
                const ssize_t n = ::write(master, p.data() + done, p.size() - done);
                if (n > 0) done += static_cast<size_t>(n);
                else if (errno != EINTR && errno != EAGAIN) return;
            }
        }
    });

    QApplication app(*new int(1), new char*[2]{const_cast<char*>("bench_replay"), nullptr});
    const std::string mapFile = PortMapFilePath(dir.path().toStdString());
    std::ofstream(mapFile) << "COM7=" << slave << "\n";
    RealServices services(mapFile);
    TForm1 form(services.platform());
    services.dialogs.setParent(&form);
    form.move(0, 0);
    form.resize(1280, 1024);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    QTest::qWait(600);
    Find<QAction>(form, "N5M")->trigger();
    Find<QCheckBox>(form, "CheckBox5")->setChecked(false);
    size_t got = 0;
    QObject::connect(&form.links(), &Links::received, [&](const std::string& b) { got += b.size(); });

    // Live first.
    const int i = Find<QComboBox>(form, "ComComboBox1")->findText(QStringLiteral("COM7"), Qt::MatchStartsWith);
    Find<QComboBox>(form, "ComComboBox1")->setCurrentIndex(i);
    emit Find<QComboBox>(form, "ComComboBox1")->activated(i);
    Find<QPushButton>(form, "Button_Open")->click();
    QTest::qWait(200);
    double start = now();
    if (::write(go[1], "g", 1) != 1) return 1;
    if (!QTest::qWaitFor([&] { return got >= total; }, 600000)) std::printf("the live feed did not arrive whole\n");
    const double live = now() - start;
    waitpid(feeder, nullptr, 0);
    Find<QPushButton>(form, "Button_Open")->click();
    QTest::qWait(200);

    got = 0;
    Find<QComboBox>(form, "ReplaySpeed")->setCurrentIndex(2);
    start = now();
    if (!form.replayer().play(recording)) return 1;
    if (!QTest::qWaitFor([&] { return got >= total; }, 600000)) std::printf("the replay did not play whole\n");
    const double replay = now() - start;
    std::printf("%zu MB text, window 1280 x 1024: live through a pty %6.1f MB/s, replay as fast as possible %6.1f MB/s\n",
                mb, total / 1e6 / live, total / 1e6 / replay);
    std::fflush(stdout);

    // At 1x: the pauses of the recording (20 ms, 300 ms, 2 s) as the window
    // meets them, on the real clock.
    const std::string paused = dir.filePath("p.pcapng").toStdString();
    const uint64_t offsets[] = {0, 20000, 320000, 2320000};
    {
        std::ofstream f(paused, std::ios::binary);
        f << PcapngSection("bench") << PcapngInterface("COM7", "");
        for (uint64_t at : offsets) f << PcapngPacket(0, 1700000000000000ull + at, "x", true);
    }
    std::vector<double> arrived;
    QObject::connect(&form.links(), &Links::received, [&](const std::string&) { arrived.push_back(now()); });
    Find<QComboBox>(form, "ReplaySpeed")->setCurrentIndex(0);
    arrived.clear();
    if (!form.replayer().play(paused)) return 1;
    if (!QTest::qWaitFor([&] { return arrived.size() >= 4; }, 20000)) std::printf("the 1x replay did not end\n");
    double worst = 0;
    for (size_t k = 1; k < arrived.size() && k < 4; ++k) {
        const double pause = (arrived[k] - arrived[k - 1]) * 1000, want = (offsets[k] - offsets[k - 1]) / 1000.0;
        std::printf("  1x pause %6.0f ms played as %8.2f ms\n", want, pause);
        worst = std::max(worst, std::abs(pause - want));
    }
    std::printf("1x replay: the largest pause error %.2f ms\n", worst);
    ::close(master);
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return 0;
}
