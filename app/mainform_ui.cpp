// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the widgets of the main window: names, captions, defaults, places.
#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/commainform.h"
#include "base/gbk.h"
#include "link/serialsettings.h"
#include "ui/elidedcombo.h"
#include "ui/captionwidth.h"
#include "ui/cablediagram.h"
#include "ui/panels.h"
#include "ui/receiveview.h"
#include "ui/sendbox.h"

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The designed hints, by control.
const struct {
    const char* control;
    const char* hint;
} kHints[] = {
    {"Label23", "点击刷新串口"},
    {"Image2", "刷新"},
    {"CustomBaudInput", "输入自定义波特率"},
    {"timeoutText", "超时时间必须比包间隔时间短"},
    {"Edit1", "定时周期: 1到2147483647毫秒"},
    {"Edit_Data", "按“CTRL+回车”可发送"},
    {"NewLine_CB", "加回车换行"},
    {"verify_Num_edit", "从第一个自己开始填1"},
};

template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* label(QWidget* parent, const char* name, const char* caption) {
    return named(new QLabel(U(caption), parent), name);
}
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = named(new QPushButton(U(caption), parent), name);
    b->setAutoDefault(false);
    return b;
}
QCheckBox* check(QWidget* parent, const char* name, const char* caption, bool checked = false) {
    auto* c = named(new QCheckBox(U(caption), parent), name);
    c->setChecked(checked);
    return c;
}
QLineEdit* edit(QWidget* parent, const char* name, const char* text, int width = 0) {
    auto* e = named(new QLineEdit(U(text), parent), name);
    if (width) e->setFixedWidth(width);
    return e;
}
QHBoxLayout* hbox(QWidget* w) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(1, 0, 1, 0);
    l->setSpacing(3);
    return l;
}
}  // namespace

