// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/answerrules.h"

#include <algorithm>
#include <cctype>

#include "tx/sendencoder.h"

namespace {
// Commas, CR and LF are written as escapes so a field never splits the line or breaks it. For
// example, "a,b" followed by a CR becomes a\x2Cb\r. Backslashes already in the text are left as
// they are.
std::string EscapeField(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ',') out += "\\x2C";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// Split starts with one empty field and knows no escapes: "" yields 1 field and "a,,b" yields 3.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

// A stored text field as the user sees it: \x2C back to a comma, the rest
// (the send box's escapes) kept for the send path to decode.
std::string UnescapeComma(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Either hex case is accepted. i += 3 plus the loop's ++i steps past all 4 characters of
        // the escape.
        if (field.compare(i, 4, "\\x2C") == 0 || field.compare(i, 4, "\\x2c") == 0) {
            out += ',';
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}
}  // namespace

// For example, enabled, every, 250 ms, text pattern OK and text response "hi,there" give
// Y,every,250,A,OK,A,hi\x2Cthere.
std::string FormatAnswerRule(const AnswerRule& r) {
    return std::string(r.enabled ? "Y" : "N") + "," + (r.once ? "once" : "every") + "," + std::to_string(r.delayMs) +
           "," + (r.patternHex ? "H" : "A") + "," + EscapeField(r.pattern) + "," + (r.responseHex ? "H" : "A") + "," +
           EscapeField(r.response);
}

// Fields are checked left to right and the first failure sets why. Text fields get only \x2C
// undone, so their \r and \n escapes survive until the send path decodes them.
std::optional<AnswerRule> ParseAnswerRule(const std::string& line, std::string& why, bool english) {
    const auto fail = [&](const std::string& en, const std::string& cn) {
        why = english ? en : cn;
        return std::nullopt;
    };
    const std::vector<std::string> f = Split(line);
    // An unescaped comma anywhere, such as one inside a HEX field, raises the count, e.g. to 8.
    if (f.size() != 7) {
        const std::string n = std::to_string(f.size());
        return fail("7 fields expected, " + n + " found", "应有7个字段, 实有" + n + "个");
    }
    AnswerRule r;
    if (f[0] != "Y" && f[0] != "N") return fail("enabled is Y or N", "启用须为Y或N");
    r.enabled = f[0] == "Y";
    if (f[1] != "once" && f[1] != "every") return fail("mode is once or every", "次数须为once或every");
    r.once = f[1] == "once";
    // Only 1 to 7 plain digits pass, so stoul below cannot throw and the value is at most 9999999.
    // Signs and spaces are rejected.
    if (f[2].empty() || f[2].size() > 7 || !std::all_of(f[2].begin(), f[2].end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return fail("delay is 0 to 9999999 ms", "延时须为0到9999999毫秒");
    r.delayMs = static_cast<uint32_t>(std::stoul(f[2]));
    for (int k : {3, 5})
        if (f[static_cast<size_t>(k)] != "A" && f[static_cast<size_t>(k)] != "H")
            return fail("kind is A or H", "类型须为A或H");
    r.patternHex = f[3] == "H";
    r.responseHex = f[5] == "H";
    r.pattern = r.patternHex ? f[4] : UnescapeComma(f[4]);
    r.response = r.responseHex ? f[6] : UnescapeComma(f[6]);
    if ((r.patternHex && !IsValidHexText(r.pattern)) || (r.responseHex && !IsValidHexText(r.response)))
        return fail("HEX bytes expected", "应为HEX字节");
    // Limits apply to the bytes after HEX parsing or escape decoding, not to the stored text. An
    // empty pattern is rejected because it could never match.
    if (PatternBytes(r.patternHex, r.pattern).empty()) return fail("the pattern is empty", "匹配内容为空");
    if (PatternBytes(r.patternHex, r.pattern).size() > AnswerMatcher::kMaxPattern)
        return fail("the pattern is longer than 4096 bytes", "匹配内容超过4096字节");
    if (PatternBytes(r.responseHex, r.response).size() > AnswerMatcher::kMaxPattern)
        return fail("the response is longer than 4096 bytes", "应答内容超过4096字节");
    return r;
}

std::string PatternBytes(bool hex, const std::string& encodedText) {
    return hex ? ParseHexText(encodedText) : DecodeEscapes(encodedText);
}

// The automaton is built in four passes: trie, failure and output links, breadth-first
// renumbering, and the dense table. Then the stream state, expected echo and chain count are
// cleared.
void AnswerMatcher::setRules(std::vector<Rule> rules) {
    rules_.clear();
    nodes_.assign(1, Node{});
    ends_.clear();
    for (int32_t& t : rootTable_) t = -1;
    for (size_t i = 0; i < rules.size(); ++i) {
        Rule& r = rules[i];
        // An oversized pattern is cleared so it never matches. It still gets a State below, which
        // keeps matcher indices aligned with the caller's list.
        if (r.pattern.size() > kMaxPattern) r.pattern.clear();
        // The trie of every pattern.
        int32_t node = 0;
        for (const char c : r.pattern) {
            const uint8_t b = static_cast<uint8_t>(c);
            // Root children live in rootTable_. Other children form a sibling list, and a new
            // child is put at its head.
            int32_t next = childOf(node, b);
            if (next < 0) {
                next = static_cast<int32_t>(nodes_.size());
                Node n;
                n.byte = b;
                if (node == 0) {
                    rootTable_[b] = next;
                } else {
                    n.sibling = nodes_[static_cast<size_t>(node)].child;
                    nodes_[static_cast<size_t>(node)].child = next;
                }
                nodes_.push_back(n);
            }
            node = next;
        }
        if (!r.pattern.empty()) {
            // Rules of one pattern are listed in their order.
            int32_t* link = &nodes_[static_cast<size_t>(node)].ends;
            while (*link >= 0) link = &ends_[static_cast<size_t>(*link)].second;
            *link = static_cast<int32_t>(ends_.size());
            ends_.emplace_back(i, -1);
        }
        rules_.push_back({std::move(r), false, false, {}});
    }
    // Failure and output links, breadth first.
    std::vector<int32_t> queue;
    queue.reserve(nodes_.size());
    // Depth-1 nodes fail to the root, and they seed the breadth-first queue.
    for (int32_t b = 0; b < 256; ++b) {
        const int32_t c = rootTable_[b];
        if (c < 0) continue;
        nodes_[static_cast<size_t>(c)].fail = 0;
        queue.push_back(c);
    }
    // The queue is ordered by depth, so a node's failure link is set before its children are
    // reached. Stepping from the parent's failure on the child's byte gives the child's failure.
    // With patterns "abc" and "bc", node abc fails to bc, which ends a pattern, so abc's output is
    // bc.
    for (size_t q = 0; q < queue.size(); ++q) {
        const int32_t node = queue[q];
        for (int32_t c = nodes_[static_cast<size_t>(node)].child; c >= 0; c = nodes_[static_cast<size_t>(c)].sibling) {
            const int32_t f = step(nodes_[static_cast<size_t>(node)].fail, nodes_[static_cast<size_t>(c)].byte);
            Node& n = nodes_[static_cast<size_t>(c)];
            n.fail = f;
            n.output = nodes_[static_cast<size_t>(f)].ends >= 0 ? f : nodes_[static_cast<size_t>(f)].output;
            queue.push_back(c);
        }
    }
    // Renumbered breadth first, so that the shallow states come first and
    // get a full table: a state's failure is shallower, so its row is
    // complete before the state's own is made.
    std::vector<int32_t> number(nodes_.size());
    number[0] = 0;
    // The root keeps number 0, and the queue entry at position q becomes q+1.
    for (size_t q = 0; q < queue.size(); ++q) number[static_cast<size_t>(queue[q])] = static_cast<int32_t>(q + 1);
    std::vector<Node> renumbered(nodes_.size());
    // Negative links (-1, none) pass through unchanged.
    const auto map = [&](int32_t n) { return n < 0 ? n : number[static_cast<size_t>(n)]; };
    for (size_t i = 0; i < nodes_.size(); ++i) {
        Node n = nodes_[i];
        n.child = map(n.child);
        n.sibling = map(n.sibling);
        n.fail = map(n.fail);
        n.output = map(n.output);
        renumbered[static_cast<size_t>(number[i])] = n;
    }
    nodes_ = std::move(renumbered);
    for (int32_t& t : rootTable_) t = map(t);
    reports_.assign(nodes_.size(), 0);
    // reports_ lets feed skip, in one look-up, states where no pattern ends at the state or at any
    // of its suffixes.
    for (size_t i = 0; i < nodes_.size(); ++i) reports_[i] = nodes_[i].ends >= 0 || nodes_[i].output >= 0;
    dense_ = 0;
    // At most 2048 rows of 256 int32 are built, which is 2 MB. A missing child falls back to the
    // failure state's row, which has a lower number and so is already filled; at the root it falls
    // back to 0.
    table_.assign(std::min(nodes_.size(), kDenseNodes) * 256, 0);
    for (size_t i = 0; i < std::min(nodes_.size(), kDenseNodes); ++i) {
        for (int b = 0; b < 256; ++b) {
            const int32_t c = childOf(static_cast<int32_t>(i), static_cast<uint8_t>(b));
            table_[i * 256 + static_cast<size_t>(b)] =
                c >= 0 ? c : i == 0 ? 0 : table_[static_cast<size_t>(nodes_[i].fail) * 256 + static_cast<size_t>(b)];
        }
        dense_ = i + 1;
    }
    at_ = 0;
    echo_.clear();
    answered_ = false;
    chain_ = 0;
}

// At the root this is O(1); elsewhere it is linear in the number of siblings.
int32_t AnswerMatcher::childOf(int32_t node, uint8_t b) const {
    if (node == 0) return rootTable_[b];
    for (int32_t c = nodes_[static_cast<size_t>(node)].child; c >= 0; c = nodes_[static_cast<size_t>(c)].sibling)
        if (nodes_[static_cast<size_t>(c)].byte == b) return c;
    return -1;
}

// Failure links are followed until some state has a child on b, or the root is reached.
int32_t AnswerMatcher::step(int32_t node, uint8_t b) const {
    for (;;) {
        const int32_t next = childOf(node, b);
        if (next >= 0) return next;
        if (node == 0) return 0;
        node = nodes_[static_cast<size_t>(node)].fail;
    }
}

void AnswerMatcher::expectEcho(const std::string& bytes, uint32_t now) {
    echo_ += bytes;
    // Only the last 4096 expected bytes are kept. The time is recorded for the chain test in feed.
    if (echo_.size() > kMaxPattern) echo_.erase(0, echo_.size() - kMaxPattern);
    answered_ = true;
    lastAnswer_ = now;
}

std::vector<size_t> AnswerMatcher::feed(const std::string& bytes, uint32_t now, std::vector<size_t>* paused) {
    std::vector<size_t> fired;
    // A lone root means no pattern, so nothing fires and the expected echo is left alone.
    if (nodes_.size() <= 1) return fired;
    // Our own answer coming back is skipped, as long as it comes back as sent.
    size_t from = 0;
    size_t echoed = 0;
    // The expected echo is matched only at the start of the chunk. With echo "OK" followed by CR
    // LF: a chunk "OK" skips 2 bytes and leaves CR LF expected, while a chunk "OKX" skips 2 and
    // then drops the rest of the echo. Skipped bytes never advance the automaton.
    while (echoed < echo_.size() && from < bytes.size() && bytes[from] == echo_[echoed]) {
        ++echoed;
        ++from;
    }
    echo_.erase(0, echoed);
    if (from < bytes.size()) echo_.clear();
    std::vector<size_t> here;  // the rules ending at one byte
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t at = at_;
    // Starting from at_ lets a match span chunks.
    for (size_t i = from; i < bytes.size(); ++i) {
        at = next(at, data[i]);
        if (!reports_[static_cast<size_t>(at)]) continue;
        const Node& n = nodes_[static_cast<size_t>(at)];
        int32_t out = n.ends >= 0 ? at : n.output;
        here.clear();
        for (; out >= 0; out = nodes_[static_cast<size_t>(out)].output)
            for (int32_t e = nodes_[static_cast<size_t>(out)].ends; e >= 0; e = ends_[static_cast<size_t>(e)].second)
                here.push_back(ends_[static_cast<size_t>(e)].first);
        // Suffix outputs are gathered deepest first, so sorting restores rule-index order.
        std::sort(here.begin(), here.end());
        for (size_t r : here) {
            State& s = rules_[r];
            // A once-rule counts as done as soon as it fires, even if its answer is later dropped.
            if (s.paused || (s.rule.once && s.done)) continue;
            while (!s.recent.empty() && now - s.recent.front() >= 1000) s.recent.pop_front();
            // Data that came soon after our own answer, answered again and
            // again: two ends answering each other.
            chain_ = answered_ && now - lastAnswer_ <= kFollowMs ? chain_ + 1 : 0;
            // recent keeps only ticks younger than 1000 ms, so with 10 already there the 11th
            // match pauses the rule. The unsigned subtractions stay correct across tick
            // wrap-around.
            if (static_cast<int>(s.recent.size()) >= kMaxPerSecond || chain_ > kMaxChain) {
                s.paused = true;
                chain_ = 0;
                if (paused) paused->push_back(r);
                continue;
            }
            s.recent.push_back(now);
            s.done = true;
            fired.push_back(r);
        }
    }
    // The state is saved so the next chunk continues where this one ended.
    at_ = at;
    return fired;
}
