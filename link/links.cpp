// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/links.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QElapsedTimer>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include "base/gbk.h"
#include "base/handlers.h"
#include "link/serialcomponent.h"

namespace {
std::string addressText(const QHostAddress& a) {
    QHostAddress v = a;
    bool ok = false;
    const quint32 v4 = v.toIPv4Address(&ok);  // ::ffff:a.b.c.d reads as a.b.c.d
    if (ok) v = QHostAddress(v4);
    return v.isNull() ? std::string() : v.toString().toStdString();
}

// The address to send to among those a name resolves to: IPv4 first, as
// the socket is bound to IPv4.
QHostAddress pickAddress(const QList<QHostAddress>& found) {
    QHostAddress to;
    for (const QHostAddress& a : found)
        if (to.isNull() || (a.protocol() == QAbstractSocket::IPv4Protocol &&
                            to.protocol() != QAbstractSocket::IPv4Protocol))
            to = a;
    return to;
}
}  // namespace

Links::Links(SerialComponent* serial, QObject* parent)
    : QObject(parent),
      serial_(serial),
      client_(new QTcpSocket(this)),
      server_(new QTcpServer(this)),
      udp_(new QUdpSocket(this)) {
    client_->setObjectName(QStringLiteral("ClientSocket"));
    server_->setObjectName(QStringLiteral("ServerSocket"));
    udp_->setObjectName(QStringLiteral("NMUDP"));
    connect(serial_, &SerialComponent::rxChar, this, Guarded([this](int count) { onSerialData(count); }));
    connect(client_, &QTcpSocket::connected, this, Guarded([this] { onClientConnected(); }));
    connect(client_, &QTcpSocket::disconnected, this, Guarded([this] { onClientGone(); }));
    connect(client_, &QTcpSocket::errorOccurred, this,
            Guarded([this](QAbstractSocket::SocketError e) { onClientError(e); }));
    client_->setReadBufferSize(kReadSlice);
    connect(client_, &QTcpSocket::readyRead, this, Guarded([this] { readTcp(client_); }));
    connect(server_, &QTcpServer::newConnection, this, Guarded([this] { onNewConnection(); }));
    // Out of descriptors (or another resource): the server stops accepting
    // for a while instead of trying again at once, and tries again after
    // it, so that a waiting peer is taken once a descriptor is free.
    connect(server_, &QTcpServer::acceptError, this, Guarded([this](QAbstractSocket::SocketError) {
        server_->pauseAccepting();
        QTimer::singleShot(kAcceptPauseMs, this, Guarded([this] {
            if (server_->isListening()) server_->resumeAccepting();
        }));
    }));
    connect(udp_, &QUdpSocket::readyRead, this, Guarded([this] { onUdpReadable(); }));
    serial_->setWriteWait([this](int fd, int ms) {
        QSocketNotifier writable(fd, QSocketNotifier::Write);
        return waitTurn(ms, [&writable](QEventLoop& loop) {
            connect(&writable, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        });
    });
}

Links::~Links() {
    // The sockets are destroyed after this body and report their close: no
    // slot may run on a half-destroyed object.
    serial_->disconnect(this);
    serial_->setWriteWait(nullptr);
    for (QObject* o : std::initializer_list<QObject*>{client_, server_, udp_}) o->disconnect(this);
    for (QTcpSocket* c : serverClients_) c->disconnect(this);
}

Links::Mode Links::mode() const { return LinkMode; }

std::string Links::serialPortName() const { return serial_->portName(); }

bool Links::serialOpen() const { return serial_->connected(); }

void Links::setMode(Mode mode) {
    LinkMode = mode;
    closeTcp();
    cancelUdpLookup();
    NetConnected = false;
    if (mode != Serial) serial_->close();
}

bool Links::readsWaiting() const { return LinkMode == Serial && serial_->waiting() > 0; }

bool Links::isUp() const { return LinkMode == Serial ? serial_->connected() : NetConnected; }

void Links::write(const std::string& bytes) {
    if (writing_) {
        // Asked for while another write waits (a click, a key): it follows
        // that one, so the bytes keep their order on the wire.
        if (pendingBytes_ + bytes.size() > kMaxPendingWrites)
            throw LinkError("the link is still busy with an earlier send");
        pendingWrites_.push_back(bytes);
        pendingBytes_ += bytes.size();
        return;
    }
    // Bytes read before this write are shown before its echo.
    if (LinkMode == Serial && serial_->connected() && !delivering_) {
        RxReads reads = serial_->takeReceived();
        if (!reads.empty()) deliver(reads);
    }
    writing_ = true;
    struct Done {
        Links& l;
        ~Done() {
            l.writing_ = false;
            l.pendingWrites_.clear();
            l.pendingBytes_ = 0;
        }
    } done{*this};
    writeNow(bytes);
    emit wrote(bytes);
    while (!pendingWrites_.empty()) {
        const std::string next = std::move(pendingWrites_.front());
        pendingWrites_.pop_front();
        pendingBytes_ -= next.size();
        writeNow(next);
        emit wrote(next);
    }
}

void Links::stopNow() {
    StopFlag = true;
    ++stops_;
    if (waitLoop_) waitLoop_->quit();
}

void Links::turn() { QCoreApplication::processEvents(); }

bool Links::waitForEvents(int ms) {
    return waitTurn(ms, [this](QEventLoop& loop) {
        connect(this, &Links::received, &loop, &QEventLoop::quit);
        connect(serial_, &SerialComponent::afterClose, &loop, &QEventLoop::quit);
    });
}

bool Links::pause(int ms) {
    return waitTurn(ms, [](QEventLoop&) {});
}

bool Links::waitTurn(int ms, const std::function<void(QEventLoop&)>& arm) {
    const unsigned stops = stops_;
    QEventLoop loop;
    QTimer turn;
    turn.setSingleShot(true);
    turn.setTimerType(Qt::PreciseTimer);
    connect(&turn, &QTimer::timeout, &loop, &QEventLoop::quit);
    arm(loop);
    turn.start(std::max(0, ms));
    QEventLoop* outer = waitLoop_;
    waitLoop_ = &loop;
    loop.exec();
    waitLoop_ = outer;
    return stops == stops_;
}

void Links::writeNow(const std::string& bytes) {
    switch (LinkMode) {
        case Serial: {
            const bool wasOpen = serial_->connected();
            const unsigned stops = stops_;
            try {
                serial_->write(bytes);
            } catch (const SerialError& e) {
                // Closed by the user or a link switch while the write waited.
                if (wasOpen && !serial_->connected() && !serial_->lostWhileOpen())
                    throw LinkClosedDuringWrite(e.what());
                if (stops != stops_ && serial_->connected()) throw LinkWriteStopped(e.what());
                throw;
            }
            return;
        }
        case TcpClient:
            writeTcp(client_, bytes);
            return;
        case TcpServer:
            if (serverClients_.empty()) throw LinkError("no client is connected to the TCP server");
            writeTcp(serverClients_.front(), bytes);
            return;
        case Udp:
            if (udpLookup_ == Lookup::Failed) {
                NetConnected = false;
                emit udpInvalidHost();
                throw LinkError("UDP: cannot resolve " + udpRemoteHost_);
            }
            if (udpLookup_ == Lookup::Pending) throw LinkError("UDP: still looking up " + udpRemoteHost_);
            sendDatagram(bytes);
            return;
        default:
            throw LinkError("no link");
    }
}

void Links::writeTcp(QTcpSocket* socket, const std::string& bytes) {
    // The socket's own buffer is bounded: a write that would take it past
    // kMaxTcpBacklog waits for the peer to take what is there.
    QPointer<QTcpSocket> guard(socket);
    QElapsedTimer stalled;
    stalled.start();
    // What the peer has not taken yet: our buffer and the kernel's send
    // queue. A peer reading slowly empties the kernel's queue long before
    // the kernel asks for more, so only both together tell its progress.
    const auto untaken = [socket] {
        int queued = 0;
        if (::ioctl(static_cast<int>(socket->socketDescriptor()), SIOCOUTQ, &queued) != 0) queued = 0;
        return socket->bytesToWrite() + queued;
    };
    qint64 waiting = socket->bytesToWrite();
    qint64 untakenBefore = untaken();
    while (waiting > 0 && waiting + static_cast<qint64>(bytes.size()) > kMaxTcpBacklog) {
        const qint64 left = tcpStallMs_ - stalled.elapsed();
        if (left <= 0)
            throw LinkError("TCP: the peer took nothing for " + std::to_string(tcpStallMs_ / 1000) + " s (" +
                            std::to_string(waiting) + " bytes wait to be sent)");
        const bool go = waitTurn(static_cast<int>(std::min<qint64>(left, 100)), [socket](QEventLoop& loop) {
            connect(socket, &QTcpSocket::bytesWritten, &loop, &QEventLoop::quit);
            connect(socket, &QTcpSocket::stateChanged, &loop, &QEventLoop::quit);
        });
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            throw LinkClosedDuringWrite("TCP: the connection closed while the send waited");
        if (!go) throw LinkWriteStopped("TCP: the send was stopped");
        waiting = socket->bytesToWrite();
        const qint64 untakenNow = untaken();
        if (untakenNow < untakenBefore) stalled.start();  // the peer takes data: the bound starts again
        untakenBefore = untakenNow;
    }
    // Errors of the connection itself arrive as the socket's events.
    socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void Links::readTcp(QTcpSocket* socket) {
    const QByteArray data = socket->read(kReadSlice);
    if (!data.isEmpty()) deliver({RxRead{std::string(data.constData(), static_cast<size_t>(data.size())), 0, false}});
    // The socket signals again only for new data: what is left is read on
    // the next turn of the event loop.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, socket, Guarded([this, socket] { readTcp(socket); }));
}

void Links::sendDatagram(const std::string& bytes) {
    // Length passed explicitly: 0x00 bytes go out too.
    if (udpRemotePort_ <= 0 || udpRemotePort_ > 65535 ||
        udp_->writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), udpAddress_,
                            static_cast<quint16>(udpRemotePort_)) < 0) {
        // The remote end cannot be reached: told as an invalid remote on
        // the status line, as a name that does not resolve is.
        const std::string why = udpRemotePort_ <= 0 || udpRemotePort_ > 65535
                                    ? "UDP: remote port " + std::to_string(udpRemotePort_)
                                    : "UDP: " + udp_->errorString().toStdString();
        NetConnected = false;
        emit udpInvalidHost();
        throw LinkError(why);
    }
}

