// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Check codes appended to sent frames. Pure functions.
#include <array>
#include <cstdint>
#include <string>

enum CheckCodeKind : int {
    CheckNone = 0,
    CheckModbusCrc16 = 1,  // CRC-16/MODBUS, low byte first
    CheckXmodemCrc16 = 2,  // CRC-16/XMODEM ("CCITT-CRC16"), low byte first
    CheckCrc32 = 3,        // CRC-32 of zlib, least significant byte first
    CheckZeroAdd = 4,      // two's complement of the byte sum
    CheckAdd = 5,          // byte sum
    CheckXor = 6,          // XOR of the bytes
};

// Fills the table of the reflected CRC-32 polynomial 0xEDB88320.
void BuildCrc32Table(std::array<uint32_t, 256>& table);

// The check code of frame[first..] for `kind`, where first comes from the
// 1-based start text (not a number: 1; below 1: the first byte; beyond the
// end: the last byte). An empty frame gives the code of no bytes (the
// algorithm's initial value). Unknown kinds give nothing.
std::string ComputeCheckCode(const std::string& frame, int kind, const std::string& startText);
