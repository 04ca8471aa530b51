// SPDX-License-Identifier: GPL-3.0-or-later
// The flash programmer against the bootloader simulator behind the fake
// serial component: frames, flash contents, the port put back, failures.
#include <sys/stat.h>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "isp/bootproto.h"
#include "tests/formfixture.h"
#include "tests/support/bootdrivers.h"
#include "tests/support/hexfile.h"
#include "ui/cablediagram.h"
#include "tests/support/find.h"
#include "tests/support/waitfor.h"

namespace {

// Builds n test bytes where byte i is (i*13+5) & 0xFF, for example 5, 18 and 31 for i = 0, 1 and
// 2. Because 13 is odd, any 256 consecutive bytes hold every byte value once, so a block written
// at the wrong place shows up as a flash mismatch.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    return s;
}

// Fixture that puts the bootloader simulator behind the fake serial port and gives the form a HEX
// file from a temporary folder. Tests call useChip and useFile before clicking the programmer
// button, and frames() then lists what the simulator received.
struct Isp : FormFixture {
    QTemporaryDir dir;
    std::unique_ptr<FakeBootSim> chip;

    bool withStartUpStep() const override { return false; }
    void SetUp() override {
        FormFixture::SetUp();
        // Selects COM3 in the port list so each run starts on a serial link.
        Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM3");
    }
    void TearDown() override {
        // The write hook is dropped before the simulator is destroyed, so writes made during the
        // base teardown do not reach a hook that refers to it or to a finished test's locals.
        fake.serial.onWrite = nullptr;
        chip.reset();
        FormFixture::TearDown();
    }
    // Replaces any earlier simulator with a fresh one attached to fake.serial, so each loop case
    // starts with its own flash and frame record.
    void useChip(BootSimOptions o = {}) { chip = std::make_unique<FakeBootSim>(fake.serial, o); }
    void useFile(const std::string& contents) {
        const QString path = dir.filePath("app.hex");
        QFile f(path);
        // ASSERT_TRUE in a void helper returns from it on failure, before Edit2 is changed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents.data(), static_cast<qint64>(contents.size()));
        f.close();
        // Every call reuses app.hex, so a later case overwrites an earlier case's file.
        Find<QLineEdit>(*form, "Edit2")->setText(path);
    }
    const std::vector<std::string>& frames() const { return chip->sim.frames(); }
    std::string shown() const { return memoText(); }
    // Converts the expected text with asShown before searching, so callers pass it unconverted.
    bool shows(const std::string& gbk) const { return shown().find(asShown(gbk)) != std::string::npos; }
    // The conversation of a run that succeeds, for an image of n bytes.
    static std::vector<std::string> Conversation(const std::string& image, bool extendedErase, bool sizeWord) {
        // The run opens with the 0x7F synchronisation byte, three commands and the address
        // kFlashSizeAddress. The 0x03 frame appears only when the chip provides a size word.
        std::vector<std::string> f = {"\x7F", BootCommand(0x01), BootCommand(0x02), BootCommand(0x11),
                                      BootAddress(kFlashSizeAddress)};
        if (sizeWord) f.push_back(BootCommand(0x03));
        f.push_back(BootCommand(0x43));
        // A chip limited to extended erase gets 0x44 followed by BootMassEraseExtended. Otherwise
        // the erase after 0x43 is the two-byte pair FF 00.
        if (extendedErase) {
            f.push_back(BootCommand(0x44));
            f.push_back(BootMassEraseExtended());
        } else {
            f.push_back(std::string("\xFF\x00", 2));
        }
        // The image is padded with 0xFF to ProgramLength and then sent as one 0x31 frame, one
        // block address 0x08000000 + p and 256 data bytes per step. The loop always reads 256
        // bytes, so ProgramLength must return a multiple of 256. A 65536-byte image gives 256
        // blocks, the last at 0x0800FF00.
        std::string padded = image;
        padded.resize(ProgramLength(static_cast<uint32_t>(image.size())), '\xFF');
        for (size_t p = 0; p < padded.size(); p += 256) {
            f.push_back(BootCommand(0x31));
            f.push_back(BootAddress(0x08000000u + static_cast<uint32_t>(p)));
            f.push_back(BootData(reinterpret_cast<const uint8_t*>(padded.data()) + p, 256));
        }
        // The run ends with 0x21 and the start address 0x08000000, the same address the main test
        // checks with goAddress.
        f.push_back(BootCommand(0x21));
        f.push_back(BootAddress(0x08000000u));
        return f;
    }
};

