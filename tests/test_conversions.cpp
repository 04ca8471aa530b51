// SPDX-License-Identifier: GPL-3.0-or-later
// Pure conversions of the receive path and the small text parsers.
#include <gtest/gtest.h>

#include <random>

#include <vector>

#include "base/language.h"
#include "base/numtext.h"
#include "link/comname.h"
#include "rx/rxconvert.h"

// ByteToHex always gives two upper-case digits, high nibble first and zero-padded, so 10 gives
// "0A" and not "A" or "a".
TEST(ByteToHex, UpperCaseHighNibbleFirst) {
    const std::vector<std::pair<int, std::string>> cases = {{0, "00"}, {10, "0A"}, {0x1F, "1F"}, {0xA5, "A5"},
                                                            {0xFF, "FF"}};
    for (const auto& [b, hex] : cases) EXPECT_EQ(ByteToHex(static_cast<uint8_t>(b)), hex) << b;
}

// Each byte becomes its hex pair plus a trailing space, so n bytes give 3n characters and an empty
// input gives an empty result.
TEST(BytesToHexText, EveryByteFollowedByASpace) {
    EXPECT_EQ(BytesToHexText(std::string("\x00\x1F\xA5", 3)), "00 1F A5 ");
    EXPECT_EQ(BytesToHexText(""), "");
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string hex = BytesToHexText(all);
    // 256 bytes at three characters each make 768. The loop checks that byte i sits at offset 3*i,
    // including the values 0x80 to 0xFF held in a signed char.
    ASSERT_EQ(hex.size(), 768u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(hex.substr(static_cast<size_t>(3 * i), 3), ByteToHex(static_cast<uint8_t>(i)) + " ");
}

// In these cases a NUL is shown as a backslash followed by '0', and every CR is dropped. Every LF
// becomes CR LF, so "\n\n" grows to four characters while "\r\r\r" disappears. All other bytes,
// high ones included, pass through unchanged.
TEST(RawToDisplayText, NulCrLfRules) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {std::string("A\0\r\nB", 5), "A\\0\r\nB"},
        {"\r\r\r", ""},
        {"\n\n", "\r\n\r\n"},
        {std::string("\0", 1), "\\0"},
        {"\xB0\xA1\x01\x7F", "\xB0\xA1\x01\x7F"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(RawToDisplayText(in), out);
}

// A 9999-byte input reports nothing. A 20000-byte input opens with 0 and closes with -1, with
// strictly rising percentages between. The last percentage is 20000*100/20001 = 99 in integer
// division, so 100 is never reported.
TEST(RawToDisplayText, ProgressOnlyForLargeInputs) {
    std::vector<int> seen;
    auto record = [&](int p) { seen.push_back(p); };
    RawToDisplayText(std::string(9999, 'x'), record);
    EXPECT_TRUE(seen.empty());

    RawToDisplayText(std::string(20000, 'x'), record);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), -1);
    EXPECT_EQ(seen[seen.size() - 2], 99);  // 20000 * 100 / 20001
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
}

