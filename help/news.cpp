// The delayed start-up step with the news fetch, the banner's web links
// and the proxy check.
#include <QLayout>
#include <QMouseEvent>
#include <QUrl>

#include "app/commainform.h"
#include "link/serialpanel.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "base/console.h"
#include "rx/receiver.h"
#include "tx/filesender.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "help/newsclient.h"
#include "help/newspage.h"
#include "ui/panels.h"
#include "ui/receiveview.h"

namespace {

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
}  // namespace

void TForm1::wireNews() {
    connect(getNEWSTimer, &QTimer::timeout, this, Guarded([this] { getNEWSTimerTimer(); }));
    connect(cacelGetnewsTimer, &QTimer::timeout, this, Guarded([this] { cacelGetnewsTimerTimer(); }));
    connect(NMHTTP1, &NewsClient::finished, this,
            Guarded([this](bool ok, const QByteArray& body) { newsFinished(ok, body); }));
    connect(Button7, &QPushButton::clicked, this, Guarded([this] { Button7Click(); }));
    connect(PCB1, &QAction::triggered, this, Guarded([this] { PCB1Click(); }));
    void (TForm1::*handlers[])() = {&TForm1::H1Click, &TForm1::H2Click, &TForm1::H3Click, &TForm1::H4Click,
                                   &TForm1::H5Click, &TForm1::H6Click, &TForm1::H7Click};
    QLabel* labels[] = {H1, H2, H3, H4, H5, H6, H7};
    for (int k = 0; k < 7; ++k) {
        labels[k]->setToolTip(GbkToQ(BannerLinks[static_cast<size_t>(k)]));
        OnEvent(labels[k], QEvent::MouseButtonRelease, [this, h = handlers[k]](QEvent* e) {
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) (this->*h)();
            return false;
        });
    }
    OnEvent(StatusBar1, QEvent::MouseButtonRelease, [this](QEvent* e) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) H6Click();
        return false;
    });
}

void TForm1::getNEWSTimerTimer() {
    getNEWSTimer->stop();
    if (serialPanel_->openAtOnce() && links_->mode() == 0) {
        // A port the command line opened stays open (a click would close it).
        serialPanel_->openAsUser();  // a failure is reported there
        setSendButtons(true);
        CheckBox1->setEnabled(true);
        CheckBox2->setEnabled(true);
    }
    serialPanel_->Label23Click();

    if (CheckBox8->isChecked()) {
        bool ok = false;
        const int port = Edit4->text().toInt(&ok);
        NMHTTP1->setProxy(Edit3->text(), static_cast<quint16>(ok && port > 0 && port < 65536 ? port : 8080));
    } else {
        NMHTTP1->clearProxy();
    }
    cacelGetnewsTimer->start(kConnectMs);
    NMHTTP1->get(QUrl(QString::fromStdString(platform_.newsAddress)), kTransferMs);
}

void TForm1::cacelGetnewsTimerTimer() {
    cacelGetnewsTimer->stop();
    // A server that has not answered by now is given up, connection and all.
    if (NMHTTP1->running() && !NMHTTP1->answered()) NMHTTP1->abort();
}

void TForm1::newsFinished(bool ok, const QByteArray& body) {
    cacelGetnewsTimer->stop();
    // Any failure stays silent: the banner and the title keep what they have.
    if (!ok) return;
    const NewsPage page = ParseNewsPage(std::string(body.constData(), static_cast<size_t>(body.size())));

    // Each label as wide as its caption, one after the other.
    QLabel* labels[] = {H1, H2, H3, H4, H5};
    for (int k = 0; k < 5; ++k) {
        const std::string& caption = page.captions[static_cast<size_t>(k)];
        labels[k]->setText(GbkToQ(caption));
        labels[k]->setFixedWidth(6 * (static_cast<int>(caption.size()) + 1));
    }
    if (QLayout* row = Panel4->layout()) row->setSpacing(0);

    const int order = CompareRelease(page.release, VersionText);
    const QString title = windowTitle();
    if (order > 0) {
        if (IsEnglish)
            console_->print("Find the Newest version:" + page.release + "\r\n" + page.note + "\r\n" + page.download);
        else
            console_->print(G("发现最新版本:") + page.release + "\r\n" + page.note + G("\r\n下载地址:\r\n") + page.download);
        setWindowTitle(GbkToQ((IsEnglish ? G("(★Find the Newest version V") : G("(★有新版本V")) +
                              page.release + G("★)")) +
                       title);
    } else if (order == 0) {
        setWindowTitle(title + (IsEnglish ? QStringLiteral("(Newest version)") : QString::fromUtf8("(最新版本)")));
    } else {
        setWindowTitle(title + (IsEnglish ? QStringLiteral("(Beyond version)") : QString::fromUtf8("(超前版本)")));
    }
    for (int k = 0; k < 5; ++k) {
        BannerLinks[static_cast<size_t>(k)] = page.addresses[static_cast<size_t>(k)];
        labels[k]->setToolTip(GbkToQ(page.addresses[static_cast<size_t>(k)]));
    }
}

void TForm1::Button7Click() {
    // Linux keeps the proxy in the environment, not in a registry.
    std::string setting = platform_.system->environment("http_proxy");
    if (setting.empty()) setting = platform_.system->environment("HTTP_PROXY");
    if (setting.empty()) return;
    CheckBox8->setChecked(true);
    const std::string hostPort = ProxyHostPort(setting);
    const size_t colon = hostPort.find(':');
    Edit3->setText(GbkToQ(hostPort.substr(0, colon)));
    Edit4->setText(colon == std::string::npos ? QString() : GbkToQ(hostPort.substr(colon + 1)));
}

void TForm1::openBannerLink(int k) {
    const std::string& address = BannerLinks[static_cast<size_t>(k - 1)];
    // A page from the network chooses these: only web addresses are opened.
    if (platform_.browser && IsWebAddress(address)) platform_.browser->openUrl(address);
}

void TForm1::H1Click() { openBannerLink(1); }
void TForm1::H2Click() { openBannerLink(2); }
void TForm1::H3Click() { openBannerLink(3); }
void TForm1::H4Click() { openBannerLink(4); }
void TForm1::H5Click() { openBannerLink(5); }
void TForm1::H6Click() { openBannerLink(6); }
void TForm1::H7Click() { openBannerLink(7); }
void TForm1::PCB1Click() { openBannerLink(7); }
