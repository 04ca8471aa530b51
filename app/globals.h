// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's shared state: one instance per process, touched only on the
// user-interface thread. Byte strings hold GBK bytes and may contain 0x00.
#include <cstdint>
#include <string>

#include "base/version.h"

#include "base/language.h"

// Puts every variable back to its start-up value (tests start clean).
void ResetGlobals();
