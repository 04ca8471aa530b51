// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Intel HEX to a flash image. Offset 0 of the image stands for the start of
// the microcontroller's flash at 0x08000000.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint32_t FlashBaseAddress = 0x08000000u;

struct FlashImage {
    // Bytes no record sets stay 0xFF, as erased flash reads: gaps and the
    // tail up to the next block are programmed with what the flash holds
    // after the erase anyway.
    std::vector<uint8_t> data;  // capacity() bytes
    uint32_t length = 0;        // one past the highest offset a record stored
    uint32_t capacity() const { return static_cast<uint32_t>(data.size()); }
};

// The image a HEX file's bytes describe, or nothing when a record claims
// more than 32 data bytes (not a HEX file). A file of N bytes can describe
// at most N / 2 bytes of image; data beyond that, or outside the flash, is
// dropped. Checksums are not read; anything between records is skipped.
std::optional<FlashImage> LoadHexImage(const std::string& file);

// What makes a HEX file unfit to be programmed from the command line, where
// an image that writes nothing would leave an erased chip: "" when it is
// fit, else the line (from 1) and the fault ("line 3: bad checksum", "no
// data records"). Every line is a whole record with its checksum; blank
// lines pass; records after the end-of-file record are ignored.
std::string HexFileProblem(const std::string& file);
