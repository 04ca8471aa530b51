// SPDX-License-Identifier: GPL-3.0-or-later
// One-click flash programming as a user meets it: the program's window at
// 1280 x 1024 on an X server, a 64 KiB image programmed through a
// pseudo-terminal mapped as COM7 whose far end plays the chip's bootloader.
//
//   instant  the chip answers at once: what remains is the host's own cost.
//   paced    the chip's bytes take the wire time of 500000 bit/s (11 bits a
//            byte, both ways) and every block takes 6 ms to write.
//
// For each: the whole run (click to return), the block loop the run reports
// ("Used ... mS"), the host's time per block beyond the wire, and the ratio
// to the wire-time floor. Reference in the same run: stm32flash (-m 8n1
// -b 500000 -w file.hex -g 0x0) against the same simulated chip.
//
//   bench_isp [runs]   (3 by default)
//
// Without DISPLAY it starts its own Xvfb.
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/commainform.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "rx/receiver.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/terminal.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "app/realservices.h"
#include "bench/benchutil.h"
#include "link/ttydevices.h"
#include "tests/support/bootdrivers.h"
#include "tests/support/hexfile.h"
#include "ui/receiveview.h"
#include "tests/support/find.h"

namespace {
constexpr int kRate = 500000;
constexpr size_t kImage = 64 * 1024;
constexpr size_t kBlocks = kImage / 256;
constexpr int kWriteMs = 6;
constexpr double kResetSeconds = 0.110;  // DTR/RTS pulse and settling before the first 0x7F

// Wire time of one block's conversation: 31 CE, address, 258 bytes out,
// three acknowledges back, and the chip's write.
double BlockFloorSeconds(bool paced) {
    if (!paced) return 0;
    return (2 + 5 + 258 + 3) * 11.0 / kRate + kWriteMs / 1000.0;
}

struct FolderSystem : RealSystemInfo {
    std::string folder;
    std::string exeFolder() override { return folder; }
};

BootSimOptions Chip(bool paced) {
    BootSimOptions o;
    if (paced) o.writeMs = kWriteMs;
    return o;
}

bool FlashHolds(const BootSim& sim, const std::string& image) {
    return sim.started() && std::equal(image.begin(), image.end(), sim.flash().begin(),
                                       [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

struct Result {
    double whole = 0, loop = 0;
    bool ok = false;
};

Result RunOurs(bool paced, const QString& hexPath, const std::string& image, QTemporaryDir& dir) {
    PtyBootSim chip(Chip(paced), paced ? kRate : 0);
    const std::string mapFile = PortMapFilePath(dir.path().toStdString());
    std::ofstream(mapFile) << "COM7=" << chip.slave() << "\n";
    RealServices services(mapFile);
    FolderSystem system;
    system.folder = dir.path().toStdString();
    Platform p = services.platform();
    p.system = &system;
    TForm1 form(p);
    services.dialogs.setParent(&form);
    form.move(0, 0);
    form.resize(1280, 1024);
    form.show();
    Result r;
    if (!QTest::qWaitForWindowExposed(&form)) return r;
    QTest::qWait(600);  // start-up refreshes the port list
    Find<QTimer>(form, "getNEWSTimer")->stop();
    Find<QAction>(form, "STM32ISP1")->trigger();
    const int i = Find<QComboBox>(form, "ComComboBox1")->findText(QStringLiteral("COM7"), Qt::MatchStartsWith);
    Find<QComboBox>(form, "ComComboBox1")->setCurrentIndex(i);
    emit Find<QComboBox>(form, "ComComboBox1")->activated(i);
    Find<QRadioButton>(form, "writemiddle")->setChecked(true);
    Find<QLineEdit>(form, "Edit2")->setText(hexPath);
    const double start = now();
    Find<QPushButton>(form, "isp255_stm32")->click();
    r.whole = now() - start;
    chip.stop();
    const std::string text = QToGbk(Find<ReceiveView>(form, "Memo")->plainText());
    std::smatch m;
    if (std::regex_search(text, m, std::regex("Used ([0-9]+) mS"))) r.loop = std::stod(m[1]) / 1000;
    r.ok = FlashHolds(chip.sim(), image);
    return r;
}

Result RunStm32flash(bool paced, const std::string& hexPath, const std::string& image) {
    PtyBootSim chip(Chip(paced), paced ? kRate : 0);
    Result r;
    const double start = now();
    const int status =
        RunQuietly({"stm32flash", "-m", "8n1", "-b", "500000", "-w", hexPath, "-g", "0x0", chip.slave()});
    r.whole = now() - start;
    chip.stop();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && FlashHolds(chip.sim(), image);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) std::fprintf(stderr, "stm32flash is not installed\n");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const pid_t xvfb = StartXvfbIfNeeded();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::string image(kImage, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
    const QString hexPath = dir.filePath("app.hex");
    {
        std::ofstream(hexPath.toStdString(), std::ios::binary) << IntelHex(image);
    }

    std::printf("64 KiB image, %zu blocks, window 1280 x 1024\n", kBlocks);
    for (bool paced : {false, true}) {
        std::vector<double> ours, loops, theirs;
        bool allOk = true;
        for (int k = 0; k < runs; ++k) {
            const Result a = RunOurs(paced, hexPath, image, dir);
            const Result b = RunStm32flash(paced, hexPath.toStdString(), image);
            allOk = allOk && a.ok && b.ok;
            ours.push_back(a.whole);
            loops.push_back(a.loop);
            theirs.push_back(b.whole);
            std::printf("  %-7s run %d: ours %.3f s (blocks %.3f s)  stm32flash %.3f s%s%s\n",
                        paced ? "paced" : "instant", k + 1, a.whole, a.loop, b.whole, a.ok ? "" : "  OURS FAILED",
                        b.ok ? "" : "  STM32FLASH FAILED");
            std::fflush(stdout);
        }
        const double floor = BlockFloorSeconds(paced) * kBlocks;
        const double loop = Median(loops);
        std::printf("%-7s median: ours %.3f s, block loop %.3f s = %.3f ms a block, %.3f ms beyond the wire",
                    paced ? "paced" : "instant", Median(ours), loop, loop / kBlocks * 1000,
                    (loop - floor) / kBlocks * 1000);
        if (paced) std::printf(", %.2f x the wire floor (%.3f s)", loop / floor, floor);
        // stm32flash cannot pulse DTR/RTS on a pty, so it skips the reset
        // into the bootloader that our run begins with.
        std::printf("; stm32flash %.3f s; ours / stm32flash = %.2f, without our %.3f s reset pulse %.2f%s\n",
                    Median(theirs), Median(ours) / Median(theirs), kResetSeconds,
                    (Median(ours) - kResetSeconds) / Median(theirs), allOk ? "" : "  (some runs failed)");
        std::fflush(stdout);
    }
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return 0;
}
