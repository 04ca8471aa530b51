// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/language.h"

int LangIdFromLocaleName(const std::string& name) {
    // Keep only language_TERRITORY, drop ".codeset" and "@modifier".
    std::string s;
    for (char c : name) {
        if (c == '.' || c == '@') break;
        // Copying stops at the first '.' or '@', and '-' becomes '_', so "zh-TW" becomes "zh_TW"
        // and "en_GB.UTF-8" becomes "en_GB".
        s += (c == '-') ? '_' : c;
    }
    if (s == "zh_CN") return LangChinesePRC;
    if (s == "zh_TW") return LangChineseTaiwan;
    if (s == "en_US") return LangEnglishUS;
    if (s == "en_GB") return LangEnglishUK;
    return LangChinesePRC;
}
