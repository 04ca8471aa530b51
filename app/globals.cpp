#include "app/globals.h"

bool IsEnglish;
bool StopFlag;
int32_t TxCount;
std::string VersionText;
std::string HexModeText, TextModeText;
std::string PendingSendText;
bool PendingSendHex;
bool IniImported;
std::string NetStatusText;
std::string RxCaptureFileName;
std::string PortStateText;
std::string CtsText, DsrText, RlsdText;
int32_t TickCounter;
std::array<std::string, 7> BannerLinks;
std::string TermLine;
std::string LocalHostName;

void ResetGlobals() {
    IsEnglish = false;
    StopFlag = false;
    TxCount = 0;
    VersionText = "5.12";
    HexModeText = "12 FF 00 30";
    TextModeText = "abcdefg";
    PendingSendText.clear();
    PendingSendHex = false;
    IniImported = false;
    NetStatusText.clear();
    RxCaptureFileName.clear();
    PortStateText.clear();
    CtsText.clear();
    DsrText.clear();
    RlsdText.clear();
    TickCounter = 0;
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
