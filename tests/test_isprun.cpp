// SPDX-License-Identifier: GPL-3.0-or-later
// The programming run on its own: no window, no event loop. The chip is the
// bootloader simulator; its answers arrive as soon as a frame is complete,
// and the time the run reads is the test's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "base/gbk.h"
#include "isp/bootport.h"
#include "isp/isprun.h"
#include "tests/support/bootsim.h"
#include "tests/support/hexfile.h"

namespace {

// Port double: each write goes straight into a BootSim, and its replies are appended to got at
// once. The clock is tick, which moves only through waits, polls and pauses, so time-outs cost no
// real time. Line settings and modem-line events are logged for the assertions.
class SimPort : public BootPort {
public:
    explicit SimPort(BootSimOptions o = {}) : sim(o) {}
    BootSim sim;
    // The check runs before writes is counted. With 7, seven writes go through and the eighth
    // throws.
    int failAfterWrites = -1;  // writes fail from the one after this many on
    int muteAfterWrites = -1;  // the chip stops answering after this many writes
    int stopAfterWrites = -1;  // the user asks for a stop after this many writes
    // When set, a failing write also closes the port, as a pulled adapter might.
    bool closeOnFailure = false;

    std::string got;      // every byte received
    // Bytes of got up to this count are no longer returned by receivedByte.
    size_t forgotten = 0;  // bytes let go
    int writes = 0;
    bool open = true, stop = false, dtr = false, rts = false;
    // The starting line state: baud index 9 and parity 0. The tests expect to find it again after
    // each run.
    int baud = 9, parity = 0, stopBits = 1;
    std::vector<std::pair<int, int>> lineChanges;  // (baud, parity) after each change
    // Fake milliseconds, returned by tickCount.
    uint32_t tick = 0;

    // Checks run in this order: a closed port, then an injected failure. Next the write is counted
    // and a stop may be raised. Frames sent before the wanted reset are then dropped, and only
    // after that is the simulator fed.
    void write(const std::string& frame) override {
        if (!open) throw std::runtime_error("closed");
        if (failAfterWrites >= 0 && writes >= failAfterWrites) {
            if (closeOnFailure) open = false;
            throw std::runtime_error("Input/output error");
        }
        ++writes;
        if (stopAfterWrites >= 0 && writes >= stopAfterWrites) stop = true;
        if (resets < deafUntilReset) return;  // a chip not yet in its bootloader
        const std::vector<BootReply> replies = sim.feed(frame);
        // The simulator was already fed, so a muted chip still records flash and Go. Only its
        // replies are withheld.
        if (muteAfterWrites >= 0 && writes > muteAfterWrites) return;
        for (const BootReply& r : replies) got += r.bytes;
    }
    uint64_t received() const override { return got.size(); }
    // n is 1-based over every byte ever received, so n=1 is got[0]. Zero, anything past the end,
    // and forgotten bytes all give -1.
    int receivedByte(uint64_t n) const override {
        if (n == 0 || n > got.size() || n <= forgotten) return -1;
        return static_cast<uint8_t>(got[n - 1]);
    }
    // Bytes keep their numbers after forgetting; only those up to the current count become
    // unreadable.
    void forgetReceived() override { forgotten = got.size(); }
    bool connected() const override { return open; }
    int baudIndex() const override { return baud; }
    // Each change logs the (baud, parity) pair as it then stands, so front() shows the run's first
    // change.
    void setBaudIndex(int i) override {
        baud = i;
        lineChanges.emplace_back(baud, parity);
    }
    void setParity(int p) override {
        parity = p;
        lineChanges.emplace_back(baud, parity);
    }
    void setStopBits(int s) override { stopBits = s; }
    // Only a change from on to off counts as a reset: resets grows and the simulator restarts in
    // its bootloader. Every call still logs an event and counts as a DTR change.
    void setDtr(bool on) override {
        if (dtr && !on) {
            ++resets;  // DTR released: the chip starts, in its bootloader
            sim.restart();
        }
        dtr = on;
        ++dtrChanges;
        lineEvents.push_back(on ? "dtr" : "-dtr");
    }
    int resets = 0;
    // With 2, frames after the first reset are dropped (resets 1 < 2), and the chip hears frames
    // after the second reset.
    int deafUntilReset = 0;  // the chip answers from this reset on
    std::vector<std::string> lineEvents;  // "dtr", "-rts", "wait 100", in order
    bool modemLines = true;
    int dtrChanges = 0, pauses = 0;
    bool hasModemLines() const override { return modemLines; }
    void setRts(bool on) override {
        rts = on;
        lineEvents.push_back(on ? "rts" : "-rts");
    }
    // Replies are already in got, so waiting only advances fake time.
    void waitForEvents(int ms) override { tick += static_cast<uint32_t>(ms); }
    void poll(uint64_t, int ms) override { tick += static_cast<uint32_t>(ms); }
    void turn() override {}
    void pause(uint32_t ms) override {
        tick += ms;
        ++pauses;
        lineEvents.push_back("wait " + std::to_string(ms));
    }
    bool stopRequested() const override { return stop; }
    void clearStop() override { stop = false; }
    uint32_t tickCount() override { return tick; }
};

// Console double that collects what the run shows: text, the start and end flags, bytes reported
// sent, and each progress point.
class Notes : public IspConsole {
public:
    std::string text;
    bool began = false, done = false;
    uint64_t sentBytes = 0;
    std::vector<std::pair<uint64_t, int>> shown;
    bool lastShown = false;
    void print(const std::string& t) override { text += t; }
    void started() override { began = true; }
    void progress(bool last, uint64_t position, int percent) override {
        shown.emplace_back(position, percent);
        // Sticky: it stays true once any progress call marked the last step.
        lastShown = lastShown || last;
    }
    void sent(uint32_t n) override { sentBytes += n; }
    void written() override { done = true; }
};

// Byte i is (i*7+3) mod 256: 03, 0A, 11, and so on.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

struct IspRunTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/isprun-XXXXXX";
        // mkdtemp replaces XXXXXX in tmpl in place and creates the directory.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Only app.hex is removed before rmdir. Any other file left in dir would keep the
        // directory from being removed.
        std::remove((dir + "/app.hex").c_str());
        rmdir(dir.c_str());
    }
    // Every call rewrites the same app.hex and returns options naming it. All other options keep
    // their defaults.
    IspOptions file(const std::string& contents) {
        std::ofstream(dir + "/app.hex", std::ios::binary) << contents;
        IspOptions o;
        o.path = dir + "/app.hex";
        o.shownName = "app.hex";
        return o;
    }
};

