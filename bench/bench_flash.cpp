// SPDX-License-Identifier: GPL-3.0-or-later
// Programming from a script: `velto --flash` as a production bench runs it,
// a 64 KiB image through a pseudo-terminal whose far end plays the chip's
// bootloader at the wire pace of 500000 bit/s (11 bits a byte both ways,
// 6 ms a block to write), with and without verification. Reference in the
// same run, on the same simulated chip: stm32flash -b 500000 -w (and -v).
//
//   bench_flash [runs]   (3 by default)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchutil.h"
#include "tests/support/bootdrivers.h"
#include "tests/support/hexfile.h"

namespace {
constexpr int kRate = 500000;
constexpr size_t kImage = 64 * 1024;
constexpr int kWriteMs = 6;

struct Result {
    double seconds = 0;
    bool ok = false;
};

// Runs argv against a fresh simulated chip; ok when it exits 0 and the chip
// holds the image.
Result Run(std::vector<std::string> argv, const std::string& image) {
    BootSimOptions o;
    o.writeMs = kWriteMs;
    PtyBootSim chip(o, kRate);
    argv.push_back(chip.slave());
    Result r;
    const double start = now();
    const int status = RunQuietly(argv);
    r.seconds = now() - start;
    chip.stop();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::equal(image.begin(), image.end(), chip.sim().flash().begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) std::fprintf(stderr, "%s is not installed\n", argv[0].c_str());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    std::string image(kImage, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
    const std::string hex = dir.filePath("app.hex").toStdString();
    std::ofstream(hex, std::ios::binary) << IntelHex(image);

    std::printf("64 KiB image at 500000 bit/s, %d runs each, alternating\n", runs);
    for (bool verify : {false, true}) {
        std::vector<double> ours, theirs;
        bool allOk = true;
        for (int k = 0; k < runs; ++k) {
            std::vector<std::string> velto = {VELTO_EXE, "--flash", hex};
            std::vector<std::string> ref = {"stm32flash", "-m", "8n1", "-b", "500000", "-w", hex};
            if (verify) {
                velto.push_back("--verify");
                ref.push_back("-v");
            }
            ref.insert(ref.end(), {"-g", "0x0"});
            const Result a = Run(velto, image);
            const Result b = Run(ref, image);
            allOk = allOk && a.ok && b.ok;
            ours.push_back(a.seconds);
            theirs.push_back(b.seconds);
            std::printf("  %-9s run %d: velto --flash %.3f s  stm32flash %.3f s%s%s\n", verify ? "verified" : "plain",
                        k + 1, a.seconds, b.seconds, a.ok ? "" : "  OURS FAILED", b.ok ? "" : "  STM32FLASH FAILED");
            std::fflush(stdout);
        }
        std::printf("%-9s median: velto --flash %.3f s, stm32flash %.3f s, ratio %.3f%s\n", verify ? "verified" : "plain",
                    Median(ours), Median(theirs), Median(ours) / Median(theirs), allOk ? "" : "  (some runs failed)");
        std::fflush(stdout);
    }
    return 0;
}
