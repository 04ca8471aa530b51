// SPDX-License-Identifier: GPL-3.0-or-later
// Modbus RTU frames described, and found in a stream.
#include <gtest/gtest.h>

#include <random>

#include "decode/modbus.h"

namespace {
// Each value is cut to a char, so callers keep to 0..255.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}
// With its CRC, low byte first.
std::string Rtu(std::initializer_list<int> b) {
    // The CRC is appended low byte first, as the bad-CRC line later prints it, for example "76
    // 87".
    std::string s = Bytes(b);
    const uint16_t crc = ModbusCrc(s);
    return s + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
}

// The sent flag decides which reading is tried first. A sent function 3 frame is a request with
// start and count. A received one is a response with a byte count and 16-bit values, so 02 2B, 00
// 00 and 00 64 give 555, 0 and 100. For functions 15 and 16 the sent frame carries data and the
// received echo carries none.
TEST(ModbusRtu, EveryFunctionsRequestAndResponseIsOneLine) {
    // The standard request and response examples for each function (server 17).
    const struct {
        std::string frame;
        bool sent;
        const char* line;
    } cases[] = {
        {Rtu({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}), true, "addr=17 fn=3 Read Holding Registers start=107 count=3 crc=ok"},
        {Rtu({0x11, 0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0x00, 0x64}), false,
         "addr=17 fn=3 Read Holding Registers bytes=6 values=555,0,100 crc=ok"},
        // Received, yet only a request fits and its CRC holds: the program plays the server.
        {Rtu({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}), false, "addr=17 fn=3 Read Holding Registers start=107 count=3 crc=ok"},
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
    // In these cases exceptions have the function with its high bit set: 0x83 is 131. An unknown
    // function gives its number and the whole length, 5 bytes plus 2 of CRC making 7. A bad CRC
    // names the expected two bytes, and a frame too short for its function gives "incomplete" with
    // its length.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ModbusRtuLine(c.frame, c.sent, true), std::string("Modbus RTU ") + c.line);
    }
    // The words follow the language; the tokens stay.
    EXPECT_EQ(ModbusRtuLine(Rtu({0x11, 0x83, 0x02}), false, false), "Modbus RTU addr=17 fn=131 exception=2 非法数据地址 crc=ok");
    EXPECT_EQ(ModbusRtuLine(Bytes({0x11, 0x03, 0x00}), true, false), "Modbus RTU 不完整 3 字节");
}

// Reads 1 ms apart never make a pause, so the boundary between request and response must come from
// their contents. Cut 0 and the full length give an empty read on one side. The idle call at 1100,
// far past the silent interval, gives up the last frame.
TEST(ModbusRtu, FramesAreFoundWhateverTheReadsThatBroughtThem) {
    const std::string request = Rtu({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03});
    const std::string response = Rtu({0x11, 0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0x00, 0x64});
    const std::string both = request + response;
    // Split at every position into two reads with no pause between: the
    // same two frames, once the line falls silent.
    for (size_t cut = 0; cut <= both.size(); ++cut) {
        // At 9600 the silent interval is 5 ms.
        ModbusRtuSplitter s(ModbusSilentMs(9600));
        std::vector<std::string> frames = s.feed(both.substr(0, cut), 1000);
        for (const std::string& f : s.feed(both.substr(cut), 1001)) frames.push_back(f);
        for (const std::string& f : s.idle(1100)) frames.push_back(f);
        ASSERT_EQ(frames.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(frames[0], request);
        EXPECT_EQ(frames[1], response);
    }
}

// Each step feeds bytes or, for empty bytes, reports quiet until its tick, and its expected frames
// are upper-case hex joined by '|'. In these cases a pause of the silent interval ends the
// buffered bytes unless they begin a frame that their function says is still short. That frame is
// held for kHoldMs, and bytes that complete it end it at once. A lone byte, too short for any
// frame, waits out the hold. Quiet of exactly the silent interval ends a frame, and one
// millisecond less does not.
TEST(ModbusRtu, APauseEndsAFrameUnlessItsFunctionWantsMoreAndWhatFollowsCompletesIt) {
    const uint32_t silent = ModbusSilentMs(9600);  // 5 ms
    const uint32_t hold = ModbusRtuSplitter::kHoldMs;
    const std::string request = Rtu({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03});
    const std::string exception = Rtu({0x11, 0x83, 0x02});
    // Bytes at a tick ("" with a tick: the line quiet until then), and the
    // frames given at each step, joined by '|'.
    struct Step {
        std::string bytes;
        uint32_t tick;
        std::string frames;
    };
    const auto hex = [](const std::string& f) {
        std::string h;
        char b[4];
        // snprintf writes two digits and a terminator into b, which has room for four.
        for (unsigned char c : f) std::snprintf(b, sizeof b, "%02X", c), h += b;
        return h;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"no function wants more: the pause ends it",
         {{"\x01\x41", 0, ""}, {"\x03", silent, "0141"}, {"", 2 * silent, ""}, {"", 2 * silent + hold, "03"}}},
        {"a whole frame ends at the pause, not held",
         {{request, 0, ""}, {"", silent - 1, ""}, {"", silent, hex(request)}}},
        {"read apart: a pause inside the request, what follows completes it",
         {{request.substr(0, 3), 0, ""}, {request.substr(3), silent + 3, hex(request)}}},
        {"the pause was the end after all: what follows is a frame of its own",
         {{"\x11\x03\x06", 0, ""}, {request, 20, "110306"}, {"", 20 + silent, hex(request)}}},
        {"an exception after an unfinished frame waits for the hold",
         {{"\x11\x03\x06", 0, ""}, {exception, 20, ""}, {"", 20 + silent, ""},
          {"", 20 + hold, "110306|" + hex(exception)}}},
        {"an unfinished frame alone ends after the hold",
         {{"\x11\x03", 0, ""}, {"", silent, ""}, {"", hold - 1, ""}, {"", hold, "1103"}}},
        {"all the bytes as one frame win over a shorter reading whose CRC holds by chance",
         {{std::string("\x30\x03\x04\x37\x9B\x84\x9A\x46\x00", 9), 0, ""}, {"", silent, "300304379B849A4600"}}},
        {"a second pause ends the first part",
         {{"\x11\x03", 0, ""}, {std::string(1, '\0'), 10, ""}, {request, 20, "1103|00"}, {"", 20 + silent, hex(request)}}},
    };
    for (const auto& c : cases) {
        ModbusRtuSplitter s(silent);
        for (const Step& step : c.steps) {
            // An empty step means quiet until its tick, passed to idle instead of feed.
            const std::vector<std::string> got = step.bytes.empty() ? s.idle(step.tick) : s.feed(step.bytes, step.tick);
            std::string joined;
            for (const std::string& f : got) joined += (joined.empty() ? "" : "|") + hex(f);
            EXPECT_EQ(joined, step.frames) << c.name << ", at " << step.tick;
        }
        // After each case nothing may stay buffered in the splitter.
        EXPECT_FALSE(s.pending()) << c.name;
    }
}

// Each random frame is cut at 1..size-1, so both reads are non-empty. The gap between them is
// silent plus 0 to kHoldMs-silent-2, which is at least the silent interval and always below
// kHoldMs. A further silent interval comes before idle. found must equal sent exactly, in count
// and order.
TEST(ModbusRtu, FramesReadApartByALateReaderAreFoundWhole) {
    // Frames of several functions, each read in two parts with a delay
    // between them longer than the silent interval (a busy reader), and a
    // pause of the silent interval between frames: every frame whole.
    const uint32_t silent = ModbusSilentMs(115200);
    // A fixed seed, so every run cuts the same frames at the same points.
    std::mt19937 r(3);
    const auto frame = [&r] {
        // Addresses run from 1 to 247.
        std::string f(1, static_cast<char>(1 + r() % 247));
        const int kind = static_cast<int>(r() % 4);
        const auto bytes = [&](size_t n) {
            for (size_t i = 0; i < n; ++i) f += static_cast<char>(r() & 0xFF);
        };
        // Kind 0 is a function 3 request: four data bytes, then the CRC.
        if (kind == 0) f += '\x03', bytes(4);
        else if (kind == 1) {
            // Kind 1 is a function 3 response of n registers. At most 125 keeps its byte count 2n
            // within one byte: 250.
            const size_t n = 1 + r() % 125;
            f += '\x03';
            f += static_cast<char>(2 * n);
            bytes(2 * n);
        } else if (kind == 2) {
            // Kind 2 is a function 16 request. The count's high byte is 0 and the byte count is
            // 2n, at most 246.
            const size_t n = 1 + r() % 123;
            f += '\x10';
            bytes(2);
            f += '\0';
            f += static_cast<char>(n);
            f += static_cast<char>(2 * n);
            bytes(2 * n);
        } else {
            // Kind 3 is an exception for functions 1 to 6, with codes 1 to 4.
            f += static_cast<char>(0x80 | (1 + r() % 6));
            f += static_cast<char>(1 + r() % 4);
        }
        const uint16_t crc = ModbusCrc(f);
        return f + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
    };
    ModbusRtuSplitter s(silent);
    std::vector<std::string> sent, found;
    uint32_t t = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string f = frame();
        sent.push_back(f);
        const size_t cut = 1 + r() % (f.size() - 1);
        for (const std::string& got : s.feed(f.substr(0, cut), t)) found.push_back(got);
        // Adding silent to a remainder below kHoldMs-silent-1 keeps this delay in
        // silent..kHoldMs-2.
        t += silent + r() % (ModbusRtuSplitter::kHoldMs - silent - 1);
        for (const std::string& got : s.feed(f.substr(cut), t)) found.push_back(got);
        t += silent;
        for (const std::string& got : s.idle(t)) found.push_back(got);
    }
    EXPECT_EQ(found, sent);
}