TEST_F(IspRunTest, ProgramsAndStartsStandardAndExtendedEraseChips) {
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended erase" : "standard erase");
        BootSimOptions o;
        o.extendedEraseOnly = extended;
        o.noFlashSizeWord = extended;
        SimPort port(o);
        Notes notes;
        const std::string image = Pattern(700);
        // 700 bytes round up to 768: three 256-byte blocks, the last padded with 0xFF.
        const IspResult r = IspRun(port, notes).run(file(IntelHex(image)));
        ASSERT_EQ(r.end, IspEnd::Running) << notes.text;
        EXPECT_TRUE(port.sim.started());
        EXPECT_EQ(port.sim.goAddress(), 0x08000000u);
        EXPECT_EQ(port.sim.erases(), 1);
        // Three blocks: the image, then erased bytes to the end of the block.
        for (size_t i = 0; i < 768; ++i)
            ASSERT_EQ(port.sim.flash()[i], i < image.size() ? static_cast<uint8_t>(image[i]) : 0xFF) << i;
        EXPECT_TRUE(notes.began);
        EXPECT_TRUE(notes.done);
        EXPECT_EQ(notes.sentBytes, 768u);
        EXPECT_TRUE(notes.lastShown);
        // The last progress point is the start of the third block: 512 of 768 bytes is 66.7 %,
        // shown as 67.
        EXPECT_EQ(notes.shown.back(), (std::pair<uint64_t, int>(512, 67)));
        // The chip was reset into its bootloader and the program released.
        EXPECT_FALSE(port.dtr);
        EXPECT_FALSE(port.rts);
        // 115200 bit/s, even parity while it ran; the user's settings after.
        EXPECT_EQ(port.lineChanges.front(), (std::pair<int, int>(13, 0)));
        EXPECT_EQ(port.lineChanges[1], (std::pair<int, int>(13, 2)));
        EXPECT_EQ(port.baud, 9);
        EXPECT_EQ(port.parity, 0);
        // The standard chip's size word prints as 80 00. The extended chip has none, so the
        // capacity-unknown text appears instead.
        EXPECT_NE(notes.text.find(extended ? IspString(IspText::CapacityUnknown, false) : "Capacity:80 00"),
                  std::string::npos)
            << notes.text;
    }
}

