// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial component: the narrow interface the window drives a serial port
// through. Settings live here; opening, reading, writing and the modem lines
// are the implementation's (the real one on QSerialPort, a fake for tests).
//
// Events are Qt signals delivered on the user-interface thread, one at a
// time: afterOpen, then ctsChange, dsrChange, rlsdChange with the current
// states; rxChar with the bytes waiting (> 0); modem-line changes; rx80Full;
// afterClose on every close, including the close after a lost device.
// Every failing operation throws SerialError and leaves the port as stated
// in the method's comment.
#include <QObject>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <mutex>
#include <cstdint>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "link/rxread.h"
#include "link/serialsettings.h"

class SerialError : public std::runtime_error {
public:
    enum Kind { Generic, NotFound, InUse, PermissionDenied, Unsupported, Io, NotOpen };
    SerialError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};


class SerialComponent : public QObject {
    Q_OBJECT
public:
    static constexpr int kInputBufferSize = 100000;   // bytes asked of the driver
    static constexpr int kOutputBufferSize = 1024;
    static constexpr int kWriteTimeoutPerByteMs = kSerialWriteTimeoutPerByteMs;
    static constexpr int kWriteTimeoutConstantMs = kSerialWriteTimeoutConstantMs;

    explicit SerialComponent(QObject* parent = nullptr) : QObject(parent) {}
    ~SerialComponent() override = default;

    // Stores the name; an open port whose name changes is closed and opened
    // again under the new name (the reopen's error reaches the caller).
    void setPortName(const std::string& name);
    const std::string& portName() const { return s_.portName; }

    // Stores the value; an open port applies it at once. Throws when the
    // driver refuses it; the value stays stored.
    void setBaudIndex(int index);
    void setCustomBaud(int bps);
    void setDataBits(int v);
    void setStopBits(int v);
    void setParity(int v);
    void setFlowControl(int v);
    // All settings as one change: an open port is reconfigured once, and
    // reopened when the name changed.
    void applySettings(const SerialSettings& s);

    const SerialSettings& settings() const { return s_; }
    int baudIndex() const { return s_.baudIndex; }
    int customBaud() const { return s_.customBaud; }
    int dataBits() const { return s_.dataBits; }
    int stopBits() const { return s_.stopBits; }
    int parity() const { return s_.parity; }
    int flowControl() const { return s_.flowControl; }
    // The bit rate the settings ask for.
    int effectiveBaud() const;

    // Opens the named device exclusively and applies every setting; does
    // nothing when open. Throws (port closed) when it cannot.
    virtual void open() = 0;
    // Releases the device and raises afterClose; nothing when closed.
    virtual void close() = 0;
    virtual bool connected() const = 0;
    // Drive the lines; a refusal closes the port (afterClose) and throws.
    virtual void setDTR(bool on) = 0;
    virtual void setRTS(bool on) = 0;
    // Up to `count` bytes that have arrived; never waits.
    virtual std::string read(int count) = 0;
    // What has arrived, read by read in order, at most `max` bytes (a read
    // may be cut: both parts keep its time); never waits. A component that
    // reads on the window's thread gives one unstamped read.
    virtual RxReads takeReceived(size_t max = SIZE_MAX) {
        RxReads reads;
        std::string bytes = read(static_cast<int>(std::min<size_t>(max, INT_MAX)));
        if (!bytes.empty()) reads.push_back({std::move(bytes), 0, false});
        return reads;
    }
    // Bytes that have arrived and wait to be taken.
    virtual size_t waiting() const { return 0; }
    // The device node a "COM<n>" name opens ("" unknown).
    virtual std::string devicePath(const std::string& comName) const {
        (void)comName;
        return std::string();
    }
    // The "COM<n>" name of a device path, numbered as the port map numbers
    // it; false with the reason when it is no serial device.
    virtual bool comNameOf(const std::string& device, std::string& comName, std::string& error) const {
        (void)device;
        (void)comName;
        error = "device paths are not known here";
        return false;
    }
    // The window's clock, which a component that reads on a thread of its
    // own stamps each read with (called on that thread); unset, the
    // system's monotonic clock.
    void setTickSource(std::function<uint32_t()> tick) {
        std::lock_guard<std::mutex> hold(tickLock_);
        tick_ = std::move(tick);
    }
    // A read's stamp, now: safe on any thread.
    uint32_t stampNow() {
        std::lock_guard<std::mutex> hold(tickLock_);
        return tick_ ? tick_() : MonotonicTickMs();
    }
    // Writes every byte or throws (not open, I/O error, time-out).
    virtual void write(const std::string& bytes) = 0;
    // How a write waits while the device takes no more: given the descriptor
    // to wait on and the longest wait, it returns false when asked to stop.
    // Unset, the write waits in the system (the thread blocks).
    using WriteWait = std::function<bool(int fd, int ms)>;
    void setWriteWait(WriteWait wait) { writeWait_ = std::move(wait); }
    // The "COM<n>" names the system has, sorted as text.
    virtual std::vector<std::string> listPorts() const = 0;

    // The port closed because its device went away (not by the user).
    bool lostWhileOpen() const { return lostWhileOpen_; }
    void clearLostWhileOpen() { lostWhileOpen_ = false; }

signals:
    // A stored line setting changed (whoever changed it): the panels that
    // show them follow.
    void lineSettingsChanged();
    void afterOpen();
    void afterClose();
    void rxChar(int count);
    void ring();
    void ctsChange(bool on);
    void dsrChange(bool on);
    void rlsdChange(bool on);
    void rx80Full();

protected:
    // Applies the stored line settings to the open device; throws if refused.
    virtual void reconfigure() = 0;
    SerialSettings s_;
    bool lostWhileOpen_ = false;
    WriteWait writeWait_;

private:
    std::mutex tickLock_;
    std::function<uint32_t()> tick_;
    template <typename T>
    void store(T SerialSettings::*field, T value);
};
