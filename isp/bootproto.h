// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frames the flash programmer sends to the STM32 system-memory
// bootloader over USART, and the texts of a programming run.
#include <cstdint>
#include <string>

constexpr uint8_t kBootSync = 0x7F;
constexpr uint8_t kBootAck = 0x79;
constexpr uint32_t kBootBlock = 256;
constexpr uint32_t kFlashSizeAddress = 0x1FFFF7E0u;

// A command byte followed by its complement.
std::string BootCommand(uint8_t command);
// Four address bytes, most significant first, then their XOR.
std::string BootAddress(uint32_t address);
// A Write Memory payload: count - 1, the bytes, then the XOR of all of them.
// n is 1 .. 256.
std::string BootData(const uint8_t* bytes, size_t n);
// Global mass erase of the extended erase command: FF FF and checksum 00.
std::string BootMassEraseExtended();

// The image length rounded up to whole blocks (0 stays 0).
uint32_t ProgramLength(uint32_t imageLength);
// "\r\nProgram <L> bytes,Used <T> mS.<rate> bytes/S."; without a rate when
// no time could be measured.
std::string ProgramReport(uint32_t length, uint32_t ms);

// Every text of a run that exists in two languages.
enum class IspText {
    Connecting,
    Connected,
    CannotConnect,
    PortFault,
    DataCheckError,
    UserAbort,
    Running,
    NoHexFileBox,
    NotHexFile,
    CapacityUnknown,
    HelpText,
};
// As GBK bytes. commandLine: the words of a run from the command line,
// where there is no "Stop" button and no speed choice to click.
std::string IspString(IspText which, bool english, bool commandLine = false);

// The family a bootloader's product ID (Get ID) names, "" when unknown.
// GD32 parts answer with the ID of the STM32 part they follow.
std::string ChipName(uint16_t productId);