TEST_F(IspRunTest, WaysOutOfARun) {
    const struct Case {
        const char* name;
        BootSimOptions chip;
        int failAfter, muteAfter, stopAfter;
        IspEnd end;
        IspText line;
    } cases[] = {
        {"silent chip", [] {
             BootSimOptions o;
             o.silent = true;
             return o;
         }(), -1, -1, -1, IspEnd::CannotConnect, IspText::CannotConnect},
        {"chip refuses a write", [] {
             BootSimOptions o;
             // The second 0x31, the second block's write, is refused, and the run reports a data
             // check error.
             o.refuseCommand = 0x31;
             o.refuseOccurrence = 2;
             return o;
         }(), -1, -1, -1, IspEnd::DataCheck, IspText::DataCheckError},
        {"chip stops answering", {}, -1, 9, -1, IspEnd::NoAnswer, IspText::Running},
        {"user stops", {}, -1, -1, 12, IspEnd::UserAbort, IspText::UserAbort},
    };
    // With muteAfter 9, writes 1 to 9 are answered: sync, 01, 02, three read frames, two erase
    // frames and block 0's 31. Block 0's address frame gets no reply, so the run names 0x08000000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPort port(c.chip);
        port.failAfterWrites = c.failAfter;
        port.muteAfterWrites = c.muteAfter;
        port.stopAfterWrites = c.stopAfter;
        Notes notes;
        IspOptions options = file(IntelHex(Pattern(2000)));
        // middleBaud selects another rate, which shows up as baud index 18 in the first line
        // change.
        options.middleBaud = true;
        const IspResult r = IspRun(port, notes).run(options);
        EXPECT_EQ(r.end, c.end) << notes.text;
        // NoAnswer prints where the chip stopped instead of the case's text.
        if (c.end != IspEnd::NoAnswer) {
            EXPECT_NE(notes.text.find(IspString(c.line, false)), std::string::npos) << notes.text;
        } else {
            EXPECT_NE(notes.text.find(G("单片机在写入 0x08000000时停止了应答.")), std::string::npos) << notes.text;
        }
        EXPECT_FALSE(port.sim.started());
        // After acting on a stop, the run clears the flag. In the other cases it was never raised.
        EXPECT_FALSE(port.stop) << "the run has acted on the stop";
        EXPECT_EQ(port.lineChanges.front(), (std::pair<int, int>(18, 0)));
        EXPECT_EQ(port.baud, 9);
        EXPECT_EQ(port.parity, 0);
    }
}

TEST_F(IspRunTest, ASilentChipIsAskedAgainEveryTenPolls) {
    BootSimOptions o;
    o.silent = true;
    SimPort port(o);
    Notes notes;
    IspRun(port, notes).run(file(IntelHex(Pattern(10))));
    // One sync frame at the start, then one more after every ten unanswered polls.
    EXPECT_EQ(port.writes, 1 + IspRun::kSyncPolls / 10);
    // Each poll costs at least 100 fake ms.
    EXPECT_GE(port.tick, static_cast<uint32_t>(IspRun::kSyncPolls) * 100);
}

TEST_F(IspRunTest, APortFaultLeavesAnOpenPortAlone) {
    for (bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "the port closed" : "the port stays open");
        SimPort port;
        port.failAfterWrites = 7;
        port.closeOnFailure = closes;
        Notes notes;
        IspRun isp(port, notes);
        // Write 8, the erase's second frame, throws. By then rate 13 and parity 2 are set.
        const IspResult r = isp.run(file(IntelHex(Pattern(600))));
        ASSERT_EQ(r.end, IspEnd::PortFault);
        EXPECT_EQ(r.reason, "Input/output error");
        EXPECT_EQ(port.parity, 2) << "nothing more went to a broken port";
        // afterPortFault restores rate and parity only on a port that has closed. An open port is
        // left at 13 with parity 2.
        isp.afterPortFault();
        EXPECT_EQ(port.parity, closes ? 0 : 2);
        EXPECT_EQ(port.baud, closes ? 9 : 13);
    }
}

TEST_F(IspRunTest, FilesThatAreNoProgram) {
    const struct Case {
        const char* name;
        bool exists;
        std::string contents;
        IspEnd end;
    } cases[] = {
        {"missing", false, "", IspEnd::NoFile},
        {"not hex", true, ":41" + std::string(200, '0') + "\r\n", IspEnd::NotHex},
    };
    // ":41" declares 0x41 = 65 data bytes, more than the 32 a record may hold, so the text is
    // rejected as not HEX.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPort port;
        Notes notes;
        IspOptions o = file(c.contents);
        if (!c.exists) o.path = dir + "/none.hex";
        EXPECT_EQ(IspRun(port, notes).run(o).end, c.end);
        // Neither case sends a frame, tells the console a run began, or touches the line settings.
        EXPECT_TRUE(port.sim.frames().empty());
        EXPECT_FALSE(notes.began);
        EXPECT_EQ(port.baud, 9);
        EXPECT_EQ(port.parity, 0);
    }
}

}  // namespace

