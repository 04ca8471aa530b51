// The main window's frame: construction, start-up, shutdown, layout handlers.
#include "app/commainform.h"

#include <QCloseEvent>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/language.h"
#include "link/comname.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/receiveview.h"

namespace {
const char kTaiwanWarning[] =
    "您的系统是繁体.为了避免显示乱码,请按如下设置:\r\n控制面板 / 区域和语言 / 管理 / 非Unicode程序的语言 / "
    "更改系统区域语言设置为:中文(简体,中国)\r\n\r\nYour Windows system is Traditional China.In order to avoid "
    "the garbled,Please change language:\r\nControl panel / regional and language / management / non Unicode "
    "program language / change system regional language settings: Chinese (simplified, China)\r\n\r\n";
const char kEnglishWarning[] =
    "Your Windows system is English.In order to avoid the garbled,Please change language:\r\nControl panel / "
    "regional and language / management / non Unicode program language / change system regional language "
    "settings: Chinese (simplified, China)\r\n\r\n";
}  // namespace

TForm1::TForm1(const Platform& platform, QWidget* parent) : QMainWindow(parent), platform_(platform) {
    setObjectName(QStringLiteral("Form1"));
    ComPort = platform_.serial;
    buildUi();
    // Until the port list is refreshed it holds the ports the system registers.
    for (const std::string& name : ComPort->listPorts()) ComComboBox1->addItem(GbkToQ(name));
    connectHandlers();
    FormCreate();
}

TForm1::~TForm1() {
    // Child sockets are destroyed after this body and report their close:
    // no handler may run on a half-destroyed window.
    for (QObject* o : std::initializer_list<QObject*>{ClientSocket, ServerSocket, NMUDP, ComPort, platform_.ports})
        if (o) o->disconnect(this);
    for (QTcpSocket* c : ServerClients) c->disconnect(this);
}

