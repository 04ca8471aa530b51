// SPDX-License-Identifier: GPL-3.0-or-later
// The script socket end to end: the window on the real serial layer over a
// pseudo-terminal, scripts on real UNIX sockets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <cstring>
#include <fstream>
#include <atomic>
#include <thread>

#include "app/globals.h"
#include "base/gbk.h"
#include "script/scriptsocket.h"
#include "script/socketpath.h"
#include "tests/support/bootdrivers.h"
#include "tests/support/find.h"
#include "tests/support/hexfile.h"
#include "tests/support/pty.h"
#include "tests/support/ptyform.h"
#include "tests/support/waitfor.h"
#include "ui/panels.h"
#include "ui/receiveview.h"

namespace {

// A script's end of one socket. The window runs in this thread, so every
// wait turns its event loop.
struct Client {
    // -1 until a connection succeeds. It stays -1 after a failed connect, which the tests check
    // with ASSERT_GE.
    int fd = -1;
    std::string got;
    explicit Client(const std::string& path) {
        // The socket is non-blocking, so the reads and writes below never stall the thread that
        // also runs the window.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The address is zeroed and the copy is capped one byte short, so sun_path always ends in
        // a NUL.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Client() {
        if (fd >= 0) ::close(fd);
    }
    // Writes everything, letting the window take it meanwhile.
    void write(const std::string& s) {
        // Each poll of waitFor sends whatever fits and then lets the window read. The loop ends
        // when everything is sent or on an error other than EAGAIN, or after 20 s. The result is
        // not checked.
        size_t done = 0;
        waitFor(
            [&] {
                // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that
                // would end the test process.
                const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
                if (n > 0) done += static_cast<size_t>(n);
                return done == s.size() || (n < 0 && errno != EAGAIN);
            },
            20000);
    }
    // Reads what has come; false once the other end closed.
    bool pump() {
        // Reads until the socket has nothing more. Data is appended to got, and bytes() and line()
        // consume it from the front.
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            else return !(n == 0 || (errno != EAGAIN && errno != EINTR));
        }
    }
    // Returns up to n bytes once that many have arrived, the peer has closed, or the wait has run
    // out. Any extra bytes stay in got for the next call.
    std::string bytes(size_t n, int ms = 20000) {
        waitFor([&] { return !pump() || got.size() >= n; }, ms);
        std::string out = got.substr(0, std::min(n, got.size()));
        got.erase(0, out.size());
        return out;
    }
    // The next line, without its LF ("" when none came).
    std::string line(int ms = 20000) {
        // An empty string is returned both when no line came and when an empty line came.
        waitFor([&] { return !pump() || got.find('\n') != std::string::npos; }, ms);
        const size_t end = got.find('\n');
        if (end == std::string::npos) return std::string();
        std::string out = got.substr(0, end);
        got.erase(0, end + 1);
        return out;
    }
    // A reply that is missing or is not a JSON object gives an empty object, so
    // value("ok").toBool() reads false.
    QJsonObject reply(const std::string& command) {
        write(command + "\n");
        return QJsonDocument::fromJson(QByteArray::fromStdString(line())).object();
    }
    // True once recv reports that the other end has closed, or reports a hard error.
    bool closedByPeer(int ms = 20000) {
        return waitFor([&] { return !pump(); }, ms);
    }
};

// Every byte value from 0 to 255, repeated rounds times. AllBytes(64) is 16384 bytes, and
// AllBytes(1) is 256 bytes.
std::string AllBytes(int rounds) {
    std::string s;
    for (int r = 0; r < rounds; ++r)
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

struct ScriptFixture : ::testing::Test, PtyForm {
    Pty pty;
    std::string path;

    void SetUp() override {
        ResetGlobals();
        ASSERT_FALSE(pty.slave.empty());
        mapCom7(pty.slave);
        makeForm();
        Find<QTimer>(*form, "getNEWSTimer")->stop();  // its port-list refresh would end runs
        // The socket lives in a "run" subfolder of the test folder. The permission test checks
        // that folder's mode.
        path = dir.filePath("run/velto.sock").toStdString();
        // If startup fails, the first dialog message is shown as the reason.
        ASSERT_TRUE(form->scriptSocket().startAt(path)) << (dialogs.messages.empty() ? "" : dialogs.messages[0]);
    }
    void TearDown() override { release(); }
    void openPort() {
        Find<QPushButton>(*form, "Button_Open")->click();
        ASSERT_TRUE(serial->connected());
    }
    // The receive view's text in the window's encoding, so searches use QToGbk strings.
    std::string shown() const { return QToGbk(Find<ReceiveView>(*form, "Memo")->plainText()); }
    std::string farRead(size_t n) { return ReadFarEnd(pty.master, n); }
};

}  // namespace

