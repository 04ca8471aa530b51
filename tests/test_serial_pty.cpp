// SPDX-License-Identifier: GPL-3.0-or-later
// The real serial layer over pseudo-terminals reached through the port map.
#include <sys/ioctl.h>
#include <termios.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "app/commainform.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "app/realplatform.h"
#include "link/linuxportsystem.h"
#include "link/qtserialcomponent.h"
#include "link/ttydevices.h"
#include "tx/sendpanel.h"
#include "tests/fakes/fakes.h"
#include "tests/support/ptyform.h"
#include "tests/support/stopwhilewaiting.h"
#include "tests/support/waitfor.h"
#include "ui/panels.h"
#include "ui/receiveview.h"
#include "ui/sendbox.h"
#include "tests/support/find.h"
#include "tests/support/pty.h"

namespace {

struct PtyFixture : ::testing::Test, PtyForm {
    Pty pty;

    void SetUp() override {
        ResetGlobals();
        ASSERT_FALSE(pty.slave.empty());
        mapCom7(pty.slave);
    }
    void TearDown() override { release(); }
};

}  // namespace

TEST_F(PtyFixture, PortMapNamesThePseudoTerminal) {
    std::vector<std::string> ports = serial->listPorts();
    EXPECT_NE(std::find(ports.begin(), ports.end(), "COM7"), ports.end());
    EXPECT_EQ(serial->devicePath("COM7"), pty.slave);
    serial->setPortName("COM250");
    try {
        serial->open();
        FAIL() << "an unmapped port opened";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.kind(), SerialError::NotFound);
    }
    EXPECT_FALSE(serial->connected());
}

TEST_F(PtyFixture, OpenReceivesEveryByteInOrderAndSends) {
    makeForm();
    Find<QAction>(*form, "N5M")->trigger();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];  // DTR/RTS on a pty are no error
    ASSERT_TRUE(serial->connected());
    EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(), QString::fromUtf8("关闭串口"));

    std::string pattern;
    pattern.reserve(1 << 20);
    for (int i = 0; i < (1 << 20); ++i) pattern += static_cast<char>((i * 7 + i / 256) & 0xFF);
    std::thread writer([&] {
        for (size_t at = 0; at < pattern.size(); at += 4096) pty.writeAll(pattern.substr(at, 4096));
    });
    bool all = waitFor([&] { return form->receiveLog().rawLog().size() >= pattern.size(); }, 30000);
    writer.join();
    ASSERT_TRUE(all) << form->receiveLog().rawLog().size();
    EXPECT_TRUE(form->receiveLog().rawLog() == pattern) << "bytes lost or reordered";
    EXPECT_EQ(form->receiveLog().count(), static_cast<int32_t>(pattern.size()));
    EXPECT_EQ(form->receiveLog().hexLog().substr(0, 9), "00 07 0E ");

    serial->write(std::string("hi\x00\xFF\r\n", 6));
    EXPECT_EQ(pty.read(6, 2000), std::string("hi\x00\xFF\r\n", 6));

    Find<QPushButton>(*form, "Button_Open")->click();
    EXPECT_FALSE(serial->connected());
    EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(), QString::fromUtf8("打开串口"));
}

TEST_F(PtyFixture, PacketsFollowTheWritersPauses) {
    // The pauses are made on a fake clock: each byte is written once the
    // one before has arrived, and the clock moves between them.
    FakeClock time;
    fakeClock = &time;
    makeForm();
    Find<QLineEdit>(*form, "timeoutText")->setText("200");
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    const struct {
        const char* bytes;
        uint32_t pauseBefore;  // ms on the window's clock
    } writes[] = {{"a", 0}, {"b", 5}, {"c", 199}, {"d", 201}, {"e", 700}};
    for (const auto& w : writes) {
        time.advance(w.pauseBefore);
        const size_t before = form->receiveLog().rawLog().size();
        pty.writeAll(w.bytes);
        ASSERT_TRUE(waitFor([&] { return form->receiveLog().rawLog().size() > before; }, 5000)) << w.bytes;
    }
    std::vector<QString> lines;
    for (const QString& l : Find<ReceiveView>(*form, "Memo")->plainText().split('\n'))
        if (!l.isEmpty()) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u) << Find<ReceiveView>(*form, "Memo")->plainText().toStdString();
    EXPECT_TRUE(lines[0].endsWith(QString::fromUtf8("]收←◆abc")));
    EXPECT_TRUE(lines[1].endsWith(QString::fromUtf8("]收←◆d")));
    EXPECT_TRUE(lines[2].endsWith(QString::fromUtf8("]收←◆e")));
}

