// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file "velto51.ini": its byte layout, escaping and records.
// GBK text; lines separated by CR LF on writing, split at LF on reading.
#include <array>
#include <string>
#include <vector>

#include "base/stored.h"

constexpr const char* kSettingsFileName = "velto51.ini";
constexpr int kIniRows = 99;

// "," CR LF <-> 0x02 0x03 0x04 in free texts (row data and comments, the
// kept send-box texts).
std::string EscapeIniText(const std::string& text);
std::string UnescapeIniText(const std::string& text);

// One multi-string row as stored.
struct IniRow {
    bool hex = false;
    std::string data, comment;  // unescaped
    std::string order, delay;   // as their boxes show them
};

// The single settings in file order, with the comment line written before
// each (GBK), in the order of the file; the keys are named in base/stored.h.
struct IniKey {
    SettingKey key;
    const char* comment;  // UTF-8 in the source
};
const std::vector<IniKey>& IniKeys();

// The whole file as the writer makes it: header, 99 row triples, then for
// every key of IniKeys() its comment and "N<key>=," plus its value (values
// are given in that order, already escaped where needed), then ";end".
std::string ComposeIni(const std::array<IniRow, kIniRows>& rows, const std::vector<std::string>& values);

// The records of a file in order: lines end at LF (bytes after the last LF
// form no line); only lines starting with "N" count. A key that is not a
// number becomes 0.
std::vector<IniRecord> ParseIni(const std::string& bytes);
