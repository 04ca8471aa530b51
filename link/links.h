// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one link the window talks through: the serial port, a TCP client, a
// TCP server with the clients it accepted, or a UDP endpoint.
//
// Every sender writes through write(); every link's received bytes come out
// of received(), in arrival order. The sockets report their state through
// the signals below, which the window turns into its status lines. LinkMode
// and NetConnected live here.
//
// A long run (the flash programmer) may hold the link: while a LinkHold
// lives, the window leaves the serial port alone (no reopen on device
// arrival, no link switch) and catches up when released() is emitted.
#include <QHostAddress>
#include <QObject>

#include "link/linkmode.h"
#include "link/rxread.h"
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class QHostInfo;
class QEventLoop;
class SerialComponent;

// A write that could not be done; what() says why.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write that waited for the link was ended by a stop request.
class LinkWriteStopped : public LinkError {
public:
    using LinkError::LinkError;
};

// The link was closed or switched by the user while a write waited for it:
// nothing to repair and nothing to report.
class LinkClosedDuringWrite : public LinkError {
public:
    using LinkError::LinkError;
};

// The two ends of a network connection, as the status lines show them.
struct PeerInfo {
    std::string localAddress;
    int localPort = 0;
    std::string remoteAddress;
    int remotePort = 0;
};

class Links : public QObject {
    Q_OBJECT
public:
    using Mode = LinkType;
    static constexpr Mode Serial = LinkType::Serial, TcpClient = LinkType::TcpClient,
                          TcpServer = LinkType::TcpServer, Udp = LinkType::Udp;
    // Bytes a TCP socket may hold unsent; a write beyond fails, so that a
    // peer that does not read cannot fill the memory.
    static constexpr qint64 kMaxTcpBacklog = 4 << 20;
    // Bytes read from a socket per event: a flood is read in slices, and
    // clicks and timers get their turn between them (TCP's own flow control
    // holds the rest back at the sender).
    static constexpr qint64 kReadSlice = 256 << 10;
    static constexpr int kUdpTurnMs = 10;  // datagrams are handed on for at most this long a turn
    static constexpr size_t kMaxUdpQueue = 4 << 20;  // datagrams read but not yet handed on
    // serial: the serial component, owned by the caller.
    explicit Links(SerialComponent* serial, QObject* parent = nullptr);
    ~Links() override;

    SerialComponent* serial() const { return serial_; }
    // Reads that did not come from a link (a replay), handed on as received
    // ones: every receiver sees them as it sees the link's.
    void inject(const RxReads& reads) { deliver(reads); }
    // The serial port's name ("COM3"), whether or not it is chosen.
    std::string serialPortName() const;
    // The serial port is open, whether or not it is the chosen link.
    bool serialOpen() const;
    Mode mode() const;
    // Chooses the link: closes the TCP sockets and clears NetConnected;
    // choosing a network link also closes the serial port.
    void setMode(Mode mode);
    // The serial port is open (serial mode) or the network link can send.
    bool isUp() const;
    // Received bytes the serial reader holds that no one has been given yet.
    bool readsWaiting() const;
    // The network link can send: set when the TCP client has connected, the
    // TCP server has accepted a client, or UDP has started.
    bool netConnected() const { return NetConnected; }
    // Writes every byte to the chosen link or throws LinkError/SerialError.
    // TCP hands the bytes to the socket (its errors come as events); UDP
    // sends one datagram. A device or socket that takes no more makes the
    // write wait on the event loop (the window answers meanwhile) until it
    // takes the rest, requestStop() is called, or a bound passes: the
    // serial time-out, or a TCP peer that takes nothing for tcpStallMs().
    // A write asked for meanwhile goes out after it, in order.
    void write(const std::string& bytes);
    // A write is under way (waiting for the link); timers skip their turn.
    bool busy() const { return writing_; }
    // The stop request (StopFlag): asks a long run (file sending, the
    // programmer) to end. Set by Stop, a failure, a link switch or closing
    // the window; a run clears it when it starts and once it has acted on it.
    void requestStop() { StopFlag = true; }
    // The user's Stop: the request, and a write that waits for the link ends
    // too (it fails as a time-out would).
    void stopNow();
    bool stopRequested() const { return StopFlag; }
    void clearStop() { StopFlag = false; }
    // The one place that lets the event loop run while something is under
    // way (a write that waits, the pauses and waits of a long run): the
    // window answers and received data arrives meanwhile.
    // turn(): handles what is waiting, without waiting.
    void turn();
    // Waits at most ms: ends early when bytes arrive, the serial port
    // closes, or stopNow() is called (then false).
    bool waitForEvents(int ms);
    // Waits ms on a precise timer; ends early on stopNow() (then false).
    bool pause(int ms);
    int tcpStallMs() const { return tcpStallMs_; }
    void setTcpStallMs(int ms) { tcpStallMs_ = ms; }
    static constexpr int kTcpStallMs = 10000;
    // Writes asked for while one waits, held until it is done.
    static constexpr size_t kMaxPendingWrites = 64 << 20;

