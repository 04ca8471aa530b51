// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// Adds n to a byte counter kept 32-bit as the status bar shows it: the sum
// is taken unsigned, so passing 2 GiB wraps instead of overflowing.
inline void AddWrapped(int32_t& counter, uint64_t n) {
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}
