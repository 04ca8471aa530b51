// SPDX-License-Identifier: GPL-3.0-or-later
// Programming from a script: `velto --flash` as a production bench runs it,
// a 64 KiB image through a pseudo-terminal whose far end plays the chip's
// bootloader at the wire pace of 500000 bit/s (11 bits a byte both ways,
// 6 ms a block to write), with and without verification. Reference in the
// same run, on the same simulated chip: stm32flash -b 500000 -w (and -v).
// Then 64 KiB read back into a file (velto --read beside stm32flash -r) and
// the whole chip erased (velto --erase beside stm32flash -o).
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
#include <functional>
#include <string>
#include <vector>

#include "bench/benchutil.h"
#include "tests/support/bootdrivers.h"
#include "tests/support/hexfile.h"

namespace {
constexpr int kRate = 500000;
constexpr size_t kImage = 64 * 1024;
constexpr int kWriteMs = 6;
constexpr int kEraseMs = 40;  // a mass erase of a small part

struct Result {
    double seconds = 0;
    bool ok = false;
};

// Runs argv against a fresh simulated chip; ok when it exits 0 and check
// (the chip afterwards) holds.
Result Run(std::vector<std::string> argv, const std::function<bool(const BootSim&)>& check) {
    BootSimOptions o;
    o.writeMs = kWriteMs;
    o.eraseMs = kEraseMs;
    PtyBootSim chip(o, kRate);
    argv.push_back(chip.slave());
    Result r;
    const double start = now();
    const int status = RunQuietly(argv);
    r.seconds = now() - start;
    chip.stop();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && check(chip.sim());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) std::fprintf(stderr, "%s is not installed\n", argv[0].c_str());
    return r;
}

bool Holds(const BootSim& sim, const std::string& image) {
    return std::equal(image.begin(), image.end(), sim.flash().begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both tools, `runs` times each alternating, and the medians.
void Compare(const char* what, int runs, const std::function<std::vector<std::string>(bool)>& argv,
             const std::function<bool(const BootSim&, bool)>& check) {
    std::vector<double> ours, theirs;
    bool allOk = true;
    for (int k = 0; k < runs; ++k) {
        const Result a = Run(argv(true), [&](const BootSim& sim) { return check(sim, true); });
        const Result b = Run(argv(false), [&](const BootSim& sim) { return check(sim, false); });
        allOk = allOk && a.ok && b.ok;
        ours.push_back(a.seconds);
        theirs.push_back(b.seconds);
        std::printf("  %-9s run %d: velto %.3f s  stm32flash %.3f s%s%s\n", what, k + 1, a.seconds, b.seconds,
                    a.ok ? "" : "  OURS FAILED", b.ok ? "" : "  STM32FLASH FAILED");
        std::fflush(stdout);
    }
    std::printf("%-9s median: velto %.3f s, stm32flash %.3f s, ratio %.3f%s\n", what, Median(ours), Median(theirs),
                Median(ours) / Median(theirs), allOk ? "" : "  (some runs failed)");
    std::fflush(stdout);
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
    for (bool verify : {false, true})
        Compare(verify ? "verified" : "plain", runs,
                [&](bool velto) {
                    std::vector<std::string> a = velto ? std::vector<std::string>{VELTO_EXE, "--flash", hex}
                                                       : std::vector<std::string>{"stm32flash", "-m", "8n1", "-b",
                                                                                  "500000", "-w", hex};
                    if (verify) a.push_back(velto ? "--verify" : "-v");
                    if (!velto) a.insert(a.end(), {"-g", "0x0"});
                    return a;
                },
                [&](const BootSim& sim, bool) { return Holds(sim, image); });
    // 64 KiB read back into a file: the same bytes as the chip holds.
    const std::string ourRead = dir.filePath("ours.bin").toStdString(), theirRead = dir.filePath("theirs.bin").toStdString();
    Compare("read", runs,
            [&](bool velto) {
                return velto ? std::vector<std::string>{VELTO_EXE, "--read", ourRead, "--address", "0x08000000",
                                                        "--length", std::to_string(kImage)}
                             : std::vector<std::string>{"stm32flash", "-m", "8n1", "-b", "500000", "-S",
                                                        "0x08000000:" + std::to_string(kImage), "-r", theirRead};
            },
            [&](const BootSim& sim, bool velto) {
                const std::string got = Slurp(velto ? ourRead : theirRead);
                return got.size() == kImage && std::equal(got.begin(), got.end(), sim.flash().begin(),
                                                          [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
            });
    // The whole chip erased.
    Compare("erase", runs,
            [&](bool velto) {
                return velto ? std::vector<std::string>{VELTO_EXE, "--erase"}
                             : std::vector<std::string>{"stm32flash", "-m", "8n1", "-b", "500000", "-o"};
            },
            [&](const BootSim& sim, bool) {
                return std::all_of(sim.flash().begin(), sim.flash().end(), [](uint8_t b) { return b == 0xFF; });
            });
    return 0;
}
