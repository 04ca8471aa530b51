// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cmdline.h"

#include <algorithm>
#include <cctype>

#include "isp/bootproto.h"

namespace {
// Accepts a port written as COM followed by a number, in any letter case, and writes it into
// normal with COM in capitals; for example "com12" becomes "COM12". The length limit of 4 to 8
// allows one to five digits. On a false return normal is left untouched.
bool IsComName(const std::string& s, std::string& normal) {
    if (s.size() < 4 || s.size() > 8) return false;
    // Comparing through toupper lets "com", "Com" and "COM" all match the prefix.
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "COM"[i]) return false;
    // A leading zero is refused, so each port has a single spelling: "COM0" and "COM03" both fail.
    if (s[3] == '0') return false;
    for (size_t i = 3; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    // Only the prefix is recased; the digits are copied as typed.
    normal = "COM" + s.substr(3);
    return true;
}

// Builds a result whose action is Error and whose error holds the message. Every refusal in both
// parsers goes through here, so the other fields of a refused command line keep their defaults.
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
    // The loop starts at index 1 to skip the word ctl itself. After "--" every argument is taken
    // as the command, even one that starts with a dash.
    CommandLine c;
    c.action = CommandLine::Ctl;
    bool optionsDone = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && a == "--socket") {
            // The path must be present and non-empty: "--socket" as the last argument, or followed
            // by "", is refused.
            if (++i >= args.size() || args[i].empty()) return Fail("option --socket needs a path");
            c.socketPath = args[i];
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            // A lone "-" fails the size test, so it is not an option and can be the command. Any
            // other dash word before "--" is refused.
            return Fail("unknown option '" + a + "' for ctl");
        } else if (c.ctlCommand.empty()) {
            // Only the first non-option argument is kept and a second one is refused, so JSON
            // containing spaces must arrive as one argument.
            c.ctlCommand = a;
        } else {
            return Fail("ctl takes one JSON command");
        }
    }
    // With no command given, the message shows an example of the JSON expected.
    if (c.ctlCommand.empty()) return Fail("ctl needs a JSON command, like '{\"cmd\":\"status\"}'");
    return c;
}
}  // namespace

