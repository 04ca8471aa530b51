// SPDX-License-Identifier: GPL-3.0-or-later
// Port numbering: which device node each COM name opens.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/cmdline.h"
#include "link/portmap.h"
#include "link/serialsettings.h"

TEST(AutoPortMap, NumbersByDriverFamily) {
    std::vector<TtyDevice> devs = {
        {"ttyS0", true},    {"ttyS1", false}, {"ttyS31", true}, {"ttyUSB0", true}, {"ttyUSB2", true},
        {"ttyACM0", true},  {"ttyAMA3", true}, {"rfcomm0", true}, {"ttyXRUSB0", true}, {"ttyUSB40", true},
    };
    PortMap m = AutoPortMap(devs);
    EXPECT_EQ(m[1], "/dev/ttyS0");
    EXPECT_EQ(m.count(2), 0u) << "a ttyS with an unknown UART type is no port";
    EXPECT_EQ(m[32], "/dev/ttyS31");
    EXPECT_EQ(m[33], "/dev/ttyUSB0");
    EXPECT_EQ(m[35], "/dev/ttyUSB2");
    EXPECT_EQ(m[65], "/dev/ttyACM0");
    EXPECT_EQ(m[100], "/dev/ttyAMA3");
    // Others take COM129 up in name order.
    EXPECT_EQ(m[129], "/dev/rfcomm0");
    EXPECT_EQ(m[130], "/dev/ttyUSB40");
    EXPECT_EQ(m[131], "/dev/ttyXRUSB0");
    EXPECT_EQ(m.size(), 9u);
}

TEST(ParsePortMapFile, LinesCommentsAndJunk) {
    PortMap m = ParsePortMapFile(
        "; pseudo-terminals for tests\n"
        "COM7=/dev/pts/4\r\n"
        "  com8 = /dev/serial/by-id/usb-FTDI-if00 ; my adapter\n"
        "COM0=/dev/null\n"
        "COMx=/dev/ttyS9\n"
        "garbage\n"
        "COM9=\n"
        "COM200=/dev/ttyUSB1");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[7], "/dev/pts/4");
    EXPECT_EQ(m[8], "/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(m[200], "/dev/ttyUSB1");
}

bool sameByName(const std::string& a, const std::string& b) {
    // Stands in for resolving links: "by-id/x" names /dev/ttyUSB0.
    auto norm = [](const std::string& s) { return s == "/dev/serial/by-id/x" ? std::string("/dev/ttyUSB0") : s; };
    return norm(a) == norm(b);
}

TEST(MergePortMaps, FileOverridesAndExtends) {
    PortMap automatic = {{1, "/dev/ttyS0"}, {33, "/dev/ttyUSB0"}, {34, "/dev/ttyUSB1"}};
    PortMap file = {{1, "/dev/pts/3"}, {5, "/dev/serial/by-id/x"}, {7, "/dev/pts/4"}};
    PortMap m = MergePortMaps(automatic, file, &sameByName);
    EXPECT_EQ(m[1], "/dev/pts/3");
    EXPECT_EQ(m[5], "/dev/serial/by-id/x");
    EXPECT_EQ(m.count(33), 0u) << "a device the file names appears only under the file's number";
    EXPECT_EQ(m[34], "/dev/ttyUSB1");
    EXPECT_EQ(m[7], "/dev/pts/4");
}

TEST(RegisteredPortNames, SortedAsText) {
    PortMap m = {{2, "a"}, {10, "b"}, {1, "c"}, {129, "d"}};
    EXPECT_EQ(RegisteredPortNames(m), (std::vector<std::string>{"COM1", "COM10", "COM129", "COM2"}));
    EXPECT_EQ(ComNumber("COM12"), 12);
    EXPECT_EQ(ComNumber("TCP"), -1);
}

// ---- the port list ----
#include "link/portlist.h"

namespace {
std::function<ProbeResult(const std::string&)> probeOf(std::map<std::string, ProbeResult> m) {
    return [m](const std::string& name) {
        auto it = m.find(name);
        return it == m.end() ? ProbeResult::Absent : it->second;
    };
}
}  // namespace

