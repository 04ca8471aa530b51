// SPDX-License-Identifier: GPL-3.0-or-later
// Programming without a window: the run on a serial device of its own,
// against the bootloader simulator on the far end of a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include "app/flashcli.h"
#include "isp/ttybootport.h"
#include "tests/support/bootdrivers.h"
#include "tests/support/hexfile.h"

namespace {
// Byte i is i*7 + i/256 cut to 8 bits; the i/256 term moves each 256-byte block up by one, so byte
// 256 is 1 where byte 0 is 0, and neighbouring blocks never match.
std::string Image(size_t n) {
    std::string image(n, '\0');
    for (size_t i = 0; i < n; ++i) image[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return image;
}

// Compares the image with the simulated flash from its first byte; nothing past the image's length
// is looked at.
bool FlashHolds(const BootSim& sim, const std::string& image) {
    for (size_t i = 0; i < image.size(); ++i)
        if (sim.flash()[i] != static_cast<uint8_t>(image[i])) return false;
    return true;
}

// status stays -1 until RunFlash returns and its result is stored.
struct Outcome {
    int status = -1;
    std::string out;
};

class FlashCli : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Writes the image as Intel HEX to fw.hex, so each call replaces the file written by the call
    // before.
    std::string hex(const std::string& image) {
        const std::string path = dir.filePath("fw.hex").toStdString();
        std::ofstream(path, std::ios::binary) << IntelHex(image);
        return path;
    }
    // Runs RunFlash; during() runs in the test's thread meanwhile.
    static Outcome flash(FlashRequest r, int stopFd = -1, const std::function<void()>& during = {},
                         int columns = 0) {
        // RunFlash runs on its own thread while during() acts on the chip or the stop pipe from
        // this one; run is only read after join, and the output goes to a temporary file that is
        // rewound and read back once the run is over.
        Outcome run;
        std::FILE* out = std::tmpfile();
        // columns is passed on unchanged; the tests use 0 to get plain lines such as "write 100%
        // 1024 bytes" and 80 to get the redrawn bar.
        std::thread t([&] { run.status = RunFlash(r, stopFd, out, columns); });
        // A failing ASSERT inside during() only returns from that lambda, so the join below still
        // waits for the run.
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
    // At most 2000 tries 5 ms apart, about 10 s, before it gives up and returns false.
    for (int i = 0; i < 2000 && chip.erasesTaken() == 0; ++i) usleep(5000);
    return chip.erasesTaken() > 0;
}
}  // namespace

// The image is 868 bytes; progress is expected to report 1024, four whole 256-byte blocks, while
// the size line gives the image's 868.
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
        // Each case gets a fresh simulated chip on its own pseudo-terminal.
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
        // slow picks 115200 bit/s; otherwise 500000 is expected.
        EXPECT_TRUE(Contains(run.out, std::string("868 bytes to write, ") + (c.slow ? "115200" : "500000") + " bit/s"))
            << "the image's size, not the HEX file's: " << run.out;
        EXPECT_TRUE(Contains(run.out, "Chip: STM32F10x medium-density (ID 0x410)")) << run.out;
        EXPECT_FALSE(Contains(run.out, "Stop")) << "no button to click on the command line";
        // Reads of the written blocks: one per block when verifying.
        int reads = 0;
        // The simulator's frames are counted by their text: one such frame is expected before
        // writing, and four more when verifying, one for each block of the 868 bytes.
        for (const std::string& f : chip.sim().frameTexts()) reads += f == "11 EE";
        EXPECT_EQ(reads, 1 + (c.verify ? 4 : 0));  // the first is the capacity word
    }
}

TEST_F(FlashCli, AVerificationNamesTheFirstBadByteAndDoesNotStart) {
    BootSimOptions o;
    // The bad byte sits at offset 0x105, inside the second 256-byte block, and is expected back as
    // 0x08000105, the flash base 0x08000000 plus that offset.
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
    // A failed verify ends as kFlashFailed, and the chip is expected not to have been started.
    EXPECT_FALSE(chip.sim().started());
}

