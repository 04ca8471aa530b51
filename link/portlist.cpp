// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/portlist.h"

#include <climits>

#include "link/comname.h"

// The digits after the first three characters of the extracted name are parsed; std::stoll throws
// when no digits follow.
long long PortNumberOf(const std::string& entry) {
    if (entry.find("COM") == std::string::npos) return -1;
    const std::string name = ExtractComName(entry);
    return std::stoll(name.substr(3));
}

std::vector<std::string> BuildPortList(const std::function<ProbeResult(const std::string&)>& probe,
                                       const std::vector<std::string>& friendlyNames,
                                       const std::vector<std::string>& registered) {
    std::vector<std::string> p;
    // Every number is probed, so each refresh makes 256 probe calls.
    for (int n = 1; n <= 256; ++n) {
        const std::string name = "COM" + std::to_string(n);
        if (probe(name) != ProbeResult::Absent) p.push_back(name);
    }
    for (const std::string& f : friendlyNames) {
        // For example, "USB Serial (COM5)" names port COM5 with the description "USB Serial"; at -
        // 1 drops the blank before the bracket. After the first match the entry is "COM5 USB
        // Serial" and no longer equals "COM5", so a later name for COM5 changes nothing.
        const size_t at = f.find("(COM");
        if (at == std::string::npos) continue;
        const std::string port = ExtractComName(f.substr(at + 1));
        std::string description = at == 0 ? f : f.substr(0, at - 1);
        for (std::string& entry : p) {
            if (entry == port) {
                entry += " " + description;
                break;
            }
        }
    }
    for (const std::string& r : registered) {
        bool listed = false;
        // The comparison goes through ExtractComName, so an entry that already carries a
        // description still counts as listed.
        for (const std::string& entry : p) listed = listed || ExtractComName(entry) == r;
        if (!listed) p.push_back(r);
    }
    auto key = [](const std::string& e) {
        long long n = PortNumberOf(e);
        return n < 0 ? LLONG_MAX : n;
    };
    // Selection sort: each pass moves the smallest key to the front, and the strict < keeps the
    // earliest of equal keys.
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        size_t best = i;
        for (size_t j = i + 1; j < p.size(); ++j)
            if (key(p[j]) < key(p[best])) best = j;
        if (best != i) std::swap(p[i], p[best]);
    }
    return p;
}

int DropDownWidth(const std::vector<std::string>& entries) {
    int width = 0;
    // For example, a longest entry of 21 bytes gives trunc(136.5) = 136.
    for (const std::string& e : entries) width = std::max(width, static_cast<int>(6.5 * static_cast<double>(e.size())));
    return width;
}

int EntryForPort(const std::vector<std::string>& entries, const std::string& portName) {
    if (entries.empty()) return -1;
    const std::string want = ExtractComName(portName);
    for (size_t i = 0; i < entries.size(); ++i)
        if (ExtractComName(entries[i]) == want) return static_cast<int>(i);
    // A port name missing from the list selects the first entry.
    return 0;
}

LinkType LinkModeOfEntry(const std::string& text) {
    if (text == "TCPClient") return LinkType::TcpClient;
    if (text == "TCPServer") return LinkType::TcpServer;
    if (text == "UDP") return LinkType::Udp;
    return LinkType::Serial;
}