// Each case runs a whole successful programming pass. It then checks the frames, the flash, the
// user's own port and line settings, the DTR and RTS sequence, and the text shown.
TEST_F(Isp, ProgramsTheImageAndPutsThePortBack) {
    const struct Case {
        const char* name;
        bool portOpen, middle, extendedErase, sizeWord;
        size_t imageBytes;
    } cases[] = {
        {"257 bytes, closed port, fast", false, true, false, true, 257},
        {"257 bytes, open port, slow", true, false, false, true, 257},
        {"extended erase, no size word", false, true, true, false, 257},
        {"empty image", false, true, false, true, 0},
        {"64 KB", true, true, false, true, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before each case the receiver's Button1Click runs and the serial records are cleared, so
        // every expectation sees only this case's run.
        form->receiver().Button1Click();
        fake.serial.written.clear();
        fake.serial.writeSizes.clear();
        fake.serial.log.clear();
        // The user's settings are parity index 0 and baud index 9, applied through
        // ComComboBox2Change. userBaud keeps what the fake port took, so the test can check that
        // the run puts it back.
        fake.serial.setParity(0);
        Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(9);
        form->serialPanel().ComComboBox2Change();
        const int userBaud = fake.serial.baudIndex();
        // Button_Open toggles the port, so it is clicked only when the port's state differs from
        // what the case wants.
        if (c.portOpen && !fake.serial.connected()) Find<QPushButton>(*form, "Button_Open")->click();
        if (!c.portOpen && fake.serial.connected()) Find<QPushButton>(*form, "Button_Open")->click();
        // All three boxes are checked before the run. Afterwards timeoutCRLF must be checked
        // again, while CheckBox1 and CheckBox2 end up unchecked.
        Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(true);
        Find<QCheckBox>(*form, "CheckBox1")->setChecked(true);
        Find<QCheckBox>(*form, "CheckBox2")->setChecked(true);
        // The log is cleared again after any opening above, so it starts with the run. The
        // writemiddle button then picks the 500000 bit/s run and writelow picks 115200.
        fake.serial.log.clear();
        (c.middle ? Find<QRadioButton>(*form, "writemiddle") : Find<QRadioButton>(*form, "writelow"))->setChecked(true);
        BootSimOptions o;
        o.extendedEraseOnly = c.extendedErase;
        // The simulator's options follow the case: a chip that only knows extended erase, or one
        // without a flash size word.
        o.noFlashSizeWord = !c.sizeWord;
        useChip(o);
        const std::string image = Pattern(c.imageBytes);
        // An empty image still needs a readable file, so it gets only the end-of-file record
        // instead of IntelHex output.
        useFile(c.imageBytes ? IntelHex(image) : std::string(":00000001FF\r\n"));
        const int32_t txBefore = form->sender().sentCount();
        // The serial panel shows the run's line settings while it talks.
        int runBaud = -1, runParity = -1;
        // The hook wraps whatever hook was already installed and calls it first. It reads the two
        // combos only at the first write, when the run talks with its own settings; runBaud >= 0
        // marks that this write has been seen.
        fake.serial.onWrite = [this, &runBaud, &runParity, inner = fake.serial.onWrite] {
            inner();
            if (runBaud >= 0) return;
            runBaud = Find<QComboBox>(*form, "ComComboBox2")->currentIndex();
            runParity = Find<QComboBox>(*form, "ComComboBox5")->currentIndex();
        };

        Find<QPushButton>(*form, "isp255_stm32")->click();
        EXPECT_EQ(runBaud, c.middle ? 18 : 13);  // 500000 or 115200 bit/s
        EXPECT_EQ(runParity, 2) << "even";

        EXPECT_TRUE(fake.dialogs.messages.empty()) << fake.dialogs.messages[0];
        const std::vector<std::string> expected = Conversation(image, c.extendedErase, c.sizeWord);
        // The frames are compared as a whole vector. On failure the counts and the shown text are
        // printed instead of two long byte lists.
        EXPECT_TRUE(frames() == expected) << frames().size() << " frames, expected " << expected.size() << "\n" << shown();
        std::vector<size_t> sizes;
        for (const std::string& f : expected) sizes.push_back(f.size());
        // Each expected frame's length must match exactly one write size. A frame split across
        // writes, or two frames merged into one write, fails here.
        EXPECT_EQ(fake.serial.writeSizes, sizes) << "one write per frame";
        // Flash: the image, then erased bytes.
        const std::vector<uint8_t>& flash = chip->sim.flash();
        // std::equal compares the image against the start of flash byte by byte. Each char is cast
        // to uint8_t because Pattern's values above 127 are negative where char is signed.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin(),
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
        // Everything after the image must read as 0xFF, including the padding that the run wrote.
        EXPECT_TRUE(std::all_of(flash.begin() + static_cast<long>(image.size()), flash.end(),
                                [](uint8_t b) { return b == 0xFF; }));
        EXPECT_TRUE(chip->sim.started());
        EXPECT_EQ(chip->sim.goAddress(), 0x08000000u);
        // The sender's count must grow by the padded program length, so the filler bytes count
        // too.
        EXPECT_EQ(form->sender().sentCount() - txBefore, static_cast<int32_t>(ProgramLength(static_cast<uint32_t>(c.imageBytes))));

        // The port as it was.
        EXPECT_EQ(fake.serial.connected(), c.portOpen);
        // Both the fake port and ComComboBox2 must be back at the user's index, and parity must be
        // back at index 0 after the run used even parity.
        EXPECT_EQ(fake.serial.baudIndex(), userBaud);
        EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentIndex(), userBaud);
        EXPECT_EQ(fake.serial.parity(), 0);
        EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox5")->currentIndex(), 0);
        EXPECT_TRUE(Find<QCheckBox>(*form, "timeoutCRLF")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox1")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox2")->isChecked());
        EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(*form, "Button_Open")->isEnabled());
        EXPECT_TRUE(Find<QProgressBar>(*form, "ProgressBar1")->isHidden());
        const std::string rate = c.middle ? "rate 500000" : "rate 115200";
        // The log must hold the run's own rate line, which shows the rate changed on the port
        // itself and not only in the combo.
        EXPECT_NE(std::find(fake.serial.log.begin(), fake.serial.log.end(), rate), fake.serial.log.end());

        // The reset pulse, then BOOT0 released at the end.
        std::vector<std::string> lines;
        // rfind(prefix, 0) == 0 is a starts-with test. Only the DTR and RTS entries are kept, in
        // order.
        for (const std::string& l : fake.serial.log)
            if (l.rfind("DTR", 0) == 0 || l.rfind("RTS", 0) == 0) lines.push_back(l);
        // Opening drives the lines from their boxes (both checked); then
        // the pulse; at the end RTS, then the boxes unchecked.
        std::vector<std::string> expectedLines = {"DTR=1", "RTS=1", "DTR=1", "DTR=0", "RTS=0", "RTS=0", "DTR=0"};
        // When the port was closed, the run opens it itself, which adds one more DTR=1, RTS=1 pair
        // at the front.
        if (!c.portOpen) expectedLines.insert(expectedLines.begin(), {"DTR=1", "RTS=1"});
        EXPECT_EQ(lines, expectedLines);

        // What the user reads.
        EXPECT_TRUE(shows("Size:")) << shown();
        EXPECT_TRUE(shows(c.middle ? "Baudrate: 500000bps" : "Baudrate: 115200bps"));
        EXPECT_TRUE(shows(G(" 已连接到单片机，点‘停止’可退出。 |")));
        EXPECT_TRUE(shows("\r\nVersion:V22,Protection state:00 00  |back:"));
        EXPECT_TRUE(shows("\r\nMCU TYPE:01 ,MCUID:04 10  |back:"));
        // Without a size word, the capacity line is replaced by the unknown-capacity text.
        EXPECT_TRUE(shows(c.sizeWord ? "\r\nCapacity:80 00 FF FF |back:" : G("\r\n容量: 未知 (此芯片不提供) |")));
        EXPECT_TRUE(shows("\r\nerased OK!Start Download...\r\n"));
        // The byte count shown is the padded program length, the same number the sent count was
        // checked against.
        EXPECT_TRUE(shows("\r\nProgram " + std::to_string(ProgramLength(static_cast<uint32_t>(c.imageBytes))) +
                          " bytes,Used "));
        EXPECT_TRUE(endsWith(shown(), asShown(G("\r\n用户程序已运行!\r\n"))));
        fake.serial.onWrite = nullptr;
    }
}