TEST_F(PtyFixture, BytesReadBeforeASendAreShownBeforeItsEcho) {
    makeForm();
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    pty.writeAll("early");
    // Read by the port's reader; the window has not had a turn since.
    ASSERT_TRUE(HoldsWithin([&] { return serial->unread() >= 5; }, 10000));
    form->sendPanel().sendText("x", false, SendPanel::AsWritten);
    const std::string shown = QToGbk(Find<ReceiveView>(*form, "Memo")->plainText());
    const size_t early = shown.find("early"), echo = shown.find(G("发→◇x"));
    ASSERT_NE(early, std::string::npos) << shown;
    ASSERT_NE(echo, std::string::npos) << shown;
    EXPECT_LT(early, echo) << shown;
    EXPECT_EQ(pty.read(1, 2000), "x");
}

TEST_F(PtyFixture, BytesWaitingWhenTheUserClosesThePortAreShown) {
    makeForm();
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    pty.writeAll("tail");
    ASSERT_TRUE(HoldsWithin([&] { return serial->unread() >= 4; }, 10000));
    Find<QPushButton>(*form, "Button_Open")->click();
    EXPECT_FALSE(serial->connected());
    EXPECT_EQ(form->receiveLog().rawLog(), "tail");
}

TEST_F(PtyFixture, MoreThanASliceWaitingWhenTheUserClosesThePortIsShownWhole) {
    makeForm();
    Find<QAction>(*form, "N5M")->trigger();
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    std::string bytes(600000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    // Read by the port's reader while the window has no turn: far more than
    // the window takes in one turn.
    std::thread writer([&] { pty.writeAll(bytes); });
    const bool read = HoldsWithin([&] { return serial->unread() >= bytes.size(); }, 10000);
    writer.join();
    ASSERT_TRUE(read);
    Find<QPushButton>(*form, "Button_Open")->click();
    EXPECT_FALSE(serial->connected());
    EXPECT_TRUE(form->receiveLog().rawLog() == bytes) << form->receiveLog().rawLog().size();
}

TEST_F(PtyFixture, TheOtherEndVanishingClosesThePort) {
    makeForm();
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    pty.closeMaster();
    ASSERT_TRUE(waitFor([&] { return !serial->connected(); }, 3000));
    EXPECT_TRUE(serial->lostWhileOpen());
    EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(), QString::fromUtf8("打开串口"));
    EXPECT_FALSE(Find<ComLed>(*form, "ComLed1")->isLit());
    EXPECT_THROW(serial->write("x"), SerialError);
}

