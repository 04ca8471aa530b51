// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/scriptsocket.h"

#include <sys/stat.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>

#include "base/gbk.h"
#include "base/handlers.h"
#include "base/hextext.h"
#include "base/language.h"
#include "base/services.h"
#include "script/streammatch.h"

namespace {
// Compact JSON on one line with no newline; reply() adds the LF that ends each reply.
std::string Line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

std::string Ok() { return Line({{"ok", true}}); }

std::string Refused(const std::string& why) {
    return Line({{"ok", false}, {"error", QString::fromStdString(why)}});
}

constexpr const char* kHeld = "a programming run or a file send holds the link";
}  // namespace

// State for one control client. While busy is set, further lines only queue, so each client gets
// its replies in the order its commands came in.
struct ScriptSocket::Control {
    QPointer<QLocalSocket> socket;
    std::string buffer;              // the line still coming
    std::deque<std::string> lines;   // lines waiting for the command before them
    bool busy = false;               // a command's reply is still to come
    // Non-null exactly while a wait is pending; endWait and received() test it.
    std::unique_ptr<StreamMatch> match;
    QElapsedTimer waited;
    // Created on the client's first wait and reused by later waits; it is parented to the
    // ScriptSocket.
    QTimer* timeout = nullptr;
};

ScriptSocket::ScriptSocket(const Controls& controls, Host& host, Dialogs& dialogs,
                           std::function<std::string()> defaultPath, QObject* parent)
    : QObject(parent), c_(controls), host_(host), dialogs_(dialogs), defaultPath_(std::move(defaultPath)) {
    // The check mark mirrors running(), which startAt sets after every attempt.
    c_.ScriptSocket->setCheckable(true);
    connect(c_.ScriptSocket, &QAction::triggered, this, Guarded([this] { ScriptSocketClick(); }));
}

// The entry has already toggled when this runs. Unchecked means stop. userSwitched(true) is
// emitted only if the socket really started, so a refused path is not stored as switched on.
void ScriptSocket::ScriptSocketClick() {
    if (!c_.ScriptSocket->isChecked()) {
        stop();
        emit userSwitched(false);
        return;
    }
    if (startAt(defaultPath_())) emit userSwitched(true);
}

bool ScriptSocket::startAt(const std::string& path) {
    const SocketPathCheck check = start(path);
    if (check.problem != SocketPathProblem::None) dialogs_.message(problemText(check));
    c_.ScriptSocket->setChecked(running());
    return running();
}

// TooLong with an empty detail means no base folder was found at all; with a detail, it names the
// path that is too long.
std::string ScriptSocket::problemText(const SocketPathCheck& check) {
    const std::string& d = check.detail;
    switch (check.problem) {
        case SocketPathProblem::None:
            return std::string();
        case SocketPathProblem::TooLong:
            return d.empty() ? (IsEnglish ? "There is no folder for the script socket (no XDG_RUNTIME_DIR or HOME)."
                                          : G("脚本接口没有可用的文件夹(没有XDG_RUNTIME_DIR或HOME)."))
                             : (IsEnglish ? "The script socket's path is too long: " + d : G("脚本接口路径太长: ") + d);
        case SocketPathProblem::NoFolder:
            return (IsEnglish ? "The script socket's folder cannot be made: " : G("无法创建脚本接口的文件夹: ")) + d;
        case SocketPathProblem::FolderNotPrivate:
            return (IsEnglish ? "The script socket's folder must be your own and closed to others (mode 0700): "
                              : G("脚本接口的文件夹必须属于本用户且他人不可访问(权限0700): ")) +
                   d;
        case SocketPathProblem::NotASocket:
            return IsEnglish ? "Something other than a socket of yours is at " + d + "; it is left alone."
                             : d + G(" 已存在且不是本用户的套接字, 未做改动.");
        case SocketPathProblem::InUse:
            return IsEnglish ? "Another program already listens at " + d + "." : G("另一个程序已在此监听: ") + d;
    }
    return std::string();
}

