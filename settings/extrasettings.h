// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keeper of velto-extra.ini beside velto51.ini: read once at start-up,
// written whenever one of its values changes (temporary file, renamed when
// complete). A file that cannot be read is left alone and said so on
// standard error, and never replaced; a write that fails, or that would
// make a file too large to be read back, is told in the standard box.
#include <functional>
#include <string>
#include <vector>

#include "settings/extrafile.h"

class Dialogs;

class ExtraSettings {
public:
    // folder: the settings file's folder (asked at every read and write).
    ExtraSettings(std::function<std::string()> folder, Dialogs& dialogs);

    std::string path() const;
    void load();
    const ExtraFile& file() const { return file_; }

    bool flag(const std::string& key, bool def) const;
    // Each writes the file when the value changed.
    void setFlag(const std::string& key, bool on);
    void set(const std::string& key, const std::string& value);
    // Replaces prefix1, prefix2, ... with values (numbered from 1).
    void setNumbered(const std::string& prefix, const std::vector<std::string>& values);

private:
    void write();
    std::function<std::string()> folder_;
    Dialogs& dialogs_;
    ExtraFile file_;
    std::string unreadable_;  // why the file could not be read at start ("" it could)
};
