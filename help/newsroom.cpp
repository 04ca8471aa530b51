// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/newsroom.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "base/version.h"
#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "base/services.h"
#include "help/newsclient.h"
#include "help/newspage.h"

namespace {

// kConnectMs is how long cacelGetnewsTimer waits for a complete head before aborting. kTransferMs
// is handed to NewsClient as the limit for the whole exchange.
constexpr int kConnectMs = 5000;        // the server must answer within this
constexpr int kTransferMs = 30000;      // and send the page within this

// "host:port" from a proxy setting such as "http://proxy.lan:3128/".
std::string ProxyHostPort(std::string s) {
    const size_t scheme = s.find("://");
    if (scheme != std::string::npos) s.erase(0, scheme + 3);
    while (!s.empty() && s.back() == '/') s.pop_back();
    // Credentials are not shown in the proxy boxes.
    const size_t at = s.rfind('@');
    if (at != std::string::npos) s.erase(0, at + 1);
    return s;
}

// Returns early when the colour already matches, so repeated mouse moves do not reset the palette
// each time.
void setLabelColour(QLabel* l, const QColor& c) {
    if (l->palette().color(QPalette::WindowText) == c) return;
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}
}  // namespace

NewsRoom::NewsRoom(const Controls& controls, Host& host, Console& console, const Services& services, QObject* parent)
    : QObject(parent), c_(controls), host_(host), console_(console), s_(services) {
    // The seven banner tooltips show whatever BannerLinks holds when the room is built. Only a
    // left-button release opens a link, and the filter returns false so the event still travels
    // on.
    connect(c_.getNEWSTimer, &QTimer::timeout, this, Guarded([this] { getNEWSTimerTimer(); }));
    connect(c_.cacelGetnewsTimer, &QTimer::timeout, this, Guarded([this] { cacelGetnewsTimerTimer(); }));
    connect(c_.NMHTTP1, &NewsClient::finished, this,
            Guarded([this](bool ok, const QByteArray& body) { newsFinished(ok, body); }));
    connect(c_.Button7, &QPushButton::clicked, this, Guarded([this] { Button7Click(); }));
    connect(c_.PCB1, &QAction::triggered, this, Guarded([this] { PCB1Click(); }));
    void (NewsRoom::*handlers[])() = {&NewsRoom::H1Click, &NewsRoom::H2Click, &NewsRoom::H3Click, &NewsRoom::H4Click,
                                     &NewsRoom::H5Click, &NewsRoom::H6Click, &NewsRoom::H7Click};
    QLabel* labels[] = {c_.H1, c_.H2, c_.H3, c_.H4, c_.H5, c_.H6, c_.H7};
    for (int k = 0; k < 7; ++k) {
        labels[k]->setToolTip(GbkToQ(BannerLinks[static_cast<size_t>(k)]));
        OnEvent(labels[k], QEvent::MouseButtonRelease, [this, h = handlers[k]](QEvent* e) {
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) (this->*h)();
            return false;
        });
    }
    // Mouse tracking delivers move events to H1..H5 without a button held.
    QLabel* hovered[] = {c_.H1, c_.H2, c_.H3, c_.H4, c_.H5};
    for (int i = 0; i < 5; ++i) {
        QLabel* l = hovered[i];
        l->setMouseTracking(true);
        // Swallowed: passed on, the move would reach Panel4 and paint the label black again.
        OnEvent(l, QEvent::MouseMove, [this, i](QEvent*) {
            HMouseMove(i + 1);
            return true;
        });
    }
}

// The click runs Button7Click first, so the proxy boxes are filled from the environment before the
// timer's interval starts.
void NewsRoom::begin() {
    c_.Button7->click();
    c_.getNEWSTimer->start();
}

void NewsRoom::abort() { c_.NMHTTP1->abort(); }

// The timer is stopped at once so this runs a single time. Host start-up comes before the fetch.
void NewsRoom::getNEWSTimerTimer() {
    c_.getNEWSTimer->stop();
    host_.startUp();

    if (c_.CheckBox8->isChecked()) {
        bool ok = false;
        const int port = c_.Edit4->text().toInt(&ok);
        // An unparsable port, 0, or a port of 65536 or more falls back to 8080. An empty Edit3 is
        // passed along as is, and NewsClient treats it as no proxy.
        c_.NMHTTP1->setProxy(c_.Edit3->text(), static_cast<quint16>(ok && port > 0 && port < 65536 ? port : 8080));
    } else {
        c_.NMHTTP1->clearProxy();
    }
    // The connect timer starts before get, so it measures from the connection attempt.
    c_.cacelGetnewsTimer->start(kConnectMs);
    c_.NMHTTP1->get(QUrl(QString::fromStdString(s_.newsAddress)), kTransferMs);
}

// A server that has sent its head is left running, bounded only by kTransferMs.
void NewsRoom::cacelGetnewsTimerTimer() {
    c_.cacelGetnewsTimer->stop();
    // A server that has not answered by now is given up, connection and all.
    if (c_.NMHTTP1->running() && !c_.NMHTTP1->answered()) c_.NMHTTP1->abort();
}

