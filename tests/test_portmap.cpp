// Port numbering: which device node each COM name opens.
#include <gtest/gtest.h>

#include "link/portmap.h"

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