void Links::openSerial(bool dtr, bool rts) {
    serial_->open();
    if (serial_->connected()) serial_->setDTR(dtr);
    if (serial_->connected()) serial_->setRTS(rts);
}

void Links::closeTcp() {
    server_->close();
    const std::vector<QTcpSocket*> clients = serverClients_;
    serverClients_.clear();
    for (QTcpSocket* c : clients) {
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
    client_->abort();
}

void Links::stopNetwork() {
    closeTcp();
    cancelUdpLookup();
    NetConnected = false;
}

void Links::cancelUdpLookup() {
    // Its answer must not bring a stopped link back up: it is ignored when
    // it comes (an aborted lookup would leak Qt's copy of the callback).
    ++udpLookupGeneration_;
    if (udpLookup_ == Lookup::Pending) udpLookup_ = Lookup::Failed;
}

void Links::startClient(const std::string& host, int port) {
    clientHost_ = host;
    clientPort_ = port;
    clientLocalAddress_.clear();
    if (port < 0 || port > 65535) {  // no such port to reach
        NetConnected = false;
        emit clientError(clientPeer());
        return;
    }
    client_->connectToHost(GbkToQ(host), static_cast<quint16>(port));
}

void Links::startServer(quint16 port) {
    if (!server_->listen(QHostAddress::AnyIPv4, port)) throw LinkError(server_->errorString().toStdString());
    PeerInfo local;
    local.localAddress = addressText(server_->serverAddress());
    local.localPort = server_->serverPort();
    emit serverListening(local);
}

void Links::startUdp(int localPort, const std::string& remoteHost, int remotePort) {
    udp_->close();
    if (localPort < 0 || localPort > 65535 ||
        !udp_->bind(QHostAddress::AnyIPv4, static_cast<quint16>(localPort), QUdpSocket::DefaultForPlatform))
        throw LinkError("UDP port " + std::to_string(localPort) + ": " + udp_->errorString().toStdString());
    udpLocalPort_ = localPort;
    udpRemotePort_ = remotePort;
    udpRemoteHost_ = remoteHost;
    cancelUdpLookup();
    // A name is looked up now, in the background, so that no send waits for
    // it: until the answer the link is not up, and senders skip or wait.
    udpAddress_ = QHostAddress();
    if (udpAddress_.setAddress(GbkToQ(remoteHost))) {
        udpLookup_ = Lookup::None;
        NetConnected = true;
    } else {
        udpLookup_ = Lookup::Pending;
        const int generation = udpLookupGeneration_;
        QHostInfo::lookupHost(GbkToQ(remoteHost), this, [this, generation](const QHostInfo& info) {
            const bool current = generation == udpLookupGeneration_;
            if (current) RunHandler([&] { onUdpLookup(info); });
            emit udpLookupAnswered(current);
        });
    }
}

void Links::onUdpLookup(const QHostInfo& info) {
    udpAddress_ = pickAddress(info.addresses());
    // A name without an address fails the first send, which reports it.
    udpLookup_ = udpAddress_.isNull() ? Lookup::Failed : Lookup::None;
    NetConnected = true;
}

quint16 Links::serverPort() const { return server_->serverPort(); }
bool Links::isListening() const { return server_->isListening(); }

void Links::release() {
    if (holds_ <= 0) return;
    if (--holds_ == 0) emit released();
}

void Links::onSerialData(int count) {
    (void)count;  // what has come is taken a slice a turn
    RxReads reads = serial_->takeReceived(kReadSlice);
    if (!reads.empty()) deliver(reads);
    // The rest on the next turn of the event loop: clicks and the window
    // manager's ping come in between.
    if (serial_->waiting() > 0 && !serialTurnQueued_) {
        serialTurnQueued_ = true;
        QTimer::singleShot(0, this, Guarded([this] {
            serialTurnQueued_ = false;
            if (serial_->connected()) onSerialData(0);
        }));
    }
}

void Links::deliver(const RxReads& reads) {
    const bool outer = !delivering_;
    delivering_ = true;
    struct Done {
        Links& l;
        bool outer;
        ~Done() {
            if (outer) l.delivering_ = false;
        }
    } done{*this, outer};
    emit receivedReads(reads);
    for (const RxRead& r : reads) emit received(r.bytes);
}

PeerInfo Links::clientPeer() const {
    PeerInfo p;
    p.localAddress = clientLocalAddress_;
    p.localPort = client_->localPort();
    p.remoteAddress = clientHost_;
    p.remotePort = clientPort_;
    return p;
}

void Links::onClientConnected() {
    clientLocalAddress_ = addressText(client_->localAddress());
    NetConnected = true;
    emit clientConnected(clientPeer());
}

void Links::onClientGone() {
    NetConnected = false;
    emit clientDisconnected(clientPeer());
}

void Links::onClientError(int error) {
    // The peer closing is a disconnect, reported by its own event.
    if (error == QAbstractSocket::RemoteHostClosedError) return;
    NetConnected = false;
    emit clientError(clientPeer());
}

PeerInfo Links::serverLinePeer(QTcpSocket* client) const {
    // The lines after a client's end show the server's port.
    PeerInfo p = serverPeer(client);
    p.localPort = server_->serverPort();
    return p;
}

PeerInfo Links::serverPeer(QTcpSocket* client) const {
    PeerInfo p;
    p.localAddress = client->property("veltoLocalAddress").toString().toStdString();
    p.localPort = client->localPort();
    p.remoteAddress = addressText(client->peerAddress());
    p.remotePort = client->peerPort();
    return p;
}

void Links::onNewConnection() {
    while (QTcpSocket* c = server_->nextPendingConnection()) {
        serverClients_.push_back(c);
        // Kept for the lines that follow the connection's end.
        c->setProperty("veltoLocalAddress", QString::fromStdString(addressText(c->localAddress())));
        c->setReadBufferSize(kReadSlice);
        connect(c, &QTcpSocket::readyRead, this, Guarded([this, c] { readTcp(c); }));
        connect(c, &QTcpSocket::disconnected, this, Guarded([this, c] {
                    serverClients_.erase(std::remove(serverClients_.begin(), serverClients_.end(), c),
                                         serverClients_.end());
                    const PeerInfo p = serverLinePeer(c);
                    c->deleteLater();
                    NetConnected = false;
                    emit serverClientDisconnected(p);
                }));
        connect(c, &QTcpSocket::errorOccurred, this, Guarded([this, c](QAbstractSocket::SocketError e) {
                    if (e == QAbstractSocket::RemoteHostClosedError) return;  // reported as a disconnect
                    const PeerInfo p = serverLinePeer(c);
                    NetConnected = false;
                    emit serverClientError(p);
                }));
        NetConnected = true;
        emit serverClientConnected(serverPeer(c));
    }
}

void Links::onUdpReadable() {
    // Waiting datagrams are taken off the socket for at most kUdpTurnMs a
    // turn (peers that never pause would otherwise keep this loop going),
    // then handed on for at most as long: each datagram is a chunk of its
    // own for the window, and clicks and timers must get their turn. Every
    // turn reads at least one datagram: only a read re-arms the socket's
    // signal, which then comes again for what is left.
    QElapsedTimer turn;
    turn.start();
    while (udp_->hasPendingDatagrams()) {
        const qint64 size = std::max<qint64>(0, udp_->pendingDatagramSize());
        QByteArray datagram(static_cast<qsizetype>(size), '\0');
        const qint64 got = udp_->readDatagram(datagram.data(), size);
        if (got < 0) break;
        // Past the bound the newest are dropped, as the system drops them
        // when nobody reads.
        if (got > 0 && udpQueuedBytes_ + static_cast<size_t>(got) <= kMaxUdpQueue) {
            udpQueue_.emplace_back(datagram.constData(), static_cast<size_t>(got));
            udpQueuedBytes_ += static_cast<size_t>(got);
        }
        if (turn.elapsed() >= kUdpTurnMs) break;
    }
    deliverUdp();
}

void Links::deliverUdp() {
    udpDeliveryScheduled_ = false;
    QElapsedTimer turn;
    turn.start();
    while (!udpQueue_.empty()) {
        if (turn.elapsed() >= kUdpTurnMs) {
            if (!udpDeliveryScheduled_) {
                udpDeliveryScheduled_ = true;
                QTimer::singleShot(0, this, Guarded([this] { deliverUdp(); }));
            }
            return;
        }
        std::string datagram = std::move(udpQueue_.front());
        udpQueue_.pop_front();
        udpQueuedBytes_ -= datagram.size();
        deliver({RxRead{std::move(datagram), 0, false}});
    }
}
