// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tx/answerrules.h"

TEST(AnswerRuleLine, StoredFormRoundTrips) {
    const struct {
        const char* line;
        AnswerRule rule;
    } cases[] = {
        {"Y,every,0,A,login:,A,root\\r\\n", {true, false, 0, false, "login:", false, "root\\r\\n"}},
        {"N,once,250,H,7E 00 FF,H,06", {false, true, 250, true, "7E 00 FF", true, "06"}},
        // A comma of the text is written as an escape, so fields stay apart.
        {"Y,every,5,A,a\\x2Cb,A,x\\x2C\\x2Cy", {true, false, 5, false, "a,b", false, "x,,y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string why;
        const std::optional<AnswerRule> r = ParseAnswerRule(c.line, why, true);
        ASSERT_TRUE(r) << why;
        EXPECT_EQ(r->enabled, c.rule.enabled);
        EXPECT_EQ(r->once, c.rule.once);
        EXPECT_EQ(r->delayMs, c.rule.delayMs);
        EXPECT_EQ(r->patternHex, c.rule.patternHex);
        EXPECT_EQ(r->pattern, c.rule.pattern);
        EXPECT_EQ(r->responseHex, c.rule.responseHex);
        EXPECT_EQ(r->response, c.rule.response);
        EXPECT_EQ(FormatAnswerRule(*r), c.line);
    }
    // Line breaks typed into a text are written as escapes.
    AnswerRule r;
    r.pattern = "READY\r\n";
    r.response = "go";
    EXPECT_EQ(FormatAnswerRule(r), "Y,every,0,A,READY\\r\\n,A,go");
}

TEST(AnswerRuleLine, BadLinesAreNoRules) {
    const char* bad[] = {
        "",
        "Y,every,0,A,login:,A",                 // six fields
        "Y,every,0,A,a,b,A,root",               // a raw comma: eight
        "y,every,0,A,login:,A,root",            // Y or N
        "Y,always,0,A,login:,A,root",           // once or every
        "Y,every,-1,A,login:,A,root",           // a delay in ms
        "Y,every,12345678,A,login:,A,root",     // too long
        "Y,every,0,T,login:,A,root",            // A or H
        "Y,every,0,H,7G,A,root",                // not HEX
        "Y,every,0,A,ok,H,zz",
        "Y,every,0,A,,A,root",                  // nothing to match
        "Y,every,0,H, ,A,root",
    };
    // The reason is in one language: English in ASCII, Chinese without
    // an English word in it.
    const auto ascii = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        std::string english, chinese;
        EXPECT_FALSE(ParseAnswerRule(line, english, true));
        EXPECT_FALSE(ParseAnswerRule(line, chinese, false));
        EXPECT_FALSE(english.empty());
        EXPECT_TRUE(ascii(english)) << english;
        EXPECT_FALSE(ascii(chinese)) << chinese;
        for (const char* word : {"expected", "is ", "pattern", "found", "delay", "kind", "mode"})
            EXPECT_EQ(chinese.find(word), std::string::npos) << chinese;
    }
}

namespace {
std::vector<size_t> Feed(AnswerMatcher& m, const std::vector<std::string>& chunks, uint32_t now = 0) {
    std::vector<size_t> all;
    for (const std::string& c : chunks)
        for (size_t r : m.feed(c, now)) all.push_back(r);
    return all;
}
}  // namespace

TEST(AnswerMatcher, APatternSplitAtAnyPointMatchesOnce) {
    const std::string stream = std::string("xx\0login:\xFF", 11);
    for (const std::string& pattern : {std::string("login:"), std::string("\0l", 2), std::string("\xFF")}) {
        for (size_t cut = 0; cut <= stream.size(); ++cut) {
            SCOPED_TRACE(std::to_string(cut));
            AnswerMatcher m;
            m.setRules({{pattern, false}});
            EXPECT_EQ(Feed(m, {stream.substr(0, cut), stream.substr(cut)}), std::vector<size_t>{0});
        }
    }
    // Byte by byte too.
    AnswerMatcher m;
    m.setRules({{"login:", false}});
    std::vector<std::string> bytes;
    for (char c : stream) bytes.emplace_back(1, c);
    EXPECT_EQ(Feed(m, bytes), std::vector<size_t>{0});
}

TEST(AnswerMatcher, OnceAndEveryTime) {
    AnswerMatcher m;
    m.setRules({{"OK", true}, {"OK", false}, {"ERR", false}});
    EXPECT_EQ(Feed(m, {"OK OK", "ERR O", "K"}), (std::vector<size_t>{0, 1, 1, 2, 1}));
    m.setRules({{"OK", true}});  // set again: a once-rule is armed again
    EXPECT_EQ(Feed(m, {"OK"}), std::vector<size_t>{0});
}

TEST(AnswerMatcher, ARuleFiringTooOftenIsPaused) {
    AnswerMatcher m;
    m.setRules({{"A", false}, {"B", false}});
    std::vector<size_t> paused;
    size_t fired = 0;
    for (int i = 0; i < 25; ++i) fired += m.feed("A", 100, &paused).size();
    EXPECT_EQ(fired, static_cast<size_t>(AnswerMatcher::kMaxPerSecond));
    EXPECT_EQ(paused, std::vector<size_t>{0}) << "told once";
    EXPECT_TRUE(m.feed("A", 5000, &paused).empty()) << "paused until set again";
    EXPECT_EQ(m.feed("B", 5000, &paused), std::vector<size_t>{1}) << "the other rule goes on";
    // Ten a second, spread out, is allowed for ever.
    m.setRules({{"A", false}});
    paused.clear();
    for (uint32_t t = 0; t < 5000; t += 100) EXPECT_EQ(m.feed("A", t, &paused).size(), 1u);
    EXPECT_TRUE(paused.empty());
}

TEST(AnswerMatcher, OurAnswerComingBackIsNotMatched) {
    AnswerMatcher m;
    m.setRules({{"login:", false}});
    m.expectEcho("login:\r\n");
    EXPECT_TRUE(Feed(m, {"log", "in:\r", "\n"}).empty());
    EXPECT_EQ(Feed(m, {"login:"}), std::vector<size_t>{0}) << "after the echo, the device's own text counts";
    m.expectEcho("root");
    EXPECT_EQ(Feed(m, {"login:"}), std::vector<size_t>{0}) << "other bytes than the echo end the wait for it";
}

// The automaton finds what a plain search of every pattern finds, at the
// same ends and in the same order, over chunk boundaries, with patterns
// that are prefixes, suffixes and repeats of each other.
TEST(AnswerMatcher, FindsWhatAPlainSearchFinds) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // A small alphabet makes overlaps common.
        const auto text = [&](size_t n) {
            std::string s;
            for (size_t i = 0; i < n; ++i) s += "abc\0"[rng() % 4];
            return s;
        };
        std::vector<AnswerMatcher::Rule> rules;
        // The last rounds have more states than get a full table.
        const bool many = round >= 180;
        const size_t count = many ? 150 : 1 + rng() % 8;
        size_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            rules.push_back({text(many ? 30 + rng() % 30 : 1 + rng() % 5), false});
            total += rules.back().pattern.size();
        }
        if (count > 2) rules[1].pattern = rules[0].pattern;  // two rules, one pattern
        const std::string stream = text(many ? 3000 : 300);
        // Expected: every occurrence's end, rules ending at one byte in order.
        std::vector<std::pair<size_t, size_t>> expected;  // (end, rule)
        for (size_t r = 0; r < rules.size(); ++r)
            for (size_t at = stream.find(rules[r].pattern); at != std::string::npos;
                 at = stream.find(rules[r].pattern, at + 1))
                expected.emplace_back(at + rules[r].pattern.size(), r);
        std::sort(expected.begin(), expected.end());
        AnswerMatcher m;
        m.setRules(rules);
        std::vector<size_t> got;
        // Fed in random chunks of at most eight bytes at ticks far apart, so
        // that no rule reaches its rate of ten a second.
        uint32_t now = 0;
        for (size_t at = 0; at < stream.size();) {
            const size_t n = std::min<size_t>(1 + rng() % 8, stream.size() - at);
            for (size_t r : m.feed(stream.substr(at, n), now)) got.push_back(r);
            at += n;
            now += 100000;
        }
        std::vector<size_t> want;
        for (const auto& [end, rule] : expected) want.push_back(rule);
        EXPECT_EQ(got, want);
        EXPECT_LE(m.states(), 1 + total) << "the memory is that of the patterns";
        if (many) {
            EXPECT_GT(m.states(), 2048u) << "the states beyond the table are tried too";
        }
    }
}

