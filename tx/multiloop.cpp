// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/multiloop.h"

#include <algorithm>

#include "base/numtext.h"

// Text that is not a number counts as 0 before the clamp, so "150" gives "99" and "-3" gives "0".
std::string NormaliseOrder(const std::string& text) {
    const int32_t n = ParseInt32Def(text, 0);
    return std::to_string(std::clamp<int32_t>(n, 0, 99));
}

// A non-number falls back to 1000 ms before the clamp, so "0" gives "1" and "250000" gives
// "99999".
std::string NormaliseDelay(const std::string& text) {
    const int32_t n = ParseInt32Def(text, 1000);
    return std::to_string(std::clamp<int32_t>(n, 1, 99999));
}

// This does no clamping, so a value outside 1..99999 passes through unchanged to the caller.
int32_t DelayOf(const std::string& text) { return ParseInt32Def(text, 1000); }

void MultiLoop::start(const std::vector<std::string>& orderTexts) {
    LoopOrder.clear();
    for (size_t r = 0; r < orderTexts.size(); ++r)
        LoopOrder.push_back({static_cast<int32_t>(r), ParseInt32Def(orderTexts[r], 0)});
    // Orders 3,1,3 for rows 0,1,2 sort to rows 1,0,2; rows with order 0 stay in the list, and next
    // skips them.
    std::stable_sort(LoopOrder.begin(), LoopOrder.end(),
                     [](const LoopEntry& a, const LoopEntry& b) { return a.order < b.order; });
    LoopRestart = true;
}

int MultiLoop::next(const std::function<bool(int row)>& sendable) {
    const int n = static_cast<int>(LoopOrder.size());
    if (LoopRestart) {
        LoopPos = 0;
        LoopSkipCount = 0;
        LoopRestart = false;
    }
    if (n == 0) return -1;
    for (;;) {
        if (LoopPos >= n) {
            LoopPos = 0;
            LoopSkipCount = 0;
        }
        const LoopEntry& e = LoopOrder[static_cast<size_t>(LoopPos)];
        if (e.order != 0 && sendable(e.row)) return e.row;
        // The skip count restarts each time the position wraps to 0, so -1 means a full pass from
        // the first entry found no row with a nonzero order that sendable accepts.
        if (++LoopSkipCount >= n) {
            LoopSkipCount = 0;
            return -1;
        }
        ++LoopPos;
    }
}
