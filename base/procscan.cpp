// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/procscan.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace {
// The pseudo-terminal a master descriptor drives ("tty-index" of its fdinfo).
int ptyMasterIndex(const std::string& fdinfo) {
    std::ifstream in(fdinfo, std::ios::binary);
    if (!in) return -1;
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const size_t at = text.find("tty-index:");
    if (at == std::string::npos) return -1;
    // The value starts just after the ten characters of "tty-index:"; atoi skips the blanks before
    // the number.
    return std::atoi(text.c_str() + at + 10);
}
}  // namespace

void ForEachHeldDevice(const std::function<bool(long pid, const std::string& node)>& visit, bool withFarEnds) {
    const long self = static_cast<long>(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    bool done = false;
    while (!done) {
        dirent* p = ::readdir(proc);
        if (!p) break;
        char* end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        // Only entries whose whole name is a positive number are processes; the program's own pid
        // is skipped.
        if (*end != '\0' || pid <= 0 || pid == self) continue;
        const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue;  // gone, or not ours to look at
        std::vector<std::string> nodes;
        std::set<int> masters;
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            char link[PATH_MAX];
            // One byte is left free for the terminator, which readlink does not write; a failed or
            // empty read skips the entry.
            const ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), link, sizeof link - 1);
            if (n <= 0) continue;
            link[n] = '\0';
            if (std::strncmp(link, "/dev/", 5) != 0) continue;
            // For a master, fdinfo gives the index of the pseudo-terminal it drives, such as 3 for
            // /dev/pts/3; the master node itself is still listed below.
            if (std::strcmp(link, "/dev/ptmx") == 0 || std::strcmp(link, "/dev/pts/ptmx") == 0) {
                const int index = ptyMasterIndex(std::string("/proc/") + p->d_name + "/fdinfo/" + f->d_name);
                if (index >= 0) masters.insert(index);
            }
            nodes.emplace_back(link);
        }
        ::closedir(fds);
        // The nodes of one process are collected first, so its fd directory is already closed when
        // visit runs.
        for (const std::string& node : nodes) {
            // Everything after "/dev/pts/" must be digits, so "/dev/pts/3" is left out when the
            // same process holds master index 3, while "/dev/pts/ptmx" is never left out.
            if (!withFarEnds && node.compare(0, 9, "/dev/pts/") == 0 && node.size() > 9 &&
                node.find_first_not_of("0123456789", 9) == std::string::npos &&
                masters.count(std::atoi(node.c_str() + 9)))
                continue;
            // A true from visit ends the scan of all processes, not only this one, through done.
            if (visit(pid, node)) {
                done = true;
                break;
            }
        }
    }
    ::closedir(proc);
}