// Two ends answering each other are stopped whatever the rules' delays:
// each answer is fired by data that came soon after our own.
TEST(AnswerMatcher, RulesAnsweringEachOtherWithADelayArePaused) {
    for (uint32_t delay : {0u, 150u, 600u}) {
        SCOPED_TRACE(delay);
        AnswerMatcher m;
        m.setRules({{"ping", false}, {"pong", false}});
        std::vector<size_t> paused;
        uint32_t now = 0;
        std::string heard = "ping";
        int answers = 0;
        for (int i = 0; i < 200 && paused.empty(); ++i) {
            const std::vector<size_t> fired = m.feed("> " + heard, now, &paused);
            if (fired.empty()) break;
            ++answers;
            now += delay;  // the rule's delay, then our answer goes out
            const std::string answer = fired[0] == 0 ? "pong" : "ping";
            m.expectEcho(answer, now);
            now += 5;  // the far end answers at once, a little changed
            heard = answer;
        }
        EXPECT_FALSE(paused.empty()) << answers << " answers";
        EXPECT_LE(answers, AnswerMatcher::kMaxChain + 1);
    }
    // A real dialogue, answered once a prompt, goes on: a prompt that comes
    // long after our answer starts a new chain.
    AnswerMatcher m;
    m.setRules({{"login:", false}, {"Password:", false}});
    std::vector<size_t> paused;
    uint32_t now = 0;
    for (int session = 0; session < 100; ++session) {
        EXPECT_EQ(m.feed("login:", now, &paused).size(), 1u);
        m.expectEcho("root\r", now + 10);
        EXPECT_EQ(m.feed("Password:", now + 20, &paused).size(), 1u);
        m.expectEcho("secret\r", now + 30);
        now += 5000;
    }
    EXPECT_TRUE(paused.empty());
}

