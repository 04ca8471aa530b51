// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions of received bytes for the receive window. Pure functions.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "base/hextext.h"

// Display text of raw bytes: 0x00 -> "\0" (two characters), CR dropped,
// LF -> CR LF, every other byte copied. For inputs of 10000 bytes or more
// `progress` is told 0 first, then i*100/(n+1) as it changes, then -1 when
// the conversion ends (the caller shows and hides a progress bar).
std::string RawToDisplayText(const std::string& bytes,
                             const std::function<void(int)>& progress = {});

// Holds back the last byte of display text d when it is the first half of a
// GBK character whose second half has not arrived; puts a byte held back
// earlier in front of d. An empty d changes nothing.
void ApplySplitCharRule(std::string& d, bool& leadBytePending, std::string& pendingLeadByte);

// The same for UTF-8: holds back the start of a character whose other
// bytes have not arrived (up to three bytes).
void ApplyUtf8SplitRule(std::string& d, bool& leadBytePending, std::string& pendingLeadByte);

// "[hh:mm:ss.mmm" of a local time.
std::string FormatTimeStamp(int hour, int minute, int second, int msec);

// CR LF, the time stamp and "]收←◆" (GBK) or "]IN←◆" in English.
std::string PacketHeader(int hour, int minute, int second, int msec, bool english);

// Where to cut the front off GBK text so that at most `keep` bytes remain
// without splitting a double-byte character: the first character that
// starts at or after size - keep. 0 when the text is no longer than `keep`.
size_t GbkTailStart(const std::string& text, size_t keep);
// The same for text of either encoding.
size_t TextTailStart(const std::string& text, size_t keep, bool utf8);

// The received bytes behind text selected in the receive window: packet
// headers and send echoes are left out; in HEX display the whole hex pairs
// selected, in text display the characters in the chosen encoding (a line
// break is LF, as received; "\0" is the byte 0x00 it shows).
std::string ReceivedBytesOf(const QString& selected, bool hexShown, bool utf8);