// Verification reads every written block back; a difference fails the run
// at the first bad address and the chip is not started.
TEST_F(IspRunTest, VerificationReadsBackEveryBlock) {
    const struct {
        const char* name;
        bool verify;
        int64_t wrongAt;        // a flash cell left wrong (-1: none)
        // 0x11 commands are counted across the whole run. The first reads the size word, so 3
        // means the second verifying read.
        int refuseReadOf;       // the n-th 0x11 is refused (0: none; the first is the size word)
        int stopAfterWrites;    // the user stops (-1: never)
        IspEnd end;
        const char* says;
    } cases[] = {
        {"all equal", true, -1, 0, -1, IspEnd::Running, " OK"},
        {"a worn cell", true, 0x2FF, 0, -1, IspEnd::VerifyFailed, "Verify failed at 0x080002FF: wrote "},
        {"a worn cell, unverified", false, 0x2FF, 0, -1, IspEnd::Running, "Running"},
        {"the chip refuses a read", true, -1, 3, -1, IspEnd::DataCheck, "Data check error"},
        // 1 sync + 5 identify/size + 2 erase + 3 blocks x 3 + 2 reads x 3 frames
        {"stopped while verifying", true, -1, 0, 1 + 5 + 2 + 9 + 6, IspEnd::UserAbort, "User abort"},
    };
    // "A worn cell" at 0x2FF lies in the padding after byte 700, which is still compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootSimOptions o;
        o.wrongByteAt = c.wrongAt;
        // Only set when a read is to be refused; 0 leaves the simulator's defaults.
        if (c.refuseReadOf) {
            o.refuseCommand = 0x11;
            o.refuseOccurrence = c.refuseReadOf;
        }
        SimPort port(o);
        port.stopAfterWrites = c.stopAfterWrites;
        Notes notes;
        IspOptions options = file(IntelHex(Pattern(700)));
        options.verify = c.verify;
        options.english = true;
        const IspResult r = IspRun(port, notes).run(options);
        EXPECT_EQ(r.end, c.end) << notes.text;
        EXPECT_NE(notes.text.find(c.says), std::string::npos) << notes.text;
        EXPECT_EQ(port.sim.started(), c.end == IspEnd::Running);
        EXPECT_EQ(port.parity, 0) << "the user's line settings are back";
        int reads = 0;
        // Read commands: one for the size word, plus one per block when verifying, which is 1 + 3
        // for 700 bytes.
        for (const std::string& f : port.sim.frameTexts()) reads += f == "11 EE";
        if (c.end == IspEnd::Running) {
            EXPECT_EQ(reads, 1 + (c.verify ? 3 : 0));
        }
    }
}

// A line without modem lines gets no reset pulse and no wait for one.
TEST_F(IspRunTest, NoResetPulseWithoutModemLines) {
    for (bool lines : {true, false}) {
        SCOPED_TRACE(lines ? "modem lines" : "none");
        SimPort port;
        port.modemLines = lines;
        Notes notes;
        const IspResult r = IspRun(port, notes).run(file(IntelHex(Pattern(300))));
        EXPECT_EQ(r.end, IspEnd::Running) << notes.text;
        // With modem lines, DTR changes three times and the run pauses three times; without them,
        // neither happens. Stop bits are set to 0 either way.
        EXPECT_EQ(port.dtrChanges, lines ? 3 : 0);
        EXPECT_EQ(port.pauses, lines ? 3 : 0);
        EXPECT_EQ(port.stopBits, 0);
    }
}

