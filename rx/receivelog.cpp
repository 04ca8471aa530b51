// SPDX-License-Identifier: GPL-3.0-or-later
#include "rx/receivelog.h"

#include <algorithm>

#include "base/gbk.h"
#include "base/counter.h"
#include "rx/rxconvert.h"
#include "base/textencoding.h"

ReceiveLog::Shown ReceiveLog::append(const std::string& data, uint32_t now, const Options& options,
                                     const std::function<std::string()>& header,
                                     const std::function<void(int)>& progress) {
    Shown shown;
    AddWrapped(RxCount, data.size());
    reserve();
    RxRawLog += data;
    total_ += data.size();
    const size_t hexFrom = RxHexLog.size();
    AppendHexText(RxHexLog, data.data(), data.size());
    std::string display = RawToDisplayText(data, progress);
    if (!options.hex) {
        if (options.utf8) ApplyUtf8SplitRule(display, LeadBytePending, PendingLeadByte);
        else ApplySplitCharRule(display, LeadBytePending, PendingLeadByte);
    }
    RxTextLog += display;
    shown.text = options.hex ? RxHexLog.substr(hexFrom) : std::move(display);
    // A generous cap that ordinary sessions never reach: hours of a flood
    // must not fill the memory with text no window shows.
    const size_t textCap = kTextLogCapFactor * static_cast<size_t>(DisplayLimit);
    if (RxTextLog.size() > textCap) RxTextLog.erase(0, TextTailStart(RxTextLog, textCap / 4 * 3, options.utf8));
    if (options.packets) {
        const uint32_t elapsed = now - LastRxTick;
        LastRxTick = now;
        if (options.packetTimeoutMs < static_cast<int32_t>(elapsed))
            // The header is the program's own text, GBK: in the display's encoding.
            shown.text.insert(0, options.utf8 ? Reencode(header(), TextEncoding::Gbk, TextEncoding::Utf8) : header());
    }
    if (static_cast<uint32_t>(RxCount) > DisplayLimit) {
        if (RxRawLog.size() > kTrimRawKeep) RxRawLog.erase(0, RxRawLog.size() - kTrimRawKeep);
        if (RxHexLog.size() > kTrimHexKeep) RxHexLog.erase(0, RxHexLog.size() - kTrimHexKeep);
        // Never more than the log holds (a limit below 100000 is possible).
        RxCount = static_cast<int32_t>(std::min(kTrimRawKeep, RxRawLog.size()));
        shown.trimmed = true;
    }
    return shown;
}

std::string ReceiveLog::refill(bool hex) const {
    // Text display shows the kept bytes converted, as every chunk was.
    return hex ? RxHexLog : RawToDisplayText(RxRawLog);
}

void ReceiveLog::clear() {
    forgetBytes();
    RxTextLog.clear();
}

void ReceiveLog::changeEncoding(bool utf8) {
    const TextEncoding from = utf8 ? TextEncoding::Gbk : TextEncoding::Utf8;
    RxTextLog = Reencode(RxTextLog, from, utf8 ? TextEncoding::Utf8 : TextEncoding::Gbk);
    LeadBytePending = false;
    PendingLeadByte.clear();
}

void ReceiveLog::forgetBytes() {
    RxCount = 0;
    RxRawLog.clear();
    RxHexLog.clear();
}

void ReceiveLog::reserve() {
    // Room for what the logs may reach, taken once: growing a log by copying
    // would hold it twice for a moment, and only the pages used count.
    const size_t limit = DisplayLimit;
    const size_t slack = 1 << 20;
    auto reserve = [](std::string& log, size_t n) {
        n = std::min<size_t>(n, 128u << 20);  // a limit set far beyond the menu's grows as it goes
        if (log.capacity() < n) log.reserve(n);
    };
    reserve(RxRawLog, limit + slack);
    reserve(RxHexLog, 3 * limit + 3 * slack);
    reserve(RxTextLog, kTextLogCapFactor * limit + 2 * slack);
}

void ReceiveLog::showPreview(const std::string& bytes, std::string text) {
    RxHexLog.clear();
    AppendHexText(RxHexLog, bytes.data(), bytes.size());
    RxTextLog = std::move(text);
}
