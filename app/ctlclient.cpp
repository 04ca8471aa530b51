// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ctlclient.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstring>

#include "base/fdwrite.h"
#include "script/ctlcommand.h"
#include "script/socketpath.h"

namespace {
// How long a reply may be silent: a wait gets its own time-out on top, a
// flash the chip's mass erase.
int SilenceMs(const CtlCommand& c) {
    // The value limits silence per poll, not the whole exchange: a Wait with timeoutMs 5000 allows
    // 35000 ms between reply bytes.
    switch (c.kind) {
        case CtlCommand::Wait: return c.timeoutMs + 30000;
        case CtlCommand::Flash: return 180000;
        default: return 30000;
    }
}

// Owns the socket descriptor so each return from RunCtl closes it; -1 means there is nothing to
// close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};
}  // namespace

int RunCtl(const std::string& socketPath, const std::string& command, FILE* out, FILE* err) {
    CtlCommand parsed;
    std::string why;
    // A line ParseCtlLine rejects is reported before any socket is made, with the same status as a
    // missing socket.
    if (!ParseCtlLine(command, parsed, why)) {
        std::fprintf(err, "velto ctl: %s\n", why.c_str());
        return kCtlNoSocket;
    }
    // One line on the wire whatever the argument's layout.
    const std::string line =
        QJsonDocument::fromJson(QByteArray::fromStdString(command)).toJson(QJsonDocument::Compact).toStdString() + "\n";
    const std::string path = ControlSocketPath(socketPath);
    sockaddr_un address{};
    Fd s;
    s.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sun_path must hold the path plus its terminating NUL, so a path of exactly sizeof sun_path
    // bytes is rejected as well.
    if (path.size() >= sizeof address.sun_path || s.fd < 0) {
        std::fprintf(err, "velto ctl: no script socket at %s\n", path.c_str());
        return kCtlNoSocket;
    }
    address.sun_family = AF_UNIX;
    // Copies the NUL too; the length check above keeps this inside sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(err,
                     "velto ctl: no script socket at %s (%s); switch it on in the window's Tools menu or start "
                     "velto with --socket\n",
                     path.c_str(), std::strerror(errno));
        return kCtlNoSocket;
    }
    // The window accepted the connection but not the command, hence kCtlRefused rather than
    // kCtlNoSocket.
    if (const int e = WriteAll(s.fd, line.data(), line.size())) {
        std::fprintf(err, "velto ctl: %s: %s\n", path.c_str(), std::strerror(e));
        return kCtlRefused;
    }
    std::string got;
    char piece[4096];
    for (;;) {
        // Buffered complete lines are handled before reading more, so several lines arriving in
        // one read are each printed in order.
        const size_t end = got.find('\n');
        if (end != std::string::npos) {
            const std::string reply = got.substr(0, end);
            got.erase(0, end + 1);
            std::fprintf(out, "%s\n", reply.c_str());
            std::fflush(out);
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
            if (o.contains(QLatin1String("event"))) continue;  // progress before the reply
            // A line that is no JSON object, or has no ok field, reads as false and gives
            // kCtlRefused.
            return o.value(QLatin1String("ok")).toBool() ? kCtlOk : kCtlRefused;
        }
        // Tested only while no newline is buffered, so the buffer can pass kMaxCtlLine by at most
        // one 4096-byte read before this stops it.
        if (got.size() > kMaxCtlLine) {
            std::fprintf(err, "velto ctl: the reply is longer than a line may be\n");
            return kCtlRefused;
        }
        pollfd p{s.fd, POLLIN, 0};
        // The time-out restarts at every poll, so progress events keep a long flash going as long
        // as bytes keep coming.
        const int r = ::poll(&p, 1, SilenceMs(parsed));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            std::fprintf(err, "velto ctl: no reply from %s\n", path.c_str());
            return kCtlRefused;
        }
        // A poll error other than EINTR skips the read and is reported as a closed connection
        // below.
        const ssize_t n = r < 0 ? -1 : ::read(s.fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        // n == 0 is end of file: the window closed the socket before any line without an event.
        if (n <= 0) {
            std::fprintf(err, "velto ctl: %s closed the connection without a reply\n", path.c_str());
            return kCtlRefused;
        }
        got.append(piece, static_cast<size_t>(n));
    }
}
