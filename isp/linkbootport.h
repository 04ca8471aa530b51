// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The programming run's port on the window's link: frames go out through
// Links, replies are read from the receive log the link fills, and the
// waits are the long run's.
#include "isp/bootport.h"

class LongRun;
class ReceiveLog;
class Links;
class SerialComponent;

class LinkBootPort : public BootPort {
public:
    // The run holds the link (the serial port) for as long as this port is used.
    LinkBootPort(LongRun& run, ReceiveLog& log);

    void write(const std::string& frame) override;
    uint64_t received() const override;
    int receivedByte(uint64_t n) const override;
    void forgetReceived() override;
    bool connected() const override;
    int baudIndex() const override;
    void setBaudIndex(int index) override;
    void setParity(int parity) override;
    void setStopBits(int stopBits) override;
    void setDtr(bool on) override;
    void setRts(bool on) override;
    void waitForEvents(int ms) override;
    void poll(uint64_t count, int ms) override;
    void turn() override;
    void pause(uint32_t ms) override;
    bool stopRequested() const override;
    void clearStop() override;
    uint32_t tickCount() override;
    // The run is over: the port is left open or closed as it was found.
    // Throws SerialError.
    void leave(bool open);

private:
    LongRun& run_;
    SerialComponent& serial_;
    ReceiveLog& log_;
};
