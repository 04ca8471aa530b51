// SPDX-License-Identifier: GPL-3.0-or-later
// The recording's pcapng blocks, read back by our reader.
#include <gtest/gtest.h>

#include "rec/pcapng.h"

namespace {

// Builds a recording with two interface blocks for the same port, but different settings, and four
// packets: one outbound, one holding a NUL and 0xFF, an empty one carrying only a comment, and one
// on the second interface.
std::string Sample() {
    return PcapngSection("velto 5.12") + PcapngInterface("COM7 /dev/pts/3", "115200,8,1,None,None") +
           PcapngPacket(0, 1700000000123456ull, std::string("AT\r\n"), false) +
           PcapngPacket(0, 1700000000125000ull, std::string("OK\r\n\0\xFF", 6), true) +
           PcapngPacket(0, 1700000000126000ull, "", true, "port closed") +
           PcapngInterface("COM7 /dev/pts/3", "9600,8,1,Even,None") +
           PcapngPacket(1, 1700000001000000ull, std::string(1, 'x'), true, "answer rule 2");
}

TEST(Pcapng, BlocksReadBackWithTimesDirectionsAndComments) {
    const std::string file = Sample();
    // Every pcapng block is padded to a multiple of four bytes, so the whole file must be too.
    EXPECT_EQ(file.size() % 4, 0u);
    PcapngFile f;
    std::string why;
    ASSERT_TRUE(ReadPcapng(file, f, why)) << why;
    EXPECT_FALSE(f.truncated);
    ASSERT_EQ(f.interfaces.size(), 2u);
    EXPECT_EQ(f.interfaces[0], "COM7 /dev/pts/3");
    ASSERT_EQ(f.packets.size(), 4u);
    const struct {
        uint32_t iface;
        uint64_t us;
        std::string bytes;
        bool inbound;
        std::string comment;
    } want[] = {
        {0, 1700000000123456ull, "AT\r\n", false, ""},
        {0, 1700000000125000ull, std::string("OK\r\n\0\xFF", 6), true, ""},
        {0, 1700000000126000ull, "", true, "port closed"},
        {1, 1700000001000000ull, "x", true, "answer rule 2"},
    };
    for (size_t i = 0; i < f.packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.packets[i].iface, want[i].iface);
        EXPECT_EQ(f.packets[i].microseconds, want[i].us);
        EXPECT_EQ(f.packets[i].bytes, want[i].bytes);
        // The read direction is optional; comparing with an engaged optional checks that a
        // direction was written and read back, not left absent.
        EXPECT_EQ(f.packets[i].inbound, std::optional<bool>(want[i].inbound));
        EXPECT_EQ(f.packets[i].comment, want[i].comment);
    }
}

TEST(Pcapng, ACutFileKeepsItsWholeBlocksAndForeignFilesAreRefused) {
    const std::string file = Sample();
    // Cut at every length: what is whole is read, never more.
    size_t lastCount = 0;
    // Every cut from 28 bytes up must still be accepted, and the packet count may only grow with
    // the length. One byte short of the whole file, the last packet is incomplete, so three
    // packets and the truncated flag remain.
    for (size_t n = 28; n < file.size(); ++n) {
        PcapngFile f;
        std::string why;
        ASSERT_TRUE(ReadPcapng(file.substr(0, n), f, why)) << n << ": " << why;
        if (n == file.size() - 1) {
            EXPECT_TRUE(f.truncated);
        }
        EXPECT_GE(f.packets.size(), lastCount);
        lastCount = f.packets.size();
    }
    EXPECT_EQ(lastCount, 3u);
    // Bytes 4 to 7 of the first block hold its total length, so this is the offset where the
    // interface block begins.
    const size_t second = static_cast<uint8_t>(file[4]);  // the section header's length (under 256 here)
    const struct {
        std::string data;
        std::string why;
    } bad[] = {
        {"", "no pcapng file"},
        {"GARBAGE GARBAGE GARBAGE GARBAGE GARBAGE", "no pcapng file"},
        {std::string("\xD4\xC3\xB2\xA1", 4) + std::string(40, '\0'), "no pcapng file"},  // classic pcap
        {file.substr(0, 8) + std::string("\x1A\x2B\x3C\x4D", 4) + file.substr(12), "other byte order"},
        {file.substr(0, second) + std::string("\x01\0\0\0\x0D\0\0\0", 8) + file.substr(second + 8), "no valid length"},
        {file.substr(0, file.size() - 1) + "\x01", "does not end where its length says"},
    };
    // Each file must be refused with the matching reason: the byte-order magic at offset 8 in the
    // opposite order, the second block claiming a length of 13 (not a multiple of four), or a
    // final length copy that disagrees.
    for (const auto& b : bad) {
        PcapngFile f;
        std::string why;
        EXPECT_FALSE(ReadPcapng(b.data, f, why)) << b.why;
        EXPECT_NE(why.find(b.why), std::string::npos) << b.why << ": " << why;
    }
}

}  // namespace
