// SPDX-License-Identifier: GPL-3.0-or-later
#include "rec/recorder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstring>

#include "base/clock.h"
#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "base/programfolder.h"
#include "base/services.h"
#include "base/version.h"
#include "rec/pcapng.h"
#include "rx/rxfiles.h"

namespace {
// Link names and settings arrive in GBK, while pcapng options hold UTF-8 text, so they are
// converted through Qt on the way in.
std::string Utf8(const std::string& gbk) { return GbkToQ(gbk).toStdString(); }
}  // namespace

Recorder::Recorder(const Controls& controls, Host& host, Console& console, const Services& services, QObject* parent)
    : QObject(parent), c_(controls), host_(host), console_(console), s_(services) {
    c_.RecordSession->setCheckable(true);
    connect(c_.RecordSession, &QAction::triggered, this, Guarded([this] { RecordSessionClick(); }));
    flushTimer_ = new QTimer(this);
    flushTimer_->setObjectName(QStringLiteral("RecordFlushTimer"));
    // Blocks that stay below kFlushBytes wait in pending_ until this timer writes them.
    flushTimer_->setInterval(kFlushMs);
    connect(flushTimer_, &QTimer::timeout, this, Guarded([this] { flush(); }));
}

Recorder::~Recorder() { stop(); }

std::string Recorder::defaultPath() const {
    std::string folder;
    try {
        folder = ProgramFolderFor(s_.system, FileKind::Data);
    } catch (const FileError&) {
        folder.clear();  // the dialog starts where it likes
    }
    const LocalTime t = s_.clock.localTime();
    return (folder.empty() ? std::string() : folder + "/") + "Session" +
           FileTimeStamp(t.year, t.month, t.day, t.hour, t.minute, t.second) + ".pcapng";
}

void Recorder::RecordSessionClick() {
    if (recording()) {
        stop();
        return;
    }
    QString path = QString::fromLocal8Bit(defaultPath().c_str());
    // Cancelling the dialog unchecks the action, which Qt already toggled when it was triggered.
    if (!s_.dialogs.saveFile(path)) {
        c_.RecordSession->setChecked(false);
        return;
    }
    startTo(path.toLocal8Bit().toStdString());
}

bool Recorder::startTo(const std::string& path) {
    // A recording already running is flushed and closed first, so only one file is open at a time.
    stop();
    // Only a regular file of the user's own is replaced, never through a link.
    struct stat st {};
    std::string refused;
    // lstat looks at a link itself, so a symbolic link fails S_ISREG and is refused. O_NOFOLLOW
    // refuses a link that appears between this check and the open.
    if (::lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
        refused = path + (IsEnglish ? ": not a file of yours" : G(": 不是本用户的普通文件"));
    const int fd = refused.empty() ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)
                                   : -1;
    if (fd < 0) {
        if (refused.empty()) refused = path + ": " + std::strerror(errno);
        s_.dialogs.message((IsEnglish ? "The session cannot be recorded:\r\n" : G("无法记录会话:\r\n")) + refused);
        c_.RecordSession->setChecked(false);
        return false;
    }
    fd_ = fd;
    path_ = path;
    written_ = 0;
    interfaces_ = 0;
    interface_.clear();
    // The section header is queued first so every later block lands inside a section. The flush
    // below writes it at once, and its outcome decides the return value.
    pending_ = PcapngSection("velto " + VersionText);
    c_.RecordSession->setChecked(true);
    flushTimer_->start();
    console_.print((IsEnglish ? "\r\nRecording the session to " : G("\r\n记录会话到 ")) + path + "\r\n");
    flush();
    return recording();
}

void Recorder::stop() {
    if (!recording()) return;
    flush();
    // flush may already have closed the file through fail, which sets fd_ to -1.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    flushTimer_->stop();
    c_.RecordSession->setChecked(false);
}

uint64_t Recorder::nowUs() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

void Recorder::ensureInterface() {
    const std::string name = host_.linkName(), settings = host_.linkSettings();
    const std::string now = name + '\n' + settings;
    // An interface is keyed by name and settings together. Reopening COM3 at another rate adds a
    // second interface block, and later packets carry index 1.
    if (interfaces_ > 0 && now == interface_) return;
    interface_ = now;
    add(PcapngInterface(Utf8(name), Utf8(settings)));
    ++interfaces_;
}

void Recorder::received(const RxReads& reads) {
    if (!recording() || reads.empty()) return;
    ensureInterface();
    const uint64_t now = nowUs();
    const uint32_t tick = s_.clock.tickCount();
    for (const RxRead& r : reads) {
        // A read stamped where it was read keeps that time: how long ago on
        // the window's clock, taken from the wall clock's now.
        const uint64_t ago = r.stamped ? static_cast<uint64_t>(static_cast<uint32_t>(tick - r.tick)) * 1000u : 0;
        // A gap larger than the wall clock's own value would wrap below zero, so such a packet is
        // stamped now instead.
        add(PcapngPacket(static_cast<uint32_t>(interfaces_ - 1), ago < now ? now - ago : now, r.bytes, true));
    }
}

void Recorder::sent(const std::string& bytes) {
    if (!recording() || bytes.empty()) return;
    ensureInterface();
    add(PcapngPacket(static_cast<uint32_t>(interfaces_ - 1), nowUs(), bytes, false));
}

void Recorder::comment(const std::string& text) {
    if (!recording() || text.empty()) return;
    ensureInterface();
    // A comment travels as an empty packet marked inbound, which ReplaySteps skips when replaying.
    add(PcapngPacket(static_cast<uint32_t>(interfaces_ - 1), nowUs(), std::string(), true, Utf8(text)));
}

void Recorder::add(const std::string& block) {
    pending_ += block;
    // Large bursts are written as soon as kFlushBytes have gathered, instead of waiting for the
    // timer.
    if (pending_.size() >= kFlushBytes) flush();
}

void Recorder::flush() {
    if (!recording() || pending_.empty()) return;
    // The file must still be the one we opened: a folder deleted or a file
    // moved away would swallow the rest without a word.
    struct stat mine {}, there {};
    // The inode and device of the open descriptor are compared with whatever path_ names now.
    if (::fstat(fd_, &mine) != 0 || ::stat(path_.c_str(), &there) != 0 || mine.st_ino != there.st_ino ||
        mine.st_dev != there.st_dev)
        return fail(IsEnglish ? "the file is gone" : G("文件已不存在"));
    size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 makes no progress, so it is treated as a full disk to end the
        // loop.
        const int err = n < 0 ? errno : ENOSPC;
        // What was written of the last blocks goes: the file ends with a whole block.
        if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
            // the file stays longer; a reader stops at the cut block
        }
        return fail(std::strerror(err));
    }
    // written_ grows only after a whole batch went out, which is what the truncate above relies on
    // to cut back to whole blocks.
    written_ += pending_.size();
    pending_.clear();
}

void Recorder::fail(const std::string& why) {
    const std::string path = path_;
    // The queued blocks are dropped unwritten, and the file keeps what earlier flushes put there.
    pending_.clear();
    ::close(fd_);
    fd_ = -1;
    flushTimer_->stop();
    // Unchecking the action shows that no recording runs, so the next click asks for a new file.
    c_.RecordSession->setChecked(false);
    s_.dialogs.message((IsEnglish ? "The session recording stopped: " : G("会话记录已停止: ")) + why + "\r\n" + path +
                       (IsEnglish ? "\r\nWhat was recorded before is kept." : G("\r\n之前记录的内容已保留.")));
}
