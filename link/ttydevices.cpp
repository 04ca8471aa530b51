#include "link/ttydevices.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <fstream>
#include <sstream>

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

namespace {
// Calls `visit` with the target of every open descriptor of other processes
// until it returns true.
template <typename Visit>
void forEachForeignDescriptor(Visit visit) {
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    bool done = false;
    while (!done) {
        dirent* p = ::readdir(proc);
        if (!p) break;
        const std::string pid = p->d_name;
        if (pid.empty() || pid[0] < '0' || pid[0] > '9' || pid == self) continue;
        const std::string fdDir = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue;  // gone, or not ours to look at
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            char link[PATH_MAX];
            ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), link, sizeof link - 1);
            if (n <= 0 || link[0] != '/' || std::strncmp(link, "/dev/", 5) != 0) continue;
            link[n] = '\0';
            if (visit(std::string(link))) {
                done = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
}
}  // namespace

bool DeviceHeldByOtherProcess(const std::string& path) {
    char target[PATH_MAX];
    if (!::realpath(path.c_str(), target)) return false;
    bool held = false;
    forEachForeignDescriptor([&](const std::string& link) { return held = link == target; });
    return held;
}

std::set<std::string> HeldDeviceNodes() {
    std::set<std::string> held;
    forEachForeignDescriptor([&](const std::string& link) {
        held.insert(link);
        return false;
    });
    return held;
}

PortMap CurrentPortMap(const std::string& portMapFile) {
    PortMap file = ParsePortMapFile(readSmallFile(portMapFile));
    return MergePortMaps(AutoPortMap(ScanTtyDevices()), file, &SameDeviceNode);
}

std::string PortMapFilePath(const std::string& folder) { return folder + "/velto-ports.ini"; }
