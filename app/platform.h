// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The platform services the window is given (base/services.h, base/clock.h,
// the serial component and the port system), each with a real
// implementation (realplatform.cpp, ui/dialogs.cpp) and a fake for tests
// (tests/fakes).
#include <QColor>
#include <QFont>
#include <string>

#include "base/clock.h"
#include "base/services.h"
#include "link/portsystem.h"
#include "link/serialcomponent.h"

// The page the program reads after start-up for news of a newer release.
constexpr const char* kNewsAddress = "https://www.velto-tools.net/news/velto5.txt";

// What the window is given; the caller owns every object.
struct Platform {
    SerialComponent* serial = nullptr;
    Dialogs* dialogs = nullptr;
    Clock* clock = nullptr;
    SystemInfo* system = nullptr;
    PortSystem* ports = nullptr;
    Browser* browser = nullptr;  // none: web addresses are not opened
    std::string newsAddress = kNewsAddress;
};
