// SPDX-License-Identifier: GPL-3.0-or-later
// Send encoding, echo and check codes: pure functions.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <set>

#include "base/gbk.h"
#include "tx/checkcode.h"
#include "tx/filesend.h"
#include "tx/multiloop.h"
#include "tx/sendencoder.h"

namespace {
// Builds a byte string from ints, so frames with NUL or high bytes can be written as lists.
std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}
}  // namespace

// Digits are read in either case, and any non-hex character counts as 0: 'G','1' gives 0x01, and
// '9','!' gives 0x90.
TEST(HexPairToByte, DigitsCaseAndJunk) {
    struct Case {
        char h, l;
        int value;
    };
    const Case cases[] = {{'0', '0', 0x00}, {'1', '2', 0x12}, {'f', 'F', 0xFF}, {'a', '5', 0xA5},
                          {'G', '1', 0x01}, {'z', 'z', 0x00}, {'9', '!', 0x90}};
    for (const Case& c : cases) EXPECT_EQ(HexPairToByte(c.h, c.l), c.value) << c.h << c.l;
}

// Only hex digits, space, CR and LF are allowed. Tab, the x of "0x" and high bytes are refused,
// and empty or all-space text passes.
TEST(IsValidHexText, AllowedBytes) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},        {"12 FF 00 30", true}, {"ab\r\ncd", true}, {"   ", true},
        {"12 3G", false},  {"12\tFF", false},     {"\xB0\xA1", false}, {"0x12", false},
        // Each edge of the three digit ranges, and the bytes just outside.
        {"0", true},       {"9", true},           {"/", false},          {":", false},
        {"A", true},       {"F", true},           {"@", false},          {"G", false},
        {"a", true},       {"f", true},           {"`", false},          {"g", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(IsValidHexText(text), ok) << text;
}

// Separators are dropped before digits are paired, so "1 2 F F" is 12 FF. An odd last digit is
// discarded: "123" gives only 0x12.
TEST(ParseHexText, SeparatorsAnywhereLoneDigitDropped) {
    const std::pair<std::string, std::string> cases[] = {
        {"12FF", bytes({0x12, 0xFF})},       {"12 FF", bytes({0x12, 0xFF})},
        {"1 2 F F", bytes({0x12, 0xFF})},    {"12\r\nFF", bytes({0x12, 0xFF})},
        {"1 2", bytes({0x12})},              {"123", bytes({0x12})},
        {"   ", ""},                         {"", ""},
        {"12 FF 00 30", bytes({0x12, 0xFF, 0x00, 0x30})},
    };
    for (const auto& [text, frame] : cases) EXPECT_EQ(ParseHexText(text), frame) << text;
}

// \x takes exactly two digits, and bad digits give 0 as in HexPairToByte. An incomplete \x at the
// end is dropped. An unknown escape and a lone trailing backslash are kept as written. "\\\\n"
// becomes a backslash followed by n, not a newline.
TEST(DecodeEscapes, EveryRowOfTheTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"\\0", bytes({0x00})},        {"\\\\", "\\"},                {"\\a", "\x07"},
        {"\\b", "\x08"},               {"\\f", "\x0C"},               {"\\n", "\n"},
        {"\\r", "\r"},                 {"\\t", "\t"},                 {"\\v", "\x0B"},
        {"\\x41", "A"},                {"\\xff", "\xFF"},             {"\\xZZ", bytes({0x00})},
        {"\\q", "\\q"},                {"\\N", "\\N"},                {"\\", "\\"},
        {"ab\\x4", "ab"},              {"ab\\x", "ab"},               {"A\\x41\\n", "AA\n"},
        {"plain", "plain"},            {"\xB0\\n", "\xB0\n"},         {"\\\\n", "\\n"},
    };
    for (const auto& [text, out] : cases) EXPECT_EQ(DecodeEscapes(text), out) << text;
}

