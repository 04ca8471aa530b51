#pragma once
// The program's shared state: one instance per process, touched only on the
// user-interface thread. Byte strings hold GBK bytes and may contain 0x00.
#include <cstdint>
#include <string>

#include "app/version.h"

extern bool IsEnglish;
extern int32_t TxCount;
extern std::string HexModeText, TextModeText;
extern std::string PendingSendText;
extern bool PendingSendHex;

// Adds n bytes to TxCount. The counters stay 32-bit; the sum is
// taken unsigned so that passing 2 GiB wraps instead of overflowing.
inline void AddToCount(int32_t& counter, uint64_t n) {
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}

// Puts every variable back to its start-up value (tests start clean).
void ResetGlobals();
