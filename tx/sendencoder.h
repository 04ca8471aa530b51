// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turning the send box's text into a frame, and the echo of a sent frame.
// Pure functions over GBK byte strings.
#include <string>

// Value of two hex digit characters; a character that is no hex digit is 0.
// Lower case is folded by subtracting 0x20 from bytes above 0x60.
unsigned char HexPairToByte(char high, char low);

// True when every byte is 0-9, A-F, a-f, space, CR or LF (empty is valid).
bool IsValidHexText(const std::string& text);

// Pairs of digits to bytes; separators (space, CR, LF) may stand anywhere,
// also inside a pair; a lone last digit is dropped. "1 2" -> 12, "123" -> 12.
std::string ParseHexText(const std::string& text);

// Backslash escapes: \0 \\ \a \b \f \n \r \t \v and \xHH (lower case only);
// any other escaped byte keeps its backslash; a trailing backslash stays;
// "\x" with fewer than two bytes after it is dropped with what follows.
std::string DecodeEscapes(const std::string& text);

// CR LF, "[hh:mm:ss.mmm", "]发→◇" (or "]OUT→◇"), the frame as hex text
// (hexDisplay) or display text, and "□".
std::string FormatSendEcho(const std::string& frame, bool hexDisplay, int hour, int minute, int second, int msec,
                           bool english);
