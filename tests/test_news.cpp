// SPDX-License-Identifier: GPL-3.0-or-later
// The news fetch against a local HTTP server, the banner links and the
// proxy check.
#include <QElapsedTimer>
#include <QLayout>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "help/newsclient.h"
#include "tests/formfixture.h"
#include "tests/support/waitfor.h"
#include "tests/support/find.h"

namespace {

// A tiny HTTP server: answers every request with one page (or not at all).
class NewsServer : public QObject {
public:
    enum Mode { Answer, Silent, NotFound };
    Mode mode = Answer;
    std::string body;
    std::vector<std::string> requestLines;
    int disconnected = 0;

    NewsServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    ++disconnected;
                    s->deleteLater();
                });
            }
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/news.txt"; }
    quint16 port() const { return server_.serverPort(); }

private:
    void serve(QTcpSocket* s) {
        request_ += s->readAll().toStdString();
        if (request_.find("\r\n\r\n") == std::string::npos) return;
        requestLines.push_back(request_.substr(0, request_.find("\r\n")));
        request_.clear();
        if (mode == Silent) return;
        const std::string status = mode == Answer ? "200 OK" : "404 Not Found";
        s->write(QByteArray::fromStdString("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
        s->disconnectFromHost();
    }
    QTcpServer server_;
    std::string request_;
};

std::string Page(const std::string& release, const std::string& caption1 = "0123456789") {
    return caption1 + "\r\nhttp://news.example/1\r\n" + G("第二行") + "\r\nhttp://news.example/2\r\nthree\r\n"
           "http://news.example/3\r\nfour\r\nhttp://news.example/4\r\nfive\r\nhttp://news.example/5\r\n" +
           release + "\r\nhttp://news.example/skip\r\nISP for more chips\r\nhttp://news.example/get\r\n";
}

struct News : FormFixture {
    NewsServer server;
    bool createInSetUp() const override { return false; }
    int fetchesEnded = 0;
    // The window, counting the fetches it has finished handling (this
    // connection runs after the window's own).
    void createWatched() {
        fetchesEnded = 0;
        create();
        QObject::connect(Find<NewsClient>(*form, "NMHTTP1"), &NewsClient::finished, form.get(), [this] { ++fetchesEnded; });
    }
    void start(const std::string& body, bool english = false) {
        server.body = body;
        fake.newsAddress = server.url();
        createWatched();
        Find<QCheckBox>(*form, "CheckBox18")->setChecked(english);
    }
    // The page was served and the window has handled the answer.
    bool fetched() {
        return waitFor([this] { return !server.requestLines.empty() && fetchesEnded > 0; }, 10000);
    }
};

TEST_F(News, ANewerReleaseIsAnnounced) {
    start(Page("5.2"));  // newer than 5.12: compared byte by byte
    const QString title = form->windowTitle();
    const std::string before = memoText();
    ASSERT_TRUE(fetched());
    EXPECT_EQ(server.requestLines[0], "GET /news.txt HTTP/1.1");
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("(★有新版本V5.2★)") + title);
    EXPECT_EQ(memoText(), before + asShown(G("发现最新版本:5.2\r\nISP for more chips\r\n下载地址:\r\nhttp://news.example/get")));
    // The banner: captions, widths of 6 pixels a byte plus one, one after another.
    QLabel* labels[] = {Find<QLabel>(*form, "H1"), Find<QLabel>(*form, "H2"), Find<QLabel>(*form, "H3"), Find<QLabel>(*form, "H4"), Find<QLabel>(*form, "H5")};
    const char* captions[] = {"0123456789", "第二行", "three", "four", "five"};
    Find<QWidget>(*form, "Panel4")->layout()->activate();
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(labels[k]->text(), QString::fromUtf8(captions[k]));
        EXPECT_EQ(labels[k]->width(), 6 * (static_cast<int>(G(captions[k]).size()) + 1));
        if (k > 0) {
            EXPECT_EQ(labels[k]->x(), labels[k - 1]->x() + labels[k - 1]->width());
        }
        EXPECT_EQ(labels[k]->toolTip().toStdString(), "http://news.example/" + std::to_string(k + 1));
    }
    EXPECT_EQ(Find<QLabel>(*form, "H1")->width(), 66);
    form->news().H3Click();
    EXPECT_EQ(fake.browser.opened, (std::vector<std::string>{"http://news.example/3"}));
    EXPECT_TRUE(fake.dialogs.messages.empty());
}

TEST_F(News, ANewerReleaseInEnglish) {
    start(Page("5.13"), true);
    const QString title = form->windowTitle();
    const std::string before = memoText();
    ASSERT_TRUE(fetched());
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("(★Find the Newest version V5.13★)") + title);
    EXPECT_EQ(memoText(), before + "Find the Newest version:5.13\nISP for more chips\nhttp://news.example/get");
}

