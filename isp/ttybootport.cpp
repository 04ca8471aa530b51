// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/ttybootport.h"

#include "base/fdwrite.h"
#include "base/procscan.h"

#include <asm/termbits.h>  // termios2: any bit rate
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/file.h>

#include "link/serialsettings.h"

namespace {
constexpr int kWriteLimitMs = 5000;  // a line that takes no more bytes for this long is stuck
constexpr unsigned kPtySlaveMajor = 136;

std::string SysText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Errors that mean the device has no such line, not that it failed.
bool NoModemLines(int err) { return err == ENOTTY || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS; }
}  // namespace

namespace {
// The lock file QSerialPort takes for a device ("LCK..ttyUSB0",
// "LCK..pts_3"), in the first of the usual lock folders that can hold it, so
// that the window and a run from the command line keep each other out.
QString SerialLockFilePath(const std::string& device) {
    QString name = QString::fromLocal8Bit(device.c_str());
    if (name.startsWith(QLatin1String("/dev/"))) name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                               "/var/lock/lockdev", "/run/lock"}) {
        const QString path = QLatin1String(folder) + name;
        const QFileInfo dir{QLatin1String(folder)};
        if (dir.isReadable() && (QFile::exists(path) || dir.isWritable())) return path;
    }
    return QString();
}

// The process that holds the device open, if this user may see it (its
// far end too: an exclusive hold may be anybody's).
long HolderOf(const std::string& device) {
    char target[PATH_MAX];
    if (!::realpath(device.c_str(), target)) return 0;
    long found = 0;
    ForEachHeldDevice(
        [&](long pid, const std::string& node) {
            if (node == target) found = pid;
            return found != 0;
        },
        true);
    return found;
}

std::string InUse(const std::string& path, long pid) {
    return pid > 0 ? path + " is in use by PID " + std::to_string(pid) : path + " is in use by another program";
}
}  // namespace

TtyBootPort::TtyBootPort(const std::string& path, int baudIndex, int stopFd)
    : stopFd_(stopFd), baudIndex_(baudIndex), path_(path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Held exclusive by another program (TIOCEXCL keeps all but root out).
    if (fd_ < 0 && errno == EBUSY) throw std::runtime_error(InUse(path, HolderOf(path)));
    if (fd_ < 0) throw std::runtime_error(SysText(path, errno));
    try {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode) || ::isatty(fd_) != 1)
            throw std::runtime_error(path + ": not a serial device");
        pty_ = major(st.st_rdev) >= kPtySlaveMajor && major(st.st_rdev) < kPtySlaveMajor + 8;
        // The window's locks: its lock file, and flock, which root obeys too.
        const QString lockPath = SerialLockFilePath(path);
        if (!lockPath.isEmpty()) {
            lockFile_ = std::make_unique<QLockFile>(lockPath);
            lockFile_->setStaleLockTime(0);  // only a lock of a process that is gone is stale
            if (!lockFile_->tryLock(0)) {
                qint64 pid = 0;
                QString host, app;
                const bool held = lockFile_->error() == QLockFile::LockFailedError;
                if (held) lockFile_->getLockInfo(&pid, &host, &app);
                lockFile_.reset();
                if (held) throw std::runtime_error(InUse(path, static_cast<long>(pid)));
            }
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error(InUse(path, HolderOf(path)));
        struct termios2 found {};
        if (::ioctl(fd_, TCGETS2, &found) == 0) foundLine_.assign(reinterpret_cast<const char*>(&found), sizeof found);
        // Another program that opens it now would garble the run.
        ::ioctl(fd_, TIOCEXCL);
        applyLine();
        setDtr(false);
        setRts(false);
    } catch (...) {
        release();
        throw;
    }
}

void TtyBootPort::release() {
    if (fd_ < 0) return;
    if (!gone_) {
        // As it was found: other programs may open it again, at the settings
        // they left.
        if (foundLine_.size() == sizeof(termios2)) ::ioctl(fd_, TCSETS2, foundLine_.data());
        ::ioctl(fd_, TIOCNXCL);
    }
    ::close(fd_);
    fd_ = -1;
    lockFile_.reset();
}

TtyBootPort::~TtyBootPort() {
    if (fd_ >= 0 && !gone_) {
        int lines = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd_, TIOCMBIC, &lines);
    }
    release();
}

