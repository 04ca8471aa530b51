// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/checkcode.h"

#include "base/numtext.h"

void BuildCrc32Table(std::array<uint32_t, 256>& table) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
}

namespace {
const std::array<uint32_t, 256>& crc32Table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        BuildCrc32Table(t);
        return t;
    }();
    return table;
}

std::string le(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
}  // namespace

std::string ComputeCheckCode(const std::string& frame, int kind, const std::string& startText) {
    // Kinds outside CheckModbusCrc16..CheckXor give an empty string, which the header calls
    // "nothing".
    if (kind <= CheckNone || kind > CheckXor) return std::string();
    const int64_t L = static_cast<int64_t>(frame.size());
    const int64_t n = ParseInt32Def(startText, 1);
    // The 1-based start is clamped into [0, L-1]: "0" or "-3" gives 0, and "9" on a 5-byte frame
    // gives 4, so at least the last byte is always covered.
    int64_t first = n < 1 ? 0 : n - 1;
    if (first >= L) first = L - 1;
    // For L = 0 the clamp above gives -1. Raising it to 0 makes every loop run zero times, so each
    // kind returns its start value: 0xFFFF for Modbus, 0 for XMODEM, 0 for CRC-32 (the complement
    // of 0xFFFFFFFF), and 0 for each byte sum.
    if (first < 0) first = 0;  // an empty frame covers no bytes
    const unsigned char* b = reinterpret_cast<const unsigned char*>(frame.data());
    switch (kind) {
        case CheckModbusCrc16: {
            uint16_t crc = 0xFFFF;
            for (int64_t i = first; i < L; ++i) {
                crc ^= b[i];
                // This is the reflected Modbus form. Each byte is XORed into the low end, and
                // every right shift that drops a 1 bit XORs in 0xA001, the reflected form of
                // 0x8005.
                for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
            }
            return le(crc, 2);
        }
        case CheckXmodemCrc16: {
            uint16_t crc = 0;
            for (int64_t i = first; i < L; ++i) {
                // XMODEM is not reflected. Each byte is lined up with the register's top bit and
                // fed most significant bit first, with polynomial 0x1021 and a start value of 0.
                uint16_t d = static_cast<uint16_t>(b[i] << 8);
                for (int k = 0; k < 8; ++k) {
                    crc = ((crc ^ d) & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                               : static_cast<uint16_t>(crc << 1);
                    d = static_cast<uint16_t>(d << 1);
                }
            }
            return le(crc, 2);
        }
        case CheckCrc32: {
            const auto& t = crc32Table();
            uint32_t crc = 0xFFFFFFFFu;
            // The low byte of crc XOR the data byte picks the table entry. The final complement
            // gives the zlib value.
            for (int64_t i = first; i < L; ++i) crc = t[(crc ^ b[i]) & 0xFF] ^ (crc >> 8);
            return le(~crc, 4);
        }
        default: {
            uint8_t sum = 0, x = 0;
            for (int64_t i = first; i < L; ++i) {
                sum = static_cast<uint8_t>(sum + b[i]);
                x ^= b[i];
            }
            // Gives the byte that brings the total to 0 modulo 256. For example, bytes 0x01 and
            // 0x02 sum to 0x03, which gives 0xFD, and 0x03 + 0xFD wraps to 0.
            if (kind == CheckZeroAdd) return le(static_cast<uint8_t>(0x100 - sum), 1);
            if (kind == CheckAdd) return le(sum, 1);
            // Only CheckXor reaches this point, because the other kinds were handled above or
            // rejected at the top.
            return le(x, 1);
        }
    }
}