// 65536 bytes make 256 blocks of 256 bytes. Panel 0 is sampled after every write, and 65280 is
// 65536 − 256, the offset of the last block, so the panel must reach the end of the file.
TEST_F(Isp, LastFileLineOfA64KImage) {
    useChip();
    useFile(IntelHex(Pattern(65536)));
    std::vector<QString> panels;
    // Wraps the existing write hook, which still runs first, and stores panel 0's text after each
    // write.
    fake.serial.onWrite = [this, &panels, inner = fake.serial.onWrite] {
        inner();
        panels.push_back(Find<StatusPanels>(*form, "StatusBar1")->panelText(0));
    };
    Find<QPushButton>(*form, "isp255_stm32")->click();
    ASSERT_TRUE(chip->sim.started());
    EXPECT_NE(std::find(panels.begin(), panels.end(), QStringLiteral("File:65280")), panels.end());
    // There is one 0x31 frame per block: 65536 / 256 = 256.
    EXPECT_EQ(std::count_if(frames().begin(), frames().end(), [](const std::string& f) { return f == BootCommand(0x31); }),
              256);
}

// With the TCP client chosen, the run appends its refusal to the text already shown, stays enabled
// and never touches the serial port, so the port's log stays empty.
TEST_F(Isp, ANetworkLinkIsRefusedAndNothingChanges) {
    useChip();
    form->serialPanel().Label23Click();
    Find<QAction>(*form, "TCPClient1")->trigger();
    form->receiver().print("kept");
    Find<QPushButton>(*form, "isp255_stm32")->click();
    EXPECT_EQ(shown(), "kept\nPlease select a COM  which is connected to STM32!\n");
    EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
    EXPECT_TRUE(fake.serial.log.empty());
}

