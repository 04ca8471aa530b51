// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading an HTTP/1.x response from the bytes received so far: the status
// and the body, plain, with a length, or in chunks.
#include <optional>
#include <string>

struct HttpHead {
    bool complete = false;   // the status line and every header are in
    int status = 0;          // 0: not an HTTP response
    size_t size = 0;         // bytes of the head, with its blank line
    long long length = -1;   // Content-Length, -1 when none
    bool chunked = false;    // Transfer-Encoding: chunked
};

HttpHead ParseHttpHead(const std::string& bytes);

// The body once it is whole: by its length, by its last chunk, or by the
// end of the connection (closed). nullopt while more is to come, and for a
// body cut short or malformed when closed.
std::optional<std::string> HttpBody(const HttpHead& head, const std::string& bytes, bool closed);