TEST_F(ScriptFixture, TheSocketsAreTheUsersAloneAndTheStatusBarSaysSo) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.filePath("run").toLocal8Bit().constData(), &st), 0);
    // The folder must be mode 0700 and each socket mode 0600. lstat is used so that a link is not
    // followed.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const std::string& p : {path, ControlSocketPath(path)}) {
        ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
    }
    EXPECT_TRUE(Find<QAction>(*form, "ScriptSocket")->isChecked());
    // The status bar is refreshed by its timer handler, so the handler is called directly instead
    // of waiting for it.
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(5), QString::fromUtf8("脚本接口: ") + QString::fromStdString(path));
    Find<QAction>(*form, "ScriptSocket")->trigger();  // off
    EXPECT_FALSE(form->scriptSocket().running());
    // Turning the entry off must also remove the socket file from disk.
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket files go with it";
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(5), QString());
}

TEST_F(ScriptFixture, RawClientsGetEveryReceivedByteAndTheirBytesGoOutAsTheyAre) {
    openPort();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(true);  // sends echoed
    Client a(path), b(path);
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    // Both clients must be registered before the device writes, or one of them could miss the
    // first bytes.
    ASSERT_TRUE(waitFor([&] { return form->scriptSocket().rawClients() == 2; }, 5000));
    const std::string in = AllBytes(64);
    // The device writes on its own thread, while this thread runs the window inside bytes(). Each
    // client must get all 16384 bytes.
    std::thread device([&] { pty.writeAll(in); });
    const std::string toA = a.bytes(in.size()), toB = b.bytes(in.size());
    device.join();
    EXPECT_TRUE(toA == in) << "client a: " << toA.size() << " bytes";
    EXPECT_TRUE(toB == in) << "client b: " << toB.size() << " bytes";

    // No escapes, no CR LF, no check code: the bytes as written, counted
    // and echoed as a send.
    Find<QCheckBox>(*form, "NewLine_CB")->setChecked(true);
    // Checking NewLine_CB first shows that raw client bytes ignore the window's send options.
    const int32_t sentBefore = form->sender().sentCount();
    // 256 raw bytes followed by the four characters backslash, r, backslash, n, which is 260 bytes
    // in all. They must reach the device unchanged, with no escape processing.
    const std::string out = AllBytes(1) + "\\r\\n";
    a.write(out);
    EXPECT_TRUE(farRead(out.size()) == out);
    // The sent counter grows by exactly the 260 bytes.
    ASSERT_TRUE(waitFor([&] { return form->sender().sentCount() == sentBefore + static_cast<int32_t>(out.size()); }, 5000));
    EXPECT_NE(shown().find("\\r\\n"), std::string::npos) << "the echo shows the bytes as sent";
}

TEST_F(ScriptFixture, RawWritesWithoutALinkAreDroppedAndCounted) {
    Client raw(path), ctl(ControlSocketPath(path));
    // No port is open, so the 4 bytes cannot go anywhere. They are counted as dropped.
    raw.write("lost");
    ASSERT_TRUE(waitFor([&] { return form->scriptSocket().dropped() == 4; }, 5000));
    const QJsonObject s = ctl.reply(R"({"cmd":"status"})");
    EXPECT_EQ(s.value("dropped").toInt(), 4);
    // The status reply reports the same drop count and that no link is open. Nothing is counted as
    // sent.
    EXPECT_FALSE(s.value("open").toBool());
    EXPECT_EQ(form->sender().sentCount(), 0);
}

