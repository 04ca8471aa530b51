// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes as hex text and back, as every part of the program writes and
// reads it: upper-case digit pairs, a space after each pair.
#include <cstddef>
#include <cstdint>
#include <string>

// Two upper-case hex digits, high nibble first: 10 -> "0A".
std::string ByteToHex(uint8_t b);
// Each byte as two hex digits and a space: 00 1F A5 -> "00 1F A5 ".
std::string BytesToHexText(const std::string& bytes);
// Appends the same text to `out` without a temporary.
void AppendHexText(std::string& out, const char* data, size_t n);

// Value of two hex digit characters; a character that is no hex digit is 0.
// Lower case is folded by subtracting 0x20 from bytes above 0x60.
unsigned char HexPairToByte(char high, char low);
// True when every byte is 0-9, A-F, a-f, space, CR or LF (empty is valid).
bool IsValidHexText(const std::string& text);
// Pairs of digits to bytes; separators (space, CR, LF) may stand anywhere,
// also inside a pair; a lone last digit is dropped. "1 2" -> 12, "123" -> 12.
std::string ParseHexText(const std::string& text);