// Each case fails before the chip is contacted. The paths that could block or never end a read (a
// FIFO without a writer, a folder, /dev/zero) must give the same message box as a missing file.
TEST_F(Isp, FilesThatCannotBeProgrammed) {
    const struct Case {
        const char* name;
        std::string contents;  // "" for no file at all
        bool messageBox;
        const char* line;
        // portStaysOpen is whether the port is connected after the run; only the malformed HEX
        // case expects it closed.
        bool portStaysOpen;  // the run opened it
        QString path;        // instead of a file with contents
    } cases[] = {
        {"no file", "", true, nullptr, true, dir.filePath("missing.hex")},
        {"not a HEX file", ":21000000" + std::string(80, '0') + "\r\n", false, "\r\n你打开的好像不是HEX文件\r\n", false, {}},
        // None of these may hang the window or be read without end.
        {"a FIFO", "", true, nullptr, true, dir.filePath("fifo.hex")},
        {"a folder", "", true, nullptr, true, dir.path()},
        {"an endless device", "", true, nullptr, true, QStringLiteral("/dev/zero")},
    };
    // The FIFO is created once, with mode 0600, before the loop. QTemporaryDir removes it along
    // with the folder.
    ASSERT_EQ(::mkfifo(dir.filePath("fifo.hex").toLocal8Bit().constData(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.dialogs.messages.clear();
        // Each case starts with the port closed, since an earlier case may have left it open.
        if (fake.serial.connected()) Find<QPushButton>(*form, "Button_Open")->click();
        useChip();
        // A case with a path points Edit2 straight at it; otherwise its contents are written to
        // app.hex.
        if (!c.path.isEmpty()) Find<QLineEdit>(*form, "Edit2")->setText(c.path);
        else useFile(c.contents);
        Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(true);
        Find<QPushButton>(*form, "isp255_stm32")->click();
        if (c.messageBox) {
            ASSERT_EQ(fake.dialogs.messages.size(), 1u);
            EXPECT_EQ(fake.dialogs.messages[0], G("请点左边的\"打开文件\"选择一个HEX文件."));
        } else {
            EXPECT_TRUE(fake.dialogs.messages.empty());
        }
        if (c.line) {
            EXPECT_TRUE(shows(G(c.line))) << shown();
        }
        // No frame at all means not even the synchronisation byte went out.
        EXPECT_TRUE(frames().empty()) << "the chip was contacted";
        EXPECT_EQ(fake.serial.connected(), c.portStaysOpen);
        EXPECT_EQ(fake.serial.parity(), 0);
        EXPECT_TRUE(Find<QCheckBox>(*form, "timeoutCRLF")->isChecked());
        EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(*form, "Button_Open")->isEnabled());
        // Button4 must stay disabled after each failed run.
        EXPECT_FALSE(Find<QPushButton>(*form, "Button4")->isEnabled());
        fake.serial.onWrite = nullptr;
    }
}

// A silent chip is polled 31 times over at least 30 s of fake time. A chip that refuses the first
// sync ends the run after one poll with an ack error. Both cases end with the cannot-connect text
// and a closed port.
TEST_F(Isp, ChipsThatDoNotConnect) {
    const struct Case {
        const char* name;
        BootSimOptions options;
        size_t syncs;
        bool ackError;
    } cases[] = {
        {"silent chip", [] { BootSimOptions o; o.silent = true; return o; }(), 31, false},
        {"first answer is a refusal", [] { BootSimOptions o; o.nackFirstSync = true; return o; }(), 1, true},
    };
    fake.clock.instantPauses = true;  // 30 s of polls pass at once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->receiver().Button1Click();
        useChip(c.options);
        useFile(IntelHex(Pattern(300)));
        const uint32_t before = fake.clock.tick;
        Find<QPushButton>(*form, "isp255_stm32")->click();
        EXPECT_EQ(frames(), std::vector<std::string>(c.syncs, "\x7F"));
        const std::string text = shown();
        size_t polls = 0;
        // Counts each "7F " in the shown text, one per poll echoed to the display, so the count
        // must equal the number of 0x7F frames.
        for (size_t at = text.find("7F "); at != std::string::npos; at = text.find("7F ", at + 1)) ++polls;
        EXPECT_EQ(polls, c.syncs);
        EXPECT_EQ(text.find("ack error") != std::string::npos, c.ackError);
        EXPECT_TRUE(endsWith(text, asShown(IspString(IspText::CannotConnect, false)))) << text;
        if (!c.ackError) {
            // Only the silent chip waits out the whole period; the refused one stops at once, so
            // its ticks are not checked.
            EXPECT_GE(fake.clock.tick - before, 30000u);
        }
        EXPECT_FALSE(fake.serial.connected());
        EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
        fake.serial.onWrite = nullptr;
    }
}

