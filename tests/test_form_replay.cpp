// SPDX-License-Identifier: GPL-3.0-or-later
// Replaying a recorded session, on the window's fake clock: the test moves
// the time, the replay plays what is due.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "rec/pcapng.h"
#include "rec/replayer.h"
#include "tests/formfixture.h"
#include "tests/support/find.h"
#include "tests/support/waitfor.h"

namespace {
// Tests replay of pcapng recordings against the fake clock. write builds a file with a section
// header, one interface and one packet per Chunk, stamped at a fixed base plus the chunk's offset
// and flagged by direction. writeRaw stores any bytes under the temporary directory. early
// advances the clock and spins the event loop for 60 ms waiting on nothing, so a chunk not yet due
// can be shown to stay unplayed; after advances the clock and waits up to 10 s for a condition.
// SetUp turns on headers with a 200 ms time-out and pins both the tick and the wall time.
struct Replay : FormFixture {
    bool withStartUpStep() const override { return false; }
    QTemporaryDir dir;
    void SetUp() override {
        FormFixture::SetUp();
        Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(true);
        Find<QLineEdit>(*form, "timeoutText")->setText("200");
        fake.clock.tick = 500000;
        fake.clock.time = {9, 5, 3, 0};
    }
    // A recording of chunks at their offsets (ms from the first).
    struct Chunk {
        uint32_t atMs;
        bool inbound;
        std::string bytes;
    };
    QString write(const std::vector<Chunk>& chunks, const std::string& name = "r.pcapng") {
        std::string file = PcapngSection("velto test") + PcapngInterface("COM3", "115200bps,8,1,None,None");
        const uint64_t t0 = 1700000000000000ull;
        // Offsets are in milliseconds and timestamps in microseconds, so a chunk at 320 ms is
        // stamped t0 + 320000.
        for (const Chunk& c : chunks) file += PcapngPacket(0, t0 + c.atMs * 1000ull, c.bytes, c.inbound);
        return writeRaw(file, name);
    }
    QString writeRaw(const std::string& bytes, const std::string& name) {
        const QString path = dir.filePath(QString::fromStdString(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // Moves the window's clock and lets the window run a moment: for what
    // must not happen yet.
    void early(uint32_t ms) {
        fake.clock.advance(ms);
        waitFor([] { return false; }, 60);
    }
    // Moves the window's clock and waits for the replay to catch up.
    bool after(uint32_t ms, const std::function<bool()>& done) {
        fake.clock.advance(ms);
        return waitFor(done, 10000);
    }
};
}  // namespace

TEST_F(Replay, At1xThePacketHeadersAreThoseLiveGave) {
    // Pauses of 20 ms, 300 ms and 2 s around a 200 ms packet time-out.
    const std::vector<Chunk> chunks = {{0, true, "a"}, {20, true, "b"}, {320, true, "c"}, {2320, true, "d"}};
    openPort();
    uint32_t last = 0;
    for (const Chunk& c : chunks) {
        // Live arrivals follow the same offsets as the recording, so the window text of this run
        // is the reference for the replay.
        fake.clock.advance(c.atMs - last);
        last = c.atMs;
        fake.serial.arrive(c.bytes);
    }
    const std::string live = memoText();
    form->receiver().Button1Click();  // cleared: the replay starts from the same place and time
    // The wall time is set back to the live run's start so the headers of both runs read the same.
    fake.clock.advance(5000);
    fake.clock.time = {9, 5, 3, 0};
    fake.serial.close();

    ASSERT_TRUE(form->replayer().play(write(chunks).toStdString()));
    EXPECT_TRUE(Find<QWidget>(*form, "ReplayBar")->isVisible());
    ASSERT_TRUE(waitFor([&] { return form->receiveLog().count() == 1; }, 10000));
    // b is due 20 ms after a, so 19 ms on it must still be held.
    early(19);
    EXPECT_EQ(form->receiveLog().count(), 1) << "not before its time";
    ASSERT_TRUE(after(1, [&] { return form->receiveLog().count() == 2; }));
    ASSERT_TRUE(after(300, [&] { return form->receiveLog().count() == 3; }));
    ASSERT_TRUE(after(2000, [&] { return form->receiveLog().count() == 4; }));
    EXPECT_EQ(memoText(), live);
    EXPECT_FALSE(form->replayer().playing());
    EXPECT_NE(Find<QLabel>(*form, "ReplayFile")->text().indexOf(QString::fromUtf8("回放完毕")), -1);
}

// At index 1 the 500 ms pause becomes 50 ms. The sent chunk is shown as an echo and never reaches
// the port. At index 2, 100 chunks spread over 99 s all play without the clock moving.
TEST_F(Replay, SentChunksAreEchoedAndTheSpeedListCompressesThePauses) {
    Find<QComboBox>(*form, "ReplaySpeed")->setCurrentIndex(1);  // 10x
    ASSERT_TRUE(form->replayer().play(write({{0, false, "AT\r\n"}, {500, true, "OK\r\n"}}).toStdString()));
    ASSERT_TRUE(waitFor([&] { return memoText().find("AT") != std::string::npos; }, 10000));
    EXPECT_NE(memoText().find(G("发→◇AT")), std::string::npos) << memoText();
    EXPECT_EQ(fake.serial.written, "") << "an echo, nothing sent";
    // Four bytes of OK CR LF received; the echoed AT appears in no receive log.
    ASSERT_TRUE(after(50, [&] { return form->receiveLog().count() == 4; })) << "500 ms at 10x";
    EXPECT_EQ(form->receiveLog().rawLog(), "OK\r\n");

    // As fast as possible: everything at once, without the clock moving.
    Find<QComboBox>(*form, "ReplaySpeed")->setCurrentIndex(2);
    std::vector<Chunk> many;
    for (uint32_t i = 0; i < 100; ++i) many.push_back({i * 1000, true, std::string(1000, 'x')});
    form->receiver().Button1Click();
    ASSERT_TRUE(form->replayer().play(write(many, "many.pcapng").toStdString()));
    EXPECT_TRUE(waitFor([&] { return form->receiveLog().count() == 100000; }, 10000));
}

// With ReplayToLink checked, received chunks are written to the port after their recorded pauses,
// recorded sends are skipped, and nothing is shown as received. Stop ends playback, so three, due
// at 5000 ms, never goes out.
TEST_F(Replay, ToThePortTheReceivedChunksGoOutWithTheirPausesAndStopEnds) {
    openPort();
    Find<QCheckBox>(*form, "ReplayToLink")->setChecked(true);
    ASSERT_TRUE(form->replayer().play(
        write({{0, true, "one"}, {5, false, "echo"}, {100, true, "two"}, {5000, true, "three"}}).toStdString()));
    ASSERT_TRUE(waitFor([&] { return fake.serial.written == "one"; }, 10000));
    // two is due 100 ms after one, so 99 ms on it is still held.
    early(99);
    EXPECT_EQ(fake.serial.written, "one") << "the recorded sends stay out, the pause is kept";
    ASSERT_TRUE(after(1, [&] { return fake.serial.written == "onetwo"; }));
    // Six bytes: one plus two.
    EXPECT_EQ(form->sender().sentCount(), 6);
    EXPECT_EQ(form->receiveLog().count(), 0) << "nothing shown as received";
    EXPECT_EQ(memoText().find("echo"), std::string::npos) << "the recorded sends are not shown either";
    Find<QPushButton>(*form, "ReplayStop")->click();
    EXPECT_FALSE(form->replayer().playing());
    fake.clock.advance(5000);
    waitFor([] { return false; }, 50);
    EXPECT_EQ(fake.serial.written, "onetwo");
}

TEST_F(Replay, WhatCannotBePlayedIsRefusedWithAMessage) {
    const std::string good = PcapngSection("x") + PcapngInterface("COM3", "") +
                             PcapngPacket(0, 1000, "abc", true) + PcapngPacket(0, 2000, "def", true);
    // A packet without direction flags: a block written by hand.
    std::string noDirection = PcapngSection("x") + PcapngInterface("COM3", "");
    {
        std::string b = PcapngPacket(0, 1000, "abcd", true);
        // Its options start after the 28 bytes of fields and the 4 data bytes: end them there.
        b[8 + 20 + 4] = b[8 + 20 + 5] = b[8 + 20 + 6] = b[8 + 20 + 7] = '\0';
        noDirection += b;
    }
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"cut", good.substr(0, good.size() - 6), "cut short"},
        {"classic pcap", std::string("\xD4\xC3\xB2\xA1\x02\0\x04\0", 8) + std::string(40, '\0'), "no pcapng file"},
        {"garbage", "this is no recording at all, only words", "no pcapng file"},
        {"only a header", PcapngSection("x"), "no data"},
        {"no direction", noDirection, "no direction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.dialogs.messages.clear();
        // Each bad file makes play return false with exactly one message naming the problem, and
        // playback does not start.
        EXPECT_FALSE(form->replayer().play(writeRaw(c.bytes, c.name).toStdString()));
        ASSERT_EQ(fake.dialogs.messages.size(), 1u);
        EXPECT_NE(fake.dialogs.messages[0].find(c.says), std::string::npos) << fake.dialogs.messages[0];
        EXPECT_FALSE(form->replayer().playing());
    }
    // The menu entry asks for the file.
    fake.dialogs.openAnswers = {writeRaw(good, "good.pcapng")};
    // The path comes from the fake open dialog. def is stamped 1000 µs after abc, so 1 ms of clock
    // brings it in.
    Find<QAction>(*form, "ReplaySession")->trigger();
    ASSERT_TRUE(waitFor([&] { return form->receiveLog().rawLog() == "abc"; }, 10000));
    EXPECT_TRUE(after(1, [&] { return form->receiveLog().rawLog() == "abcdef"; }));
}