void TForm1::connectHandlers() {
    connect(Button_Open, &QPushButton::clicked, this, [this] { Button_OpenClick(); });
    connect(ComPort, &SerialComponent::afterOpen, this, &TForm1::ComPortOpen);
    connect(ComPort, &SerialComponent::afterClose, this, &TForm1::ComPortClose);
    connect(ComPort, &SerialComponent::rxChar, this, &TForm1::ComPortRxChar);
    connect(ComPort, &SerialComponent::ring, this, &TForm1::ComPortRing);
    connect(ComPort, &SerialComponent::ctsChange, this, &TForm1::ComPortCTSChange);
    connect(ComPort, &SerialComponent::dsrChange, this, &TForm1::ComPortDSRChange);
    connect(ComPort, &SerialComponent::rlsdChange, this, &TForm1::ComPortRLSDChange);
    connect(ComPort, &SerialComponent::rx80Full, this, &TForm1::ComPortRx80Full);
    connect(ComComboBox2, QOverload<int>::of(&QComboBox::activated), this, [this] { ComComboBox2Change(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(N23, &QAction::triggered, this, [this] { BitBtn4Click(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(CheckBox5, &QCheckBox::toggled, this, [this] { CheckBox5Click(); });
    connect(timeoutCRLF, &QCheckBox::toggled, this, [this] { timeoutCRLFClick(); });
    connect(SpeedButton2, &QAction::triggered, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton1, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    connect(N200K, &QAction::triggered, this, [this] { N200KClick(); });
    connect(N500K, &QAction::triggered, this, [this] { N500KClick(); });
    connect(N1M, &QAction::triggered, this, [this] { N1MClick(); });
    connect(N2M, &QAction::triggered, this, [this] { N2MClick(); });
    connect(N5M, &QAction::triggered, this, [this] { N5MClick(); });
    Memo->onKey = [this](QKeyEvent* e) { memoKeyEvent(e); };
    for (QWidget* w : std::initializer_list<QWidget*>{timeoutText, verify_Num_edit, Edit1, Edit_Data})
        w->installEventFilter(this);

    connect(Button_Send, &QPushButton::clicked, this, [this] { Button_SendClick(); });
    connect(CheckBox4, &QCheckBox::toggled, this, [this] { CheckBox4Click(); });
    connect(NewLine_CB, &QCheckBox::toggled, this, [this] { NewLine_CBClick(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
    SendStringTimer->setTimerType(Qt::PreciseTimer);
    connect(SendStringTimer, &QTimer::timeout, this, [this] { SendStringTimerTimer(); });
    // Menu check marks are toggled by the handlers themselves.
    auto menuHandler = [this](QAction* a, void (TForm1::*handler)()) {
        connect(a, &QAction::triggered, this, [this, a, handler](bool checked) {
            a->setChecked(!checked);
            (this->*handler)();
        });
    };
    menuHandler(term_enter_send, &TForm1::term_enter_sendClick);
    menuHandler(term_key_send, &TForm1::term_key_sendClick);
    menuHandler(term_showtype, &TForm1::term_showtypeClick);
    menuHandler(Open_immediately, &TForm1::Open_immediatelyClick);

    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(N10, &QAction::triggered, this, [this] { N10Click(); });
    Splitter1->onMoved = [this] { Splitter1Moved(); };

    // Port list and link choice.
    connect(ComComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this] { ComComboBox1Change(); });
    connect(N36, &QAction::triggered, this, [this] { Label23Click(); });
    connect(TCPClient1, &QAction::triggered, this, [this] { TCPClient1Click(); });
    connect(TCPServer1, &QAction::triggered, this, [this] { TCPServer1Click(); });
    connect(UDP1, &QAction::triggered, this, [this] { UDP1Click(); });
    for (QAction* placeholder : {COM11, COM21})
        connect(placeholder, &QAction::triggered, this, [this, placeholder] { MenuComItemClick(placeholder); });
    COM11->setData(0);
    COM21->setData(1);
    Label23->installEventFilter(this);
    Image2->installEventFilter(this);
    if (platform_.ports)
        connect(platform_.ports, &PortSystem::serialDeviceArrived, this, [this] { DeviceArrival(); });

    // Network links.
    connect(Connect, &QPushButton::clicked, this, [this] { ConnectClick(); });
    connect(disConnect, &QPushButton::clicked, this, [this] { disConnectClick(); });
    connect(ClientSocket, &QTcpSocket::connected, this, [this] { ClientSocketConnect(); });
    connect(ClientSocket, &QTcpSocket::disconnected, this, [this] { ClientSocketDisconnect(); });
    connect(ClientSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { ClientSocketError(e); });
    connect(ClientSocket, &QTcpSocket::readyRead, this, [this] { ClientSocketRead(); });
    connect(ServerSocket, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* c = ServerSocket->nextPendingConnection()) {
            ServerClients.push_back(c);
            connect(c, &QTcpSocket::readyRead, this, [this, c] { ServerSocketClientRead(c); });
            connect(c, &QTcpSocket::disconnected, this, [this, c] { ServerSocketClientDisconnect(c); });
            connect(c, &QTcpSocket::errorOccurred, this,
                    [this, c](QAbstractSocket::SocketError e) { ServerSocketClientError(c, e); });
            ServerSocketClientConnect(c);
        }
    });
    connect(NMUDP, &QUdpSocket::readyRead, this, [this] {
        while (NMUDP->hasPendingDatagrams()) {
            const qint64 size = std::max<qint64>(0, NMUDP->pendingDatagramSize());
            QByteArray datagram(static_cast<qsizetype>(size), '\0');
            const qint64 got = NMUDP->readDatagram(datagram.data(), size);
            if (got < 0) break;
            NMUDPDataReceived(std::string(datagram.constData(), static_cast<size_t>(got)), static_cast<int>(got));
        }
    });
    connect(Refresh100msTimer, &QTimer::timeout, this, [this] { Rfreues100msTimer(); });
    connect(getNEWSTimer, &QTimer::timeout, this, [this] { getNEWSTimerTimer(); });
    for (QWidget* w : std::initializer_list<QWidget*>{H1, H2, H3, H4, H5, Panel1, Panel4, Panel5}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void TForm1::memoKeyEvent(QKeyEvent* e) {
    // Keys the terminal passes on are typed into the window at its end.
    std::string shown;
    auto flush = [&] {
        if (!shown.empty()) winprint(shown);
        shown.clear();
    };
    for (char key : KeyPressBytes(e)) {
        MemoKeyPress(key);
        switch (key) {
            case 0: break;  // swallowed
            case '\b': flush(); Memo->removeLastChar(); break;
            case '\r': case '\n': shown += "\r\n"; break;
            case '\x03': case '\x18': flush(); Memo->copy(); break;
            case '\x16': shown += QToGbk(QApplication::clipboard()->text()); break;
            case '\t': shown += key; break;
            default:
                if (static_cast<unsigned char>(key) >= 0x20) shown += key;
                break;
        }
    }
    flush();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == timeoutText || watched == verify_Num_edit || watched == Edit1 || watched == Edit_Data)) {
        // Only keys that type a character reach the key filters, one byte each.
        const std::string bytes = KeyPressBytes(static_cast<QKeyEvent*>(event));
        if (bytes.empty()) return false;
        bool keep = true;
        for (char key : bytes) {
            if (!keep) break;  // one refusal per key press
            if (watched == Edit1) keep = Edit1KeyPress(key) && keep;
            else if (watched == Edit_Data) keep = Edit_DataKeyPress(key) && keep;
            else keep = timeoutTextKeyPress(key) && keep;  // shared by both number edits
        }
        return !keep;
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == timeoutText) timeoutTextExit();
        else if (watched == verify_Num_edit) verify_Num_editExit();
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && (watched == Label23 || watched == Image2)) {
        Label23Click();
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        const QLabel* labels[] = {H1, H2, H3, H4, H5};
        for (int i = 0; i < 5; ++i)
            if (watched == labels[i]) {
                HMouseMove(i + 1);
                return false;
            }
        if (watched == Panel1 || watched == Panel4 || watched == Panel5) PanelsMouseMove();
    }
    return false;
}

void TForm1::FormCreate() {
    if (!IniImported) {
        // 1. Language environment check.
        const int lang = platform_.system->defaultLangId();
        if (lang == LangChineseTaiwan) {
            Memo->setGbkText(G(kTaiwanWarning));
        } else if (lang == LangEnglishUS || lang == LangEnglishUK) {
            IsEnglish = true;
            Memo->setGbkText(G(kEnglishWarning));
        }
        // 2. Title.
        setWindowTitle(GbkToQ("VELTO V" + VersionText + G("串口数据调试器  —— VELTO开发组出品")));
        // 3. Geometry.
        resize(792, 600);
        move(250, 180);
        // 4. Receive window colours (the font is set where it is built).
        Memo->setTextColor(Qt::black);
        Memo->setBackgroundColor(Qt::white);
        // 5.-8.
        verifyBox->setCurrentIndex(0);
        BuildRows();
        setSendBoxText(TextModeText);
        Panel2->hide();
        Splitter1->hide();
        ProgressBar1->hide();
    }
    // 9. Name the serial port from the port list.
    if (ComComboBox1->count() >= 1) ComPort->setPortName(ExtractComName(QToGbk(ComComboBox1->currentText())));
    if (IniImported) return;
    // 12. Status bar widths and font.
    const int h = StatusBar1->height();
    StatusBar1->setPanelWidth(0, 5 * h);
    StatusBar1->setPanelWidth(1, 4 * h);
    StatusBar1->setPanelWidth(2, 4 * h);
    StatusBar1->setPanelWidth(3, 25 * h);
    StatusBar1->setPanelWidth(4, 50);
    QFont f = StatusBar1->font();
    f.setPointSize(9);
    StatusBar1->setFont(f);
    // 14. The one-shot start-up timer.
    getNEWSTimer->start();
}

void TForm1::getNEWSTimerTimer() {
    getNEWSTimer->stop();
    if (Open_immediately->isChecked() && LinkMode == 0) {
        Button_Open->click();
        Button4->setEnabled(true);
        Button_Send->setEnabled(true);
        CheckBox1->setEnabled(true);
        CheckBox2->setEnabled(true);
    }
    Label23Click();
}

void TForm1::stopAutoSending() {
    CheckBox6->setChecked(false);
    Send_N_StringTimer->stop();
    CheckBox3->setChecked(false);
    SendStringTimer->stop();
}

void TForm1::FormClose() {
    StopFlag = true;
    stopAutoSending();
    saveconfig->click();
    if (ComPort->connected()) {
        try {
            ComPort->close();
        } catch (...) {
            // shutting down: nothing left to report to
        }
    }
    closeTcpSockets();
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    e->accept();
}

void TForm1::winprint(const std::string& text) {
    Memo->appendGbk(text);
    Memo->scrollToEnd();
}

void TForm1::Button5Click() {
    if (!Panel2->isHidden()) {
        Panel2->hide();
        Splitter1->hide();
        Button5->setText(IsEnglish ? QStringLiteral("EXT") : QString::fromUtf8("扩展"));
    } else {
        Panel2->show();
        Splitter1->show();
        Button5->setText(IsEnglish ? QStringLiteral("Hide") : QString::fromUtf8("隐藏"));
    }
    Splitter1Moved();
    Memo->setFocus();
}

void TForm1::N10Click() {
    const bool show = !!Panel2->isHidden();
    Panel2->setVisible(show);
    Splitter1->setVisible(show);
    PageControl1->setCurrentWidget(TabSheet1);
    Splitter1Moved();
}

void TForm1::Button6Click() {
    if (!Panel1->isHidden()) {
        Panel1->hide();
        Panel4->hide();
        Button6->setText(QString::fromUtf8("■"));
    } else {
        // The layout keeps Panel5 above Panel1 whatever the order of showing.
        Panel5->hide();
        Panel1->show();
        Panel5->show();
        Button6->setText(QString::fromUtf8("━"));
    }
    Memo->setFocus();
}
