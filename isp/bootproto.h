// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frames the flash programmer sends to the STM32 system-memory
// bootloader over USART, and the texts of a programming run.
#include <cstdint>
#include <string>
#include <vector>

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
// The page list of the erase command (0x43): count - 1, the pages (each
// below 256), the XOR; and of the extended erase (0x44): count - 1 and the
// pages as 16-bit numbers, most significant byte first, then the XOR. At
// most 255 and 65520 pages.
std::string BootErasePages(const std::vector<uint16_t>& pages);
std::string BootErasePagesExtended(const std::vector<uint16_t>& pages);
// A Read Memory count: count - 1 and its complement (n is 1 .. 256).
std::string BootReadCount(uint32_t n);

// The flash page size of a chip with uniform pages, by its product ID; 0
// for a chip whose page layout is not known here (sectors of several
// sizes, or an unknown part).
uint32_t FlashPageSize(uint16_t productId);
// The pages (from 0 at the flash start) that [address, address + length)
// touches; empty when the range is not in the flash.
std::vector<uint16_t> PagesCovering(uint32_t address, uint32_t length, uint32_t pageSize);

// One step of a reset sequence: a line set or cleared, then a pause.
struct ResetStep {
    enum Line { None, Dtr, Rts };
    Line line = None;
    bool on = false;
    uint32_t waitMs = 0;
};
// "rts,-dtr,dtr:100,-dtr": a line's name sets it, "-name" clears it, ":ms"
// waits after it (":ms" alone only waits). False with the reason.
bool ParseResetSequence(const std::string& text, std::vector<ResetStep>& steps, std::string& why);
// A number as typed on the command line: decimal, or hexadecimal after
// "0x"; false when it is none or above max.
bool ParseBootNumber(const std::string& text, uint64_t max, uint64_t& out);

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
