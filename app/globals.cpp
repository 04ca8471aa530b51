#include "app/globals.h"

bool IsEnglish;
int32_t TxCount;
std::string HexModeText, TextModeText;
std::string PendingSendText;
bool PendingSendHex;

void ResetGlobals() {
    IsEnglish = false;
    TxCount = 0;
    HexModeText = "12 FF 00 30";
    TextModeText = "abcdefg";
    PendingSendText.clear();
    PendingSendHex = false;
}

namespace {
struct InitGlobals {
    InitGlobals() { ResetGlobals(); }
} initGlobals;
}  // namespace
