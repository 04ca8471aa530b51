// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: velto [--help] [--version] [--socket PATH] [--record FILE]
// [PORT [BAUD]],
// velto --flash FILE [--address ADDR] [--format hex|bin] [--verify] [--no-go |
// --go ADDR] [BOOT OPTIONS] PORT, velto --read FILE --address ADDR --length N
// [BOOT OPTIONS] PORT, velto --erase [--address ADDR --length N] [BOOT
// OPTIONS] PORT, velto --unprotect [BOOT OPTIONS] PORT (BOOT OPTIONS: --slow,
// --baud N, --reset SEQ, --retries N, --timeout S), or velto ctl [--socket
// PATH] JSON.
#include <cstdint>
#include <string>
#include <vector>

struct CommandLine {
    enum Action { Run, Help, Version, Flash, Read, Erase, Unprotect, Ctl, Error };
    Action action = Run;
    std::string port;  // "" none, "COM<n>", or a device path
    int32_t baud = 0;  // 0: the settings' rate
    std::string error;  // for Error: what was wrong
    // For Flash: the HEX file and the run's options.
    std::string flashFile;
    bool verify = false, slow = false, noGo = false;
    int timeoutS = 5;  // --timeout: a chip silent this long is given up
    // The bootloader's other operations and options.
    std::string readFile;        // --read: where the memory read goes
    bool hasAddress = false;     // --address given
    uint32_t address = 0x08000000u;
    uint32_t length = 0;         // --length
    bool binary = false;         // --format bin, or a file not named .hex
    uint32_t goAddress = 0;      // --go (0: where the program was written)
    int32_t bootBaud = 0;        // --baud (0: 500000, or 115200 with --slow)
    std::string resetSequence;   // --reset, as typed ("" the one-key cable's)
    int retries = 1;             // --retries
    bool monitor = false;        // --monitor: the port stays open after the start
    int32_t monitorBaud = 0;     // its rate (0: the stored one)
    // --socket: the script socket's path for this run, or the one ctl
    // talks to ("" none given).
    std::string socketPath;
    std::string recordPath;  // --record: the session recording for this run
    std::string ctlCommand;  // for Ctl: the JSON command
};

// args: the arguments after the program name. The display options Qt
// itself takes (-platform, -display, -style with a value; -reverse) pass.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text; configFolder and dataFolder are where settings and
// saved data live for this installation, socketPath the script socket's
// default path.
std::string HelpText(const std::string& configFolder, const std::string& dataFolder, const std::string& socketPath);

constexpr int32_t kMaxCommandLineBaud = 50000000;
