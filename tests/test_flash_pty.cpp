// SPDX-License-Identifier: GPL-3.0-or-later
// Programming without a window: the run on a serial device of its own,
// against the bootloader simulator on the far end of a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/flashcli.h"
#include "tests/support/bootdrivers.h"
#include "tests/support/hexfile.h"

namespace {
std::string Image(size_t n) {
    std::string image(n, '\0');
    for (size_t i = 0; i < n; ++i) image[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return image;
}

bool FlashHolds(const BootSim& sim, const std::string& image) {
    for (size_t i = 0; i < image.size(); ++i)
        if (sim.flash()[i] != static_cast<uint8_t>(image[i])) return false;
    return true;
}

struct Outcome {
    int status = -1;
    std::string out;
};

class FlashCli : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string hex(const std::string& image) {
        const std::string path = dir.filePath("fw.hex").toStdString();
        std::ofstream(path, std::ios::binary) << IntelHex(image);
        return path;
    }
    // Runs RunFlash; during() runs in the test's thread meanwhile.
    static Outcome flash(FlashRequest r, int stopFd = -1, const std::function<void()>& during = {},
                         bool terminal = false) {
        Outcome run;
        std::FILE* out = std::tmpfile();
        std::thread t([&] { run.status = RunFlash(r, stopFd, out, terminal); });
        if (during) during();
        t.join();
        std::rewind(out);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) run.out.append(buf, n);
        std::fclose(out);
        return run;
    }
};

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Waits (bounded) until the simulated chip has taken an erase command.
bool ErasingSoon(PtyBootSim& chip) {
    for (int i = 0; i < 2000 && chip.erasesTaken() == 0; ++i) usleep(5000);
    return chip.erasesTaken() > 0;
}
}  // namespace

TEST_F(FlashCli, ProgramsVerifiesAndStartsTheChip) {
    const std::string image = Image(3 * 256 + 100);  // a short last block
    const struct {
        const char* name;
        bool extendedErase, verify, go, slow;
    } cases[] = {
        {"standard erase", false, false, true, false},
        {"extended erase only, verified", true, true, true, false},
        {"verified, not started, slow", false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootSimOptions o;
        o.extendedEraseOnly = c.extendedErase;
        PtyBootSim chip(o);
        FlashRequest r;
        r.hexFile = hex(image);
        r.device = chip.slave();
        r.verify = c.verify;
        r.go = c.go;
        r.slow = c.slow;
        const Outcome run = flash(r);
        chip.stop();
        EXPECT_EQ(run.status, kFlashOk) << run.out;
        EXPECT_TRUE(FlashHolds(chip.sim(), image));
        EXPECT_EQ(chip.sim().started(), c.go);
        EXPECT_EQ(Contains(run.out, "verify 100% 1024 bytes"), c.verify) << run.out;
        EXPECT_TRUE(Contains(run.out, "write 100% 1024 bytes")) << run.out;
        EXPECT_TRUE(Contains(run.out, c.slow ? "Baudrate: 115200bps" : "Baudrate: 500000bps")) << run.out;
        // Reads of the written blocks: one per block when verifying.
        int reads = 0;
        for (const std::string& f : chip.sim().frameTexts()) reads += f == "11 EE";
        EXPECT_EQ(reads, 1 + (c.verify ? 4 : 0));  // the first is the capacity word
    }
}

TEST_F(FlashCli, AVerificationNamesTheFirstBadByteAndDoesNotStart) {
    BootSimOptions o;
    o.wrongByteAt = 0x105;
    PtyBootSim chip(o);
    FlashRequest r;
    r.hexFile = hex(Image(1024));
    r.device = chip.slave();
    r.verify = true;
    const Outcome run = flash(r);
    chip.stop();
    EXPECT_EQ(run.status, kFlashFailed);
    EXPECT_TRUE(Contains(run.out, "Verify failed at 0x08000105")) << run.out;
    EXPECT_FALSE(chip.sim().started());
}

TEST_F(FlashCli, StopsCleanlyWhenAskedOrWhenThePortGoes) {
    const struct {
        const char* name;
        bool pullOut;  // else the user's Ctrl+C
        const char* says;
    } cases[] = {
        {"Ctrl+C while erasing", false, "User abort"},
        {"adapter pulled out while erasing", true, "Current Serial port Error!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootSimOptions o;
        o.eraseMs = 60000;  // the run waits on the erase until the test acts
        PtyBootSim chip(o);
        int stop[2];
        ASSERT_EQ(pipe(stop), 0);
        FlashRequest r;
        r.hexFile = hex(Image(1024));
        r.device = chip.slave();
        const Outcome run = flash(r, stop[0], [&] {
            ASSERT_TRUE(ErasingSoon(chip));
            if (c.pullOut) {
                chip.stop();
                chip.hangUp();
            } else {
                ASSERT_EQ(write(stop[1], "x", 1), 1);
            }
        });
        close(stop[0]);
        close(stop[1]);
        chip.stop();
        EXPECT_EQ(run.status, kFlashFailed);
        EXPECT_TRUE(Contains(run.out, c.says)) << run.out;
        EXPECT_FALSE(chip.sim().started());
    }
}

// A chip that stops answering in the middle is given up after the run's
// limit for a reply (ten seconds), with the window's text.
TEST_F(FlashCli, AChipThatStopsAnsweringIsGivenUp) {
    BootSimOptions o;
    o.muteAfterFrames = 12;  // sync, identity, size word, erase, then a block and a half
    PtyBootSim chip(o);
    FlashRequest r;
    r.hexFile = hex(Image(1024));
    r.device = chip.slave();
    const Outcome run = flash(r);
    chip.stop();
    EXPECT_EQ(run.status, kFlashFailed);
    EXPECT_TRUE(Contains(run.out, "The MCU stopped answering.")) << run.out;
    EXPECT_FALSE(chip.sim().started());
}

TEST_F(FlashCli, RefusesWhatItCannotUse) {
    FlashRequest r;
    r.hexFile = dir.filePath("missing.hex").toStdString();
    r.device = "/dev/null";
    EXPECT_EQ(flash(r).status, kFlashBadArguments);
    r.hexFile = hex(Image(256));
    r.device = dir.filePath("no-such-tty").toStdString();
    const Outcome run = flash(r);
    EXPECT_EQ(run.status, kFlashFailed);
    EXPECT_TRUE(Contains(run.out, "no-such-tty")) << run.out;
}

// On a terminal the progress is one line that redraws itself.
TEST_F(FlashCli, ATerminalGetsABar) {
    PtyBootSim chip;
    FlashRequest r;
    r.hexFile = hex(Image(2048));
    r.device = chip.slave();
    const Outcome run = flash(r, -1, {}, true);
    chip.stop();
    EXPECT_EQ(run.status, kFlashOk);
    EXPECT_TRUE(Contains(run.out, "\rwrite  [##############################] 100%     2048 bytes")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\rwrite  [####")) << "drawn over as it goes";
    EXPECT_FALSE(Contains(run.out, "write 50%")) << "no plain lines";
}

TEST(FlashLanguage, FollowsTheLocale) {
    const struct {
        const char *all, *messages, *lang;
        bool english;
    } cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", false},
        {nullptr, nullptr, "en_GB.UTF-8", true},
        {"C", nullptr, "zh_CN.UTF-8", true},  // LC_ALL first
        {"", "zh_TW", "en_US", false},        // an empty one is not set
        {nullptr, nullptr, nullptr, true},
    };
    for (const auto& c : cases) EXPECT_EQ(EnvironmentIsEnglish(c.all, c.messages, c.lang), c.english);
}
