// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/filesend.h"

#include <algorithm>
#include <exception>

#include "base/safefile.h"

#include "base/gbk.h"

std::string PreviewText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Each NUL becomes a backslash and '0', so the three bytes a, NUL, b preview as four
        // characters. All other bytes pass unchanged.
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

std::string PreviewHeader(uint64_t size, size_t shown, bool english) {
    const std::string s = std::to_string(size), n = std::to_string(shown);
    if (english) return "FileSize:" + s + "bytes. The first " + n + " data is:\r\n\r\n";
    return G("文件大小:") + s + G("字节,下面是预览的前") + n + G("字节内容:\r\n\r\n");
}

uint64_t FileSendSeconds(uint64_t size, int32_t baud) {
    if (baud <= 0) return 0;
    // Uses ten bits per byte and truncates the result: 1000 bytes at 9600 baud is 10000/9600 = 1
    // second. A baud of 0 or below returns 0 before any division.
    return size * 10 / static_cast<uint64_t>(baud);
}

std::string FileSendNotice(uint64_t size, int32_t baud, bool network, bool english) {
    const std::string head = G("文件大小: ") + std::to_string(size);
    if (network) {
        // A network link has no known rate, so the English notice gives no time.
        if (english) return head + "\r\nTime require: ???mS\r\nWait...\r\n";
        return head + G("\r\n发送期间为了不会引起接收端溢出,每发送256字节已经被强行插入了1ms延时!\r\n请稍候...\r\n");
    }
    const std::string b = std::to_string(baud), t = std::to_string(FileSendSeconds(size, baud));
    if (english) return head + "\r\nBaudRate " + b + "bps\r\nTime require: " + t + " S\r\nWait...\r\n";
    return head + G("\r\n波特率 ") + b + G("bps\r\n需要时间:大约 ") + t + G(" 秒\r\n请稍候...\r\n");
}

namespace {
struct ReadFailure {};  // the file ended early or could not be read
}  // namespace

// pauseMs is kept as a function and called before each pause, so a menu change during the run
// applies from the next block on.
FileSendRun::FileSendRun(FileSendPort& port, ReadOnlyFile& file, uint32_t size, std::function<uint32_t()> pauseMs)
    : port_(port), file_(file), size_(size), pauseMs_(std::move(pauseMs)) {}

std::string FileSendRun::next(size_t n) {
    // The file is read as it goes, a bounded buffer at a time: a file of
    // any size costs the same memory.
    if (buffer_.size() - used_ < n) {
        // A refill happens only when fewer than n unread bytes remain. The consumed front is
        // dropped first, then at least 64 KiB (or n, if larger) is appended. The read loops
        // because a read may return less than asked, and a result of 0 is taken as the end of the
        // file.
        buffer_.erase(0, used_);
        used_ = 0;
        const size_t want = std::max<size_t>(n, 64 << 10);
        const size_t had = buffer_.size();
        buffer_.resize(had + want);
        size_t got = 0;
        try {
            while (got < want) {
                const size_t r = file_.read(&buffer_[had + got], want - got);
                if (r == 0) break;
                got += r;
            }
        } catch (const FileError&) {
            // A read error becomes ReadFailure so that run() can tell a file fault apart from a
            // link fault.
            throw ReadFailure();
        }
        buffer_.resize(had + got);
    }
    // If the buffer is still short after a refill, the file ended before size_ said it would.
    if (buffer_.size() - used_ < n) throw ReadFailure();
    std::string block = buffer_.substr(used_, n);
    used_ += n;
    return block;
}

FileSendEnd FileSendRun::run() {
    try {
        // Whole blocks go first. For example, 1000 bytes give 3 blocks (768 bytes) and a rest of
        // 232, which is sent once after the loop.
        const uint32_t blocks = size_ / kFileBlock;
        uint32_t sent = 0;
        for (uint32_t k = 0; k < blocks; ++k) {
            const FileSendPort::Write w = port_.write(next(kFileBlock));
            if (w == FileSendPort::Write::LinkClosed) return FileSendEnd::LinkClosed;
            if (w == FileSendPort::Write::Stopped) {
                port_.clearStop();  // the user's abort, acted on
                return FileSendEnd::UserStop;
            }
            sent += kFileBlock;
            // The percent is k*100/blocks + 1, so 4 blocks report 1, 26, 51 and 76. The last flag
            // is true only on the final whole block.
            port_.progress(k + 1 == blocks, sent, static_cast<int>(static_cast<uint64_t>(k) * 100 / blocks + 1));
            port_.turn();
            // Stop is checked after turn(), so a click handled during that turn ends the send
            // before the pause and the next block.
            if (port_.stopRequested()) {
                port_.clearStop();
                return FileSendEnd::UserStop;
            }
            if (const uint32_t pause = pauseMs_()) port_.pause(pause);
        }
        if (const size_t rest = size_ % kFileBlock) {
            const FileSendPort::Write w = port_.write(next(rest));
            if (w == FileSendPort::Write::LinkClosed) return FileSendEnd::LinkClosed;
            if (w == FileSendPort::Write::Stopped) {
                port_.clearStop();
                return FileSendEnd::UserStop;
            }
        }
        return FileSendEnd::Done;
    } catch (const ReadFailure&) {
        return FileSendEnd::ReadFailed;
    } catch (const std::exception&) {
        // Any other std::exception, such as the link failure a write throws, is kept so the caller
        // can rethrow it and read its message.
        failure_ = std::current_exception();
        return FileSendEnd::WriteFailed;
    }
}
