#pragma once
// The program's shared state: one instance per process, touched only on the
// user-interface thread. Byte strings hold GBK bytes and may contain 0x00.
#include <array>
#include <cstdint>
#include <string>

extern bool IsEnglish;
extern bool StopFlag;          // asks a long-running loop to end
extern int32_t TxCount;
extern std::string VersionText;
extern std::string HexModeText, TextModeText;
extern std::string PendingSendText;
extern bool PendingSendHex;
extern bool IniImported;
extern std::string NetStatusText;
extern std::string RxCaptureFileName;
extern std::string PortStateText;
extern std::string CtsText, DsrText, RlsdText;
extern int32_t TickCounter;
// The web addresses H1 .. H7 open (entry k - 1 for Hk); a news page replaces 1 .. 5.
extern std::array<std::string, 7> BannerLinks;  // the page the waveform window shows when not live
extern std::string TermLine;       // keys typed into the receive window, not yet sent
extern std::string LocalHostName;  // this machine's host name, read when a network link is chosen

// Adds n bytes to TxCount. The counters stay 32-bit; the sum is
// taken unsigned so that passing 2 GiB wraps instead of overflowing.
inline void AddToCount(int32_t& counter, uint64_t n) {
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}

// Puts every variable back to its start-up value (tests start clean).
void ResetGlobals();
