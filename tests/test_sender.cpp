// SPDX-License-Identifier: GPL-3.0-or-later
// The sender without a window: requests encoded, written through the link
// and counted.
#include <gtest/gtest.h>

#include "link/links.h"
#include "tests/fakes/fakes.h"
#include "tx/sender.h"

namespace {
// Members are built in declaration order, so the link wraps the fake serial and the sender wraps
// the link. SetUp opens the fake on a port, so every send below has an open line.
struct SenderFixture : ::testing::Test {
    FakeSerialComponent serial;
    Links links{&serial};
    Sender sender{links};
    void SetUp() override {
        serial.setPortName("COM3");
        serial.open();
    }
};
}  // namespace

TEST_F(SenderFixture, RequestsGoOutEncodedAndCounted) {
    const struct Case {
        const char* name;
        std::string text;
        bool hex;
        Sender::Options options;
        std::string wire, code;
    } cases[] = {
        {"hex with Modbus CRC", "01 03 00 00 00 01", true, {false, 1, "1"},
         std::string("\x01\x03\x00\x00\x00\x01\x84\x0A", 8), "\x84\x0A"},
        {"text with CR LF", "A\\x42", false, {true, 0, "1"}, "AB\r\n", ""},
        {"no CR LF in HEX", "41", true, {true, 0, "1"}, "A", ""},
        {"check code from the second byte", "01 02 03", true, {false, 6, "2"}, std::string("\x01\x02\x03\x01", 4),
         "\x01"},
    };
    // The sender's count is never cleared between cases, so it must equal the running sum of wire
    // sizes: 8, 12, 13, then 17.
    int32_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sender::Frame frame = Sender::encode(c.text, c.hex, c.options);
        ASSERT_FALSE(frame.badHex);
        EXPECT_EQ(frame.bytes, c.wire);
        EXPECT_EQ(frame.code, c.code);
        // Cleared so that the comparison sees only this case's bytes.
        serial.written.clear();
        sender.send(frame.bytes);
        EXPECT_EQ(serial.written, c.wire);
        total += static_cast<int32_t>(c.wire.size());
        EXPECT_EQ(sender.sentCount(), total);
    }
}

TEST_F(SenderFixture, BadHexAndFailedWritesSendAndCountNothing) {
    EXPECT_TRUE(Sender::encode("12 G4", true, {}).badHex);
    // Writes fail only from here on. The throwing send must leave both the count and the written
    // bytes untouched.
    serial.failWrite = true;
    EXPECT_ANY_THROW(sender.send("abc"));
    EXPECT_EQ(sender.sentCount(), 0);
    EXPECT_EQ(serial.written, "");
}

TEST_F(SenderFixture, TheCountWrapsInsteadOfOverflowing) {
    // INT32_MAX plus 2 wraps to INT32_MIN + 1 instead of stopping at the maximum.
    sender.count(INT32_MAX);
    sender.count(2);
    EXPECT_EQ(sender.sentCount(), INT32_MIN + 1);
}
