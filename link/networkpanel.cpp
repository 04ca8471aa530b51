// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/networkpanel.h"

#include <QComboBox>
#include <QHostInfo>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>

#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "base/numtext.h"
#include "link/links.h"
#include "ui/keys.h"
#include "ui/storedvalue.h"

namespace {

// Decimal text for the ports in the status lines.
std::string num(int n) { return std::to_string(n); }

// A port text as the TCP server needs it: an integer, or a conversion error.
quint16 serverPort(const QString& text) {
    // The text is converted to GBK before parsing. "abc" throws "'abc' is not a valid integer
    // value", and "70000" throws "Port 70000 is out of range". 0 passes. The client and UDP paths
    // instead fall back to 8080 on bad text.
    int32_t v;
    if (!ParseInt32(QToGbk(text), v))
        throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
    if (v < 0 || v > 65535) throw std::runtime_error("Port " + std::to_string(v) + " is out of range");
    return static_cast<quint16>(v);
}
}  // namespace

// Wires the two buttons and every Links notification to one handler each. Each notification
// carries a PeerInfo, except udpInvalidHost, which reads its values back from links_.
NetworkPanel::NetworkPanel(const Controls& controls, Host& host, Links& links, KeptTexts& kept, QObject* parent)
    : QObject(parent), c_(controls), host_(host), links_(links), kept_(kept) {
    connect(c_.Connect, &QPushButton::clicked, this, Guarded([this] { ConnectClick(); }));
    connect(c_.disConnect, &QPushButton::clicked, this, Guarded([this] { disConnectClick(); }));
    Links* l = &links_;
    connect(l, &Links::clientConnected, this, Guarded([this](const PeerInfo& p) { ClientSocketConnect(p); }));
    connect(l, &Links::clientDisconnected, this, Guarded([this](const PeerInfo& p) { ClientSocketDisconnect(p); }));
    connect(l, &Links::clientError, this, Guarded([this](const PeerInfo& p) { ClientSocketError(p); }));
    connect(l, &Links::serverListening, this, Guarded([this](const PeerInfo& p) { ServerSocketListen(p); }));
    connect(l, &Links::serverClientConnected, this, Guarded([this](const PeerInfo& p) { ServerSocketClientConnect(p); }));
    connect(l, &Links::serverClientDisconnected, this,
            Guarded([this](const PeerInfo& p) { ServerSocketClientDisconnect(p); }));
    connect(l, &Links::serverClientError, this, Guarded([this](const PeerInfo& p) { ServerSocketClientError(p); }));
    connect(l, &Links::udpInvalidHost, this, Guarded([this] { NMUDPInvalidHost(); }));
    for (QWidget* edit : {c_.remoteIP, c_.remotePort, c_.localPort}) EnterClicksDefault(edit);
}

// Saves the three edit texts under their setting keys; restore reads them back.
void NetworkPanel::store(StoredValues& values) {
    values[SettingKey::RemoteAddress] = TextValue(kept_, c_.remoteIP);
    values[SettingKey::RemotePort] = TextValue(kept_, c_.remotePort);
    values[SettingKey::LocalPort] = TextValue(kept_, c_.localPort);
}

bool NetworkPanel::restore(const IniRecord& r) {
    // Only these three keys belong to the panel. Any other record returns false so the caller can
    // hand it elsewhere, and r.f2 holds the stored text.
    QLineEdit* edit = r.is(SettingKey::RemoteAddress) ? c_.remoteIP
                      : r.is(SettingKey::RemotePort)  ? c_.remotePort
                      : r.is(SettingKey::LocalPort)   ? c_.localPort
                                                      : nullptr;
    if (!edit) return false;
    SetTextValue(kept_, edit, r.f2);
    return true;
}

void NetworkPanel::setNetStatus(const std::string& english, const std::string& chinese) {
    // The language is chosen when the status is set, so switching language later does not redo an
    // existing status text.
    NetStatusText = IsEnglish ? english : chinese;
}

std::string NetworkPanel::localLine() const {
    const std::string rest = LocalHostName + ")IP=" + QToGbk(c_.localIP->currentText());
    return IsEnglish ? "Local(" + rest : G("本机(") + rest;
}

