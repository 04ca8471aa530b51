// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// "COM" followed by the number after the first upper-case "COM" in text
// (leading blanks and a sign allowed, 0 without digits); empty when text
// holds no "COM". 'COM007' -> "COM7", "TCPClient" -> "".
std::string ExtractComName(const std::string& text);