TEST_F(PtyFixture, ExclusiveOpenAndLineSettings) {
    serial->setPortName("COM7");
    serial->open();
    ASSERT_TRUE(serial->connected());
    QtSerialComponent other(mapFile);
    other.setPortName("COM7");
    try {
        other.open();
        FAIL() << "a port held by another user opened";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.kind(), SerialError::InUse);
    }
    EXPECT_FALSE(other.connected());

    // Settings change at once on the open port, as the far end sees them;
    // what Linux refuses throws.
    serial->setCustomBaud(250000);
    serial->setBaudIndex(0);
    EXPECT_EQ(pty.lineSpeed(), 250000u);
    // A pseudo-terminal has no modem lines: driving them is no failure and
    // keeps the port open.
    serial->setDTR(false);
    serial->setRTS(true);
    EXPECT_TRUE(serial->connected());
    try {
        serial->setStopBits(1);  // 1.5 stop bits
        ADD_FAILURE() << "1.5 stop bits taken";
    } catch (const SerialError& e) {
        EXPECT_NE(std::string(e.what()).find("stop bits"), std::string::npos) << e.what();
    }
    serial->close();
    EXPECT_THROW(serial->open(), SerialError) << "the stored 1.5 stop bits refuse the open";
    EXPECT_FALSE(serial->connected());
    serial->setStopBits(0);
    serial->open();
    EXPECT_TRUE(serial->connected());
    // A pseudo-terminal keeps no parity bit (the kernel clears PARENB), but
    // which parity is asked for shows in the others: mark, then even after
    // mark (which must not stay "stick" parity, that would send space).
    const tcflag_t kinds = PARODD | CMSPAR;
    const struct {
        int parity;
        tcflag_t bits;
    } parities[] = {{3, PARODD | CMSPAR}, {2, 0}, {4, CMSPAR}, {1, PARODD}, {3, PARODD | CMSPAR}, {0, 0}};
    for (const auto& p : parities) {
        serial->setParity(p.parity);
        EXPECT_EQ(pty.cflag() & kinds, p.bits) << "parity " << p.parity;
    }
}

// Another program holding the slave keeps the port out of reach; a program
// that holds both ends of its own pseudo-terminal (socat's port pairs, a
// device simulator) is the far end of the line and does not.
TEST_F(PtyFixture, APortAnotherProgramHoldsDoesNotOpen) {
    struct Case {
        const char* other;
        bool farEnd;  // the other program made the pseudo-terminal and holds its master
    };
    for (const Case& c : {Case{"holds the slave only", false}, Case{"holds master and slave", true}}) {
        SCOPED_TRACE(c.other);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
            // Opens the device without any lock, tells which it is and waits
            // (no allocation here: other threads of the test may hold malloc's lock).
            const char* slave = pty.slave.c_str();
            ::close(pty.master);  // the test's own end of the line, inherited
            if (c.farEnd) {
                const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
                if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) _exit(1);
                slave = ::ptsname(master);
            }
            const int fd = ::open(slave, O_RDWR | O_NOCTTY);
            (void)!::write(ready[1], fd >= 0 ? "y" : "n", 1);
            (void)!::write(ready[1], slave, std::strlen(slave));
            (void)!::write(ready[1], "\n", 1);
            ::pause();
            _exit(0);
        }
        std::string told;
        char ch = 0;
        while (::read(ready[0], &ch, 1) == 1 && ch != '\n') told += ch;
        ASSERT_EQ(told.substr(0, 1), "y");
        const std::string slave = told.substr(1);
        mapCom7(slave);
        serial->setPortName("COM7");
        ports->beginRefresh();
        if (c.farEnd) {
            EXPECT_EQ(ports->probe("COM7"), ProbeResult::Opened);
            EXPECT_NO_THROW(serial->open());
            EXPECT_TRUE(serial->connected());
            serial->close();
        } else {
            EXPECT_EQ(ports->probe("COM7"), ProbeResult::InUse);
            try {
                serial->open();
                ADD_FAILURE() << "opened a port another program holds";
            } catch (const SerialError& e) {
                EXPECT_EQ(e.kind(), SerialError::InUse);
            }
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        if (!c.farEnd) {
            serial->open();
            EXPECT_TRUE(serial->connected()) << "free again once the other program ended";
            serial->close();
        }
        mapCom7(pty.slave);
    }
}