TEST_F(News, TheSameOrAnOlderReleaseOnlyMarksTheTitle) {
    const struct Case {
        const char* release;
        bool english;
        const char* mark;
    } cases[] = {{"5.12", false, "(最新版本)"}, {"5.12", true, "(Newest version)"},
                 {"10.0", false, "(超前版本)"},  {"5.1", true, "(Beyond version)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        ResetGlobals();
        server.requestLines.clear();
        server.disconnected = 0;
        start(Page(c.release), c.english);
        const QString title = form->windowTitle();
        const std::string before = memoText();
        ASSERT_TRUE(fetched());
        EXPECT_EQ(form->windowTitle(), title + QString::fromUtf8(c.mark));
        EXPECT_EQ(memoText(), before);
        form.reset();
    }
}

TEST_F(News, FailuresChangeNothing) {
    const struct Case {
        const char* name;
        NewsServer::Mode mode;
        bool closedPort;
    } cases[] = {{"server never answers", NewsServer::Silent, false},
                 {"page not found", NewsServer::NotFound, false},
                 {"nothing listens", NewsServer::Answer, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGlobals();
        server.mode = c.mode;
        server.requestLines.clear();
        server.disconnected = 0;
        server.body = Page("9.9");
        fake.newsAddress = c.closedPort ? "http://127.0.0.1:9/news.txt" : server.url();
        createWatched();
        const QString title = form->windowTitle();
        const QString h1 = Find<QLabel>(*form, "H1")->text();
        if (c.mode == NewsServer::Silent) {
            ASSERT_TRUE(waitFor([this] { return !server.requestLines.empty(); }, 10000));
            form->news().cacelGetnewsTimerTimer();  // as the 5 s connect time-out would
            EXPECT_TRUE(waitFor([this] { return server.disconnected > 0; }, 5000)) << "the request was not aborted";
        }
        ASSERT_TRUE(waitFor([this] { return fetchesEnded > 0; }, 10000)) << "the fetch never ended";
        EXPECT_EQ(form->windowTitle(), title);
        EXPECT_EQ(Find<QLabel>(*form, "H1")->text(), h1);
        EXPECT_EQ(form->news().bannerLink(1), "https://www.velto-tools.net/");
        EXPECT_TRUE(fake.dialogs.messages.empty());
        form.reset();
    }
}

TEST_F(News, TheProxyOfTheEnvironmentIsUsed) {
    fake.system.env["http_proxy"] = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    server.body = Page("5.12");
    fake.newsAddress = "http://news.example/velto.txt";  // reachable only through the proxy
    createWatched();
    EXPECT_TRUE(Find<QCheckBox>(*form, "CheckBox8")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit3")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit4")->text().toInt(), server.port());
    ASSERT_TRUE(fetched());
    EXPECT_EQ(server.requestLines[0], "GET http://news.example/velto.txt HTTP/1.1");
    EXPECT_TRUE(form->windowTitle().endsWith(QString::fromUtf8("(最新版本)")));
}

TEST_F(News, ProxySettingsAreSplitAtTheFirstColon) {
    const struct Case {
        const char* variable;
        const char* value;
        const char* host;
        const char* port;
        bool checked;
    } cases[] = {{"http_proxy", "http://proxy.lan:3128/", "proxy.lan", "3128", true},
                 {"HTTP_PROXY", "proxy.lan:8000", "proxy.lan", "8000", true},
                 {"http_proxy", "proxy.lan", "proxy.lan", "", true},
                 {"http_proxy", "http://user:secret@proxy.lan:3128", "proxy.lan", "3128", true},
                 {"no_proxy", "localhost", "", "8080", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ResetGlobals();
        fake.system.env.clear();
        fake.system.env[c.variable] = c.value;
        create();
        Find<QTimer>(*form, "getNEWSTimer")->stop();
        EXPECT_EQ(Find<QCheckBox>(*form, "CheckBox8")->isChecked(), c.checked);
        EXPECT_EQ(Find<QLineEdit>(*form, "Edit3")->text(), QString::fromUtf8(c.host));
        EXPECT_EQ(Find<QLineEdit>(*form, "Edit4")->text(), QString::fromUtf8(c.port));
        form.reset();
    }
}

TEST_F(News, OnlyWebAddressesAreOpened) {
    std::string page = Page("5.12");
    page.replace(page.find("http://news.example/1"), 21, "file:///etc/passwd http://x");
    page.replace(page.find("http://news.example/2"), 21, "httpx://news.example/2");
    page.replace(page.find("http://news.example/3"), 21, "http://");
    start(page);
    ASSERT_TRUE(fetched());
    ASSERT_EQ(form->news().bannerLink(2), "httpx://news.example/2") << "no web address, kept as the page gave it";
    ASSERT_EQ(form->news().bannerLink(3), "http://");
    form->news().H1Click();  // "http://x" survives the parse: the address starts at "http"
    form->news().H2Click();
    form->news().H3Click();
    EXPECT_EQ(fake.browser.opened, (std::vector<std::string>{"http://x"}));
}

TEST_F(News, StatusBarAndMenuOpenTheSponsorLinks) {
    create();
    Find<QTimer>(*form, "getNEWSTimer")->stop();
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(Find<StatusPanels>(*form, "StatusBar1"), &click);
    Find<QAction>(*form, "PCB1")->trigger();
    QCoreApplication::sendEvent(Find<QLabel>(*form, "H4"), &click);
    EXPECT_EQ(fake.browser.opened, (std::vector<std::string>{form->news().bannerLink(6), form->news().bannerLink(7), form->news().bannerLink(4)}));
}

}  // namespace

namespace {
// A peer that answers every request (or CONNECT) with a header line that
// never ends, as fast as it is taken.
class EndlessHeader : public QObject {
public:
    std::string request;
    qint64 written = 0;
    bool closed = false;
    EndlessHeader() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                const bool first = request.empty();
                request += s->readAll().toStdString();
                if (first) s->write("HTTP/1.1 200 OK\r\nX-Endless: ");
                more(s);
            });
            connect(s, &QTcpSocket::bytesWritten, this, [this, s] { more(s); });
            connect(s, &QTcpSocket::disconnected, this, [this] { closed = true; });
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    void more(QTcpSocket* s) {
        if (s->bytesToWrite() > (256 << 10) || s->state() != QAbstractSocket::ConnectedState) return;
        s->write(QByteArray(64 << 10, 'a'));
        written += 64 << 10;
    }
    QTcpServer server_;
};
}  // namespace

