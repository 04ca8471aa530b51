// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The news page's HTTP client: one GET at a time, directly or through an
// HTTP proxy (CONNECT for https), holding at most kMaxBytes of the answer,
// headers included, whatever the server or proxy sends.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QSslSocket;

class NewsClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxBytes = 64 * 1024;
    explicit NewsClient(QObject* parent = nullptr);
    ~NewsClient() override;

    void setProxy(const QString& host, quint16 port);
    void clearProxy();
    // Starts fetching url (http or https); the whole exchange may last
    // transferMs. Ends what ran before.
    void get(const QUrl& url, int transferMs);
    // Ends the fetch and its connection; finished(false) follows.
    void abort();
    bool running() const { return stage_ != Stage::Idle; }
    // The answer's status line and headers are in.
    bool answered() const { return answered_; }

signals:
    // ok: a complete answer with status 200; body is its body.
    void finished(bool ok, const QByteArray& body);

private:
    enum class Stage { Idle, Tunnel, Request };
    void onConnected();
    void onEncrypted();
    void onReadable();
    void onClosed();
    void sendRequest();
    void end(bool ok, const QByteArray& body);

    QSslSocket* socket_ = nullptr;
    QTimer transfer_;
    QUrl url_;
    QString proxyHost_;
    quint16 proxyPort_ = 0;
    bool https_ = false;
    Stage stage_ = Stage::Idle;
    bool answered_ = false;
    std::string received_;
};
