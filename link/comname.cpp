// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/comname.h"

#include <cstdint>

std::string ExtractComName(const std::string& text) {
    size_t p = text.find("COM");
    if (p == std::string::npos) return std::string();
    size_t i = p + 3;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        neg = text[i] == '-';
        ++i;
    }
    int64_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Digits past the cap are still consumed but not added, so n stays below 10^12 and cannot
        // overflow int64.
        if (n < 100000000000LL) n = n * 10 + (text[i] - '0');
        ++i;
    }
    // The sign applies after the digits: "COM -3" gives "COM-3", and "COM-" gives "COM0".
    if (neg) n = -n;
    return "COM" + std::to_string(n);
}