TEST_F(ScriptFixture, ControlLinesAreAnsweredInOrderAndABadOneKeepsTheConnection) {
    Client c(ControlSocketPath(path));
    // Written at once: the replies come one a line, in order.
    c.write("{\"cmd\":\"status\"}\nnonsense\n{\"cmd\":\"fly\"}\n{\"cmd\":\"send\",\"text\":3}\n"
            "{\"cmd\":\"send\",\"text\":\"x\"}\n{\"cmd\":\"mark\",\"text\":\"step 1 温度\"}\n{\"cmd\":\"status\"}\n");
    // Seven lines give seven replies, in the same order. Bad JSON, an unknown command, a wrongly
    // typed field and a send with no open port each get their own error, and the connection stays
    // usable for the following lines.
    const std::vector<std::pair<bool, std::string>> want = {
        {true, ""}, {false, "not JSON"}, {false, "unknown command"}, {false, "\"text\" must be a string"},
        {false, "no link is open"}, {true, ""}, {true, ""}};
    for (const auto& [ok, error] : want) {
        const std::string line = c.line();
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_EQ(o.value("ok").toBool(), ok) << line;
        EXPECT_NE(o.value("error").toString().toStdString().find(error), std::string::npos) << line;
    }
    // A mark shows in the receive view as the given text behind a fixed prefix.
    EXPECT_NE(shown().find(QToGbk(QString::fromUtf8("[脚本] step 1 温度"))), std::string::npos) << shown();
    // With the port closed, the status still reports the chosen port COM7 and the device it maps
    // to.
    const QJsonObject s = c.reply(R"({"cmd":"status"})");
    EXPECT_EQ(s.value("kind").toString(), "serial");
    EXPECT_EQ(s.value("port").toString(), "COM7");
    EXPECT_EQ(s.value("device").toString().toStdString(), pty.slave);
}

TEST_F(ScriptFixture, OpenSetAndCloseDriveThePortAsTheWindowDoes) {
    Client c(ControlSocketPath(path));
    // COM99 is not mapped. The error must name it and must open no dialog box.
    QJsonObject r = c.reply(R"({"cmd":"open","port":"COM99"})");
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_NE(r.value("error").toString().indexOf("COM99"), -1);
    EXPECT_TRUE(dialogs.messages.empty()) << "a script's failure is its reply, not a box";

    // A device path is accepted as the port. The requested speed must reach the pseudo-terminal,
    // and the window's open button must change its label.
    r = c.reply(R"({"cmd":"open","port":")" + pty.slave + R"(","baud":57600})");
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_TRUE(serial->connected());
    EXPECT_EQ(pty.lineSpeed(), 57600u);
    EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(), QString::fromUtf8("关闭串口"));

    r = c.reply(R"({"cmd":"set","baud":250000,"parity":"even","dtr":true})");
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_EQ(pty.lineSpeed(), 250000u);
    // The parity is read back from the serial layer. The pseudo-terminal shows only that PARODD is
    // clear.
    EXPECT_EQ(serial->parity(), 2) << "even (a pseudo-terminal keeps no parity bit to look at)";
    EXPECT_FALSE(pty.cflag() & PARODD);
    // The DTR request is reflected in the window's CheckBox1.
    EXPECT_TRUE(Find<QCheckBox>(*form, "CheckBox1")->isChecked());
    r = c.reply(R"({"cmd":"status"})");
    EXPECT_EQ(r.value("baud").toInt(), 250000);
    EXPECT_EQ(r.value("parity").toString(), "even");
    EXPECT_TRUE(r.value("open").toBool());

    EXPECT_TRUE(c.reply(R"({"cmd":"close"})").value("ok").toBool());
    EXPECT_FALSE(serial->connected());
    EXPECT_FALSE(c.reply(R"({"cmd":"status"})").value("open").toBool());
    // An open without a port reuses the port already chosen.
    EXPECT_TRUE(c.reply(R"({"cmd":"open"})").value("ok").toBool()) << "the current choice";
    EXPECT_TRUE(serial->connected());
}

