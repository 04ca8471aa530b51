// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The banner and the news: the delayed start-up step that fetches the news
// page (through the proxy boxes), the banner's web links H1 .. H7 and their
// hover colour, and the proxy check.
#include <QObject>
#include <QString>
#include <array>
#include <string>

class QAction;
class QByteArray;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class Browser;
class Console;
class NewsClient;
class SystemInfo;

class NewsRoom : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QTimer* getNEWSTimer;       // the delayed start-up step
        QTimer* cacelGetnewsTimer;  // gives up the news fetch
        NewsClient* NMHTTP1;        // the news fetch
        QPushButton* Button7;       // "检查代理" (hidden)
        QCheckBox* CheckBox8;       // "通过代理" (hidden)
        QLineEdit* Edit3;           // the proxy's host (hidden)
        QLineEdit* Edit4;           // the proxy's port (hidden)
        QAction* PCB1;              // "PCB打样"
        QLabel* H1;                 // "欢迎使用专业串口调试工具VELTO !"
        QLabel* H2;                 // "VELTO开发组出品"
        QLabel* H3;                 // "最新版本下载地址："
        QLabel* H4;                 // "www.velto-tools.net"
        QLabel* H5;                 // "欢迎提出建议: mail@velto-tools.net"
        QLabel* H6;                 // "PCB打样找我们:"
        QLabel* H7;                 // "快速、实惠、可靠"
        QWidget* Panel4;            // the information strip the banner sits on
    };
    // What the room asks of the rest of the window.
    class Host {
    public:
        virtual ~Host() = default;
        // The rest of the delayed start-up step (the port), before the fetch.
        virtual void startUp() = 0;
        virtual QString title() const = 0;
        virtual void setTitle(const QString& title) = 0;
    };
    struct Services {
        SystemInfo& system;
        Browser* browser;  // none: web addresses are not opened
        std::string newsAddress;
    };
    NewsRoom(const Controls& controls, Host& host, Console& console, const Services& services,
             QObject* parent = nullptr);

    void getNEWSTimerTimer();
    void cacelGetnewsTimerTimer();
    void Button7Click();
    void H1Click();
    void H2Click();
    void H3Click();
    void H4Click();
    void H5Click();
    void H6Click();
    void H7Click();
    void PCB1Click();
    void HMouseMove(int index);  // H1MouseMove .. H5MouseMove
    void PanelsMouseMove();      // Panel1MouseMove, Panel4MouseMove, Panel5MouseMove
    // Opens BannerLinks entry k (1 .. 7) when it is a web address.
    void openBannerLink(int k);
    // After start-up: the proxy boxes follow the system's proxy, and the
    // delayed step is started.
    void begin();
    // Gives up the fetch (the window closes).
    void abort();

    // The web address Hk opens (k = 1 .. 7).
    const std::string& bannerLink(int k) const { return BannerLinks.at(static_cast<size_t>(k - 1)); }

private:
    // The web addresses H1 .. H7 open (entry k - 1 for Hk); a news page replaces 1 .. 5.
    std::array<std::string, 7> BannerLinks = {
        "https://www.velto-tools.net/",          "https://www.velto-tools.net/",
        "https://www.velto-tools.net/",          "https://www.velto-tools.net/download/",
        "https://www.velto-tools.net/",          "https://www.velto-tools.net/pcb/",
        "https://www.velto-tools.net/pcb/"};
    void newsFinished(bool ok, const QByteArray& body);

    Controls c_;
    Host& host_;
    Console& console_;
    Services s_;
};
