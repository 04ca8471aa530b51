// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files of received data: names made from the time, whole-file writes and
// the capture file that grows chunk by chunk.
#include <string>

#include "base/safefile.h"

// The date and time as used in file names: "2026_12_11_17-51-03". Unique to
// the second; no ':', blank, '/' or '\'.
std::string FileTimeStamp(int year, int month, int day, int hour, int minute, int second);

// A file kept open for appending: each append is one unbuffered write, so
// readers see every chunk at once and nothing waits in memory. A file that
// was deleted or replaced meanwhile is opened again by the next append, as
// if it were opened anew for every chunk, under the rules of a file we
// replace: a missing file is created new (never through a link put there),
// a link is followed only when the user made it to a regular file of their
// own, and only the user's own regular file is appended to.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens (creating it if missing) for appending; false with the reason.
    // Only a regular file is appended to.
    bool open(const std::string& path, std::string& reason);
    bool isOpen() const { return fd_ >= 0; }
    // Appends all n bytes; false with the reason (the file stays open).
    bool append(const char* data, size_t n, std::string& reason);
    void close();
    // The last failure was a refusal under the rules above (a link, a file
    // that is not the user's regular file), not an error of the system.
    bool refused() const { return refused_; }

private:
    bool reopen(std::string& reason);

    std::string path_;
    int fd_ = -1;
    bool refused_ = false;
};
