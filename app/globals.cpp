#include "app/globals.h"

int LinkMode;
bool NetConnected;
bool IsEnglish;
bool StopFlag;
int32_t TxCount;
int32_t RxCount;
uint32_t DisplayLimit;
std::string VersionText;
std::string HexModeText, TextModeText;
std::string PendingSendText;
bool PendingSendHex;
bool IniImported;
std::string NetStatusText;
std::string RxRawLog, RxHexLog, RxTextLog;
std::string RxCaptureFileName;
bool LeadBytePending;
std::string PendingLeadByte;
uint32_t LastRxTick;
std::string PortStateText;
std::string CtsText, DsrText, RlsdText;
int32_t TickCounter;
std::array<uint32_t, 256> Crc32Table;
bool Crc32TableBuilt;
std::string TermLine;
std::string LocalHostName;

const std::array<int32_t, 26> BaudRateTable = {
    0,      110,    300,    600,    1200,   2400,   4800,   9600,    14400,
    19200,  38400,  56000,  57600,  115200, 128000, 230400, 256000,  460800,
    500000, 512000, 600000, 750000, 921600, 1000000, 1500000, 2000000};
const std::array<const char*, 4> DataBitsText = {"5", "6", "7", "8"};
const std::array<const char*, 3> StopBitsText = {"1", "1.5", "2"};
const std::array<const char*, 5> ParityText = {"None", "Odd", "Even", "Mark", "Space"};
const std::array<const char*, 4> FlowControlText = {"HardWare", "SoftWare", "None", "Custom"};

void ResetGlobals() {
    LinkMode = 0;
    NetConnected = false;
    IsEnglish = false;
    StopFlag = false;
    TxCount = 0;
    RxCount = 0;
    DisplayLimit = 1000000;
    VersionText = "5.12";
    HexModeText = "12 FF 00 30";
    TextModeText = "abcdefg";
    PendingSendText.clear();
    PendingSendHex = false;
    IniImported = false;
    NetStatusText.clear();
    RxRawLog.clear();
    RxHexLog.clear();
    RxTextLog.clear();
    RxCaptureFileName.clear();
    LeadBytePending = false;
    PendingLeadByte.clear();
    LastRxTick = 0;
    PortStateText.clear();
    CtsText.clear();
    DsrText.clear();
    RlsdText.clear();
    TickCounter = 0;
    TermLine.clear();
    LocalHostName.clear();
}

namespace {
struct InitGlobals {
    InitGlobals() { ResetGlobals(); }
} initGlobals;
}  // namespace
