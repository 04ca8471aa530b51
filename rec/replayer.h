// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replay of a recorded session: "回放会话..." plays a pcapng file into the
// receive window as if it were arriving (received chunks through the link's
// own delivery, so the counters, the capture, the waveform and the answer
// rules see them; sent chunks as send echoes), at 1x, 10x or as fast as
// possible; "回放到端口" instead sends the recorded received chunks out of
// the open link with their pauses.
#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

#include "rec/pcapng.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;
class Clock;
class Dialogs;
class Links;

class Replayer : public QObject {
    Q_OBJECT
public:
    static constexpr uint64_t kMaxFile = 1ull << 30;   // read at most this much of a file
    static constexpr size_t kFastSlice = 1 << 20;       // as fast as possible: bytes a turn

    struct Controls {
        QAction* ReplaySession;    // "回放会话...", in "显示"
        QWidget* ReplayBar;        // shown while a replay is loaded
        QLabel* ReplayFile;        // the file and how far it is
        QComboBox* ReplaySpeed;    // "1x", "10x", "最快"
        QCheckBox* ReplayToLink;   // "回放到端口"
        QPushButton* ReplayStop;   // "停止回放"
    };
    class Host {
    public:
        virtual ~Host() = default;
        // A sent chunk shown as the send box's echo.
        virtual void echo(const std::string& bytes) = 0;
        // A recorded received chunk out of the open link (counted as sent);
        // throws when the link refuses it.
        virtual void sendOut(const std::string& bytes) = 0;
        virtual bool linkUp() const = 0;
    };
    Replayer(const Controls& controls, Host& host, Links& links, Dialogs& dialogs, Clock& clock,
             QObject* parent = nullptr);

    // The menu entry: an open dialog, then the replay.
    void ReplaySessionClick();
    // Loads and starts path; false, told in a box, when it cannot be played.
    bool play(const std::string& path);
    void ReplayStopClick();
    bool playing() const { return next_ < steps_.size() && running_; }
    // Chunks played so far.
    size_t played() const { return next_; }

signals:
    void finished();

private:
    void schedule();
    void step();
    void deliver(const ReplayStep& s);
    uint64_t speed() const;  // 0: as fast as possible

    Controls c_;
    Host& host_;
    Links& links_;
    Dialogs& dialogs_;
    Clock& clock_;
    QTimer* timer_ = nullptr;
    std::vector<ReplayStep> steps_;
    std::string name_;
    size_t next_ = 0;
    bool running_ = false;
    // The replay's own time: recorded microseconds that have passed, and
    // the tick they were counted from (a change of speed starts again).
    uint64_t baseUs_ = 0;
    uint32_t baseTick_ = 0;
    uint64_t speedAtBase_ = 1;
};
