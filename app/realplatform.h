// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/platform.h"

class RealClock : public Clock {
public:
    uint32_t tickCount() override;
    LocalTime localTime() override;
};

class RealBrowser : public Browser {
public:
    void openUrl(const std::string& address) override;
};

class RealSystemInfo : public SystemInfo {
public:
    std::string exeFolder() override;
    bool folderWritable(const std::string& folder) override;
    std::string environment(const char* name) override;
    // From the locale the session runs in (LC_ALL / LC_MESSAGES / LANG via
    // QLocale), mapped to the Windows-style identifiers.
    int defaultLangId() override;
};
