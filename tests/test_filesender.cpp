// SPDX-License-Identifier: GPL-3.0-or-later
// The file panel without the main window: its own controls, a console and
// a host that record, the real link over the fake serial component.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>

#include "base/console.h"
#include "base/gbk.h"
#include "base/kepttexts.h"
#include "base/portcontrol.h"
#include "link/links.h"
#include "rx/receivelog.h"
#include "tests/fakes/fakes.h"
#include "tx/filesender.h"
#include "tx/sender.h"

namespace {

// Console that keeps everything printed in one string, so tests can search what the panel told the
// user; clear and setText replace it, while focus and showNow do nothing.
struct Notes : Console {
    std::string text;
    void print(const std::string& t) override { text += t; }
    void clear() override { text.clear(); }
    void setText(const std::string& t) override { text = t; }
    void focus() override {}
    void showNow() override {}
    std::string shownText() const override { return text; }
};

// Stands in for both the window's FileSender::Host and its PortControl and records what the panel
// asks for; serial must point at the fixture's port before any send, as SetUp arranges.
struct Host : FileSender::Host, PortControl {
    std::vector<std::string> failures;
    int opens = 0, autoStops = 0;
    FakeSerialComponent* serial = nullptr;
    void openAsUser() override {
        ++opens;
        // Counts every request but opens only a closed port, so a test that opened the port itself
        // still sees one request and no second open.
        if (!serial->connected()) serial->open();
    }
    void failed(const std::string& message) override {
        failures.push_back(message);
        // Closing the port here is what takes the link down, which the failed-write test then
        // reads through the Send button being disabled.
        serial->close();
    }
    bool repair(Console&) override { return false; }
    void stopAutoSending() override { ++autoStops; }
    int32_t serialRate() const override { return 115200; }
    bool hexDisplay() const override { return false; }
};

// Members are built in declaration order, so serial exists before links wraps it and links exists
// before sender uses it; the panel itself is made in SetUp, after host.serial is set.
struct FileSenderTest : ::testing::Test {
    QPushButton open, send, stop;
    QLineEdit path;
    QAction p0{nullptr}, p1{nullptr}, p10{nullptr}, p50{nullptr}, p100{nullptr};
    FakeSerialComponent serial;
    FakeDialogs dialogs;
    FakeClock clock;
    Links links{&serial};
    Sender sender{links};
    ReceiveLog log;
    KeptTexts kept;
    Notes console;
    Host host;
    QTemporaryDir dir;
    std::unique_ptr<FileSender> room;
    std::vector<std::string> events;

    void SetUp() override {
        // A Qt action only reports isChecked as true when it is checkable, and the pause test
        // relies on that to count the checked entries.
        for (QAction* a : {&p0, &p1, &p10, &p50, &p100}) a->setCheckable(true);
        host.serial = &serial;
        serial.setPortName("COM3");
        clock.instantPauses = true;
        // host is passed twice, once in its FileSender::Host role and once as the PortControl; the
        // pause entries follow Open, Send, Stop and the path field, in the order 0, 1, 10, 50, 100
        // ms, as the pause test stores them.
        room = std::make_unique<FileSender>(FileSender::Controls{&open, &send, &stop, &path, &p0, &p1, &p10, &p50, &p100},
                                            host, console, sender, links, host, log, kept,
                                            FileSender::Services{dialogs, clock});
        // events records the run's signals in order; runEnded's flag picks "ended" or "ended, no
        // site", and the failed-write test expects the second.
        QObject::connect(room.get(), &FileSender::runBegan, [this] { events.push_back("began"); });
        QObject::connect(room.get(), &FileSender::runEnded,
                         [this](bool site) { events.push_back(site ? "ended" : "ended, no site"); });
    }
    // Writes n pattern bytes to data.bin in the temporary directory, puts its path in the panel's
    // path field and returns the bytes for comparison; byte i is i*13+1 cut to 8 bits, so byte 20
    // is 261 and is stored as 5.
    std::string file(size_t n) {
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 13 + 1);
        const std::string name = dir.filePath("data.bin").toStdString();
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the send reads it.
        std::ofstream(name, std::ios::binary) << bytes;
        path.setText(QString::fromStdString(name));
        return bytes;
    }
};

TEST_F(FileSenderTest, SendsTheWholeFileInBlocksAndCountsIt) {
    // 1000 bytes make three 256-byte blocks (768 bytes) and a rest of 232.
    const std::string bytes = file(1000);  // three blocks and a rest
    // The checks right after the click show that the whole run, from opening the port to its end,
    // is over when click returns.
    send.click();
    EXPECT_EQ(host.opens, 1) << "the port is opened as the user would";
    EXPECT_EQ(serial.written, bytes);
    EXPECT_EQ(serial.writeSizes, (std::vector<size_t>{256, 256, 256, 232}));
    EXPECT_EQ(sender.sentCount(), 1000);
    EXPECT_EQ(events, (std::vector<std::string>{"began", "ended"}));
    EXPECT_TRUE(send.isEnabled());
    EXPECT_NE(console.text.find(G("发送完毕")), std::string::npos) << console.text;
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FileSenderTest, AFailedWriteIsThePortsFailure) {
    file(600);
    serial.open();
    int writes = 0;
    // The first write turns on the fake's write failure, and exactly one 256-byte block is
    // expected in written, so the failure lands on the following block.
    serial.onWrite = [&] {
        if (++writes == 1) serial.failWrite = true;
    };
    send.click();
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(serial.written.size(), 256u) << "nothing after the failure";
    EXPECT_EQ(events, (std::vector<std::string>{"began", "ended, no site"}));
    // host.failed closed the port, and with the link down the panel is expected to leave Send
    // disabled.
    EXPECT_FALSE(send.isEnabled()) << "the link is down";
    EXPECT_TRUE(links.stopRequested()) << "the run ends with the stop request set";
}

TEST_F(FileSenderTest, StopEndsTheSendBetweenBlocks) {
    file(2000);
    serial.open();
    // Stop is clicked during every write, and only the first block is expected to go out, so the
    // stop is acted on before the second block.
    serial.onWrite = [&] { stop.click(); };
    send.click();
    EXPECT_EQ(serial.written.size(), 256u);
    EXPECT_NE(console.text.find(G("用户中止")), std::string::npos) << console.text;
    EXPECT_TRUE(send.isEnabled());
    EXPECT_EQ(events, (std::vector<std::string>{"began", "ended"}));
}

// Each pause entry is triggered, read back as its text, cleared with an empty setting and then
// applied again from that text.
TEST_F(FileSenderTest, ThePauseIsStoredAsItsMilliseconds) {
    const struct Case {
        QAction* entry;
        const char* stored;
    } cases[] = {{&p0, "0"}, {&p1, "1"}, {&p10, "10"}, {&p50, "50"}, {&p100, "100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        c.entry->trigger();
        EXPECT_EQ(room->pauseSetting(), c.stored);
        int checked = 0;
        // Triggering one entry must leave it as the only checked one of the five.
        for (QAction* a : {&p0, &p1, &p10, &p50, &p100}) checked += a->isChecked();
        EXPECT_EQ(checked, 1);
        room->applyPauseSetting("");
        EXPECT_EQ(room->pauseSetting(), "") << "none checked reads back as none";
        room->applyPauseSetting(c.stored);
        EXPECT_TRUE(c.entry->isChecked());
    }
}

}  // namespace
