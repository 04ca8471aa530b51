// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ttydevices.h"

#include "base/procscan.h"
#include "base/safefile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <fstream>
#include <sstream>
#include <set>
#include <vector>

namespace {
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

std::vector<TtyDevice> ScanTtyDevices(const std::string& sysClassTty) {
    std::vector<TtyDevice> out;
    DIR* dir = ::opendir(sysClassTty.c_str());
    if (!dir) return out;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        std::string base = sysClassTty + "/" + name;
        // Virtual consoles, ptmx and the like have no backing device.
        if (!exists(base + "/device")) continue;
        TtyDevice d;
        d.name = name;
        if (name.compare(0, 4, "ttyS") == 0) {
            std::string type = readSmallFile(base + "/type");
            d.realUart = !type.empty() && std::atoi(type.c_str()) != 0;
        }
        out.push_back(d);
    }
    ::closedir(dir);
    return out;
}

bool SameDeviceNode(const std::string& a, const std::string& b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    if (!::realpath(a.c_str(), ra) || !::realpath(b.c_str(), rb)) return false;
    return std::string(ra) == std::string(rb);
}

bool DeviceHeldByOtherProcess(const std::string& path) {
    char target[PATH_MAX];
    if (!::realpath(path.c_str(), target)) return false;
    bool held = false;
    ForEachHeldDevice([&](long, const std::string& node) { return held = node == target; });
    return held;
}

std::set<std::string> HeldDeviceNodes() {
    std::set<std::string> held;
    ForEachHeldDevice([&](long, const std::string& node) {
        held.insert(node);
        return false;
    });
    return held;
}

namespace {
// The port map file, if it is a regular file of sane size: a FIFO would
// block, a device could be endless, a huge file would slow every refresh.
std::string readPortMapFile(const std::string& path) {
    try {
        return ReadRegularFile(path, static_cast<size_t>(kMaxPortMapFileBytes));
    } catch (const FileError& e) {
        // None is the usual case; anything else is said once per read.
        if (e.kind() == FileError::Missing) return std::string();
        const char* problem = e.kind() == FileError::NotRegular ? "is not a regular file"
                              : e.kind() == FileError::TooLarge ? "is larger than 1 MB"
                                                                : "cannot be read";
        std::fprintf(stderr, "velto: ignoring the port map %s: it %s\n", path.c_str(), problem);
        return std::string();
    }
}
}  // namespace

namespace {
PortMap& sessionPorts() {
    static PortMap ports;
    return ports;
}
}  // namespace

void AddSessionPort(int com, const std::string& path) { sessionPorts()[com] = path; }

PortMap CurrentPortMap(const std::string& portMapFile) {
    PortMap file = ParsePortMapFile(readPortMapFile(portMapFile));
    for (const auto& [com, path] : sessionPorts()) file[com] = path;
    return MergePortMaps(AutoPortMap(ScanTtyDevices()), file, &SameDeviceNode);
}

std::string PortMapFilePath(const std::string& folder) { return folder + "/velto-ports.ini"; }

namespace {
// A terminal line a device could sit on: not /dev/null or another device
// that is no terminal, and not the controlling terminal, the console or the
// pseudo-terminal multiplexer, which are terminals but no port.
bool IsSerialTerminal(const std::string& path, const struct stat& st) {
    if (major(st.st_rdev) == 5) return false;  // /dev/tty, /dev/console, /dev/ptmx
    // O_NONBLOCK: a line without carrier must not hold the start-up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;  // the open in the window says why
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}
}  // namespace

std::string SerialDeviceProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "cannot use " + path + ": " + std::strerror(errno);
    if (!S_ISCHR(st.st_mode) || !IsSerialTerminal(path, st)) return path + " is not a serial device";
    return std::string();
}

bool ResolveCommandLinePort(const std::string& port, const std::string& portMapFile, std::string& com,
                            std::string& error) {
    const PortMap map = CurrentPortMap(portMapFile);
    if (port.empty() || port[0] != '/') {
        if (!map.count(ComNumber(port))) {
            error = "there is no serial port " + port;
            return false;
        }
        com = port;
        return true;
    }
    error = SerialDeviceProblem(port);
    if (!error.empty()) return false;
    int n = ComForDevice(map, port, &SameDeviceNode);
    if (n < 0) {
        // Numbered as the map numbers serial ttys it has no rule for.
        n = FirstFreeCom(map);
        AddSessionPort(n, port);
    }
    com = "COM" + std::to_string(n);
    return true;
}