void TForm1::buildUi() {
    QFont formFont;
    formFont.setFamilies({U("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                          QStringLiteral("Noto Sans CJK SC")});
    formFont.setPointSize(9);
    setFont(formFont);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Receive window with the side panel to its right.
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    Memo = named(new ReceiveView(central), "Memo");
    QFont memoFont;
    memoFont.setFamilies({U("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei Mono"),
                          QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("monospace")});
    memoFont.setPointSize(9);
    Memo->setFont(memoFont);
    top->addWidget(Memo, 1);
    Panel2 = named(new QWidget(central), "Panel2");
    Panel2->setFixedWidth(365);
    Splitter1 = named(new VSplitter(Panel2, central), "Splitter1");
    top->addWidget(Splitter1);
    top->addWidget(Panel2);
    auto* p2lay = new QVBoxLayout(Panel2);
    p2lay->setContentsMargins(0, 0, 0, 0);
    PageControl1 = named(new QTabWidget(Panel2), "PageControl1");
    p2lay->addWidget(PageControl1);
    TabSheet1 = named(new QWidget, "TabSheet1");
    TabSheet2 = named(new QWidget, "TabSheet2");
    PageControl1->addTab(TabSheet1, U("多条字符串发送"));
    PageControl1->addTab(TabSheet2, QStringLiteral("stm32/GD32 ISP"));
    auto* t1lay = new QVBoxLayout(TabSheet1);
    t1lay->setContentsMargins(1, 1, 1, 1);
    auto* heads = new QHBoxLayout;
    CheckBox6 = check(TabSheet1, "CheckBox6", "循环发送");
    CheckBox6->setFixedHeight(20);  // the row height of the panel
    Edit35 = edit(TabSheet1, "Edit35", "1");
    Edit35->hide();
    Label5 = label(TabSheet1, "Label5", "←拖动加宽");
    heads->addWidget(CheckBox6);
    heads->addWidget(Label5);
    BitBtn3 = button(TabSheet1, "BitBtn3", "导入ini");
    BitBtn2 = button(TabSheet1, "BitBtn2", "多条帮助");
    heads->addWidget(BitBtn3);
    heads->addWidget(BitBtn2);
    heads->addStretch(1);
    t1lay->addLayout(heads);
    ScrollBox1 = named(new QScrollArea(TabSheet1), "ScrollBox1");
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->verticalScrollBar()->setSingleStep(16);
    ScrollBoxContent = new QWidget;
    ScrollBox1->setWidget(ScrollBoxContent);
    ScrollBox1->setWidgetResizable(false);
    t1lay->addWidget(ScrollBox1, 1);
    Labe4 = label(ScrollBoxContent, "Labe4", "HEX ");
    Label24 = label(ScrollBoxContent, "Label24", "字符串(双击注释)            ");
    Label25 = label(ScrollBoxContent, "Label25", "点击发送          ");
    Label11 = label(ScrollBoxContent, "Label11", "  顺序 延时");
    Label12 = label(ScrollBoxContent, "Label12", "ms");
    // Column heads sit above the rows, on the scrolled area.
    SpeedButton3 = button(ScrollBoxContent, "SpeedButton3", "+");
    SpeedButton4 = button(ScrollBoxContent, "SpeedButton4", "-");
    SpeedButton3->setFixedSize(18, 18);
    SpeedButton4->setFixedSize(18, 18);
    root->addLayout(top, 1);

    // The flash programmer's page.
    auto* t2lay = new QVBoxLayout(TabSheet2);
    t2lay->setContentsMargins(4, 4, 4, 4);
    isp255_stm32 = button(TabSheet2, "isp255_stm32", "开始下载");
    writelow = named(new QRadioButton(U("烧64K字节约10秒,稍慢(普通串口)"), TabSheet2), "writelow");
    writemiddle = named(new QRadioButton(U("烧64K字节约5.3秒,适中(CH340)"), TabSheet2), "writemiddle");
    writemiddle->setChecked(true);
    Memo_stm32help = named(new QPlainTextEdit(TabSheet2), "Memo_stm32help");
    Memo_stm32help->setEnabled(false);
    Memo_stm32help->setFrameShape(QFrame::NoFrame);
    {
        // Disabled so it takes no focus or edits, but it is read: keep the
        // text as dark as normal text instead of the faint disabled grey.
        QPalette p = Memo_stm32help->palette();
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::WindowText));
        Memo_stm32help->setPalette(p);
    }
    Memo_stm32help->setMinimumHeight(150);
    Image1 = named(new CableDiagram(TabSheet2), "Image1");
    t2lay->addWidget(isp255_stm32, 0, Qt::AlignLeft);
    t2lay->addWidget(writelow);
    t2lay->addWidget(writemiddle);
    VerifyAfterWrite = check(TabSheet2, "VerifyAfterWrite", "写入后校验");
    t2lay->addWidget(VerifyAfterWrite);
    t2lay->addWidget(Memo_stm32help, 1);
    t2lay->addWidget(Image1, 0, Qt::AlignLeft);
    t2lay->addStretch(0);

    // Button row.
    Panel5 = named(new QWidget(central), "Panel5");
    Panel5->setFixedHeight(24);
    Panel5->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* p5 = hbox(Panel5);
    Button1 = button(Panel5, "Button1", "清除窗口");
    Button3 = button(Panel5, "Button3", "打开文件");
    Edit2 = edit(Panel5, "Edit2", "");
    Button4 = button(Panel5, "Button4", "发送文件");
    Button8 = button(Panel5, "Button8", "停止");
    BitBtn5 = button(Panel5, "BitBtn5", "清发送区");
    RulesOn = check(Panel5, "RulesOn", "自动应答");
    CheckBox18 = check(Panel5, "CheckBox18", "English");
    saveconfig = button(Panel5, "saveconfig", "保存参数");
    Button5 = button(Panel5, "Button5", "扩展");
    Button6 = button(Panel5, "Button6", "━");
    for (QWidget* w : std::initializer_list<QWidget*>{Button1, Button3, Edit2, Button4, Button8, BitBtn5, RulesOn, CheckBox18,
                                                      saveconfig, Button5, Button6})
        p5->addWidget(w, w == Edit2 ? 1 : 0);
    root->addWidget(Panel5);

    ProgressBar1 = named(new QProgressBar(central), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setFixedHeight(16);
    ProgressBar1->setTextVisible(false);
    root->addWidget(ProgressBar1);

    // Link and send area.
    Panel1 = named(new QWidget(central), "Panel1");
    Panel1->setFixedHeight(98);
    auto* p1 = new QHBoxLayout(Panel1);
    p1->setContentsMargins(2, 1, 2, 1);
    p1->setSpacing(4);
    auto* linkCol = new QGridLayout;
    linkCol->setSpacing(0);
    linkCol->setContentsMargins(0, 0, 0, 0);
    Label23 = label(Panel1, "Label23", "端口号 ");
    ComComboBox1 = named(new ElidedComboBox(Panel1), "ComComboBox1");
    ComComboBox1->setMinimumWidth(150);
    linkCol->addWidget(Label23, 0, 0);
    linkCol->addWidget(ComComboBox1, 0, 1);

    PanelCom = named(new QWidget(Panel1), "PanelCom");
    auto* pc = new QGridLayout(PanelCom);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(0);
    ComLed1 = named(new ComLed(PanelCom), "ComLed1");
    Button_Open = button(PanelCom, "Button_Open", "打开串口");
    Image2 = label(PanelCom, "Image2", "⟳");
    Image2->setCursor(Qt::PointingHandCursor);
    Label18 = label(PanelCom, "Label18", "波特率:  ");
    ComComboBox2 = named(new QComboBox(PanelCom), "ComComboBox2");
    ComComboBox2->addItem(QStringLiteral("Custom"));
    for (size_t i = 1; i < BaudRateTable.size(); ++i) ComComboBox2->addItem(QString::number(BaudRateTable[i]));
    ComComboBox2->setCurrentIndex(kBaud115200Index);
    CustomBaudInput = edit(PanelCom, "CustomBaudInput", "2000000", 70);
    CustomBaudInput->setStyleSheet(QStringLiteral("background: yellow"));
    CustomBaudInput->setEnabled(false);
    CustomBaudInput->hide();
    CheckBox2 = check(PanelCom, "CheckBox2", "RTS", true);
    CheckBox1 = check(PanelCom, "CheckBox1", "DTR", true);
    CheckBox2->setEnabled(false);
    CheckBox1->setEnabled(false);
    BitBtn4 = button(PanelCom, "BitBtn4", "更多串口设置");
    auto* openRow = new QHBoxLayout;
    openRow->addWidget(ComLed1);
    openRow->addWidget(Button_Open, 1);
    openRow->addWidget(Image2);
    openRow->addWidget(BitBtn4);
    pc->addLayout(openRow, 0, 0, 1, 3);
    pc->addWidget(Label18, 1, 0);
    pc->addWidget(ComComboBox2, 1, 1);
    pc->addWidget(CustomBaudInput, 1, 2);
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(CheckBox2);
    lineRow->addWidget(CheckBox1);
    lineRow->addStretch(1);
    pc->addLayout(lineRow, 2, 0, 1, 3);

    PanelNet = named(new QWidget(Panel1), "PanelNet");
    auto* pn = new QGridLayout(PanelNet);
    pn->setContentsMargins(0, 0, 0, 0);
    pn->setSpacing(0);
    Label3 = label(PanelNet, "Label3", "远程 ");
    Label13 = label(PanelNet, "Label13", "本地 ");
    remoteIP = edit(PanelNet, "remoteIP", "192.168.1.100");
    remotePort = edit(PanelNet, "remotePort", "80", 50);
    localIP = named(new QComboBox(PanelNet), "localIP");
    localIP->setEditable(true);
    localIP->setEditText(QStringLiteral("127.0.0.1"));
    localPort = edit(PanelNet, "localPort", "777", 50);
    Connect = button(PanelNet, "Connect", "连接");
    disConnect = button(PanelNet, "disConnect", "断开");
    pn->addWidget(Label3, 0, 0);
    pn->addWidget(remoteIP, 0, 1);
    pn->addWidget(remotePort, 0, 2);
    pn->addWidget(Label13, 1, 0);
    pn->addWidget(localIP, 1, 1);
    pn->addWidget(localPort, 1, 2);
    pn->addWidget(Connect, 2, 1);
    pn->addWidget(disConnect, 2, 2);
    PanelNet->hide();
    linkCol->addWidget(PanelCom, 1, 0, 1, 2);
    linkCol->addWidget(PanelNet, 1, 0, 1, 2);
    H6 = label(Panel1, "H6", "PCB打样找我们:");
    H7 = label(Panel1, "H7", "快速、实惠、可靠");
    H6->setFixedHeight(16);
    H7->setFixedHeight(16);
    auto* sponsor = new QHBoxLayout;
    sponsor->addWidget(H6);
    sponsor->addWidget(H7);
    sponsor->addStretch(1);
    linkCol->addLayout(sponsor, 2, 0, 1, 2);
    p1->addLayout(linkCol);

    Button_Send = button(Panel1, "Button_Send", "发  送");
    Button_Send->setDefault(true);
    Button_Send->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    Button_Send->setFixedWidth(64);

    auto* sendCol = new QVBoxLayout;
    sendCol->setSpacing(0);
    sendCol->setContentsMargins(0, 0, 0, 0);
    Panel8 = named(new QWidget(Panel1), "Panel8");
    auto* p8 = hbox(Panel8);
    CheckBox5 = check(Panel8, "CheckBox5", "HEX显示    ");
    Button42 = button(Panel8, "Button42", "保存数据");
    CheckBox19 = check(Panel8, "CheckBox19", "接收数据到文件");
    timeoutCRLF = check(Panel8, "timeoutCRLF", "加时间戳和分包显示,", true);
    Label1 = label(Panel8, "Label1", "超时时间:");
    timeoutText = edit(Panel8, "timeoutText", "20", 40);
    Label9 = label(Panel8, "Label9", "ms");
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox5, Button42, CheckBox19, timeoutCRLF, Label1,
                                                      timeoutText, Label9})
        p8->addWidget(w);
    p8->addStretch(1);
    Panel9 = named(new QWidget(Panel1), "Panel9");
    // The option rows set the window's minimum width: narrower, their
    // controls would overlap.
    Panel8->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Panel9->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* p9 = hbox(Panel9);
    CheckBox4 = check(Panel9, "CheckBox4", "HEX发送   ");
    CheckBox3 = check(Panel9, "CheckBox3", "定时发送:  ");
    Edit1 = edit(Panel9, "Edit1", "1000", 50);
    Label2 = label(Panel9, "Label2", "ms/次  ");
    NewLine_CB = check(Panel9, "NewLine_CB", "加回车换行");
    Label21 = label(Panel9, "Label21", "第");
    verify_Num_edit = edit(Panel9, "verify_Num_edit", "1", 28);
    Label10 = label(Panel9, "Label10", "字节至末尾加校验:");
    verifyBox = named(new QComboBox(Panel9), "verifyBox");
    verifyBox->addItems({QStringLiteral("None"), QStringLiteral("ModbusCRC16"), QStringLiteral("CCITT-CRC16"),
                         QStringLiteral("CRC32"), QStringLiteral("0-ADD"), QStringLiteral("ADD"),
                         QStringLiteral("XOR")});
    // The last check code sent sits at the end of the row above: the send
    // options' row holds every caption whole at the window's design width.
    Edit5 = edit(Panel8, "Edit5", "", 90);
    Edit5->setEnabled(false);
    p8->addWidget(Edit5);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox4, CheckBox3, Edit1, Label2, NewLine_CB, Label21,
                                                      verify_Num_edit, Label10, verifyBox})
        p9->addWidget(w);
    p9->addStretch(1);
    auto* dataRow = new QHBoxLayout;
    Edit_Data = named(new SendBox(Panel1), "Edit_Data");
    Edit_Data->setTabChangesFocus(true);
    Edit_Data->setMinimumHeight(30);
    dataRow->addWidget(Button_Send);
    dataRow->addWidget(Edit_Data, 1);
    sendCol->addWidget(Panel8);
    sendCol->addWidget(Panel9);
    sendCol->addLayout(dataRow, 1);
    p1->addLayout(sendCol, 1);
    root->addWidget(Panel1);

    // Information strip.
    Panel4 = named(new QWidget(central), "Panel4");
    Panel4->setFixedHeight(19);
    Panel4->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* p4 = hbox(Panel4);
    H1 = label(Panel4, "H1", "欢迎使用专业串口调试工具VELTO !");
    H2 = label(Panel4, "H2", "VELTO开发组出品");
    H3 = label(Panel4, "H3", "最新版本下载地址：");
    H4 = label(Panel4, "H4", "www.velto-tools.net");
    H5 = label(Panel4, "H5", "欢迎提出建议: mail@velto-tools.net");
    for (QLabel* h : {H1, H2, H3, H4, H5, H6, H7}) {
        QPalette pal = h->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 128));  // navy
        h->setPalette(pal);
        h->setCursor(Qt::PointingHandCursor);
    }
    for (QLabel* h : {H1, H2, H3, H4, H5}) p4->addWidget(h);
    p4->addStretch(1);
    root->addWidget(Panel4);

    StatusBar1 = named(new StatusPanels(central), "StatusBar1");
    StatusBar1->setPanelText(0, QLatin1String(kSiteText));
    StatusBar1->setPanelText(1, U("发送字节数"));
    StatusBar1->setPanelText(2, U("接收字节数"));
    StatusBar1->setPanelText(3, U("串口参数"));
    for (int i = 0; i < 4; ++i) StatusBar1->setPanelWidth(i, 90);
    root->addWidget(StatusBar1);

    // Hidden controls.
    GroupBox1 = named(new QGroupBox(U("更多串口设置"), central), "GroupBox1");
    ComComboBox3 = named(new QComboBox(GroupBox1), "ComComboBox3");
    ComComboBox4 = named(new QComboBox(GroupBox1), "ComComboBox4");
    ComComboBox5 = named(new QComboBox(GroupBox1), "ComComboBox5");
    ComComboBox6 = named(new QComboBox(GroupBox1), "ComComboBox6");
    ComComboBox3->addItems({"5", "6", "7", "8"});
    ComComboBox4->addItems({"1", "1.5", "2"});
    ComComboBox5->addItems({"None", "Odd", "Even", "Mark", "Space"});
    ComComboBox6->addItems({"Hardware", "Software", "None", "Custom"});
    GroupBox1->hide();
    Button7 = button(central, "Button7", "检查代理");
    CheckBox8 = check(central, "CheckBox8", "通过代理");
    Edit3 = edit(central, "Edit3", "");
    Edit4 = edit(central, "Edit4", "8080");
    for (QWidget* w : std::initializer_list<QWidget*>{Button7, CheckBox8, Edit3, Edit4}) w->hide();

    // Timers and components.
    auto timer = [this](const char* name, int interval, bool enabled) {
        auto* t = named(new QTimer(this), name);
        t->setInterval(interval);
        if (enabled) t->start();
        return t;
    };
    Refresh100msTimer = timer("Refresh100msTimer", 100, true);
    SendStringTimer = timer("SendStringTimer", 1000, false);
    Send_N_StringTimer = timer("Send_N_StringTimer", 1000, false);
    getNEWSTimer = timer("getNEWSTimer", 300, false);
    getNEWSTimer->setSingleShot(true);
    cacelGetnewsTimer = timer("cacelGetnewsTimer", 5000, false);
    NMHTTP1 = named(new NewsClient(this), "NMHTTP1");

    // Compact controls, so that the window keeps its design size of 792 x 600.
    for (QWidget* area : {Panel1, Panel5}) {
        for (QWidget* w : area->findChildren<QWidget*>()) {
            if (w == Edit_Data || w == Button_Send || w == PanelCom || w == PanelNet || w == Panel8 || w == Panel9 ||
                w == H6 || w == H7)  // the sponsor line is lower: the link column's rows add up to the panel
                continue;
            if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w))
                w->setFixedHeight(20);
            if (auto* b = qobject_cast<QPushButton*>(w)) KeepWidthToCaption(b);
        }
    }
    central->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 4px; }"));
    Edit5->setFixedWidth(60);
    verifyBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComComboBox1->setMinimumWidth(120);

    for (const auto& h : kHints)
        if (QWidget* w = findChild<QWidget*>(QLatin1String(h.control))) w->setToolTip(U(h.hint));

    buildMenu();
}

