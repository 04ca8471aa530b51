// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The network panel: remote and local addresses and ports, "连接" (or
// "侦听") and "断开", and the network link's line on the status bar.
#include <QObject>
#include <string>

#include "base/stored.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class KeptTexts;
class Links;
struct PeerInfo;

class NetworkPanel : public QObject, public StoredPart {
    Q_OBJECT
public:
    struct Controls {
        QPushButton* Connect;     // "连接", or "侦听" for the TCP server
        QPushButton* disConnect;  // "断开"
        QLineEdit* remoteIP;      // "远程": the remote address
        QLineEdit* remotePort;    // the remote port
        QLineEdit* localPort;     // the local port
        QComboBox* localIP;       // "本地": this machine's addresses
    };
    // What the panel asks of the rest of the window.
    class Host {
    public:
        virtual ~Host() = default;
        // "发送" and "发送文件" follow the link.
        virtual void setSendButtons(bool on) = 0;
        // Connect as soon as a network link is chosen.
        virtual bool connectAtOnce() const = 0;
    };
    NetworkPanel(const Controls& controls, Host& host, Links& links, KeptTexts& kept, QObject* parent = nullptr);

    // A network link was chosen (entry: its text in the list of links).
    void prepareNetworkLink(const std::string& entry);
    void ConnectClick();
    void disConnectClick();
    void ClientSocketConnect(const PeerInfo& peer);
    void ClientSocketDisconnect(const PeerInfo& peer);
    void ClientSocketError(const PeerInfo& peer);
    void ServerSocketListen(const PeerInfo& local);
    void ServerSocketClientConnect(const PeerInfo& peer);
    void ServerSocketClientDisconnect(const PeerInfo& peer);
    void ServerSocketClientError(const PeerInfo& peer);
    void NMUDPInvalidHost();

    // StoredPart: the remote address and port, the local port.
    void store(StoredValues& values) override;
    bool restore(const IniRecord& record) override;

    // The network link's line on the status bar.
    const std::string& netStatusText() const { return NetStatusText; }

private:
    std::string NetStatusText;
    // This machine's host name, read when a network link is chosen.
    std::string LocalHostName;
    // Sets NetStatusText from pieces: the English or the Chinese ones.
    void setNetStatus(const std::string& english, const std::string& chinese);
    std::string localLine() const;

    Controls c_;
    Host& host_;
    Links& links_;
    KeptTexts& kept_;
};
