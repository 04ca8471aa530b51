// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/answerrules.h"

#include <algorithm>
#include <cctype>

#include "tx/sendencoder.h"

namespace {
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

std::string FormatAnswerRule(const AnswerRule& r) {
    return std::string(r.enabled ? "Y" : "N") + "," + (r.once ? "once" : "every") + "," + std::to_string(r.delayMs) +
           "," + (r.patternHex ? "H" : "A") + "," + EscapeField(r.pattern) + "," + (r.responseHex ? "H" : "A") + "," +
           EscapeField(r.response);
}

std::optional<AnswerRule> ParseAnswerRule(const std::string& line, std::string& why, bool english) {
    const auto fail = [&](const std::string& en, const std::string& cn) {
        why = english ? en : cn;
        return std::nullopt;
    };
    const std::vector<std::string> f = Split(line);
    if (f.size() != 7) {
        const std::string n = std::to_string(f.size());
        return fail("7 fields expected, " + n + " found", "应有7个字段, 实有" + n + "个");
    }
    AnswerRule r;
    if (f[0] != "Y" && f[0] != "N") return fail("enabled is Y or N", "启用须为Y或N");
    r.enabled = f[0] == "Y";
    if (f[1] != "once" && f[1] != "every") return fail("mode is once or every", "次数须为once或every");
    r.once = f[1] == "once";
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
    if (PatternBytes(r.patternHex, r.pattern).empty()) return fail("the pattern is empty", "匹配内容为空");
    if (PatternBytes(r.patternHex, r.pattern).size() > AnswerMatcher::kMaxPattern)
        return fail("the pattern is longer than 4096 bytes", "匹配内容超过4096字节");
    return r;
}

std::string PatternBytes(bool hex, const std::string& encodedText) {
    return hex ? ParseHexText(encodedText) : DecodeEscapes(encodedText);
}

void AnswerMatcher::setRules(std::vector<Rule> rules) {
    rules_.clear();
    longest_ = 0;
    for (Rule& r : rules) {
        if (r.pattern.size() > kMaxPattern) r.pattern.clear();
        longest_ = std::max(longest_, r.pattern.size());
        rules_.push_back({std::move(r), false, false, {}});
    }
    tail_.clear();
    echo_.clear();
}

void AnswerMatcher::expectEcho(const std::string& bytes) {
    echo_ += bytes;
    if (echo_.size() > kMaxPattern) echo_.erase(0, echo_.size() - kMaxPattern);
}

std::vector<size_t> AnswerMatcher::feed(const std::string& bytes, uint32_t now, std::vector<size_t>* paused) {
    std::vector<size_t> fired;
    if (rules_.empty() || longest_ == 0) return fired;
    // Our own answer coming back is skipped, as long as it comes back as sent.
    size_t from = 0;
    while (!echo_.empty() && from < bytes.size() && bytes[from] == echo_[0]) {
        echo_.erase(0, 1);
        ++from;
    }
    if (from < bytes.size()) echo_.clear();
    std::string data;
    data.reserve(tail_.size() + bytes.size() - from);
    data.append(tail_).append(bytes, from, std::string::npos);
    const size_t fresh = tail_.size();  // matches must end in the new bytes
    struct Hit {
        size_t end, rule;
    };
    std::vector<Hit> hits;
    for (size_t i = 0; i < rules_.size(); ++i) {
        State& s = rules_[i];
        if (s.paused || (s.rule.once && s.done) || s.rule.pattern.empty()) continue;
        const std::string& p = s.rule.pattern;
        for (size_t at = data.find(p); at != std::string::npos; at = data.find(p, at + 1)) {
            if (at + p.size() <= fresh) continue;
            hits.push_back({at + p.size(), i});
            if (s.rule.once) break;
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.end < b.end; });
    for (const Hit& h : hits) {
        State& s = rules_[h.rule];
        if (s.paused || (s.rule.once && s.done)) continue;
        while (!s.recent.empty() && now - s.recent.front() >= 1000) s.recent.pop_front();
        if (static_cast<int>(s.recent.size()) >= kMaxPerSecond) {
            s.paused = true;
            if (paused) paused->push_back(h.rule);
            continue;
        }
        s.recent.push_back(now);
        s.done = true;
        fired.push_back(h.rule);
    }
    // Only what a match still to come may begin with is kept.
    const size_t keep = longest_ - 1;
    tail_ = data.size() > keep ? data.substr(data.size() - keep) : data;
    return fired;
}