    // Opens the serial port, then drives DTR and RTS; throws SerialError
    // (the port is then closed).
    void openSerial(bool dtr, bool rts);

    // Network links. Each start replaces what ran before.
    void startClient(const std::string& host, int port);
    // Throws LinkError with the system's reason when the port cannot be bound.
    void startServer(quint16 port);
    // A remote host name is looked up in the background; NetConnected is
    // set at once for an address, when the answer comes for a name.
    void startUdp(int localPort, const std::string& remoteHost, int remotePort);
    // Closes both TCP sockets and clears NetConnected; UDP stays bound.
    void stopNetwork();

    size_t serverClientCount() const { return serverClients_.size(); }
    quint16 serverPort() const;
    bool isListening() const;
    // The TCP client's last target.
    const std::string& clientHost() const { return clientHost_; }
    int clientPort() const { return clientPort_; }
    int udpLocalPort() const { return udpLocalPort_; }
    int udpRemotePort() const { return udpRemotePort_; }
    const std::string& udpRemoteHost() const { return udpRemoteHost_; }

    bool held() const { return holds_ > 0; }
    void hold() {
        if (holds_++ == 0) emit holdBegan();
    }
    void release();

signals:
    // Received bytes, a batch of reads at a time, in order: what has come
    // since the window last took (the serial port's reads are stamped
    // where they were read). Then each read alone by received().
    void receivedReads(const RxReads& reads);
    void received(const std::string& bytes);
    // Bytes every sender wrote, as they went to the link, in order.
    void wrote(const std::string& bytes);
    void clientConnected(const PeerInfo& peer);
    void clientDisconnected(const PeerInfo& peer);
    void clientError(const PeerInfo& peer);
    void serverListening(const PeerInfo& local);
    void serverClientConnected(const PeerInfo& peer);
    void serverClientDisconnected(const PeerInfo& peer);
    void serverClientError(const PeerInfo& peer);
    // The UDP remote host has no address: the send that needed it fails.
    void udpInvalidHost();
    // A long run took the link (the first hold).
    void holdBegan();
    // The last hold ended.
    void released();
    // A UDP host name lookup answered; current is false for the answer of a
    // lookup the link no longer waits for (ignored).
    void udpLookupAnswered(bool current);

private:
    void deliver(const RxReads& reads);
    void closeTcp();
    void cancelUdpLookup();
    void onSerialData(int count);
    void onClientConnected();
    void onClientGone();
    void onClientError(int error);
    void onNewConnection();
    void onUdpReadable();
    void deliverUdp();
    // Reads one slice from a TCP socket; schedules the next if more waits.
    void readTcp(QTcpSocket* socket);
    void writeNow(const std::string& bytes);
    void writeTcp(QTcpSocket* socket, const std::string& bytes);
    // The one place that waits on the event loop: until arm's signals quit
    // the loop, ms pass, or a stop is asked for (then false).
    bool waitTurn(int ms, const std::function<void(QEventLoop&)>& arm);
    void onUdpLookup(const QHostInfo& info);
    PeerInfo clientPeer() const;
    PeerInfo serverPeer(QTcpSocket* client) const;
    PeerInfo serverLinePeer(QTcpSocket* client) const;
    void sendDatagram(const std::string& bytes);

    SerialComponent* serial_;
    QTcpSocket* client_;
    QTcpServer* server_;
    QUdpSocket* udp_;
    std::vector<QTcpSocket*> serverClients_;  // frames go to the first
    static constexpr int kAcceptPauseMs = 500;  // no accepting after a failed accept
    std::string clientHost_;
    int clientPort_ = 0;
    std::string clientLocalAddress_;  // of the last connection
    int udpLocalPort_ = 0;
    int udpRemotePort_ = 0;
    std::string udpRemoteHost_;
    QHostAddress udpAddress_;  // resolved remote host; null until known
    enum class Lookup { None, Pending, Failed } udpLookup_ = Lookup::None;
    int udpLookupGeneration_ = 0;  // answers of older lookups are ignored
    std::deque<std::string> udpQueue_;
    size_t udpQueuedBytes_ = 0;
    bool udpDeliveryScheduled_ = false;
    Mode LinkMode = Mode::Serial;
    bool NetConnected = false;
    bool StopFlag = false;
    int holds_ = 0;
    bool delivering_ = false;  // received reads are being handed on
    bool serialTurnQueued_ = false;  // the serial port's rest waits for the next turn
    bool writing_ = false;
    std::deque<std::string> pendingWrites_;
    size_t pendingBytes_ = 0;
    unsigned stops_ = 0;
    QEventLoop* waitLoop_ = nullptr;
    int tcpStallMs_ = kTcpStallMs;
};

// Holds the link for its lifetime.
class LinkHold {
public:
    explicit LinkHold(Links& links) : links_(links) { links_.hold(); }
    ~LinkHold() { links_.release(); }
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;

private:
    Links& links_;
};
