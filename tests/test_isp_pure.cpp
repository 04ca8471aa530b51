// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX loading and the bootloader frames.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "isp/bootproto.h"
#include "isp/hexload.h"
#include "tests/support/hexfile.h"

namespace {

// Type-04 record: its two data bytes are the top 16 bits of the address. Upper(0x0800) therefore
// makes later record offsets relative to 0x08000000.
std::string Upper(uint16_t high) { return HexRecord(4, 0, std::string{static_cast<char>(high >> 8), static_cast<char>(high)}); }
// Type-02 record: its value times 16 is the base, so Segment(0x1000) means 0x10000.
std::string Segment(uint16_t seg) { return HexRecord(2, 0, std::string{static_cast<char>(seg >> 8), static_cast<char>(seg)}); }
// Type-01 end-of-file record. FF is the checksum of its zero bytes.
std::string Eof() { return ":00000001FF\r\n"; }
// Bytes count up from first and wrap modulo 256, so Bytes(4, 7) is 07 08 09 0A.
std::string Bytes(size_t n, uint8_t first = 0) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + i);
    return s;
}
// Blank lines that only make a file longer (a file of N bytes holds N / 2).
std::string Padding(size_t n) { return std::string(n, '\n'); }

// One table row. file is the HEX text and isHex is whether the loader accepts it. length is the
// highest written end. bytes lists (offset, value) pairs counted from the flash base.
struct HexCase {
    const char* name;
    std::string file;
    bool isHex;
    uint32_t length;
    std::vector<std::pair<uint32_t, uint8_t>> bytes;  // offset, value
};

TEST(HexLoad, RecordsLandWhereTheirAddressesSay) {
    const std::vector<HexCase> cases = {
        {"typical file", Upper(0x0800) + HexRecord(0, 0, Bytes(16, 0x10)) + HexRecord(0, 16, Bytes(4, 0x40)) + Eof(),
         true, 20, {{0, 0x10}, {15, 0x1F}, {16, 0x40}, {19, 0x43}, {20, 0xFF}}},
        {"one byte at the base", Upper(0x0800) + HexRecord(0, 0, "\xAB") + Eof(), true, 1, {{0, 0xAB}, {1, 0xFF}}},
        {"gap stays erased", Upper(0x0800) + HexRecord(0, 0, "\x01") + HexRecord(0, 8, "\x02") + Eof(), true, 9,
         {{0, 1}, {1, 0xFF}, {7, 0xFF}, {8, 2}}},
        {"data before any upper address is dropped", HexRecord(0, 0, Bytes(16)) + Eof(), true, 0, {}},
        {"segment 0x1000 is 0x10000, outside flash",
         Upper(0x0800) + Segment(0x1000) + HexRecord(0, 0, Bytes(8)) + Eof() + Padding(200), true, 0, {}},
        {"segment replaces the linear address",
         Upper(0x0800) + Segment(0x0000) + HexRecord(0, 0, Bytes(8)) + Eof(), true, 0, {}},
        {"exactly 32 bytes is a record", Upper(0x0800) + HexRecord(0, 0, Bytes(32)) + Eof(), true, 32, {{31, 31}}},
        {"33 bytes anywhere is not a HEX file",
         Upper(0x0800) + HexRecord(0, 0, Bytes(16)) + HexRecord(0, 16, Bytes(33)) + Eof(), false, 0, {}},
        {"33 bytes in a record of another type too", Upper(0x0800) + HexRecord(5, 0, Bytes(33)) + Eof(), false, 0, {}},
        {"lower-case digits", Upper(0x0800) + HexRecord(0, 0, "\xAB\xCD", true) + Eof(), true, 2,
         {{0, 0xAB}, {1, 0xCD}}},
        {"no end record keeps what was stored", Upper(0x0800) + HexRecord(0, 0, Bytes(4, 7)), true, 4, {{3, 10}}},
        {"nothing after the end record is read",
         Upper(0x0800) + HexRecord(0, 0, "\x01") + Eof() + HexRecord(0, 1, "\x02"), true, 1, {{0, 1}, {1, 0xFF}}},
        {"data 64 KB up cannot fit a small file", Upper(0x0801) + HexRecord(0, 0, Bytes(4)) + Eof(), true, 0, {}},
        {"the later record wins",
         Upper(0x0800) + HexRecord(0, 0, "\x11\x22") + HexRecord(0, 1, "\x33") + Eof(), true, 2, {{0, 0x11}, {1, 0x33}}},
        {"text and bad checksums between records are skipped",
         "garbage\n" + Upper(0x0800) + ":0100000055FF\r\n; note\n" + Eof(), true, 1, {{0, 0x55}}},
        {"a record cut short keeps what came before it",
         Upper(0x0800) + HexRecord(0, 0, "\x01\x02") + ":10000200AABB", true, 4, {{0, 1}, {1, 2}, {2, 0xAA}, {3, 0xBB}}},
        {"falling addresses: the length is the highest end",
         Upper(0x0800) + HexRecord(0, 16, Bytes(4, 9)) + HexRecord(0, 0, Bytes(2)) + Eof(), true, 20,
         {{0, 0}, {1, 1}, {2, 0xFF}, {16, 9}, {19, 12}}},
        {"empty file", "", true, 0, {}},
        {"no colon", "hello world", true, 0, {}},
    };
    // Each case loads the text and checks acceptance first. Rejected cases stop there. Accepted
    // ones also check capacity, length and the listed bytes.
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FlashImage> image = LoadHexImage(c.file);
        ASSERT_EQ(image.has_value(), c.isHex);
        if (!image) continue;
        // Capacity is half the text's size. Each data byte needs two hex digits, so this bounds
        // what the text can hold. The "segment 0x1000" case adds 200 newlines to show a large
        // enough buffer still drops data outside flash.
        EXPECT_EQ(image->capacity(), c.file.size() / 2);
        // length is the highest end reached, not the last record's end. In "falling addresses",
        // 16+4 = 20 wins over 0+2.
        EXPECT_EQ(image->length, c.length);
        for (const auto& [offset, value] : c.bytes) {
            // ASSERT guards the index, so an offset past capacity stops the case before data is
            // read.
            ASSERT_LT(offset, image->capacity());
            EXPECT_EQ(image->data[offset], value) << "offset " << offset;
        }
    }
}