// A server or proxy that sends an endless header: the client keeps no more
// than its cap, fails and closes the connection.
TEST(NewsFetch, AnEndlessHeaderIsCutAtTheCapAndTheConnectionClosed) {
    const struct Case {
        const char* name;
        bool proxy;
        const char* url;
        const char* firstLine;
    } cases[] = {
        {"server", false, "http://127.0.0.1:%1/news.txt", "GET /news.txt HTTP/1.1"},
        {"proxy", true, "http://news.example/news.txt", "GET http://news.example/news.txt HTTP/1.1"},
        {"proxy tunnel", true, "https://news.example/news.txt", "CONNECT news.example:443 HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessHeader peer;
        NewsClient client;
        int finished = 0;
        bool ok = true;
        QObject::connect(&client, &NewsClient::finished, [&](bool good, const QByteArray&) {
            ++finished;
            ok = good;
        });
        if (c.proxy) client.setProxy(QStringLiteral("127.0.0.1"), peer.port());
        client.get(QUrl(QString::fromLatin1(c.url).arg(peer.port())), 30000);
        ASSERT_TRUE(waitFor([&] { return finished > 0 && peer.closed; }, 20000));
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(client.answered());
        EXPECT_EQ(peer.request.substr(0, peer.request.find("\r\n")), c.firstLine);
        // Cut soon after the cap, not after whatever the peer could send.
        EXPECT_LT(peer.written, 4 << 20);
    }
}

// The cap counts the whole answer, headers included, to the byte: an
// answer of exactly 64 KB is read, one byte more is not.
TEST(NewsFetch, TheCapIsTheWholeAnswerToTheByte) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ";
    const auto answerOf = [&](size_t body) {
        const std::string fixed = head + std::to_string(body) + "\r\nConnection: close\r\n\r\n";
        return fixed.size() + body;
    };
    for (const long extra : {-1L, 0L, 1L}) {
        SCOPED_TRACE(extra);
        // A body that makes the whole answer NewsClient::kMaxBytes + extra.
        size_t body = static_cast<size_t>(NewsClient::kMaxBytes) - 200;
        while (answerOf(body) < static_cast<size_t>(NewsClient::kMaxBytes + extra)) ++body;
        ASSERT_EQ(answerOf(body), static_cast<size_t>(NewsClient::kMaxBytes + extra));
        NewsServer server;
        server.body = std::string(body, 'n');
        NewsClient client;
        int finished = 0;
        bool ok = false;
        QByteArray got;
        QObject::connect(&client, &NewsClient::finished, [&](bool good, const QByteArray& b) {
            ++finished;
            ok = good;
            got = b;
        });
        client.get(QUrl(QString::fromStdString(server.url())), 30000);
        ASSERT_TRUE(waitFor([&] { return finished > 0; }, 20000));
        EXPECT_EQ(ok, extra <= 0);
        if (ok) {
            EXPECT_EQ(got.size(), static_cast<qsizetype>(body));
        }
    }
}

// A server that accepts and never answers: the connect limit ends the
// connection, not only the wait for it.
TEST(NewsFetch, AbortClosesTheConnection) {
    NewsServer silent;
    silent.mode = NewsServer::Silent;
    NewsClient client;
    int finished = 0;
    QObject::connect(&client, &NewsClient::finished, [&](bool, const QByteArray&) { ++finished; });
    client.get(QUrl(QString::fromStdString(silent.url())), 30000);
    ASSERT_TRUE(waitFor([&] { return !silent.requestLines.empty(); }, 10000));
    client.abort();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(client.running());
    EXPECT_TRUE(waitFor([&] { return silent.disconnected > 0; }, 10000));
}
