// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/realservices.h"

#include "base/programfolder.h"
#include "link/ttydevices.h"

// Asks the system object whether the executable's folder is writable and passes it environment
// lookups, so the chosen config folder follows the same checks as the running program.
std::string RealServices::DefaultPortMapFile(RealSystemInfo& system) {
    const std::string exe = system.exeFolder();
    return PortMapFilePath(ProgramFolder(FileKind::Config, exe, system.folderWritable(exe),
                                         [&system](const char* name) { return system.environment(name); }));
}

RealServices::RealServices(std::string portMapFile) {
    if (portMapFile.empty()) portMapFile = DefaultPortMapFile(system);
    // The serial component is made first because the port system is handed its raw pointer; both
    // read the same map file.
    serial = std::make_unique<QtSerialComponent>(portMapFile);
    ports = std::make_unique<LinuxPortSystem>(portMapFile, serial.get());
}

// Every pointer borrows from this object, so it must outlive the returned Platform; newsAddress
// keeps its default.
Platform RealServices::platform() {
    Platform p;
    p.serial = serial.get();
    p.dialogs = &dialogs;
    p.clock = &clock;
    p.system = &system;
    p.ports = ports.get();
    p.browser = &browser;
    return p;
}
