// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the built program, run as a user runs it.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <poll.h>
#include <thread>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include "tests/support/bootdrivers.h"
#include "tests/support/hexfile.h"

namespace {

struct ProcessResult {
    int exitCode = -1;
    bool crashed = false;
    std::string out, err;
};

// Runs exe to its end (bounded). The platform plugin is one that does not
// exist: a program that got as far as making its window would abort there,
// so a clean exit proves no window was attempted.
ProcessResult RunProgram(const QString& exe, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "no-such-platform");
    p.setProcessEnvironment(env);
    p.start(exe, args);
    ProcessResult r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        r.crashed = true;
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

ProcessResult RunVelto(const QStringList& args) { return RunProgram(VELTO_EXE, args); }

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST(CommandLine, AnswersWithoutAWindow) {
    struct Case {
        QStringList args;
        int exitCode;
        std::string out;  // part of standard output ("" none expected)
        std::string err;  // part of standard error ("" none expected)
    };
    const std::vector<Case> cases = {
        {{"--version"}, 0, "velto 5.12\n", ""},
        {{"--help"}, 0, "Usage: velto [OPTION] [--socket PATH] [--record FILE] [PORT [BAUD]]", ""},
        {{"--record"}, 2, "", "option --record needs a file"},
        {{"--flash", "fw.hex", "--record", "/tmp/r.pcapng", "COM1"}, 2, "", "--record is for the window"},
        {{"--help"}, 0, "velto ctl [--socket PATH] JSON", ""},
        {{"-h"}, 0, "velto51.ini", ""},
        {{"--bogus"}, 2, "", "velto: unknown option '--bogus'"},
        {{"-x", "COM1"}, 2, "", "unknown option '-x'"},
        {{"COM1", "fast"}, 2, "", "'fast' is not a bit rate"},
        {{"COM1", "0"}, 2, "", "'0' is not a bit rate"},
        {{"COM1", "115200", "8N1"}, 2, "", "too many arguments"},
        {{"ttyUSB0"}, 2, "", "'ttyUSB0' is not a port"},
        {{"COM4000"}, 2, "", "there is no serial port COM4000"},
        {{"/no/such/device"}, 2, "", "cannot use /no/such/device"},
        {{VELTO_EXE}, 2, "", std::string(VELTO_EXE) + " is not a serial device"},
        // Devices that are no serial line, or terminals that are no port.
        {{"/dev/null"}, 2, "", "/dev/null is not a serial device"},
        {{"/dev/zero", "9600"}, 2, "", "/dev/zero is not a serial device"},
        {{"/dev/tty"}, 2, "", "/dev/tty is not a serial device"},
        {{"/dev/ptmx"}, 2, "", "/dev/ptmx is not a serial device"},
        {{"-platform"}, 2, "", "option -platform needs a value"},
        {{"--verify", "COM1"}, 2, "", "option --verify needs --flash"},
        {{"--flash"}, 2, "", "option --flash needs a file"},
        {{"--flash", "fw.hex"}, 2, "", "--flash needs a port"},
        {{"--flash", "fw.hex", "COM1", "115200"}, 2, "", "--flash takes one port and no bit rate"},
        {{"--flash", "/no/such/fw.hex", "/dev/null"}, 2, "", "/no/such/fw.hex"},
        {{"--timeout", "3", "COM1"}, 2, "", "option --timeout needs --flash"},
        {{"--flash", "fw.hex", "--timeout"}, 2, "", "option --timeout needs a number of seconds"},
        {{"--flash", "fw.hex", "--timeout", "0", "COM1"}, 2, "", "'0' is not a time-out in seconds (1 to 3600)"},
        {{"--flash", "fw.hex", "--timeout", "2s", "COM1"}, 2, "", "'2s' is not a time-out in seconds"},
        {{"--flash", "fw.hex", "--timeout", "99999", "COM1"}, 2, "", "'99999' is not a time-out in seconds"},
        {{"--socket"}, 2, "", "option --socket needs a path"},
        {{"--flash", "fw.hex", "--socket", "/tmp/s", "COM1"}, 2, "", "--socket is for the window"},
        {{"ctl"}, 2, "", "ctl needs a JSON command"},
        {{"ctl", "{\"cmd\":\"status\"}", "{}"}, 2, "", "ctl takes one JSON command"},
        {{"ctl", "--bogus", "{}"}, 2, "", "unknown option '--bogus' for ctl"},
        {{"ctl", "status"}, 2, "", "velto ctl: not JSON"},
        {{"ctl", "{\"cmd\":\"fly\"}"}, 2, "", "unknown command \"fly\""},
        {{"ctl", "--socket", "/nonexistent/v.sock", "{\"cmd\":\"status\"}"}, 2, "",
         "no script socket at /nonexistent/v.sock.ctl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProcessResult r = RunVelto(c.args);
        ASSERT_FALSE(r.crashed) << r.err;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_TRUE(Contains(r.out, c.out)) << r.out;
        }
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(Contains(r.err, c.err)) << r.err;
        }
        if (c.exitCode == 2) {
            EXPECT_TRUE(Contains(r.err, "Try 'velto --help'")) << r.err;
        }
    }
}