// The second 0x31 frame is refused, so the run ends before sending that block's address. The chip
// is never started, and the port ends closed with parity index 0.
TEST_F(Isp, ARefusedBlockEndsTheRun) {
    BootSimOptions o;
    o.refuseCommand = 0x31;
    o.refuseOccurrence = 2;
    useChip(o);
    useFile(IntelHex(Pattern(1000)));
    Find<QPushButton>(*form, "isp255_stm32")->click();
    EXPECT_TRUE(endsWith(shown(), asShown(G("\r\n数据校验错误（ACKerr）.\r\n点‘停止’退出烧写。\r\n")))) << shown();
    EXPECT_FALSE(chip->sim.started());
    EXPECT_EQ(frames().back(), BootCommand(0x31));
    EXPECT_FALSE(fake.serial.connected());
    EXPECT_EQ(fake.serial.parity(), 0);
    EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
    EXPECT_TRUE(Find<QProgressBar>(*form, "ProgressBar1")->isHidden());
}

// The erase takes 60 s of simulated time. A 10 ms timer, which fires while the run waits, clicks
// Button8 as soon as the simulator has counted an erase.
TEST_F(Isp, StopDuringTheEraseEndsAtOnce) {
    BootSimOptions o;
    o.eraseMs = 60000;
    useChip(o);
    useFile(IntelHex(Pattern(1000)));
    QTimer stop;
    stop.setInterval(10);
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (chip->sim.erases() == 0) return;
        stop.stop();
        Find<QPushButton>(*form, "Button8")->click();
    });
    stop.start();
    Find<QPushButton>(*form, "isp255_stm32")->click();
    // Ended by the user while the chip still erased: nothing followed the
    // erase command, and the fake clock never reached any time-out.
    EXPECT_EQ(chip->sim.erases(), 1);
    EXPECT_TRUE(endsWith(shown(), asShown(G("\r\n用户中止！\r\n")))) << shown();
    // The stop request must not outlive the run that it ended.
    EXPECT_FALSE(form->links().stopRequested());
    EXPECT_EQ(frames().back(), std::string("\xFF\x00", 2));
    EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
}

