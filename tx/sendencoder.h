// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turning the send box's text into a frame, and the echo of a sent frame.
// Pure functions over GBK byte strings.
#include <string>

#include "base/hextext.h"

// Backslash escapes: \0 \\ \a \b \f \n \r \t \v and \xHH (lower case only);
// any other escaped byte keeps its backslash; a trailing backslash stays;
// "\x" with fewer than two bytes after it is dropped with what follows.
std::string DecodeEscapes(const std::string& text);

// CR LF, "[hh:mm:ss.mmm", "]发→◇" (or "]OUT→◇"), the frame as hex text
// (hexDisplay) or display text, and "□".
std::string FormatSendEcho(const std::string& frame, bool hexDisplay, int hour, int minute, int second, int msec,
                           bool english);
