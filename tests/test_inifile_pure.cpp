// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's own rules: escaping, records and the writer's layout.
#include <gtest/gtest.h>

#include <array>

#include "base/gbk.h"
#include "settings/inifile.h"

TEST(IniText, EscapingTakesTheSeparatorsOutOfAValue) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a,b", "a\x02" "b"},
        {"line1\r\nline2", "line1\x03\x04line2"},
        {"\r", "\x03"},
        {"\n", "\x04"},
        {",,", "\x02\x02"},
        {G("中,文"), G("中") + "\x02" + G("文")},
    };
    for (const auto& [text, stored] : cases) {
        EXPECT_EQ(EscapeIniText(text), stored) << text;
        EXPECT_EQ(UnescapeIniText(stored), text) << text;
    }
}

// Every byte value through the escaping: what the file cannot carry (its
// separators) never reaches it, and everything else comes back as it was.
// 0x02 to 0x04 in a value read back as the separators they stand for.
TEST(IniText, EveryByteValueRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string stored = EscapeIniText(all);
    ASSERT_EQ(stored.size(), 256u);
    EXPECT_EQ(stored.find_first_of(std::string(",\r\n")), std::string::npos);
    const std::string back = UnescapeIniText(stored);
    for (int b = 0; b < 256; ++b) {
        const char want = b == 2 ? ',' : b == 3 ? '\r' : b == 4 ? '\n' : static_cast<char>(b);
        EXPECT_EQ(back[static_cast<size_t>(b)], want) << "byte " << b;
    }
    // Written as a record and parsed again: the field is the stored value.
    const std::vector<IniRecord> records = ParseIni("N7=A," + stored + "\r\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].key, 7);
    EXPECT_EQ(records[0].f2, stored);
}

TEST(IniRecords, FieldsKeysAndLines) {
    const struct Case {
        const char* name;
        std::string file;
        std::vector<IniRecord> records;
    } cases[] = {
        {"three fields", "N101=1,note,1000\r\n", {{101, "1", "note", "1000"}}},
        {"LF alone ends a line", "N1=A,x\nN2=H,01\n", {{1, "A", "x", ""}, {2, "H", "01", ""}}},
        {"a CR ends a field like a comma", "N1=A,x\ry\r\n", {{1, "A", "x", "y"}}},
        {"the last line needs its LF", "N1=A,x\r\nN2=A,y", {{1, "A", "x", ""}}},
        {"comments and blank lines", ";N1=A,x\r\n\r\n \r\nN3=,z\r\n", {{3, "", "z", ""}}},
        {"a key that is no number is 0", "Nx=A,b\r\n", {{0, "A", "b", ""}}},
        {"fields beyond the third are dropped", "N1=a,b,c,d\r\n", {{1, "a", "b", "c"}}},
        {"missing fields are empty", "N1056\r\n", {{1056, "", "", ""}}},
        {"lower-case n is no record", "n1=A,x\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<IniRecord> got = ParseIni(c.file);
        ASSERT_EQ(got.size(), c.records.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, c.records[i].key);
            EXPECT_EQ(got[i].f1, c.records[i].f1);
            EXPECT_EQ(got[i].f2, c.records[i].f2);
            EXPECT_EQ(got[i].f3, c.records[i].f3);
        }
    }
}

TEST(IniLayout, RowsThenKeysInOrderThenEnd) {
    std::array<IniRow, kIniRows> rows;
    rows[0] = {true, "01 02", "a,b", "3", "250"};
    rows[98] = {false, "x\r\ny", "", "0", "1000"};
    std::vector<std::string> values(IniKeys().size());
    for (size_t k = 0; k < values.size(); ++k) values[k] = "v" + std::to_string(k);
    const std::string file = ComposeIni(rows, values);
    // Lines joined by CR LF, no line break after the last one.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = file.find("\r\n"); at != std::string::npos; start = at + 2, at = file.find("\r\n", start))
        lines.push_back(file.substr(start, at - start));
    lines.push_back(file.substr(start));
    ASSERT_EQ(lines.size(), 8u + 3u * kIniRows + 2u * IniKeys().size() + 1u);
    EXPECT_EQ(lines[8], "N101=3,a\x02" "b,250");
    EXPECT_EQ(lines[9], "N1=H,01 02");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[8 + 3 * 98], "N199=0,,1000");
    EXPECT_EQ(lines[8 + 3 * 98 + 1], "N99=A,x\x03\x04y");
    const size_t keysAt = 8 + 3 * kIniRows;
    EXPECT_EQ(lines[keysAt], G(IniKeys().front().comment));
    EXPECT_EQ(lines[keysAt + 1], "N1051=,v0");
    EXPECT_EQ(lines[lines.size() - 2], "N1100=,v" + std::to_string(values.size() - 1));
    EXPECT_EQ(lines.back(), ";end");
    // The keys rise, each once.
    for (size_t k = 1; k < IniKeys().size(); ++k) EXPECT_LT(IniKeys()[k - 1].key, IniKeys()[k].key);
    // What the writer wrote, the reader reads.
    const std::vector<IniRecord> records = ParseIni(file + "\r\n");
    ASSERT_EQ(records.size(), 2u * kIniRows + IniKeys().size());
    EXPECT_EQ(records[0].key, 101);
    EXPECT_EQ(UnescapeIniText(records[0].f2), "a,b");
    EXPECT_EQ(UnescapeIniText(records[kIniRows * 2 - 1].f2), "x\r\ny");
}