// A copy of the program in a folder of its own: that folder is its program
// folder, so a port map placed there is the one it reads.
struct CopiedProgram : ::testing::Test {
    QTemporaryDir dir;
    QString exe;
    int master = -1;
    std::string slave;

    // A run without a display, in the locale lang.
    static void Headless(QProcess& p, const char* lang) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        env.remove("DISPLAY");
        env.insert("LANG", lang);
        env.remove("LC_ALL");
        env.remove("LC_MESSAGES");
        p.setProcessEnvironment(env);
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        exe = dir.filePath("velto");
        ASSERT_TRUE(QFile::copy(VELTO_EXE, exe));
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
    }
    // The bit rate the far end sees (the pair shares one set of line settings).
    speed_t lineSpeed() const {
        termios t{};
        if (tcgetattr(master, &t) != 0) return B0;
        return cfgetospeed(&t);
    }
    // Starts the program on `args` and waits until the line runs at `speed`
    // and bytes written to the far end are taken off it.
    void expectOpened(const QStringList& args, speed_t speed) {
        ASSERT_NE(lineSpeed(), speed) << "the pair already runs at the expected rate";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Keeps an offline machine from trying the news address for long.
        env.insert("http_proxy", "");
        p.setProcessEnvironment(env);
        p.start(exe, args);
        ASSERT_TRUE(p.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (lineSpeed() != speed && t.elapsed() < 60000 && p.state() == QProcess::Running)
            p.waitForFinished(50);
        const bool opened = lineSpeed() == speed;
        // A megabyte more than the kernel holds for a reader that does not
        // read: it all goes through only if the program takes it off the line.
        size_t written = 0;
        if (opened) {
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
            const std::string chunk(4096, 'x');
            t.restart();
            while (written < (1u << 20) && t.elapsed() < 60000 && p.state() == QProcess::Running) {
                const ssize_t n = ::write(master, chunk.data(), chunk.size());
                if (n > 0) written += static_cast<size_t>(n);
                else p.waitForFinished(20);
            }
        }
        p.kill();
        p.waitForFinished(5000);
        EXPECT_TRUE(opened) << p.readAllStandardError().toStdString();
        EXPECT_GE(written, 1u << 20);
    }
};

TEST_F(CopiedProgram, OpensADevicePathAtTheGivenRate) { expectOpened({QString::fromStdString(slave), "4800"}, B4800); }

TEST_F(CopiedProgram, OpensACOMNameOfThePortMap) {
    std::ofstream(dir.filePath("velto-ports.ini").toStdString()) << "COM7=" << slave << "\n";
    expectOpened({"com7", "2400"}, B2400);
}

// A kill, a hang-up or Ctrl+C in its terminal closes the window as its
// close button does: the settings are saved, the exit is the program's own.
TEST_F(CopiedProgram, SignalsCloseTheWindowAndSave) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        const QString ini = dir.filePath("velto51.ini");
        QFile::remove(ini);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("http_proxy", "");
        p.setProcessEnvironment(env);
        const speed_t before = lineSpeed();
        const speed_t want = before == B4800 ? B2400 : B4800;
        p.start(exe, {QString::fromStdString(slave), want == B4800 ? "4800" : "2400"});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Up once it has opened the port at the rate given.
        QElapsedTimer t;
        t.start();
        while (lineSpeed() != want && t.elapsed() < 60000 && p.state() == QProcess::Running) p.waitForFinished(50);
        ASSERT_EQ(lineSpeed(), want) << p.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "closed by its own hand, not killed";
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(QFile::exists(ini)) << "the settings were saved";
    }
}

