// SPDX-License-Identifier: GPL-3.0-or-later
#include "rx/rxfiles.h"

#include "base/fdwrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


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
    refused_ = false;
    const auto refuse = [&](const std::string& why) {
        close();
        refused_ = true;
        reason = why;
        return false;
    };
    std::string target;
    try {
        target = WriteTarget(path_);
    } catch (const FileError& e) {
        if (e.kind() == FileError::Io) {
            reason = e.what();
            return false;
        }
        return refuse(e.what());
    }
    // O_NONBLOCK: a FIFO planted under the name must not hang the window.
    // O_NOFOLLOW: a link put there since the name was looked at is refused.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    fd_ = ::open(target.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd_ < 0 && errno == EEXIST) fd_ = ::open(target.c_str(), flags);
    if (fd_ < 0) {
        if (errno == ELOOP) return refuse(path_ + ": a symbolic link was put in its place");
        reason = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(path_ + ": not a regular file");
    // Root too appends only to its own files.
    if (st.st_uid != ::geteuid()) return refuse(path_ + ": a file of another user");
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
    if (const int err = WriteAll(fd_, data, n)) {
        reason = std::strerror(err);
        return false;
    }
    return true;
}

void AppendFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
