// SPDX-License-Identifier: GPL-3.0-or-later
// The network links over real sockets on 127.0.0.1; the tests are the peers.
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
#include <QTimer>
#include <thread>
#include <atomic>

#include "base/errorbox.h"
#include "tests/formfixture.h"
#include "tests/support/stopwhilewaiting.h"
#include "tests/support/find.h"

namespace {
// A port nobody listens on right now.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}
bool until(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }

struct Net : FormFixture {
    bool withStartUpStep() const override { return false; }
    void SetUp() override {
        FormFixture::SetUp();
        Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
        form->serialPanel().Label23Click();
    }
    // Chooses the TCP client and starts it towards 127.0.0.1:port.
    void startClient(quint16 port) {
        Find<QAction>(*form, "TCPClient1")->trigger();
        Find<QLineEdit>(*form, "remoteIP")->setText("127.0.0.1");
        Find<QLineEdit>(*form, "remotePort")->setText(QString::number(port));
        Find<QPushButton>(*form, "Connect")->click();
    }
    // The TCP client connected to `peer`; the peer's end of the connection.
    QTcpSocket* connectTo(QTcpServer& peer) {
        if (!peer.listen(QHostAddress::LocalHost, 0)) return nullptr;
        startClient(peer.serverPort());
        if (!until([&] { return form->links().netConnected() && peer.hasPendingConnections(); })) return nullptr;
        return peer.nextPendingConnection();
    }
    // Chooses UDP towards host:remote from the local port, not started yet.
    void chooseUdp(const QString& host, quint16 remote, quint16 local) {
        Find<QAction>(*form, "UDP1")->trigger();
        Find<QLineEdit>(*form, "remoteIP")->setText(host);
        Find<QLineEdit>(*form, "remotePort")->setText(QString::number(remote));
        Find<QLineEdit>(*form, "localPort")->setText(QString::number(local));
    }
    void sendText(const std::string& text) {
        Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
        form->sendPanel().setSendBoxText(text);
        form->sendPanel().Button_SendClick();
    }
};
}  // namespace

TEST_F(Net, TcpClientConnectsSendsAndReceives) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    startClient(peer.serverPort());
    ASSERT_TRUE(until([&] { return form->links().netConnected(); }));
    EXPECT_FALSE(Find<QPushButton>(*form, "Connect")->isEnabled());
    const std::string port = std::to_string(peer.serverPort());
    EXPECT_TRUE(form->networkPanel().netStatusText().rfind(G("TCPclient【●已连接】本地IP=127.0.0.1:"), 0) == 0) << form->networkPanel().netStatusText();
    EXPECT_EQ(form->networkPanel().netStatusText().substr(form->networkPanel().netStatusText().size() - (G("->远程IP=127.0.0.1:") + port).size()),
              G("->远程IP=127.0.0.1:") + port);

    ASSERT_TRUE(peer.hasPendingConnections() || peer.waitForNewConnection(2000));
    QTcpSocket* far = peer.nextPendingConnection();
    sendText("hi\\0!");
    ASSERT_TRUE(until([&] { return far->bytesAvailable() >= 4; }));
    EXPECT_EQ(far->readAll(), QByteArray("hi\0!", 4));
    EXPECT_EQ(form->sender().sentCount(), 4);

    far->write(QByteArray("\x00\x01" "abc", 5));
    ASSERT_TRUE(until([&] { return form->receiveLog().count() >= 5; }));
    EXPECT_EQ(form->receiveLog().rawLog(), std::string("\x00\x01" "abc", 5));

    far->close();
    ASSERT_TRUE(until([&] { return !form->links().netConnected(); }));
    EXPECT_TRUE(form->networkPanel().netStatusText().rfind(G("TCPclient〖已断开〗-本地IP=127.0.0.1:??\?->远程IP=127.0.0.1:"), 0) == 0)
        << form->networkPanel().netStatusText();
    EXPECT_TRUE(Find<QPushButton>(*form, "Connect")->isEnabled());
}

