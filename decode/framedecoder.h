// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The decoder the receive window runs: frames found in what the link
// carries each way (received reads, sent chunks), one line for each, the
// good and bad counted, and a Modbus response paired with the request
// before it and its response time given. Pure.
#include <cstdint>
#include <string>
#include <vector>

#include "decode/decodesettings.h"
#include "decode/framing.h"
#include "decode/modbus.h"

class FrameDecoder {
public:
    struct Line {
        std::string text;  // UTF-8: the words in the language asked for
        bool good = false;
    };
    // silentMs: RTU's silent interval; gapMs: the window's packet time-out.
    FrameDecoder(const DecodeSettings& settings, uint32_t silentMs, uint32_t gapMs);

    // Bytes read at tick: the lines of the frames they end (a frame ended by
    // the silence before them first).
    std::vector<Line> received(const std::string& bytes, uint32_t tick, bool english);
    // A chunk written at tick: the frames in it (a chunk ends its frames).
    std::vector<Line> sent(const std::string& bytes, uint32_t tick, bool english);
    // The line has been quiet until tick: what a pause ends.
    std::vector<Line> idle(uint32_t tick, bool english);
    // A received frame waits for a pause to end it.
    bool waiting() const;
    // The silent interval or packet time-out changed (the line's rate, the
    // time-out's edit): frames waiting are kept.
    void setTiming(uint32_t silentMs, uint32_t gapMs);

    uint64_t goodCount() const { return good_; }
    uint64_t badCount() const { return bad_; }

private:
    // One direction's framing state.
    struct Side {
        Side(const FramingRule& rule, uint32_t silentMs, uint32_t gapMs)
            : rtu(silentMs), framer(rule, gapMs) {}
        ModbusRtuSplitter rtu;
        Framer framer;
    };
    struct Request {
        bool open = false;
        int addr = 0, fn = 0;
        uint32_t tick = 0;
    };
    struct Cut {
        std::string bytes;
        bool bad = false;    // the framing found it broken
        uint32_t tick = 0;   // when its last byte came or went
    };
    // The frames one side's bytes end; flush: the chunk ends them all.
    void cut(Side& side, const std::string& bytes, uint32_t tick, bool flush, std::vector<Cut>& out);
    void cutIdle(Side& side, uint32_t tick, uint32_t dated, std::vector<Cut>& out);
    std::vector<Line> lines(const std::vector<Cut>& cuts, bool sent, bool english);
    Line describe(const Cut& frame, bool sent, bool english);
    void pair(const std::string& frame, bool sent, uint32_t tick, Line& line);

    DecodeSettings s_;
    uint32_t silentMs_, gapMs_;
    Side rx_, tx_;
    uint32_t lastRxTick_ = 0;
    Request request_[2];  // [1]: the last request the program sent, [0]: received
    uint64_t good_ = 0, bad_ = 0;
};