// The times in the comments are rounded up to whole milliseconds, so 4.01 becomes 5. Fast rates
// and a zero rate give the 2 ms floor.
TEST(ModbusRtu, TheSilentIntervalFollowsTheRate) {
    EXPECT_EQ(ModbusSilentMs(9600), 5u);     // 4.01 ms
    EXPECT_EQ(ModbusSilentMs(1200), 33u);    // 32.08 ms
    EXPECT_EQ(ModbusSilentMs(115200), 2u);   // at least 1.75 ms
    EXPECT_EQ(ModbusSilentMs(0), 2u);
}

}  // namespace

#include <random>

#include "decode/framing.h"
#include "tx/checkcode.h"

namespace {

// In these cases hex digits of either case are accepted. The LRC is the byte sum negated:
// 11+03+00+6B+00+03 = 82 hex, and -82 hex is 7E. For the exception, 11+83+02 = 96 hex, giving 6A.
// An odd digit count or a non-hex digit gives "incomplete" with the length of the whole text, CR
// LF included.
TEST(ModbusAscii, FramesAreDescribedAsTheirRtuCounterpartsWithTheLrc) {
    const struct {
        std::string frame;
        bool sent;
        const char* line;
    } cases[] = {
        {":1103006B00037E\r\n", true, "Modbus ASCII addr=17 fn=3 Read Holding Registers start=107 count=3 lrc=ok"},
        {":1103006b00037e\r\n", true, "Modbus ASCII addr=17 fn=3 Read Holding Registers start=107 count=3 lrc=ok"},
        {":1103006B00037F\r\n", true,
         "Modbus ASCII addr=17 fn=3 Read Holding Registers start=107 count=3 lrc=BAD (expected 7E)"},
        {":1183026A\r\n", false, "Modbus ASCII addr=17 fn=131 exception=2 Illegal Data Address lrc=ok"},
        {":11030\r\n", true, "Modbus ASCII incomplete 8 bytes"},
        {":11ZZ006B00037E\r\n", true, "Modbus ASCII incomplete 17 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(ModbusAsciiLine(c.frame, c.sent, true), c.line) << c.frame;
    EXPECT_EQ(ModbusLrc(std::string("\x11\x03\x00\x6B\x00\x03", 6)), 0x7E);
}

// These texts read back exactly as written, while names parse in any case. Each refused text must
// give a reason. A Length rule needs five fields with a byte size such as 1, 2 or 4 and an order
// of BE or LE. A check rule needs a name and a starting position of at least 1, except None, which
// takes no position.
TEST(Framing, StoredFormsReadBackAndBadOnesAreRefused) {
    for (const char* text : {"Gap", "COBS", "SLIP", "Delimiter,0D 0A", "Length,2,1,BE,4", "Length,0,4,LE,-2"}) {
        FramingRule r;
        std::string why;
        ASSERT_TRUE(ParseFraming(text, r, why)) << text << ": " << why;
        EXPECT_EQ(FramingText(r), text);
    }
    FramingRule r;
    std::string why;
    EXPECT_TRUE(ParseFraming("slip", r, why));
    for (const char* bad : {"", "Delimiter", "Delimiter,", "Delimiter,0G", "Length,2,3,BE,0", "Length,2,1,XE,0",
                            "Length,-1,1,BE,0", "Length,1,1,BE", "Frames", "COBS,1"}) {
        EXPECT_FALSE(ParseFraming(bad, r, why)) << bad;
        EXPECT_FALSE(why.empty());
    }
    for (const char* text : {"None", "ModbusCRC16,1", "CCITT-CRC16,3", "CRC32,1", "0-ADD,2", "ADD,1", "XOR,5"}) {
        FrameCheckRule c;
        ASSERT_TRUE(ParseFrameCheck(text, c, why)) << text;
        EXPECT_EQ(FrameCheckText(c), text);
    }
    FrameCheckRule c;
    for (const char* bad : {"", "CRC8,1", "XOR", "XOR,0", "XOR,x", "None,1"}) EXPECT_FALSE(ParseFrameCheck(bad, c, why)) << bad;
}

// The body has 5 bytes, so first positions 6 and 99 lie past its end. Flipping the lowest bit of
// the last byte must change any of the six codes. A one-byte frame is shorter than a kind 3 code
// and is reported BAD.
TEST(Framing, EachCheckCodeAtItsFrameEndAndAtItsBoundaries) {
    const std::string body = "\x01\x02\x03\x04\x05";
    for (int kind = 1; kind <= 6; ++kind) {
        for (int first : {1, 3, 5, 6, 99}) {
            SCOPED_TRACE(std::to_string(kind) + " from " + std::to_string(first));
            const FrameCheckRule rule{kind, first};
            // Made as the send side makes it: from FIRST (past the end: the last byte).
            const std::string frame = body + ComputeCheckCode(body, kind, std::to_string(first));
            EXPECT_EQ(FrameCheckResult(frame, rule), "ok");
            std::string broken = frame;
            broken[broken.size() - 1] = static_cast<char>(broken.back() ^ 0x01);
            EXPECT_EQ(FrameCheckResult(broken, rule), "BAD");
        }
    }
    // With the default rule there is nothing to check, so the result is "none".
    EXPECT_EQ(FrameCheckResult("abc", FrameCheckRule{}), "none");
    EXPECT_EQ(FrameCheckResult("a", FrameCheckRule{3, 1}), "BAD") << "shorter than its code";
}

// Each stream is split at every position into two reads at the same tick, and every frame must
// come out the same and not marked bad. The Length cases show frame length = offset + field size +
// field value + the last number: 1+1+2+1 = 5 for AA 02 x y 55, and 0+2+3+0 = 5 for 03 00 abc.
TEST(Framing, EveryFramingFindsTheSameFramesWhereverTheReadsAreCut) {
    const struct {
        const char* rule;
        std::string stream;
        std::vector<std::string> frames;
    } cases[] = {
        {"Delimiter,0D 0A", "OK\r\nERR\r\n", {"OK\r\n", "ERR\r\n"}},
        {"Delimiter,0A", "a\nb\n", {"a\n", "b\n"}},
        {"Length,1,1,BE,1", std::string("\xAA\x02xy\x55\xAA\x00\x55", 8), {std::string("\xAA\x02xy\x55", 5), std::string("\xAA\x00\x55", 3)}},
        {"Length,0,2,LE,0", std::string("\x03\x00" "abc" "\x01\x00" "z", 8), {std::string("\x03\x00" "abc", 5), std::string("\x01\x00" "z", 3)}},
        {"COBS", CobsEncode(std::string("a\0b", 3)) + '\0' + CobsEncode("") + '\0', {std::string("a\0b", 3), ""}},
        {"SLIP", "\xC0" + SlipEncode("x\xC0y\xDB") + "\xC0" + SlipEncode("z") + "\xC0", {"x\xC0y\xDB", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        FramingRule rule;
        std::string why;
        ASSERT_TRUE(ParseFraming(c.rule, rule, why));
        for (size_t cut = 0; cut <= c.stream.size(); ++cut) {
            // The 20 is the by-pause time-out, which these rules do not reach because every read
            // comes at tick 0.
            Framer f(rule, 20);
            std::vector<Framer::Frame> got = f.feed(c.stream.substr(0, cut), 0);
            for (auto& x : f.feed(c.stream.substr(cut), 0)) got.push_back(x);
            ASSERT_EQ(got.size(), c.frames.size()) << "cut at " << cut;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].bytes, c.frames[i]) << "cut at " << cut;
                EXPECT_FALSE(got[i].bad);
            }
        }
    }
    // By pause: a frame ends when the line was quiet longer than the time-out.
    FramingRule gap;
    Framer g(gap, 20);
    EXPECT_TRUE(g.feed("ab", 0).empty());
    // "d" comes 21 ms after "c", past the 20 ms time-out, so "abc" ends. Later, 62 is 21 ms after
    // "d", so it ends too.
    EXPECT_TRUE(g.feed("c", 20).empty()) << "exactly the time-out keeps the frame";
    const auto ended = g.feed("d", 41);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].bytes, "abc");
    EXPECT_EQ(g.idle(62).at(0).bytes, "d");
}

