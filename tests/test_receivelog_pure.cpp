// SPDX-License-Identifier: GPL-3.0-or-later
// The receive log alone: what a chunk shows, packets, the held lead byte,
// the trim at the display limit and the running total.
#include <gtest/gtest.h>

#include "rx/receivelog.h"
#include "base/textencoding.h"

namespace {
std::string Header() { return "[H]"; }
}  // namespace

TEST(ReceiveLog, ChunksShowInTheDisplayModeWithPacketHeaders) {
    struct Chunk {
        std::string bytes;
        uint32_t at;  // tick
        std::string shown;
    };
    const struct Case {
        const char* name;
        ReceiveLog::Options options;
        std::vector<Chunk> chunks;
        std::string text, hex;  // the logs afterwards
    } cases[] = {
        {"text, no packets", {false, false, 20}, {{"ab\r\n", 0, "ab\r\n"}, {std::string("\0c", 2), 5, "\\0c"}},
         "ab\r\n\\0c", "61 62 0D 0A 00 63 "},
        {"hex display", {true, false, 20}, {{"AB", 0, "41 42 "}, {"\xFF", 1, "FF "}}, "AB\xFF", "41 42 FF "},
        // A pause longer than the time-out starts a packet; one as long does not.
        {"packets", {false, true, 20},
         {{"a", 1000, "[H]a"}, {"b", 1020, "b"}, {"c", 1041, "[H]c"}, {"d", 1041, "d"}},
         "abcd", "61 62 63 64 "},
        // The first half of a GBK character waits for its second half.
        {"character cut by a chunk", {false, false, 20},
         {{"x\xD6", 0, "x"}, {"\xD0y", 1, "\xD6\xD0y"}}, "x\xD6\xD0y", "78 D6 D0 79 "},
        {"hex display does not hold a byte back", {true, false, 20}, {{"\xD6", 0, "D6 "}}, "\xD6", "D6 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveLog log;
        for (const Chunk& k : c.chunks) {
            const ReceiveLog::Shown shown = log.append(k.bytes, k.at, c.options, Header);
            EXPECT_EQ(shown.text, k.shown) << k.bytes;
            EXPECT_FALSE(shown.trimmed);
        }
        std::string raw;
        for (const Chunk& k : c.chunks) raw += k.bytes;
        EXPECT_EQ(log.rawLog(), raw);
        EXPECT_EQ(log.count(), static_cast<int32_t>(raw.size()));
        EXPECT_EQ(log.hexLog(), c.hex);
        if (!c.options.hex) {
            EXPECT_EQ(log.textLog() + (log.leadBytePending() ? log.pendingLeadByte() : std::string()), c.text);
        }
    }
}

TEST(ReceiveLog, PassingTheLimitTrimsToTheNewestAndTheTotalGoesOn) {
    ReceiveLog log;
    log.setDisplayLimit(200000);
    const ReceiveLog::Options text;
    std::string first(150000, 'a'), second(60000, 'b');
    EXPECT_FALSE(log.append(first, 0, text, Header).trimmed);
    EXPECT_EQ(log.count(), 150000);
    // 210000 > 200000: the newest 100000 bytes stay.
    const ReceiveLog::Shown shown = log.append(second, 1, text, Header);
    EXPECT_TRUE(shown.trimmed);
    EXPECT_EQ(log.count(), 100000);
    ASSERT_EQ(log.rawLog().size(), 100000u);
    EXPECT_EQ(log.rawLog(), std::string(40000, 'a') + second);
    EXPECT_EQ(log.hexLog().size(), ReceiveLog::kTrimHexKeep);
    EXPECT_EQ(log.refill(false), log.rawLog());
    EXPECT_EQ(log.refill(true), log.hexLog());
    EXPECT_EQ(log.total(), 210000u);
    // The limit exactly: no trim.
    ReceiveLog exact;
    exact.setDisplayLimit(200000);
    EXPECT_FALSE(exact.append(std::string(200000, 'x'), 0, text, Header).trimmed);
    EXPECT_TRUE(exact.append("y", 0, text, Header).trimmed);
    log.clear();
    EXPECT_EQ(log.count(), 0);
    EXPECT_TRUE(log.rawLog().empty() && log.hexLog().empty() && log.textLog().empty());
    EXPECT_EQ(log.total(), 210000u) << "a clear does not rewind the total";
}

TEST(ReceiveLog, TheTextLogStaysWithinItsCap) {
    ReceiveLog log;
    log.setDisplayLimit(1000);  // far below what is appended: the cap is 16000 characters
    for (int i = 0; i < 40; ++i) log.append(std::string(1000, 'z'), 0, {}, Header);
    EXPECT_LE(log.textLog().size(), ReceiveLog::kTextLogCapFactor * 1000);
    EXPECT_GE(log.textLog().size(), 1000u);
}

// UTF-8 display: a character cut by chunk boundaries is shown whole, at
// every cut; invalid bytes show as U+FFFD and are never dropped.
TEST(ReceiveLog, Utf8CharactersCutByChunksShowWhole) {
    const std::string texts[] = {
        "a\xC3\xA9z",                      // é, two bytes
        "\xE4\xB8\xAD\xE6\x96\x87",        // 中文, three bytes each
        "x\xF0\x9F\x98\x80y",              // an emoji, four bytes
        "\xC3\x28",                        // a lead byte without its continuation
        "\x80\xBF" "ab",                   // continuation bytes alone
        "\xE4\xB8" "A\xF0\x9F",            // cut characters inside and at the end
        "\xFF\xFE\xC0\xAF",                // bytes UTF-8 never uses
    };
    ReceiveLog::Options o;
    o.utf8 = true;
    for (const std::string& t : texts) {
        for (size_t cut = 0; cut <= t.size(); ++cut) {
            SCOPED_TRACE(::testing::PrintToString(t) + " cut at " + std::to_string(cut));
            ReceiveLog log;
            QString shown;
            for (const std::string& chunk : {t.substr(0, cut), t.substr(cut), std::string("\n")})
                shown += DecodeText(log.append(chunk, 0, o, [] { return std::string(); }).text, TextEncoding::Utf8);
            EXPECT_EQ(shown, QString::fromUtf8(t + "\r\n"));
            EXPECT_FALSE(log.leadBytePending());
        }
    }
}

TEST(ReceiveLog, ChangingTheEncodingConvertsTheTextKept) {
    ReceiveLog log;
    ReceiveLog::Options o;
    log.append("\xD6\xD0", 0, o, [] { return std::string(); });  // 中 in GBK
    log.changeEncoding(true);
    EXPECT_EQ(log.textLog(), "\xE4\xB8\xAD");
    log.append("\xE6\x96", 0, {false, false, 1, true}, [] { return std::string(); });
    EXPECT_TRUE(log.leadBytePending());
    log.changeEncoding(false);  // a held-back part is let go with the old encoding
    EXPECT_FALSE(log.leadBytePending());
    EXPECT_EQ(log.textLog(), "\xD6\xD0");
    EXPECT_EQ(log.rawLog(), "\xD6\xD0\xE6\x96") << "the received bytes stay as they came";
}

// Every lead byte holds back exactly the bytes of its character that have
// come; bytes UTF-8 never uses as a lead hold nothing back.
TEST(Utf8Tail, EveryLeadByteIsHeldAtAChunksEnd) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        for (int have = 1; have <= 3; ++have) {
            SCOPED_TRACE(::testing::PrintToString(lead) + " with " + std::to_string(have) + " byte(s)");
            const std::string tail = "ab" + std::string(1, static_cast<char>(lead)) + std::string(have - 1, '\x80');
            EXPECT_EQ(Utf8IncompleteTail(tail), have < length ? static_cast<size_t>(have) : 0u);
        }
    }
}

// The text log trimmed in UTF-8 never keeps half a character at its front.
TEST(ReceiveLog, TrimmingTheUtf8TextLogNeverSplitsACharacter) {
    ReceiveLog::Options o;
    o.utf8 = true;
    const std::string chars[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
    for (size_t shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        ReceiveLog log;
        log.setDisplayLimit(1000);
        std::string stream(shift, 'a');
        for (int i = 0; i < 6000; ++i) stream += chars[static_cast<size_t>(i) % 3];
        // Cut into chunks of odd sizes, so characters are split by them.
        for (size_t at = 0; at < stream.size(); at += 997)
            log.append(stream.substr(at, 997), 0, o, [] { return std::string(); });
        ASSERT_LT(log.textLog().size(), stream.size()) << "trimmed";
        EXPECT_FALSE(DecodeText(log.textLog(), TextEncoding::Utf8).contains(QChar(0xFFFD)));
    }
}