TEST_F(Net, RefusedConnectEndsInTheErrorLineWithoutABox) {
    IsEnglish = true;
    startClient(freePort());
    ASSERT_TRUE(until([&] { return form->networkPanel().netStatusText().rfind("TCPclient", 0) == 0; }));
    EXPECT_TRUE(form->networkPanel().netStatusText().rfind(G("TCPclient〖Error〗-本地IP=:??\?->RemoteIP=127.0.0.1:"), 0) == 0) << form->networkPanel().netStatusText();
    EXPECT_FALSE(form->links().netConnected());
    EXPECT_TRUE(Find<QPushButton>(*form, "Connect")->isEnabled());
    EXPECT_TRUE(fake.dialogs.messages.empty());
    // Sending while down does nothing.
    sendText("x");
    EXPECT_EQ(form->sender().sentCount(), 0);
}

TEST_F(Net, TcpServerServesTheFirstClient) {
    Find<QAction>(*form, "TCPServer1")->trigger();
    const quint16 port = freePort();
    Find<QLineEdit>(*form, "localPort")->setText(QString::number(port));
    Find<QPushButton>(*form, "Connect")->click();
    EXPECT_FALSE(Find<QPushButton>(*form, "Connect")->isEnabled());
    const std::string suffix = G(" (本机所有IP都在侦听,连通后才能显示本地IP)");
    EXPECT_EQ(form->networkPanel().netStatusText(), G("TCPserver〖侦听中〗本地IP=0.0.0.0:") + std::to_string(port) + suffix);
    EXPECT_FALSE(form->links().netConnected());

    QTcpSocket first, second, third, fourth;
    // Everything the second client ever gets: nothing may be sent to it.
    QByteArray toSecond;
    QObject::connect(&second, &QTcpSocket::readyRead, [&] { toSecond += second.readAll(); });
    first.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(until([&] { return form->links().netConnected() && form->links().serverClientCount() == 1; }));
    EXPECT_TRUE(form->networkPanel().netStatusText().rfind(G("TCPserver【●已连接】本地IP=127.0.0.1:") + std::to_string(port) + G("<-远程IP=127.0.0.1:"), 0) == 0)
        << form->networkPanel().netStatusText();
    second.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(until([&] { return form->links().serverClientCount() == 2; }));

    sendText("to-first");
    ASSERT_TRUE(until([&] { return first.bytesAvailable() >= 8; }));
    EXPECT_EQ(first.readAll(), "to-first");

    // Bytes from every client are shown.
    first.write("A");
    ASSERT_TRUE(until([&] { return form->receiveLog().count() >= 1; }));
    second.write("B");
    ASSERT_TRUE(until([&] { return form->receiveLog().count() >= 2; }));
    EXPECT_EQ(form->receiveLog().rawLog(), "AB");

    // Any client leaving clears NetConnected although the others stay.
    third.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(until([&] { return form->links().serverClientCount() == 3; }));
    third.disconnectFromHost();
    ASSERT_TRUE(until([&] { return !form->links().netConnected(); }));
    EXPECT_EQ(form->networkPanel().netStatusText(), G("TCPserver〖已断开〗本地IP=127.0.0.1:") + std::to_string(port));
    EXPECT_EQ(form->links().serverClientCount(), 2u);
    EXPECT_FALSE(Find<QPushButton>(*form, "Connect")->isEnabled()) << "still listening";
    sendText("refused");
    // A new client brings the link up; what goes to the first client next
    // is all it gets after "refused" would have come.
    fourth.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(until([&] { return form->links().netConnected(); }));
    sendText("sentinel");
    ASSERT_TRUE(until([&] { return first.bytesAvailable() >= 8; }));
    EXPECT_EQ(first.readAll(), "sentinel");

    Find<QPushButton>(*form, "disConnect")->click();
    EXPECT_TRUE((form->links().serverClientCount() == 0));
    EXPECT_TRUE(Find<QPushButton>(*form, "Connect")->isEnabled());
    EXPECT_TRUE(until([&] { return first.state() == QAbstractSocket::UnconnectedState; }));
    // Closed after everything the program sent: the second client got nothing.
    ASSERT_TRUE(until([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    toSecond += second.readAll();
    EXPECT_EQ(toSecond, QByteArray());
}

// Out of descriptors, Qt's server stops accepting and says so (acceptError)
// but never starts again: the link tries again after a pause, bounded, and
// takes the waiting peer once a descriptor is free. (Starving the test
// process of descriptors would also starve its event loop: the failure is
// played as Qt reports it.)
TEST_F(Net, ATcpServerThatFailedToAcceptTakesTheClientAfterAPause) {
    Find<QAction>(*form, "TCPServer1")->trigger();
    const quint16 port = freePort();
    Find<QLineEdit>(*form, "localPort")->setText(QString::number(port));
    Find<QPushButton>(*form, "Connect")->click();
    auto* server = form->links().findChild<QTcpServer*>("ServerSocket");
    ASSERT_TRUE(server->isListening());
    server->pauseAccepting();
    emit server->acceptError(QAbstractSocket::SocketResourceError);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(until([&] { return form->links().serverClientCount() == 1; })) << "taken after the pause";
}

TEST_F(Net, TcpServerPortErrorsShowTheStandardBox) {
    std::vector<QString> boxes;
    SetStandardErrorBox([&](const QString& t) { boxes.push_back(t); });
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    Find<QAction>(*form, "TCPServer1")->trigger();
    Find<QLineEdit>(*form, "localPort")->setText(QString::number(holder.serverPort()));
    QMetaObject::invokeMethod(Find<QPushButton>(*form, "Connect"), "click", Qt::QueuedConnection);
    QApplication::processEvents();
    Find<QLineEdit>(*form, "localPort")->setText("abc");
    QMetaObject::invokeMethod(Find<QPushButton>(*form, "Connect"), "click", Qt::QueuedConnection);
    QApplication::processEvents();
    SetStandardErrorBox(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "'abc' is not a valid integer value");
    EXPECT_FALSE(form->links().isListening());
    EXPECT_TRUE(Find<QPushButton>(*form, "Connect")->isEnabled());
    EXPECT_EQ(form->networkPanel().netStatusText().find("TCPserver"), std::string::npos) << "no listening line";
}

TEST_F(Net, UdpBothWaysWithNulBytes) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    const quint16 local = freeUdpPort();
    chooseUdp("127.0.0.1", peer.localPort(), local);
    Find<QPushButton>(*form, "Connect")->click();
    EXPECT_TRUE(form->links().netConnected()) << "at once, without traffic";
    EXPECT_FALSE(Find<QPushButton>(*form, "Connect")->isEnabled());
    EXPECT_TRUE(form->networkPanel().netStatusText().rfind(G("UDP【●已开始】本地("), 0) == 0);
    EXPECT_NE(form->networkPanel().netStatusText().find(":" + std::to_string(local) + G("<->远程IP") + "127.0.0.1:" +
                                 std::to_string(peer.localPort())),
              std::string::npos)
        << form->networkPanel().netStatusText();

    Find<QCheckBox>(*form, "CheckBox4")->setChecked(true);
    form->sendPanel().setSendBoxText("00 41 00 42 00");
    form->sendPanel().Button_SendClick();
    ASSERT_TRUE(until([&] { return peer.hasPendingDatagrams(); }));
    QByteArray got(static_cast<int>(peer.pendingDatagramSize()), '\0');
    peer.readDatagram(got.data(), got.size());
    EXPECT_EQ(got, QByteArray("\0A\0B\0", 5));

    peer.writeDatagram(QByteArray("\x00\x01\x02\x00\x03", 5), QHostAddress::LocalHost, local);
    ASSERT_TRUE(until([&] { return form->receiveLog().count() >= 5; }));
    EXPECT_EQ(form->receiveLog().count(), 5);
    EXPECT_EQ(form->receiveLog().hexLog(), "00 01 02 00 03 ");

    // After disConnect, datagrams are still shown, but nothing is sent.
    Find<QPushButton>(*form, "disConnect")->click();
    EXPECT_FALSE(form->links().netConnected());
    peer.writeDatagram(QByteArray("late"), QHostAddress::LocalHost, local);
    ASSERT_TRUE(until([&] { return form->receiveLog().count() >= 9; }));
    form->sendPanel().Button_SendClick();
    // Up again, a sentinel: the first datagram to arrive must be it.
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText("sentinel");
    Find<QPushButton>(*form, "Connect")->click();
    ASSERT_TRUE(until([&] { return form->links().netConnected(); }));
    form->sendPanel().Button_SendClick();
    ASSERT_TRUE(until([&] { return peer.hasPendingDatagrams(); }));
    QByteArray first(static_cast<int>(peer.pendingDatagramSize()), '\0');
    peer.readDatagram(first.data(), first.size());
    EXPECT_EQ(first, QByteArray("sentinel"));
}

TEST_F(Net, AnUnreachableUdpRemoteIsToldOnTheStatusLineAndStopsTimedSending) {
    // As the design has it: the status line names the remote, no box.
    const struct {
        const char* host;  // "no such host!" is rejected by the resolver without a query
        const char* port;
    } cases[] = {{"no such host!", "80"}, {"127.0.0.1", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + c.port);
        fake.dialogs.messages.clear();
        form->sender().clearCount();
        Find<QAction>(*form, "UDP1")->trigger();
        Find<QLineEdit>(*form, "remoteIP")->setText(c.host);
        Find<QLineEdit>(*form, "remotePort")->setText(c.port);
        Find<QLineEdit>(*form, "localPort")->setText(QString::number(freeUdpPort()));
        Find<QPushButton>(*form, "Connect")->click();
        Find<QLineEdit>(*form, "Edit1")->setText("1000");
        Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
        form->sendPanel().setSendBoxText("x");
        // A name is looked up in the background; until the answer the timer
        // waits. An address is up at once and fails the first send.
        form->sendPanel().SendStringTimerTimer();
        EXPECT_EQ(form->sender().sentCount(), 0);
        QCheckBox* timed = Find<QCheckBox>(*form, "CheckBox3");
        ASSERT_TRUE(until([&] { return form->links().netConnected() || !timed->isChecked(); }));
        if (timed->isChecked()) form->sendPanel().SendStringTimerTimer();
        EXPECT_FALSE(form->links().netConnected());
        EXPECT_TRUE(form->networkPanel().netStatusText().rfind(G("UDP〖远程IP错误〗-本地IP="), 0) == 0)
            << form->networkPanel().netStatusText();
        EXPECT_NE(form->networkPanel().netStatusText().find(G("->远程IP=") + c.host + ":" + c.port), std::string::npos)
            << form->networkPanel().netStatusText();
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
        EXPECT_TRUE(Find<QPushButton>(*form, "Connect")->isEnabled());
        EXPECT_EQ(form->sender().sentCount(), 0);
        EXPECT_TRUE(fake.dialogs.messages.empty()) << fake.dialogs.messages.front();
    }
}

TEST_F(Net, UdpHostNameIsLookedUpOnceAndNoSendWaitsForIt) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    chooseUdp("localhost", peer.localPort(), freeUdpPort());

    // Stopped before the answer: the answer does not bring the link back.
    int staleAnswers = 0;
    QObject::connect(&form->links(), &Links::udpLookupAnswered, [&](bool current) { staleAnswers += !current; });
    Find<QPushButton>(*form, "Connect")->click();
    Find<QPushButton>(*form, "disConnect")->click();
    ASSERT_TRUE(until([&] { return staleAnswers == 1; }));
    EXPECT_FALSE(form->links().netConnected());

    Find<QPushButton>(*form, "Connect")->click();
    ASSERT_TRUE(until([&] { return form->links().netConnected(); }));
    // Nothing else may run in the middle of a send: no event loop inside it.
    bool ranDuringSend = false;
    QTimer::singleShot(0, [&] { ranDuringSend = true; });
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText("ping");
    form->sendPanel().Button_SendClick();
    EXPECT_FALSE(ranDuringSend);
    ASSERT_TRUE(until([&] { return peer.hasPendingDatagrams(); }));
    QByteArray got(static_cast<int>(peer.pendingDatagramSize()), '\0');
    peer.readDatagram(got.data(), got.size());
    EXPECT_EQ(got, QByteArray("ping"));
    EXPECT_EQ(form->sender().sentCount(), 4);
}

TEST_F(Net, APeerThatDoesNotReadFailsTheSendInsteadOfFillingTheMemory) {
    QTcpServer peer;
    QTcpSocket* far = connectTo(peer);
    ASSERT_TRUE(far);  // never read
    far->setReadBufferSize(1);
    form->links().setTcpStallMs(300);  // the peer's silence that fails a send
    Find<QLineEdit>(*form, "Edit1")->setText("1000");
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    const std::string frame(512 * 1024, 'z');
    form->sendPanel().setSendBoxText(frame);
    int sent = 0;
    for (; sent < 400 && Find<QCheckBox>(*form, "CheckBox3")->isChecked(); ++sent) {
        form->sendPanel().Button_SendClick();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked()) << "the send failed and automatic sending stopped";
    EXPECT_TRUE(form->links().stopRequested());
    EXPECT_LT(sent, 400);
    // Said once, with the reason.
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_NE(fake.dialogs.messages[0].find("took nothing"), std::string::npos) << fake.dialogs.messages[0];
    // Only frames handed to the socket are counted; the one refused is not.
    EXPECT_EQ(static_cast<int64_t>(form->sender().sentCount()), static_cast<int64_t>(sent - 1) * static_cast<int64_t>(frame.size()));
    QTcpSocket* ours = form->findChild<QTcpSocket*>("ClientSocket");
    EXPECT_LE(ours->bytesToWrite(), Links::kMaxTcpBacklog);
}

// Sends of several times the socket's backlog to a peer that reads slowly:
// each waits (the window answering) until the peer has taken enough, and
// every byte arrives, in order.
TEST_F(Net, SendsBeyondTheBacklogWaitForASlowReaderAndArriveWhole) {
    QTcpServer peer;
    QTcpSocket* far = connectTo(peer);
    ASSERT_TRUE(far);
    QByteArray got;
    int readsDuringSends = 0;
    bool sending = false;
    QTimer slowReader;  // 256 KB a turn
    QObject::connect(&slowReader, &QTimer::timeout, [&] {
        got += far->read(256 << 10);
        if (sending) ++readsDuringSends;
    });
    slowReader.start(5);
    std::string frame(5 << 20, '\0');
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText(frame);
    sending = true;
    for (int k = 0; k < 4; ++k) form->sendPanel().Button_SendClick();
    sending = false;
    EXPECT_GT(readsDuringSends, 0) << "the sends did not let the event loop turn";
    EXPECT_TRUE(fake.dialogs.messages.empty());
    EXPECT_EQ(form->sender().sentCount(), 4u * frame.size());
    ASSERT_TRUE(until([&] { return got.size() >= static_cast<qsizetype>(4 * frame.size()); }, 60000));
    const std::string all(got.constData(), static_cast<size_t>(got.size()));
    EXPECT_TRUE(all == frame + frame + frame + frame);
}

// The bound is on silence, not on the whole send: a peer that keeps
// taking a little at a time is never failed, however long the send takes.
TEST_F(Net, AReaderThatKeepsTakingALittleIsNeverFailed) {
    QTcpServer peer;
    QTcpSocket* far = connectTo(peer);
    ASSERT_TRUE(far);
    far->setReadBufferSize(64 << 10);
    // Each send waits longer than the bound in all. (The kernel moves data
    // in bursts: progress counts what the peer took from its queue too.)
    form->links().setTcpStallMs(400);
    QByteArray got;
    QTimer slowReader;  // 64 KB every 20 ms: progress well within the bound
    QObject::connect(&slowReader, &QTimer::timeout, [&] { got += far->read(64 << 10); });
    slowReader.start(20);
    const std::string frame(4 << 20, 'q');
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText(frame);
    bool waited = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { waited = waited || form->links().busy(); });
    watch.start(1);
    for (int k = 0; k < 3; ++k) form->sendPanel().Button_SendClick();
    EXPECT_TRUE(waited) << "a send waited for the peer";
    ASSERT_TRUE(fake.dialogs.messages.empty()) << fake.dialogs.messages.front();
    EXPECT_EQ(form->sender().sentCount(), 3u * frame.size());
    ASSERT_TRUE(until([&] { return got.size() >= static_cast<qsizetype>(3 * frame.size()); }, 60000));
}

