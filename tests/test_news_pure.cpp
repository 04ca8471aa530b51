// The news page and the release comparison.
#include <gtest/gtest.h>

#include "help/newspage.h"

namespace {
std::string Lines(std::initializer_list<const char*> lines, const char* eol = "\r\n") {
    std::string s;
    for (const char* l : lines) s += std::string(l) + eol;
    return s;
}

TEST(NewsPage, FieldsByTheirLines) {
    const std::string page = Lines({"Welcome", "see http://a.example/1", "Credit", "http://a.example/2", "Get it:",
                                    "http://a.example/3", "a.example", "http://a.example/4", "Write to us",
                                    "http://a.example/5", "5.13", "http://a.example/skip", "Faster ISP",
                                    "Download: http://a.example/get"});
    const NewsPage p = ParseNewsPage(page);
    EXPECT_EQ(p.captions, (std::array<std::string, 5>{"Welcome", "Credit", "Get it:", "a.example", "Write to us"}));
    EXPECT_EQ(p.addresses, (std::array<std::string, 5>{"http://a.example/1", "http://a.example/2",
                                                       "http://a.example/3", "http://a.example/4",
                                                       "http://a.example/5"}));
    EXPECT_EQ(p.release, "5.13");
    EXPECT_EQ(p.note, "Faster ISP");
    EXPECT_EQ(p.download, "http://a.example/get");
}

TEST(NewsPage, OddPages) {
    const struct Case {
        const char* name;
        std::string body;
        std::array<std::string, 5> captions, addresses;
        std::string release;
    } cases[] = {
        {"empty body", "", {}, {}, ""},
        // Without "http" each pair consumes one byte only.
        {"no http", "abc\r\n", {"abc", "bc", "c", "", "\n"}, {}, ""},
        // The address may sit in the caption line; the caption then is the whole line.
        {"address on the caption line", "go http://x/1\r\nnext\r\n",
         {"go http://x/1", "next", "ext", "xt", "t"}, {"http://x/1", "", "", "", ""}, ""},
        // LF-only lines: a caption runs to the end, an address to the end.
        {"LF only", "one\nhttp://x/1\ntwo\n", {"one\nhttp://x/1\ntwo\n", "", "", "", ""},
         {"http://x/1\ntwo\n", "", "", "", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NewsPage p = ParseNewsPage(c.body);
        EXPECT_EQ(p.captions, c.captions);
        EXPECT_EQ(p.addresses, c.addresses);
        EXPECT_EQ(p.release, c.release);
    }
}

TEST(NewsPage, ReleasesCompareAsBytes) {
    const struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {{"5.2", "5.12", 1}, {"10.0", "5.12", -1}, {"5.12", "5.12", 0}, {"5.13", "5.12", 1},
                 {"5.1", "5.12", -1}, {"", "5.12", -1},    {"5.12a", "5.12", 1}};
    for (const Case& c : cases) {
        const int r = CompareRelease(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(NewsPage, OnlyWebAddressesGoToTheBrowser) {
    const struct Case {
        const char* address;
        bool ok;
    } cases[] = {{"http://www.velto-tools.net/", true}, {"https://x.example/a?b=c", true}, {"HTTPS://X.EXAMPLE", true},
                 {"file:///etc/passwd", false},        {"javascript:alert(1)", false},   {"http://", false},
                 {"http://a b", false},                {"ftp://x.example", false},       {"", false},
                 {"mailto:a@b.c", false},              {"http://x\r\n", false}};
    for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.ok) << c.address;
}
}  // namespace
