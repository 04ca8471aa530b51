// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// The window speaks English (else Chinese); set at start-up and by the
// language switch.
extern bool IsEnglish;

// Language identifiers of the start-up language check.
enum LangId : int {
    LangChinesePRC = 2052,
    LangChineseTaiwan = 1028,
    LangEnglishUS = 1033,
    LangEnglishUK = 2057,
};

// Maps a POSIX/Qt locale name ("zh_CN", "en_GB.UTF-8", "zh-TW") to the
// identifier the start-up check understands; anything unknown is 2052.
int LangIdFromLocaleName(const std::string& name);
