// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/globals.h"

bool IsEnglish;

void ResetGlobals() {
    IsEnglish = false;
}

namespace {
// Runs ResetGlobals during static initialization, so IsEnglish starts false.
struct InitGlobals {
    InitGlobals() { ResetGlobals(); }
} initGlobals;
}  // namespace