QString ScriptSocket::statusText() const {
    if (!running()) return QString();
    return (IsEnglish ? QStringLiteral("Script socket: ") : QString::fromUtf8("脚本接口: ")) + QString::fromStdString(path_);
}

ScriptSocket::~ScriptSocket() { stop(); }

// Stops first, so a start at a new path drops the old servers and clients. If either listen fails,
// the error comes from the server that failed: when raw is listening, ctl is the one at fault.
// Both servers are then deleted and the socket stays stopped.
SocketPathCheck ScriptSocket::start(const std::string& path) {
    stop();
    SocketPathCheck check = PrepareSocketPath(path);
    if (check.problem != SocketPathProblem::None) return check;
    auto* raw = new QLocalServer(this);
    auto* ctl = new QLocalServer(this);
    raw->setObjectName(QStringLiteral("ScriptRawServer"));
    ctl->setObjectName(QStringLiteral("ScriptControlServer"));
    for (QLocalServer* s : {raw, ctl}) s->setSocketOptions(QLocalServer::UserAccessOption);
    if (!raw->listen(QString::fromStdString(path)) || !ctl->listen(QString::fromStdString(ControlSocketPath(path)))) {
        check = {SocketPathProblem::NotASocket, path + ": " + (raw->isListening() ? ctl : raw)->errorString().toStdString()};
        delete raw;
        delete ctl;
        return check;
    }
    // Read and write for the user alone (the folder already keeps others out).
    for (const std::string& p : {path, ControlSocketPath(path)}) ::chmod(p.c_str(), 0600);
    rawServer_ = raw;
    ctlServer_ = ctl;
    // path_ is set last: running() means a non-empty path_, so the socket counts as running only
    // after both servers listen.
    path_ = path;
    connect(raw, &QLocalServer::newConnection, this, Guarded([this] { acceptRaw(); }));
    connect(ctl, &QLocalServer::newConnection, this, Guarded([this] { acceptControl(); }));
    emit runningChanged(true);
    return check;
}

