// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/hextext.h"

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

int digitValue(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes above 0x60 move down by 0x20, so 'c' (0x63) becomes 'C' (0x43), value 12; anything
    // that is still no digit counts as 0.
    if (u > 0x60) u = static_cast<unsigned char>(u - 0x20);
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return 0;
}
bool isSeparator(char c) { return c == ' ' || c == '\r' || c == '\n'; }
}  // namespace

std::string ByteToHex(uint8_t b) { return std::string{kHexDigits[b >> 4], kHexDigits[b & 0x0F]}; }

void AppendHexText(std::string& out, const char* data, size_t n) {
    size_t at = out.size();
    // The text is sized once to three characters per byte and filled through a pointer, so a long
    // append grows the string only once.
    out.resize(at + 3 * n);
    char* p = &out[at];
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<uint8_t>(data[i]);
        *p++ = kHexDigits[b >> 4];
        *p++ = kHexDigits[b & 0x0F];
        *p++ = ' ';
    }
}

std::string BytesToHexText(const std::string& bytes) {
    std::string out;
    AppendHexText(out, bytes.data(), bytes.size());
    return out;
}

unsigned char HexPairToByte(char high, char low) {
    // Each digit value is at most 15, so 15 * 16 + 15 = 255 always fits a byte.
    return static_cast<unsigned char>((digitValue(high) * 16 + digitValue(low)) & 0xFF);
}

bool IsValidHexText(const std::string& text) {
    for (char c : text) {
        // Only the characters are checked, not their pairing: an odd number of digits still
        // passes.
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || isSeparator(c);
        if (!ok) return false;
    }
    return true;
}

std::string ParseHexText(const std::string& text) {
    std::string out;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && isSeparator(text[i])) ++i;
        // Separators are skipped before each digit on its own, so "1 2" gives 0x12. Text ending
        // after a high digit breaks the loop, so "123" gives the single byte 0x12.
        if (i >= n) break;
        char high = text[i++];
        while (i < n && isSeparator(text[i])) ++i;
        if (i >= n) break;
        char low = text[i++];
        out += static_cast<char>(HexPairToByte(high, low));
    }
    return out;
}