TEST_F(PtyFixture, OpenEventsComeInOrder) {
    std::vector<std::string> events;
    QObject::connect(serial.get(), &SerialComponent::afterOpen, [&] { events.push_back("open"); });
    QObject::connect(serial.get(), &SerialComponent::ctsChange, [&](bool) { events.push_back("cts"); });
    QObject::connect(serial.get(), &SerialComponent::dsrChange, [&](bool) { events.push_back("dsr"); });
    QObject::connect(serial.get(), &SerialComponent::rlsdChange, [&](bool) { events.push_back("rlsd"); });
    QObject::connect(serial.get(), &SerialComponent::rxChar, [&](int n) {
        events.push_back("rx" + std::to_string(n));
        serial->read(n);
    });
    QObject::connect(serial.get(), &SerialComponent::afterClose, [&] { events.push_back("close"); });
    serial->setPortName("COM7");
    serial->open();
    pty.writeAll("xyz");
    ASSERT_TRUE(waitFor([&] { return events.size() >= 5; }, 3000));
    serial->close();
    EXPECT_EQ(events, (std::vector<std::string>{"open", "cts", "dsr", "rlsd", "rx3", "close"}));
}

TEST_F(PtyFixture, TypicalModbusExchangeOnTheWire) {
    makeForm();
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(true);
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(1);
    form->sendPanel().setSendBoxText("01 03 00 00 00 01");
    Find<SendBox>(*form, "Edit_Data")->setFocus();
    QTest::keyClick(Find<SendBox>(*form, "Edit_Data"), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(pty.read(8, 2000), std::string("\x01\x03\x00\x00\x00\x01\x84\x0A", 8));
    EXPECT_EQ(pty.read(1, 100), "") << "nothing more on the wire";
    const QString echo = Find<ReceiveView>(*form, "Memo")->plainText();
    QRegularExpression line(QString::fromUtf8(R"(^\n\[\d\d:\d\d:\d\d\.\d\d\d\]发→◇01 03 00 00 00 01 84 0A □$)"));
    EXPECT_TRUE(line.match(echo).hasMatch()) << echo.toStdString();
    EXPECT_EQ(form->sender().sentCount(), 8);

    // The device answers; the answer gets its own header.
    pty.writeAll(std::string("\x01\x03\x02\x00\x17\xF8\x4A", 7));
    ASSERT_TRUE(waitFor([&] { return form->receiveLog().rawLog().size() >= 7; }, 3000));
    EXPECT_TRUE(Find<ReceiveView>(*form, "Memo")->plainText().endsWith(QString::fromUtf8("]收←◆01 03 02 00 17 F8 4A ")));
}

TEST_F(PtyFixture, LinuxPortSystemProbesAndDescribes) {
    ports->beginRefresh();
    EXPECT_EQ(ports->probe("COM7"), ProbeResult::Opened);
    EXPECT_EQ(ports->probe("COM250"), ProbeResult::Absent);
    const std::string node = pty.slave.substr(5);  // "pts/N"
    std::vector<std::string> names = ports->friendlyNames();
    EXPECT_NE(std::find(names.begin(), names.end(), node + " (COM7)"), names.end());
    std::vector<std::string> reg = ports->registeredPorts();
    EXPECT_NE(std::find(reg.begin(), reg.end(), "COM7"), reg.end());

    // The program's own open port answers "in use" and stays listed.
    makeForm();
    Find<QTimer>(*form, "getNEWSTimer")->stop();
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    ports->beginRefresh();
    EXPECT_EQ(ports->probe("COM7"), ProbeResult::InUse);
    form->serialPanel().Label23Click();
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText(), QString::fromStdString("COM7 " + node));
    EXPECT_TRUE(serial->connected());
}

