// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/bootdrivers.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "tests/fakes/fakes.h"

FakeBootSim::FakeBootSim(FakeSerialComponent& serial, BootSimOptions options) : sim(options), serial_(serial) {
    serial_.onWrite = [this] {
        ++writes_;
        const size_t n = serial_.writeSizes.back();
        for (BootReply& r : sim.feed(serial_.written.substr(serial_.written.size() - n))) queue_.push_back(r);
        if (writes_ == failAfterWrites) serial_.failWrite = true;
        if (writes_ == loseAfterWrites) {
            QTimer::singleShot(0, this, [this] { serial_.loseDevice(); });
            queue_.clear();
        }
        deliverNext();
    };
}

void FakeBootSim::deliverNext() {
    if (delivering_ || queue_.empty()) return;
    delivering_ = true;
    QTimer::singleShot(queue_.front().delayMs, this, [this] {
        delivering_ = false;
        if (queue_.empty()) return;
        const std::string bytes = queue_.front().bytes;
        queue_.pop_front();
        if (serial_.connected()) serial_.arrive(bytes);
        deliverNext();
    });
}

namespace {
timespec now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}
int64_t ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }
// Waits until `at`, in short steps while `stop` may end the wait; false
// when it did. A device keeps wire time to the microsecond, which a sleeping
// thread cannot (it wakes a few hundred microseconds late): the last
// stretch is waited out on the clock.
bool sleepUntil(int64_t at, const std::atomic<bool>& stop) {
    constexpr int64_t kStep = 10000000, kSpin = 300000;
    for (;;) {
        if (stop) return false;
        const int64_t left = at - ns(now());
        if (left <= kSpin) break;
        const int64_t until = std::min(at - kSpin, ns(now()) + kStep);
        timespec t{static_cast<time_t>(until / 1000000000), static_cast<long>(until % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
    }
    while (ns(now()) < at) {
    }
    return true;
}
}  // namespace

PtyBootSim::PtyBootSim(BootSimOptions options, int bitRate) : sim_(options), bitRate_(bitRate) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ptsname(master_);
    thread_ = std::thread([this] { run(); });
}

PtyBootSim::~PtyBootSim() {
    stop();
    hangUp();
}

void PtyBootSim::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void PtyBootSim::hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void PtyBootSim::run() {
    const int64_t perByte = bitRate_ > 0 ? 11LL * 1000000000 / bitRate_ : 0;
    int64_t lineFree = 0;  // when the host-to-chip line has carried the last byte read
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        const int r = ::poll(&p, 1, 20);
        if (r <= 0) continue;
        if (!(p.revents & POLLIN)) {
            // No one has the slave open: the master only reports a hang-up.
            // Polled until the host opens it (the loop ends with stop_).
            usleep(2000);
            continue;
        }
        char buf[4096];
        const ssize_t got = ::read(master_, buf, sizeof buf);
        if (got <= 0) {
            // A hang-up between the poll and the read: polled again until
            // the host opens the slave (the loop ends with stop_).
            usleep(2000);
            continue;
        }
        const int64_t readAt = ns(now());
        if (restart_.exchange(false)) sim_.restart();
        for (ssize_t i = 0; i < got; ++i) {
            // The byte is in the chip once the wire has carried it.
            lineFree = std::max(lineFree, readAt) + perByte;
            const std::vector<BootReply> replies = sim_.feed(std::string(1, buf[i]));
            erasesTaken_ = sim_.erases();
            for (const BootReply& reply : replies) {
                int64_t at = lineFree + static_cast<int64_t>(reply.delayMs) * 1000000 +
                             perByte * static_cast<int64_t>(reply.bytes.size());
                if (at > ns(now()) && !sleepUntil(at, stop_)) return;
                size_t done = 0;
                while (done < reply.bytes.size()) {
                    const ssize_t n = ::write(master_, reply.bytes.data() + done, reply.bytes.size() - done);
                    if (n > 0) done += static_cast<size_t>(n);
                    else if (errno != EINTR && errno != EAGAIN) break;
                }
                lineFree = std::max(lineFree, ns(now()));
            }
        }
    }
}