TEST_F(IspRunTest, TheReportComesOnceTheChipHasTakenTheStart) {
    // "Program ... bytes,Used ... mS." follows the two acknowledges of Go;
    // a chip that refuses Go gets no report.
    const struct Case {
        const char* name;
        int refuse;  // command refused, -1 none
        int refuseOccurrence;
        bool go;
        IspEnd end;
        bool report;
    } cases[] = {
        {"started", -1, 1, true, IspEnd::Running, true},
        {"Go refused", 0x21, 1, true, IspEnd::DataCheck, false},
        {"not to be started", -1, 1, false, IspEnd::Written, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootSimOptions o;
        o.refuseCommand = c.refuse;
        o.refuseOccurrence = c.refuseOccurrence;
        SimPort port(o);
        // At the moment the report is printed, Watch records whether the simulator already runs
        // the program. This shows that the report follows Go's acknowledges.
        struct Watch : Notes {
            SimPort* port = nullptr;
            int reports = 0;
            bool startedFirst = false;
            void print(const std::string& t) override {
                Notes::print(t);
                // A prefix test: the printed piece starts with the report.
                if (t.rfind("\r\nProgram ", 0) == 0) {
                    ++reports;
                    startedFirst = port->sim.started();
                }
            }
        } notes;
        notes.port = &port;
        IspOptions options = file(IntelHex(Pattern(700)));
        options.go = c.go;
        const IspResult r = IspRun(port, notes).run(options);
        EXPECT_EQ(r.end, c.end) << notes.text;
        EXPECT_EQ(notes.reports, c.report ? 1 : 0) << notes.text;
        // Order can only be shown when Go was sent; a Written run never sends it.
        if (c.report && c.go) {
            EXPECT_TRUE(notes.startedFirst) << "reported after Go was acknowledged";
        }
        if (c.report) {
            // 700 bytes report as 768, the rounded program length.
            EXPECT_NE(notes.text.find("\r\nProgram 768 bytes,Used "), std::string::npos);
        }
    }
}

TEST_F(IspRunTest, TextsFollowALanguageSwitchDuringTheRun) {
    const struct {
        const char* name;
        BootSimOptions chip;
        int stopAfter;
        IspText last;
    } cases[] = {
        {"started", {}, -1, IspText::Running},
        {"stopped", {}, 14, IspText::UserAbort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimPort port(c.chip);
        port.stopAfterWrites = c.stopAfter;
        bool english = false;
        // Flips the shared flag once the capacity line has been printed in either language, as a
        // user switching language while the blocks are written.
        struct Switch : Notes {
            bool* english = nullptr;
            void print(const std::string& t) override {
                Notes::print(t);
                // The user switches to English while the chip is written.
                if (t.find("Capacity") != std::string::npos || t.find(G("容量")) != std::string::npos) *english = true;
            }
        } notes;
        notes.english = &english;
        IspOptions options = file(IntelHex(Pattern(2000)));
        // englishNow is read during the run, so texts after the switch come in English while
        // earlier ones stay as printed.
        options.englishNow = [&] { return english; };
        IspRun(port, notes).run(options);
        ASSERT_TRUE(english);
        const std::string last = IspString(c.last, true);
        // Compares the tail: the last message equals the English form of the expected end. min()
        // guards against a text shorter than that.
        EXPECT_EQ(notes.text.substr(notes.text.size() - std::min(notes.text.size(), last.size())), last) << notes.text;
        EXPECT_NE(notes.text.find(G("连接中")), std::string::npos) << "what came before stays in Chinese";
    }
}

TEST_F(IspRunTest, AChipThatStopsAnsweringIsToldWhereItStopped) {
    // The chip answers the first n writes: 7F, Get Version, Get ID, Read
    // Memory (3), Erase (2), then three per block, then Go.
    const struct {
        int muteAfter;
        const char* where;
    } cases[] = {
        {1, "reading the bootloader's version (0x01)"},
        {2, "reading the chip's ID (0x02)"},
        {3, "reading the flash size at 0x1FFFF7E0"},
        {6, "erasing"},
        {8, "writing at 0x08000000"},
        {11, "writing at 0x08000100"},
        {17, "starting the program at 0x08000000"},
    };
    // muteAfter n leaves write n+1 unanswered. 3 hits the size read's 11, and 6 the first erase
    // frame. 11 hits block 1's write at 0x08000100, and 17 the Go after writes 9 to 17 carried
    // three blocks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        SimPort port;
        port.muteAfterWrites = c.muteAfter;
        Notes notes;
        IspOptions options = file(IntelHex(Pattern(700)));
        options.english = true;
        // Each answer may take 3000 fake ms, and the run must give up within that plus 1000.
        options.answerLimitMs = 3000;
        const uint32_t before = port.tick;
        const IspResult r = IspRun(port, notes).run(options);
        EXPECT_EQ(r.end, IspEnd::NoAnswer) << notes.text;
        EXPECT_NE(notes.text.find("\r\nThe MCU stopped answering while " + std::string(c.where) + ".\r\n"),
                  std::string::npos)
            << notes.text;
        EXPECT_LT(port.tick - before, 3000u + 1000u) << "given up after the time asked for";
    }
}

TEST_F(IspRunTest, FromTheCommandLineASilentChipIsGivenUpWithinItsTimeOut) {
    for (const uint32_t limit : {1000u, 5000u}) {
        SCOPED_TRACE(limit);
        BootSimOptions o;
        o.silent = true;
        SimPort port(o);
        Notes notes;
        IspOptions options = file(IntelHex(Pattern(700)));
        options.english = true;
        // commandLine changes the texts: there is no hint about a button to click, and the size
        // shown is the image's, 700, not the file's.
        options.commandLine = true;
        options.answerLimitMs = limit;
        const IspResult r = IspRun(port, notes).run(options);
        EXPECT_EQ(r.end, IspEnd::CannotConnect);
        // The whole attempt to connect ends between the limit and 500 fake ms after it.
        EXPECT_LE(port.tick, limit + 500);
        EXPECT_GE(port.tick, limit);
        EXPECT_NE(notes.text.find(IspString(IspText::CannotConnect, true, true)), std::string::npos) << notes.text;
        EXPECT_EQ(notes.text.find("Stop"), std::string::npos) << "no button to click: " << notes.text;
        EXPECT_EQ(notes.text.find("Size:"), std::string::npos) << "the image's size, not the file's";
        EXPECT_NE(notes.text.find("app.hex: 700 bytes to write"), std::string::npos) << notes.text;
    }
}

TEST(ChipName, KnownFamiliesAndUnknownIds) {
    const struct {
        uint16_t id;
        const char* name;
    } cases[] = {{0x410, "STM32F10x medium-density"}, {0x413, "STM32F405/407/415/417"}, {0x999, ""}};
    // An unknown ID gives an empty name, not an error.
    for (const auto& c : cases) EXPECT_EQ(ChipName(c.id), c.name) << c.id;
}

// Verification reads every block back, the first and the last, and names
// the first bad byte: worn cells where a verification that skips a block,
// stops short of a block's end or names the last bad byte would pass.
TEST_F(IspRunTest, VerificationNamesTheFirstBadByteOfEveryBlock) {
    const struct {
        const char* name;
        int64_t worn, alsoWorn;
        const char* named;
    } cases[] = {
        {"block 0, the vector table", 0x000, -1, "0x08000000"},
        {"the last byte of a block", 0x0FF, -1, "0x080000FF"},
        {"the first byte of a block", 0x100, -1, "0x08000100"},
        {"two in one block: the first", 0x1A0, 0x120, "0x08000120"},
        {"two in two blocks: the first", 0x2B0, 0x0FE, "0x080000FE"},
        {"the last, partial block", 0x2B0, -1, "0x080002B0"},
        {"the padding after the image", 0x2FF, -1, "0x080002FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootSimOptions o;
        o.wrongByteAt = c.worn;
        // With two worn cells, the lower address must be named, even when it is listed second or
        // lies in an earlier block.
        o.alsoWrongAt = c.alsoWorn;
        SimPort port(o);
        Notes notes;
        IspOptions options = file(IntelHex(Pattern(700)));  // blocks 0, 1 and a partial 2
        options.verify = true;
        options.english = true;
        const IspResult r = IspRun(port, notes).run(options);
        EXPECT_EQ(r.end, IspEnd::VerifyFailed) << notes.text;
        // reason carries only the address text. For cells at 0x1A0 and 0x120 it is "0x08000120".
        EXPECT_EQ(r.reason, c.named);
        EXPECT_NE(notes.text.find(std::string("Verify failed at ") + c.named + ": wrote "), std::string::npos)
            << notes.text;
        EXPECT_FALSE(port.sim.started());
    }
}

namespace {
// offset counts from the start of the simulated flash, that is, the address minus 0x08000000.
std::string FlashBytes(const BootSim& sim, uint32_t offset, uint32_t n) {
    return std::string(sim.flash().begin() + offset, sim.flash().begin() + offset + n);
}
}  // namespace

TEST_F(IspRunTest, ReadsBackWhatTheFlashHoldsInBlocksOf256) {
    const struct {
        uint32_t address, length;
    } cases[] = {{0x08000000u, 1}, {0x08000000u, 256}, {0x08000010u, 257}, {0x08001FFFu, 1000}, {0x08000000u, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << std::dec << c.length);
        SimPort port;
        Notes notes;
        IspOptions o;
        o.english = true;
        // A read needs no file; address and length say what to fetch.
        o.operation = IspOptions::Operation::Read;
        o.address = c.address;
        o.length = c.length;
        const IspResult r = IspRun(port, notes).run(o);
        ASSERT_EQ(r.end, IspEnd::Done) << notes.text;
        EXPECT_EQ(r.data, FlashBytes(port.sim, c.address - 0x08000000u, c.length));
        int reads = 0;
        for (const std::string& f : port.sim.frameTexts()) reads += f == "11 EE";
        // One read command per 256 bytes, rounded up: 257 gives 2, 1000 gives 4, and 4096 gives
        // 16.
        EXPECT_EQ(reads, static_cast<int>((c.length + 255) / 256));
        EXPECT_FALSE(port.sim.started()) << "a read leaves the chip in its bootloader";
        EXPECT_EQ(port.parity, 0);
    }
}

TEST_F(IspRunTest, ErasesTheWholeChipOrThePagesARangeCovers) {
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended erase" : "standard erase");
        // A fresh simulator's contents, to show what a partial erase must leave alone.
        const std::string old = [] {
            BootSim fresh;
            return std::string(fresh.flash().begin(), fresh.flash().end());
        }();
        // The whole chip.
        {
            BootSimOptions so;
            so.extendedEraseOnly = extended;
            SimPort port(so);
            Notes notes;
            IspOptions o;
            o.operation = IspOptions::Operation::Erase;
            ASSERT_EQ(IspRun(port, notes).run(o).end, IspEnd::Done) << notes.text;
            // A whole-chip erase sets all flashSize bytes to 0xFF.
            EXPECT_EQ(FlashBytes(port.sim, 0, so.flashSize), std::string(so.flashSize, '\xFF'));
        }
        // 0x08000C00 .. +0x500 touches pages 3 and 4 of 1 KB: only those.
        BootSimOptions so;
        so.extendedEraseOnly = extended;
        SimPort port(so);
        Notes notes;
        IspOptions o;
        o.english = true;
        o.operation = IspOptions::Operation::Erase;
        o.address = 0x08000C00u;
        o.length = 0x500;
        ASSERT_EQ(IspRun(port, notes).run(o).end, IspEnd::Done) << notes.text;
        // The range 0x08000C00 to 0x080010FF starts in page 3 (0xC00/0x400) and ends in page 4. So
        // 0xC00 to 0x13FF (0x800 bytes) is erased, and 0x1400 onward is kept.
        EXPECT_EQ(FlashBytes(port.sim, 0, 0xC00), old.substr(0, 0xC00));
        EXPECT_EQ(FlashBytes(port.sim, 0xC00, 0x800), std::string(0x800, '\xFF'));
        EXPECT_EQ(FlashBytes(port.sim, 0x1400, 0x400), old.substr(0x1400, 0x400));
        EXPECT_NE(notes.text.find("Erased 2 pages of 1024 bytes from 0x08000C00"), std::string::npos) << notes.text;
    }
    // A chip of sectors of several sizes: only the whole chip.
    BootSimOptions so;
    // ID 0x413 has no single page size (FlashPageSize gives 0), so a ranged erase is refused
    // before any erase command is sent.
    so.productId = 0x413;
    SimPort port(so);
    Notes notes;
    IspOptions o;
    o.english = true;
    o.operation = IspOptions::Operation::Erase;
    o.address = 0x08000000u;
    o.length = 16;
    const IspResult r = IspRun(port, notes).run(o);
    EXPECT_EQ(r.end, IspEnd::Refused);
    EXPECT_NE(r.reason.find("page layout of this chip (ID 0x413)"), std::string::npos) << r.reason;
    EXPECT_EQ(port.sim.erases(), 0);
}

TEST_F(IspRunTest, ABinaryGoesToItsAddressAndOnlyItsPagesAreErased) {
    const std::string image = Pattern(1500);
    // Raw bytes, not HEX. file() below writes the same bytes again on each pass.
    std::ofstream(dir + "/app.hex", std::ios::binary) << image;
    for (uint32_t go : {0u, 0x08000000u}) {
        SimPort port;
        Notes notes;
        const std::string old = FlashBytes(port.sim, 0, 0x1000);
        IspOptions o = file(image);
        o.english = true;
        // binary takes the file as it is and places it at address.
        o.binary = true;
        o.address = 0x08001000u;
        // With 0, the program starts at its load address; otherwise it starts where asked.
        o.goAddress = go;
        o.verify = true;
        ASSERT_EQ(IspRun(port, notes).run(o).end, IspEnd::Running) << notes.text;
        EXPECT_EQ(FlashBytes(port.sim, 0x1000, 1500), image);
        // Only the pages covering 0x08001000 to +1500 are erased, so the first 4 KB keep their
        // fresh contents.
        EXPECT_EQ(FlashBytes(port.sim, 0, 0x1000), old) << "what lies before stays";
        EXPECT_EQ(port.sim.goAddress(), go ? go : 0x08001000u);
        EXPECT_NE(notes.text.find("1500 bytes to write at 0x08001000"), std::string::npos) << notes.text;
    }
}

TEST_F(IspRunTest, AProtectedChipIsNamedUnprotectedAndThenProgrammed) {
    BootSimOptions so;
    so.readProtected = true;
    // One port and simulator serve all four runs, so each run finds the chip as the one before
    // left it.
    SimPort port(so);
    const std::string image = Pattern(600);
    {
        Notes notes;
        IspOptions o = file(IntelHex(image));
        o.english = true;
        o.commandLine = true;
        const IspResult r = IspRun(port, notes).run(o);
        EXPECT_EQ(r.end, IspEnd::Protected);
        EXPECT_NE(notes.text.find("read-protected"), std::string::npos) << notes.text;
        // The command-line text names the problem and the command that removes the protection.
        EXPECT_NE(notes.text.find("velto --unprotect"), std::string::npos);
    }
    {
        Notes notes;
        IspOptions o;
        o.english = true;
        o.commandLine = true;
        o.operation = IspOptions::Operation::Read;
        o.length = 16;
        // Reading is refused in the same way while the protection is on.
        EXPECT_EQ(IspRun(port, notes).run(o).end, IspEnd::Protected) << notes.text;
    }
    {
        Notes notes;
        IspOptions o;
        o.english = true;
        o.operation = IspOptions::Operation::Unprotect;
        ASSERT_EQ(IspRun(port, notes).run(o).end, IspEnd::Done) << notes.text;
        EXPECT_FALSE(port.sim.readProtected());
        // Removing the protection wipes flash, so the first 64 bytes read 0xFF.
        EXPECT_EQ(FlashBytes(port.sim, 0, 64), std::string(64, '\xFF'));
    }
    Notes notes;
    ASSERT_EQ(IspRun(port, notes).run(file(IntelHex(image))).end, IspEnd::Running) << notes.text;
    EXPECT_EQ(FlashBytes(port.sim, 0, 600), image);
}

TEST_F(IspRunTest, AResetSequenceAndRetriesForOtherWiring) {
    SimPort port;
    port.deafUntilReset = 2;  // the first reset does not reach the bootloader
    Notes notes;
    IspOptions o = file(IntelHex(Pattern(300)));
    o.english = true;
    std::string why;
    // The sequence raises RTS, drops DTR (no edge, since it is already off), raises DTR and waits
    // 100 ms, then drops DTR. That last fall is the one reset per try.
    ASSERT_TRUE(ParseResetSequence("rts,-dtr,dtr:100,-dtr", o.resetSteps, why)) << why;
    // Up to three tries of 300 fake ms each. The chip ignores frames after the first reset and
    // answers after the second.
    o.syncTries = 3;
    o.answerLimitMs = 300;
    ASSERT_EQ(IspRun(port, notes).run(o).end, IspEnd::Running) << notes.text;
    EXPECT_NE(notes.text.find("trying again (2 of 3)"), std::string::npos) << notes.text;
    // Each try: the sequence as written, then the run's own short settle.
    const std::vector<std::string> once = {"rts", "-dtr", "dtr", "wait 100", "-dtr", "wait 10"};
    ASSERT_GE(port.lineEvents.size(), 2 * once.size());
    EXPECT_EQ(std::vector<std::string>(port.lineEvents.begin(), port.lineEvents.begin() + 6), once);
    EXPECT_EQ(std::vector<std::string>(port.lineEvents.begin() + 6, port.lineEvents.begin() + 12), once);
    // A chip that never answers is given up after the tries asked for.
    SimPort deaf;
    deaf.deafUntilReset = 100;
    Notes gaveUp;
    o.syncTries = 2;
    EXPECT_EQ(IspRun(deaf, gaveUp).run(o).end, IspEnd::CannotConnect);
    // Two tries give two resets, then CannotConnect.
    EXPECT_EQ(deaf.resets, 2);
}

TEST(ResetSequence, StepsAndWaitsAsWritten) {
    std::vector<ResetStep> steps;
    std::string why;
    // Line names ignore case (DTR). A leading '-' means off, ":ms" after a line adds a wait, and a
    // bare ":5" is a wait on its own.
    ASSERT_TRUE(ParseResetSequence("rts,-dtr,DTR:100,:5,-rts", steps, why)) << why;
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].line, ResetStep::Rts);
    EXPECT_TRUE(steps[0].on);
    EXPECT_EQ(steps[1].line, ResetStep::Dtr);
    EXPECT_FALSE(steps[1].on);
    EXPECT_EQ(steps[2].waitMs, 100u);
    EXPECT_EQ(steps[3].line, ResetStep::None);
    EXPECT_EQ(steps[3].waitMs, 5u);
    // Rejected: empty text, a trailing comma, an unknown line, a sign without a line, an empty,
    // negative or too large wait such as 60001, and two waits on one step.
    for (const char* bad : {"", "rts,", "cts", "-", "dtr:", "dtr:60001", "dtr:-1", "rts:1:2"})
        EXPECT_FALSE(ParseResetSequence(bad, steps, why)) << bad;
}

