// SPDX-License-Identifier: GPL-3.0-or-later
#include "rx/rxconvert.h"

#include "base/textencoding.h"

#include <QRegularExpression>
#include <algorithm>


namespace {
const size_t kProgressThreshold = 10000;
}  // namespace

std::string RawToDisplayText(const std::string& bytes, const std::function<void(int)>& progress) {
    const size_t n = bytes.size();
    const bool report = progress && n >= kProgressThreshold;
    if (report) progress(0);
    // Worst case every byte doubles (NUL, LF); written through a pointer
    // because this runs over every received byte at flood rates.
    std::string out(2 * n, '\0');
    char* p = &out[0];
    const char* in = bytes.data();
    int shown = 0;
    size_t i = 0;
    while (i < n) {
        // Up to the byte at which the percentage moves on, then report it.
        size_t end = n;
        if (report) {
            const uint64_t next = (static_cast<uint64_t>(shown) + 1) * (n + 1);
            end = std::min<size_t>(n, static_cast<size_t>((next + 99) / 100));
            end = std::max(end, i + 1);
        }
        for (; i < end; ++i) {
            const char c = in[i];
            if (static_cast<unsigned char>(c) > '\r') {
                *p++ = c;
            } else if (c == '\0') {
                *p++ = '\\';
                *p++ = '0';
            } else if (c == '\r') {
                // dropped: line ends are made from LF alone
            } else if (c == '\n') {
                *p++ = '\r';
                *p++ = '\n';
            } else {
                *p++ = c;
            }
        }
        if (report) {
            const int pos = static_cast<int>(static_cast<uint64_t>(i) * 100 / (n + 1));
            if (pos != shown) {
                shown = pos;
                progress(pos);
            }
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
    if (report) progress(-1);
    return out;
}

void ApplySplitCharRule(std::string& d, bool& leadBytePending, std::string& pendingLeadByte) {
    if (d.empty()) return;
    if (leadBytePending) d.insert(0, pendingLeadByte);
    if (static_cast<uint8_t>(d.back()) < 0x80) {
        leadBytePending = false;
        return;
    }
    size_t i = 0;
    const size_t n = d.size();
    while (i < n) i += (static_cast<uint8_t>(d[i]) < 0x80) ? 1 : 2;
    if (i == n) {
        leadBytePending = false;
    } else {
        pendingLeadByte = std::string(1, d.back());
        leadBytePending = true;
        d.pop_back();
    }
}

std::string FormatTimeStamp(int hour, int minute, int second, int msec) {
    // Written digit by digit: this runs for every received packet.
    auto two = [](int v) { return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)}; };
    std::string out = "[" + two(hour) + ":" + two(minute) + ":" + two(second) + ".";
    out += static_cast<char>('0' + msec / 100 % 10);
    out += static_cast<char>('0' + msec / 10 % 10);
    out += static_cast<char>('0' + msec % 10);
    return out;
}

std::string PacketHeader(int hour, int minute, int second, int msec, bool english) {
    // "收←◆" in GBK: CA D5, A1 FB, A1 F4.
    static const std::string kInMarkerGbk = "]\xCA\xD5\xA1\xFB\xA1\xF4";
    // The English marker keeps the GBK arrow and diamond.
    static const std::string kInMarkerEn = "]IN\xA1\xFB\xA1\xF4";
    return "\r\n" + FormatTimeStamp(hour, minute, second, msec) + (english ? kInMarkerEn : kInMarkerGbk);
}

size_t GbkTailStart(const std::string& text, size_t keep) {
    if (text.size() <= keep) return 0;
    const size_t from = text.size() - keep;
    // Back to a known character boundary (just after a byte below 0x40,
    // which no double-byte character holds), looking only so far ...
    const size_t floor = from > 65536 ? from - 65536 : 0;
    size_t i = from;
    while (i > floor && static_cast<uint8_t>(text[i - 1]) >= 0x40) --i;
    // ... then forward a character at a time to the first one at or after `from`.
    while (i < from) i += static_cast<uint8_t>(text[i]) >= 0x81 ? 2 : 1;
    return std::min(i, text.size());
}

void ApplyUtf8SplitRule(std::string& d, bool& leadBytePending, std::string& pendingLeadByte) {
    if (d.empty()) return;
    if (leadBytePending) d.insert(0, pendingLeadByte);
    const size_t tail = Utf8IncompleteTail(d);
    leadBytePending = tail > 0;
    if (!leadBytePending) return;
    pendingLeadByte = d.substr(d.size() - tail);
    d.resize(d.size() - tail);
}

size_t TextTailStart(const std::string& text, size_t keep, bool utf8) {
    if (!utf8) return GbkTailStart(text, keep);
    if (text.size() <= keep) return 0;
    return Utf8BoundaryFrom(text, text.size() - keep);
}

std::string ReceivedBytesOf(const QString& selected, bool hexShown, bool utf8) {
    // What the window adds around received data: a packet header
    // "[hh:mm:ss.mmm]收←◆" and a send echo "[hh:mm:ss.mmm]发→◇ ... □", each
    // after a line break of its own.
    static const QRegularExpression kEcho(
        QString::fromUtf8("\\n?\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\](?:发|OUT)→◇.*?(?:□|$)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression kHeader(
        QString::fromUtf8("\\n?\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\](?:收|IN)←◆"));
    // Cut by the selection's ends. Only in HEX display, where '[' and ']'
    // are never data, so that a text's own brackets stay.
    static const QRegularExpression kHeaderCutAtStart(QString::fromUtf8("^(?:[0-9:.]*\\])?(?:收|IN)?←?◆"));
    static const QRegularExpression kEchoCutAtStart(QString::fromUtf8("^[^\\[□]*□"));
    static const QRegularExpression kHeaderCutAtEnd(QString::fromUtf8("\\n?\\[[0-9:.]*(?:\\](?:收|IN|发|OUT)?[←→]?)?$"));
    QString t = selected;
    t.remove(kEcho);
    t.remove(kHeader);
    std::string out;
    if (hexShown) {
        t.remove(kHeaderCutAtStart);
        t.remove(kEchoCutAtStart);
        t.remove(kHeaderCutAtEnd);
        // Whole pairs only: a pair cut by the selection is no byte.
        for (const QString& word : t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (word.size() != 2) continue;
            bool ok = false;
            const uint v = word.toUInt(&ok, 16);
            if (ok) out += static_cast<char>(v);
        }
        return out;
    }
    t.replace(QStringLiteral("\\0"), QString(QChar(0)));
    return EncodeText(t, utf8 ? TextEncoding::Utf8 : TextEncoding::Gbk);
}
