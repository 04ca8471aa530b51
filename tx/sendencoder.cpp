// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/sendencoder.h"

#include "base/hextext.h"
#include "rx/rxconvert.h"

// Scans left to right, copying bytes until a backslash, which takes the byte after it as the
// escape; for example "a\\tb" becomes a, TAB, b.
std::string DecodeEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= n) {  // a trailing backslash stays
            out += '\\';
            break;
        }
        char e = text[++i];
        switch (e) {
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case 'a': out += '\x07'; break;
            case 'b': out += '\x08'; break;
            case 'f': out += '\x0C'; break;
            case 'n': out += '\x0A'; break;
            case 'r': out += '\x0D'; break;
            case 't': out += '\x09'; break;
            case 'v': out += '\x0B'; break;
            case 'x':
                // Here i is at the 'x', so both hex bytes (i + 1 and i + 2) must lie inside the
                // text; for "\\x41" n is 4 and i is 1, and the pair goes to HexPairToByte.
                if (i + 2 < n) {
                    out += static_cast<char>(HexPairToByte(text[i + 1], text[i + 2]));
                    i += 2;
                } else {
                    // Setting i to n ends the loop, so everything from the backslash on is lost;
                    // for "ab\\x4" nothing after "ab" is kept.
                    i = n;  // "\x" and a single byte after it are dropped
                }
                break;
            // Unknown escapes, upper-case "\\X" among them, pass through as both bytes, so "\\q"
            // stays "\\q".
            default:
                out += '\\';
                out += e;
                break;
        }
    }
    return out;
}

std::string FormatSendEcho(const std::string& frame, bool hexDisplay, int hour, int minute, int second, int msec,
                           bool english) {
    // "发→◇" and "→◇" in GBK; "□" is A1 F5.
    static const std::string kOutMarkerGbk = "]\xB7\xA2\xA1\xFA\xA1\xF3";
    static const std::string kOutMarkerEn = "]OUT\xA1\xFA\xA1\xF3";
    static const std::string kEnd = "\xA1\xF5";
    // The time stamp, marker, frame and end mark are joined in that order after a leading CR LF;
    // hexDisplay alone picks hex text or display text for the frame.
    return "\r\n" + FormatTimeStamp(hour, minute, second, msec) + (english ? kOutMarkerEn : kOutMarkerGbk) +
           (hexDisplay ? BytesToHexText(frame) : RawToDisplayText(frame)) + kEnd;
}