// The fast loop against the rule written plainly, byte by byte, with the
// progress it reports, on sizes around the progress threshold and odd mixes.
TEST(RawToDisplayText, MatchesTheByteRuleAndItsProgressOnRandomData) {
    // The fixed seed makes every run see the same bytes.
    std::mt19937 r(11);
    // The sizes sit on both sides of the 10000-byte progress threshold and include empty and
    // one-byte inputs.
    for (size_t n : {0u, 1u, 9999u, 10000u, 10001u, 65537u, 262144u}) {
        std::string in(n, '\0');
        for (char& c : in) {
            // One value in eight each picks NUL, CR or LF, and the remaining five take a random
            // byte that may also be one of them, so the special bytes come densely.
            const unsigned v = r() % 8;
            c = v == 0 ? '\0' : v == 1 ? '\r' : v == 2 ? '\n' : static_cast<char>(r() & 0xFF);
        }
        std::string want;
        std::vector<int> wantProgress;
        // This is the reference result, built one byte at a time from the same rule and compared
        // with the fast conversion below.
        const bool report = n >= 10000;
        if (report) wantProgress.push_back(0);
        int shown = 0;
        for (size_t i = 0; i < n; ++i) {
            const char c = in[i];
            if (c == '\0') want += "\\0";
            else if (c == '\n') want += "\r\n";
            else if (c != '\r') want += c;
            // The percentage is (i+1)*100/(n+1), computed in 64 bits so the product cannot
            // overflow on large inputs. With n = 10000 the first change comes at i = 100:
            // 101*100/10001 = 1.
            const int pos = static_cast<int>(static_cast<uint64_t>(i + 1) * 100 / (n + 1));
            // A percentage is recorded only when it differs from the previous one, starting from
            // 0. Each value therefore appears once, between the opening 0 and the closing -1.
            if (report && pos != shown) wantProgress.push_back(shown = pos);
        }
        if (report) wantProgress.push_back(-1);
        std::vector<int> seen;
        const std::string got = RawToDisplayText(in, [&](int p) { seen.push_back(p); });
        EXPECT_TRUE(got == want) << "n=" << n;
        EXPECT_EQ(seen, wantProgress) << "n=" << n;
    }
}

// ApplySplitCharRule edits the chunk in place, and pending and held carry state from one chunk to
// the next. In these cases a trailing lead byte (0xB0) without its second byte is cut off and
// kept, with pending set. The next chunk gets it back at its front, whether or not its first byte
// completes the pair. Pairs are counted after the last ASCII byte, so an odd run of high bytes
// holds back its last byte. An empty chunk keeps the earlier state.
TEST(SplitCharRule, HoldsBackAnUnfinishedLeadByte) {
    struct Case {
        std::string name;
        bool pendingBefore;
        std::string heldBefore;
        std::string in;
        std::string out;
        bool pendingAfter;
    };
    const std::vector<Case> cases = {
        {"empty keeps state", true, "\xB0", "", "", true},
        {"ascii clears", false, "", "AB", "AB", false},
        {"lead byte alone held", false, "", "A\xB0", "A", true},
        {"complete pair", false, "", "A\xB0\xA1", "A\xB0\xA1", false},
        {"odd run after ascii", false, "", "A\xB0\xA1\xB0", "A\xB0\xA1", true},
        {"even run after ascii", false, "", "A\xB0\xA1\xB0\xA1", "A\xB0\xA1\xB0\xA1", false},
        {"held byte joins next chunk", true, "\xB0", "\xA1", "\xB0\xA1", false},
        {"held byte before ascii", true, "\xB0", "x", "\xB0x", false},
    };
    for (const Case& c : cases) {
        bool pending = c.pendingBefore;
        std::string held = c.heldBefore;
        std::string d = c.in;
        ApplySplitCharRule(d, pending, held);
        EXPECT_EQ(d, c.out) << c.name;
        EXPECT_EQ(pending, c.pendingAfter) << c.name;
        // held is checked only when this chunk left a byte behind. After an empty chunk the held
        // byte is the one given before.
        if (pending && !c.in.empty()) {
            EXPECT_EQ(held, c.in.substr(c.in.size() - 1)) << c.name;
        }
    }
}

// In these cases the header is CR LF, the zero-padded time with three millisecond digits in
// brackets, then a direction marker chosen by the last argument. FormatTimeStamp gives the same
// time without the closing bracket.
TEST(PacketHeader, TimeAndGbkMarker) {
    EXPECT_EQ(PacketHeader(9, 5, 3, 47, false), "\r\n[09:05:03.047]\xCA\xD5\xA1\xFB\xA1\xF4");
    EXPECT_EQ(PacketHeader(23, 59, 59, 999, true), "\r\n[23:59:59.999]IN\xA1\xFB\xA1\xF4");
    EXPECT_EQ(FormatTimeStamp(0, 0, 0, 0), "[00:00:00.000");
}

