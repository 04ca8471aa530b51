// SPDX-License-Identifier: GPL-3.0-or-later
#include "rx/rxfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Writes all n bytes (a write may take only part, or be interrupted).
bool WriteAll(int fd, const char* data, size_t n, std::string& reason) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            return false;
        }
        if (w == 0) {
            reason = std::strerror(ENOSPC);
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}
}  // namespace

std::string FileTimeStamp(int year, int month, int day, int hour, int minute, int second) {
    char text[64];
    std::snprintf(text, sizeof text, "%d_%d_%d_%d-%02d-%02d", year, month, day, hour, minute, second);
    return text;
}

bool AppendFile::open(const std::string& path, std::string& reason) {
    close();
    path_ = path;
    return reopen(reason);
}

bool AppendFile::reopen(std::string& reason) {
    close();
    // O_NONBLOCK: a FIFO planted under the name must not hang the window.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd_ < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        reason = "not a regular file";
        return false;
    }
    return true;
}

bool AppendFile::append(const char* data, size_t n, std::string& reason) {
    if (fd_ < 0) {
        reason = std::strerror(EBADF);
        return false;
    }
    // Deleted or replaced since the last chunk: this chunk starts it again.
    struct stat named, held;
    if (::stat(path_.c_str(), &named) != 0 || ::fstat(fd_, &held) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
        if (!reopen(reason)) return false;
    }
    return WriteAll(fd_, data, n, reason);
}

void AppendFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
