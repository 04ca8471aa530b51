#pragma once
#include "app/platform.h"

class RealClock : public Clock {
public:
    uint32_t tickCount() override;
    LocalTime localTime() override;
};

class RealSystemInfo : public SystemInfo {
public:
    std::string exeFolder() override;
    // From the locale the session runs in (LC_ALL / LC_MESSAGES / LANG via
    // QLocale), mapped to the Windows-style identifiers.
    int defaultLangId() override;
};
