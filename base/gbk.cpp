// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/gbk.h"

#include <cstdint>
#include <cstring>

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <vector>

namespace {
bool allAscii(const char* p, size_t n) {
    // Blocks of 64 bytes folded together: this scans every received byte.
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t any = 0;
        for (size_t k = 0; k < 64; k += 8) {
            uint64_t w;
            std::memcpy(&w, p + i + k, 8);
            any |= w;
        }
        if (any & 0x8080808080808080ULL) return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}
}  // namespace

namespace {
// Every valid two-byte GBK character, decoded once by the converter, so that
// short texts (packet headers, echoes) need no converter call. 0 marks a
// pair the converter does not turn into exactly one character.
struct PairTable {
    std::vector<char16_t> unit;  // index (lead - 0x80) * 256 + trail
    PairTable() : unit(128 * 256, 0) {
        QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const QString s = dec.decode(QByteArrayView(pair, 2));
                if (s.size() == 1 && s[0] != QChar::ReplacementCharacter)
                    unit[static_cast<size_t>((lead - 0x80) * 256 + trail)] = s[0].unicode();
            }
    }
};
}  // namespace

QString GbkToQ(const char* data, size_t len) {
    // Most received data is ASCII; skip the converter for it.
    if (allAscii(data, len)) return QString::fromLatin1(data, static_cast<qsizetype>(len));
    static const PairTable table;
    QString out(static_cast<qsizetype>(len), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    size_t i = 0, n = 0;
    while (i < len) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        if (b < 0x80) {
            o[n++] = b;
            ++i;
            continue;
        }
        const char16_t u = (b >= 0x81 && i + 1 < len)
                               ? table.unit[static_cast<size_t>((b - 0x80) * 256 + static_cast<unsigned char>(data[i + 1]))]
                               : 0;
        if (u == 0) {  // anything unusual: the converter decides
            static QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
            return dec.decode(QByteArrayView(data, static_cast<qsizetype>(len)));
        }
        o[n++] = u;
        i += 2;
    }
    out.truncate(static_cast<qsizetype>(n));
    return out;
}

QString GbkToQ(const std::string& bytes) { return GbkToQ(bytes.data(), bytes.size()); }

std::string QToGbk(const QString& text) {
    static QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    QByteArray b = enc.encode(text);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

std::string G(const char* utf8) { return QToGbk(QString::fromUtf8(utf8)); }

qsizetype FirstNonGbkChar(const QString& text, const std::string& all) {
    // The encoder writes '?' for what it cannot encode: compare the counts
    // first, and look character by character only when they differ.
    const qsizetype inText = text.count(QLatin1Char('?'));
    const qsizetype inBytes = static_cast<qsizetype>(std::count(all.begin(), all.end(), '?'));
    if (inText == inBytes) return -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if (n == 1 && text[i] == QLatin1Char('?')) continue;
        if (QToGbk(text.mid(i, n)) == "?") return i;
        i += n - 1;
    }
    return -1;
}

std::string CodePointText(const QString& text, qsizetype at) {
    const uint code = text[at].isHighSurrogate() && at + 1 < text.size() ? QChar::surrogateToUcs4(text[at], text[at + 1])
                                                                         : text[at].unicode();
    return QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper().toStdString();
}
