// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/textencoding.h"

#include <cstdint>

#include "base/gbk.h"

QString DecodeText(const char* data, size_t len, TextEncoding e) {
    if (e == TextEncoding::Gbk) return GbkToQ(data, len);
    return QString::fromUtf8(data, static_cast<qsizetype>(len));
}

std::string EncodeText(const QString& text, TextEncoding e) {
    if (e == TextEncoding::Gbk) return QToGbk(text);
    return text.toUtf8().toStdString();
}

std::string Reencode(const std::string& bytes, TextEncoding from, TextEncoding to) {
    if (from == to) return bytes;
    return EncodeText(DecodeText(bytes, from), to);
}

size_t Utf8IncompleteTail(const std::string& d) {
    const size_t n = d.size();
    // Look back over at most three continuation bytes to a lead byte.
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        const uint8_t b = static_cast<uint8_t>(d[n - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        size_t need = 0;
        if (b >= 0xC2 && b <= 0xDF) need = 2;
        else if (b >= 0xE0 && b <= 0xEF) need = 3;
        else if (b >= 0xF0 && b <= 0xF4) need = 4;
        return need > back ? back : 0;
    }
    return 0;
}

size_t Utf8BoundaryFrom(const std::string& text, size_t from) {
    size_t i = from;
    // At most three continuation bytes belong to the character before.
    for (int k = 0; k < 3 && i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80; ++k) ++i;
    return i;
}
