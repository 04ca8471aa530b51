// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/hexload.h"

#include "base/hextext.h"

std::optional<FlashImage> LoadHexImage(const std::string& file) {
    FlashImage image;
    // Every image byte takes at least two hex digits of the file, so half the file's size bounds
    // the image; all of it starts as 0xFF.
    image.data.assign(file.size() / 2, 0xFF);
    const uint32_t capacity = image.capacity();
    const size_t end = file.size();
    size_t p = 0;
    uint32_t upper = 0;
    // One byte from a digit pair; false when the pair runs past the end.
    auto byte = [&](uint8_t& out) {
        if (end - p < 2) return false;
        out = HexPairToByte(file[p], file[p + 1]);
        p += 2;
        return true;
    };
    for (;;) {
        // Records are found by their colon, so anything between them, including the checksum
        // digits this loader never reads, is skipped; no further colon ends the load.
        const size_t colon = file.find(':', p);
        if (colon == std::string::npos) return image;
        p = colon + 1;
        uint8_t count = 0, hi = 0, lo = 0, type = 0;
        if (!byte(count)) return image;
        // A count over 32 marks the file as not HEX at all, while a record cut off at the end only
        // ends the load.
        if (count > 32) return std::nullopt;
        if (!byte(hi) || !byte(lo) || !byte(type)) return image;
        const uint32_t address = static_cast<uint32_t>(hi) << 8 | lo;
        uint8_t b1 = 0, b2 = 0;
        // Type 4 sets the upper 16 address bits (08 00 gives 0x08000000); type 2 sets a segment
        // base shifted left by 4 (10 00 gives 0x10000).
        switch (type) {
            case 4:
                if (!byte(b1) || !byte(b2)) return image;
                upper = static_cast<uint32_t>(b1) << 24 | static_cast<uint32_t>(b2) << 16;
                break;
            case 2:
                if (!byte(b1) || !byte(b2)) return image;
                upper = (static_cast<uint32_t>(b1) << 8 | b2) << 4;
                break;
            case 1:
                return image;
            case 0: {
                // With upper 0x08000000 and address 0x0100 the offset is 0x100; an address below
                // the flash wraps to a huge offset, fails the capacity test and is dropped.
                const uint32_t start = upper + address - FlashBaseAddress;  // wraps modulo 2^32
                for (uint32_t i = 0; i < count; ++i) {
                    uint8_t b = 0;
                    if (!byte(b)) return image;
                    const uint32_t offset = start + i;
                    if (offset < capacity) {
                        image.data[offset] = b;
                        if (offset + 1 > image.length) image.length = offset + 1;
                    }
                }
                break;
            }
            // Other record types are ignored; their data digits are passed over by the next colon
            // search.
            default:
                break;
        }
    }
}

std::string HexFileProblem(const std::string& file) {
    const auto digit = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    size_t at = 0;
    bool data = false;
    for (size_t line = 1; at < file.size(); ++line) {
        size_t end = file.find('\n', at);
        if (end == std::string::npos) end = file.size();
        std::string text = file.substr(at, end - at);
        at = end + 1;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
        if (text.empty()) continue;
        const std::string where = "line " + std::to_string(line) + ": ";
        if (text[0] != ':') return where + "not a record (it does not start with ':')";
        // Eleven characters is the colon plus five bytes: count, two address bytes, type and
        // checksum.
        if (text.size() < 11 || (text.size() - 1) % 2 != 0) return where + "a record cut short";
        for (size_t i = 1; i < text.size(); ++i)
            if (!digit(text[i])) return where + "not a hexadecimal digit";
        std::vector<uint8_t> bytes;
        for (size_t i = 1; i + 1 < text.size(); i += 2) bytes.push_back(HexPairToByte(text[i], text[i + 1]));
        if (bytes.size() != static_cast<size_t>(bytes[0]) + 5u) return where + "its length does not match its count";
        uint8_t sum = 0;
        // All bytes, the checksum included, must sum to 0 modulo 256.
        for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
        if (sum != 0) return where + "bad checksum";
        if (bytes[0] > 32) return where + "more than 32 data bytes in a record";
        // The end-of-file record stops the scan, so later lines are not checked.
        if (bytes[3] == 1) break;
        if (bytes[3] == 0 && bytes[0] > 0) data = true;
    }
    if (!data) return "no data records: nothing would be written";
    // The load runs only after every line has passed, and it catches files whose data all lies
    // outside the flash.
    const std::optional<FlashImage> image = LoadHexImage(file);
    if (!image || image->length == 0) return "no data inside the flash (from 0x08000000): nothing would be written";
    return std::string();
}
