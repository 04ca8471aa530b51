// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/portmap.h"

#include <algorithm>
#include <set>

namespace {

// "ttyUSB12" with prefix "ttyUSB" -> 12; -1 when the rest is not a number.
int suffixNumber(const std::string& name, const std::string& prefix) {
    // The name must be longer than the prefix, so a bare "ttyS" gives -1. Values above 100000 stop
    // before the next multiply, so n stays far from int overflow.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        char c = name[i];
        if (c < '0' || c > '9' || n > 100000) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// An all-blank string gives an empty result.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

PortMap AutoPortMap(const std::vector<TtyDevice>& devices) {
    struct Rule { const char* prefix; int base; };
    // The rules are tried in order and the first prefix followed by digits wins. For example,
    // ttyUSB2 maps to COM35, while ttyUSB40 (k >= 32) is numbered from 129.
    static const Rule rules[] = {{"ttyUSB", 33}, {"ttyACM", 65}, {"ttyAMA", 97}, {"ttyS", 1}};
    PortMap map;
    std::vector<std::string> others;
    for (const TtyDevice& d : devices) {
        const Rule* rule = nullptr;
        int k = -1;
        for (const Rule& r : rules) {
            k = suffixNumber(d.name, r.prefix);
            if (k >= 0) { rule = &r; break; }
        }
        // Only the ttyS rule has base 1. A ttyS device that is not a real UART is dropped entirely
        // and does not get a number from 129 either.
        bool uart = rule && rule->base == 1;
        if (uart && !d.realUart) continue;  // a placeholder UART is no port
        if (rule && k < 32) map[rule->base + k] = "/dev/" + d.name;
        else others.push_back(d.name);
    }
    // Sorted and deduplicated so that each name gets one number. The names then take the free
    // numbers from 129 up in order, skipping any number already in the map.
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    int next = 129;
    for (const std::string& name : others) {
        while (map.count(next)) ++next;
        map[next++] = "/dev/" + name;
    }
    return map;
}

PortMap ParsePortMapFile(const std::string& text) {
    PortMap map;
    size_t pos = 0;
    // After a line with no final newline, pos becomes text.size() + 1, so that line is still
    // parsed. Empty text yields one empty line, which is skipped.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = (nl == std::string::npos) ? text.size() + 1 : nl + 1;
        size_t sc = line.find(';');
        if (sc != std::string::npos) line.erase(sc);
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (value.empty()) continue;
        std::string upper = key;
        // Keys match in any case, so "com7" is COM7. n <= 0 rejects COM0 and keys without a
        // number, and a later line for the same number replaces an earlier one.
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        int n = suffixNumber(upper, "COM");
        if (n <= 0) continue;
        map[n] = value;
    }
    return map;
}

// For example, automatic {33: /dev/ttyUSB0} and file {7: /dev/ttyUSB0} merge to {7: /dev/ttyUSB0}.
PortMap MergePortMaps(const PortMap& automatic, const PortMap& file,
                      bool (*sameDevice)(const std::string&, const std::string&)) {
    PortMap merged;
    for (const auto& [num, path] : automatic) {
        if (file.count(num)) continue;
        bool named = false;
        for (const auto& [fnum, fpath] : file) {
            (void)fnum;
            if (fpath == path || (sameDevice && sameDevice(fpath, path))) { named = true; break; }
        }
        if (!named) merged[num] = path;
    }
    for (const auto& [num, path] : file) merged[num] = path;
    return merged;
}

std::vector<std::string> RegisteredPortNames(const PortMap& map) {
    std::vector<std::string> names;
    for (const auto& entry : map) names.push_back("COM" + std::to_string(entry.first));
    std::sort(names.begin(), names.end());
    return names;
}

int ComNumber(const std::string& comName) { return suffixNumber(comName, "COM"); }

int ComForDevice(const PortMap& map, const std::string& path,
                 bool (*sameDevice)(const std::string&, const std::string&)) {
    // std::map iterates in ascending order, so this returns the lowest number that maps to the
    // device.
    for (const auto& [com, node] : map)
        if (node == path || (sameDevice && sameDevice(node, path))) return com;
    return -1;
}

// There is no upper bound; the loop ends at the first gap, and one always exists above the map's
// largest key.
int FirstFreeCom(const PortMap& map, int from) {
    int n = from;
    while (map.count(n)) ++n;
    return n;
}
