// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/bootport.h"

#include <stdexcept>

#include "link/serialsettings.h"

// Searches BaudRateTable from index 1 on and sets the first exact match by its index; a rate the
// table lacks throws, so only table rates reach the line.
void BootPort::setBaud(int32_t rate) {
    for (size_t i = 1; i < BaudRateTable.size(); ++i)
        if (BaudRateTable[i] == rate) return setBaudIndex(static_cast<int>(i));
    throw std::runtime_error(std::to_string(rate) + " bit/s is not a rate this port can be set to");
}

namespace {
constexpr int kTurnMs = 100;  // a wait for replies looks at the clock this often
}  // namespace

BootPort::Read BootPort::read(std::string& out, size_t n, uint32_t timeoutMs) {
    const uint32_t since = tickCount();
    uint64_t seen = unread();
    while (unread() < n) {
        waitForEvents(kTurnMs);
        if (stopRequested()) return Read::Stopped;
        if (!connected()) return Read::Closed;
        if (unread() != seen) {
            seen = unread();
            continue;
        }
        // The limit counts from the start of the call, and a turn that brought new bytes skips
        // this check; unsigned subtraction keeps the difference right when tickCount() wraps.
        if (tickCount() - since >= timeoutMs) return Read::TimedOut;
    }
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // receivedByte numbers bytes from 1, so with readAt_ at 10 and n of 3 the bytes 11, 12 and
        // 13 are read.
        const int b = receivedByte(readAt_ + 1 + i);
        out += static_cast<char>(b < 0 ? 0 : b);
    }
    readAt_ += n;
    return Read::Done;
}

bool BootPort::pollUnread(uint64_t n, int ms) {
    poll(readAt_ + n, ms);
    return unread() >= n;
}
