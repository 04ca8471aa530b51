// The network links: TCP client, TCP server and UDP endpoint.
#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkInterface>

#include "app/commainform.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "app/numtext.h"

namespace {
std::string address(const QHostAddress& a) {
    QHostAddress v = a;
    bool ok = false;
    const quint32 v4 = v.toIPv4Address(&ok);  // ::ffff:a.b.c.d reads as a.b.c.d
    if (ok) v = QHostAddress(v4);
    return v.isNull() ? std::string() : v.toString().toStdString();
}
std::string num(int n) { return std::to_string(n); }

// A port text as the TCP server needs it: an integer, or a conversion error.
quint16 serverPort(const QString& text) {
    int32_t v;
    if (!ParseInt32(QToGbk(text), v))
        throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
    if (v < 0 || v > 65535) throw std::runtime_error("Port " + std::to_string(v) + " is out of range");
    return static_cast<quint16>(v);
}
}  // namespace

void TForm1::setNetStatus(const std::string& english, const std::string& chinese) {
    NetStatusText = IsEnglish ? english : chinese;
}

std::string TForm1::localLine() const {
    const std::string rest = LocalHostName + ")IP=" + QToGbk(localIP->currentText());
    return IsEnglish ? "Local(" + rest : G("本机(") + rest;
}

void TForm1::closeTcpSockets() {
    ServerSocket->close();
    const std::vector<QTcpSocket*> clients = ServerClients;
    ServerClients.clear();
    for (QTcpSocket* c : clients) {
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
    ClientSocket->abort();
}

void TForm1::prepareNetworkLink() {
    const bool server = LinkMode == 2;
    Connect->setText(server ? (IsEnglish ? QStringLiteral("listen") : QString::fromUtf8("侦听"))
                            : (IsEnglish ? QStringLiteral("Connect") : QString::fromUtf8("连接")));
    remoteIP->setEnabled(!server);
    remotePort->setEnabled(!server);
    localPort->setEnabled(LinkMode != 1);
    LocalHostName = QToGbk(QHostInfo::localHostName()).substr(0, 64);
    localIP->setToolTip(GbkToQ(LocalHostName));
    // This machine's addresses without a name lookup: IPv4 first.
    QStringList v4, v6;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) v4 << a.toString();
        else if (a.scopeId().isEmpty()) v6 << a.toString();
    }
    localIP->clear();
    localIP->addItems(v4 + v6);
    if (localIP->count() > 0) localIP->setCurrentIndex(0);
    const std::string entry = QToGbk(ComComboBox1->currentText());
    NetStatusText = entry + (IsEnglish ? " Local(" : G(" 本机(")) + LocalHostName + ")IP=" + QToGbk(localIP->currentText());
    if (Open_immediately->isChecked()) ConnectClick();
}

void TForm1::ConnectClick() {
    disConnectClick();
    switch (LinkMode) {
        case 1: {
            NetStatusText = localLine();
            clientHost_ = QToGbk(remoteIP->text());
            clientPort_ = ParseInt32Def(QToGbk(remotePort->text()), 8080);
            if (clientPort_ < 0 || clientPort_ > 65535) {
                ClientSocketError(QAbstractSocket::HostNotFoundError);  // no such port to reach
                return;
            }
            clientLocalAddress_.clear();
            ClientSocket->connectToHost(GbkToQ(clientHost_), static_cast<quint16>(clientPort_));
            break;
        }
        case 2: {
            const quint16 port = serverPort(localPort->text());
            if (!ServerSocket->listen(QHostAddress::AnyIPv4, port))
                throw std::runtime_error(ServerSocket->errorString().toStdString());  // the standard error box
            ServerSocketListen();
            break;
        }
        case 3: {
            const int32_t local = ParseInt32Def(QToGbk(localPort->text()), 8080);
            const int32_t remote = ParseInt32Def(QToGbk(remotePort->text()), 8080);
            NMUDP->close();
            if (local < 0 || local > 65535 ||
                !NMUDP->bind(QHostAddress::AnyIPv4, static_cast<quint16>(local), QUdpSocket::DefaultForPlatform))
                throw std::runtime_error("UDP port " + std::to_string(local) + ": " + NMUDP->errorString().toStdString());
            UdpLocalPort = static_cast<quint16>(local);
            UdpRemotePort = static_cast<quint16>(remote);
            UdpRemoteHost = QToGbk(remoteIP->text());
            const std::string ip = QToGbk(localIP->currentText());
            setNetStatus(G("UDP【●Start】Local(") + LocalHostName + ")IP" + ip + ":" + num(local) + "<->RemoteIP" +
                             UdpRemoteHost + ":" + num(remote),
                         G("UDP【●已开始】本地(") + LocalHostName + ")IP" + ip + ":" + num(local) + G("<->远程IP") +
                             UdpRemoteHost + ":" + num(remote));
            NetConnected = true;
            Connect->setEnabled(false);
            break;
        }
        default:
            break;
    }
}

void TForm1::disConnectClick() {
    if (LinkMode == 0) return;
    closeTcpSockets();
    NetStatusText = localLine();
    NetConnected = false;
    Connect->setEnabled(true);
}