// A peer that closes while a send waits ends the send: not counted, and
// not told as a peer that took nothing.
TEST_F(Net, APeerClosingWhileASendWaitsEndsItUncounted) {
    QTcpServer peer;
    QTcpSocket* far = connectTo(peer);
    ASSERT_TRUE(far);  // never read
    far->setReadBufferSize(1);
    form->links().setTcpStallMs(20000);
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    const std::string frame(6 << 20, 'c');
    form->sendPanel().setSendBoxText(frame);
    // The peer goes away once a send waits for it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!form->links().busy()) return;
        closer.stop();
        far->abort();
    });
    closer.start(5);
    int64_t counted = 0;
    for (int k = 0; k < 3 && form->links().netConnected(); ++k) {
        const int64_t before = form->sender().sentCount();
        form->sendPanel().Button_SendClick();
        counted = form->sender().sentCount() - before;
    }
    EXPECT_FALSE(closer.isActive()) << "no send waited";
    EXPECT_EQ(counted, 0) << "the send the close ended is not counted";
    for (const std::string& m : fake.dialogs.messages) EXPECT_EQ(m.find("took nothing"), std::string::npos) << m;
}

// Stop ends a send that waits for a peer that does not read.
TEST_F(Net, StopEndsASendThatWaitsForThePeer) {
    QTcpServer peer;
    QTcpSocket* far = connectTo(peer);
    ASSERT_TRUE(far);  // never read
    far->setReadBufferSize(1);
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText(std::string(6 << 20, 's'));
    StopWhileWaiting stop(*form);
    for (int k = 0; k < 3 && !stop.stopped; ++k) form->sendPanel().Button_SendClick();
    ASSERT_TRUE(stop.stopped) << "no send waited";
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_NE(fake.dialogs.messages[0].find("stopped"), std::string::npos) << fake.dialogs.messages[0];
    EXPECT_TRUE(form->links().netConnected()) << "Stop ends the send, not the connection";
}

