// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/newsclient.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <optional>

#include "base/handlers.h"
#include "help/httpreply.h"

// The single-shot transfer timer calls abort, which ends the fetch with finished(false).
NewsClient::NewsClient(QObject* parent) : QObject(parent) {
    transfer_.setSingleShot(true);
    connect(&transfer_, &QTimer::timeout, this, Guarded([this] { abort(); }));
}

// The socket is a child of this object and is deleted after this body runs. Disconnecting first
// keeps its last signals from reaching a half-destroyed client.
NewsClient::~NewsClient() {
    if (socket_) socket_->disconnect(this);
}

// The proxy is only stored here and takes effect at the next get. An empty host means the
// connection is direct.
void NewsClient::setProxy(const QString& host, quint16 port) {
    proxyHost_ = host;
    proxyPort_ = port;
}

void NewsClient::clearProxy() {
    proxyHost_.clear();
    proxyPort_ = 0;
}

// The call to abort ends any running fetch with finished(false) before the new fetch begins.
void NewsClient::get(const QUrl& url, int transferMs) {
    abort();
    url_ = url;
    https_ = url.scheme() == QLatin1String("https");
    if ((!https_ && url.scheme() != QLatin1String("http")) || url.host().isEmpty() ||
        (https_ && !QSslSocket::supportsSsl())) {
        // stage_ is set away from Idle so that end does not skip the failure. The zero-delay timer
        // delivers finished(false) after get has returned, not inside it.
        stage_ = Stage::Request;
        QTimer::singleShot(0, this, Guarded([this] { end(false, {}); }));
        return;
    }
    answered_ = false;
    received_.clear();
    socket_ = new QSslSocket(this);
    // The socket itself holds no more than the answer may have.
    socket_->setReadBufferSize(kMaxBytes + 1);
    // The socket connects to the proxy host itself, and this class speaks CONNECT or absolute-URI
    // requests. NoProxy keeps any application-wide proxy from being applied on top.
    socket_->setProxy(QNetworkProxy::NoProxy);  // the proxy is spoken to here, bounded
    connect(socket_, &QSslSocket::connected, this, Guarded([this] { onConnected(); }));
    connect(socket_, &QSslSocket::encrypted, this, Guarded([this] { onEncrypted(); }));
    connect(socket_, &QSslSocket::readyRead, this, Guarded([this] { onReadable(); }));
    connect(socket_, &QSslSocket::disconnected, this, Guarded([this] { onClosed(); }));
    // A remote close is treated like a disconnect, because a body delimited by the close may now
    // be complete. Every other socket error fails the fetch.
    connect(socket_, &QSslSocket::errorOccurred, this, Guarded([this](QAbstractSocket::SocketError e) {
                if (e == QAbstractSocket::RemoteHostClosedError) onClosed();
                else end(false, {});
            }));
    connect(socket_, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            Guarded([this](const QList<QSslError>&) { end(false, {}); }));  // never ignored
    // The transfer timer covers the whole exchange: connecting, any tunnel, TLS and the answer.
    transfer_.start(transferMs);
    const quint16 port = static_cast<quint16>(url.port(https_ ? 443 : 80));
    // Through a proxy, https first builds a tunnel with CONNECT. Plain http is sent to the proxy
    // directly as a request naming the full address.
    if (!proxyHost_.isEmpty()) {
        stage_ = https_ ? Stage::Tunnel : Stage::Request;
        socket_->connectToHost(proxyHost_, proxyPort_);
    } else if (https_) {
        stage_ = Stage::Request;
        socket_->connectToHostEncrypted(url.host(), port);
    } else {
        stage_ = Stage::Request;
        socket_->connectToHost(url.host(), port);
    }
}

// Does nothing while idle, so no extra finished signal is emitted.
void NewsClient::abort() {
    if (stage_ == Stage::Idle) return;
    end(false, {});
}

