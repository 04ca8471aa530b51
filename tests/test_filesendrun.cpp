// SPDX-License-Identifier: GPL-3.0-or-later
// Sending a file without a window: the run over a scripted port, reading a
// real file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include "base/safefile.h"
#include "tx/filesend.h"

namespace {

// A FileSendPort driven by a per-test script: each write looks up its own index to decide whether
// to throw, cut the file, report another outcome or take the block, and every write, pause, stop
// clear and progress report is recorded for the checks.
struct ScriptedPort : FileSendPort {
    // What the n-th write (from 0) does; Sent when not named.
    std::map<int, Write> results;
    int failAt = -1;       // this write throws
    int stopAfter = -1;    // Stop comes during the turn after this write
    int shrinkAt = -1;     // the file is cut to shrinkTo bytes at this write
    uint64_t shrinkTo = 0;
    std::string path;
    uint32_t pauseNow = 0;  // what the menu says; changed by onWrite
    std::function<void(int)> onWrite;

    std::string written;
    std::vector<size_t> sizes;
    std::vector<uint32_t> pauses;
    std::vector<std::pair<uint64_t, bool>> shown;  // progress: sent, last
    bool stop = false;
    int clears = 0;

    Write write(const std::string& block) override {
        // Each write that returns pushes exactly one entry onto sizes, so its length is the index
        // of this write; a write that throws pushes none.
        const int n = static_cast<int>(sizes.size());
        // onWrite runs first, so a test can change pauseNow before the pause that follows this
        // block is asked for.
        if (onWrite) onWrite(n);
        // The cut happens before the failure and result checks, so the run sees a shorter file
        // while the size it was given stays the full one.
        if (n == shrinkAt) std::filesystem::resize_file(path, shrinkTo);
        if (n == failAt) throw std::runtime_error("the device went away");
        const auto r = results.find(n);
        // A scripted Sent behaves like no entry at all; any other outcome takes no bytes and
        // records a size of 0, so sizes keeps one entry per attempt.
        if (r != results.end() && r->second != Write::Sent) {
            sizes.push_back(0);
            return r->second;
        }
        written += block;
        sizes.push_back(block.size());
        // Stop is raised only after a block was taken, so the run meets it at its next check
        // between blocks.
        if (n == stopAfter) stop = true;
        return Write::Sent;
    }
    void turn() override {}
    void pause(uint32_t ms) override { pauses.push_back(ms); }
    bool stopRequested() const override { return stop; }
    // clears counts how often the run clears a stop; the table expects one for each user stop and
    // none otherwise.
    void clearStop() override {
        stop = false;
        ++clears;
    }
    void progress(bool last, uint64_t sent, int) override { shown.push_back({sent, last}); }
};

// Byte i is i*7 + i/251 cut to 8 bits; without the i/251 term the bytes would repeat every 256,
// every 256-byte block would be alike, and a block sent from the wrong offset would still compare
// equal. Byte 251, for example, is 1757+1 = 1758, stored as 222.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

struct FileSendRunTest : ::testing::Test {
    QTemporaryDir dir;
    // Every call writes the same f.bin, overwriting the file of the case before.
    std::string file(const std::string& bytes) {
        const std::string name = dir.filePath("f.bin").toStdString();
        std::ofstream(name, std::ios::binary) << bytes;
        return name;
    }
};

TEST_F(FileSendRunTest, EndsAsThePortAndTheFileDecide) {
    using W = FileSendPort::Write;
    // Each case gives the file's size, the scripted outcomes by write index, the throwing,
    // stopping and cutting write, the expected end, the block sizes and the clear count; in the
    // cut case 70000/256 gives 273 whole blocks (69888 bytes) that go out before the run ends with
    // ReadFailed.
    const struct Case {
        const char* name;
        size_t size;
        std::map<int, W> results;
        int failAt, stopAfter, shrinkAt;
        uint64_t shrinkTo;
        FileSendEnd end;
        std::vector<size_t> sizes;
        int clears;
    } cases[] = {
        {"whole blocks and a rest", 1000, {}, -1, -1, -1, 0, FileSendEnd::Done, {256, 256, 256, 232}, 0},
        {"whole blocks only", 512, {}, -1, -1, -1, 0, FileSendEnd::Done, {256, 256}, 0},
        {"less than a block", 10, {}, -1, -1, -1, 0, FileSendEnd::Done, {10}, 0},
        {"an empty file", 0, {}, -1, -1, -1, 0, FileSendEnd::Done, {}, 0},
        {"Stop between blocks", 1000, {}, -1, 0, -1, 0, FileSendEnd::UserStop, {256}, 1},
        {"Stop while a block waits", 1000, {{1, W::Stopped}}, -1, -1, -1, 0, FileSendEnd::UserStop, {256, 0}, 1},
        {"Stop while the rest waits", 300, {{1, W::Stopped}}, -1, -1, -1, 0, FileSendEnd::UserStop, {256, 0}, 1},
        {"the link closed by the user", 1000, {{2, W::LinkClosed}}, -1, -1, -1, 0, FileSendEnd::LinkClosed,
         {256, 256, 0}, 0},
        {"a failed write", 1000, {}, 1, -1, -1, 0, FileSendEnd::WriteFailed, {256}, 0},
        // 64 KB are read ahead: the cut shows when the next piece is read.
        {"the file shrinks under the send", 200000, {}, -1, -1, 0, 70000, FileSendEnd::ReadFailed,
         std::vector<size_t>(70000 / 256, 256), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Bytes(c.size);
        ScriptedPort port;
        port.path = file(bytes);
        port.results = c.results;
        port.failAt = c.failAt;
        port.stopAfter = c.stopAfter;
        port.shrinkAt = c.shrinkAt;
        port.shrinkTo = c.shrinkTo;
        ReadOnlyFile f(port.path);
        // The case's size is handed over as the length to send, and the pause function always
        // answers 0 ms.
        FileSendRun run(port, f, static_cast<uint32_t>(c.size), [] { return 0u; });
        EXPECT_EQ(run.run(), c.end);
        EXPECT_EQ(port.sizes, c.sizes);
        EXPECT_EQ(port.clears, c.clears) << "a stop is cleared once it is acted on";
        // Whatever the end, the bytes that went out must be the file's opening bytes, in order.
        EXPECT_EQ(port.written, bytes.substr(0, port.written.size())) << "the file's bytes, in order";
        if (c.end == FileSendEnd::Done) {
            EXPECT_EQ(port.written.size(), c.size);
        }
        // Only a throwing write ends as WriteFailed, and then the run keeps the thrown exception
        // so its caller can rethrow it; every other end keeps none.
        if (c.end == FileSendEnd::WriteFailed) {
            ASSERT_TRUE(run.failure());
            EXPECT_THROW(std::rethrow_exception(run.failure()), std::runtime_error);
        } else {
            EXPECT_FALSE(run.failure());
        }
    }
}

// 1000 bytes give three blocks of 256 and a rest of 232.
TEST_F(FileSendRunTest, ProgressAfterEveryBlockAndThePauseAskedEachTime) {
    ScriptedPort port;
    port.path = file(Bytes(1000));
    // The user picks another pause after the first block.
    port.pauseNow = 10;
    // The hook at the second write (n is 1) runs after the first block's pause asked for 10, so
    // the pauses read 10, 50, 50; no pause follows the rest.
    port.onWrite = [&](int n) {
        if (n == 1) port.pauseNow = 50;
    };
    ReadOnlyFile f(port.path);
    FileSendRun run(port, f, 1000, [&] { return port.pauseNow; });
    ASSERT_EQ(run.run(), FileSendEnd::Done);
    EXPECT_EQ(port.pauses, (std::vector<uint32_t>{10, 50, 50})) << "after each whole block, none after the rest";
    // Three progress reports are expected, at 256, 512 and 768 bytes, and only the third is
    // flagged as last.
    EXPECT_EQ(port.shown, (std::vector<std::pair<uint64_t, bool>>{{256, false}, {512, false}, {768, true}}));
}

// 600 bytes are two blocks and a rest of 88; a pause of 0 ms must not reach the port at all.
TEST_F(FileSendRunTest, NoPauseMeansNone) {
    ScriptedPort port;
    port.path = file(Bytes(600));
    ReadOnlyFile f(port.path);
    FileSendRun run(port, f, 600, [] { return 0u; });
    ASSERT_EQ(run.run(), FileSendEnd::Done);
    EXPECT_TRUE(port.pauses.empty());
}

}  // namespace