// The erase lasts a day of simulated time. A 2 ms timer moves the fake clock 5 s forward on each
// tick while the erase pair is the last frame, so the run's wait for an answer runs out quickly
// and it reports that the chip stopped answering.
TEST_F(Isp, AChipThatStopsAnsweringIsGivenUp) {
    BootSimOptions o;
    o.eraseMs = 24 * 3600 * 1000;
    useChip(o);
    useFile(IntelHex(Pattern(1000)));
    // Time runs fast once the erase has begun.
    QTimer fast;
    QObject::connect(&fast, &QTimer::timeout, [this] {
        if (!frames().empty() && frames().back() == std::string("\xFF\x00", 2)) fake.clock.advance(5000);
    });
    fast.start(2);
    Find<QPushButton>(*form, "isp255_stm32")->click();
    EXPECT_TRUE(endsWith(shown(), asShown(G("\r\n单片机在擦除时停止了应答.\r\n")))) << shown();
    EXPECT_FALSE(fake.serial.connected());
    EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
}

// Two port faults, twelve writes into the run: the device vanishing and a failed write. Either
// way, one message box starting with the port-fault text appears, the log ends with the fault's
// own entry, and the user's rate, parity and boxes come back.
TEST_F(Isp, APortFaultEndsTheRunWithoutTouchingThePort) {
    const struct Case {
        const char* name;
        bool lose;  // the device goes away (else a write fails)
    } cases[] = {{"adapter pulled out", true}, {"write fails", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.dialogs.messages.clear();
        // failWrite is cleared so each case starts with working writes.
        fake.serial.failWrite = false;
        useChip();
        (c.lose ? chip->loseAfterWrites : chip->failAfterWrites) = 12;  // within the first block
        useFile(IntelHex(Pattern(1000)));
        Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(true);
        Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(9);
        form->serialPanel().ComComboBox2Change();
        // The log size is taken before the click, because the run must add at least one entry.
        const size_t logBefore = fake.serial.log.size();
        Find<QPushButton>(*form, "isp255_stm32")->click();
        ASSERT_EQ(fake.dialogs.messages.size(), 1u);
        EXPECT_EQ(fake.dialogs.messages[0].rfind(IspString(IspText::PortFault, false), 0), 0u);
        EXPECT_FALSE(fake.serial.connected());
        EXPECT_FALSE(chip->sim.started());
        EXPECT_EQ(fake.serial.log.back(), c.lose ? "lost" : "close") << "nothing after the port failed";
        EXPECT_GT(fake.serial.log.size(), logBefore);
        EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(*form, "Button_Open")->isEnabled());
        EXPECT_FALSE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
        EXPECT_TRUE(Find<QCheckBox>(*form, "timeoutCRLF")->isChecked());
        EXPECT_EQ(fake.serial.baudIndex(), 9);
        EXPECT_EQ(fake.serial.parity(), 0);
        EXPECT_TRUE(Find<QProgressBar>(*form, "ProgressBar1")->isHidden());
        fake.serial.onWrite = nullptr;
    }
}