// A quarter of the bytes are 0x00 or 0xC0, the bytes the two encodings must hide. Lengths run from
// 0 to 599.
TEST(Framing, RandomFramesRoundTripThroughCobsAndSlip) {
    std::mt19937 rng(7);
    for (int i = 0; i < 256; ++i) {
        std::string data(rng() % 600, '\0');
        for (char& c : data) c = static_cast<char>(rng() % 4 == 0 ? (rng() % 2 ? 0x00 : 0xC0) : rng() & 0xFF);
        std::string back;
        ASSERT_TRUE(CobsDecode(CobsEncode(data), back));
        ASSERT_EQ(back, data) << "COBS " << i;
        // Encoded COBS has no zero byte and encoded SLIP has no 0xC0, so each can be cut by that
        // byte.
        EXPECT_EQ(CobsEncode(data).find('\0'), std::string::npos);
        ASSERT_TRUE(SlipDecode(SlipEncode(data), back));
        ASSERT_EQ(back, data) << "SLIP " << i;
        EXPECT_EQ(SlipEncode(data).find('\xC0'), std::string::npos);
    }
    // A run of 254 bytes and more without a zero takes COBS's longest block.
    for (size_t n : {253u, 254u, 255u, 600u}) {
        std::string data(n, 'x');
        std::string back;
        ASSERT_TRUE(CobsDecode(CobsEncode(data), back));
        EXPECT_EQ(back, data) << n;
    }
    std::string out;
    // A SLIP escape byte at the end, or followed by a byte that is no escape code, fails. A COBS
    // code of 5 promises four bytes but only two follow.
    EXPECT_FALSE(SlipDecode("a\xDB", out));
    EXPECT_FALSE(SlipDecode("a\xDBx", out));
    EXPECT_FALSE(CobsDecode(std::string("\x05" "ab", 3), out));
}

}  // namespace

