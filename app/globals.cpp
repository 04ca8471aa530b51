#include "app/globals.h"

bool IsEnglish;

void ResetGlobals() {
    IsEnglish = false;
}

namespace {
struct InitGlobals {
    InitGlobals() { ResetGlobals(); }
} initGlobals;
}  // namespace