// In the tunnel stage this sends CONNECT host:port; onReadable then waits for the proxy's reply.
// Plain http sends its request now. Direct https waits for onEncrypted.
void NewsClient::onConnected() {
    if (stage_ == Stage::Tunnel) {
        const QByteArray target = url_.host().toUtf8() + ':' + QByteArray::number(url_.port(443));
        socket_->write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
        return;
    }
    if (!https_) sendRequest();  // https sends once encrypted
}

void NewsClient::onEncrypted() { sendRequest(); }

// Connection: close makes the server end the connection, which also delimits a body sent without a
// length.
void NewsClient::sendRequest() {
    // Through a proxy without a tunnel the request names the whole address.
    const bool viaProxy = !proxyHost_.isEmpty() && !https_;
    QByteArray target = viaProxy ? url_.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                 : url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty()) target = "/";
    QByteArray host = url_.host().toUtf8();
    // The Host header carries a port only when the URL names one explicitly.
    if (url_.port() > 0) host += ':' + QByteArray::number(url_.port());
    socket_->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                   "\r\nAccept: */*\r\nConnection: close\r\nUser-Agent: VELTO\r\n\r\n");
}

void NewsClient::onReadable() {
    if (!socket_) return;
    // The read is sized so that received_ never holds more than kMaxBytes + 1 bytes.
    const QByteArray more = socket_->read(kMaxBytes + 1 - static_cast<qint64>(received_.size()));
    received_.append(more.constData(), static_cast<size_t>(more.size()));
    if (received_.size() > static_cast<size_t>(kMaxBytes)) return end(false, {});  // not the news page
    const HttpHead head = ParseHttpHead(received_);
    if (!head.complete) return;
    // A complete proxy head with any status other than 200 fails the fetch. After a 200, the
    // proxy's bytes are discarded and TLS starts over the same socket, with the certificate
    // checked against the news host rather than the proxy.
    if (stage_ == Stage::Tunnel) {
        if (head.status != 200) return end(false, {});
        // The tunnel stands: the rest is between us and the server.
        received_.clear();
        stage_ = Stage::Request;
        socket_->setPeerVerifyName(url_.host());
        socket_->startClientEncryption();
        return;
    }
    // answered_ becomes true once the real answer's head is complete, and the connect timer in the
    // rooms checks it. If the body is not yet whole, the client keeps waiting for more readyRead
    // or a close.
    answered_ = true;
    if (const std::optional<std::string> body = HttpBody(head, received_, false))
        end(head.status == 200, QByteArray::fromStdString(*body));
}

// A close during the tunnel stage, or with no socket, is a failure. Otherwise the last bytes are
// read, and the body is parsed with closed set to true, so a body without a length is accepted
// now.
void NewsClient::onClosed() {
    if (stage_ != Stage::Request || !socket_) return end(false, {});
    const QByteArray rest = socket_->read(kMaxBytes + 1 - static_cast<qint64>(received_.size()));
    received_.append(rest.constData(), static_cast<size_t>(rest.size()));
    const HttpHead head = ParseHttpHead(received_);
    const std::optional<std::string> body =
        received_.size() <= static_cast<size_t>(kMaxBytes) ? HttpBody(head, received_, true) : std::nullopt;
    if (body) end(head.status == 200, QByteArray::fromStdString(*body));
    else end(false, {});
}

// end is the only exit. The Idle check makes it run once per fetch, so an error that follows a
// disconnect emits nothing more. socket_ is cleared and its signals are cut before abort, so
// abort's own signals cannot re-enter. deleteLater is used because this may be running inside one
// of the socket's signals.
void NewsClient::end(bool ok, const QByteArray& body) {
    if (stage_ == Stage::Idle) return;
    stage_ = Stage::Idle;
    transfer_.stop();
    received_.clear();
    // Releases the buffer, which can hold up to 64 KiB.
    received_.shrink_to_fit();
    if (QSslSocket* s = socket_) {
        socket_ = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    // finished is emitted last, after all state is reset, so a slot may start another get.
    emit finished(ok, body);
}
