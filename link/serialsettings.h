// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial line settings and the tables that name them. Pure data.
#include <array>
#include <cstdint>
#include <cstddef>
#include <string>

// Bit rate of each position of the baud-rate list; position 0 is the custom
// rate, whose value comes from SerialSettings::customBaud.
extern const std::array<int32_t, 26> BaudRateTable;
// The list position of 115200 bit/s, the default and the fallback rate.
constexpr int kBaud115200Index = 13;

// Names of the settings for the status bar, indexed by the setting's value.
extern const std::array<const char*, 4> DataBitsText;
extern const std::array<const char*, 3> StopBitsText;
extern const std::array<const char*, 5> ParityText;
extern const std::array<const char*, 4> FlowControlText;

struct SerialSettings {
    std::string portName = "COM1";
    int baudIndex = kBaud115200Index;  // index into BaudRateTable; 0 = customBaud
    int customBaud = 9600;
    int dataBits = 3;        // 0..3 for 5..8 bits
    int stopBits = 0;        // 0 one, 1 one and a half, 2 two
    int parity = 0;          // none, odd, even, mark, space
    int flowControl = 2;     // hardware, software, none, custom
    bool operator==(const SerialSettings& o) const {
        return portName == o.portName && baudIndex == o.baudIndex && customBaud == o.customBaud &&
               dataBits == o.dataBits && stopBits == o.stopBits && parity == o.parity &&
               flowControl == o.flowControl;
    }
};

// The bit rate the settings ask for.
int EffectiveBaud(const SerialSettings& s);

// The port's write time-out: 100 ms a byte plus a second.
constexpr int kSerialWriteTimeoutPerByteMs = 100;
constexpr int kSerialWriteTimeoutConstantMs = 1000;

// How long a write of `bytes` may wait for the driver: the time the line
// needs (10 bits a byte at the bit rate), doubled, plus a second, and never
// longer than the port's write time-out. A far end that stopped reading
// fails the write instead of freezing the window for hours.
long long WriteTimeoutMs(size_t bytes, int baud);
