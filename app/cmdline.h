// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: velto [--help] [--version] [--socket PATH] [--record FILE]
// [PORT [BAUD]],
// velto --flash FILE.hex [--verify] [--slow] [--no-go] [--timeout S] PORT,
// or velto ctl [--socket PATH] JSON.
#include <cstdint>
#include <string>
#include <vector>

struct CommandLine {
    enum Action { Run, Help, Version, Flash, Ctl, Error };
    Action action = Run;
    std::string port;  // "" none, "COM<n>", or a device path
    int32_t baud = 0;  // 0: the settings' rate
    std::string error;  // for Error: what was wrong
    // For Flash: the HEX file and the run's options.
    std::string flashFile;
    bool verify = false, slow = false, noGo = false;
    int timeoutS = 5;  // --timeout: a chip silent this long is given up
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