TEST(FormatSendEcho, TextAndHexDisplay) {
    // The time prints as [HH:MM:SS.mmm] with zero padding, so 9, 30, 38, 94 becomes 09:30:38.094.
    const std::string head = "\r\n[09:30:38.094]\xB7\xA2\xA1\xFA\xA1\xF3";
    EXPECT_EQ(FormatSendEcho("help", false, 9, 30, 38, 94, false), head + "help\xA1\xF5");
    // Hex display writes each byte as two uppercase digits followed by a space, including after
    // the last byte.
    EXPECT_EQ(FormatSendEcho("help", true, 9, 30, 38, 94, false), head + "68 65 6C 70 \xA1\xF5");
    // The last flag selects the OUT heading. In text display, NUL is shown as \0 while CR and LF
    // pass through.
    EXPECT_EQ(FormatSendEcho(std::string("a\0\r\n", 4), false, 9, 30, 38, 94, true),
              "\r\n[09:30:38.094]OUT\xA1\xFA\xA1\xF3" "a\\0\r\n\xA1\xF5");
}

// "123456789" has well-known check values. Modbus CRC 0x4B37 and CRC-32 0xCBF43926 are emitted low
// byte first, and XMODEM 0x31C3 high byte first. The byte sum is 0x1DD, so add gives 0xDD and
// 0-add gives 0x100-0xDD = 0x23. XOR of 0x31 through 0x39 is 0x31. Kinds outside the catalogue,
// such as 7 and -1, give no code.
TEST(ComputeCheckCode, CatalogueValuesFor123456789) {
    const std::pair<int, std::string> cases[] = {
        {CheckNone, ""},
        {CheckModbusCrc16, bytes({0x37, 0x4B})},
        {CheckXmodemCrc16, bytes({0xC3, 0x31})},
        {CheckCrc32, bytes({0x26, 0x39, 0xF4, 0xCB})},
        {CheckZeroAdd, bytes({0x23})},
        {CheckAdd, bytes({0xDD})},
        {CheckXor, bytes({0x31})},
        {7, ""},
        {-1, ""},
    };
    for (const auto& [kind, code] : cases) EXPECT_EQ(ComputeCheckCode("123456789", kind, "1"), code) << kind;
}

TEST(ComputeCheckCode, CoveredRange) {
    const std::string modbus = bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(ComputeCheckCode(modbus, CheckModbusCrc16, "1"), bytes({0x84, 0x0A}));
    // The third argument is a 1-based start position, so "2" checks the frame without its first
    // byte.
    EXPECT_EQ(ComputeCheckCode(modbus, CheckModbusCrc16, "2"),
              ComputeCheckCode(modbus.substr(1), CheckModbusCrc16, "1"));
    const std::string f = bytes({0x12, 0xFF, 0x00, 0x30});
    // The full sum is 0x12+0xFF+0x00+0x30 = 0x141, which gives 0x41. It is used when the start is
    // 0, negative, non-numeric or empty. Starts from 3 to 9 all give 0x30, so a start past the end
    // is pulled back to the last byte.
    const std::pair<std::string, int> starts[] = {{"5", 0x30}, {"9", 0x30}, {"4", 0x30}, {"0", 0x41},
                                                  {"-3", 0x41}, {"x", 0x41}, {"", 0x41},  {"3", 0x30}};
    for (const auto& [start, sum] : starts)
        EXPECT_EQ(ComputeCheckCode(f, CheckAdd, start), bytes({sum})) << start;
    // 0x41 ^ 0x0D ^ 0x0A = 0x46.
    EXPECT_EQ(ComputeCheckCode("A\r\n", CheckXor, "1"), bytes({0x46}));
}

// With no bytes, each check is just its initial value after any final XOR, and the CRCs keep their
// byte order.
TEST(ComputeCheckCode, EmptyFrameGivesTheInitialValue) {
    const std::pair<int, std::string> cases[] = {
        {CheckModbusCrc16, bytes({0xFF, 0xFF})}, {CheckXmodemCrc16, bytes({0x00, 0x00})},
        {CheckCrc32, bytes({0, 0, 0, 0})},       {CheckZeroAdd, bytes({0})},
        {CheckAdd, bytes({0})},                  {CheckXor, bytes({0})},
    };
    for (const auto& [kind, code] : cases) EXPECT_EQ(ComputeCheckCode("", kind, "1"), code) << kind;
}

