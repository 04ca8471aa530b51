// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real platform services, owned together, built the way the program
// runs on them (main() and the benchmarks that must measure the same thing).
#include <memory>
#include <string>

#include "app/platform.h"
#include "app/realplatform.h"
#include "link/linuxportsystem.h"
#include "link/qtserialcomponent.h"
#include "ui/dialogs.h"

struct RealServices {
    // portMapFile: the port map to use; empty for the one in the program folder.
    explicit RealServices(std::string portMapFile = std::string());
    // The port map file of this installation's program folder.
    static std::string DefaultPortMapFile(RealSystemInfo& system);
    Platform platform();

    RealClock clock;
    RealSystemInfo system;
    QtDialogs dialogs;
    RealBrowser browser;
    std::unique_ptr<QtSerialComponent> serial;
    std::unique_ptr<LinuxPortSystem> ports;
};
