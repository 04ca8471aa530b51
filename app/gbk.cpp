/*
 * Converts between GBK bytes and QString with stateless converters kept in function statics;
 * decoding takes a Latin-1 shortcut when every byte is below 0x80, and G turns a UTF-8 literal
 * into GBK bytes.
 */
#include "app/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
bool allAscii(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}
}  // namespace

QString GbkToQ(const char* data, size_t len) {
    // Most received data is ASCII; skip the converter for it.
    if (allAscii(data, len)) return QString::fromLatin1(data, static_cast<qsizetype>(len));
    // Stateless: each call decodes its bytes alone, with nothing carried over from a previous
    // call.
    static QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
    return dec.decode(QByteArrayView(data, static_cast<qsizetype>(len)));
}

QString GbkToQ(const std::string& bytes) { return GbkToQ(bytes.data(), bytes.size()); }

std::string QToGbk(const QString& text) {
    static QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    QByteArray b = enc.encode(text);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

std::string G(const char* utf8) { return QToGbk(QString::fromUtf8(utf8)); }
