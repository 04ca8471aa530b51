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

    // The received bytes kept (0x00 allowed), the newest last.
    const std::string& rawLog() const { return RxRawLog; }
    // The same as HEX text ("41 42 ") and as display text (GBK or UTF-8 as
    // chosen, with the start of a character cut by a chunk held back).
    const std::string& hexLog() const { return RxHexLog; }
    const std::string& textLog() const { return RxTextLog; }
    // The received bytes counted (wraps past 2 GiB; a trim lowers it).
    int32_t count() const { return RxCount; }
    // The count from here on: tests start it near its wrap or a colour band.
    void setCountForTest(int32_t count) { RxCount = count; }
    uint32_t displayLimit() const { return DisplayLimit; }
    void setDisplayLimit(uint32_t limit) { DisplayLimit = limit; }
    // The start of a character held back until the next chunk.
    bool leadBytePending() const { return LeadBytePending; }
    const std::string& pendingLeadByte() const { return PendingLeadByte; }
    // A file's preview takes the place of the HEX and display texts (the
    // received bytes and their count stay).
    void showPreview(const std::string& bytes, std::string text);

private:
    void reserve();
    std::string RxRawLog;
    std::string RxHexLog, RxTextLog;
    int32_t RxCount = 0;
    uint32_t DisplayLimit = 1000000;
    bool LeadBytePending = false;
    std::string PendingLeadByte;
    uint32_t LastRxTick = 0;
    uint64_t total_ = 0;
};