#include <map>

#include "decode/decodesettings.h"

namespace {

// Keys missing from the map read as an empty string.
DecodeSettings Read(const std::map<std::string, std::string>& stored, std::vector<std::string>& problems) {
    return ReadDecodeSettings(
        [&stored](const std::string& key) {
            const auto it = stored.find(key);
            return it == stored.end() ? std::string() : it->second;
        },
        problems);
}

// With no keys, decoding is off and no problem is reported. The good map must come back as exactly
// the same four keys and values.
TEST(DecodeSettingsStored, ReadBackAsWrittenAndBadValuesTurnDecodingOff) {
    std::vector<std::string> problems;
    const DecodeSettings none = Read({}, problems);
    EXPECT_EQ(none.mode, DecodeSettings::Off) << "off by default";
    EXPECT_FALSE(none.on);
    EXPECT_TRUE(problems.empty());

    const std::map<std::string, std::string> good = {
        {"Decode", "Frames"}, {"Framing", "Length,2,1,BE,4"}, {"FrameCheck", "XOR,2"}, {"DecodeOn", "Y"}};
    const DecodeSettings s = Read(good, problems);
    ASSERT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(s.mode, DecodeSettings::Frames);
    EXPECT_TRUE(s.on);
    std::map<std::string, std::string> back;
    for (const auto& [k, v] : DecodeSettingsValues(s)) back[k] = v;
    EXPECT_EQ(back, good);

    const struct {
        std::map<std::string, std::string> stored;
        const char* named;
    } bad[] = {
        {{{"Decode", "Modbus"}, {"DecodeOn", "Y"}}, "Decode=Modbus"},
        {{{"Decode", "Frames"}, {"Framing", "Length,1"}, {"DecodeOn", "Y"}}, "Framing=Length,1"},
        {{{"Decode", "ModbusRTU"}, {"FrameCheck", "CRC8,1"}, {"DecodeOn", "Y"}}, "FrameCheck=CRC8,1"},
        {{{"Decode", "ModbusRTU"}, {"DecodeOn", "yes"}}, "DecodeOn=yes"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.named);
        problems.clear();
        // Each bad map gives exactly one problem that begins with its "Key=value", and decoding is
        // switched fully off even when the other keys are valid.
        const DecodeSettings r = Read(b.stored, problems);
        ASSERT_EQ(problems.size(), 1u);
        // rfind from position 0 returning 0 is a prefix test.
        EXPECT_EQ(problems[0].rfind(b.named, 0), 0u) << problems[0];
        EXPECT_EQ(r.mode, DecodeSettings::Off);
        EXPECT_FALSE(r.on);
    }
}

}  // namespace

