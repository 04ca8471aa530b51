#pragma once
// The program's shared state: one instance per process, touched only on the
// user-interface thread. Byte strings hold GBK bytes and may contain 0x00.
#include <array>
#include <cstdint>
#include <string>

extern int LinkMode;           // 0 serial port, 1 TCP client, 2 TCP server, 3 UDP
extern bool NetConnected;
extern bool IsEnglish;
extern bool StopFlag;          // asks a long-running loop to end
extern int32_t TxCount;
extern int32_t RxCount;        // bytes held in RxRawLog
extern uint32_t DisplayLimit;  // RxRawLog size above which the window is trimmed
extern std::string VersionText;
extern std::string HexModeText, TextModeText;
extern std::string PendingSendText;
extern bool PendingSendHex;
extern bool IniImported;
extern std::string NetStatusText;
extern std::string RxRawLog, RxHexLog, RxTextLog;
extern std::string RxCaptureFileName;
extern bool LeadBytePending;
extern std::string PendingLeadByte;
extern uint32_t LastRxTick;
extern std::string PortStateText;
extern std::string CtsText, DsrText, RlsdText;
extern int32_t TickCounter;
extern std::array<uint32_t, 256> Crc32Table;  // built on first use
extern bool Crc32TableBuilt;
extern std::string TermLine;
extern std::string LocalHostName;  // this machine's host name, read when a network link is chosen  // keys typed into the receive window, not yet sent

extern const std::array<int32_t, 26> BaudRateTable;
extern const std::array<const char*, 4> DataBitsText;
extern const std::array<const char*, 3> StopBitsText;
extern const std::array<const char*, 5> ParityText;
extern const std::array<const char*, 4> FlowControlText;

// Puts every variable back to its start-up value (tests start clean).
void ResetGlobals();
