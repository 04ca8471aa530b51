// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/rxreader.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {
constexpr size_t kReadPiece = 64 << 10;  // bytes asked of the device per read

void clearEvent(int fd) {
    uint64_t n;
    while (::read(fd, &n, sizeof n) < 0 && errno == EINTR) {
    }
}
}  // namespace

RxReader::RxReader(int fd, std::function<uint32_t()> tick, size_t bound)
    : fd_(fd), tick_(std::move(tick)), bound_(bound) {
    notify_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (notify_ < 0 || wake_ < 0) {
        const int err = errno;
        if (notify_ >= 0) ::close(notify_);
        if (wake_ >= 0) ::close(wake_);
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(err));
    }
    thread_ = std::thread([this] { run(); });
}

RxReader::~RxReader() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    signal(wake_);
    thread_.join();
    ::close(notify_);
    ::close(wake_);
}

void RxReader::signal(int fd) {
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

RxReads RxReader::take() {
    RxReads reads;
    bool resume = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        clearEvent(notify_);
        reads.swap(queue_);
        queued_ = 0;
        resume = paused_;
        // A failure stays told until the reader is gone.
        if (failure_) signal(notify_);
    }
    if (resume) signal(wake_);
    return reads;
}

size_t RxReader::queued() const {
    std::lock_guard<std::mutex> hold(lock_);
    return queued_;
}

int RxReader::failure() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failure_;
}

bool RxReader::paused() const {
    std::lock_guard<std::mutex> hold(lock_);
    return paused_;
}

void RxReader::run() {
    std::string piece(kReadPiece, '\0');
    for (;;) {
        bool reading;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stop_) return;
            paused_ = queued_ >= bound_;
            reading = !paused_;
        }
        pollfd fds[2] = {{wake_, POLLIN, 0}, {fd_, static_cast<short>(reading ? POLLIN : 0), 0}};
        const int r = ::poll(fds, reading ? 2 : 1, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            std::lock_guard<std::mutex> hold(lock_);
            failure_ = errno;
            signal(notify_);
            return;
        }
        if (fds[0].revents & POLLIN) clearEvent(wake_);
        if (!reading || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        const ssize_t n = ::read(fd_, &piece[0], piece.size());
        if (n > 0) {
            const uint32_t tick = tick_();
            std::lock_guard<std::mutex> hold(lock_);
            const bool wasEmpty = queue_.empty();
            queued_ += static_cast<size_t>(n);
            // Reads within one tick are one read: no pause can lie between
            // them, and a device that sends in small pieces costs the
            // window one read per millisecond, not one per piece.
            if (!wasEmpty && queue_.back().tick == tick) queue_.back().bytes.append(piece.data(), static_cast<size_t>(n));
            else queue_.push_back(RxRead{piece.substr(0, static_cast<size_t>(n)), tick, true});
            if (wasEmpty) signal(notify_);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing yet: EAGAIN, or 0 from a line set to return at once
        // (VMIN 0, as QSerialPort sets it); a hang-up says so in poll.
        if ((n == 0 || errno == EAGAIN) && !(fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
        // The device failed or hung up (a pseudo-terminal whose far end
        // closed reads EIO): nothing more comes.
        std::lock_guard<std::mutex> hold(lock_);
        failure_ = n < 0 ? errno : EIO;
        signal(notify_);
        return;
    }
}
