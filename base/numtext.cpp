// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/numtext.h"

bool ParseInt32(const std::string& text, int32_t& value) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    bool neg = false;
    // Only spaces are trimmed. A sign may stand before a "$" or "0x" prefix, so "-$10" reads as
    // -16.
    if (i < n && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it fails.
    if (i >= n) return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        // The check after each digit keeps v far inside int64. It allows 0x80000000 so that
        // "-2147483648" can be read; the range test after the sign rejects it when positive.
        if (v > 0x80000000LL) return false;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

int32_t ParseInt32Def(const std::string& text, int32_t fallback) {
    int32_t v;
    return ParseInt32(text, v) ? v : fallback;
}
