// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time the program reads: a real clock, or a fake one in tests.
#include <cstdint>

struct LocalTime {
    int hour = 0, minute = 0, second = 0, msec = 0;
    int year = 2000, month = 1, day = 1;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 32 bits.
    virtual uint32_t tickCount() = 0;
    virtual LocalTime localTime() = 0;
    // A test clock may let a pause pass at once by moving its own time;
    // true when it did. A real clock leaves the waiting to the caller.
    virtual bool jumpPause(uint32_t ms) {
        (void)ms;
        return false;
    }
};