TEST_F(PtyFixture, AdapterPulledOutMidTransfer) {
    // The port is mapped through a link the test owns: once the far end is
    // gone, the link goes too, so a reopen cannot land on the pseudo-terminal
    // another program gets the freed number for.
    const std::string link = dir.path().toStdString() + "/adapter";
    ASSERT_EQ(::symlink(pty.slave.c_str(), link.c_str()), 0);
    mapCom7(link);
    makeForm();
    Find<QTimer>(*form, "getNEWSTimer")->stop();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    std::atomic<bool> writing{true}, written{false};
    const int master = pty.master;
    std::thread writer([&] {
        // Waits for room a little at a time, so that it ends when told to
        // even if nothing reads any more.
        const std::string block(4096, 'U');
        for (int i = 0; i < 64 && writing; ++i) {
            size_t done = 0;
            while (done < block.size() && writing) {
                pollfd p{master, POLLOUT, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::write(master, block.data() + done, block.size() - done);
                if (n > 0) done += static_cast<size_t>(n);
                else if (n < 0 && errno != EINTR && errno != EAGAIN) break;
            }
        }
        written = true;
    });
    // A failed assertion ends the writer instead of leaving a thread that
    // aborts the whole binary.
    struct Join {
        std::atomic<bool>& writing;
        std::thread& writer;
        ~Join() {
            writing = false;
            if (writer.joinable()) writer.join();
        }
    } join{writing, writer};
    ASSERT_TRUE(waitFor([&] { return form->receiveLog().rawLog().size() >= 16384; }, 5000))
        << "received " << form->receiveLog().rawLog().size() << ", connected " << serial->connected();
    writing = false;
    // The writer may wait for room in the pty: keep reading until it is done.
    ASSERT_TRUE(waitFor([&] { return written.load(); }, 10000));
    writer.join();
    pty.closeMaster();  // the far end goes away in the middle of the stream
    ::unlink(link.c_str());
    ASSERT_TRUE(waitFor([&] { return !serial->connected(); }, 3000));
    EXPECT_EQ(form->receiveLog().rawLog().find_first_not_of('U'), std::string::npos) << "what arrived is intact";

    // Sending now tries to open, fails, and says so in the window; nothing hangs.
    form->sendPanel().setSendBoxText("after");
    form->sendPanel().Button_SendClick();
    EXPECT_FALSE(serial->connected());
    EXPECT_FALSE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
    EXPECT_TRUE(Find<ReceiveView>(*form, "Memo")->plainText().endsWith(QString::fromUtf8("无法打开串口,请检查!\n")))
        << Find<ReceiveView>(*form, "Memo")->plainText().right(80).toStdString();
    EXPECT_EQ(dialogs.messages.size(), 1u) << "the open error box, once; shown: " << [&] {
        std::string all;
        for (const std::string& m : dialogs.messages) all += "[" + m + "] ";
        return all;
    }();
}

TEST_F(PtyFixture, TheOpenErrorBoxSaysWhyTheSystemRefused) {
    makeForm();
    serial->setStopBits(1);  // 1.5 stop bits with 8 data bits: termios cannot
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string& m = dialogs.messages[0];
    EXPECT_EQ(m.rfind(G("当前串口号无法打开!"), 0), 0u) << "the designed text comes first";
    EXPECT_NE(m.find(G("\r\n\r\n原因: ") + "stop bits: 1.5 stop bits need 5 data bits on Linux"), std::string::npos)
        << m;
    EXPECT_FALSE(serial->connected());
}

TEST_F(PtyFixture, EightyPercentFullIsJudgedBeforeTheRead) {
    makeForm();
    serial->setInputBufferSize(1000);  // 80 % is 800 bytes waiting
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    // Written while nothing reads: they wait together for one read.
    pty.writeAll(std::string(2000, 'x'));
    EXPECT_TRUE(waitFor([&] { return form->receiveLog().count() >= 2000; }, 5000));
    EXPECT_EQ(form->receiveLog().displayLimit(), 200000u) << "the handler of the 80 % event chose the 200K limit";
    EXPECT_TRUE(Find<QAction>(*form, "N200K")->isChecked());
}

// The port map file is read only when it is a regular file of sane size;
// anything else is ignored (said on standard error), never waited on.
TEST_F(PtyFixture, PortMapFileThatIsNoSmallRegularFileIsIgnored) {
    const PortMap automatic = AutoPortMap(ScanTtyDevices());
    const std::string path = dir.path().toStdString() + "/map";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO with no writer", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"an endless device", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
        {"a file over 1 MB",
         [&] {
             std::ofstream f(path);
             f << "COM7=" << pty.slave << "\n" << std::string(1100000, ';');
         }},
    };
    for (const Case& c : cases) {
        ::unlink(path.c_str());
        c.make();
        const PortMap map = CurrentPortMap(path);
        EXPECT_EQ(map, automatic) << c.what;
    }
    ::unlink(path.c_str());
    std::ofstream(path) << "COM7=" << pty.slave << "\n";
    EXPECT_EQ(CurrentPortMap(path).at(7), pty.slave) << "a small regular file is read";
}

