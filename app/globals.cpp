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
uint32_t WaveformPage;
std::array<std::string, 7> BannerLinks;
std::string TermLine;
std::string LocalHostName;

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
    WaveformPage = 0;
    {
        const std::string home = "https://www.velto-tools.net/";
        BannerLinks = {home, home, home, "https://www.velto-tools.net/download/", home,
                       "https://www.velto-tools.net/pcb/", "https://www.velto-tools.net/pcb/"};
    }
    TermLine.clear();
    LocalHostName.clear();
}

namespace {
struct InitGlobals {
    InitGlobals() { ResetGlobals(); }
} initGlobals;
}  // namespace
