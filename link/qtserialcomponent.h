// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial component on Linux, built on QSerialPort. "COM<n>" names are
// resolved through the port map (ttydevices.h) at every open.
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "link/rxreader.h"
#include "link/serialcomponent.h"

class QtSerialComponent : public SerialComponent {
    Q_OBJECT
public:
    // portMapFile: the "velto-ports.ini" that extends the automatic numbering.
    explicit QtSerialComponent(std::string portMapFile, QObject* parent = nullptr);
    ~QtSerialComponent() override;

    void open() override;
    void close() override;
    bool connected() const override { return port_ != nullptr; }
    void setDTR(bool on) override;
    void setRTS(bool on) override;
    std::string read(int count) override;
    RxReads takeReceived(size_t max = SIZE_MAX) override;
    size_t waiting() const override { return unread(); }
    void write(const std::string& bytes) override;
    std::vector<std::string> listPorts() const override;

    // The device node a "COM<n>" name opens, or empty.
    std::string devicePath(const std::string& comName) const override;
    bool comNameOf(const std::string& device, std::string& comName, std::string& error) const override;

    // The bytes read and not yet taken by the window at which reading
    // pauses (the device's flow control then holds the sender); 80 % of it
    // raises rx80Full. Applies from the next open.
    void setInputBufferSize(int bytes) { inputBufferSize_ = bytes; }

    // Bytes read and not yet handed to the window.
    size_t unread() const { return takenBytes_ + (reader_ ? reader_->queued() : 0); }

    // How often the modem lines and the device's presence are checked.
    static constexpr int kModemPollMs = 15;

protected:
    void reconfigure() override;

private:
    // The reader has reads for the window, or the device failed.
    void onReaderNote();
    // Moves the reader's reads to taken_.
    void collect();
    // Hands every read waiting to the window (rxChar); false when a
    // handler closed the port meanwhile.
    bool drain();
    void onError(QSerialPort::SerialPortError error);
    void pollModemLines();
    void setLine(int bit, bool on);
    void releaseDevice();
    void loseDevice();
    int fd() const;

    std::string portMapFile_;
    std::unique_ptr<QSerialPort> port_;  // opened write-only: the reader reads
    int readFd_ = -1;                    // the device opened for the reader
    std::unique_ptr<RxReader> reader_;
    std::unique_ptr<QSocketNotifier> readerNote_;
    // After a batch the reader's note rests this long: what comes meanwhile
    // is one batch, so a device sending in small pieces costs the window a
    // batch every few milliseconds, not one per piece.
    static constexpr int kGatherMs = 4;
    QTimer gather_;
    RxReads taken_;  // taken from the reader, not yet by the window
    size_t takenBytes_ = 0;
    std::string openPath_;
    QTimer modemTimer_;
    bool hasModemLines_ = false;
    // A pseudo-terminal carries no parity: the setting is accepted without
    // effect there, as modem lines are on devices without them.
    bool pty_ = false;
    int lastLines_ = 0;
    bool reported80_ = false;
    int inputBufferSize_ = static_cast<int>(RxReader::kDefaultBound);
};
