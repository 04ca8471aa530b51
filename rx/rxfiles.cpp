#include "rx/rxfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw FileError(path + ": " + std::strerror(errno));
    std::string reason;
    const bool written = WriteAll(fd, bytes.data(), bytes.size(), reason);
    // A full disk may show only when the file is closed.
    if (::close(fd) != 0 && written) reason = std::strerror(errno);
    if (!written || !reason.empty()) throw FileError(path + ": " + reason);
}

bool AppendFile::open(const std::string& path, std::string& reason) {
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) reason = std::strerror(errno);
    return fd_ >= 0;
}

bool AppendFile::append(const char* data, size_t n, std::string& reason) {
    if (fd_ < 0) {
        reason = std::strerror(EBADF);
        return false;
    }
    return WriteAll(fd_, data, n, reason);
}

void AppendFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