void TForm1::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [](QWidget* parent, const char* name, const char* caption) {
        auto* m = named(new QMenu(U(caption), parent), name);
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [](QMenu* m, const char* name, const char* caption, bool checkable = false, bool checked = false) {
        QAction* a = named(m->addAction(U(caption)), name);
        a->setCheckable(checkable);
        a->setChecked(checked);
        return a;
    };
    QMenu* m1 = menu(bar, "N1", "通讯端口");
    N1Menu = m1;
    N1 = m1->menuAction();
    N36 = item(m1, "N36", "刷新串口列表");
    m1->addSeparator();
    TCPClient1 = item(m1, "TCPClient1", "TCPClient", true);
    TCPServer1 = item(m1, "TCPServer1", "TCPServer", true);
    UDP1 = item(m1, "UDP1", "UDP", true);
    m1->addSeparator();
    COM11 = item(m1, "COM11", "COM1", true);
    COM21 = item(m1, "COM21", "COM2", true);
    bar->addMenu(m1);

    QMenu* m2 = menu(bar, "N2", "串口设置");
    N2 = m2->menuAction();
    PortOpenClose = item(m2, "PortOpenClose", "打开/关闭串口");
    m2->addSeparator();
    N23 = item(m2, "N23", "更多串口设置");
    Open_immediately = item(m2, "Open_immediately", "启动时立即打开串口", true, false);
    m2->addSeparator();
    N13 = item(m2, "N13", " 帮助");
    m2->addSeparator();
    Quit = item(m2, "Quit", "退出");
    bar->addMenu(m2);

    QMenu* m3 = menu(bar, "N3", "显示");
    N3 = m3->menuAction();
    SpeedButton2 = item(m3, "SpeedButton2", "字体/大小/...");
    SpeedButton1 = item(m3, "SpeedButton1", "背景颜色");
    ClearWindow = item(m3, "ClearWindow", "清除窗口");
    FindInWindow = item(m3, "FindInWindow", "查找...");
    SidePanel = item(m3, "SidePanel", "扩展/隐藏侧栏");
    QMenu* m29 = menu(m3, "N29", "显示缓冲上限");
    N29 = m29->menuAction();
    N200K = item(m29, "N200K", "200K", true);
    N500K = item(m29, "N500K", "500K", true, true);
    N1M = item(m29, "N1M", "1M", true);
    N2M = item(m29, "N2M", "2M", true);
    N5M = item(m29, "N5M", "5M", true);
    m3->addMenu(m29);
    m3->addSeparator();
    // How received bytes are shown as text and texts are sent.
    EncodingGbk = item(m3, "EncodingGbk", "GBK编码", true, true);
    EncodingUtf8 = item(m3, "EncodingUtf8", "UTF-8编码", true);
    auto* encodings = new QActionGroup(m3);
    encodings->addAction(EncodingGbk);
    encodings->addAction(EncodingUtf8);
    m3->addSeparator();
    N14 = item(m3, "N14", "帮助");
    bar->addMenu(m3);

    QMenu* m22 = menu(bar, "N22", "发送");
    N22 = m22->menuAction();
    QMenu* m4 = menu(m22, "N4", "终端仿真设置");
    SendNow = item(m22, "SendNow", "发送");
    GoToSendBox = item(m22, "GoToSendBox", "转到发送区");
    m22->addSeparator();
    N4 = m4->menuAction();
    term_enter_send = item(m4, "term_enter_send", "回车后发送输入行(带回显)", true);
    term_key_send = item(m4, "term_key_send", "按键立即发送该键值", true, true);
    term_showtype = item(m4, "term_showtype", "(按键即发送)本地回显", true);
    m22->addMenu(m4);
    QMenu* m24 = menu(m22, "N24", "发送文件设置");
    N24 = m24->menuAction();
    sendfile_0 = item(m24, "sendfile_0", "连续发送", true);
    sendfile_1 = item(m24, "sendfile_1", "每发256字节延时1毫秒", true, true);
    sendfile_10 = item(m24, "sendfile_10", "每发256字节延时10毫秒", true);
    sendfile_50 = item(m24, "sendfile_50", "每发256字节延时50毫秒", true);
    sendfile_100 = item(m24, "sendfile_100", "每发256字节延时100毫秒", true);
    m22->addMenu(m24);
    m22->addSeparator();
    N16 = item(m22, "N16", "帮助");
    bar->addMenu(m22);

    N10 = named(bar->addAction(U("多条字符串")), "N10");

    QMenu* m11 = menu(bar, "N11", "小工具");
    N11 = m11->menuAction();
    BitBtn1 = item(m11, "BitBtn1", "数据波形(示波器)");
    STM32ISP1 = item(m11, "STM32ISP1", "STM32ISP 烧写器");
    N12 = item(m11, "N12", "转换计算器");
    N12->setEnabled(false);
    AnswerRules = item(m11, "AnswerRules", "应答规则");
    QMenu* m7 = menu(m11, "N7", "LUA脚本");
    N7 = m7->menuAction();
    m7->addAction(U("尚未支持"));
    m11->addMenu(m7);
    N7->setEnabled(false);
    QMenu* m6 = menu(m11, "N6", "JSON接口");
    N6 = m6->menuAction();
    m6->addAction(U("尚未支持"));
    m11->addMenu(m6);
    N6->setEnabled(false);
    bar->addMenu(m11);

    QMenu* mh = menu(bar, "MenuHelp", "帮助");
    MenuHelp = mh->menuAction();
    N17 = item(mh, "N17", "使用帮助");
    N20 = item(mh, "N20", "问答");
    N18 = item(mh, "N18", "更新历史");
    N19 = item(mh, "N19", "关于");
    bar->addMenu(mh);

    N33 = named(bar->addAction(U("回报作者")), "N33");
    PCB1 = named(bar->addAction(U("PCB打样")), "PCB1");
}
