// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velto-extra.ini: what the program keeps beyond velto51.ini. UTF-8, CR LF,
// one key=value a line. Lines the program does not know (other keys,
// comments, blank lines) are kept as they are, in their place, so that a
// file written by a user or a script survives a save.
#include <string>
#include <vector>

class ExtraFile {
public:
    // Beyond the largest file the program itself writes (1000 answer rules
    // with patterns and responses of 4096 bytes, every byte an escape).
    static constexpr size_t kMaxBytes = 64u << 20;

    ExtraFile() = default;
    // Any bytes: a line without '=' is kept but has no key; CR LF or LF.
    explicit ExtraFile(const std::string& bytes);

    // The value of the last line with key, or def when there is none.
    std::string value(const std::string& key, const std::string& def = std::string()) const;
    bool has(const std::string& key) const;
    // Sets key: the first line with it is rewritten, later ones go; a new
    // key is added at the end.
    void set(const std::string& key, const std::string& value);
    // Removes every line whose key starts with prefix and is followed only
    // by digits (Rule1, Rule2, ...).
    void removeNumbered(const std::string& prefix);
    // The values of prefix1, prefix2, ... in their number's order, with the
    // number; gaps are allowed.
    std::vector<std::pair<int, std::string>> numbered(const std::string& prefix) const;

    std::string bytes() const;

private:
    struct Line {
        std::string key;  // "" for a line that is no key=value
        std::string text;  // the whole line, without its end
    };
    std::vector<Line> lines_;
};