TEST_F(Net, UdpBurstsArriveWholeAndInOrder) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    const quint16 local = freeUdpPort();
    chooseUdp("127.0.0.1", peer.localPort(), local);
    Find<QPushButton>(*form, "Connect")->click();
    std::string expected;
    for (int burst = 0; burst < 20; ++burst) {
        for (int i = 0; i < 100; ++i) {
            char d[8];
            std::snprintf(d, sizeof d, "%07d", burst * 100 + i);
            peer.writeDatagram(d, 8, QHostAddress::LocalHost, local);
            expected.append(d, 8);
        }
        ASSERT_TRUE(until([&] { return form->receiveLog().rawLog().size() == expected.size(); })) << "burst " << burst;
    }
    EXPECT_EQ(form->receiveLog().rawLog(), expected);
}

// Peers that never pause: the window keeps its turns while they send, what
// arrives is whole and in order (UDP may drop, never cut or reorder here),
// and once the flood has filled every queue, reading goes on: a later burst
// arrives complete.
TEST_F(Net, UdpFloodKeepsTheLoopTurningAndReadingResumes) {
    const quint16 local = freeUdpPort();
    chooseUdp("127.0.0.1", 9, local);
    Find<QPushButton>(*form, "Connect")->click();

    constexpr size_t kSize = 4096;  // a sequence number, then filler
    // Every datagram handed on: whole, and later than the one before.
    long previous = -1, handed = 0, bad = 0;
    bool sentinelSeen = false;
    QObject::connect(&form->links(), &Links::received, form.get(), [&](const std::string& d) {
        if (d == "sentinel") {
            sentinelSeen = true;
            return;
        }
        const long seq = d.size() == kSize ? std::strtol(d.substr(0, 9).c_str(), nullptr, 10) : -1;
        if (seq <= previous || d.find_first_not_of('f', 9) != std::string::npos) ++bad;
        previous = seq;
        ++handed;
    });
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        QUdpSocket out;
        std::string d(kSize, 'f');
        for (int seq = 0; !stop && seq < 999999999; ++seq) {
            const std::string n = std::to_string(seq);
            d.replace(0, 9, std::string(9 - n.size(), '0') + n);
            if (out.writeDatagram(d.data(), static_cast<qint64>(d.size()), QHostAddress::LocalHost, local) > 0) ++sent;
        }
    });
    // A zero timer re-armed on every turn of the loop.
    int turns = 0;
    std::function<void()> turn = [&] {
        if (++turns < 50) QTimer::singleShot(0, turn);
    };
    QTimer::singleShot(0, turn);
    const bool turned = until([&] { return turns >= 50; }, 20000);
    stop = true;
    flood.join();
    EXPECT_TRUE(turned) << turns << " turns while " << sent << " datagrams were sent";
    // What was read is handed on; nothing cut or out of order. A datagram
    // sent after the flood queues behind all of it: once one is handed on,
    // the flood has been (sent again while the full queue may drop it).
    QUdpSocket late;
    ASSERT_TRUE(until(
        [&] {
            late.writeDatagram("sentinel", 8, QHostAddress::LocalHost, local);
            return sentinelSeen;
        },
        20000));
    EXPECT_GT(handed, 0);
    EXPECT_EQ(bad, 0) << "of " << handed << " handed on, " << sent << " sent";

    Find<QPushButton>(*form, "Button1")->click();  // clear, then a burst that must arrive whole
    QUdpSocket peer;
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        char d[8];
        std::snprintf(d, sizeof d, "%07d", i);
        peer.writeDatagram(d, 8, QHostAddress::LocalHost, local);
        expected.append(d, 8);
    }
    // Sentinels sent after the one seen may still come: they are no part of it.
    auto burst = [this] {
        std::string got = form->receiveLog().rawLog();
        for (size_t at = got.find("sentinel"); at != std::string::npos; at = got.find("sentinel", at)) got.erase(at, 8);
        return got;
    };
    ASSERT_TRUE(until([&] { return burst().size() >= expected.size(); })) << form->receiveLog().rawLog().size();
    EXPECT_EQ(burst(), expected);
}

