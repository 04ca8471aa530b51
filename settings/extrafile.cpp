// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/extrafile.h"

#include <algorithm>
#include <cctype>

namespace {
// The number after prefix when key is prefix followed by 1 to 9 digits.
int NumberAfter(const std::string& key, const std::string& prefix) {
    // At most nine digits are accepted, which keeps n within int. With prefix "Rule": "Rule12"
    // gives 12, "Rule007" gives 7, and both "Rule" and "Rule1a" give -1.
    if (key.size() <= prefix.size() || key.size() > prefix.size() + 9 || key.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < key.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(key[i]))) return -1;
        n = n * 10 + (key[i] - '0');
    }
    return n;
}
}  // namespace

// A final LF adds no empty line, because at then reaches the end. Blank lines between other lines
// are kept with an empty key. A key is everything before the first '=', so "x=a=b" has key "x" and
// value "a=b".
ExtraFile::ExtraFile(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string text = bytes.substr(at, end - at);
        // The CR of a CR LF line is dropped so that neither key nor value carries it; bytes() puts
        // a CR LF after every line.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        at = end + 1;
        const size_t eq = text.find('=');
        lines_.push_back({eq == std::string::npos ? std::string() : text.substr(0, eq), std::move(text)});
    }
}

std::string ExtraFile::value(const std::string& key, const std::string& def) const {
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (!key.empty() && it->key == key) return it->text.substr(key.size() + 1);
    return def;
}

bool ExtraFile::has(const std::string& key) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return !key.empty() && l.key == key; });
}

void ExtraFile::set(const std::string& key, const std::string& value) {
    const std::string text = key + "=" + value;
    auto first = std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.key == key; });
    if (first == lines_.end()) {
        lines_.push_back({key, text});
        return;
    }
    first->text = text;
    // Dropping the later duplicates leaves the rewritten first line as the only one, so value()
    // and numbered() both see the new value.
    lines_.erase(std::remove_if(first + 1, lines_.end(), [&](const Line& l) { return l.key == key; }), lines_.end());
}

void ExtraFile::removeNumbered(const std::string& prefix) {
    lines_.erase(std::remove_if(lines_.begin(), lines_.end(),
                                [&](const Line& l) { return NumberAfter(l.key, prefix) >= 0; }),
                 lines_.end());
}

std::vector<std::pair<int, std::string>> ExtraFile::numbered(const std::string& prefix) const {
    std::vector<std::pair<int, std::string>> found;
    for (const Line& l : lines_) {
        const int n = NumberAfter(l.key, prefix);
        if (n < 0) continue;
        // A repeated number: the last one read holds, as for any key.
        auto same = std::find_if(found.begin(), found.end(), [n](const auto& f) { return f.first == n; });
        std::string v = l.text.substr(l.key.size() + 1);
        if (same != found.end()) same->second = std::move(v);
        else found.emplace_back(n, std::move(v));
    }
    // Orders by number whatever the file order: "Rule3=x" before "Rule1=y" gives
    // {(1,"y"),(3,"x")}.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

std::string ExtraFile::bytes() const {
    std::string out;
    // Every line, the last included, gets CR LF, so a file that lacked a final line end gains one
    // when written back.
    for (const Line& l : lines_) out += l.text + "\r\n";
    return out;
}
