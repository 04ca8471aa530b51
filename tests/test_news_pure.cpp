// SPDX-License-Identifier: GPL-3.0-or-later
// The news page and the release comparison.
#include <gtest/gtest.h>

#include "help/httpreply.h"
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

TEST(HttpReply, HeadAndBodyByLengthChunksOrClose) {
    const struct Case {
        const char* name;
        std::string bytes;
        bool closed;
        int status;
        std::optional<std::string> body;
    } cases[] = {
        {"head not complete", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", true, 0, std::nullopt},
        {"by length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", false, 200, "abc"},
        {"exactly its length, still open", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", false, 200, "abc"},
        {"length not reached", "HTTP/1.1 200 OK\r\ncontent-length:  5 \r\n\r\nab", true, 200, std::nullopt},
        {"by close", "HTTP/1.0 404 Not Found\r\nX: y\r\n\r\nnot here", true, 404, "not here"},
        {"open, no length", "HTTP/1.0 200 OK\r\n\r\npart", false, 200, std::nullopt},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nA;x=1\r\n0123456789\r\n0\r\n\r\n",
         false, 200, "abc0123456789"},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true, 200, std::nullopt},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", true, 200,
         std::nullopt},
        {"no HTTP status", "SSH-2.0-x\r\n\r\nrest", true, 0, "rest"},
        {"status without reason", "HTTP/1.1 200\r\n\r\nok", true, 200, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpHead head = ParseHttpHead(c.bytes);
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(HttpBody(head, c.bytes, c.closed), c.body);
    }
}