TEST(BuildPortList, NumericOrderNamesAndRegistryOnlyPorts) {
    struct Case {
        const char* name;
        std::map<std::string, ProbeResult> probes;
        std::vector<std::string> friendly, registered, expected;
    };
    const Case cases[] = {
        {"in use and free ports in numeric order",
         {{"COM1", ProbeResult::InUse}, {"COM3", ProbeResult::Opened}, {"COM10", ProbeResult::Opened}},
         {},
         {},
         {"COM1", "COM3", "COM10"}},
        {"registry-only ports sorted into place",
         {{"COM2", ProbeResult::Opened}},
         {},
         {"COM1", "COM2", "COM300"},
         {"COM1", "COM2", "COM300"}},
        {"friendly name",
         {{"COM5", ProbeResult::Opened}},
         {"USB-SERIAL CH340 (COM5)"},
         {},
         {"COM5 USB-SERIAL CH340"}},
        {"first device naming a port wins",
         {{"COM5", ProbeResult::Opened}},
         {"first (COM5)", "second (COM5)"},
         {},
         {"COM5 first"}},
        {"name starting with (COM taken whole",
         {{"COM7", ProbeResult::Opened}},
         {"(COM7)"},
         {},
         {"COM7 (COM7)"}},
        {"names of absent ports ignored",
         {{"COM1", ProbeResult::Opened}},
         {"ghost (COM9)", "no number here"},
         {},
         {"COM1"}},
        {"Linux node names lead", {{"COM33", ProbeResult::Opened}}, {"ttyUSB0 CH340 serial converter (COM33)"},
         {"COM33"}, {"COM33 ttyUSB0 CH340 serial converter"}},
        {"no ports", {}, {}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildPortList(probeOf(c.probes), c.friendly, c.registered), c.expected) << c.name;
}

TEST(BuildPortList, ProbesEveryNumberOnce) {
    int calls = 0;
    BuildPortList([&](const std::string&) { ++calls; return ProbeResult::Absent; }, {}, {});
    EXPECT_EQ(calls, 256);
}

TEST(PortListHelpers, WidthSelectionAndLinkModes) {
    EXPECT_EQ(DropDownWidth({}), 0);
    EXPECT_EQ(DropDownWidth({"COM1", "COM5 USB-SERIAL CH340"}), static_cast<int>(6.5 * 21));
    const std::vector<std::string> p = {"COM1 x", "COM10", "COM11"};
    EXPECT_EQ(EntryForPort(p, "COM10"), 1);
    EXPECT_EQ(EntryForPort(p, "COM1"), 0);
    EXPECT_EQ(EntryForPort(p, "COM99"), 0);
    EXPECT_EQ(EntryForPort({}, "COM1"), -1);
    const std::pair<const char*, LinkType> modes[] = {
        {"TCPClient", LinkType::TcpClient}, {"TCPServer", LinkType::TcpServer}, {"UDP", LinkType::Udp},
        {"COM3", LinkType::Serial},         {"udp", LinkType::Serial},          {"", LinkType::Serial}};
    for (const auto& [text, mode] : modes) EXPECT_EQ(static_cast<int>(LinkModeOfEntry(text)), static_cast<int>(mode)) << text;
}

TEST(WriteTimeoutMs, TheLineTimeDoubledPlusASecondAtMostTheSpecifiedOne) {
    struct Case {
        size_t bytes;
        int baud;
        long long ms;
    };
    const Case cases[] = {
        {1, 115200, 1002},           // 0.09 ms of line, rounded up
        {130000, 115200, 23570},     // instead of 3.6 hours
        {10, 110, 2000},             // slow lines keep the port's own limit
        {1000, 0, 101000},           // unknown rate: the port's own limit
        {0, 9600, 1000},
    };
    for (const Case& c : cases) EXPECT_EQ(WriteTimeoutMs(c.bytes, c.baud), c.ms) << c.bytes << " at " << c.baud;
}

TEST(CommandLineParse, PortsRatesAndQtOptions) {
    struct Case {
        std::vector<std::string> args;
        CommandLine::Action action;
        std::string port;
        int32_t baud;
    };
    const std::vector<Case> cases = {
        {{}, CommandLine::Run, "", 0},
        {{"com3"}, CommandLine::Run, "COM3", 0},
        {{"COM12", "921600"}, CommandLine::Run, "COM12", 921600},
        {{"/dev/serial/by-id/usb-x-if00", "9600"}, CommandLine::Run, "/dev/serial/by-id/usb-x-if00", 9600},
        {{"-platform", "offscreen", "COM1"}, CommandLine::Run, "COM1", 0},
        {{"-style", "fusion", "-reverse"}, CommandLine::Run, "", 0},
        {{"COM1", "--help"}, CommandLine::Help, "", 0},
        {{"--version", "--bogus"}, CommandLine::Version, "", 0},
        {{"--", "/dev/ttyS0"}, CommandLine::Run, "/dev/ttyS0", 0},
        {{"--", "-x"}, CommandLine::Error, "", 0},
        {{"COM0"}, CommandLine::Error, "", 0},
        {{"COM3x"}, CommandLine::Error, "", 0},
        {{"COM1", "50000001"}, CommandLine::Error, "", 0},
        {{"COM1", "-5"}, CommandLine::Error, "", 0},
        {{"COM1", "9600 "}, CommandLine::Error, "", 0},
        {{""}, CommandLine::Error, "", 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const CommandLine cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.action, c.action) << cl.error;
        if (cl.action == CommandLine::Error) {
            EXPECT_FALSE(cl.error.empty());
            continue;
        }
        EXPECT_EQ(cl.port, c.port);
        EXPECT_EQ(cl.baud, c.baud);
    }
}

TEST(CommandLineParse, TheFlashTimeOut) {
    const struct {
        std::vector<std::string> args;
        int timeoutS;
    } cases[] = {
        {{"--flash", "fw.hex", "COM1"}, 5},
        {{"--flash", "fw.hex", "--timeout", "12", "COM1"}, 12},
        {{"--timeout", "1", "--flash", "fw.hex", "/dev/ttyUSB0"}, 1},
        {{"--flash", "fw.hex", "--timeout", "3600", "COM1"}, 3600},
    };
    for (const auto& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        ASSERT_EQ(cl.action, CommandLine::Flash) << cl.error;
        EXPECT_EQ(cl.timeoutS, c.timeoutS);
    }
}

TEST(CommandLineParse, TheBootloadersOperationsAndOptions) {
    const struct {
        std::vector<std::string> args;
        CommandLine::Action action;
        bool binary;
        uint32_t address, length, go;
        int32_t baud;
        int retries;
        const char* error;  // a part of the refusal, for Error
    } cases[] = {
        {{"--flash", "fw.hex", "COM1"}, CommandLine::Flash, false, 0x08000000u, 0, 0, 0, 1, ""},
        {{"--flash", "fw.bin", "COM1"}, CommandLine::Flash, true, 0x08000000u, 0, 0, 0, 1, ""},
        {{"--flash", "fw.bin", "--address", "0x08004000", "--go", "0x08004000", "COM1"}, CommandLine::Flash, true,
         0x08004000u, 0, 0x08004000u, 0, 1, ""},
        {{"--flash", "image", "--format", "hex", "COM1"}, CommandLine::Flash, false, 0x08000000u, 0, 0, 0, 1, ""},
        {{"--flash", "fw.HEX", "--format", "bin", "--baud", "921600", "--retries", "3", "COM1"}, CommandLine::Flash,
         true, 0x08000000u, 0, 0, 921600, 3, ""},
        {{"--read", "out.bin", "--address", "0x08000000", "--length", "65536", "/dev/ttyUSB0"}, CommandLine::Read,
         false, 0x08000000u, 65536, 0, 0, 1, ""},
        {{"--erase", "COM2"}, CommandLine::Erase, false, 0x08000000u, 0, 0, 0, 1, ""},
        {{"--erase", "--address", "134230016", "--length", "0x800", "COM2"}, CommandLine::Erase, false, 0x08003000u,
         0x800, 0, 0, 1, ""},
        {{"--unprotect", "--reset", "rts,-dtr,dtr:100,-dtr", "COM2"}, CommandLine::Unprotect, false, 0x08000000u, 0,
         0, 0, 1, ""},
        {{"--flash", "fw.hex", "--address", "0x08001000", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "--address is for a binary"},
        {{"--read", "out.bin", "--address", "0x08000000", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "--length"},
        {{"--erase", "--length", "16", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "together"},
        {{"--unprotect", "--address", "0x08000000", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "no range"},
        {{"--erase", "--verify", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "--verify needs --flash"},
        {{"--flash", "a.hex", "--read", "b", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "one of"},
        {{"--flash", "a.hex", "--no-go", "--go", "0x08000000", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "not both"},
        {{"--flash", "a.hex", "--slow", "--baud", "9600", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "not both"},
        {{"--flash", "a.hex", "--baud", "100", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "bit rate"},
        {{"--flash", "a.hex", "--reset", "rts,bogus", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "'bogus'"},
        {{"--flash", "a.hex", "--reset", "dtr:x", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "a wait"},
        {{"--flash", "a.hex", "--retries", "0", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "tries"},
        {{"--read", "o", "--address", "0x1g", "--length", "1", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "not an address"},
        {{"--read", "o", "--address", "0", "--length", "0", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "not a length"},
        {{"--address", "0x08000000", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "needs --flash, --read or --erase"},
        {{"--retries", "2", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "needs --flash, --read, --erase"},
        {{"--erase"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "needs a port"},
        {{"--flash", "a.hex", "--no-go", "--monitor", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "--no-go"},
        {{"--erase", "--monitor", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "--monitor needs --flash"},
        {{"--flash", "a.hex", "--monitor", "0", "COM1"}, CommandLine::Error, false, 0, 0, 0, 0, 0, "not a bit rate"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const CommandLine cl = ParseCommandLine(c.args);
        ASSERT_EQ(cl.action, c.action) << cl.error;
        if (cl.action == CommandLine::Error) {
            EXPECT_NE(cl.error.find(c.error), std::string::npos) << cl.error;
            continue;
        }
        EXPECT_EQ(cl.binary, c.binary);
        EXPECT_EQ(cl.address, c.address);
        EXPECT_EQ(cl.length, c.length);
        EXPECT_EQ(cl.goAddress, c.go);
        EXPECT_EQ(cl.bootBaud, c.baud);
        EXPECT_EQ(cl.retries, c.retries);
    }
}

TEST(CommandLineParse, TheMonitorsOptionalRate) {
    const struct {
        std::vector<std::string> args;
        int32_t baud;
        std::string port;
    } cases[] = {
        {{"--flash", "a.hex", "--monitor", "COM1"}, 0, "COM1"},
        {{"--flash", "a.hex", "--monitor", "115200", "/dev/ttyUSB0"}, 115200, "/dev/ttyUSB0"},
        {{"--monitor", "9600", "--flash", "a.hex", "COM2"}, 9600, "COM2"},
    };
    for (const auto& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        ASSERT_EQ(cl.action, CommandLine::Flash) << cl.error;
        EXPECT_TRUE(cl.monitor);
        EXPECT_EQ(cl.monitorBaud, c.baud);
        EXPECT_EQ(cl.port, c.port);
    }
}

TEST(CommandLineParse, DeviceNumbering) {
    const PortMap map = {{1, "/dev/ttyS0"}, {129, "/dev/pts/3"}, {130, "/dev/pts/4"}};
    EXPECT_EQ(ComForDevice(map, "/dev/pts/4"), 130);
    EXPECT_EQ(ComForDevice(map, "/dev/ttyUSB0"), -1);
    EXPECT_EQ(FirstFreeCom(map), 131);
    EXPECT_EQ(FirstFreeCom(map, 2), 2);
    EXPECT_EQ(FirstFreeCom({}), 129);
}
