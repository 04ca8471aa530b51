// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The session recording: "记录会话..." writes every chunk the link carries,
// each way, with its time and direction, to a pcapng file as it goes (the
// raw capture beside it keeps only received bytes). The file is written at
// least every kFlushMs, so a crash loses less than a second; a write that
// fails, or a file that vanishes, stops the recording with one message and
// keeps what was written whole.
#include <QObject>
#include <cstdint>
#include <string>

#include "link/rxread.h"

class QAction;
class QTimer;
class Clock;
class Console;
class Dialogs;
class SystemInfo;

class Recorder : public QObject {
    Q_OBJECT
public:
    static constexpr int kFlushMs = 500;
    static constexpr size_t kFlushBytes = 1 << 20;  // written at once past this much

    struct Controls {
        QAction* RecordSession;  // "记录会话...", checkable, in "显示"
    };
    class Host {
    public:
        virtual ~Host() = default;
        // The link as the interface block names it ("COM7 /dev/ttyUSB0",
        // "TCP client 192.168.1.5:8080") and its settings ("" none).
        virtual std::string linkName() const = 0;
        virtual std::string linkSettings() const = 0;
    };
    struct Services {
        Dialogs& dialogs;
        Clock& clock;
        SystemInfo& system;
    };
    Recorder(const Controls& controls, Host& host, Console& console, const Services& services,
             QObject* parent = nullptr);
    ~Recorder() override;

    // The menu entry: asks for a file and starts, or stops.
    void RecordSessionClick();
    // Starts recording to path (the command line's); false, told, when it
    // cannot be written.
    bool startTo(const std::string& path);
    void stop();
    bool recording() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Every batch of received reads (stamped with the window's ticks).
    void received(const RxReads& reads);
    // Every chunk written to the link.
    void sent(const std::string& bytes);
    // A note for the reader of the file (GBK, as the window's texts).
    void comment(const std::string& text);

    // Where a new recording goes unless the user picks another place.
    std::string defaultPath() const;

private:
    uint64_t nowUs() const;
    void ensureInterface();
    void add(const std::string& block);
    void flush();
    void fail(const std::string& why);

    Controls c_;
    Host& host_;
    Console& console_;
    Services s_;
    QTimer* flushTimer_ = nullptr;
    std::string path_;
    int fd_ = -1;
    std::string pending_;     // blocks not yet written
    uint64_t written_ = 0;    // bytes of whole blocks in the file
    int interfaces_ = 0;      // interface blocks written
    std::string interface_;   // the current one's name and settings
};
