// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time the program reads: a real clock, or a fake one in tests.
#include <time.h>

#include <cstdint>

struct LocalTime {
    int hour = 0, minute = 0, second = 0, msec = 0;
    int year = 2000, month = 1, day = 1;
};

// Milliseconds of the system's monotonic clock, wrapping at 32 bits: the
// real clock's tick, which a reader thread may take too.
inline uint32_t MonotonicTickMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 32 bits. Also
    // called on a serial reader's thread (the reads' stamps).
    virtual uint32_t tickCount() = 0;
    virtual LocalTime localTime() = 0;
    // A test clock may let a pause pass at once by moving its own time;
    // true when it did. A real clock leaves the waiting to the caller.
    virtual bool jumpPause(uint32_t ms) {
        (void)ms;
        return false;
    }
};
