// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A part of the window that keeps values in the settings file. The
// settings room asks every part for its keys when it writes the file, and
// hands each record read to the parts until one takes it.
#include <array>
#include <map>
#include <string>

#include "settings/inifile.h"

class StoredPart {
public:
    virtual ~StoredPart() = default;
    // Adds the values of the keys this part keeps.
    virtual void store(std::map<int, std::string>& values) = 0;
    // A file is about to be read.
    virtual void beginRestore() {}
    // One record read; false when its key is not this part's.
    virtual bool restore(const IniRecord& record) = 0;
    // The whole file is read: what depends only on the final state.
    virtual void endRestore() {}
};

// The keeper of the 99 prepared rows, which the file holds in a layout of
// their own.
class StoredRows {
public:
    virtual ~StoredRows() = default;
    virtual std::array<IniRow, kIniRows> storedRows() const = 0;
};
