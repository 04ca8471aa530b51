// SPDX-License-Identifier: GPL-3.0-or-later
#include "rec/replayer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "base/clock.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "base/safefile.h"
#include "base/services.h"
#include "link/links.h"

// Plays a loaded list of recorded steps on a single-shot precise timer: each timeout runs step(),
// which delivers every step whose recorded offset has been reached, and then schedule() arms the
// timer for the next step or ends the replay. Replay time is baseUs_, the recorded microseconds
// counted up to baseTick_, plus the ticks since then scaled by the speed. A change of speed first
// folds the elapsed ticks into baseUs_. deliver() sends received chunks into the link's delivery,
// or out of the open link when ReplayToLink is checked. Sent chunks become echoes only when not
// replaying to the link. Stopping and reaching the end both emit finished().
Replayer::Replayer(const Controls& controls, Host& host, Links& links, Dialogs& dialogs, Clock& clock, QObject* parent)
    : QObject(parent), c_(controls), host_(host), links_(links), dialogs_(dialogs), clock_(clock) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("ReplayTimer"));
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, Guarded([this] { step(); }));
    connect(c_.ReplaySession, &QAction::triggered, this, Guarded([this] { ReplaySessionClick(); }));
    connect(c_.ReplayStop, &QPushButton::clicked, this, Guarded([this] { ReplayStopClick(); }));
    // A new speed counts from now: what has played stays played.
    connect(c_.ReplaySpeed, QOverload<int>::of(&QComboBox::currentIndexChanged), this, Guarded([this] {
                const uint32_t now = clock_.tickCount();
                // Example at 10x: 300 ticks since baseTick_ add 300 * 1000 * 10 = 3,000,000
                // recorded microseconds. The unsigned 32-bit difference stays right across a tick
                // wrap. At the fastest speed, speedAtBase_ is 0 and adds nothing, because step()
                // sets baseUs_ itself.
                baseUs_ += static_cast<uint64_t>(static_cast<uint32_t>(now - baseTick_)) * 1000u * speedAtBase_;
                baseTick_ = now;
                speedAtBase_ = speed();
                // Re-arms the timer so that the pending wait uses the new rate.
                if (playing()) schedule();
            }));
    c_.ReplayBar->hide();
}

uint64_t Replayer::speed() const {
    static const uint64_t speeds[] = {1, 10, 0};
    const int i = c_.ReplaySpeed->currentIndex();
    // An index of -1 (no selection) or one past the table falls back to 1x.
    return i >= 0 && i < 3 ? speeds[i] : 1;
}

void Replayer::ReplaySessionClick() {
    QString path;
    if (!dialogs_.openFile(path)) return;
    play(path.toLocal8Bit().toStdString());
}

bool Replayer::play(const std::string& path) {
    // Any replay in progress is stopped first: if one was playing, its label shows it stopped and
    // finished() is emitted.
    ReplayStopClick();
    std::string why;
    std::vector<ReplayStep> steps;
    try {
        PcapngFile file;
        // A parse failure leaves steps empty with why set; a read failure throws FileError.
        if (ReadPcapng(ReadRegularFile(path, static_cast<size_t>(kMaxFile)), file, why)) ReplaySteps(file, steps, why);
    } catch (const FileError& e) {
        why = e.what();
    }
    // This covers both a failure and a file that parsed but has no replayable chunk; the earlier
    // replay is already stopped either way.
    if (steps.empty()) {
        dialogs_.message((IsEnglish ? "This file cannot be replayed:\r\n" : G("无法回放此文件:\r\n")) + path + "\r\n" +
                         why);
        return false;
    }
    steps_ = std::move(steps);
    name_ = QFileInfo(QString::fromLocal8Bit(path.c_str())).fileName().toStdString();
    next_ = 0;
    running_ = true;
    // Starts at zero; on the first chunk at a timed speed, step() moves the base to
    // steps_[0].offsetUs.
    baseUs_ = 0;
    baseTick_ = clock_.tickCount();
    speedAtBase_ = speed();
    c_.ReplayBar->show();
    c_.ReplayStop->setEnabled(true);
    schedule();
    return true;
}