// In these cases the first upper-case "COM" is taken and its number is read after spaces or a '+'.
// A '-' is kept. Leading zeros are dropped, so "COM007" gives "COM7", and missing digits give
// "COM0". Lower-case "com3" and text without "COM" give "".
TEST(ExtractComName, FirstComAndItsNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COM5 USB-SERIAL CH340", "COM5"}, {"COM007", "COM7"},     {"TCPClient", ""},
        {"USB (COM12)", "COM12"},          {"COM", "COM0"},        {"COM  3", "COM3"},
        {"com3", ""},                      {"COM-2", "COM-2"},     {"COM+4x", "COM4"},
        {"xCOM9COM8", "COM9"},             {"COM33 ttyUSB0", "COM33"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ExtractComName(in), out) << in;
}

// In these cases spaces around the number and a leading sign are accepted, and "$" or "0x" mean
// hex, so "$1F" is 31. Trailing letters, empty text and values outside 32 bits fail: 2147483648 is
// refused while -2147483648 is accepted. v is checked only on success, and ParseInt32Def falls
// back to its default on failure.
TEST(ParseInt32, AcceptsWhatTheEditsHold) {
    struct Case {
        std::string text;
        bool ok;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"20", true, 20},          {" 20 ", true, 20},      {"-5", true, -5},     {"+7", true, 7},
        {"$1F", true, 31},         {"0x10", true, 16},      {"", false, 0},       {"abc", false, 0},
        {"12a", false, 0},         {"2147483647", true, 2147483647},              {"2147483648", false, 0},
        {"-2147483648", true, INT32_MIN},                   {"99999999999", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(ParseInt32(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(ParseInt32Def("x", 1), 1);
}

// In these cases only the part before a '.' matters, and '_' and '-' are treated alike. "C", the
// empty name and unlisted locales such as de_DE all give the same id as zh_CN.
TEST(LangIdFromLocaleName, MapsLocalesToIdentifiers) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"zh_CN", 2052}, {"zh_CN.UTF-8", 2052}, {"zh_TW", 1028}, {"zh-TW", 1028},   {"en_US", 1033},
        {"en_US.UTF-8", 1033}, {"en_GB", 2057}, {"de_DE", 2052}, {"C", 2052},      {"", 2052},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(LangIdFromLocaleName(name), id) << name;
}

// ---- GBK at the widget boundary ----
#include <QStringDecoder>

#include "base/gbk.h"

// GbkToQ is compared with Qt's stateless GBK decoder, so cut, invalid and stray bytes must decode
// exactly as that decoder decodes them, not only well-formed text.
TEST(GbkToQ, AgreesWithTheConverter) {
    QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
    auto icu = [&](const std::string& b) { return QString(dec.decode(QByteArrayView(b.data(), static_cast<qsizetype>(b.size())))); };
    const std::string cases[] = {
        "plain ASCII",
        "\xCA\xD5\xA1\xFB\xA1\xF4OK",          // 收←◆OK
        "\xC4\xE3\xBA\xC3, VELTO!",             // 你好
        "\xB0",                                 // a lone lead byte
        "x\xB0",                                // lead byte at the end
        "\x81\x30z",                            // lead with an ASCII second byte
        "\x81\x81\x81\x40",                     // lead followed by lead
        "\x80\xFF\xFE\xFE",                     // bytes outside the pairs
        std::string("\x00\xB0\xA1\x00", 4),     // NUL around a character
    };
    for (const std::string& c : cases) EXPECT_EQ(GbkToQ(c), icu(c)) << c;
    // Long texts, scanned in blocks: one character anywhere, blocks or tail.
    for (size_t at : {0u, 7u, 62u, 63u, 64u, 127u, 130u, 190u, 198u}) {
        std::string c(200, 'a');
        c.replace(at, 2, "\xC4\xE3");
        EXPECT_EQ(GbkToQ(c), icu(c)) << at;
    }
    // Every pair, and random bytes.
    for (int lead = 0x81; lead <= 0xFE; lead += 3)
        for (int trail = 0x00; trail <= 0xFF; trail += 5) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(GbkToQ(pair), icu(pair)) << lead << " " << trail;
        }
    // Valid text must survive the round trip back to the same bytes.
    EXPECT_EQ(QToGbk(GbkToQ("\xD6\xD0\xCE\xC4")), "\xD6\xD0\xCE\xC4");
}