#include "decode/framedecoder.h"

namespace {

// What the decoder is given, in order: a read, a sent chunk, or quiet.
struct Step {
    // For 'i' the bytes are ignored and only the tick counts.
    char what;  // 'r' received, 's' sent, 'i' the line quiet until tick
    std::string bytes;
    uint32_t tick;
};

// Only the line texts are kept, in the order the decoder gives them.
std::vector<std::string> Feed(FrameDecoder& d, const std::vector<Step>& steps, bool english = true) {
    std::vector<std::string> lines;
    for (const Step& s : steps) {
        const std::vector<FrameDecoder::Line> got = s.what == 'r'   ? d.received(s.bytes, s.tick, english)
                                                    : s.what == 's' ? d.sent(s.bytes, s.tick, english)
                                                                    : d.idle(s.tick, english);
        for (const FrameDecoder::Line& l : got) lines.push_back(l.text);
    }
    return lines;
}

// at() throws on a missing key, so all four keys are always given and settings come through the
// same reading as stored ones.
DecodeSettings Mode(const char* decode, const char* framing = "Gap", const char* check = "None") {
    std::vector<std::string> problems;
    const std::map<std::string, std::string> stored = {
        {"Decode", decode}, {"Framing", framing}, {"FrameCheck", check}, {"DecodeOn", "Y"}};
    DecodeSettings s = ReadDecodeSettings([&](const std::string& k) { return stored.at(k); }, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    return s;
}

// A frame's right CRC as a bad CRC's line gives it.
std::string Expected(const std::string& frame) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", static_cast<uint8_t>(frame[frame.size() - 2]),
                  static_cast<uint8_t>(frame.back()));
    return text;
}