void TtyBootPort::applyLine() {
    const int index = std::clamp(baudIndex_, 1, static_cast<int>(BaudRateTable.size()) - 1);
    struct termios2 tio {};
    if (::ioctl(fd_, TCGETS2, &tio) != 0) throw std::runtime_error(SysText(path_ + ": line settings", errno));
    tio.c_iflag = IGNBRK;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
    if (parity_ == 2) tio.c_cflag |= PARENB;
    if (parity_ == 1) tio.c_cflag |= PARENB | PARODD;
    if (stopBits_ == 2) tio.c_cflag |= CSTOPB;
    tio.c_ispeed = tio.c_ospeed =
        static_cast<speed_t>(anyBaud_ > 0 ? anyBaud_ : BaudRateTable[static_cast<size_t>(index)]);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(fd_, TCSETS2, &tio) != 0 && !pty_) throw std::runtime_error(SysText(path_ + ": line settings", errno));
}

void TtyBootPort::setBaudIndex(int index) {
    baudIndex_ = index;
    anyBaud_ = 0;
    applyLine();
}
void TtyBootPort::setBaud(int32_t rate) {
    anyBaud_ = rate;
    applyLine();
}
void TtyBootPort::setParity(int parity) {
    parity_ = parity;
    applyLine();
}
void TtyBootPort::setStopBits(int stopBits) {
    stopBits_ = stopBits;
    applyLine();
}

void TtyBootPort::setLine(int bit, bool on, const char* name) {
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return;
    const int err = errno;
    if (!pty_ && NoModemLines(err)) noModemLines_ = true;
    if (pty_ || noModemLines_) return;
    throw std::runtime_error(SysText(path_ + ": " + name, err));
}
void TtyBootPort::setDtr(bool on) { setLine(TIOCM_DTR, on, "DTR"); }
void TtyBootPort::setRts(bool on) { setLine(TIOCM_RTS, on, "RTS"); }

void TtyBootPort::lose(const std::string& why) {
    if (gone_) return;
    gone_ = true;
    lost_ = why;
}

void TtyBootPort::drain() {
    if (!connected()) return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buf_.append(chunk, static_cast<size_t>(n));
            // Less than asked for: the line had no more just now. Another
            // read would only say so (a system call per reply saved).
            if (static_cast<size_t>(n) < sizeof chunk) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing waiting (a raw line reads 0 then, as a hung-up one does:
        // poll's POLLHUP tells them apart).
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
        // An error: the adapter is gone (a pty whose far end closed reads EIO).
        lose(SysText(path_, errno));
        break;
    }
    if (buf_.size() > 2 * kKeep) {
        const size_t drop = buf_.size() - kKeep;
        buf_.erase(0, drop);
        base_ += drop;
    }
}

int TtyBootPort::receivedByte(uint64_t n) const {
    if (n <= base_ || n > received()) return -1;
    return static_cast<uint8_t>(buf_[static_cast<size_t>(n - base_ - 1)]);
}

void TtyBootPort::forgetReceived() {
    base_ += buf_.size();
    buf_.clear();
}

void TtyBootPort::waitForEvents(int ms) {
    if (!connected()) return;
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const nfds_t n = stopFd_ >= 0 ? 2 : 1;
    int r;
    do r = ::poll(fds, n, std::max(0, ms));
    while (r < 0 && errno == EINTR);
    if (n == 2 && (fds[1].revents & POLLIN)) stop_ = true;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) drain();
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) lose(path_ + ": the device was closed");
}

void TtyBootPort::turn() {
    // Without a window nothing waits to be painted: a look at the line and
    // the stop request now and then is enough (a Ctrl+C is seen within 20 ms).
    const uint32_t now = tickCount();
    if (now - lastTurn_ < 20) return;
    lastTurn_ = now;
    waitForEvents(0);
}

void TtyBootPort::poll(uint64_t count, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        drain();
        if (received() >= count || !connected() || stop_) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        waitForEvents(static_cast<int>(left.count()));
    }
}

void TtyBootPort::pause(uint32_t ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stop_ || !connected()) return;
        // Only the stop request ends a pause early; bytes are read meanwhile.
        waitForEvents(static_cast<int>(left.count()));
    }
}

void TtyBootPort::write(const std::string& frame) {
    if (!connected()) throw std::runtime_error(lost_.empty() ? path_ + ": closed" : lost_);
    const int err = WriteAllWaiting(fd_, frame.data(), frame.size(), [this] {
        struct pollfd out = {fd_, POLLOUT, 0};
        int r;
        do r = ::poll(&out, 1, kWriteLimitMs);
        while (r < 0 && errno == EINTR);
        if (r == 0) throw std::runtime_error(path_ + ": the line takes no more bytes");
        if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            lose(path_ + ": the device was closed");
            throw std::runtime_error(lost_);
        }
    });
    if (err) {
        lose(SysText(path_, err));
        throw std::runtime_error(lost_);
    }
}

uint32_t TtyBootPort::tickCount() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
}
