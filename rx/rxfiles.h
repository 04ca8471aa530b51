#pragma once
// Files of received data: names made from the time, whole-file writes and
// the capture file that grows chunk by chunk.
#include <stdexcept>
#include <string>

// A file that could not be written; what() names the file and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The date and time as used in file names: "2026_12_11_17-51-03". Unique to
// the second; no ':', blank, '/' or '\'.
std::string FileTimeStamp(int year, int month, int day, int hour, int minute, int second);

// Creates or truncates path and writes bytes; throws FileError.
void WriteWholeFile(const std::string& path, const std::string& bytes);

// A file kept open for appending: each append is one unbuffered write, so
// readers see every chunk at once and nothing waits in memory.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens (creating it if missing) for appending; false with the reason.
    bool open(const std::string& path, std::string& reason);
    bool isOpen() const { return fd_ >= 0; }
    // Appends all n bytes; false with the reason (the file stays open).
    bool append(const char* data, size_t n, std::string& reason);
    void close();

private:
    int fd_ = -1;
};
