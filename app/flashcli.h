// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velto --flash, --read, --erase, --unprotect: a bootloader run without a
// window, its report on standard error.
#include <cstdint>
#include <cstdio>
#include <string>

#include "isp/isprun.h"

struct FlashRequest {
    IspOptions::Operation operation = IspOptions::Operation::Flash;
    std::string hexFile;   // --flash: the file written (HEX, or a binary)
    std::string readFile;  // --read: where what is read goes
    std::string device;    // the serial device's path
    bool verify = false;
    bool slow = false;  // 115200 bit/s instead of 500000
    bool go = true;
    bool english = true;
    int timeoutS = 5;  // a chip silent this long is given up (not the erase)
    bool binary = false;
    uint32_t address = 0x08000000u, length = 0, goAddress = 0;
    int32_t baud = 0;
    std::string resetSequence;  // "" the one-key cable's
    int retries = 1;
    // After the start: the port at this rate, what the chip sends copied
    // to `monitorOut` until a stop or the device goes (0: no monitor).
    int32_t monitorBaud = 0;
    std::FILE* monitorOut = nullptr;
};

// Exit statuses.
constexpr int kFlashOk = 0, kFlashFailed = 1, kFlashBadArguments = 2;

// Runs one programming run; stopFd becomes readable when the user asks to
// stop (-1: none). out gets the run's lines and its progress: a bar that
// redraws itself within `columns` when out is a terminal of that width,
// plain lines when columns is 0 (no terminal, or its width unknown).
int RunFlash(const FlashRequest& request, int stopFd, std::FILE* out, int columns);

// One state of the bar ("write  [#####     ]  50%     1024 bytes  12.3 KiB/s"),
// shorter than `columns`.
std::string BarLine(const char* what, uint64_t bytes, int percent, double kibPerSecond, int columns);

// The language of the environment's locale: Chinese when the first of
// LC_ALL, LC_MESSAGES and LANG that is set starts with "zh".
bool EnvironmentIsEnglish(const char* lcAll, const char* lcMessages, const char* lang);
