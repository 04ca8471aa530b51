// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <exception>
#include <string>

// What the system said, appended to a message in the window's language:
// the user sees why (and, for a port refused, how to get access).
std::string WithReason(std::string text, const std::exception& e);

// The English text of a serial port that failed, opening or sending.
extern const char kSerialPortErrorEn[];
