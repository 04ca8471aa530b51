// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Intel HEX text for a binary placed at a flash address, as tool chains
// write it: an upper-address record per 64 KB, 16 data bytes a line.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One record: ":" count address type data checksum (lower: lower-case digits).
inline std::string HexRecord(int type, uint16_t address, const std::string& data, bool lower = false) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address), static_cast<uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    bytes.push_back(static_cast<uint8_t>(-sum));
    std::string line = ":";
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, lower ? "%02x" : "%02X", b);
        line += two;
    }
    return line + "\r\n";
}

inline std::string IntelHex(const std::string& binary, uint32_t base = 0x08000000u) {
    std::string out;
    uint32_t upper = 0xFFFFFFFFu;
    for (size_t at = 0; at < binary.size(); at += 16) {
        const uint32_t address = base + static_cast<uint32_t>(at);
        if (address >> 16 != upper) {
            upper = address >> 16;
            out += HexRecord(4, 0, std::string{static_cast<char>(upper >> 8), static_cast<char>(upper)});
        }
        out += HexRecord(0, static_cast<uint16_t>(address), binary.substr(at, 16));
    }
    return out + ":00000001FF\r\n";
}