TEST_F(PtyFixture, AFarEndThatDoesNotReadFailsTheSendWithinTheLineTime) {
    makeForm();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(25);  // 2000000 bit/s
    emit Find<QComboBox>(*form, "ComComboBox2")->activated(25);
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    // 200 KB into a pseudo-terminal nobody reads: the line needs 1 s, so the
    // write may wait 3 s (the port's own time-out would be 5.5 hours).
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText(std::string(200000, 'w'));
    QElapsedTimer t;
    t.start();
    form->sendPanel().Button_SendClick();
    // Given up by the line-time bound (3 s here), not by the port's own
    // time-out of hours, which would have held the test until it was killed.
    EXPECT_GE(t.elapsed(), WriteTimeoutMs(200000, 2000000));
    EXPECT_NE(Find<ReceiveView>(*form, "Memo")->plainText().indexOf(QString::fromUtf8("串口号故障!自动修复中...")), -1)
        << "the send-failure path ran";
    EXPECT_EQ(form->sender().sentCount(), 0);
    // The window answers afterwards.
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    EXPECT_TRUE(waitFor([&] { return answered; }, 1000));
}

// A write into a line nobody reads waits on the event loop: timers and
// clicks are handled meanwhile, and Stop ends the wait at once (the send
// then fails into the repair path, as the time-out would).
TEST_F(PtyFixture, AStalledWriteLeavesTheWindowAnsweringAndStopEndsIt) {
    makeForm();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    Find<QPushButton>(*form, "Button_Open")->click();  // 115200 bit/s
    ASSERT_TRUE(serial->connected());
    const std::string frame(130000, 'w');
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText(frame);
    int turnsWhileWaiting = 0;
    bool stopClicked = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!form->links().busy()) return;
        // The window answers while the write waits; a few turns, then Stop.
        if (++turnsWhileWaiting == 3) {
            stopClicked = true;
            Find<QPushButton>(*form, "Button8")->click();
        }
    });
    tick.start(10);
    QElapsedTimer t;
    t.start();
    form->sendPanel().Button_SendClick();
    const qint64 took = t.elapsed();
    tick.stop();
    EXPECT_TRUE(stopClicked) << "the write never waited on the event loop";
    EXPECT_GE(turnsWhileWaiting, 3);
    EXPECT_LT(took, WriteTimeoutMs(frame.size(), 115200)) << "ended by the time-out, not by Stop";
    EXPECT_NE(Find<ReceiveView>(*form, "Memo")->plainText().indexOf(QString::fromUtf8("串口号故障!自动修复中...")), -1);
    EXPECT_EQ(form->sender().sentCount(), 0);
}

// Stop while a file block waits for a line nobody reads: the user's abort,
// with the port left open (no repair of a port that is fine).
TEST_F(PtyFixture, StopDuringAFileBlockThatWaitsIsTheUsersAbort) {
    makeForm();
    Find<QTimer>(*form, "getNEWSTimer")->stop();  // its link refresh would end the run too
    Find<QPushButton>(*form, "Button_Open")->click();  // 115200 bit/s
    ASSERT_TRUE(serial->connected());
    const QString path = dir.path() + "/big.bin";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200000, 'f'));
    }
    Find<QLineEdit>(*form, "Edit2")->setText(path);
    StopWhileWaiting stop(*form);
    Find<QPushButton>(*form, "Button4")->click();
    ASSERT_TRUE(stop.stopped) << "no block waited";
    EXPECT_TRUE(Find<ReceiveView>(*form, "Memo")->plainText().endsWith(QString::fromUtf8("用户中止！\n"))) << Find<ReceiveView>(*form, "Memo")->plainText().toStdString();
    EXPECT_TRUE(serial->connected());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(Find<QPushButton>(*form, "Button4")->isEnabled());
}

