// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sending a file: the preview of its first bytes, the notice with the time
// the line needs, and the run that sends it block by block over a port.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class ReadOnlyFile;

constexpr size_t kFileBlock = 256;         // bytes per write
constexpr size_t kFilePreviewBytes = 4000;  // bytes shown before sending

// The preview as text: the bytes unchanged, each 0x00 shown as "\0".
std::string PreviewText(const std::string& bytes);
// "FileSize:5000bytes. The first 4000 data is:\r\n\r\n", or the Chinese one.
std::string PreviewHeader(uint64_t size, size_t shown, bool english);
// Whole seconds a serial line at baud needs for size bytes (10 bits each).
uint64_t FileSendSeconds(uint64_t size, int32_t baud);
// The notice shown when the send starts; baud <= 0 for a network link.
std::string FileSendNotice(uint64_t size, int32_t baud, bool network, bool english);

// What a file send goes out through: the link, its turns and pauses, and
// the stop request.
class FileSendPort {
public:
    enum class Write { Sent, Stopped, LinkClosed };
    virtual ~FileSendPort() = default;
    // Writes a block: Sent, Stopped (Stop came while it waited for the
    // line) or LinkClosed (the user closed or switched the link meanwhile).
    // Throws when the link failed.
    virtual Write write(const std::string& block) = 0;
    // Lets the window answer between blocks.
    virtual void turn() = 0;
    // Waits ms (Stop ends the wait).
    virtual void pause(uint32_t ms) = 0;
    virtual bool stopRequested() const = 0;
    virtual void clearStop() = 0;
    // Where the send is: bytes sent and percent; last for the final block.
    virtual void progress(bool last, uint64_t sent, int percent) = 0;
};

// How a send ended.
enum class FileSendEnd {
    Done,        // every byte went out
    UserStop,    // Stop, between blocks or while a block waited
    LinkClosed,  // the user closed or switched the link
    ReadFailed,  // the file shrank or the medium failed: the link is fine
    WriteFailed  // the link failed (FileSendRun::failure() says how)
};

// The send of one file of `size` bytes (as it was opened): 256-byte blocks,
// the file read as it goes in 64 KB pieces, the pause chosen asked before
// each block (the menu may change meanwhile), progress after each block,
// the stop request seen between blocks, and the rest after the last whole
// block.
class FileSendRun {
public:
    FileSendRun(FileSendPort& port, ReadOnlyFile& file, uint32_t size, std::function<uint32_t()> pauseMs);
    FileSendEnd run();
    // What the link threw when a write failed.
    std::exception_ptr failure() const { return failure_; }

private:
    std::string next(size_t n);
    FileSendPort& port_;
    ReadOnlyFile& file_;
    uint32_t size_;
    std::function<uint32_t()> pauseMs_;
    std::string buffer_;
    size_t used_ = 0;
    std::exception_ptr failure_;
};
