// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answer rules: when received bytes match a rule's pattern, its response is
// sent. Pure: the rule's stored form, and the matcher that watches the
// received bytes of every link.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

struct AnswerRule {
    bool enabled = true;
    bool once = false;  // else every time
    uint32_t delayMs = 0;
    // Text with the send box's backslash escapes, or HEX bytes as in the HEX
    // send box; UTF-8 as stored and shown.
    bool patternHex = false;
    std::string pattern;
    bool responseHex = false;
    std::string response;
};

// "enabled,mode,delay,kind,pattern,kind,response": Y/N, once/every, ms,
// A (text: a comma is written \x2C, CR \r, LF \n) or H (hex bytes).
std::string FormatAnswerRule(const AnswerRule& rule);
// std::nullopt with why (UTF-8, in English or Chinese) when the line is no
// rule (or its HEX is not HEX, or its pattern is empty).
std::optional<AnswerRule> ParseAnswerRule(const std::string& line, std::string& why, bool english);

// The pattern's bytes: HEX parsed, or the text's escapes decoded (the text
// already in the chosen encoding). Empty when it has none.
std::string PatternBytes(bool hex, const std::string& encodedText);

class AnswerMatcher {
public:
    static constexpr size_t kMaxPattern = 4096;  // bytes of a pattern (the memory the matcher keeps)
    static constexpr int kMaxPerSecond = 10;    // answers a rule may give in one second

    // One rule as the matcher sees it: its bytes (empty: never matches).
    struct Rule {
        std::string pattern;
        bool once = false;
    };
    // New rules: the history, the once-rules' "done" and the pauses start over.
    void setRules(std::vector<Rule> rules);
    // Received bytes at tick now (ms); the rules that matched, in order of
    // the match's end, one entry per match. A rule that matches more than
    // kMaxPerSecond times within a second is paused: its index is added to
    // paused (once) and it matches no more until the rules are set again.
    std::vector<size_t> feed(const std::string& bytes, uint32_t now, std::vector<size_t>* paused = nullptr);
    // Bytes just sent as an answer: when the link sends them back (an echo
    // or a loop-back), they are not matched.
    void expectEcho(const std::string& bytes);

private:
    struct State {
        Rule rule;
        bool done = false, paused = false;
        std::deque<uint32_t> recent;  // ticks of the last answers
    };
    std::vector<State> rules_;
    std::string tail_;  // the last bytes seen, shorter than the longest pattern
    size_t longest_ = 0;
    std::string echo_;  // bytes of answers still expected back
};