void TForm1::ClientSocketConnect() {
    clientLocalAddress_ = address(ClientSocket->localAddress());
    const std::string rest = clientLocalAddress_ + ":" + num(ClientSocket->localPort());
    const std::string remote = clientHost_ + ":" + num(clientPort_);
    setNetStatus(G("TCPclient【●Connected】LocalIP=") + rest + "->RemoteIP=" + remote,
                 G("TCPclient【●已连接】本地IP=") + rest + G("->远程IP=") + remote);
    NetConnected = true;
    Connect->setEnabled(false);
    Button4->setEnabled(true);
    Button_Send->setEnabled(true);
}

void TForm1::ClientSocketDisconnect() {
    const std::string remote = clientHost_ + ":" + num(clientPort_);
    setNetStatus(G("TCPclient〖Disconnct〗-本地IP=") + clientLocalAddress_ + ":???->RemoteIP=" + remote,
                 G("TCPclient〖已断开〗-本地IP=") + clientLocalAddress_ + ":???" + G("->远程IP=") + remote);
    NetConnected = false;
    Connect->setEnabled(true);
}

void TForm1::ClientSocketError(QAbstractSocket::SocketError error) {
    // The peer closing is a disconnect, reported by its own event.
    if (error == QAbstractSocket::RemoteHostClosedError) return;
    const std::string remote = clientHost_ + ":" + num(clientPort_);
    setNetStatus(G("TCPclient〖Error〗-本地IP=") + clientLocalAddress_ + ":???->RemoteIP=" + remote,
                 G("TCPclient〖服务器错误〗-本地IP=") + clientLocalAddress_ + ":???" + G("->远程IP=") + remote);
    NetConnected = false;
    Connect->setEnabled(true);
}

void TForm1::ClientSocketRead() {
    const qint64 n = ClientSocket->bytesAvailable();
    const QByteArray data = ClientSocket->readAll();
    displayCOMdata(std::string(data.constData(), static_cast<size_t>(data.size())), static_cast<int>(n));
}

void TForm1::ServerSocketListen() {
    const std::string local = address(ServerSocket->serverAddress()) + ":" + num(ServerSocket->serverPort());
    const std::string suffix = G(" (本机所有IP都在侦听,连通后才能显示本地IP)");
    setNetStatus(G("TCPserver〖Listen〗LocalIP=") + local + suffix, G("TCPserver〖侦听中〗本地IP=") + local + suffix);
    Connect->setEnabled(false);
}

void TForm1::ServerSocketClientConnect(QTcpSocket* client) {
    const std::string localAddr = address(client->localAddress());
    client->setProperty("veltoLocalAddress", QString::fromStdString(localAddr));
    const std::string local = localAddr + ":" + num(client->localPort());
    const std::string remote = address(client->peerAddress()) + ":" + num(client->peerPort());
    setNetStatus(G("TCPserver【●Connected】LocalIP=") + local + "<-RemoteIP=" + remote,
                 G("TCPserver【●已连接】本地IP=") + local + G("<-远程IP=") + remote);
    NetConnected = true;
    Button4->setEnabled(true);
    Button_Send->setEnabled(true);
}

void TForm1::ServerSocketClientDisconnect(QTcpSocket* client) {
    ServerClients.erase(std::remove(ServerClients.begin(), ServerClients.end(), client), ServerClients.end());
    const std::string local =
        client->property("veltoLocalAddress").toString().toStdString() + ":" + num(ServerSocket->serverPort());
    client->deleteLater();
    setNetStatus(G("TCPserver〖Disconnet〗LocalIP=") + local, G("TCPserver〖已断开〗本地IP=") + local);
    NetConnected = false;
}

void TForm1::ServerSocketClientError(QTcpSocket* client, QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // reported as a disconnect
    const std::string local =
        client->property("veltoLocalAddress").toString().toStdString() + ":" + num(ServerSocket->serverPort());
    setNetStatus(G("TCPserver〖Error〗LocalIP=") + local, G("TCPserver〖连接错误〗本地IP=") + local);
    NetConnected = false;
    Connect->setEnabled(true);
}

void TForm1::ServerSocketClientRead(QTcpSocket* client) {
    const qint64 n = client->bytesAvailable();
    const QByteArray data = client->readAll();
    displayCOMdata(std::string(data.constData(), static_cast<size_t>(data.size())), static_cast<int>(n));
}

void TForm1::NMUDPDataReceived(const std::string& data, int numberBytes) {
    if (numberBytes > 0) displayCOMdata(data, numberBytes);
}

void TForm1::NMUDPInvalidHost() {
    const std::string rest = QToGbk(localIP->currentText()) + ":" + num(UdpLocalPort);
    const std::string remote = UdpRemoteHost + ":" + num(UdpRemotePort);
    setNetStatus(G("UDP〖RemoteIPError〗-本地IP=") + rest + "->RemoteIP=" + remote,
                 G("UDP〖远程IP错误〗-本地IP=") + rest + G("->远程IP=") + remote);
    NetConnected = false;
    Connect->setEnabled(true);
}
