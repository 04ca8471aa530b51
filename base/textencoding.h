// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text encoding of received data and of texts sent: GBK (the default)
// or UTF-8. The program's own texts stay GBK whatever is chosen.
#include <QString>
#include <string>

enum class TextEncoding { Gbk, Utf8 };

// Bytes -> text; invalid or incomplete sequences show as U+FFFD, never dropped.
QString DecodeText(const char* data, size_t len, TextEncoding e);
inline QString DecodeText(const std::string& bytes, TextEncoding e) { return DecodeText(bytes.data(), bytes.size(), e); }
// Text -> bytes. GBK: characters it cannot hold become '?'.
std::string EncodeText(const QString& text, TextEncoding e);
// Bytes of one encoding in the other (what cannot be held: U+FFFD or '?').
std::string Reencode(const std::string& bytes, TextEncoding from, TextEncoding to);

// How many bytes at the end of d are the start of a UTF-8 character whose
// rest has not arrived (0 to 3): a valid lead byte with fewer continuation
// bytes after it than it announces. Anything else (ASCII, a complete
// character, an invalid byte) holds nothing back.
size_t Utf8IncompleteTail(const std::string& d);
// The first character boundary of UTF-8 text at or after `from`.
size_t Utf8BoundaryFrom(const std::string& text, size_t from);