TEST_F(FlashCli, StopsCleanlyWhenAskedOrWhenThePortGoes) {
    const struct {
        const char* name;
        bool pullOut;  // else the user's Ctrl+C
        const char* says;
    } cases[] = {
        {"Ctrl+C while erasing", false, "User abort"},
        {"adapter pulled out while erasing", true, "The serial port failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootSimOptions o;
        o.eraseMs = 60000;  // the run waits on the erase until the test acts
        PtyBootSim chip(o);
        // A byte written to stop[1] makes stop[0] readable; RunFlash is given stop[0] and is
        // expected to end with "User abort".
        int stop[2];
        ASSERT_EQ(pipe(stop), 0);
        FlashRequest r;
        r.hexFile = hex(Image(1024));
        r.device = chip.slave();
        const Outcome run = flash(r, stop[0], [&] {
            // The test acts only once the erase has begun, so both the stop and the pull-out
            // arrive while the run waits on the long erase.
            ASSERT_TRUE(ErasingSoon(chip));
            if (c.pullOut) {
                // Stopping the simulator and hanging up the far end of the pseudo-terminal is what
                // a pulled adapter looks like to the run.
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

// A chip that never answers, or stops answering in the middle, is given up
// after --timeout, and the line names where it stopped.
TEST_F(FlashCli, ASilentChipIsGivenUpAfterItsTimeOut) {
    // In the second case the simulator falls silent after 12 frames, while the second block is
    // being written at 0x08000100, 256 bytes past the flash base.
    const struct {
        const char* name;
        bool silent;
        int muteAfterFrames;
        const char* says;
    } cases[] = {
        {"never answers", true, -1, "The MCU does not answer."},
        // sync, identity, size word, erase, then a block and a half
        {"stops in the middle", false, 12, "The MCU stopped answering while writing at 0x08000100."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootSimOptions o;
        o.silent = c.silent;
        o.muteAfterFrames = c.muteAfterFrames;
        PtyBootSim chip(o);
        FlashRequest r;
        r.hexFile = hex(Image(1024));
        r.device = chip.slave();
        // With a one-second timeout the whole run, waiting included, is expected to end within 10
        // s.
        r.timeoutS = 1;
        const auto began = std::chrono::steady_clock::now();
        const Outcome run = flash(r);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        chip.stop();
        EXPECT_EQ(run.status, kFlashFailed);
        EXPECT_TRUE(Contains(run.out, c.says)) << run.out;
        EXPECT_FALSE(chip.sim().started());
        EXPECT_LT(took, 10.0) << "not the window's 30 s";
    }
}

// A missing HEX file is refused as a bad argument; an existing file with a device path that does
// not exist fails the run, and the message must name that path.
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
    // 80 columns turns on the bar; 2048 bytes are eight 256-byte blocks.
    const Outcome run = flash(r, -1, {}, 80);
    chip.stop();
    EXPECT_EQ(run.status, kFlashOk);
    // At 100% all 30 bar cells are '#', each redraw starts with a carriage return, and no plain
    // "write 50%" line may appear.
    EXPECT_TRUE(Contains(run.out, "\rwrite  [##############################] 100%     2048 bytes")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\rwrite  [####")) << "drawn over as it goes";
    EXPECT_FALSE(Contains(run.out, "write 50%")) << "no plain lines";
}

// The locks the window takes: a port held by another run, or by a program
// that holds its flock (as the window does), is refused before a byte goes
// out, root included.
TEST_F(FlashCli, APortHeldElsewhereIsRefused) {
    // In the inner scope first holds the port while second tries to open it, and the second
    // constructor must throw naming the holder; first is destroyed at the closing brace, before
    // the flock part begins.
    PtyBootSim chip;
    {
        TtyBootPort first(chip.slave(), 13);
        try {
            TtyBootPort second(chip.slave(), 13);
            ADD_FAILURE() << "a second run opened the port";
        } catch (const std::exception& e) {
            EXPECT_TRUE(Contains(e.what(), " is in use by ")) << e.what();
        }
    }
    // Another program with the port's flock, as the window holds it.
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(chip.slave().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
        pause();
        _exit(0);
    }
    // Waits (bounded) until the holder has its lock.
    bool locked = false;
    // Each probe tries a non-blocking exclusive flock, and a failure means the child holds the
    // lock; a probe that does get the lock drops it again on close. Up to 400 probes 5 ms apart,
    // about 2 s.
    for (int i = 0; i < 400 && !locked; ++i) {
        const int fd = ::open(chip.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) ::close(fd);
        if (!locked) usleep(5000);
    }
    ASSERT_TRUE(locked);
    FlashRequest r;
    r.hexFile = hex(Image(1024));
    r.device = chip.slave();
    // The run happens while the child still holds the lock; the child is killed and reaped only
    // afterwards.
    const Outcome run = flash(r);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    chip.stop();
    EXPECT_EQ(run.status, kFlashFailed);
    // The message must name the holder by the PID that fork returned.
    EXPECT_TRUE(Contains(run.out, chip.slave() + " is in use by PID " + std::to_string(holder))) << run.out;
    // An empty frame list shows the refusal came before any byte reached the simulator.
    EXPECT_TRUE(chip.sim().frameTexts().empty()) << "nothing went to the chip";
}

// After a run the port is as it was found: not exclusive, its line
// settings back, so that other programs can use it.
TEST_F(FlashCli, ThePortIsLeftAsItWasFound) {
    PtyBootSim chip;
    // This descriptor stays open across the run, so the same handle reads the line settings before
    // and after it.
    const int mine = ::open(chip.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(mine, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(mine, &before), 0);
    FlashRequest r;
    r.hexFile = hex(Image(512));
    r.device = chip.slave();
    EXPECT_EQ(flash(r).status, kFlashOk);
    chip.stop();
    int exclusive = -1;
    // TIOCGEXCL reports whether exclusive mode is on; 0 means other programs may open the port
    // again.
    ASSERT_EQ(::ioctl(mine, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    termios after{};
    ASSERT_EQ(tcgetattr(mine, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // The parity-enable bit is left out of the comparison; every other control flag must match.
    EXPECT_EQ(after.c_cflag & ~static_cast<tcflag_t>(PARENB), before.c_cflag & ~static_cast<tcflag_t>(PARENB));
    ::close(mine);
}

// BarLine draws one progress line for a given width: the line must stay shorter than the width,
// the bar appears from 50 columns, the KiB/s rate from 80, and the percent is checked from 30
// columns up.
TEST(FlashBar, StaysWithinTheTerminalsWidth) {
    const struct {
        int columns;
        bool bar, rate;
    } cases[] = {{200, true, true}, {80, true, true}, {50, true, false}, {30, false, false}, {12, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        for (int percent : {0, 50, 100}) {
            const std::string line = BarLine("verify", 65536, percent, 123.4, c.columns);
            EXPECT_LT(static_cast<int>(line.size()), c.columns) << line;
            EXPECT_EQ(line.find('[') != std::string::npos, c.bar) << line;
            EXPECT_EQ(line.find("KiB/s") != std::string::npos, c.rate) << line;
            // Below 30 columns the percent may be left out, so it is checked only from 30 up.
            if (c.columns >= 30) {
                EXPECT_NE(line.find(std::to_string(percent) + "%"), std::string::npos) << line;
            }
        }
    }
}

// EnvironmentIsEnglish takes LC_ALL, LC_MESSAGES and LANG in that order, and the first one that is
// set decides; an empty value counts as unset, "C" counts as English, and with none set the answer
// is English.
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

namespace {
// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

// Three runs on one simulated chip, restarted between them: a 700-byte binary written at
// 0x08000400 without being started, then read back into a file, then a full erase.
TEST_F(FlashCli, ReadsErasesAndWritesABinaryAtItsAddress) {
    PtyBootSim chip;
    // A binary at 0x08000400, started where it was written.
    const std::string image = Image(700);
    const std::string bin = dir.filePath("fw.bin").toStdString();
    std::ofstream(bin, std::ios::binary) << image;
    FlashRequest w;
    w.hexFile = bin;
    // With binary set, the file's raw bytes are placed at address, and the size line shows the
    // file's 700 bytes, the address and the chosen 250000 bit/s.
    w.binary = true;
    w.address = 0x08000400u;
    w.device = chip.slave();
    w.baud = 250000;
    w.go = false;
    Outcome run = flash(w);
    ASSERT_EQ(run.status, kFlashOk) << run.out;
    EXPECT_TRUE(Contains(run.out, "700 bytes to write at 0x08000400, 250000 bit/s")) << run.out;
    // Read back into a file, through the replace routine.
    chip.restart();
    FlashRequest r;
    // The read asks for exactly 700 bytes from the same address, and the resulting file must equal
    // the written image.
    r.operation = IspOptions::Operation::Read;
    r.readFile = dir.filePath("back.bin").toStdString();
    r.address = 0x08000400u;
    r.length = 700;
    r.device = chip.slave();
    run = flash(r);
    ASSERT_EQ(run.status, kFlashOk) << run.out;
    EXPECT_EQ(Slurp(r.readFile), image);
    EXPECT_TRUE(Contains(run.out, "read 100% 700 bytes")) << run.out;
    EXPECT_TRUE(Contains(run.out, "700 bytes read into " + r.readFile)) << run.out;
    // The whole chip erased.
    chip.restart();
    FlashRequest e;
    e.operation = IspOptions::Operation::Erase;
    e.device = chip.slave();
    run = flash(e);
    chip.stop();
    ASSERT_EQ(run.status, kFlashOk) << run.out;
    // After the erase every byte of the simulated flash must read 0xFF.
    for (uint8_t b : chip.sim().flash()) ASSERT_EQ(b, 0xFF);
}

// A read-protected chip fails the write with a hint naming the unprotect option; after an
// unprotect run and a restart, the same request writes the image.
TEST_F(FlashCli, AProtectedChipIsNamedWithTheWayOut) {
    BootSimOptions o;
    o.readProtected = true;
    PtyBootSim chip(o);
    FlashRequest w;
    w.hexFile = hex(Image(512));
    w.device = chip.slave();
    Outcome run = flash(w);
    EXPECT_EQ(run.status, kFlashFailed);
    EXPECT_TRUE(Contains(run.out, "read-protected")) << run.out;
    EXPECT_TRUE(Contains(run.out, "velto --unprotect PORT")) << run.out;
    chip.restart();
    FlashRequest u;
    u.operation = IspOptions::Operation::Unprotect;
    u.device = chip.slave();
    run = flash(u);
    ASSERT_EQ(run.status, kFlashOk) << run.out;
    chip.restart();
    run = flash(w);
    chip.stop();
    EXPECT_EQ(run.status, kFlashOk) << run.out;
    EXPECT_TRUE(FlashHolds(chip.sim(), Image(512)));
}

TEST_F(FlashCli, TheMonitorCopiesWhatTheStartedProgramSendsFromItsFirstByte) {
    BootSimOptions o;
    // The explicit length of 16 keeps the NUL byte inside the string, where the plain C-string
    // constructor would stop; the NUL and 0xFF bytes check that the monitor copies bytes
    // unchanged.
    o.afterGo = std::string("\r\nboot v1.2\r\n\x00\xFF>", 16);
    // Both ways of ending the monitor are tried: a stop byte on the pipe, or the device going
    // away.
    for (bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "Ctrl+C" : "the device goes");
        PtyBootSim chip(o);
        int stop[2];
        ASSERT_EQ(::pipe(stop), 0);
        std::FILE* watched = std::tmpfile();
        FlashRequest r;
        r.hexFile = hex(Image(300));
        r.device = chip.slave();
        r.monitorOut = watched;
        r.monitorBaud = 115200;
        // seen flushes the watched file and measures its size with lseek; it turns true once at
        // least the 16 afterGo bytes are in.
        const auto seen = [&] {
            std::fflush(watched);
            return static_cast<size_t>(::lseek(::fileno(watched), 0, SEEK_END)) >= o.afterGo.size();
        };
        const Outcome run = flash(r, stop[0], [&] {
            // Waits up to 2000 times 5 ms for the output before ending the monitor either way.
            for (int i = 0; i < 2000 && !seen(); ++i) usleep(5000);
            if (byStop) {
                ASSERT_EQ(::write(stop[1], "x", 1), 1);
            } else {
                chip.stop();
                chip.hangUp();
            }
        });
        chip.stop();
        // Ending the monitor, whether by stop or by losing the device, still counts as a
        // successful run.
        EXPECT_EQ(run.status, kFlashOk) << run.out;
        EXPECT_TRUE(Contains(run.out, "Monitoring " + chip.slave() + " at 115200 bit/s")) << run.out;
        std::rewind(watched);
        // Up to 64 bytes are read back and trimmed to what was read; they must equal afterGo
        // exactly, from its first byte, with nothing added.
        std::string got(64, '\0');
        got.resize(std::fread(got.data(), 1, got.size(), watched));
        EXPECT_EQ(got, o.afterGo);
        std::fclose(watched);
        ::close(stop[0]);
        ::close(stop[1]);
    }
}
