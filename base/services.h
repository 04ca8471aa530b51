// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The platform services the rooms use, each behind a small interface with a
// real implementation and a fake for tests. Texts cross these interfaces as
// GBK byte strings.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QColor;
class QFont;
struct SerialSettings;
struct DecodeSettings;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal message box with one OK button.
    virtual void message(const std::string& text) = 0;
    // A text-input box; false when cancelled (value then untouched).
    virtual bool inputQuery(const std::string& title, const std::string& prompt, std::string& value) = 0;
    // The font dialog preset with font and colour; returns with the dialog's
    // choice, or the preset when cancelled.
    virtual void chooseFont(QFont& font, QColor& color) = 0;
    // The colour dialog; false when cancelled.
    virtual bool chooseColor(QColor& color) = 0;
    // The "Setup" dialog of the serial settings; false on "Cancel".
    virtual bool serialSetup(SerialSettings& settings, const std::vector<std::string>& ports) = 0;
    // The frame decoding dialog, preset with settings; false on "Cancel".
    virtual bool decodeSetup(DecodeSettings& settings, bool english) = 0;
    // The open-file dialog; false when cancelled (path then untouched).
    virtual bool openFile(QString& path) = 0;
    // The save-file dialog, opened at path (a suggested name); false when
    // cancelled (path then untouched). It asks before replacing a file.
    virtual bool saveFile(QString& path) = 0;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // The folder of the executable (settings and saved files live there
    // when it is writable, see base/programfolder.h).
    virtual std::string exeFolder() = 0;
    // Whether files may be kept in `folder` (the executable's): false for an
    // installed copy, whoever runs it.
    virtual bool folderWritable(const std::string& folder) = 0;
    // An environment variable, "" when unset.
    virtual std::string environment(const char* name) = 0;
    // The system's default language identifier (2052, 1028, 1033, 2057, ...).
    virtual int defaultLangId() = 0;
};

class Browser {
public:
    virtual ~Browser() = default;
    // Opens a web address in the desktop's browser; does not wait for it.
    virtual void openUrl(const std::string& address) = 0;
};
