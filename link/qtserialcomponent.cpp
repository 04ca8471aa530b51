// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/qtserialcomponent.h"

#include "base/fdwrite.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>

#include "link/ttydevices.h"

namespace {
constexpr unsigned kPtySlaveMajor = 136;  // the kernel's Unix98 pty slaves use 136..143

// errno values that mean "this device has no modem lines" (pseudo-terminals,
// some CDC devices), as opposed to a device that failed.
bool noModemLines(int err) {
    return err == ENOTTY || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS || err == 515 /*ENOIOCTLCMD*/;
}

std::string sysText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }
}  // namespace

QtSerialComponent::QtSerialComponent(std::string portMapFile, QObject* parent)
    : SerialComponent(parent), portMapFile_(std::move(portMapFile)) {
    modemTimer_.setInterval(kModemPollMs);
    gather_.setSingleShot(true);
    gather_.setInterval(kGatherMs);
    connect(&gather_, &QTimer::timeout, this, [this] {
        if (readerNote_) readerNote_->setEnabled(true);
    });
    connect(&modemTimer_, &QTimer::timeout, this, &QtSerialComponent::pollModemLines);
}

QtSerialComponent::~QtSerialComponent() {
    if (port_) releaseDevice();
}

std::string QtSerialComponent::devicePath(const std::string& comName) const {
    int n = ComNumber(comName);
    if (n <= 0) return std::string();
    PortMap map = CurrentPortMap(portMapFile_);
    auto it = map.find(n);
    return it == map.end() ? std::string() : it->second;
}

bool QtSerialComponent::comNameOf(const std::string& device, std::string& comName, std::string& error) const {
    return ResolveCommandLinePort(device, portMapFile_, comName, error);
}

std::vector<std::string> QtSerialComponent::listPorts() const {
    return RegisteredPortNames(CurrentPortMap(portMapFile_));
}

int QtSerialComponent::fd() const { return port_ ? static_cast<int>(port_->handle()) : -1; }

void QtSerialComponent::open() {
    if (port_) return;
    const std::string path = devicePath(s_.portName);
    if (path.empty()) throw SerialError(SerialError::NotFound, s_.portName + ": no such serial port");
    if (::access(path.c_str(), F_OK) != 0) throw SerialError(SerialError::NotFound, sysText(path.c_str(), errno));
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        int err = errno;
        throw SerialError(err == EACCES || err == EPERM ? SerialError::PermissionDenied : SerialError::Generic,
                          sysText(path.c_str(), err));
    }
    if (DeviceHeldByOtherProcess(path)) throw SerialError(SerialError::InUse, path + ": in use by another program");
    // The reader's own descriptor, opened before the port takes the device
    // exclusively; QSerialPort only writes and sets the line.
    const int readFd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (readFd < 0) {
        const int err = errno;
        throw SerialError(err == EBUSY ? SerialError::InUse : SerialError::Generic, sysText(path.c_str(), err));
    }
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(path));
    if (!port->open(QIODevice::WriteOnly)) {
        ::close(readFd);
        SerialError::Kind kind = SerialError::Generic;
        switch (port->error()) {
            case QSerialPort::DeviceNotFoundError: kind = SerialError::NotFound; break;
            case QSerialPort::PermissionError: kind = SerialError::InUse; break;  // access() passed
            default: break;
        }
        throw SerialError(kind, path + ": " + port->errorString().toStdString());
    }
    // Another program that honours advisory locks keeps out too.
    if (::flock(static_cast<int>(port->handle()), LOCK_EX | LOCK_NB) != 0) {
        port->close();
        ::close(readFd);
        throw SerialError(SerialError::InUse, path + ": in use by another program");
    }
    port_ = std::move(port);
    readFd_ = readFd;
    openPath_ = path;
    struct stat st {};
    pty_ = ::fstat(fd(), &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= kPtySlaveMajor &&
           major(st.st_rdev) < kPtySlaveMajor + 8;
    try {
        reconfigure();
    } catch (...) {
        releaseDevice();
        throw;
    }
    connect(port_.get(), &QSerialPort::errorOccurred, this, &QtSerialComponent::onError);
    try {
        reader_ = std::make_unique<RxReader>(readFd_, [this] { return stampNow(); },
                                             static_cast<size_t>(std::max(inputBufferSize_, 1)));
    } catch (const std::exception& e) {
        releaseDevice();
        throw SerialError(SerialError::Generic, e.what());
    }
    readerNote_ = std::make_unique<QSocketNotifier>(reader_->notifyFd(), QSocketNotifier::Read);
    connect(readerNote_.get(), &QSocketNotifier::activated, this, &QtSerialComponent::onReaderNote);
    lostWhileOpen_ = false;
    reported80_ = false;

    int lines = 0;
    hasModemLines_ = ::ioctl(fd(), TIOCMGET, &lines) == 0;
    lastLines_ = hasModemLines_ ? lines : 0;
    modemTimer_.start();
    emit afterOpen();
    if (!port_) return;  // a handler closed it
    emit ctsChange((lastLines_ & TIOCM_CTS) != 0);
    emit dsrChange((lastLines_ & TIOCM_DSR) != 0);
    emit rlsdChange((lastLines_ & TIOCM_CAR) != 0);
}