TEST_F(Net, ANonNumericRemotePortMeans8080) {
    Find<QAction>(*form, "TCPClient1")->trigger();
    Find<QLineEdit>(*form, "remoteIP")->setText("127.0.0.1");
    Find<QLineEdit>(*form, "remotePort")->setText("http");
    Find<QPushButton>(*form, "Connect")->click();
    ASSERT_TRUE(until([&] { return form->networkPanel().netStatusText().rfind("TCPclient", 0) == 0; }));
    EXPECT_NE(form->networkPanel().netStatusText().find("127.0.0.1:8080"), std::string::npos) << form->networkPanel().netStatusText();
}

TEST_F(Net, RefreshingDropsATcpConnection) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    startClient(peer.serverPort());
    ASSERT_TRUE(until([&] { return form->links().netConnected(); }));
    form->serialPanel().Label23Click();
    EXPECT_FALSE(form->links().netConnected());
    EXPECT_EQ(form->links().mode(), Links::TcpClient);
    EXPECT_EQ(form->findChild<QTcpSocket*>("ClientSocket")->state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(form->networkPanel().netStatusText().rfind("TCPClient", 0) == 0) << form->networkPanel().netStatusText();
}

// socat as an independent peer for each link.
namespace {
bool haveSocat() { return QProcess::execute("sh", {"-c", "command -v socat >/dev/null"}) == 0; }
// Waits until something accepts connections on the port.
bool listening(quint16 port) {
    return until([port] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    });
}
// A UDP socket is bound to 127.0.0.1:port (the kernel's table, so the
// probe never takes the port from the peer it waits for).
bool udpBound(quint16 port) {
    const QString local = QString(" 0100007F:%1 ").arg(port, 4, 16, QChar('0')).toUpper();
    return until([&] {
        QFile table("/proc/net/udp");
        return table.open(QIODevice::ReadOnly) && QString::fromLatin1(table.readAll()).contains(local);
    });
}
}  // namespace

