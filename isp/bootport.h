// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a programming run needs of the serial link to the chip: frames out,
// the bytes received since it started, the modem lines and the line
// settings, and the waits. The window's link is one (isp/linkbootport.h);
// tests put the bootloader simulator behind another.
#include <cstddef>
#include <cstdint>
#include <string>

class BootPort {
public:
    virtual ~BootPort() = default;
    // Throws std::exception when the port fails.
    virtual void write(const std::string& frame) = 0;
    // Bytes received so far; forgetReceived() does not change the count.
    virtual uint64_t received() const = 0;
    // Byte number n (1 = the first ever counted by received()), or -1 when
    // it is no longer held.
    virtual int receivedByte(uint64_t n) const = 0;
    // The bytes received so far are no replies of the run: let them go.
    virtual void forgetReceived() = 0;
    virtual bool connected() const = 0;

    // Line settings, each throws std::exception on failure.
    virtual int baudIndex() const = 0;
    virtual void setBaudIndex(int index) = 0;
    // Any bit rate the line takes; the default knows only the rate table's.
    virtual void setBaud(int32_t rate);
    virtual void setParity(int parity) = 0;
    virtual void setStopBits(int stopBits) = 0;
    virtual void setDtr(bool on) = 0;
    virtual void setRts(bool on) = 0;
    // False for a line without DTR and RTS (a pseudo-terminal): no reset
    // pulse can reach the chip, so none is waited for.
    virtual bool hasModemLines() const { return true; }

    // Waits on the event loop at most ms; ends early when bytes arrive, the
    // port closes, or a stop is asked for.
    virtual void waitForEvents(int ms) = 0;
    // Waits at most ms for `count` bytes in all to have been received; a
    // test clock lets the wait pass at once.
    virtual void poll(uint64_t count, int ms) = 0;
    // Handles what is waiting without waiting.
    virtual void turn() = 0;
    // A pause of ms; Stop may end it early.
    virtual void pause(uint32_t ms) = 0;
    virtual bool stopRequested() const = 0;
    virtual void clearStop() = 0;
    // Milliseconds since an arbitrary start, wrapping at 32 bits.
    virtual uint32_t tickCount() = 0;

    // Replies, read in order as a flasher's port layer reads them.
    enum class Read { Done, TimedOut, Stopped, Closed };
    // The next n bytes received into out, waiting on the event loop for
    // those not in yet: TimedOut when timeoutMs pass before all are in,
    // Stopped on a stop request, Closed when the port closes (nothing is
    // read then). A byte no longer held reads as 0.
    Read read(std::string& out, size_t n, uint32_t timeoutMs);
    // Bytes received and not read yet.
    uint64_t unread() const { return received() - readAt_; }
    // What came so far is no reply: the next read starts after it.
    void skipUnread() { readAt_ = received(); }
    // Waits at most ms for n unread bytes (poll); true when they are in.
    bool pollUnread(uint64_t n, int ms);

private:
    uint64_t readAt_ = 0;  // received() up to the last byte read or skipped
};
