// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cmdline.h"

#include <cctype>

namespace {
bool IsComName(const std::string& s, std::string& normal) {
    if (s.size() < 4 || s.size() > 8) return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "COM"[i]) return false;
    if (s[3] == '0') return false;
    for (size_t i = 3; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    normal = "COM" + s.substr(3);
    return true;
}

CommandLine Fail(const std::string& why) {
    CommandLine c;
    c.action = CommandLine::Error;
    c.error = why;
    return c;
}
}  // namespace

namespace {
// velto ctl [--socket PATH] JSON
CommandLine ParseCtl(const std::vector<std::string>& args) {
    CommandLine c;
    c.action = CommandLine::Ctl;
    bool optionsDone = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && a == "--socket") {
            if (++i >= args.size() || args[i].empty()) return Fail("option --socket needs a path");
            c.socketPath = args[i];
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            return Fail("unknown option '" + a + "' for ctl");
        } else if (c.ctlCommand.empty()) {
            c.ctlCommand = a;
        } else {
            return Fail("ctl takes one JSON command");
        }
    }
    if (c.ctlCommand.empty()) return Fail("ctl needs a JSON command, like '{\"cmd\":\"status\"}'");
    return c;
}
}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "ctl") return ParseCtl(args);
    CommandLine c;
    std::vector<std::string> positional;
    bool optionsDone = false;
    std::string flashOnly;  // a run option given, for the message without --flash
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && (a == "--help" || a == "-h")) {
            c.action = CommandLine::Help;
            return c;
        } else if (!optionsDone && a == "--version") {
            c.action = CommandLine::Version;
            return c;
        } else if (!optionsDone && (a == "-platform" || a == "-display" || a == "-style")) {
            if (++i >= args.size()) return Fail("option " + a + " needs a value");
        } else if (!optionsDone && a == "--flash") {
            if (++i >= args.size() || args[i].empty()) return Fail("option --flash needs a HEX file");
            c.action = CommandLine::Flash;
            c.flashFile = args[i];
        } else if (!optionsDone && (a == "--verify" || a == "--slow" || a == "--no-go")) {
            (a == "--verify" ? c.verify : a == "--slow" ? c.slow : c.noGo) = true;
            flashOnly = a;
        } else if (!optionsDone && a == "--timeout") {
            if (++i >= args.size()) return Fail("option --timeout needs a number of seconds");
            const std::string& t = args[i];
            bool ok = !t.empty() && t.size() <= 4;
            for (char ch : t) ok = ok && std::isdigit(static_cast<unsigned char>(ch));
            if (!ok || std::stoi(t) < 1 || std::stoi(t) > 3600)
                return Fail("'" + t + "' is not a time-out in seconds (1 to 3600)");
            c.timeoutS = std::stoi(t);
            flashOnly = a;
        } else if (!optionsDone && a == "--socket") {
            if (++i >= args.size() || args[i].empty()) return Fail("option --socket needs a path");
            c.socketPath = args[i];
        } else if (!optionsDone && a == "--record") {
            if (++i >= args.size() || args[i].empty()) return Fail("option --record needs a file");
            c.recordPath = args[i];
        } else if (!optionsDone && a == "-reverse") {
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            return Fail("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (c.action != CommandLine::Flash && !flashOnly.empty()) return Fail("option " + flashOnly + " needs --flash");
    if (c.action == CommandLine::Flash && !c.socketPath.empty()) return Fail("--socket is for the window, not --flash");
    if (c.action == CommandLine::Flash && !c.recordPath.empty()) return Fail("--record is for the window, not --flash");
    if (c.action == CommandLine::Flash && positional.size() != 1)
        return Fail(positional.empty() ? "--flash needs a port" : "--flash takes one port and no bit rate");
    if (positional.size() > 2) return Fail("too many arguments (at most a port and a bit rate)");
    if (!positional.empty()) {
        const std::string& port = positional[0];
        std::string com;
        if (IsComName(port, com)) c.port = com;
        else if (!port.empty() && port[0] == '/') c.port = port;
        else return Fail("'" + port + "' is not a port: give a COM name (COM3) or a device path (/dev/ttyUSB0)");
    }
    if (positional.size() == 2) {
        const std::string& b = positional[1];
        int64_t v = 0;
        bool ok = !b.empty() && b.size() <= 9;
        for (char ch : b) ok = ok && std::isdigit(static_cast<unsigned char>(ch));
        if (ok) v = std::stoll(b);
        if (!ok || v < 1 || v > kMaxCommandLineBaud)
            return Fail("'" + b + "' is not a bit rate (1 to " + std::to_string(kMaxCommandLineBaud) + ")");
        c.baud = static_cast<int32_t>(v);
    }
    return c;
}

std::string HelpText(const std::string& configFolder, const std::string& dataFolder, const std::string& socketPath) {
    return "Usage: velto [OPTION] [--socket PATH] [--record FILE] [PORT [BAUD]]\n"
           "  or:  velto --flash FILE.hex [--verify] [--slow] [--no-go] [--timeout S] PORT\n"
           "  or:  velto ctl [--socket PATH] JSON\n"
           "A serial-port and network debugging assistant.\n"
           "\n"
           "  PORT           a port to open at once: a COM name (COM3) or a device\n"
           "                 path (/dev/ttyUSB0, /dev/serial/by-id/...)\n"
           "  BAUD           its bit rate (1 to 50000000); without it the saved rate\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "      --socket PATH  start the script socket at PATH for this run\n"
           "      --record FILE  record the session (every byte each way, with its\n"
           "                 time) to FILE, a pcapng file Wireshark reads\n"
           "\n"
           "The script socket lets scripts use the open link while the window shows\n"
           "it: PATH carries raw bytes both ways (socat - UNIX-CONNECT:PATH), PATH.ctl\n"
           "one JSON command a line (status, open, close, set, send, wait, mark,\n"
           "clear, flash), each answered by one JSON line. Without --socket it is\n"
           "switched on in the Tools menu, at " + socketPath + "\n"
           "      ctl JSON   send one command to PATH.ctl and print the reply; exit\n"
           "                 status 0 when it says ok, 1 when not, 2 without a socket\n"
           "\n"
           "Programming STM32/GD32 flash through the chip's serial bootloader, without\n"
           "a window (DTR resets the chip, RTS drives BOOT0, as with the one-key cable):\n"
           "      --flash FILE.hex  write FILE.hex and start the program; progress\n"
           "                 goes to standard error\n"
           "      --verify   read every written block back and compare before starting\n"
           "      --slow     115200 bit/s instead of 500000 (plain serial ports)\n"
           "      --no-go    leave the program written but not started\n"
           "      --timeout S  give up a chip that does not answer for S seconds\n"
           "                 (default 5; the erase may take longer)\n"
           "\n"
           "Settings (velto51.ini) and the port map (velto-ports.ini) are kept in\n"
           "  " + configFolder + "\n"
           "saved and captured data in\n"
           "  " + dataFolder + "\n"
           "\n"
           "Exit status: 0 on success, 1 when programming failed (the chip, the link\n"
           "or Ctrl+C) or a command was refused, 2 for bad arguments.\n";
}