TEST(HexLoad, Bytes257GiveTwoBlocks) {
    const std::string data = Bytes(257, 3);
    std::string file = Upper(0x0800);
    // Records of 32 bytes at offsets 0, 32, …, 256. The last one holds a single byte.
    for (size_t at = 0; at < data.size(); at += 32) file += HexRecord(0, static_cast<uint16_t>(at), data.substr(at, 32));
    file += Eof();
    const std::optional<FlashImage> image = LoadHexImage(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->length, 257u);
    // ProgramLength rounds up to whole 256-byte blocks: 257 becomes 512.
    EXPECT_EQ(ProgramLength(image->length), 512u);
}

// objcopy (binutils) writes the HEX files compilers' tool chains produce.
TEST(HexLoad, ObjcopyFilesLoadToTheirBinaries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A fixed seed, so a failure repeats with the same bytes.
    std::mt19937 random(7);
    // The sizes sit at and around the 256-byte block, one past 4096, and at 70000. The last
    // crosses 64 KB, so objcopy must write a second extended linear address record.
    for (size_t size : {1u, 255u, 256u, 4097u, 70000u}) {
        SCOPED_TRACE(size);
        std::string bin(size, '\0');
        for (char& c : bin) c = static_cast<char>(random());
        const QString binPath = dir.filePath("image.bin"), hexPath = dir.filePath("image.hex");
        std::ofstream(binPath.toStdString(), std::ios::binary) << bin;
        QProcess objcopy;
        // objcopy must be on PATH. --change-addresses places the binary at 0x08000000, the base
        // the loader expects.
        objcopy.start("objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", binPath, hexPath});
        // A 30 s limit turns a hang into a failure instead of a stuck suite.
        ASSERT_TRUE(objcopy.waitForFinished(30000));
        ASSERT_EQ(objcopy.exitCode(), 0) << objcopy.readAllStandardError().toStdString();
        std::ifstream in(hexPath.toStdString(), std::ios::binary);
        std::stringstream hex;
        hex << in.rdbuf();
        const std::optional<FlashImage> image = LoadHexImage(hex.str());
        ASSERT_TRUE(image);
        // The length must be exactly the binary's size: nothing lost and nothing added at either
        // end.
        ASSERT_EQ(image->length, size);
        EXPECT_TRUE(std::equal(bin.begin(), bin.end(), image->data.begin(),
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    }
}

// Frames carry an XOR check. A one-byte command is followed by its complement, so 0x31 becomes CE.
// An address is followed by the XOR of its four bytes: 1F^FF^F7^E0 = F7, and 08^00^01^00 = 09.
TEST(BootFrames, CommandsAddressesAndBlocks) {
    EXPECT_EQ(BootCommand(0x31), std::string("\x31\xCE", 2));
    EXPECT_EQ(BootCommand(0x00), std::string("\x00\xFF", 2));
    EXPECT_EQ(BootAddress(0x08000000), std::string("\x08\x00\x00\x00\x08", 5));
    EXPECT_EQ(BootAddress(0x1FFFF7E0), std::string("\x1F\xFF\xF7\xE0\xF7", 5));
    EXPECT_EQ(BootAddress(0x08000100), std::string("\x08\x00\x01\x00\x09", 5));
    std::vector<uint8_t> block(256, 0x00);
    block[0] = 0x12;
    block[255] = 0x34;
    // A data frame is the count minus one (0xFF for 256), the bytes, and then the XOR of the count
    // byte and every byte. The zeros drop out, leaving FF^12^34.
    const std::string frame = BootData(block.data(), block.size());
    ASSERT_EQ(frame.size(), 258u);
    EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(frame[257]), 0xFF ^ 0x12 ^ 0x34);
    // The argument FF FF is followed by its XOR, FF^FF = 00.
    EXPECT_EQ(BootMassEraseExtended(), std::string("\xFF\xFF\x00", 3));
}

TEST(BootFrames, LengthsAndReport) {
    const struct {
        uint32_t length, rounded;
    } lengths[] = {{0, 0}, {1, 256}, {256, 256}, {257, 512}, {65536, 65536}};
    for (const auto& c : lengths) EXPECT_EQ(ProgramLength(c.length), c.rounded) << c.length;
    // The rate is bytes*1000/ms, truncated. 512 in 100 ms gives 5120, and 65536 in 3 ms gives
    // 21845333. With 0 ms the rate clause is left out.
    EXPECT_EQ(ProgramReport(512, 100), "\r\nProgram 512 bytes,Used 100 mS.5120 bytes/S.");
    EXPECT_EQ(ProgramReport(0, 0), "\r\nProgram 0 bytes,Used 0 mS.");
    EXPECT_EQ(ProgramReport(65536, 3), "\r\nProgram 65536 bytes,Used 3 mS.21845333 bytes/S.");
}

}  // namespace