TEST_F(ScriptFixture, SendGoesOutAsTheSendBoxWouldWithItsOwnOptions) {
    openPort();
    // The send box's own options do not apply to a script's send.
    Find<QCheckBox>(*form, "NewLine_CB")->setChecked(true);
    Client c(ControlSocketPath(path));
    // Each case pairs a control command with the exact bytes the device must receive. With crlf
    // set, "AT" gains CR LF, but the hex send of FF gains nothing.
    const struct {
        std::string command;
        std::string wire;
    } cases[] = {
        {R"({"cmd":"send","hex":"01 03 00 00 00 01","check":"ModbusCRC16"})", std::string("\x01\x03\x00\x00\x00\x01\x84\x0A", 8)},
        {R"({"cmd":"send","text":"AT\\r\\n"})", "AT\r\n"},
        {R"({"cmd":"send","text":"AT","crlf":true})", "AT\r\n"},
        {R"({"cmd":"send","text":"\\x41B","check":"xor","first":2})", "AB\x42"},
        {R"({"cmd":"send","hex":"FF","crlf":true})", "\xFF"},
    };
    for (const auto& k : cases) {
        const int32_t before = form->sender().sentCount();
        const QJsonObject r = c.reply(k.command);
        EXPECT_TRUE(r.value("ok").toBool()) << k.command << " " << r.value("error").toString().toStdString();
        // The reply's byte count, the bytes the device reads, and the growth of the sent counter
        // must all equal the expected length.
        EXPECT_EQ(r.value("bytes").toInt(), static_cast<int>(k.wire.size())) << k.command;
        EXPECT_EQ(pty.read(k.wire.size(), 5000), k.wire) << k.command;
        EXPECT_EQ(form->sender().sentCount(), before + static_cast<int32_t>(k.wire.size()));
    }
}

TEST_F(ScriptFixture, WaitMatchesOnlyWhatComesAfterItAcrossReads) {
    openPort();
    Client c(ControlSocketPath(path));
    // What came before the command is not waited for.
    pty.writeAll("OK");
    // A count of 2 means the window has taken "OK" before the wait command arrives. A wait with a
    // 0 timeout must then not match it.
    ASSERT_TRUE(waitFor([&] { return form->receiveLog().count() == 2; }, 5000));
    QJsonObject r = c.reply(R"({"cmd":"wait","text":"OK","timeout_ms":0})");
    EXPECT_TRUE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("matched").toBool());

    // A prompt split over two reads, each taken by the window on its own.
    c.write(R"({"cmd":"wait","hex":"3E 20","timeout_ms":20000})" "\n{\"cmd\":\"status\"}\n");
    // This pause lets the window take the wait command before the device writes anything.
    waitFor([&] { return false; }, 50);  // the command is taken before the device answers
    pty.writeAll("login>");
    // The count reaches 8, which is 2 + 6, once "login>" is taken. The expected bytes are still
    // incomplete, so no reply may have arrived yet.
    ASSERT_TRUE(waitFor([&] { return form->receiveLog().count() == 8; }, 5000));
    c.pump();
    EXPECT_EQ(c.got.find('\n'), std::string::npos) << "no reply before the prompt is whole: " << c.got;
    // The last byte comes in a second write. The match spans both reads, and the status that
    // follows reports 9 received bytes.
    pty.writeAll(" ");
    r = QJsonDocument::fromJson(QByteArray::fromStdString(c.line())).object();
    EXPECT_TRUE(r.value("matched").toBool());
    EXPECT_GE(r.value("ms").toInt(), 0);
    // The line after the wait ran after it.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(c.line())).object().value("rx").toInt(), 9);
}

TEST_F(ScriptFixture, ALineOver64KBClosesOnlyThatClient) {
    Client big(ControlSocketPath(path)), other(ControlSocketPath(path));
    // 70000 bytes with no line feed exceed the 64 KB bound. Only this client is closed, after it
    // is told why.
    big.write("{\"cmd\":\"mark\",\"text\":\"" + std::string(70000, 'a'));
    EXPECT_TRUE(big.closedByPeer());
    EXPECT_NE(big.got.find("longer than 64 KB"), std::string::npos);
    // A second client is unaffected. A 60000-byte line just under the bound is handled like any
    // other.
    EXPECT_TRUE(other.reply(R"({"cmd":"status"})").value("ok").toBool());
    // Just under the bound is a line like any other.
    EXPECT_TRUE(other.reply("{\"cmd\":\"mark\",\"text\":\"" + std::string(60000, 'b') + "\"}").value("ok").toBool());
}

