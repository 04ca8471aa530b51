// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte strings hold GBK bytes; QString appears only at the widget boundary.
#include <QString>
#include <string>

// GBK bytes -> text. Invalid or incomplete sequences become U+FFFD.
QString GbkToQ(const std::string& bytes);
QString GbkToQ(const char* data, size_t len);
// Text -> GBK bytes. Characters GBK cannot hold become '?'.
std::string QToGbk(const QString& text);
// A UTF-8 literal of the source code as GBK bytes (messages, captions).
std::string G(const char* utf8);

// Index of the first character (a surrogate pair counts at its first half)
// that GBK cannot encode, or -1 when the whole text can be sent. `encoded`
// is QToGbk(text), which the caller has made anyway.
qsizetype FirstNonGbkChar(const QString& text, const std::string& encoded);

// The code point of the character at `at` (a surrogate pair as one) as
// upper-case hex of at least four digits: "00E9", "1F600".
std::string CodePointText(const QString& text, qsizetype at);
