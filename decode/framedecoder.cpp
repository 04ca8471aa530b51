// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/framedecoder.h"

namespace {
// Modbus ASCII frames end with CR LF, so both sides use this delimiter framing whatever
// settings.framing holds.
FramingRule AsciiFraming() {
    FramingRule r;
    r.kind = FramingRule::Delimiter;
    r.delimiter = "\r\n";
    return r;
}

int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}
}  // namespace

// Received and sent bytes are framed by separate sides, so a half-sent request never mixes with a
// half-read response.
FrameDecoder::FrameDecoder(const DecodeSettings& settings, uint32_t silentMs, uint32_t gapMs)
    : s_(settings),
      silentMs_(silentMs),
      gapMs_(gapMs),
      rx_(settings.mode == DecodeSettings::ModbusAscii ? AsciiFraming() : settings.framing, silentMs, gapMs),
      tx_(settings.mode == DecodeSettings::ModbusAscii ? AsciiFraming() : settings.framing, silentMs, gapMs) {}

void FrameDecoder::setTiming(uint32_t silentMs, uint32_t gapMs) {
    silentMs_ = silentMs;
    gapMs_ = gapMs;
    // Both the RTU framer and the general framer of each side are updated, although each mode uses
    // only one of them.
    for (Side* side : {&rx_, &tx_}) {
        side->rtu.setSilentMs(silentMs);
        side->framer.setGapMs(gapMs);
    }
}

// With flush, idle is called at a tick just past the silent interval (tick + silentMs_) or the gap
// (tick + gapMs_ + 1), forcing out what is pending as if the pause had passed; every cut is dated
// tick, and RTU frames are never marked bad here.
void FrameDecoder::cut(Side& side, const std::string& bytes, uint32_t tick, bool flush, std::vector<Cut>& out) {
    if (s_.mode == DecodeSettings::ModbusRtu) {
        for (std::string& f : side.rtu.feed(bytes, tick)) out.push_back({std::move(f), false, tick});
        if (flush)
            for (std::string& f : side.rtu.idle(tick + silentMs_)) out.push_back({std::move(f), false, tick});
        return;
    }
    for (Framer::Frame& f : side.framer.feed(bytes, tick)) out.push_back({std::move(f.bytes), f.bad, tick});
    if (flush)
        for (Framer::Frame& f : side.framer.idle(tick + gapMs_ + 1)) out.push_back({std::move(f.bytes), f.bad, tick});
}

// Frames ended by a pause are dated by the last read (dated), not by the tick that noticed the
// pause, so a response time runs from the last byte.
void FrameDecoder::cutIdle(Side& side, uint32_t tick, uint32_t dated, std::vector<Cut>& out) {
    if (s_.mode == DecodeSettings::ModbusRtu) {
        for (std::string& f : side.rtu.idle(tick)) out.push_back({std::move(f), false, dated});
        return;
    }
    for (Framer::Frame& f : side.framer.idle(tick)) out.push_back({std::move(f.bytes), f.bad, dated});
}

std::vector<FrameDecoder::Line> FrameDecoder::received(const std::string& bytes, uint32_t tick, bool english) {
    std::vector<Cut> cuts;
    if (s_.mode == DecodeSettings::Off) return {};
    // A pause before these bytes ended what waited: it ended with the last read.
    cutIdle(rx_, tick, lastRxTick_, cuts);
    cut(rx_, bytes, tick, false, cuts);
    lastRxTick_ = tick;
    return lines(cuts, false, english);
}

std::vector<FrameDecoder::Line> FrameDecoder::sent(const std::string& bytes, uint32_t tick, bool english) {
    std::vector<Cut> cuts;
    if (s_.mode == DecodeSettings::Off) return {};
    // A master writes a request at once: the chunk's end is the frame's end,
    // except where the framing itself says where frames end.
    const bool flush = s_.mode == DecodeSettings::ModbusRtu ||
                       (s_.mode == DecodeSettings::Frames && s_.framing.kind == FramingRule::Gap);
    cut(tx_, bytes, tick, flush, cuts);
    return lines(cuts, true, english);
}

std::vector<FrameDecoder::Line> FrameDecoder::idle(uint32_t tick, bool english) {
    std::vector<Cut> cuts;
    if (s_.mode == DecodeSettings::Off) return {};
    // Only the receive side waits on a pause; sent frames are flushed when written or ended by
    // their framing.
    cutIdle(rx_, tick, lastRxTick_, cuts);
    return lines(cuts, false, english);
}

