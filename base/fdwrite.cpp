// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/fdwrite.h"

#include <cerrno>
#include <unistd.h>

int WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes zero bytes of a nonzero count would loop forever, so it is reported
        // as a full device.
        if (w == 0) return ENOSPC;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

int WriteAllWaiting(int fd, const char* data, size_t n, const std::function<void()>& waitWritable) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w > 0) {
            data += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        // EAGAIN and a zero-byte write both wait; after waitWritable returns, the rest of the
        // bytes are tried again.
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        waitWritable();
    }
    return 0;
}
