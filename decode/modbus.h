// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Modbus RTU frames as the receive window describes them: one line a frame,
// words in the window's language, key=value tokens the same in both. Pure.
#include <cstdint>
#include <string>
#include <vector>

// The CRC of Modbus RTU over bytes (low byte first on the wire).
uint16_t ModbusCrc(const std::string& bytes);

// One line for a whole RTU frame (address to CRC). sent: the program sent
// it (a master's request); received frames whose length fits both are
// taken as responses.
std::string ModbusRtuLine(const std::string& frame, bool sent, bool english);

// The LRC of Modbus ASCII (two's complement of the byte sum).
uint8_t ModbusLrc(const std::string& bytes);
// One line for an ASCII frame (":" to CR LF), described as its RTU
// counterpart, with "lrc=ok" or "lrc=BAD".
std::string ModbusAsciiLine(const std::string& frame, bool sent, bool english);

// Finds RTU frames in a stream: a silent interval ends a frame, and a frame
// whose function implies its length and whose CRC holds ends there, so two
// frames in one chunk are two and a frame split over chunks is one.
//
// A pause inside a frame its function says is unfinished is taken as the
// reader's delay (the bytes were read apart, not sent apart) when what
// follows completes the frame with its CRC; when it does not, the pause was
// the frame's end after all. Such a frame with nothing after it ends once
// the line has been quiet for kHoldMs.
class ModbusRtuSplitter {
public:
    static constexpr uint32_t kHoldMs = 50;
    // silentMs: the interval that ends a frame (3.5 characters, at least 2 ms).
    explicit ModbusRtuSplitter(uint32_t silentMs) : silentMs_(silentMs) {}
    // Bytes that came at tick (ms); the frames they end, in order.
    std::vector<std::string> feed(const std::string& bytes, uint32_t tick);
    // What waits when the line has been silent since tick.
    std::vector<std::string> idle(uint32_t tick);
    bool pending() const { return !pending_.empty(); }
    void setSilentMs(uint32_t ms) { silentMs_ = ms; }
    // The longest RTU frame: bytes without a pause are cut at this length
    // rather than held without bound.
    static constexpr size_t kMaxFrame = 256;

private:
    void cut(std::vector<std::string>& out);
    void take(size_t n, std::vector<std::string>& out);
    uint32_t silentMs_;
    std::string pending_;
    size_t gapAt_ = 0;  // where a pause fell inside an unfinished frame (0: none)
    uint32_t last_ = 0;
};

// The silent interval at a bit rate: 3.5 characters of 11 bits, at least
// 1.75 ms, in whole milliseconds rounded up.
uint32_t ModbusSilentMs(int32_t baud);