// Does nothing when stopped, so runningChanged(false) is emitted only on a real change. Each
// socket is disconnected from this before abort, so no signal abort emits reaches the handlers
// that edit raw_ and ctl_ while these loops walk them.
void ScriptSocket::stop() {
    if (!running()) return;
    for (QLocalSocket* c : raw_) {
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
    raw_.clear();
    for (auto& c : ctl_) {
        if (c->timeout) {
            c->timeout->stop();
            c->timeout->deleteLater();
            c->timeout = nullptr;
        }
        c->match.reset();
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
    }
    ctl_.clear();
    // Closing a server removes its socket file.
    for (QLocalServer* s : {rawServer_, ctlServer_}) {
        s->close();
        s->deleteLater();
    }
    rawServer_ = ctlServer_ = nullptr;
    path_.clear();
    emit runningChanged(false);
}

// Drains every pending connection at once. From the 17th client on (kMaxClients is 16), each one
// is closed immediately.
void ScriptSocket::acceptRaw() {
    while (QLocalSocket* c = rawServer_->nextPendingConnection()) {
        if (raw_.size() >= static_cast<size_t>(kMaxClients)) {
            c->abort();
            c->deleteLater();
            continue;
        }
        raw_.push_back(c);
        connect(c, &QLocalSocket::readyRead, this, Guarded([this, c] { readRaw(c); }));
        connect(c, &QLocalSocket::disconnected, this, Guarded([this, c] {
                    raw_.erase(std::remove(raw_.begin(), raw_.end(), c), raw_.end());
                    c->deleteLater();
                }));
    }
}

// The membership test ignores a signal from a client already dropped. Each call reads at most
// kReadPiece (256 KiB). Bytes that find the link down or held are only counted into dropped_,
// which the status reports.
void ScriptSocket::readRaw(QLocalSocket* client) {
    if (std::find(raw_.begin(), raw_.end(), client) == raw_.end()) return;
    const QByteArray data = client->read(kReadPiece);
    if (!data.isEmpty()) {
        const std::string bytes(data.constData(), static_cast<size_t>(data.size()));
        if (!host_.linkUp() || host_.linkHeld()) {
            dropped_ += bytes.size();
        } else {
            try {
                host_.sendRaw(bytes);
            } catch (const std::exception&) {
                dropped_ += bytes.size();  // the link refused them; the window tells how
            }
        }
    }
    // The rest on the next turn: the window answers in between.
    if (client->bytesAvailable() > 0) {
        QPointer<QLocalSocket> guard(client);
        QTimer::singleShot(0, this, Guarded([this, guard] {
            if (guard) readRaw(guard);
        }));
    }
}

void ScriptSocket::acceptControl() {
    while (QLocalSocket* c = ctlServer_->nextPendingConnection()) {
        if (ctl_.size() >= static_cast<size_t>(kMaxClients)) {
            c->abort();
            c->deleteLater();
            continue;
        }
        // The Control is shared so that runQueued can keep it alive through a flash. The raw
        // pointer p in the lambdas is checked against ctl_ before use.
        auto control = std::make_shared<Control>();
        control->socket = c;
        Control* p = control.get();
        ctl_.push_back(std::move(control));
        connect(c, &QLocalSocket::readyRead, this, Guarded([this, p] { readControl(p); }));
        connect(c, &QLocalSocket::disconnected, this, Guarded([this, p] { dropControl(p); }));
    }
}

// Finds a client by identity; a Control that has been erased from ctl_ is absent even while a keep
// still holds it.
bool ScriptSocket::present(const Control* client) const {
    return std::any_of(ctl_.begin(), ctl_.end(), [client](const auto& p) { return p.get() == client; });
}

// A client not in ctl_ is ignored, so a second call for the same client (say, a disconnected
// signal after a drop) does nothing. The erase frees the Control unless runQueued still holds it.
void ScriptSocket::dropControl(Control* client) {
    const auto it = std::find_if(ctl_.begin(), ctl_.end(), [client](const auto& c) { return c.get() == client; });
    if (it == ctl_.end()) return;
    if (client->timeout) {
        client->timeout->stop();
        client->timeout->deleteLater();
        client->timeout = nullptr;
    }
    client->match.reset();
    if (client->socket) {
        client->socket->disconnect(this);
        client->socket->abort();
        client->socket->deleteLater();
    }
    ctl_.erase(it);
}

// Splits the stream at LF; a partial line stays in buffer until a later read completes it. With
// kMaxCtlLine at 65536, the 65537th byte without an LF refuses the line, flushes the reply and
// drops the client. The return comes at once because the erase may have freed client.
void ScriptSocket::readControl(Control* client) {
    if (!client->socket) return;
    while (client->socket && client->socket->bytesAvailable() > 0) {
        const QByteArray data = client->socket->read(kReadPiece);
        for (char ch : data) {
            if (ch != '\n') {
                client->buffer += ch;
                if (client->buffer.size() > kMaxCtlLine) {
                    reply(client, Refused("a line is longer than 64 KB: the connection is closed"));
                    client->socket->flush();
                    dropControl(client);
                    return;
                }
                continue;
            }
            // A moved-from string is valid but unspecified, so clear() makes it empty for the next
            // line.
            client->lines.push_back(std::move(client->buffer));
            client->buffer.clear();
        }
    }
    runQueued(client);
}

// Runs queued lines until one leaves the client busy. Only if the client is still in ctl_ does
// keep hold it through commands that run the event loop.
void ScriptSocket::runQueued(Control* client) {
    const auto it = std::find_if(ctl_.begin(), ctl_.end(), [client](const auto& c) { return c.get() == client; });
    if (it == ctl_.end()) return;
    const std::shared_ptr<Control> keep = *it;  // a flash runs the event loop: the client may go meanwhile
    while (!client->busy && !client->lines.empty()) {
        const std::string line = std::move(client->lines.front());
        client->lines.pop_front();
        // Blank lines and a lone CR are skipped with no reply; every other line gets exactly one
        // reply.
        if (line.empty() || line == "\r") continue;
        CtlCommand c;
        std::string why;
        if (!ParseCtlLine(line, c, why)) {
            reply(client, Refused(why));
            continue;
        }
        // busy is set before run, so a readControl reached during a flash's event loop only queues
        // lines. Its nested runQueued stops at the busy test.
        client->busy = true;
        bool done = true;
        try {
            // A Host verb that throws is answered with its reason. done then stays true, so the
            // client is free for its next line.
            done = run(client, c);
        } catch (const std::exception& e) {
            reply(client, Refused(e.what()));
        }
        if (!present(client)) return;  // it went while its command ran
        // A wait returns false; busy stays set until endWait answers.
        if (!done) return;  // its reply comes later
        client->busy = false;
    }
}

bool ScriptSocket::run(Control* client, const CtlCommand& c) {
    switch (c.kind) {
        case CtlCommand::Status:
            reply(client, statusLine());
            return true;
        case CtlCommand::Open:
        case CtlCommand::Close:
        case CtlCommand::Set:
            if (host_.linkHeld()) {
                reply(client, Refused(kHeld));
                return true;
            }
            if (c.kind == CtlCommand::Open) host_.open(c.port, c.baud);
            else if (c.kind == CtlCommand::Close) host_.close();
            else host_.set(c);
            reply(client, Ok());
            return true;
        case CtlCommand::Send: {
            if (host_.linkHeld()) {
                reply(client, Refused(kHeld));
                return true;
            }
            if (!host_.linkUp()) {
                reply(client, Refused("no link is open"));
                return true;
            }
            // Held is tested before up, so a run that holds the link is reported as held even when
            // the link is also closed.
            const size_t n = host_.send(c);
            reply(client, Line({{"ok", true}, {"bytes", static_cast<qint64>(n)}}));
            return true;
        }
        case CtlCommand::Wait: {
            // The bytes are tested, not the text: hex is turned into bytes, and text is encoded as
            // the window sends it.
            const std::string pattern = c.hex ? ParseHexText(c.text) : host_.textBytes(c.text);
            if (pattern.empty()) {
                reply(client, Refused("nothing to wait for"));
                return true;
            }
            // Each wait starts a fresh matcher; received() feeds it every chunk until it matches
            // or the timer ends it.
            client->match = std::make_unique<StreamMatch>(pattern);
            client->waited.start();
            if (!client->timeout) {
                client->timeout = new QTimer(this);
                client->timeout->setSingleShot(true);
                connect(client->timeout, &QTimer::timeout, this, Guarded([this, client] { endWait(client, false); }));
            }
            // A timeout of 0 fires on the next turn of the event loop, ending the wait as
            // unmatched unless data matched first.
            client->timeout->start(c.timeoutMs);
            return false;
        }
        case CtlCommand::Mark:
            host_.mark(c.text);
            reply(client, Ok());
            return true;
        case CtlCommand::Clear:
            host_.clear();
            reply(client, Ok());
            return true;
        case CtlCommand::Flash: {
            if (host_.linkHeld()) {
                reply(client, Refused(kHeld));
                return true;
            }
            const QFileInfo file(QString::fromStdString(c.file));
            if (!file.isFile()) {
                reply(client, Refused("no such file: " + c.file));
                return true;
            }
            // The flash runs the event loop, so the socket may go meanwhile. Progress is written
            // only when the percent changes: 0, 0, 1 gives two events.
            QPointer<QLocalSocket> to = client->socket;
            int last = -1;
            const FlashEnd end = host_.flash(c.file, c.verify, [&to, &last](int percent) {
                if (!to || percent == last) return;
                last = percent;
                to->write(QByteArray::fromStdString(Line({{"event", "progress"}, {"percent", percent}}) + "\n"));
            });
            // With the client gone there is no one to answer, and runQueued's presence test stops
            // the loop.
            if (!to) return true;  // the client went meanwhile
            // On failure the same text is also given as "error", the field that every other
            // refusal carries.
            QJsonObject o{{"ok", end.ok}, {"result", QString::fromStdString(end.result)},
                          {"text", QString::fromStdString(end.text)}};
            if (!end.ok) o.insert("error", QString::fromStdString(end.text));
            reply(client, Line(o));
            return true;
        }
    }
    return true;
}

// A null match means the wait has already ended, so a timeout that fires after a match, or the
// reverse, does nothing. A matched reply gives the milliseconds since the wait began.
void ScriptSocket::endWait(Control* client, bool matched) {
    if (!client->match) return;
    client->match.reset();
    if (client->timeout) client->timeout->stop();
    if (matched)
        reply(client, Line({{"ok", true}, {"matched", true}, {"ms", static_cast<qint64>(client->waited.elapsed())}}));
    else
        reply(client, Line({{"ok", true}, {"matched", false}}));
    client->busy = false;
    // What the script sent after the wait runs now, on a turn of its own.
    QTimer::singleShot(0, this, Guarded([this, client] {
        if (present(client)) runQueued(client);
    }));
}

// A reply to a client that is no longer connected is dropped without notice.
void ScriptSocket::reply(Control* client, const std::string& line) {
    if (client->socket && client->socket->state() == QLocalSocket::ConnectedState)
        client->socket->write(QByteArray::fromStdString(line + "\n"));
}

std::string ScriptSocket::statusLine() const {
    const Status s = host_.status();
    return Line({{"ok", true},
                 {"kind", QString::fromStdString(s.kind)},
                 {"open", s.open},
                 {"port", QString::fromStdString(s.port)},
                 {"device", QString::fromStdString(s.device)},
                 {"baud", s.baud},
                 {"parity", QString::fromStdString(s.parity)},
                 {"rx", static_cast<qint64>(s.rx)},
                 {"tx", static_cast<qint64>(s.tx)},
                 {"dropped", static_cast<qint64>(dropped_)},
                 {"decoding", s.decoding},
                 {"frames_ok", static_cast<qint64>(s.framesOk)},
                 {"frames_bad", static_cast<qint64>(s.framesBad)},
                 {"wave_sets", static_cast<qint64>(s.waveSets)},
                 {"wave_redraws", static_cast<qint64>(s.waveRedraws)}});
}

// fromRawData wraps bytes without copying them. Every raw client gets every chunk, and every
// pending wait is fed it.
void ScriptSocket::received(const std::string& bytes) {
    if (!running() || bytes.empty()) return;
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Loops over a copy, because a client that falls behind is erased from raw_ inside the loop.
    for (QLocalSocket* c : std::vector<QLocalSocket*>(raw_)) {
        // kMaxBehind is 4 MiB (4194304 bytes). A client with 4100000 bytes unread that is sent a
        // 200000-byte chunk reaches 4300000 and is cut off; the window is told.
        if (c->bytesToWrite() + data.size() > kMaxBehind) {
            // A client that does not read never holds the window or the link.
            raw_.erase(std::remove(raw_.begin(), raw_.end(), c), raw_.end());
            c->disconnect(this);
            c->abort();
            c->deleteLater();
            host_.tell(IsEnglish ? "\r\nA script's raw connection fell 4 MB behind and was closed.\r\n"
                                 : G("\r\n脚本接口: 一个原始数据连接落后超过4MB, 已断开.\r\n"));
            continue;
        }
        c->write(data);
        // Handed to the system now: what waits in our buffer is then only
        // what the client has not taken.
        c->flush();
    }
    // The copy of shared pointers keeps each Control alive while endWait answers it. A true from
    // feed ends that client's wait as matched.
    for (const std::shared_ptr<Control>& c : std::vector<std::shared_ptr<Control>>(ctl_))
        if (c->match && c->match->feed(bytes)) endWait(c.get(), true);
}
