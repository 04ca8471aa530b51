// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Generic framing of a received stream (a delimiter, a length field, COBS,
// SLIP, or the window's own packets by pause), the check code at a frame's
// end, and the stored forms of both. Pure.
#include <cstdint>
#include <string>
#include <vector>

struct FramingRule {
    enum Kind { Gap, Delimiter, Length, Cobs, Slip };
    Kind kind = Gap;
    std::string delimiter;  // Delimiter: the bytes that end a frame (kept in it)
    size_t offset = 0;      // Length: where the field starts
    int size = 1;           // Length: 1, 2 or 4 bytes
    bool bigEndian = true;  // Length
    int64_t adjust = 0;     // Length: frame = offset + size + value + adjust
};
// "Gap", "Delimiter,0D 0A", "Length,2,1,BE,4", "COBS", "SLIP" (any letter
// case); false with the reason.
bool ParseFraming(const std::string& text, FramingRule& out, std::string& why);
std::string FramingText(const FramingRule& rule);

struct FrameCheckRule {
    int check = 0;  // the send panel's list: 0 None, 1 ModbusCRC16, ... 6 XOR
    int first = 1;  // the first covered byte, 1-based (the send side's rule)
};
// "None" or "NAME,FIRST" with NAME as the check-code list names it.
bool ParseFrameCheck(const std::string& text, FrameCheckRule& out, std::string& why);
std::string FrameCheckText(const FrameCheckRule& rule);
// "ok", "BAD" or "none": the code at the frame's end against the code of
// its bytes from `first` to the end less the code.
std::string FrameCheckResult(const std::string& frame, const FrameCheckRule& rule);

// COBS and SLIP, both ways (a frame's bytes without its end marker).
std::string CobsEncode(const std::string& data);
bool CobsDecode(const std::string& encoded, std::string& out);
std::string SlipEncode(const std::string& data);
bool SlipDecode(const std::string& encoded, std::string& out);

// Frames of a stream by a rule. A frame longer than kMaxFrame is cut there.
class Framer {
public:
    static constexpr size_t kMaxFrame = 64 << 10;
    struct Frame {
        std::string bytes;  // as the rule gives them (COBS and SLIP decoded)
        bool bad = false;   // the encoding was broken
    };
    Framer(const FramingRule& rule, uint32_t gapMs) : rule_(rule), gapMs_(gapMs) {}
    std::vector<Frame> feed(const std::string& bytes, uint32_t tick);
    // Gap framing: what waits once the line has been quiet since tick.
    std::vector<Frame> idle(uint32_t tick);
    bool pending() const { return !pending_.empty(); }
    void setGapMs(uint32_t ms) { gapMs_ = ms; }

private:
    FramingRule rule_;
    uint32_t gapMs_;
    std::string pending_;
    uint32_t last_ = 0;
};