// The rate window is one second: ten answers within it are allowed, the
// eleventh pauses the rule; the same answers spread over more than a second
// do not.
TEST(AnswerMatcher, TheRateWindowIsOneSecond) {
    const struct {
        const char* name;
        int answers;
        uint32_t step;  // ms between them
        bool paused;
    } cases[] = {
        {"9 within a second", 9, 100, false},
        {"10 within a second", 10, 99, false},
        {"11 within a second", 11, 99, true},
        {"11 across the second", 11, 100, false},
        {"11 at one tick", 11, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerMatcher m;
        m.setRules({{"A", false}});
        std::vector<size_t> paused;
        size_t fired = 0;
        for (int i = 0; i < c.answers; ++i) fired += m.feed("A", static_cast<uint32_t>(i) * c.step, &paused).size();
        EXPECT_EQ(!paused.empty(), c.paused);
        EXPECT_EQ(fired, static_cast<size_t>(c.paused ? AnswerMatcher::kMaxPerSecond : c.answers));
    }
}

// Our own answer is skipped only while it comes back as sent; matching
// goes on right after it, also in the same chunk.
TEST(AnswerMatcher, MatchingResumesRightAfterOurEcho) {
    AnswerMatcher m;
    m.setRules({{"OK", false}});
    m.expectEcho("OK\r\n");
    EXPECT_EQ(m.feed("OK\r\nOK", 0), std::vector<size_t>{0}) << "the device's OK after the echo";
    m.expectEcho("OK");
    EXPECT_EQ(m.feed("O", 0), std::vector<size_t>{});
    EXPECT_EQ(m.feed("KxOK", 0), std::vector<size_t>{0});
    // An echo that did not come back as sent is forgotten: the same bytes
    // later are the device's own.
    m.setRules({{"login:", false}, {"ro", false}});
    m.expectEcho("root");
    EXPECT_EQ(m.feed("login:", 0), std::vector<size_t>{0});
    EXPECT_EQ(m.feed("ro", 0), std::vector<size_t>{1});
}
