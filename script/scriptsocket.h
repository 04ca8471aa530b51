// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The script socket: two UNIX sockets through which scripts drive the open
// link while the window shows it. PATH carries raw bytes both ways (every
// received byte to every raw client; a client's bytes to the link as they
// are); PATH.ctl carries one JSON command a line and one JSON reply a line.
// The room owns its servers and clients; what it asks of the window goes
// through its Host, what it hears comes in through received().
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/ctlcommand.h"
#include "script/socketpath.h"

class QAction;
class Dialogs;
class QLocalServer;
class QLocalSocket;
class QTimer;
class StreamMatch;

class ScriptSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxClients = 16;          // per socket; the next is closed at once
    static constexpr qint64 kMaxBehind = 4 << 20;   // a raw client further behind is cut off
    static constexpr qint64 kReadPiece = 256 << 10;  // read from a client per turn

    struct Status {
        std::string kind;  // "serial", "tcp-client", "tcp-server", "udp"
        bool open = false;
        std::string port, device, parity;
        int32_t baud = 0;
        int64_t rx = 0, tx = 0;
        // Frame decoding's lines are shown, and its counts.
        bool decoding = false;
        int64_t framesOk = 0, framesBad = 0;
        // The waveform window's sample sets read and its plot's redraws.
        int64_t waveSets = 0, waveRedraws = 0;
    };
    struct FlashEnd {
        bool ok = false;
        std::string result;  // a word for scripts: "running", "written", "no-file", ...
        std::string text;    // what happened, in English
    };
    // What the socket asks of the window. The verbs that change the link
    // throw std::exception with a readable reason when they cannot.
    class Host {
    public:
        virtual ~Host() = default;
        virtual Status status() const = 0;
        // The link can take bytes now.
        virtual bool linkUp() const = 0;
        // A long run (the programmer, a file) holds the link.
        virtual bool linkHeld() const = 0;
        virtual void open(const std::string& port, int32_t baud) = 0;
        virtual void close() = 0;
        virtual void set(const CtlCommand& c) = 0;
        // Through the one send path as the send box would: the bytes sent.
        virtual size_t send(const CtlCommand& c) = 0;
        // Bytes as they are, counted and echoed as terminal keys are.
        virtual void sendRaw(const std::string& bytes) = 0;
        // A text (UTF-8) as the window encodes what it sends.
        virtual std::string textBytes(const std::string& text) const = 0;
        // A line of the script's own (UTF-8) in the receive window.
        virtual void mark(const std::string& text) = 0;
        virtual void clear() = 0;
        virtual FlashEnd flash(const std::string& file, bool verify, const std::function<void(int)>& progress) = 0;
        // A line of the program's own in the window (GBK).
        virtual void tell(const std::string& text) = 0;
    };

    struct Controls {
        QAction* ScriptSocket;  // "脚本接口", checkable, in "小工具"
    };
    // defaultPath: where the menu entry starts the socket ("" none known).
    ScriptSocket(const Controls& controls, Host& host, Dialogs& dialogs, std::function<std::string()> defaultPath,
                 QObject* parent = nullptr);
    ~ScriptSocket() override;

    // The menu entry: starts at the default path or stops; a path that is
    // refused is told in a box and the entry stays unchecked.
    void ScriptSocketClick();
    // Starts at path (the command line's, or the stored choice's default);
    // a refusal is told in a box. True when running.
    bool startAt(const std::string& path);
    // Listens at path and path.ctl; the check's problem when it cannot
    // (the socket then stays stopped).
    SocketPathCheck start(const std::string& path);
    // Why a path was refused, in the window's language (GBK).
    static std::string problemText(const SocketPathCheck& check);
    // The status bar's words while it runs ("" stopped).
    QString statusText() const;
    void stop();
    bool running() const { return !path_.empty(); }
    std::string defaultPath() const { return defaultPath_(); }
    const std::string& path() const { return path_; }
    // Bytes from raw clients that found no link up.
    uint64_t dropped() const { return dropped_; }
    size_t rawClients() const { return raw_.size(); }
    size_t controlClients() const { return ctl_.size(); }

    // Every chunk the link received, in order.
    void received(const std::string& bytes);

signals:
    void runningChanged(bool on);
    // The user switched it on or off with the menu entry (stored).
    void userSwitched(bool on);

private:
    struct Control;
    void acceptRaw();
    void acceptControl();
    void readRaw(QLocalSocket* client);
    void readControl(Control* client);
    void runQueued(Control* client);
    // Runs one command; false when its reply comes later (wait, flash).
    bool run(Control* client, const CtlCommand& c);
    bool present(const Control* client) const;
    void reply(Control* client, const std::string& line);
    void endWait(Control* client, bool matched);
    void dropControl(Control* client);
    std::string statusLine() const;

    Controls c_;
    Host& host_;
    Dialogs& dialogs_;
    std::function<std::string()> defaultPath_;
    std::string path_;
    QLocalServer* rawServer_ = nullptr;
    QLocalServer* ctlServer_ = nullptr;
    std::vector<QLocalSocket*> raw_;
    std::vector<std::shared_ptr<Control>> ctl_;  // shared: a command running for a client that goes keeps it
    uint64_t dropped_ = 0;
};