TEST_F(Net, SocatPeers) {
    if (!haveSocat()) GTEST_SKIP() << "socat is not installed";
    // TCP client -> socat echoing server.
    {
        const quint16 port = freePort();
        QProcess echo;
        echo.start("socat", {QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port), "EXEC:cat"});
        ASSERT_TRUE(echo.waitForStarted());
        ASSERT_TRUE(listening(port));
        startClient(port);
        ASSERT_TRUE(until([&] { return form->links().netConnected(); }));
        sendText("echo me\\n");
        ASSERT_TRUE(until([&] { return form->receiveLog().rawLog() == "echo me\n"; })) << form->receiveLog().rawLog();
        Find<QPushButton>(*form, "disConnect")->click();
        echo.kill();
        echo.waitForFinished();
    }
    // socat client -> TCP server.
    {
        Find<QPushButton>(*form, "Button1")->click();
        const quint16 port = freePort();
        Find<QAction>(*form, "TCPServer1")->trigger();
        Find<QLineEdit>(*form, "localPort")->setText(QString::number(port));
        Find<QPushButton>(*form, "Connect")->click();
        QProcess client;
        client.start("socat", {"-", QString("TCP:127.0.0.1:%1").arg(port)});
        ASSERT_TRUE(client.waitForStarted());
        client.write("from socat\n");
        ASSERT_TRUE(until([&] { return form->receiveLog().rawLog() == "from socat\n"; })) << form->receiveLog().rawLog();
        sendText("back\\n");
        ASSERT_TRUE(until([&] { return client.bytesAvailable() >= 5; }));
        EXPECT_EQ(client.readAll(), "back\n");
        client.closeWriteChannel();
        client.kill();
        client.waitForFinished();
    }
    // UDP <-> socat.
    {
        Find<QPushButton>(*form, "Button1")->click();
        const quint16 local = freeUdpPort(), far = freeUdpPort();
        QProcess udp;
        udp.start("socat", {QString("UDP-RECVFROM:%1,bind=127.0.0.1,fork").arg(far), "EXEC:cat"});
        ASSERT_TRUE(udp.waitForStarted());
        ASSERT_TRUE(udpBound(far));
        chooseUdp("127.0.0.1", far, local);
        Find<QPushButton>(*form, "Connect")->click();
        sendText("ping\\0");
        ASSERT_TRUE(until([&] { return form->receiveLog().rawLog() == std::string("ping\0", 5); })) << form->receiveLog().rawLog();
        udp.kill();
        udp.waitForFinished();
    }
}

