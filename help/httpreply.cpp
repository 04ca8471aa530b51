// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/httpreply.h"

#include <cctype>
#include <cstdlib>

namespace {
// The cast to unsigned char keeps bytes above 0x7F valid arguments for tolower. Only ASCII letters
// change in the default locale.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Only spaces and tabs are trimmed, at both ends. A string that is all blanks gives an empty
// string.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}
// Accepts 1 to 15 decimal digits and nothing else. The cap keeps the later atoi and atoll calls
// well within range, since 15 digits stay below 2^63.
bool AllDigits(const std::string& s) {
    if (s.empty() || s.size() > 15) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}
}  // namespace

// Nothing is set until the blank line arrives. For example, "HTTP/1.1 200 OK\r\n\r\n" has its CR
// LF CR LF at 15, which gives size 19 and status 200.
HttpHead ParseHttpHead(const std::string& bytes) {
    HttpHead head;
    const size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return head;
    head.complete = true;
    head.size = end + 4;
    size_t lineEnd = bytes.find("\r\n");
    const std::string status = bytes.substr(0, lineEnd);
    // "HTTP/1.1 200 OK"
    if (status.compare(0, 7, "HTTP/1.") == 0 && status.size() >= 12 && status[8] == ' ') {
        const std::string code = status.substr(9, 3);
        if (AllDigits(code) && (status.size() == 12 || status[12] == ' ')) head.status = std::atoi(code.c_str());
    }
    // The loop runs from after the status line to the blank line. Because that blank line begins
    // with CR LF, each find inside the loop stops at it or earlier and never returns npos.
    for (size_t at = lineEnd + 2; at < end; at = lineEnd + 2) {
        lineEnd = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, lineEnd - at);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 1));
        // A later Content-Length header replaces an earlier one. A value that is not all digits
        // leaves length at -1.
        if (name == "content-length" && AllDigits(value)) head.length = std::atoll(value.c_str());
        if (name == "transfer-encoding" && Lower(value).find("chunked") != std::string::npos) head.chunked = true;
    }
    return head;
}

// Chunked encoding takes precedence over any Content-Length. With neither, the body is everything
// after the head, but only once the connection is closed.
std::optional<std::string> HttpBody(const HttpHead& head, const std::string& bytes, bool closed) {
    if (!head.complete || bytes.size() < head.size) return std::nullopt;
    if (head.chunked) {
        std::string body;
        size_t at = head.size;
        for (;;) {
            // Each chunk is a hex size line, optionally followed by ";extensions", then n bytes,
            // then CR LF. For example, "5\r\nhello\r\n0\r\n" gives "hello".
            const size_t lineEnd = bytes.find("\r\n", at);
            if (lineEnd == std::string::npos) return std::nullopt;
            std::string sizeText = bytes.substr(at, lineEnd - at);
            sizeText = Trim(sizeText.substr(0, sizeText.find(';')));  // extensions are ignored
            // At most 8 hex digits are accepted, so n stays at or below 0xFFFFFFFF.
            if (sizeText.empty() || sizeText.size() > 8) return std::nullopt;
            size_t n = 0;
            for (char c : sizeText) {
                if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
                n = n * 16 + static_cast<size_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                            : std::tolower(c) - 'a' + 10);
            }
            at = lineEnd + 2;
            // The zero chunk completes the body at once, without waiting for trailers or the final
            // CR LF. The closed flag is never consulted on this path, so a chunked body cut short
            // stays nullopt.
            if (n == 0) return body;  // trailers are not needed
            if (bytes.size() < at + n + 2) return std::nullopt;
            if (bytes.compare(at + n, 2, "\r\n") != 0) return std::nullopt;
            body.append(bytes, at, n);
            at += n + 2;
        }
    }
    // This cannot underflow, because the check at the top guarantees bytes holds at least the
    // head.
    const size_t have = bytes.size() - head.size;
    if (head.length >= 0) {
        if (have < static_cast<unsigned long long>(head.length)) return std::nullopt;
        // Bytes beyond Content-Length are dropped.
        return bytes.substr(head.size, static_cast<size_t>(head.length));
    }
    if (!closed) return std::nullopt;
    return bytes.substr(head.size);
}
