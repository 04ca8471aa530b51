// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/hexload.h"

#include "tx/sendencoder.h"

std::optional<FlashImage> LoadHexImage(const std::string& file) {
    FlashImage image;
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
        const size_t colon = file.find(':', p);
        if (colon == std::string::npos) return image;
        p = colon + 1;
        uint8_t count = 0, hi = 0, lo = 0, type = 0;
        if (!byte(count)) return image;
        if (count > 32) return std::nullopt;
        if (!byte(hi) || !byte(lo) || !byte(type)) return image;
        const uint32_t address = static_cast<uint32_t>(hi) << 8 | lo;
        uint8_t b1 = 0, b2 = 0;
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
            default:
                break;
        }
    }
}