// When the port cannot open, the run shows two dialogs, the open's reason and then the port-fault
// text, and sends no frame.
TEST_F(Isp, APortThatWillNotOpen) {
    useChip();
    useFile(IntelHex(Pattern(10)));
    fake.serial.failOpen = true;
    Find<QPushButton>(*form, "isp255_stm32")->click();
    ASSERT_EQ(fake.dialogs.messages.size(), 2u);  // the open's reason, then what to try
    EXPECT_EQ(fake.dialogs.messages[1], IspString(IspText::PortFault, false));
    EXPECT_TRUE(frames().empty());
    EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*form, "Button_Open")->isEnabled());
}

TEST_F(Isp, RepliesAreFoundAfterTheLogIsTrimmed) {
    Find<QAction>(*form, "N200K")->trigger();
    BootSimOptions o;
    // Noise right after the synchronisation: the identifier's reply then
    // takes the log past the display limit and the receive path trims it
    // between the run's mark and its reading of the reply.
    o.afterSync = std::string(199990, 'n');
    // The noise is 199990 bytes, so only the reply that follows pushes the log over the limit
    // chosen with N200K.
    useChip(o);
    useFile(IntelHex(Pattern(600)));
    Find<QPushButton>(*form, "isp255_stm32")->click();
    // On failure only the first 2000 characters of the huge display are printed.
    EXPECT_TRUE(chip->sim.started()) << shown().substr(0, 2000);
    EXPECT_TRUE(fake.dialogs.messages.empty());
}

// With Panel2 hidden first, the STM32ISP1 menu entry must show it, the splitter and the TabSheet2
// page. writemiddle must be chosen and the cable diagram must be 214 by 106.
TEST_F(Isp, TheMenuShowsTheProgrammerPage) {
    if (!Find<QWidget>(*form, "Panel2")->isHidden()) form->Button5Click();  // hides the side panel
    ASSERT_TRUE(Find<QWidget>(*form, "Panel2")->isHidden());
    Find<QAction>(*form, "STM32ISP1")->trigger();
    EXPECT_FALSE(Find<QWidget>(*form, "Panel2")->isHidden());
    EXPECT_FALSE(Find<VSplitter>(*form, "Splitter1")->isHidden());
    EXPECT_EQ(Find<QTabWidget>(*form, "PageControl1")->currentWidget(), Find<QWidget>(*form, "TabSheet2"));
    EXPECT_TRUE(Find<QRadioButton>(*form, "writemiddle")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(*form, "writelow")->isChecked());
    EXPECT_EQ(Find<CableDiagram>(*form, "Image1")->size(), QSize(214, 106));
    EXPECT_TRUE(Find<QPlainTextEdit>(*form, "Memo_stm32help")->toPlainText().startsWith(QString::fromUtf8("    本下载器属业界最快")));
}

}  // namespace