// Only the inputs used by the mode are enabled: the server uses only the local port, and the
// client only the remote address and port. UDP uses all three. The host name is cut to 64 GBK
// bytes. The status starts with entry followed by the local line, and the panel connects at once
// when the host asks for it.
void NetworkPanel::prepareNetworkLink(const std::string& entry) {
    c_.Connect->setEnabled(true);
    const bool server = links_.mode() == Links::TcpServer;
    c_.Connect->setText(server ? (IsEnglish ? QStringLiteral("listen") : QString::fromUtf8("侦听"))
                            : (IsEnglish ? QStringLiteral("Connect") : QString::fromUtf8("连接")));
    c_.remoteIP->setEnabled(!server);
    c_.remotePort->setEnabled(!server);
    c_.localPort->setEnabled(links_.mode() != Links::TcpClient);
    LocalHostName = QToGbk(QHostInfo::localHostName()).substr(0, 64);
    c_.localIP->setToolTip(GbkToQ(LocalHostName));
    // This machine's addresses without a name lookup: IPv4 first.
    QStringList v4, v6;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        // Scoped IPv6 addresses such as link-local ones are left out, and IPv4 addresses are
        // listed before IPv6 ones.
        if (a.protocol() == QAbstractSocket::IPv4Protocol) v4 << a.toString();
        else if (a.scopeId().isEmpty()) v6 << a.toString();
    }
    c_.localIP->clear();
    c_.localIP->addItems(v4 + v6);
    // Index 0 selects the first IPv4 address whenever one exists.
    if (c_.localIP->count() > 0) c_.localIP->setCurrentIndex(0);
    NetStatusText = entry + (IsEnglish ? " Local(" : G(" 本机(")) + LocalHostName + ")IP=" + QToGbk(c_.localIP->currentText());
    if (host_.connectAtOnce()) ConnectClick();
}

void NetworkPanel::ConnectClick() {
    // Any running network link is stopped first, so clicking again restarts it rather than adding
    // a second one. In Serial mode this does nothing, and the default case does nothing either.
    disConnectClick();
    switch (links_.mode()) {
        case Links::TcpClient:
            // This is only the interim status: the clientConnected or clientError handler replaces
            // it. An unparsable port becomes 8080.
            NetStatusText = localLine();
            links_.startClient(QToGbk(c_.remoteIP->text()), ParseInt32Def(QToGbk(c_.remotePort->text()), 8080));
            break;
        case Links::TcpServer:
            // By this point the earlier link has already been stopped, so a thrown error leaves no
            // network link running.
            links_.startServer(serverPort(c_.localPort->text()));  // a failure reaches the standard error box
            break;
        // UDP has no connect event, so its status is set and Connect is disabled right after
        // starting. Bad port texts become 8080.
        case Links::Udp: {
            const int32_t local = ParseInt32Def(QToGbk(c_.localPort->text()), 8080);
            const int32_t remote = ParseInt32Def(QToGbk(c_.remotePort->text()), 8080);
            const std::string host = QToGbk(c_.remoteIP->text());
            links_.startUdp(local, host, remote);
            const std::string ip = QToGbk(c_.localIP->currentText());
            setNetStatus(G("UDP【●Start】Local(") + LocalHostName + ")IP" + ip + ":" + num(local) + "<->RemoteIP" +
                             host + ":" + num(remote),
                         G("UDP【●已开始】本地(") + LocalHostName + ")IP" + ip + ":" + num(local) + G("<->远程IP") +
                             host + ":" + num(remote));
            c_.Connect->setEnabled(false);
            break;
        }
        default:
            break;
    }
}

void NetworkPanel::disConnectClick() {
    // Serial links are handled elsewhere and are left untouched here.
    if (links_.mode() == Links::Serial) return;
    links_.stopNetwork();
    NetStatusText = localLine();
    c_.Connect->setEnabled(true);
}

namespace {
// "???" stands for the local port, which is gone with the connection.
std::string clientTail(const PeerInfo& p, const char* arrow) {
    return p.localAddress + ":???" + G(arrow) + p.remoteAddress + ":" + num(p.remotePort);
}
}  // namespace