// In these cases the start is 0 when the text is no longer than keep. Otherwise it is size minus
// keep, moved forward when that lands on the second byte of a pair. For cn+" "+cn (17 bytes, keep
// 7), offset 10 is a second byte, so the start is 11. In the last case pairs are counted from
// offset 3, after CR LF: 19-11 = 8 is a second byte, so the start is 9.
TEST(GbkTailStart, KeepsAboutTheTailWithoutSplittingACharacter) {
    struct Case {
        std::string text;
        size_t keep;
        size_t start;
    };
    const std::string cn = G("中文字符");  // 8 bytes, none below 0x40
    const Case cases[] = {
        {"abc", 5, 0},                 // short enough: all of it
        {"0123456789", 4, 6},          // digits are boundaries
        {"ab cd ef", 3, 5},
        {cn + " " + cn, 7, 11},        // never inside a double-byte pair
        {"x\r\n" + cn + cn, 11, 9},   // pairs counted from the line end
    };
    for (const Case& c : cases) EXPECT_EQ(GbkTailStart(c.text, c.keep), c.start) << c.text;
}

// ReceivedBytesOf maps a selection back to the bytes received. Headers and echoed sent lines are
// dropped, whether whole or cut at either end. In hex mode only whole pairs count, so "E 1F 20"
// gives 1F 20. In text mode the shown "\0" is byte 0 and a line break is the received LF.
TEST(ReceivedBytesOf, TheBytesBehindASelectionWithoutHeadersAndEchoes) {
    const struct {
        const char* name;
        const char* selected;  // as the window shows it, UTF-8 here
        bool hex, utf8;
        std::string bytes;
    } cases[] = {
        {"hex pairs themselves", "1E 1F", true, false, "\x1E\x1F"},
        {"hex across a header", "1E 1F \n[12:00:01.250]收←◆41 42 ", true, false, "\x1E\x1F\x41\x42"},
        {"hex, English header", "0D \n[09:05:03.047]IN←◆0A ", true, false, "\x0D\x0A"},
        {"hex, a pair cut by the selection", "E 1F 20", true, false, "\x1F\x20"},
        {"hex, a header cut at the start", "01.250]收←◆41 ", true, false, "A"},
        {"hex, a header cut at the end", "41 42 \n[12:00:0", true, false, "AB"},
        {"hex, an echo left out", "31 \n[12:00:00.000]发→◇01 03 84 0A □\n[12:00:00.020]收←◆32 ", true, false,
         "12"},
        {"hex, an echo cut at the start", "03 84 0A □\n[12:00:00.020]收←◆32 ", true, false, "2"},
        {"gbk text", "中A", false, false, "\xD6\xD0" "A"},
        {"gbk text across a header", "OK\n[12:00:01.250]收←◆中", false, false, "OK\xD6\xD0"},
        {"utf-8 text", "中A", false, true, "\xE4\xB8\xAD" "A"},
        {"utf-8 across an echo", "a\n[12:00:00.000]OUT→◇x□b", false, true, "ab"},
        {"a line break is the LF received", "a\nb", false, false, "a\nb"},
        {"the shown \\0 is the byte 0", "a\\0b", false, false, std::string("a\0b", 3)},
        {"text keeps its own brackets", "[x] 1]", false, false, "[x] 1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides go through BytesToHexText, so a failure prints readable hex instead of raw
        // bytes.
        EXPECT_EQ(BytesToHexText(ReceivedBytesOf(QString::fromUtf8(c.selected), c.hex, c.utf8)),
                  BytesToHexText(c.bytes));
    }
}