void QtSerialComponent::reconfigure() {
    if (!port_) return;
    auto check = [this](bool ok, const char* what) {
        if (!ok)
            throw SerialError(SerialError::Unsupported,
                              std::string(what) + ": " + port_->errorString().toStdString());
    };
    check(port_->setBaudRate(effectiveBaud()), "baud rate");
    static const QSerialPort::DataBits bits[] = {QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7,
                                                 QSerialPort::Data8};
    check(port_->setDataBits(bits[std::clamp(s_.dataBits, 0, 3)]), "data bits");
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    const int parity = std::clamp(s_.parity, 0, 4);
    const bool parityOk = port_->setParity(parities[parity]);
    if (!parityOk && pty_) port_->clearError();
    else check(parityOk, "parity");
    // QSerialPort leaves the "stick" bit of mark and space parity set when
    // odd, even or none follows: even after mark would send space parity.
    // (None clears the odd bit too, so the line reads as plainly none.)
    termios tio{};
    const tcflag_t stale = parity == 0 ? (CMSPAR | PARODD) : parity <= 2 ? CMSPAR : 0;
    if (stale && ::tcgetattr(fd(), &tio) == 0 && (tio.c_cflag & stale)) {
        tio.c_cflag &= ~stale;
        if (::tcsetattr(fd(), TCSANOW, &tio) != 0 && !pty_)
            throw SerialError(SerialError::Unsupported, sysText("parity", errno));
    }
    // termios knows one or two stop bits. A 16550-type UART sends 1.5 when
    // two are asked for with 5 data bits; any other 1.5 request is refused
    // here, because QSerialPort would quietly send one.
    if (s_.stopBits == 1 && s_.dataBits != 0)
        throw SerialError(SerialError::Unsupported, "stop bits: 1.5 stop bits need 5 data bits on Linux");
    check(port_->setStopBits(s_.stopBits == 0 ? QSerialPort::OneStop : QSerialPort::TwoStop), "stop bits");
    switch (s_.flowControl) {
        case 0: check(port_->setFlowControl(QSerialPort::HardwareControl), "flow control"); break;
        case 1: check(port_->setFlowControl(QSerialPort::SoftwareControl), "flow control"); break;
        case 2: check(port_->setFlowControl(QSerialPort::NoFlowControl), "flow control"); break;
        default: break;  // custom: the individual flags stay as they are
    }
    // QSerialPort, opened to write only, leaves the receiver off (CREAD)
    // each time it sets the line: the reader's descriptor needs it on.
    termios line{};
    if (::tcgetattr(fd(), &line) == 0 && !(line.c_cflag & CREAD)) {
        line.c_cflag |= CREAD;
        if (::tcsetattr(fd(), TCSANOW, &line) != 0 && !pty_)
            throw SerialError(SerialError::Unsupported, sysText("receiver", errno));
    }
}

void QtSerialComponent::releaseDevice() {
    modemTimer_.stop();
    gather_.stop();
    readerNote_.reset();
    reader_.reset();  // its thread ends here
    if (readFd_ >= 0) ::close(readFd_);
    readFd_ = -1;
    taken_.clear();
    takenBytes_ = 0;
    if (!port_) return;
    port_->disconnect(this);
    port_->close();
    // Deleted later: this may run inside one of the port's own signals.
    port_.release()->deleteLater();
    openPath_.clear();
}

void QtSerialComponent::close() {
    if (!port_) return;
    // What was read before the close is the user's data: shown first.
    if (!drain()) return;
    releaseDevice();
    lostWhileOpen_ = false;
    emit afterClose();
}

void QtSerialComponent::loseDevice() {
    if (!port_) return;
    if (!drain()) return;  // what came before the device went
    releaseDevice();
    lostWhileOpen_ = true;
    emit afterClose();
}