void NetworkPanel::ClientSocketConnect(const PeerInfo& p) {
    const std::string rest = p.localAddress + ":" + num(p.localPort);
    const std::string remote = p.remoteAddress + ":" + num(p.remotePort);
    setNetStatus(G("TCPclient【●Connected】LocalIP=") + rest + "->RemoteIP=" + remote,
                 G("TCPclient【●已连接】本地IP=") + rest + G("->远程IP=") + remote);
    // Connect stays disabled while connected, and the host enables the send buttons.
    c_.Connect->setEnabled(false);
    host_.setSendButtons(true);
}

void NetworkPanel::ClientSocketDisconnect(const PeerInfo& p) {
    setNetStatus(G("TCPclient〖Disconnct〗-本地IP=") + clientTail(p, "->RemoteIP="),
                 G("TCPclient〖已断开〗-本地IP=") + clientTail(p, "->远程IP="));
    // Connect is enabled again so the user can retry. The send buttons are not changed here.
    c_.Connect->setEnabled(true);
}

void NetworkPanel::ClientSocketError(const PeerInfo& p) {
    setNetStatus(G("TCPclient〖Error〗-本地IP=") + clientTail(p, "->RemoteIP="),
                 G("TCPclient〖服务器错误〗-本地IP=") + clientTail(p, "->远程IP="));
    // As with a disconnect, only Connect is re-enabled, so another attempt can be made.
    c_.Connect->setEnabled(true);
}

void NetworkPanel::ServerSocketListen(const PeerInfo& l) {
    const std::string local = l.localAddress + ":" + num(l.localPort);
    const std::string suffix = G(" (本机所有IP都在侦听,连通后才能显示本地IP)");
    setNetStatus(G("TCPserver〖Listen〗LocalIP=") + local + suffix, G("TCPserver〖侦听中〗本地IP=") + local + suffix);
    // Connect stays disabled while listening. The shown address is whatever the listener reports.
    c_.Connect->setEnabled(false);
}

void NetworkPanel::ServerSocketClientConnect(const PeerInfo& p) {
    const std::string local = p.localAddress + ":" + num(p.localPort);
    const std::string remote = p.remoteAddress + ":" + num(p.remotePort);
    setNetStatus(G("TCPserver【●Connected】LocalIP=") + local + "<-RemoteIP=" + remote,
                 G("TCPserver【●已连接】本地IP=") + local + G("<-远程IP=") + remote);
    // Connect is not touched: it has stayed disabled since listening began.
    host_.setSendButtons(true);
}

void NetworkPanel::ServerSocketClientDisconnect(const PeerInfo& p) {
    const std::string local = p.localAddress + ":" + num(p.localPort);
    // Connect is not re-enabled here, which matches a server that keeps listening for further
    // clients.
    setNetStatus(G("TCPserver〖Disconnet〗LocalIP=") + local, G("TCPserver〖已断开〗本地IP=") + local);
}

void NetworkPanel::ServerSocketClientError(const PeerInfo& p) {
    const std::string local = p.localAddress + ":" + num(p.localPort);
    setNetStatus(G("TCPserver〖Error〗LocalIP=") + local, G("TCPserver〖连接错误〗本地IP=") + local);
    // Unlike a client disconnect, an error re-enables Connect so listening can be started again.
    c_.Connect->setEnabled(true);
}

void NetworkPanel::NMUDPInvalidHost() {
    // The port and host come from links_ rather than from the edits, so the status shows what was
    // actually started even if the edits have changed since.
    const std::string rest = QToGbk(c_.localIP->currentText()) + ":" + num(links_.udpLocalPort());
    const std::string remote = links_.udpRemoteHost() + ":" + num(links_.udpRemotePort());
    setNetStatus(G("UDP〖RemoteIPError〗-本地IP=") + rest + "->RemoteIP=" + remote,
                 G("UDP〖远程IP错误〗-本地IP=") + rest + G("->远程IP=") + remote);
    c_.Connect->setEnabled(true);
}
