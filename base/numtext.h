// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>

// Reads a whole text as a 32-bit integer the way the edits of the window are
// read: blanks around it, an optional sign, decimal digits or a "$"/"0x" hex
// number. False for anything else, an empty text or an overflow.
bool ParseInt32(const std::string& text, int32_t& value);
// The integer in text, or `fallback` when it is not one.
int32_t ParseInt32Def(const std::string& text, int32_t fallback);