// The whole programming run as a script starts it: no window, no display,
// progress and the chip's replies on standard error, the exit status.
TEST_F(CopiedProgram, FlashesWithoutAWindow) {
    std::string image(2000, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13);
    const QString hex = dir.filePath("fw.hex");
    std::ofstream(hex.toStdString(), std::ios::binary) << IntelHex(image);
    PtyBootSim chip;
    std::ofstream(dir.filePath("velto-ports.ini").toStdString()) << "COM9=" << chip.slave() << "\n";
    QProcess p;
    Headless(p, "zh_CN.UTF-8");
    p.start(exe, {"--flash", hex, "--verify", "com9"});
    ASSERT_TRUE(p.waitForFinished(60000));
    chip.stop();
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err;
    EXPECT_TRUE(chip.sim().started());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.sim().flash().begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    EXPECT_TRUE(Contains(err, "write 100% 2048 bytes")) << err;
    EXPECT_TRUE(Contains(err, "verify 100% 2048 bytes")) << err;
    EXPECT_TRUE(Contains(err, "\xE6\xAD\xA3\xE5\x9C\xA8\xE6\xA0\xA1\xE9\xAA\x8C")) << err;  // "正在校验" in the locale's language
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "");
}

TEST_F(CopiedProgram, ReadsAChipIntoAFileAndErasesIt) {
    PtyBootSim chip;
    std::ofstream(dir.filePath("velto-ports.ini").toStdString()) << "COM9=" << chip.slave() << "\n";
    const QString out = dir.filePath("dump.bin");
    QProcess p;
    Headless(p, "C");
    p.start(exe, {"--read", out, "--address", "0x08000100", "--length", "300", "com9"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    chip.restart();
    p.start(exe, {"--erase", "--address", "0x08000400", "--length", "1", "com9"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err;
    EXPECT_TRUE(Contains(err, "Erased 1 pages of 1024 bytes from 0x08000400")) << err;
    chip.stop();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray dump = f.readAll();
    BootSim fresh;  // the old program a chip holds before any erase
    ASSERT_EQ(dump.size(), 300);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(static_cast<uint8_t>(dump[i]), fresh.flash()[0x100 + i]) << i;
    for (int i = 0x400; i < 0x800; ++i) ASSERT_EQ(chip.sim().flash()[i], 0xFF) << i;
    EXPECT_EQ(chip.sim().flash()[0x800], fresh.flash()[0x800]);
}

TEST_F(CopiedProgram, FlashesAndWatchesTheBannerOnStandardOutputUntilCtrlC) {
    std::string image(600, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 5);
    const QString hex = dir.filePath("fw.hex");
    std::ofstream(hex.toStdString(), std::ios::binary) << IntelHex(image);
    BootSimOptions o;
    o.afterGo = "Hello from the chip\r\n";
    PtyBootSim chip(o);
    std::ofstream(dir.filePath("velto-ports.ini").toStdString()) << "COM9=" << chip.slave() << "\n";
    QProcess p;
    Headless(p, "C");
    p.start(exe, {"--flash", hex, "--monitor", "com9"});
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("Hello from the chip\r\n") && t.elapsed() < 30000) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    out += p.readAllStandardOutput();
    chip.stop();
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err;
    EXPECT_EQ(out.toStdString(), "Hello from the chip\r\n") << "only what the chip sent, on standard output";
    // No rate given and no settings file: the window's default.
    EXPECT_TRUE(Contains(err, "at 115200 bit/s; Ctrl+C ends.")) << err;
    EXPECT_TRUE(chip.sim().started());
}

// Ctrl+C, a kill and a hang-up end the run cleanly: the settings and
// lines are put back, the port closed, and the status says the chip does
// not run.
TEST_F(CopiedProgram, CtrlCKillAndHangUpEndAFlashCleanly) {
    const QString hex = dir.filePath("fw.hex");
    std::ofstream(hex.toStdString(), std::ios::binary) << IntelHex(std::string(1024, 'a'));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        BootSimOptions o;
        o.eraseMs = 120000;  // the run waits on the erase until the test acts
        PtyBootSim chip(o);
        // The line as the user left it, seen through a descriptor of the test's.
        const int mine = ::open(chip.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(mine, 0);
        termios before{};
        ASSERT_EQ(tcgetattr(mine, &before), 0);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        env.insert("LANG", "C");
        p.setProcessEnvironment(env);
        p.start(exe, {"--flash", hex, QString::fromStdString(chip.slave())});
        ASSERT_TRUE(p.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (chip.erasesTaken() == 0 && t.elapsed() < 60000 && p.state() == QProcess::Running)
            p.waitForFinished(20);
        ASSERT_GT(chip.erasesTaken(), 0) << p.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(30000));
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by its own hand, not killed by the signal";
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(Contains(err, "User abort")) << err;
        EXPECT_FALSE(chip.sim().started());
        // The port as found: its settings back, not exclusive.
        termios after{};
        ASSERT_EQ(tcgetattr(mine, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
        int exclusive = -1;
        ASSERT_EQ(::ioctl(mine, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ::close(mine);
        chip.stop();
    }
}

// Where its texts go cannot harm the run: closed standard descriptors do
// not let the device take number 2, and a reader that stops reading does
// not kill it mid-write.
TEST_F(CopiedProgram, ClosedDescriptorsAndAClosedReaderLeaveTheRunWhole) {
    std::string image(1500, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    const QString hex = dir.filePath("fw.hex");
    std::ofstream(hex.toStdString(), std::ios::binary) << IntelHex(image);
    const QString status = dir.filePath("status");
    const struct {
        const char* name;
        const char* script;  // $1 the program, $2 the file, $3 the port, $4 where the status goes
    } cases[] = {
        {"standard output and error closed", "\"$1\" --flash \"$2\" \"$3\" >&- 2>&-; echo $? > \"$4\""},
        {"all three closed", "\"$1\" --flash \"$2\" \"$3\" <&- >&- 2>&-; echo $? > \"$4\""},
        {"a reader that stops at once", "\"$1\" --flash \"$2\" \"$3\" 2>&1 | head -c 1 >/dev/null; echo ${PIPESTATUS[0]} > \"$4\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyBootSim chip;
        QFile::remove(status);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        env.insert("LANG", "C");
        p.setProcessEnvironment(env);
        p.start("/bin/bash", {"-c", c.script, "bash", exe, hex, QString::fromStdString(chip.slave()), status});
        ASSERT_TRUE(p.waitForFinished(60000));
        chip.stop();
        QFile f(status);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().trimmed().toStdString(), "0") << "the run's own status";
        EXPECT_TRUE(chip.sim().started());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.sim().flash().begin(),
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
        // Only bootloader frames reached the chip: no text.
        for (const std::string& frame : chip.sim().frameTexts())
            EXPECT_FALSE(Contains(frame, "?")) << frame;
    }
}

// An image that would erase the chip and write nothing, and a port that is
// no serial line, are bad arguments: refused before the port is touched.
TEST_F(CopiedProgram, WhatWouldEraseWithoutWritingIsRefusedBeforeThePortIsTouched) {
    const std::string good = IntelHex(std::string(300, 'x'));
    std::string badSum = good;
    // The first data record's last checksum digit changed.
    const size_t second = badSum.find('\n') + 1;
    const size_t eol = badSum.find('\n', second);
    badSum[eol - 2] = badSum[eol - 2] == '0' ? '1' : '0';
    ASSERT_EQ(::mkfifo(dir.filePath("fifo").toStdString().c_str(), 0600), 0);
    std::ofstream(dir.filePath("plain").toStdString()) << "x";
    PtyBootSim chip;
    const struct {
        const char* name;
        std::string hex;
        std::string port;  // "" the simulated chip
        const char* says;
    } cases[] = {
        {"an empty file", "", "", "no data records"},
        {"only the end record", ":00000001FF\n", "", "no data records"},
        {"a bad checksum", badSum, "", "line 2: bad checksum"},
        {"a line that is no record", "garbage\r\n" + good, "", "line 1: not a record"},
        {"data outside the flash", ":0400000500000000F7\n:020000040000FA\n:0400000001020304F2\n:00000001FF\n", "",
         "no data inside the flash"},
        {"/dev/null", good, "/dev/null", "/dev/null is not a serial device"},
        {"/dev/ptmx", good, "/dev/ptmx", "/dev/ptmx is not a serial device"},
        {"a FIFO", good, dir.filePath("fifo").toStdString(), "fifo is not a serial device"},
        {"a folder", good, dir.path().toStdString(), "is not a serial device"},
        {"a regular file", good, dir.filePath("plain").toStdString(), "plain is not a serial device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath("image.hex");
        std::ofstream(file.toStdString(), std::ios::binary | std::ios::trunc) << c.hex;
        const ProcessResult r =
            RunVelto({"--flash", file, QString::fromStdString(c.port.empty() ? chip.slave() : c.port)});
        ASSERT_FALSE(r.crashed) << r.err;
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    }
    chip.stop();
    EXPECT_TRUE(chip.sim().frameTexts().empty()) << "the port was never touched";
}

// The window with its script socket, driven from outside as a script does.
struct ScriptedProgram : CopiedProgram {
    QProcess window;
    QString socket;
    // Starts the window with the socket at dir/run/velto.sock and `args`;
    // up once the control socket answers.
    void startWindow(const QStringList& args) {
        socket = dir.filePath("run/velto.sock");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("http_proxy", "");
        window.setProcessEnvironment(env);
        window.start(exe, QStringList{"--socket", socket} + args);
        ASSERT_TRUE(window.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (ctl({"{\"cmd\":\"status\"}"}).exitCode != 0 && t.elapsed() < 60000 &&
               window.state() == QProcess::Running)
            window.waitForFinished(50);
        ASSERT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();
    }
    void TearDown() override {
        window.terminate();
        if (!window.waitForFinished(30000)) window.kill();
        CopiedProgram::TearDown();
    }
    ProcessResult ctl(const QStringList& args) { return RunProgram(exe, QStringList{"ctl", "--socket", socket} + args); }
    // What the device has read within ms.
    std::string deviceRead(size_t n, int ms) {
        std::string out;
        QElapsedTimer t;
        t.start();
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        char buf[4096];
        while (out.size() < n && t.elapsed() < ms) {
            const ssize_t got = ::read(master, buf, sizeof buf);
            if (got > 0) out.append(buf, static_cast<size_t>(got));
            else window.waitForFinished(10);
        }
        return out;
    }
};

TEST_F(ScriptedProgram, CtlPrintsTheReplyAndExitsByIt) {
    startWindow({QString::fromStdString(slave), "115200"});
    const struct {
        const char* command;
        int exitCode;
        const char* out;
    } cases[] = {
        {R"({"cmd":"status"})", 0, "\"open\":true"},
        {R"({"cmd":"send","text":"ping\r\n"})", 0, "\"bytes\":6"},
        {R"({"cmd":"wait","text":"never","timeout_ms":0})", 0, "\"matched\":false"},
        {R"({"cmd":"open","port":"COM99"})", 1, "there is no serial port COM99"},
        {"{\n \"cmd\": \"mark\",\n \"text\": \"spread over lines\"\n}", 0, "\"ok\":true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const ProcessResult r = ctl({c.command});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(Contains(r.out, c.out)) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one reply line: " << r.out;
    }
    EXPECT_EQ(deviceRead(6, 10000), "ping\r\n");
}

TEST_F(ScriptedProgram, ThePythonExampleAnswersThePromptAndFlashes) {
    startWindow({QString::fromStdString(slave), "115200"});
    // The device: a prompt for "hello", a shell prompt once it has the name.
    std::atomic<bool> stop{false};
    std::string heard;
    std::thread device([&] {
        char buf[256];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) continue;
            heard.append(buf, static_cast<size_t>(n));
            if (heard == "hello\r\n") (void)!::write(master, "login: ", 7);
            if (heard == "hello\r\nroot\r\n") (void)!::write(master, "# ", 2);
        }
    });
    QProcess py;
    py.start("python3", {VELTO_SOURCE_DIR "/docs/velto_script.py", "--socket", socket, "--send", "hello\\r\\n",
                         "--prompt", "login: ", "--answer", "root\\r\\n"});
    ASSERT_TRUE(py.waitForFinished(60000));
    stop = true;
    device.join();
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(heard, "hello\r\nroot\r\n");

    // The flash, in a window whose port is the simulated chip's.
    window.terminate();
    ASSERT_TRUE(window.waitForFinished(30000));
    std::string image(1500, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    const QString hex = dir.filePath("fw.hex");
    std::ofstream(hex.toStdString(), std::ios::binary) << IntelHex(image);
    PtyBootSim chip;
    std::ofstream(dir.filePath("velto-ports.ini").toStdString()) << "COM9=" << chip.slave() << "\n";
    startWindow({"COM9"});
    py.start("python3", {VELTO_SOURCE_DIR "/docs/velto_script.py", "--socket", socket, "--flash", hex, "--verify"});
    ASSERT_TRUE(py.waitForFinished(60000));
    chip.stop();
    const std::string err = py.readAllStandardError().toStdString();
    EXPECT_EQ(py.exitCode(), 0) << err;
    EXPECT_TRUE(Contains(err, "flash: written and started")) << err;
    EXPECT_TRUE(Contains(err, "progress")) << err;
    EXPECT_TRUE(chip.sim().started());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.sim().flash().begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
