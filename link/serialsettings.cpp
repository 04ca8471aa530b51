// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serialsettings.h"

#include <algorithm>

const std::array<int32_t, 26> BaudRateTable = {
    0,      110,    300,    600,    1200,   2400,   4800,   9600,    14400,
    19200,  38400,  56000,  57600,  115200, 128000, 230400, 256000,  460800,
    500000, 512000, 600000, 750000, 921600, 1000000, 1500000, 2000000};
const std::array<const char*, 4> DataBitsText = {"5", "6", "7", "8"};
const std::array<const char*, 3> StopBitsText = {"1", "1.5", "2"};
const std::array<const char*, 5> ParityText = {"None", "Odd", "Even", "Mark", "Space"};
const std::array<const char*, 4> FlowControlText = {"HardWare", "SoftWare", "None", "Custom"};

int EffectiveBaud(const SerialSettings& s) {
    // Index 0 and any index outside the table both fall back to the custom rate. For example,
    // baudIndex 13 gives 115200, while 0 or 26 gives customBaud.
    if (s.baudIndex <= 0 || s.baudIndex >= static_cast<int>(BaudRateTable.size())) return s.customBaud;
    return BaudRateTable[static_cast<size_t>(s.baudIndex)];
}

long long WriteTimeoutMs(size_t bytes, int baud) {
    const long long n = static_cast<long long>(bytes);
    const long long specified = n * kSerialWriteTimeoutPerByteMs + kSerialWriteTimeoutConstantMs;
    if (baud <= 0) return specified;
    // The division rounds up, so a short write never gets 0 ms. For 100 bytes at 9600, (1000000 +
    // 9599) / 9600 = 105 ms, and the result is min(11000, 1210) = 1210 ms.
    const long long lineMs = (n * 10 * 1000 + baud - 1) / baud;
    return std::min(specified, 2 * lineMs + kSerialWriteTimeoutConstantMs);
}