TEST_F(PtyFixture, AFileArrivesWholeAndInOrder) {
    makeForm();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    QTemporaryDir files;
    const QString path = files.path() + "/random.bin";
    std::string data(1 << 20, '\0');
    std::mt19937 rng(7);
    for (char& c : data) c = static_cast<char>(rng());
    {
        std::ofstream(path.toStdString(), std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    Find<QLineEdit>(*form, "Edit2")->setText(path);
    // The start-up refresh of the port list would end the send (as any link choice does).
    Find<QTimer>(*form, "getNEWSTimer")->stop();
    for (QAction* pause : {Find<QAction>(*form, "sendfile_1"), Find<QAction>(*form, "sendfile_0")}) {
        SCOPED_TRACE(pause->objectName().toStdString());
        pause->trigger();
        std::string got;
        std::atomic<bool> sent{false};
        std::thread reader([&] {
            while (got.size() < data.size()) {
                const std::string more = pty.read(data.size() - got.size(), 500);
                got += more;
                if (more.empty() && sent) break;
            }
        });
        form->sender().clearCount();
        Find<QPushButton>(*form, "Button4")->click();
        sent = true;
        reader.join();
        EXPECT_EQ(got.size(), data.size());
        EXPECT_TRUE(got == data) << "bytes lost or reordered";
        EXPECT_EQ(form->sender().sentCount(), static_cast<int32_t>(data.size()));
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_TRUE(Find<QPushButton>(*form, "Button4")->isEnabled());
    }
}

TEST_F(PtyFixture, APortNamedOnTheCommandLineIsNumberedPickedAndOpened) {
    Pty other;  // a device the map has no rule for
    ASSERT_FALSE(other.slave.empty());
    const std::string regular = dir.filePath("plain.txt").toStdString();
    std::ofstream(regular) << "not a device";
    struct Case {
        std::string port;
        std::string com;    // "" when refused; "new" for a number of its own
        std::string error;  // part of the reason when refused
    };
    const std::vector<Case> cases = {
        {"COM7", "COM7", ""},
        {pty.slave, "COM7", ""},  // the map already numbers it
        {"COM250", "", "there is no serial port COM250"},
        {dir.filePath("gone").toStdString(), "", "No such file"},
        {regular, "", "is not a serial device"},
        {other.slave, "new", ""},
    };
    std::string otherCom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        std::string com, error;
        const bool ok = ResolveCommandLinePort(c.port, mapFile, com, error);
        EXPECT_EQ(ok, !c.com.empty()) << error;
        if (c.com.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else if (c.com == "new") {
            EXPECT_GE(ComNumber(com), 129) << com;
            otherCom = com;
        } else {
            EXPECT_EQ(com, c.com);
        }
    }
    ASSERT_FALSE(otherCom.empty());
    EXPECT_EQ(serial->devicePath(otherCom), other.slave);

    makeForm();
    form->serialPanel().openFromCommandLine(otherCom, 57600);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    ASSERT_TRUE(serial->connected());
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText().toStdString().substr(0, otherCom.size()), otherCom);
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentText(), "57600");
    EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(), QString::fromUtf8("关闭串口"));
    other.writeAll("hello from the device");
    EXPECT_TRUE(waitFor([&] { return form->receiveLog().rawLog().find("hello from the device") != std::string::npos; }, 10000));
    EXPECT_TRUE(pty.read(1, 100).empty()) << "the other port was touched";

    // The start-up's own open that follows leaves the port open.
    Find<QAction>(*form, "Open_immediately")->setChecked(true);
    form->news().getNEWSTimerTimer();
    EXPECT_TRUE(serial->connected());
    EXPECT_EQ(serial->devicePath(otherCom), other.slave);
}
