// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/linkbootport.h"

#include "base/clock.h"
#include "link/longrun.h"
#include "link/serialcomponent.h"
#include "rx/receivelog.h"

// The serial component is taken from the run's links once, here, so the links must hold one for as
// long as this port is used; frames still go out through the links themselves.
LinkBootPort::LinkBootPort(LongRun& run, ReceiveLog& log)
    : run_(run), serial_(*run.links().serial()), log_(log) {}

void LinkBootPort::write(const std::string& frame) { run_.links().write(frame); }

uint64_t LinkBootPort::received() const { return log_.total(); }

// n counts received bytes from 1, as the log's total does, but the raw log keeps only its last
// raw.size() bytes. For example, with total 100 and 10 bytes kept, n 95 gives total - n = 5 and
// raw[4], n 100 gives the newest byte raw[9], and n 90 gives -1 because it is no longer kept.
int LinkBootPort::receivedByte(uint64_t n) const {
    // RxRawLog ends with the newest byte received.
    const uint64_t total = log_.total();
    const std::string& raw = log_.rawLog();
    if (n == 0 || n > total || total - n >= raw.size()) return -1;
    return static_cast<uint8_t>(raw[raw.size() - 1 - (total - n)]);
}

void LinkBootPort::forgetReceived() { log_.forgetBytes(); }
bool LinkBootPort::connected() const { return serial_.connected(); }
int LinkBootPort::baudIndex() const { return serial_.baudIndex(); }
// The serial panel follows line-setting changes by signal.
void LinkBootPort::setBaudIndex(int index) { serial_.setBaudIndex(index); }
void LinkBootPort::setParity(int parity) { serial_.setParity(parity); }
void LinkBootPort::setStopBits(int stopBits) { serial_.setStopBits(stopBits); }
void LinkBootPort::setDtr(bool on) { serial_.setDTR(on); }
void LinkBootPort::setRts(bool on) { serial_.setRTS(on); }
void LinkBootPort::waitForEvents(int ms) { run_.links().waitForEvents(ms); }
void LinkBootPort::poll(uint64_t count, int ms) {
    // The wait returns when the log's total reaches count or ms pass, without saying which;
    // callers compare received() themselves.
    run_.waitUntil([&] { return log_.total() >= count; }, ms);  // a Stop is seen by the caller
}
void LinkBootPort::turn() { run_.turn(); }
void LinkBootPort::pause(uint32_t ms) { run_.pause(ms); }
bool LinkBootPort::stopRequested() const { return run_.stopRequested(); }
void LinkBootPort::clearStop() { run_.clearStop(); }
uint32_t LinkBootPort::tickCount() { return run_.clock().tickCount(); }

// open true opens the port again, false closes it, so the caller passes the state recorded before
// the run.
void LinkBootPort::leave(bool open) {
    if (open) serial_.open();
    else serial_.close();
}