bool FrameDecoder::waiting() const {
    if (s_.mode == DecodeSettings::ModbusRtu) return rx_.rtu.pending();
    // Modbus ASCII and non-gap framings end frames by their content, so they never report waiting
    // and no idle timer is armed for them.
    return s_.mode == DecodeSettings::Frames && s_.framing.kind == FramingRule::Gap && rx_.framer.pending();
}

std::vector<FrameDecoder::Line> FrameDecoder::lines(const std::vector<Cut>& cuts, bool sent, bool english) {
    std::vector<Line> out;
    out.reserve(cuts.size());
    for (const Cut& c : cuts) {
        out.push_back(describe(c, sent, english));
        (out.back().good ? good_ : bad_) += 1;
    }
    return out;
}

// A Modbus line is good when its text reports an ok checksum; Frames lines are good unless framing
// failed or the check reads "BAD"; an Off line stays at Line's defaults.
FrameDecoder::Line FrameDecoder::describe(const Cut& c, bool sent, bool english) {
    Line line;
    switch (s_.mode) {
        case DecodeSettings::ModbusRtu:
            line.text = ModbusRtuLine(c.bytes, sent, english);
            line.good = line.text.find(" crc=ok") != std::string::npos;
            if (line.good) pair(c.bytes, sent, c.tick, line);
            break;
        case DecodeSettings::ModbusAscii: {
            // What came before the colon is no part of the frame.
            const size_t colon = c.bytes.find(':');
            // The substring keeps the colon itself, so the line decoder sees a frame starting with
            // ':'.
            const std::string frame = colon == std::string::npos ? c.bytes : c.bytes.substr(colon);
            line.text = ModbusAsciiLine(frame, sent, english);
            line.good = line.text.find(" lrc=ok") != std::string::npos;
            // At least a colon and four hex digits are needed; i = 1 and 3 turn ":0103..." into
            // the bytes 0x01 and 0x03.
            if (line.good && frame.size() >= 5) {
                std::string head;  // address and function, as RTU bytes
                for (size_t i = 1; i + 1 < 5; i += 2)
                    head += static_cast<char>(HexDigit(frame[i]) * 16 + HexDigit(frame[i + 1]));
                pair(head, sent, c.tick, line);
            }
            break;
        }
        case DecodeSettings::Frames: {
            const std::string n = std::to_string(c.bytes.size());
            line.text = (english ? "frame " + n + " bytes " : "帧 " + n + " 字节 ");
            if (c.bad) {
                line.text += "framing=BAD";
            } else {
                // A delimiter ends the frame; its check code stands before it.
                const bool delimited = s_.framing.kind == FramingRule::Delimiter &&
                                       c.bytes.size() >= s_.framing.delimiter.size();
                const std::string check = FrameCheckResult(
                    delimited ? c.bytes.substr(0, c.bytes.size() - s_.framing.delimiter.size()) : c.bytes, s_.check);
                line.text += "check=" + check;
                line.good = check != "BAD";
            }
            break;
        }
        case DecodeSettings::Off:
            break;
    }
    return line;
}

void FrameDecoder::pair(const std::string& frame, bool sent, uint32_t tick, Line& line) {
    // request_[0] holds the open request of the receive side, request_[1] that of the send side.
    const int addr = static_cast<uint8_t>(frame[0]), fn = static_cast<uint8_t>(frame[1]);
    // A frame from the other side answering the request open there (its
    // function, or the function's exception) is that request's response.
    Request& other = request_[sent ? 0 : 1];
    // Masking off 0x80 also matches the exception form: request 0x03 from address 1 at tick 1000
    // and reply 0x83 at 1045 give time=45ms; the unsigned subtraction still gives 45 if the tick
    // count wraps between them.
    if (other.open && other.addr == addr && (fn & 0x7F) == other.fn) {
        line.text += " time=" + std::to_string(tick - other.tick) + "ms";
        other.open = false;
        return;
    }
    // An exception that answers nothing open is not taken as a request; any other frame replaces
    // this side's open request.
    if (fn & 0x80) return;
    Request& mine = request_[sent ? 1 : 0];
    mine.open = true;
    mine.addr = addr;
    mine.fn = fn;
    mine.tick = tick;
}
