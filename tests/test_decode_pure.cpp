// SPDX-License-Identifier: GPL-3.0-or-later
// Modbus RTU frames described, and found in a stream.
#include <gtest/gtest.h>

#include "decode/modbus.h"

namespace {
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}
// With its CRC, low byte first.
std::string Rtu(std::initializer_list<int> b) {
    std::string s = Bytes(b);
    const uint16_t crc = ModbusCrc(s);
    return s + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
}

TEST(ModbusRtu, EveryFunctionsRequestAndResponseIsOneLine) {
    // The protocol specification's own examples (server 17).
    const struct {
        std::string frame;
        bool sent;
        const char* line;
    } cases[] = {
        {Rtu({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}), true, "addr=17 fn=3 Read Holding Registers start=107 count=3 crc=ok"},
        {Rtu({0x11, 0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0x00, 0x64}), false,
         "addr=17 fn=3 Read Holding Registers bytes=6 values=555,0,100 crc=ok"},
        {Rtu({0x11, 0x01, 0x00, 0x13, 0x00, 0x25}), true, "addr=17 fn=1 Read Coils start=19 count=37 crc=ok"},
        {Rtu({0x11, 0x01, 0x05, 0xCD, 0x6B, 0xB2, 0x0E, 0x1B}), false,
         "addr=17 fn=1 Read Coils bytes=5 values=205,107,178,14,27 crc=ok"},
        {Rtu({0x11, 0x02, 0x00, 0xC4, 0x00, 0x16}), true, "addr=17 fn=2 Read Discrete Inputs start=196 count=22 crc=ok"},
        {Rtu({0x11, 0x02, 0x03, 0xAC, 0xDB, 0x35}), false,
         "addr=17 fn=2 Read Discrete Inputs bytes=3 values=172,219,53 crc=ok"},
        {Rtu({0x11, 0x04, 0x00, 0x08, 0x00, 0x01}), true, "addr=17 fn=4 Read Input Registers start=8 count=1 crc=ok"},
        {Rtu({0x11, 0x04, 0x02, 0x00, 0x0A}), false, "addr=17 fn=4 Read Input Registers bytes=2 values=10 crc=ok"},
        {Rtu({0x11, 0x05, 0x00, 0xAC, 0xFF, 0x00}), true, "addr=17 fn=5 Write Single Coil output=172 value=ON crc=ok"},
        {Rtu({0x11, 0x05, 0x00, 0xAC, 0xFF, 0x00}), false, "addr=17 fn=5 Write Single Coil output=172 value=ON crc=ok"},
        {Rtu({0x11, 0x06, 0x00, 0x01, 0x00, 0x03}), true, "addr=17 fn=6 Write Single Register register=1 value=3 crc=ok"},
        {Rtu({0x11, 0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01}), true,
         "addr=17 fn=15 Write Multiple Coils start=19 count=10 bytes=2 values=205,1 crc=ok"},
        {Rtu({0x11, 0x0F, 0x00, 0x13, 0x00, 0x0A}), false, "addr=17 fn=15 Write Multiple Coils start=19 count=10 crc=ok"},
        {Rtu({0x11, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02}), true,
         "addr=17 fn=16 Write Multiple Registers start=1 count=2 bytes=4 values=10,258 crc=ok"},
        {Rtu({0x11, 0x10, 0x00, 0x01, 0x00, 0x02}), false,
         "addr=17 fn=16 Write Multiple Registers start=1 count=2 crc=ok"},
        {Rtu({0x11, 0x83, 0x02}), false, "addr=17 fn=131 exception=2 Illegal Data Address crc=ok"},
        {Rtu({0x0A, 0x81, 0x0B}), false, "addr=10 fn=129 exception=11 Gateway Target Device Failed to Respond crc=ok"},
        {Rtu({0x01, 0x2B, 0x0E, 0x01, 0x00}), true, "addr=1 fn=43 function 43, 7 bytes crc=ok"},
        {Bytes({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x88}), true,
         "addr=17 fn=3 Read Holding Registers start=107 count=3 crc=BAD (expected 76 87)"},
        {Bytes({0x11, 0x03, 0x00, 0x6B, 0x00}), true, "incomplete 5 bytes"},
        {Bytes({0x11, 0x03, 0x06, 0x02, 0x2B, 0x00}), false, "incomplete 6 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ModbusRtuLine(c.frame, c.sent, true), std::string("Modbus RTU ") + c.line);
    }
    // The words follow the language; the tokens stay.
    EXPECT_EQ(ModbusRtuLine(Rtu({0x11, 0x83, 0x02}), false, false), "Modbus RTU addr=17 fn=131 exception=2 非法数据地址 crc=ok");
    EXPECT_EQ(ModbusRtuLine(Bytes({0x11, 0x03, 0x00}), true, false), "Modbus RTU 不完整 3 字节");
}

TEST(ModbusRtu, FramesAreFoundWhateverTheReadsThatBroughtThem) {
    const std::string request = Rtu({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03});
    const std::string response = Rtu({0x11, 0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0x00, 0x64});
    const std::string both = request + response;
    // Split at every position into two reads with no pause between: the
    // same two frames, once the line falls silent.
    for (size_t cut = 0; cut <= both.size(); ++cut) {
        ModbusRtuSplitter s(ModbusSilentMs(9600));
        std::vector<std::string> frames = s.feed(both.substr(0, cut), 1000);
        for (const std::string& f : s.feed(both.substr(cut), 1001)) frames.push_back(f);
        for (const std::string& f : s.idle(1100)) frames.push_back(f);
        ASSERT_EQ(frames.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(frames[0], request);
        EXPECT_EQ(frames[1], response);
    }
    // A pause of the silent interval ends a frame, whatever its bytes.
    ModbusRtuSplitter s(ModbusSilentMs(9600));
    EXPECT_TRUE(s.feed("\x01\x02", 0).empty());
    const std::vector<std::string> ended = s.feed("\x03", 0 + ModbusSilentMs(9600));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], "\x01\x02");
    EXPECT_TRUE(s.idle(ModbusSilentMs(9600) + 1).empty()) << "not silent yet";
}

TEST(ModbusRtu, TheSilentIntervalFollowsTheRate) {
    EXPECT_EQ(ModbusSilentMs(9600), 5u);     // 4.01 ms
    EXPECT_EQ(ModbusSilentMs(1200), 33u);    // 32.08 ms
    EXPECT_EQ(ModbusSilentMs(115200), 2u);   // at least 1.75 ms
    EXPECT_EQ(ModbusSilentMs(0), 2u);
}

}  // namespace
