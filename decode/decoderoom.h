// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frame decoding in the receive window: "帧解析..." chooses what is
// decoded, "显示解析" shows it. Under every frame the link carries (read,
// or written by any sender) one line describes it; the status bar counts
// the good and the bad. The lines are the window's own texts: the logs,
// the capture and the saved files keep only the bytes.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decode/decodesettings.h"
#include "link/rxread.h"

class QAction;
class QTimer;
class Clock;
class Console;
class Dialogs;
class ExtraSettings;
class FrameDecoder;

class DecodeRoom : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QAction* DecodeSettings;  // "帧解析..."
        QAction* DecodeOn;        // "显示解析", checkable
    };
    class Host {
    public:
        virtual ~Host() = default;
        // The serial line's bit rate (Modbus RTU's silent interval).
        virtual int32_t baud() const = 0;
        // The window's packet time-out in ms (framing by pause).
        virtual uint32_t packetTimeoutMs() const = 0;
        // Reads have come that the window has not been given yet: a pause
        // is not over until they are.
        virtual bool readsWaiting() const = 0;
    };
    struct Services {
        Dialogs& dialogs;
        Clock& clock;
        ExtraSettings& extra;
    };
    DecodeRoom(const Controls& controls, Host& host, Console& console, const Services& services,
               QObject* parent = nullptr);
    ~DecodeRoom() override;

    void DecodeSettingsClick();
    void DecodeOnClick();
    // The settings velto-extra.ini keeps; a value that is no setting is
    // told in the window and decoding is off.
    void load();

    // Lines are shown: something to decode is chosen and "显示解析" checked.
    bool showing() const;
    // A batch of received reads: shown through display, with the lines of
    // the frames they end between them (all at once when not showing).
    void received(const RxReads& reads, const std::function<void(const RxReads&)>& display);
    // A chunk written to the link; its lines follow the send's echo.
    void sent(const std::string& bytes);
    // The status bar's count ("" when not showing).
    QString statusText() const;
    uint64_t goodCount() const;
    uint64_t badCount() const;
    const DecodeSettings& settings() const { return Settings; }

private:
    void apply(const DecodeSettings& settings);
    void restart();
    void syncTiming();
    void print(const std::vector<std::string>& lines);
    void flushSent();
    void idle();

    Controls c_;
    Host& host_;
    Console& console_;
    Services s_;
    DecodeSettings Settings;
    std::unique_ptr<FrameDecoder> decoder_;
    uint32_t silentMs_ = 0, gapMs_ = 0;
    QTimer* idleTimer_ = nullptr;
    std::vector<std::string> sentLines_;  // shown on the next turn, after the echo
};