// Reads the arguments in two passes. The loop takes options and their values and notes which
// option groups appeared. The checks after it refuse combinations that do not fit the chosen
// action. Help and version return at once, so "--help --bogus" still gives Help. Any refusal
// yields an Error result with one message. On success a bootloader operation has exactly one port,
// and the plain run has up to a port and a rate.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    // ctl is recognised only as the first argument. Anywhere else it would become a positional and
    // then fail the port check.
    if (!args.empty() && args[0] == "ctl") return ParseCtl(args);
    CommandLine c;
    std::vector<std::string> positional;
    bool optionsDone = false;
    // Only the last such option is kept, so the message names that one: "--slow --baud 9600"
    // without an operation names --baud.
    std::string flashOnly;  // a bootloader option given, for the message without an operation
    std::vector<std::string> flashOptions;  // options of --flash alone
    std::vector<std::string> rangeOptions;  // --address, --length
    bool formatGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--" ends option handling: every later argument goes to positional, even one that starts
        // with a dash.
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && (a == "--help" || a == "-h")) {
            c.action = CommandLine::Help;
            return c;
        } else if (!optionsDone && a == "--version") {
            c.action = CommandLine::Version;
            return c;
        } else if (!optionsDone && (a == "-platform" || a == "-display" || a == "-style")) {
            // The display options are accepted and their value skipped. Only a missing value is
            // refused.
            if (++i >= args.size()) return Fail("option " + a + " needs a value");
        } else if (!optionsDone && (a == "--flash" || a == "--read" || a == "--erase" || a == "--unprotect")) {
            const CommandLine::Action act = a == "--flash"  ? CommandLine::Flash
                                            : a == "--read" ? CommandLine::Read
                                            : a == "--erase" ? CommandLine::Erase
                                                             : CommandLine::Unprotect;
            // Run is the starting action, so the first operation always passes. Repeating the same
            // operation is allowed and the later file wins; two different operations are refused.
            if (c.action != CommandLine::Run && c.action != act) return Fail("give one of --flash, --read, --erase, --unprotect");
            c.action = act;
            if (act == CommandLine::Flash || act == CommandLine::Read) {
                // --flash and --read take the next argument as their file; --erase and --unprotect
                // take none.
                if (++i >= args.size() || args[i].empty()) return Fail("option " + a + " needs a file");
                (act == CommandLine::Flash ? c.flashFile : c.readFile) = args[i];
            }
        } else if (!optionsDone && (a == "--verify" || a == "--no-go")) {
            (a == "--verify" ? c.verify : c.noGo) = true;
            // Noted as flash-only options; the checks after the loop refuse them with any other
            // action.
            flashOptions.push_back(a);
        } else if (!optionsDone && a == "--slow") {
            c.slow = true;
            // --slow is a bootloader option, so it is noted in flashOnly and refused without an
            // operation.
            flashOnly = a;
        } else if (!optionsDone && (a == "--address" || a == "--length" || a == "--go")) {
            if (++i >= args.size()) return Fail("option " + a + " needs a number");
            uint64_t v = 0;
            // ParseBootNumber takes decimal or 0x hexadecimal up to 0xFFFFFFFF. Zero is allowed
            // only for --address, so "--length 0" and "--go 0" are refused. The message says "an
            // address" for both --address and --go.
            if (!ParseBootNumber(args[i], 0xFFFFFFFFu, v) || (a != "--address" && v == 0))
                return Fail("'" + args[i] + "' is not " + (a == "--length" ? "a length" : "an address") +
                            " (decimal, or hexadecimal after 0x)");
            // hasAddress records that an address was typed, because address already holds the
            // 0x08000000 default.
            if (a == "--address") c.address = static_cast<uint32_t>(v), c.hasAddress = true;
            else if (a == "--length") c.length = static_cast<uint32_t>(v);
            else c.goAddress = static_cast<uint32_t>(v);
            // --go counts as a flash-only option. --address and --length count as range options,
            // which --flash, --read and --erase accept.
            if (a == "--go") flashOptions.push_back(a);
            else rangeOptions.push_back(a);
        } else if (!optionsDone && a == "--format") {
            // Anything other than exactly "hex" or "bin" is refused. formatGiven then stops the
            // file name from overriding the choice.
            if (++i >= args.size() || (args[i] != "hex" && args[i] != "bin")) return Fail("option --format is hex or bin");
            c.binary = args[i] == "bin";
            formatGiven = true;
            flashOptions.push_back(a);
        } else if (!optionsDone && a == "--baud") {
            if (++i >= args.size()) return Fail("option --baud needs a bit rate");
            uint64_t v = 0;
            // The bootloader rate must lie from 1200 to 4000000. A value above the top fails
            // inside ParseBootNumber; one below 1200 fails the second test.
            if (!ParseBootNumber(args[i], 4000000, v) || v < 1200)
                return Fail("'" + args[i] + "' is not a bit rate for the bootloader (1200 to 4000000)");
            c.bootBaud = static_cast<int32_t>(v);
            flashOnly = a;
        } else if (!optionsDone && a == "--reset") {
            if (++i >= args.size()) return Fail("option --reset needs a sequence, like rts,-dtr,dtr:100,-dtr");
            std::vector<ResetStep> steps;
            std::string why;
            // The sequence is parsed only to check it. The parsed steps are dropped, and the text
            // is kept as typed.
            if (!ParseResetSequence(args[i], steps, why)) return Fail("--reset: " + why);
            c.resetSequence = args[i];
            flashOnly = a;
        } else if (!optionsDone && a == "--monitor") {
            c.monitor = true;
            flashOptions.push_back(a);
            // An optional rate: a port is never all digits.
            const std::string next = i + 1 < args.size() ? args[i + 1] : std::string();
            // The next argument is taken as the monitor rate only when it is all digits.
            // "--monitor 9600 COM3" takes 9600; "--monitor COM3" leaves COM3 as the port.
            if (!next.empty() && next.find_first_not_of("0123456789") == std::string::npos) {
                uint64_t v = 0;
                // Monitor rates run from 1 to kMaxCommandLineBaud, the same bounds as the plain
                // run's rate.
                if (!ParseBootNumber(next, static_cast<uint64_t>(kMaxCommandLineBaud), v) || v < 1)
                    return Fail("'" + next + "' is not a bit rate (1 to " + std::to_string(kMaxCommandLineBaud) + ")");
                c.monitorBaud = static_cast<int32_t>(v);
                // Steps past the rate just consumed, so it does not also become a positional.
                ++i;
            }
        } else if (!optionsDone && a == "--retries") {
            if (++i >= args.size()) return Fail("option --retries needs a number");
            uint64_t v = 0;
            // The try count must be 1 to 100.
            if (!ParseBootNumber(args[i], 100, v) || v < 1) return Fail("'" + args[i] + "' is not a number of tries (1 to 100)");
            c.retries = static_cast<int>(v);
            flashOnly = a;
        } else if (!optionsDone && a == "--timeout") {
            if (++i >= args.size()) return Fail("option --timeout needs a number of seconds");
            const std::string& t = args[i];
            // At most four digits are allowed, so std::stoi cannot overflow. "9999" passes this
            // test and is then refused by the 3600 bound.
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
            // A dash word matching no option is refused. A lone "-" falls through to the
            // positionals.
            return Fail("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    // boot holds for the four bootloader operations. op names the chosen one; the messages below
    // use it only when boot holds.
    const bool boot = c.action == CommandLine::Flash || c.action == CommandLine::Read || c.action == CommandLine::Erase ||
                      c.action == CommandLine::Unprotect;
    const char* op = c.action == CommandLine::Flash  ? "--flash"
                     : c.action == CommandLine::Read ? "--read"
                     : c.action == CommandLine::Erase ? "--erase"
                                                      : "--unprotect";
    // The order of these checks decides which message appears when several things are wrong:
    // options without an operation first, then flash-only options, then window options, then the
    // port count.
    if (!boot && !flashOnly.empty()) return Fail("option " + flashOnly + " needs --flash, --read, --erase or --unprotect");
    if (!boot && !rangeOptions.empty()) return Fail("option " + rangeOptions.front() + " needs --flash, --read or --erase");
    // --verify, --no-go, --go, --format and --monitor need --flash; with any other action, the
    // first of them given is named.
    if (c.action != CommandLine::Flash && !flashOptions.empty()) return Fail("option " + flashOptions.front() + " needs --flash");
    if (boot && !c.socketPath.empty()) return Fail(std::string("--socket is for the window, not ") + op);
    if (boot && !c.recordPath.empty()) return Fail(std::string("--record is for the window, not ") + op);
    // A bootloader operation takes exactly one positional, the port. A port followed by a rate is
    // refused here with its own message.
    if (boot && positional.size() != 1)
        return Fail(positional.empty() ? std::string(op) + " needs a port" : std::string(op) + " takes one port and no bit rate");
    // bootBaud is non-zero only when --baud was given, so this refuses --slow together with
    // --baud.
    if (c.slow && c.bootBaud) return Fail("give --slow or --baud, not both");
    // goAddress is non-zero only when --go was given, because "--go 0" was already refused in the
    // loop.
    if (c.noGo && c.goAddress) return Fail("give --no-go or --go, not both");
    if (c.noGo && c.monitor) return Fail("--monitor watches the started program: not with --no-go");
    // --address already sets hasAddress, so only --length has to be looked up among the range
    // options.
    const bool hasLength = std::find(rangeOptions.begin(), rangeOptions.end(), "--length") != rangeOptions.end();
    if (c.action == CommandLine::Flash) {
        if (hasLength) return Fail("--flash takes the file's length: no --length");
        // A file not named .hex is a raw binary, unless --format says otherwise.
        const std::string& f = c.flashFile;
        // Only names ending ".hex" or ".HEX" count as HEX: "fw.Hex" is taken as a binary unless
        // --format hex is given.
        const bool hexName = f.size() >= 4 && (f.compare(f.size() - 4, 4, ".hex") == 0 || f.compare(f.size() - 4, 4, ".HEX") == 0);
        if (!formatGiven) c.binary = !hexName;
        // Only an explicit --address is refused with a HEX file; the default address leaves
        // hasAddress false and passes.
        if (!c.binary && c.hasAddress) return Fail("a HEX file says its own addresses: --address is for a binary (--format bin)");
    }
    if (c.action == CommandLine::Read && (!c.hasAddress || !hasLength))
        return Fail("--read needs --address ADDR and --length N");
    // 64 MiB is 64 << 20 = 67108864 bytes, so "--length 0x4000001" is refused.
    if (c.action == CommandLine::Read && c.length > (64u << 20)) return Fail("--read reads at most 64 MiB");
    // The test holds when exactly one of the two was given. Giving neither means a whole-chip
    // erase.
    if (c.action == CommandLine::Erase && c.hasAddress != hasLength)
        return Fail("--erase takes --address and --length together (or neither: the whole chip)");
    if (c.action == CommandLine::Unprotect && !rangeOptions.empty()) return Fail("--unprotect takes no range");
    // This limit matters only for the plain run; bootloader operations were already held to one
    // positional.
    if (positional.size() > 2) return Fail("too many arguments (at most a port and a bit rate)");
    if (!positional.empty()) {
        const std::string& port = positional[0];
        std::string com;
        // A COM name is stored in its capitalised form, and a name starting with '/' is kept
        // unchanged as a device path. A bare "ttyUSB0" is refused.
        if (IsComName(port, com)) c.port = com;
        else if (!port.empty() && port[0] == '/') c.port = port;
        else return Fail("'" + port + "' is not a port: give a COM name (COM3) or a device path (/dev/ttyUSB0)");
    }
    // Only the plain run reaches here with two positionals. Nine digits at most keep std::stoll in
    // range; "0" and "60000000" then fail the 1 to 50000000 bounds.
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

// Returns the --help text with the socket path and the two folders spliced in; nothing is printed
// here.
std::string HelpText(const std::string& configFolder, const std::string& dataFolder, const std::string& socketPath) {
    return "Usage: velto [OPTION] [--socket PATH] [--record FILE] [PORT [BAUD]]\n"
           "  or:  velto --flash FILE [--address ADDR] [--format hex|bin] [--verify]\n"
           "             [--no-go | --go ADDR] [--monitor [BAUD]] [BOOT OPTION]... PORT\n"
           "  or:  velto --read FILE --address ADDR --length N [BOOT OPTION]... PORT\n"
           "  or:  velto --erase [--address ADDR --length N] [BOOT OPTION]... PORT\n"
           "  or:  velto --unprotect [BOOT OPTION]... PORT\n"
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
           "      --flash FILE  write FILE and start the program; progress goes to\n"
           "                 standard error. FILE.hex is Intel HEX; any other name (or\n"
           "                 --format bin) is a raw binary written at --address\n"
           "      --address ADDR  where a binary goes (default 0x08000000; elsewhere only\n"
           "                 the pages it covers are erased)\n"
           "      --verify   read every written block back and compare before starting\n"
           "      --no-go    leave the program written but not started\n"
           "      --go ADDR  start the program at ADDR (default: where it was written)\n"
           "      --monitor [BAUD]  then keep the port open at BAUD (default: the saved\n"
           "                 rate) and copy what the chip sends to standard output\n"
           "                 until Ctrl+C or the device goes\n"
           "      --read FILE  read --length N bytes from --address ADDR into FILE\n"
           "      --erase    erase the whole chip, or the pages covering --address ADDR\n"
           "                 --length N\n"
           "      --unprotect  lift the read protection (the chip erases its flash)\n"
           "Boot options:\n"
           "      --slow     115200 bit/s instead of 500000 (plain serial ports)\n"
           "      --baud N   any bit rate the line takes (1200 to 4000000)\n"
           "      --reset SEQ  the reset into the bootloader for other wiring, like\n"
           "                 rts,-dtr,dtr:100,-dtr (a line sets it, -line clears it,\n"
           "                 :MS waits after it)\n"
           "      --retries N  reset and synchronise up to N times (default 1)\n"
           "      --timeout S  give up a chip that does not answer for S seconds\n"
           "                 (default 5; the erase may take longer)\n"
           "ADDR and N are decimal, or hexadecimal after 0x.\n"
           "\n"
           "Settings (velto51.ini) and the port map (velto-ports.ini) are kept in\n"
           "  " + configFolder + "\n"
           "saved and captured data in\n"
           "  " + dataFolder + "\n"
           "\n"
           "Exit status: 0 on success, 1 when programming failed (the chip, the link\n"
           "or Ctrl+C) or a command was refused, 2 for bad arguments.\n";
}
