// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velto --flash: the programming run without a window, its report on
// standard error.
#include <cstdio>
#include <string>

struct FlashRequest {
    std::string hexFile;
    std::string device;  // the serial device's path
    bool verify = false;
    bool slow = false;  // 115200 bit/s instead of 500000
    bool go = true;
    bool english = true;
};

// Exit statuses.
constexpr int kFlashOk = 0, kFlashFailed = 1, kFlashBadArguments = 2;

// Runs one programming run; stopFd becomes readable when the user asks to
// stop (-1: none). out gets the run's lines and its progress, a bar that
// redraws itself when out is a terminal (terminal), plain lines otherwise.
int RunFlash(const FlashRequest& request, int stopFd, std::FILE* out, bool terminal);

// The language of the environment's locale: Chinese when the first of
// LC_ALL, LC_MESSAGES and LANG that is set starts with "zh".
bool EnvironmentIsEnglish(const char* lcAll, const char* lcMessages, const char* lang);
