// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a programming run needs of the serial link to the chip: frames out,
// the bytes received since it started, the modem lines and the line
// settings, and the waits. The window's link is one (isp/linkbootport.h);
// tests put the bootloader simulator behind another.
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
};