// The frame is ':', then the ADU and its LRC as upper-case hex pairs, then CR LF.
std::string Ascii(const std::string& adu) {
    std::string out = ":";
    char pair[3];
    for (unsigned char b : adu + static_cast<char>(ModbusLrc(adu))) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        out += pair;
    }
    return out + "\r\n";
}

// In these cases a response's time runs from the request to the read that completes it: 111-100 =
// 11 ms for the split response. A bad CRC, another address or junk before ':' answers nothing. A
// program acting as server is timed from the received request to its sent response: 64-50 = 14 ms.
// Under XOR,1 the bytes 01 02 03 pass because 01^02 = 03, while the read 01 02 fails. That read
// ends at 26, not 25, because quiet of exactly 20 keeps it open.
TEST(FrameDecoder, LinesCountsAndResponseTimesEachWay) {
    const std::string request = Rtu({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03});
    const std::string response = Rtu({0x11, 0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0x00, 0x64});
    const std::string exception = Rtu({0x11, 0x83, 0x02});
    std::string broken = response;
    broken.back() = static_cast<char>(broken.back() ^ 1);
    const std::string kRequestLine = "Modbus RTU addr=17 fn=3 Read Holding Registers start=107 count=3 crc=ok";
    const std::string kResponseLine =
        "Modbus RTU addr=17 fn=3 Read Holding Registers bytes=6 values=555,0,100 crc=ok";
    const struct {
        const char* name;
        DecodeSettings settings;
        std::vector<Step> steps;
        std::vector<std::string> lines;
        uint64_t good, bad;
    } cases[] = {
        {"master: the response in two reads, ended by the pause, timed from the request",
         Mode("ModbusRTU"),
         {{'s', request, 100}, {'r', response.substr(0, 4), 110}, {'r', response.substr(4), 111}, {'i', "", 113}},
         {kRequestLine, kResponseLine + " time=11ms"}, 2, 0},
        {"the pause shows at the next read when no quiet was seen",
         Mode("ModbusRTU"),
         {{'s', request, 100}, {'r', response, 105}, {'r', "\x01", 300}, {'i', "", 302}, {'i', "", 400}},
         {kRequestLine, kResponseLine + " time=5ms", "Modbus RTU incomplete 1 bytes"}, 2, 1},
        {"an exception answers the request",
         Mode("ModbusRTU"),
         {{'s', request, 0}, {'r', exception, 7}, {'i', "", 20}},
         {kRequestLine, "Modbus RTU addr=17 fn=131 exception=2 Illegal Data Address crc=ok time=7ms"}, 2, 0},
        {"a bad CRC is counted bad and answers nothing",
         Mode("ModbusRTU"),
         {{'s', request, 0}, {'r', broken, 7}, {'i', "", 20}, {'r', response, 30}, {'i', "", 40}},
         {kRequestLine, kResponseLine.substr(0, kResponseLine.size() - 2) + "BAD (expected " + Expected(response) + ")",
          kResponseLine + " time=30ms"},
         2, 1},
        {"another server's frame is no response",
         Mode("ModbusRTU"),
         {{'s', request, 0}, {'r', Rtu({0x12, 0x06, 0x00, 0x01, 0x00, 0x03}), 9}, {'i', "", 20}},
         {kRequestLine, "Modbus RTU addr=18 fn=6 Write Single Register register=1 value=3 crc=ok"}, 2, 0},
        {"the program as server: a received request, the response it sends",
         Mode("ModbusRTU"),
         {{'r', request, 50}, {'i', "", 60}, {'s', response, 64}},
         {kRequestLine, kResponseLine + " time=14ms"}, 2, 0},
        {"two frames in one read without a pause: two lines",
         Mode("ModbusRTU"),
         {{'r', response + response + "\x11", 0}, {'i', "", 10}, {'i', "", 60}},
         {kResponseLine, kResponseLine, "Modbus RTU incomplete 1 bytes"}, 2, 1},
        {"ASCII: the request sent, the answer read, the LRC kept",
         Mode("ModbusASCII"),
         {{'s', Ascii(request.substr(0, 6)), 0}, {'r', "junk" + Ascii(response.substr(0, 9)).substr(0, 9), 3},
          {'r', Ascii(response.substr(0, 9)).substr(9), 21}},
         {"Modbus ASCII addr=17 fn=3 Read Holding Registers start=107 count=3 lrc=ok",
          "Modbus ASCII addr=17 fn=3 Read Holding Registers bytes=6 values=555,0,100 lrc=ok time=21ms"},
         2, 0},
        {"frames by delimiter with a CRC at the end",
         Mode("Frames", "Delimiter,0D 0A", "ModbusCRC16,1"),
         {{'r', Rtu({0x41, 0x42}).substr(0, 3), 0}, {'r', Rtu({0x41, 0x42}).substr(3) + "\r\nAB\x01\x02\r\n", 1}},
         {"frame 6 bytes check=ok", "frame 6 bytes check=BAD"}, 1, 1},
        {"COBS: a whole frame and a broken one",
         Mode("Frames", "COBS"),
         {{'r', CobsEncode(std::string("a\0b", 3)) + std::string("\0\x05" "xy\0", 5), 0}},
         {"frame 3 bytes check=none", "frame 3 bytes framing=BAD"}, 1, 1},
        {"by pause: a sent chunk is a frame; a read waits for the pause",
         Mode("Frames", "Gap", "XOR,1"),
         {{'s', "\x01\x02\x03", 0}, {'r', "\x01\x02", 5}, {'i', "", 25}, {'i', "", 26}},
         {"frame 3 bytes check=ok", "frame 2 bytes check=BAD"}, 1, 1},
    };
    for (const auto& c : cases) {
        // The decoder must be waiting on nothing once each case's steps are done.
        FrameDecoder d(c.settings, 2, 20);
        EXPECT_EQ(Feed(d, c.steps), c.lines) << c.name;
        EXPECT_EQ(d.goodCount(), c.good) << c.name;
        EXPECT_EQ(d.badCount(), c.bad) << c.name;
        EXPECT_FALSE(d.waiting()) << c.name;
    }
}

TEST(FrameDecoder, WordsFollowTheLanguageAndTheTokensStay) {
    FrameDecoder d(Mode("Frames", "Delimiter,0A"), 2, 20);
    // With English off, the words around the count change while check=none stays.
    EXPECT_EQ(Feed(d, {{'r', "ab\n", 0}}, false), std::vector<std::string>{"帧 3 字节 check=none"});
}

// 100 reads of 100 bytes, 1 ms apart, never fall quiet. The 10000 bytes must come out as
// 10000/kMaxFrame lines, each counted bad, rather than growing without end.
TEST(FrameDecoder, AStreamWithoutPausesIsHeldInBoundedPieces) {
    // Bytes that are no frame and never pause: cut at the longest frame,
    // not held until the line falls quiet.
    FrameDecoder d(Mode("ModbusRTU"), 2, 20);
    size_t lines = 0;
    for (uint32_t t = 0; t < 100; ++t) lines += d.received(std::string(100, '\x55'), t, true).size();
    EXPECT_EQ(lines, 10000u / ModbusRtuSplitter::kMaxFrame);
    EXPECT_EQ(d.badCount(), lines);
}

}  // namespace
