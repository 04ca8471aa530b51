// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window keeps of the received bytes: the raw log, its HEX text
// and its display text, the byte count and the display limit with its
// trim, the GBK lead byte held back between chunks, and the packet timing.
// One chunk goes in, what the window should show of it comes out.
#include <cstdint>
#include <functional>
#include <string>

class ReceiveLog {
public:
    static constexpr size_t kTrimRawKeep = 100000;  // bytes of RxRawLog kept by a trim
    static constexpr size_t kTrimHexKeep = 300000;  // characters of RxHexLog kept by a trim
    static constexpr size_t kTextLogCapFactor = 16;  // RxTextLog holds at most this many display limits

    struct Options {
        bool hex = false;            // HEX display
        bool packets = false;        // time stamps: a pause starts a packet
        int32_t packetTimeoutMs = 1;  // the pause that starts one
        bool utf8 = false;            // the display text is UTF-8 (else GBK)
    };
    // What the window shows of one chunk.
    struct Shown {
        std::string text;      // to append, in the display mode, with its packet header
        bool trimmed = false;  // the display limit was passed: the logs were cut, refill the window
    };

    // The received bytes (0x00 allowed); RxCount of them are counted.
    std::string RxRawLog;
    // The same as HEX text ("41 42 ") and as display text (GBK or UTF-8 as
    // chosen, with the start of a character cut by a chunk held back).
    std::string RxHexLog, RxTextLog;
    int32_t RxCount = 0;
    uint32_t DisplayLimit = 1000000;
    bool LeadBytePending = false;
    std::string PendingLeadByte;
    uint32_t LastRxTick = 0;

    // Takes one chunk received at tick `now`. header(), asked only when a
    // packet starts, gives its header line; progress reports a long
    // conversion in percent (-1 when done).
    Shown append(const std::string& data, uint32_t now, const Options& options,
                 const std::function<std::string()>& header, const std::function<void(int)>& progress = {});
    // Bytes appended since start-up: trims and clears do not change it, and
    // RxRawLog ends with the newest of them.
    uint64_t total() const { return total_; }
    // What the window shows after a trim, in the display mode.
    std::string refill(bool hex) const;
    // Empties the logs and the count (the total goes on).
    void clear();
    // Empties the count, the raw log and the HEX log; the display text stays.
    void forgetBytes();
    // The display text from now on in the other encoding: the text kept so
    // far is converted, a character held back is let go.
    void changeEncoding(bool utf8);

private:
    void reserve();
    uint64_t total_ = 0;
};
