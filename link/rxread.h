// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One read of received bytes, as it came off the link.
#include <cstdint>
#include <string>
#include <vector>

struct RxRead {
    std::string bytes;
    uint32_t tick = 0;     // the window's clock when it was read
    bool stamped = false;  // false: read on the window's thread, stamped when shown
};
using RxReads = std::vector<RxRead>;
