// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a device on a thread of its own, so that nothing waits for the
// window: every read is queued with the tick it came at, and the window's
// thread takes what has come in batches. When more than a bound waits
// untaken, reading pauses (the device's flow control then holds the
// sender) until the window has taken it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "link/rxread.h"

class RxReader {
public:
    static constexpr size_t kDefaultBound = 16u << 20;

    // fd: readable, non-blocking, owned by the caller and open until the
    // reader is destroyed. tick: the clock reads are stamped with (called
    // on the reader's thread).
    RxReader(int fd, std::function<uint32_t()> tick, size_t bound = kDefaultBound);
    ~RxReader();
    RxReader(const RxReader&) = delete;
    RxReader& operator=(const RxReader&) = delete;

    // Readable when reads wait to be taken or the device failed (for a
    // QSocketNotifier on the window's thread); cleared by take().
    int notifyFd() const { return notify_; }
    // Every read waiting, in order; a paused reader reads on.
    RxReads take();
    // Bytes read and not taken yet.
    size_t queued() const;
    // The reader stopped because the device failed or went away: its errno
    // (EIO for a hang-up), else 0.
    int failure() const;
    // Reading waits for the window (more than the bound is queued).
    bool paused() const;

private:
    void run();
    void signal(int fd);

    const int fd_;
    std::function<uint32_t()> tick_;
    const size_t bound_;
    int notify_ = -1;  // eventfd: reads wait
    int wake_ = -1;    // eventfd: stop, or room again after a pause
    mutable std::mutex lock_;
    RxReads queue_;
    size_t queued_ = 0;
    int failure_ = 0;
    bool paused_ = false;
    bool stop_ = false;
    std::thread thread_;
};
