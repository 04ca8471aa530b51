// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows' part of the settings file; the other parts keep their keys
// through StoredPart (base/stored.h).
#include <array>

#include "base/stored.h"
#include "settings/inifile.h"

// The keeper of the 99 prepared rows, which the file holds in a layout of
// their own.
class StoredRows {
public:
    virtual ~StoredRows() = default;
    virtual std::array<IniRow, kIniRows> storedRows() const = 0;
};