void QtSerialComponent::setLine(int bit, bool on) {
    if (!port_) throw SerialError(SerialError::NotOpen, "port not open");
    int bits = bit;
    if (::ioctl(fd(), on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return;
    int err = errno;
    if (noModemLines(err)) return;  // nothing to drive: success without effect
    close();
    throw SerialError(SerialError::Io, sysText(bit == TIOCM_DTR ? "DTR" : "RTS", err));
}

void QtSerialComponent::setDTR(bool on) { setLine(TIOCM_DTR, on); }
void QtSerialComponent::setRTS(bool on) { setLine(TIOCM_RTS, on); }

std::string QtSerialComponent::read(int count) {
    std::string bytes;
    for (const RxRead& r : takeReceived(static_cast<size_t>(std::max(count, 0)))) bytes += r.bytes;
    return bytes;
}

void QtSerialComponent::collect() {
    if (!reader_) return;
    for (RxRead& r : reader_->take()) {
        takenBytes_ += r.bytes.size();
        taken_.push_back(std::move(r));
    }
}

bool QtSerialComponent::drain() {
    collect();
    // The window takes a slice at a time: told again until all is taken
    // (or nothing more is taken, or a handler closed the port).
    while (!taken_.empty() && port_) {
        const size_t before = takenBytes_;
        emit rxChar(static_cast<int>(std::min<size_t>(takenBytes_, INT32_MAX)));
        if (takenBytes_ >= before) break;
    }
    return port_ != nullptr;
}

RxReads QtSerialComponent::takeReceived(size_t max) {
    collect();  // everything read so far, also what the reader has not told yet
    RxReads reads;
    if (takenBytes_ <= max) {
        reads.swap(taken_);
        takenBytes_ = 0;
    } else {
        size_t n = 0, k = 0;
        for (; k < taken_.size() && n + taken_[k].bytes.size() <= max; ++k) n += taken_[k].bytes.size();
        reads.assign(std::make_move_iterator(taken_.begin()), std::make_move_iterator(taken_.begin() + static_cast<long>(k)));
        taken_.erase(taken_.begin(), taken_.begin() + static_cast<long>(k));
        if (n < max && !taken_.empty()) {
            // The rest of a read waits, with the read's time.
            RxRead& next = taken_.front();
            reads.push_back({next.bytes.substr(0, max - n), next.tick, next.stamped});
            next.bytes.erase(0, max - n);
            n = max;
        }
        takenBytes_ -= n;
    }
    if (unread() < static_cast<size_t>(inputBufferSize_) * 8 / 10) reported80_ = false;
    return reads;
}

void QtSerialComponent::onReaderNote() {
    if (!reader_) return;
    readerNote_->setEnabled(false);
    gather_.start();
    const size_t before = taken_.size();
    collect();
    const int failure = reader_->failure();
    if (taken_.size() > before) {
        // What waits for the window nears the reader's bound: it falls behind.
        if (takenBytes_ > static_cast<size_t>(inputBufferSize_) * 8 / 10 && !reported80_) {
            reported80_ = true;
            emit rx80Full();
            if (!port_) return;
        }
        emit rxChar(static_cast<int>(std::min<size_t>(takenBytes_, INT32_MAX)));
        if (!port_) return;
    }
    if (failure) loseDevice();
}

namespace {
constexpr int kQuickWaitMs = 5;  // waited in the system before the event loop takes over
}  // namespace

void QtSerialComponent::write(const std::string& bytes) {
    if (!port_) throw SerialError(SerialError::NotOpen, "port not open");
    // Straight to the descriptor: waits only for the driver to take the bytes,
    // and (unlike QSerialPort's waits) never runs read events in between.
    const qint64 timeoutMs = WriteTimeoutMs(bytes.size(), effectiveBaud());
    QElapsedTimer clock;
    clock.start();
    const int err = WriteAllWaiting(fd(), bytes.data(), bytes.size(), [&] {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) throw SerialError(SerialError::Io, "write: time-out");
        int wait = static_cast<int>(left);
        if (writeWait_) {
            // A device that drains quickly (a fast line, a reader that is
            // only a moment behind) is waited for here: a few ms do not
            // keep the window from answering, and cost less than a turn of
            // the event loop per block.
            pollfd quick{fd(), POLLOUT, 0};
            if (::poll(&quick, 1, static_cast<int>(std::min<qint64>(left, kQuickWaitMs))) > 0 &&
                !(quick.revents & (POLLERR | POLLHUP | POLLNVAL)))
                return;
            // On the event loop: the window answers, and Stop ends the wait.
            if (!writeWait_(fd(), static_cast<int>(std::min<qint64>(left, 100))))
                throw SerialError(SerialError::Io, "write: stopped");
            if (!port_) throw SerialError(SerialError::NotOpen, "write: the port was closed meanwhile");
            wait = 0;
        }
        pollfd p{fd(), POLLOUT, 0};
        ::poll(&p, 1, wait);
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) throw SerialError(SerialError::Io, "write: device gone");
    });
    if (err) throw SerialError(SerialError::Io, sysText("write", err));
}

void QtSerialComponent::onError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
        // Let QSerialPort finish its own handling before the port goes.
        QTimer::singleShot(0, this, &QtSerialComponent::loseDevice);
    }
}

void QtSerialComponent::pollModemLines() {
    if (!port_) return;
    struct stat st;
    if (::stat(openPath_.c_str(), &st) != 0) {  // the node went with its device
        loseDevice();
        return;
    }
    if (!hasModemLines_) return;
    int lines = 0;
    if (::ioctl(fd(), TIOCMGET, &lines) != 0) {
        if (!noModemLines(errno)) loseDevice();
        return;
    }
    int changed = lines ^ lastLines_;
    lastLines_ = lines;
    if (changed & TIOCM_CTS) emit ctsChange((lines & TIOCM_CTS) != 0);
    if (!port_) return;
    if (changed & TIOCM_DSR) emit dsrChange((lines & TIOCM_DSR) != 0);
    if (!port_) return;
    if (changed & (TIOCM_RNG)) {
        if (lines & TIOCM_RNG) emit ring();
    }
    if (!port_) return;
    if (changed & TIOCM_CAR) emit rlsdChange((lines & TIOCM_CAR) != 0);
}
