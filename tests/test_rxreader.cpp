// SPDX-License-Identifier: GPL-3.0-or-later
// The serial reader's thread alone, over a pseudo-terminal: every byte in
// order with its stamp, the pause when the window falls behind, and the
// far end going away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "link/rxreader.h"
#include "tests/support/pty.h"

namespace {

// The device's end of a pseudo-terminal and the reader's, raw as the
// program's serial port sets it.
struct PtyPair : Pty {
    int slaveFd = -1;
    PtyPair() {
        if (master < 0) return;
        slaveFd = ::open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        tcgetattr(slaveFd, &t);
        cfmakeraw(&t);
        t.c_cc[VMIN] = 0;  // a read returns at once, 0 when nothing waits
        t.c_cc[VTIME] = 0;
        tcsetattr(slaveFd, TCSANOW, &t);
    }
    ~PtyPair() {
        if (slaveFd >= 0) ::close(slaveFd);
    }
};

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + i / 997);
    return s;
}

// Waits (at most ms) until the reader tells that reads wait.
bool Told(const RxReader& r, int ms) {
    pollfd p{r.notifyFd(), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

TEST(RxReader, EveryByteInOrderEachReadStamped) {
    PtyPair pty;
    ASSERT_GE(pty.slaveFd, 0);
    std::atomic<uint32_t> clock{5000};
    RxReader reader(pty.slaveFd, [&] { return clock.fetch_add(1); });
    const std::string pattern = Pattern(1 << 20);
    std::thread writer([&] {
        for (size_t at = 0; at < pattern.size(); at += 64) pty.writeAll(pattern.substr(at, 64));
    });
    std::string got;
    uint32_t last = 0;
    while (got.size() < pattern.size() && Told(reader, 10000)) {
        for (const RxRead& r : reader.take()) {
            EXPECT_TRUE(r.stamped);
            EXPECT_GT(r.tick, last) << "stamped in the order read";
            last = r.tick;
            got += r.bytes;
        }
    }
    writer.join();
    EXPECT_TRUE(got == pattern) << got.size() << " bytes, lost or reordered";
    EXPECT_EQ(reader.queued(), 0u);
    EXPECT_EQ(reader.failure(), 0);
}

TEST(RxReader, ReadsOfOneTickAreOneRead) {
    PtyPair pty;
    ASSERT_GE(pty.slaveFd, 0);
    std::atomic<uint32_t> clock{7};
    RxReader reader(pty.slaveFd, [&] { return clock.load(); });
    pty.writeAll("ab");
    ASSERT_TRUE(Told(reader, 10000));
    pty.writeAll("cd");  // read in the same tick, before the window takes
    ASSERT_TRUE(HoldsWithin([&] { return reader.queued() >= 4; }, 10000));
    clock = 8;
    pty.writeAll("e");  // a later tick: a read of its own
    ASSERT_TRUE(HoldsWithin([&] { return reader.queued() >= 5; }, 10000));
    const RxReads reads = reader.take();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].bytes, "abcd");
    EXPECT_EQ(reads[0].tick, 7u);
    EXPECT_EQ(reads[1].bytes, "e");
    EXPECT_EQ(reads[1].tick, 8u);
}

TEST(RxReader, PausesWhenTheWindowFallsBehindAndResumesWhenItTakes) {
    PtyPair pty;
    ASSERT_GE(pty.slaveFd, 0);
    const size_t bound = 4096;
    RxReader reader(pty.slaveFd, [] { return 0u; }, bound);
    const std::string pattern = Pattern(1 << 20);  // far more than the bound and the line's buffers
    std::atomic<bool> written{false};
    std::thread writer([&] {
        pty.writeAll(pattern);
        written = true;
    });
    // However the test ends, the writer is let finish: the reader is drained.
    struct Drain {
        RxReader& reader;
        std::atomic<bool>& written;
        std::thread& writer;
        ~Drain() {
            while (!written) {
                reader.take();
                std::this_thread::yield();
            }
            writer.join();
        }
    } drain{reader, written, writer};
    // Nothing taken: the reader stops at the bound, the line fills, the writer waits.
    ASSERT_TRUE(HoldsWithin([&] { return reader.paused(); }, 10000));
    EXPECT_GE(reader.queued(), bound);
    EXPECT_LT(reader.queued(), bound + (64u << 10)) << "one read past the bound at most";
    EXPECT_FALSE(written) << "the sender is held by the line, not by a lost byte";
    std::string got;
    while (got.size() < pattern.size() && Told(reader, 10000))
        for (const RxRead& r : reader.take()) got += r.bytes;
    EXPECT_TRUE(got == pattern) << got.size() << " bytes, lost or reordered";
}

TEST(RxReader, TheFarEndGoingAwayIsTold) {
    PtyPair pty;
    ASSERT_GE(pty.slaveFd, 0);
    RxReader reader(pty.slaveFd, [] { return 0u; });
    pty.writeAll("last words");
    std::string got;
    while (got.size() < 10 && Told(reader, 10000))
        for (const RxRead& r : reader.take()) got += r.bytes;
    EXPECT_EQ(got, "last words");
    pty.closeMaster();
    ASSERT_TRUE(Told(reader, 10000));
    while (reader.failure() == 0 && Told(reader, 10000)) reader.take();
    EXPECT_EQ(reader.failure(), EIO);
    EXPECT_TRUE(Told(reader, 0)) << "the failure stays told";
}

}  // namespace