TEST_F(Net, DestroyingTheWindowWithLinksUpIsSafe) {
    QTcpServer peer;
    QTcpSocket* far = connectTo(peer);
    ASSERT_TRUE(far);
    form.reset();  // the socket reports its close while the window goes
    // The connection went with the window (and nothing ran on what was freed).
    EXPECT_TRUE(until([&] { return far->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(Net, FilesGoOutInBlocksOnEveryNetworkLink) {
    QTemporaryDir dir;
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
    const QString path = dir.path() + "/f.bin";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data.data(), static_cast<qint64>(data.size()));
    }
    Find<QLineEdit>(*form, "Edit2")->setText(path);

    // UDP: one datagram per block.
    QUdpSocket udpPeer;
    ASSERT_TRUE(udpPeer.bind(QHostAddress::LocalHost, 0));
    chooseUdp("127.0.0.1", udpPeer.localPort(), freeUdpPort());
    Find<QPushButton>(*form, "Connect")->click();
    Find<QPushButton>(*form, "Button4")->click();
    std::vector<int> sizes;
    std::string got;
    ASSERT_TRUE(until([&] {
        while (udpPeer.hasPendingDatagrams()) {
            QByteArray d(static_cast<int>(udpPeer.pendingDatagramSize()), '\0');
            udpPeer.readDatagram(d.data(), d.size());
            sizes.push_back(static_cast<int>(d.size()));
            got.append(d.constData(), static_cast<size_t>(d.size()));
        }
        return got.size() >= data.size();
    }));
    EXPECT_EQ(sizes, (std::vector<int>{256, 256, 256, 232}));
    EXPECT_TRUE(got == data);

    // TCP client: the same bytes in order.
    QTcpServer tcpPeer;
    ASSERT_TRUE(tcpPeer.listen(QHostAddress::LocalHost, 0));
    startClient(tcpPeer.serverPort());
    ASSERT_TRUE(until([&] { return form->links().netConnected(); }));
    ASSERT_TRUE(tcpPeer.hasPendingConnections() || tcpPeer.waitForNewConnection(2000));
    QTcpSocket* far = tcpPeer.nextPendingConnection();
    form->sender().clearCount();
    Find<QPushButton>(*form, "Button4")->click();
    QByteArray tcpGot;
    ASSERT_TRUE(until([&] {
        tcpGot += far->readAll();
        return tcpGot.size() >= static_cast<int>(data.size());
    }));
    EXPECT_TRUE(std::string(tcpGot.constData(), static_cast<size_t>(tcpGot.size())) == data);
    EXPECT_EQ(form->sender().sentCount(), 1000);
    EXPECT_TRUE(endsWith(memoText(), G("发送完毕！")));
}