TEST_F(ScriptFixture, TheSeventeenthClientIsClosedAtOnce) {
    for (const std::string& p : {path, ControlSocketPath(path)}) {
        std::vector<std::unique_ptr<Client>> clients;
        // The raw socket and the control socket are each filled to kMaxClients, and the count must
        // reach 16.
        for (int i = 0; i < ScriptSocket::kMaxClients; ++i) clients.push_back(std::make_unique<Client>(p));
        ASSERT_TRUE(waitFor([&] {
            return (p == path ? form->scriptSocket().rawClients() : form->scriptSocket().controlClients()) == 16;
        }, 5000));
        // One client past the limit is closed, and the sixteen already connected stay open.
        Client extra(p);
        EXPECT_TRUE(extra.closedByPeer()) << p;
        for (auto& c : clients) EXPECT_TRUE(c->pump()) << "the first sixteen stay";
        // On the control socket, the last of the sixteen still gets answers.
        if (p != path) {
            EXPECT_TRUE(clients.back()->reply(R"({"cmd":"status"})").value("ok").toBool());
        }
    }
}

TEST_F(ScriptFixture, ARawClientThatFallsBehindIsCutOffAndHoldsNothingUp) {
    // Per the test's note, this keeps the warning line in the receive view so it can be counted
    // below.
    Find<QAction>(*form, "N5M")->trigger();  // the window keeps the line about the cut
    openPort();
    // The sleeper connects but never reads.
    Client sleeper(path);
    ASSERT_TRUE(waitFor([&] { return form->scriptSocket().rawClients() == 1; }, 5000));
    // Past the bound by more than the system's own socket buffer, within
    // what the window shows before it starts again at its limit.
    const std::string in(ScriptSocket::kMaxBehind + (640 << 10), 'z');
    // A script that reads, in a process of its own as scripts are: here a
    // thread with a blocking socket.
    std::string got;
    // The data is kMaxBehind plus 640 KiB. That is more than the sleeper may fall behind plus the
    // system's socket buffer, so the sleeper must be cut off.
    std::atomic<bool> readerIn{false}, readerDone{false};
    std::atomic<size_t> gotBytes{0};
    // A blocking reader on its own thread stands in for a script in its own process. It stays
    // connected until readerDone is set, so the client count can still be checked.
    std::thread reader([&] {
        Client c(path);
        const int flags = ::fcntl(c.fd, F_GETFL);
        ::fcntl(c.fd, F_SETFL, flags & ~O_NONBLOCK);
        readerIn = true;
        char buf[65536];
        while (got.size() < in.size()) {
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            gotBytes = got.size();
        }
        // Connected until the test has counted the clients.
        while (!readerDone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Both raw clients must be registered before the device starts writing.
    EXPECT_TRUE(waitFor([&] { return readerIn && form->scriptSocket().rawClients() == 2; }, 5000));
    std::atomic<size_t> written{0};
    std::thread device([&] {
        while (written < in.size()) {
            // The device writes in 64 KiB pieces and retries on EINTR or EAGAIN. Any other error
            // ends the thread early, and the written count catches that.
            const ssize_t n = ::write(pty.master, in.data() + written, std::min<size_t>(65536, in.size() - written));
            if (n > 0) written += static_cast<size_t>(n);
            else if (errno != EINTR && errno != EAGAIN) return;
        }
    });
    // The window keeps taking the device's bytes while the sleeper reads nothing.
    EXPECT_TRUE(waitFor([&] { return gotBytes == in.size() && form->receiveLog().count() == static_cast<int32_t>(in.size()); },
                        60000));
    // The sleeper's lag must not slow the window or the reader. Both receive every byte, and only
    // the reader is still counted.
    EXPECT_EQ(form->scriptSocket().rawClients(), 1u) << "only the sleeper is cut off";
    readerDone = true;
    device.join();
    reader.join();
    EXPECT_EQ(written, in.size());
    // The reading client must get every byte, in order.
    EXPECT_TRUE(got == in) << "the reading script gets every byte: " << got.size();
    EXPECT_TRUE(sleeper.closedByPeer());
    const std::string text = shown();
    const std::string told = QToGbk(QString::fromUtf8("落后超过4MB"));
    EXPECT_NE(text.find(told), std::string::npos);
    // The warning must appear exactly once, so its first and last positions are the same.
    EXPECT_EQ(text.find(told), text.rfind(told)) << "told once";
}

TEST_F(ScriptFixture, FlashRunsTheProgrammerAndReportsItsProgress) {
    // The chip's bootloader on its own pseudo-terminal, mapped as COM7.
    release();
    // A simulated bootloader on a fresh pseudo-terminal replaces the plain device, and the form
    // and socket are rebuilt on top of it.
    PtyBootSim chip;
    mapCom7(chip.slave());
    makeForm();
    Find<QTimer>(*form, "getNEWSTimer")->stop();
    ASSERT_TRUE(form->scriptSocket().startAt(path));
    // A 3000-byte image, written as an Intel HEX file for the programmer to load.
    std::string image(3000, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13);
    const QString hex = dir.filePath("app.hex");
    {
        QFile f(hex);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(IntelHex(image)));
    }
    Client c(ControlSocketPath(path));
    // A missing file fails at once with "no such file".
    QJsonObject r = c.reply(R"({"cmd":"flash","file":")" + dir.filePath("none.hex").toStdString() + "\"}");
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_NE(r.value("error").toString().indexOf("no such file"), -1);

    c.write(R"({"cmd":"flash","file":")" + hex.toStdString() + R"(","verify":true})" "\n");
    std::vector<int> percents;
    QJsonObject end;
    // Progress events come as separate lines. The first line that is not a progress event is the
    // final result.
    for (;;) {
        const std::string line = c.line(60000);
        ASSERT_FALSE(line.empty()) << "no reply";
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (o.value("event").toString() != "progress") {
            end = o;
            break;
        }
        percents.push_back(o.value("percent").toInt());
    }
    chip.stop();
    EXPECT_TRUE(end.value("ok").toBool()) << end.value("text").toString().toStdString();
    EXPECT_EQ(end.value("result").toString(), "running");
    ASSERT_FALSE(percents.empty());
    // Sorted with no equal neighbours means the percentages strictly increase. Each one is
    // reported once and stays within 0 to 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GE(percents.front(), 0);
    EXPECT_LE(percents.back(), 100);
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end()) << "each percent told once";
    EXPECT_TRUE(chip.sim().started());
    // A flash run by a script must open no dialog box. The failure message is only built when the
    // check fails.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
}

