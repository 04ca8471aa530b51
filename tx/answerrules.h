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

// Matches every rule's pattern in one pass over the received bytes (an
// Aho-Corasick automaton over all patterns, built when the rules are set):
// the cost per received byte is about the same whatever the number and the
// length of the patterns, and the memory is that of the patterns, nothing
// held per byte received.
class AnswerMatcher {
public:
    static constexpr size_t kMaxPattern = 4096;  // bytes of a pattern, and of a response
    static constexpr size_t kMaxRules = 1000;
    static constexpr int kMaxPerSecond = 10;    // answers a rule may give in one second
    // Answers each fired by data that came within kFollowMs of our previous
    // answer: more than kMaxChain in a row are two ends answering each
    // other, whatever the rules' delays, and the rule is paused.
    static constexpr uint32_t kFollowMs = 1000;
    static constexpr int kMaxChain = 20;

    // One rule as the matcher sees it: its bytes (empty: never matches).
    struct Rule {
        std::string pattern;
        bool once = false;
    };
    // New rules: the history, the once-rules' "done" and the pauses start over.
    void setRules(std::vector<Rule> rules);
    // Received bytes at tick now (ms); the rules that matched, in order of
    // the match's end (rules ending at one byte in their order), one entry
    // per match. A rule that matches more than kMaxPerSecond times within a
    // second, or that answers in a chain of answers (above), is paused: its
    // index is added to paused (once) and it matches no more until the
    // rules are set again.
    std::vector<size_t> feed(const std::string& bytes, uint32_t now, std::vector<size_t>* paused = nullptr);
    // Bytes just sent as an answer at tick now: when the link sends them
    // back (an echo or a loop-back), they are not matched.
    void expectEcho(const std::string& bytes, uint32_t now = 0);
    // States of the automaton (for the memory bound).
    size_t states() const { return nodes_.size(); }

private:
    struct State {
        Rule rule;
        bool done = false, paused = false;
        std::deque<uint32_t> recent;  // ticks of the last answers
    };
    // A node of the automaton: its children as a list of siblings (the root
    // has a table of 256), the longest proper suffix that is a node (fail),
    // the nearest such suffix that ends a pattern (output), the rules whose
    // pattern ends here (first of a list in ends_).
    struct Node {
        int32_t child = -1, sibling = -1, fail = 0, output = -1, ends = -1;
        uint8_t byte = 0;
    };
    int32_t childOf(int32_t node, uint8_t b) const;
    int32_t step(int32_t node, uint8_t b) const;
    // The next state: one look-up from the shallow states most bytes of a
    // stream that matches nothing stay in, the failure links beyond.
    int32_t next(int32_t node, uint8_t b) const {
        return static_cast<size_t>(node) < dense_ ? table_[static_cast<size_t>(node) * 256 + b] : step(node, b);
    }
    // Nodes in breadth-first order: the first dense_ have a full table.
    static constexpr size_t kDenseNodes = 2048;  // 2 MB of table

    std::vector<State> rules_;
    std::vector<Node> nodes_;
    std::vector<int32_t> order_;   // node numbers in breadth-first order
    size_t dense_ = 0;             // nodes 0 .. dense_-1 (renumbered) have a table
    std::vector<int32_t> table_;   // dense_ x 256 next states
    std::vector<uint8_t> reports_;  // per node: a pattern ends here or at a suffix
    int32_t rootTable_[256] = {};
    std::vector<std::pair<size_t, int32_t>> ends_;  // (rule, next in the list)
    int32_t at_ = 0;     // the automaton's state after the last byte
    std::string echo_;   // bytes of answers still expected back
    bool answered_ = false;
    uint32_t lastAnswer_ = 0;  // tick of our last answer
    int chain_ = 0;            // answers in a row that followed our previous one
};