// "写入后校验": every written block is read back; a worn cell fails the run
// at its address and the chip is not started.
TEST_F(Isp, VerificationAfterWritingFindsAWrongByte) {
    // -1 means no wrong byte. 0x1F3 corrupts one byte in the second 256-byte block, which is
    // reported at 0x08000000 + 0x1F3 = 0x080001F3. Only the case without a wrong byte starts the
    // chip.
    for (int64_t wrongAt : {int64_t(-1), int64_t(0x1F3)}) {
        SCOPED_TRACE(wrongAt);
        BootSimOptions o;
        o.wrongByteAt = wrongAt;
        useChip(o);
        useFile(IntelHex(Pattern(1000)));
        Find<QCheckBox>(*form, "VerifyAfterWrite")->setChecked(true);
        Find<QPushButton>(*form, "isp255_stm32")->click();
        EXPECT_EQ(chip->sim.started(), wrongAt < 0) << shown();
        EXPECT_TRUE(shows(G("\r\n正在校验...")));
        if (wrongAt < 0) EXPECT_TRUE(shows(G(" 正确"))) << shown();
        else EXPECT_TRUE(shows(G("\r\n校验失败: 地址 0x080001F3 写入 "))) << shown();
        EXPECT_EQ(fake.serial.parity(), 0) << "the user's settings are back";
        EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
    }
}

// The timer fires during the erase. It checks that the run's own settings are in place and closes
// the form. The window goes away only once the run has ended, and after restart() the combo and
// the box show the user's values again.
TEST_F(Isp, ClosingTheWindowDuringARunKeepsTheUsersSettings) {
    // The user's 9600 bit/s with time stamps; the run takes 500000 without.
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(9);
    form->serialPanel().ComComboBox2Change();
    const QString userRate = Find<QComboBox>(*form, "ComComboBox2")->currentText();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(true);
    Find<QRadioButton>(*form, "writemiddle")->setChecked(true);
    BootSimOptions o;
    o.eraseMs = 60000;
    useChip(o);
    useFile(IntelHex(Pattern(1000)));
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (chip->sim.erases() == 0) return;
        closer.stop();
        ASSERT_FALSE(Find<QCheckBox>(*form, "timeoutCRLF")->isChecked()) << "the run's own settings are in place";
        form->close();
    });
    closer.start();
    Find<QPushButton>(*form, "isp255_stm32")->click();
    // qWaitFor polls for up to 5000 ms, because the close takes effect only after the run ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000)) << "closed once the run ended";
    restart();
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentText(), userRate);
    EXPECT_TRUE(Find<QCheckBox>(*form, "timeoutCRLF")->isChecked());
}

// The user's port stays open, so the bytes the started program sends after 0x21 must appear after
// the success line.
TEST_F(Isp, TheProgramsFirstBytesAfterTheStartAreShown) {
    BootSimOptions o;
    o.afterGo = "APP READY\r\n";
    useChip(o);
    useFile(IntelHex(Pattern(600)));
    Find<QPushButton>(*form, "Button_Open")->click();  // the user's port stays open after the run
    ASSERT_TRUE(fake.serial.connected());
    Find<QPushButton>(*form, "isp255_stm32")->click();
    ASSERT_TRUE(chip->sim.started());
    EXPECT_TRUE(waitFor([&] { return shown().find("APP READY") != std::string::npos; }, 5000)) << shown();
    const std::string text = shown();
    EXPECT_LT(text.find(asShown(G("\r\n用户程序已运行!\r\n"))), text.find("APP READY"));
    // "APP READY\r\n" is 11 bytes, so find + 11 equals the raw log's size only when that text is
    // the last thing logged.
    EXPECT_EQ(form->receiveLog().rawLog().find("APP READY\r\n") + 11, form->receiveLog().rawLog().size())
        << "no byte lost between the run's end and the port's return";
}