TEST_F(ScriptFixture, APathThatIsNotOursIsRefusedAndLeftAlone) {
    // The socket is stopped so that startAt is tried afresh on a path that holds an ordinary file.
    form->scriptSocket().stop();
    const std::string file = dir.filePath("run/notes.txt").toStdString();
    std::ofstream(file) << "mine";
    // The existing file must be refused, named in a message and left with its content "mine".
    EXPECT_FALSE(form->scriptSocket().startAt(file));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find(file), std::string::npos);
    EXPECT_FALSE(Find<QAction>(*form, "ScriptSocket")->isChecked());
    std::ifstream kept(file);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "mine");

    // A second window asked for a path the first listens at refuses it.
    ASSERT_TRUE(form->scriptSocket().startAt(path));
    // A second window shares this fixture's platform pieces and asks for the same socket path.
    TForm1 second([this] {
        Platform p;
        p.serial = serial.get();
        p.dialogs = &dialogs;
        p.clock = &clock;
        p.system = &system;
        p.ports = ports.get();
        return p;
    }());
    // It must be refused with a message, while the first window keeps listening and keeps
    // answering.
    EXPECT_FALSE(second.scriptSocket().startAt(path));
    EXPECT_NE(dialogs.messages.back().find(QToGbk(QString::fromUtf8("另一个程序已在此监听"))), std::string::npos);
    EXPECT_TRUE(form->scriptSocket().running()) << "the first keeps its socket";
    Client c(ControlSocketPath(path));
    EXPECT_TRUE(c.reply(R"({"cmd":"status"})").value("ok").toBool());
}