TEST(BootFrames, PageListsAndReadCounts) {
    // The page list is the count minus one, the pages, then the XOR of all: 01^03^04 = 06.
    EXPECT_EQ(BootErasePages({3, 4}), std::string("\x01\x03\x04\x06", 4));
    // Extended form: the count minus one and each page as 16-bit big-endian, then the XOR over all
    // bytes: 00^01^00^03^01^04 = 07.
    EXPECT_EQ(BootErasePagesExtended({3, 0x104}), std::string("\x00\x01\x00\x03\x01\x04\x07", 7));
    // The count is n-1 followed by its complement: 256 gives FF 00, and 1 gives 00 FF.
    EXPECT_EQ(BootReadCount(256), std::string("\xFF\x00", 2));
    EXPECT_EQ(BootReadCount(1), std::string("\x00\xFF", 2));
    EXPECT_EQ(PagesCovering(0x08000C00u, 0x500, 1024), (std::vector<uint16_t>{3, 4}));
    EXPECT_EQ(PagesCovering(0x08000C00u, 0x400, 1024), (std::vector<uint16_t>{3}));
    // Two bytes at 0x08000BFF straddle the end of page 2 and the start of page 3.
    EXPECT_EQ(PagesCovering(0x08000BFFu, 2, 1024), (std::vector<uint16_t>{2, 3}));
    // A range starting below the flash base, or one of length 0, covers no page.
    EXPECT_TRUE(PagesCovering(0x07FFFFFFu, 2, 1024).empty());
    EXPECT_TRUE(PagesCovering(0x08000000u, 0, 1024).empty());
    EXPECT_EQ(FlashPageSize(0x410), 1024u);
    EXPECT_EQ(FlashPageSize(0x414), 2048u);
    EXPECT_EQ(FlashPageSize(0x413), 0u);
}