void NewsRoom::newsFinished(bool ok, const QByteArray& body) {
    c_.cacelGetnewsTimer->stop();
    // Any failure stays silent: the banner and the title keep what they have.
    if (!ok) return;
    const NewsPage page = ParseNewsPage(std::string(body.constData(), static_cast<size_t>(body.size())));

    // Each label as wide as its caption, one after the other.
    QLabel* labels[] = {c_.H1, c_.H2, c_.H3, c_.H4, c_.H5};
    for (int k = 0; k < 5; ++k) {
        const std::string& caption = page.captions[static_cast<size_t>(k)];
        labels[k]->setText(GbkToQ(caption));
        // The width is 6 pixels per GBK byte, plus one byte's worth. For example, an 8-byte
        // caption gives 54 pixels.
        labels[k]->setFixedWidth(6 * (static_cast<int>(caption.size()) + 1));
    }
    if (QLayout* row = c_.Panel4->layout()) row->setSpacing(0);

    // A newer release prints the note to the console and prefixes the title. An equal or older
    // release only appends a suffix to the title.
    const int order = CompareRelease(page.release, VersionText);
    const QString title = host_.title();
    if (order > 0) {
        if (IsEnglish)
            console_.print("Find the Newest version:" + page.release + "\r\n" + page.note + "\r\n" + page.download);
        else
            console_.print(G("发现最新版本:") + page.release + "\r\n" + page.note + G("\r\n下载地址:\r\n") + page.download);
        host_.setTitle(GbkToQ((IsEnglish ? G("(★Find the Newest version V") : G("(★有新版本V")) +
                              page.release + G("★)")) +
                       title);
    } else if (order == 0) {
        host_.setTitle(title + (IsEnglish ? QStringLiteral("(Newest version)") : QString::fromUtf8("(最新版本)")));
    } else {
        host_.setTitle(title + (IsEnglish ? QStringLiteral("(Beyond version)") : QString::fromUtf8("(超前版本)")));
    }
    // Links 1 to 5 are replaced by the page's addresses, empty ones included. Links 6 and 7 keep
    // their values.
    for (int k = 0; k < 5; ++k) {
        BannerLinks[static_cast<size_t>(k)] = page.addresses[static_cast<size_t>(k)];
        labels[k]->setToolTip(GbkToQ(page.addresses[static_cast<size_t>(k)]));
    }
}

// When neither variable is set, the checkbox and both boxes keep their values.
void NewsRoom::Button7Click() {
    // Linux keeps the proxy in the environment, not in a registry.
    std::string setting = s_.system.environment("http_proxy");
    if (setting.empty()) setting = s_.system.environment("HTTP_PROXY");
    if (setting.empty()) return;
    c_.CheckBox8->setChecked(true);
    const std::string hostPort = ProxyHostPort(setting);
    // The string is split at its first colon, so "host:3128" gives "host" and "3128". Without a
    // colon, Edit4 is emptied and getNEWSTimerTimer then uses 8080.
    const size_t colon = hostPort.find(':');
    c_.Edit3->setText(GbkToQ(hostPort.substr(0, colon)));
    c_.Edit4->setText(colon == std::string::npos ? QString() : GbkToQ(hostPort.substr(colon + 1)));
}

// k runs from 1 to 7 and maps to BannerLinks[0..6]. A link opens only when a browser service
// exists and the address passes IsWebAddress.
void NewsRoom::openBannerLink(int k) {
    const std::string& address = BannerLinks[static_cast<size_t>(k - 1)];
    // A page from the network chooses these: only web addresses are opened.
    if (s_.browser && IsWebAddress(address)) s_.browser->openUrl(address);
}

void NewsRoom::H1Click() { openBannerLink(1); }

void NewsRoom::H2Click() { openBannerLink(2); }

void NewsRoom::H3Click() { openBannerLink(3); }

void NewsRoom::H4Click() { openBannerLink(4); }

void NewsRoom::H5Click() { openBannerLink(5); }

void NewsRoom::H6Click() { openBannerLink(6); }

void NewsRoom::H7Click() { openBannerLink(7); }

// Opens the same link as H7.
void NewsRoom::PCB1Click() { openBannerLink(7); }

// All five labels are first set to black, and only the indexed one turns blue. An index outside
// 1..5 leaves all of them black.
void NewsRoom::HMouseMove(int index) {
    QLabel* labels[] = {c_.H1, c_.H2, c_.H3, c_.H4, c_.H5};
    for (QLabel* l : labels) setLabelColour(l, Qt::black);
    if (index >= 1 && index <= 5) setLabelColour(labels[index - 1], Qt::blue);
}

// Resets all five labels to black. Nothing in this room's constructor connects it.
void NewsRoom::PanelsMouseMove() {
    for (QLabel* l : {c_.H1, c_.H2, c_.H3, c_.H4, c_.H5}) setLabelColour(l, Qt::black);
}