void Replayer::ReplayStopClick() {
    const bool was = playing();
    running_ = false;
    timer_->stop();
    c_.ReplayStop->setEnabled(false);
    if (was) {
        c_.ReplayFile->setText(QString::fromStdString(name_) + (IsEnglish ? QStringLiteral(": stopped") : QString::fromUtf8(": 已停止")));
        emit finished();
    }
}

void Replayer::schedule() {
    // For example "session.pcapng: 3 / 10", meaning three of ten steps delivered.
    c_.ReplayFile->setText(QStringLiteral("%1: %2 / %3").arg(QString::fromStdString(name_)).arg(next_).arg(steps_.size()));
    if (next_ >= steps_.size()) {
        running_ = false;
        c_.ReplayStop->setEnabled(false);
        c_.ReplayFile->setText(QString::fromStdString(name_) +
                               (IsEnglish ? QStringLiteral(": done") : QString::fromUtf8(": 回放完毕")));
        emit finished();
        return;
    }
    const uint64_t sp = speed();
    if (sp == 0) {
        timer_->start(0);
        return;
    }
    const uint32_t now = clock_.tickCount();
    const uint64_t played = baseUs_ + static_cast<uint64_t>(static_cast<uint32_t>(now - baseTick_)) * 1000u * sp;
    const uint64_t due = steps_[next_].offsetUs;
    // Example: due 5,000,000 us, played 2,000,000 us at 10x gives 300,000 us of real time. That is
    // rounded up to 300 ms so the timer never fires early, and capped at a day so it fits an int.
    const uint64_t waitUs = due > played ? (due - played) / sp : 0;
    timer_->start(static_cast<int>(std::min<uint64_t>((waitUs + 999) / 1000, 24u * 3600u * 1000u)));
}

void Replayer::step() {
    if (!running_) return;
    const uint64_t sp = speed();
    if (sp == 0) {
        // As fast as possible, a slice a turn: the window answers between.
        size_t bytes = 0;
        // Stops after about kFastSlice bytes so the event loop runs between slices. running_ is
        // checked because deliver() can stop the replay when a send fails.
        while (next_ < steps_.size() && bytes < kFastSlice && running_) {
            bytes += steps_[next_].bytes.size();
            deliver(steps_[next_++]);
        }
        // The replay's own time follows what has played.
        if (next_ > 0) baseUs_ = steps_[next_ - 1].offsetUs;
        baseTick_ = clock_.tickCount();
    } else {
        const uint32_t now = clock_.tickCount();
        // The first chunk sets the replay's time: how long the start took
        // is no pause of the recording.
        if (next_ == 0) {
            baseUs_ = steps_[0].offsetUs;
            baseTick_ = now;
        }
        // Every step due by now goes out in one turn, including several with the same offset.
        const uint64_t played = baseUs_ + static_cast<uint64_t>(static_cast<uint32_t>(now - baseTick_)) * 1000u * sp;
        while (next_ < steps_.size() && steps_[next_].offsetUs <= played && running_) deliver(steps_[next_++]);
    }
    // schedule() also ends the replay once next_ reaches the end.
    if (running_) schedule();
}

void Replayer::deliver(const ReplayStep& s) {
    const bool toLink = c_.ReplayToLink->isChecked();
    // A recorded sent chunk is dropped when replaying to the link: only received chunks go out.
    if (!s.inbound) {
        if (!toLink) host_.echo(s.bytes);
        return;
    }
    if (!toLink) {
        // An unstamped read, so the receiving side stamps it with its own current tick.
        links_.inject({RxRead{s.bytes, 0, false}});
        return;
    }
    // With the link down, the chunk is skipped without a message and the replay goes on.
    if (!host_.linkUp()) return;
    try {
        host_.sendOut(s.bytes);
    } catch (const std::exception& e) {
        // The replay is stopped before the box is shown, so no further steps are delivered.
        ReplayStopClick();
        dialogs_.message((IsEnglish ? "The replay to the port stopped: " : G("回放到端口已停止: ")) + std::string(e.what()));
    }
}
