// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The programming run's port without a window: a serial device opened
// directly, its replies read as they come (poll(2), no event loop), a stop
// asked for by a signal descriptor (Ctrl+C) ending every wait.
#include <chrono>
#include <memory>
#include <string>

#include "isp/bootport.h"

class TtyBootPort : public BootPort {
public:
    static constexpr size_t kKeep = 1 << 20;  // received bytes held for the run's replies
    // Opens path as a raw serial line at baudIndex, 8N1, DTR and RTS low,
    // with the locks the window takes on a port (the lock file and flock),
    // which root does not pass either. stopFd: a descriptor that becomes
    // readable when the user asks to stop (-1: none). Throws
    // std::runtime_error with the reason ("... is in use by PID n").
    TtyBootPort(const std::string& path, int baudIndex, int stopFd = -1);
    // Releases DTR and RTS, puts back the line settings it found, lets other
    // programs open the device again and closes it.
    ~TtyBootPort() override;
    TtyBootPort(const TtyBootPort&) = delete;
    TtyBootPort& operator=(const TtyBootPort&) = delete;

    void write(const std::string& frame) override;
    uint64_t received() const override { return base_ + buf_.size(); }
    int receivedByte(uint64_t n) const override;
    void forgetReceived() override;
    bool connected() const override { return fd_ >= 0 && !gone_; }
    int baudIndex() const override { return baudIndex_; }
    void setBaud(int32_t rate) override;
    void setBaudIndex(int index) override;
    void setParity(int parity) override;
    void setStopBits(int stopBits) override;
    void setDtr(bool on) override;
    void setRts(bool on) override;
    bool hasModemLines() const override { return !pty_ && !noModemLines_; }
    void waitForEvents(int ms) override;
    void poll(uint64_t count, int ms) override;
    void turn() override;
    void pause(uint32_t ms) override;
    bool stopRequested() const override { return stop_; }
    void clearStop() override { stop_ = false; }
    uint32_t tickCount() override;
    // Why the device was lost ("" while it is there).
    const std::string& lostReason() const { return lost_; }

private:
    void applyLine();
    void setLine(int bit, bool on, const char* name);
    void drain();
    void lose(const std::string& why);

    void release();

    int fd_ = -1;
    int stopFd_ = -1;
    std::unique_ptr<class QLockFile> lockFile_;
    std::string foundLine_;  // the line settings at the open (a termios2)
    bool pty_ = false;  // a pseudo-terminal has no modem lines
    bool noModemLines_ = false;  // the device said it has none
    int baudIndex_;
    int32_t anyBaud_ = 0;  // a rate outside the table (0: the table's)
    int parity_ = 0, stopBits_ = 0;
    std::string buf_;
    uint64_t base_ = 0;  // bytes received before buf_[0]
    bool gone_ = false;
    uint32_t lastTurn_ = 0;
    bool stop_ = false;
    std::string lost_;
    std::string path_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