TEST(ComputeCheckCode, Crc32AgreesWithZlib) {
    // A fixed seed makes the 300 random frames, of 0 to 1999 bytes, the same on every run.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        std::string frame(rng() % 2000, '\0');
        for (char& c : frame) c = static_cast<char>(rng());
        const uint32_t want = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(frame.data()), static_cast<uInt>(frame.size())));
        const std::string code = ComputeCheckCode(frame, CheckCrc32, "1");
        ASSERT_EQ(code.size(), 4u);
        uint32_t got = 0;
        // The four code bytes are read from last to first to rebuild the value, because CRC-32 is
        // emitted low byte first.
        for (int i = 3; i >= 0; --i) got = (got << 8) | static_cast<uint8_t>(code[static_cast<size_t>(i)]);
        ASSERT_EQ(got, want) << "length " << frame.size();
    }
    std::array<uint32_t, 256> table{};
    BuildCrc32Table(table);
    const z_crc_t* z = get_crc_table();
    // The generated table must equal zlib's table entry by entry.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[static_cast<size_t>(i)], z[i]);
}

// Rows are sorted by order, and equal orders keep row order: rows 1 and 5 both have order 3 and
// stay in that sequence after rows 0 and 2.
TEST(MultiLoopPure, StableOrderAndSkips) {
    std::vector<std::string> orders(99, "0");
    orders[0] = "1";
    orders[1] = "3";
    orders[2] = "2";
    orders[5] = "3";
    orders[6] = "x";
    MultiLoop loop;
    loop.start(orders);
    ASSERT_EQ(loop.LoopOrder.size(), 99u);
    // Rows of equal order keep their row order; order 0 comes first.
    EXPECT_EQ(loop.LoopOrder[96].row, 2);
    EXPECT_EQ(loop.LoopOrder[97].row, 1);
    EXPECT_EQ(loop.LoopOrder[98].row, 5);
    std::set<int> empty = {1};
    // Row 1 is reported as unsendable, so next must skip it.
    auto sendable = [&](int r) { return !empty.count(r); };
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) {
        const int r = loop.next(sendable);
        got.push_back(r);
        // next does not advance by itself, so the caller moves LoopPos after each row it sends.
        if (r >= 0) ++loop.LoopPos;
    }
    // Order-0 rows are never returned, so only rows 0, 2 and 5 cycle, wrapping after row 5.
    EXPECT_EQ(got, (std::vector<int>{0, 2, 5, 0, 2}));
    empty = {0, 1, 2, 5};
    // When no looping row is sendable, next returns -1, and the skip count is back at 0.
    EXPECT_EQ(loop.next(sendable), -1);
    EXPECT_EQ(loop.LoopSkipCount, 0);
}

TEST(FileSendPure, PreviewAndNotice) {
    // The preview shows NUL as \0 and passes CR and LF through.
    EXPECT_EQ(PreviewText(std::string("a\0\r\nb", 5)), "a\\0\r\nb");
    EXPECT_EQ(PreviewHeader(5000, 4000, true), "FileSize:5000bytes. The first 4000 data is:\r\n\r\n");
    EXPECT_EQ(PreviewHeader(12, 12, false), G("文件大小:12字节,下面是预览的前12字节内容:\r\n\r\n"));
    struct Case {
        uint64_t size;
        int32_t baud;
        uint64_t seconds;
    };
    // The time is 10 bits per byte at the baud rate, truncated: 100000*10/115200 = 8.68 gives 8,
    // and 4294967295*10/300 gives 143165576. Size 0 gives 0, and baud 0 gives 0 rather than
    // dividing by zero.
    for (const Case& c : {Case{100000, 115200, 8}, Case{0, 9600, 0}, Case{4294967295u, 300, 143165576}, Case{5, 0, 0}})
        EXPECT_EQ(FileSendSeconds(c.size, c.baud), c.seconds) << c.size << " " << c.baud;
    // The size label is the same in both languages, and only the later lines switch language.
    EXPECT_EQ(FileSendNotice(100000, 115200, false, true),
              G("文件大小: ") + "100000\r\nBaudRate 115200bps\r\nTime require: 8 S\r\nWait...\r\n");
    EXPECT_EQ(FileSendNotice(100000, 115200, false, false),
              G("文件大小: 100000\r\n波特率 115200bps\r\n需要时间:大约 8 秒\r\n请稍候...\r\n"));
    EXPECT_EQ(FileSendNotice(7, 0, true, true), G("文件大小: ") + "7\r\nTime require: ???mS\r\nWait...\r\n");
}
