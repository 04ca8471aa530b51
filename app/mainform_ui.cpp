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
#include "app/mainform_ui.h"
#include "base/gbk.h"
#include "link/serialsettings.h"
#include "ui/elidedcombo.h"
#include "ui/captionwidth.h"
#include "ui/cablediagram.h"
#include "ui/panels.h"
#include "ui/receiveview.h"
#include "ui/sendbox.h"

namespace {
// Every caption in this file is a UTF-8 literal, turned into a QString here.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The designed hints, by control.
const struct {
    // Object name looked up among the form's children at the end of buildUi; a name that matches
    // no widget is skipped.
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

// Sets the object name that findChild and the hint table rely on, and returns the same pointer so
// creating and naming stay one expression.
template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* label(QWidget* parent, const char* name, const char* caption) {
    return named(new QLabel(U(caption), parent), name);
}
// Every button made here has autoDefault off; Button_Send alone is made the default button later
// in buildUi.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = named(new QPushButton(U(caption), parent), name);
    b->setAutoDefault(false);
    return b;
}
// checked defaults to false, so only boxes given true start ticked, such as RTS, DTR and
// timeoutCRLF.
QCheckBox* check(QWidget* parent, const char* name, const char* caption, bool checked = false) {
    auto* c = named(new QCheckBox(U(caption), parent), name);
    c->setChecked(checked);
    return c;
}
// A width of 0 leaves the edit's width to its layout.
QLineEdit* edit(QWidget* parent, const char* name, const char* text, int width = 0) {
    auto* e = named(new QLineEdit(U(text), parent), name);
    if (width) e->setFixedWidth(width);
    return e;
}
// Row layout shared by the button row and the option rows: 1-pixel side margins, none above or
// below, 3-pixel spacing.
QHBoxLayout* hbox(QWidget* w) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(1, 0, 1, 0);
    l->setSpacing(3);
    return l;
}
}  // namespace

// Controls the rest of the program acts on go into the returned RoomControls, grouped by room,
// while the form's own frame widgets go into ui_; root receives its parts top to bottom in the
// order the window shows them.
RoomControls TForm1::buildUi() {
    RoomControls rooms;
    QFont formFont;
    // Families are tried in list order, so the first one installed is used and the rest are
    // fallbacks.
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
    rooms.receiver.Memo = named(new ReceiveView(central), "Memo");
    QFont memoFont;
    // The receive view's list ends with the generic monospace family as its last fallback.
    memoFont.setFamilies({U("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei Mono"),
                          QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("monospace")});
    memoFont.setPointSize(9);
    rooms.receiver.Memo->setFont(memoFont);
    // Stretch 1 gives the receive view all extra width; Panel2 stays at its fixed 365 pixels.
    top->addWidget(rooms.receiver.Memo, 1);
    ui_.Panel2 = named(new QWidget(central), "Panel2");
    ui_.Panel2->setFixedWidth(365);
    // Splitter1 is built with Panel2 and placed between the receive view and Panel2.
    ui_.Splitter1 = named(new VSplitter(ui_.Panel2, central), "Splitter1");
    top->addWidget(ui_.Splitter1);
    top->addWidget(ui_.Panel2);
    auto* p2lay = new QVBoxLayout(ui_.Panel2);
    p2lay->setContentsMargins(0, 0, 0, 0);
    ui_.PageControl1 = named(new QTabWidget(ui_.Panel2), "PageControl1");
    p2lay->addWidget(ui_.PageControl1);
    // Tab pages are made without a parent; addTab below gives them the tab widget as one.
    ui_.TabSheet1 = named(new QWidget, "TabSheet1");
    ui_.TabSheet2 = named(new QWidget, "TabSheet2");
    ui_.PageControl1->addTab(ui_.TabSheet1, U("多条字符串发送"));
    ui_.PageControl1->addTab(ui_.TabSheet2, QStringLiteral("stm32/GD32 ISP"));
    auto* t1lay = new QVBoxLayout(ui_.TabSheet1);
    t1lay->setContentsMargins(1, 1, 1, 1);
    auto* heads = new QHBoxLayout;
    rooms.rows.CheckBox6 = check(ui_.TabSheet1, "CheckBox6", "循环发送");
    rooms.rows.CheckBox6->setFixedHeight(20);  // the row height of the panel
    rooms.rows.Edit35 = edit(ui_.TabSheet1, "Edit35", "1");
    // Edit35 keeps its text of 1 but is hidden as soon as it is made.
    rooms.rows.Edit35->hide();
    QLabel* Label5 = label(ui_.TabSheet1, "Label5", "←拖动加宽");
    heads->addWidget(rooms.rows.CheckBox6);
    heads->addWidget(Label5);
    rooms.settings.BitBtn3 = button(ui_.TabSheet1, "BitBtn3", "导入ini");
    rooms.help.BitBtn2 = button(ui_.TabSheet1, "BitBtn2", "多条帮助");
    heads->addWidget(rooms.settings.BitBtn3);
    heads->addWidget(rooms.help.BitBtn2);
    heads->addStretch(1);
    t1lay->addLayout(heads);
    rooms.rows.ScrollBox1 = named(new QScrollArea(ui_.TabSheet1), "ScrollBox1");
    // Only the vertical bar is used; one step moves 16 pixels.
    rooms.rows.ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rooms.rows.ScrollBox1->verticalScrollBar()->setSingleStep(16);
    rooms.rows.ScrollBoxContent = new QWidget;
    rooms.rows.ScrollBox1->setWidget(rooms.rows.ScrollBoxContent);
    // ScrollBoxContent has no layout and is not resized to the area, so its own size decides how
    // far the area scrolls.
    rooms.rows.ScrollBox1->setWidgetResizable(false);
    t1lay->addWidget(rooms.rows.ScrollBox1, 1);
    // The column heads and the + and - buttons are children of the scrolled content, placed
    // without a layout, so they scroll with it.
    rooms.rows.Labe4 = label(rooms.rows.ScrollBoxContent, "Labe4", "HEX ");
    rooms.rows.Label24 = label(rooms.rows.ScrollBoxContent, "Label24", "字符串(双击注释)            ");
    rooms.rows.Label25 = label(rooms.rows.ScrollBoxContent, "Label25", "点击发送          ");
    rooms.rows.Label11 = label(rooms.rows.ScrollBoxContent, "Label11", "  顺序 延时");
    rooms.rows.Label12 = label(rooms.rows.ScrollBoxContent, "Label12", "ms");
    // Column heads sit above the rows, on the scrolled area.
    rooms.rows.SpeedButton3 = button(rooms.rows.ScrollBoxContent, "SpeedButton3", "+");
    rooms.rows.SpeedButton4 = button(rooms.rows.ScrollBoxContent, "SpeedButton4", "-");
    // The + and - buttons are fixed at 18 by 18 pixels.
    rooms.rows.SpeedButton3->setFixedSize(18, 18);
    rooms.rows.SpeedButton4->setFixedSize(18, 18);
    // Stretch 1 gives the receive area all extra height; root then holds top, ReplayBar, Panel5,
    // ProgressBar1, Panel1, Panel4 and StatusBar1 in that order.
    root->addLayout(top, 1);

    // The flash programmer's page.
    auto* t2lay = new QVBoxLayout(ui_.TabSheet2);
    t2lay->setContentsMargins(4, 4, 4, 4);
    rooms.programmer.isp255_stm32 = button(ui_.TabSheet2, "isp255_stm32", "开始下载");
    // writelow and writemiddle share a parent, so as auto-exclusive radio buttons only one can be
    // checked; writemiddle is the start choice.
    rooms.programmer.writelow = named(new QRadioButton(U("烧64K字节约10秒,稍慢(普通串口)"), ui_.TabSheet2), "writelow");
    rooms.programmer.writemiddle = named(new QRadioButton(U("烧64K字节约5.3秒,适中(CH340)"), ui_.TabSheet2), "writemiddle");
    rooms.programmer.writemiddle->setChecked(true);
    rooms.programmer.Memo_stm32help = named(new QPlainTextEdit(ui_.TabSheet2), "Memo_stm32help");
    rooms.programmer.Memo_stm32help->setEnabled(false);
    rooms.programmer.Memo_stm32help->setFrameShape(QFrame::NoFrame);
    {
        // Disabled so it takes no focus or edits, but it is read: keep the
        // text as dark as normal text instead of the faint disabled grey.
        QPalette p = rooms.programmer.Memo_stm32help->palette();
        // The disabled text colour is taken from the active window-text colour of the same
        // palette.
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::WindowText));
        rooms.programmer.Memo_stm32help->setPalette(p);
    }
    rooms.programmer.Memo_stm32help->setMinimumHeight(150);
    auto* Image1 = named(new CableDiagram(ui_.TabSheet2), "Image1");
    // AlignLeft keeps the start button at its own width instead of the page's.
    t2lay->addWidget(rooms.programmer.isp255_stm32, 0, Qt::AlignLeft);
    t2lay->addWidget(rooms.programmer.writelow);
    t2lay->addWidget(rooms.programmer.writemiddle);
    rooms.programmer.VerifyAfterWrite = check(ui_.TabSheet2, "VerifyAfterWrite", "写入后校验");
    t2lay->addWidget(rooms.programmer.VerifyAfterWrite);
    t2lay->addWidget(rooms.programmer.Memo_stm32help, 1);
    t2lay->addWidget(Image1, 0, Qt::AlignLeft);
    t2lay->addStretch(0);

    // Button row.
    ui_.Panel5 = named(new QWidget(central), "Panel5");
    ui_.Panel5->setFixedHeight(24);
    // The Ignored horizontal policy makes the layout disregard the row's width hint; the fixed
    // 24-pixel height keeps it one row tall.
    ui_.Panel5->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* p5 = hbox(ui_.Panel5);
    rooms.receiver.Button1 = button(ui_.Panel5, "Button1", "清除窗口");
    rooms.file.Button3 = button(ui_.Panel5, "Button3", "打开文件");
    rooms.file.Edit2 = edit(ui_.Panel5, "Edit2", "");
    rooms.file.Button4 = button(ui_.Panel5, "Button4", "发送文件");
    rooms.file.Button8 = button(ui_.Panel5, "Button8", "停止");
    rooms.send.BitBtn5 = button(ui_.Panel5, "BitBtn5", "清发送区");
    rooms.answers.RulesOn = check(ui_.Panel5, "RulesOn", "自动应答");
    rooms.settings.CheckBox18 = check(ui_.Panel5, "CheckBox18", "English");
    rooms.settings.saveconfig = button(ui_.Panel5, "saveconfig", "保存参数");
    ui_.Button5 = button(ui_.Panel5, "Button5", "扩展");
    ui_.Button6 = button(ui_.Panel5, "Button6", "━");
    // Only Edit2 gets stretch 1, so it absorbs width changes while the buttons keep their size.
    for (QWidget* w : std::initializer_list<QWidget*>{rooms.receiver.Button1, rooms.file.Button3, rooms.file.Edit2, rooms.file.Button4, rooms.file.Button8, rooms.send.BitBtn5, rooms.answers.RulesOn, rooms.settings.CheckBox18,
                                                      rooms.settings.saveconfig, ui_.Button5, ui_.Button6})
        p5->addWidget(w, w == rooms.file.Edit2 ? 1 : 0);
    // The replay's bar, shown while a recording plays.
    rooms.replay.ReplayBar = named(new QWidget(central), "ReplayBar");
    {
        QHBoxLayout* bar = hbox(rooms.replay.ReplayBar);
        rooms.replay.ReplayFile = label(rooms.replay.ReplayBar, "ReplayFile", "");
        rooms.replay.ReplaySpeed = named(new QComboBox(rooms.replay.ReplayBar), "ReplaySpeed");
        // Item order 1x, 10x, max is the combo's index order.
        rooms.replay.ReplaySpeed->addItems({QStringLiteral("1x"), QStringLiteral("10x"), QStringLiteral("max")});
        rooms.replay.ReplayToLink = check(rooms.replay.ReplayBar, "ReplayToLink", "回放到端口");
        rooms.replay.ReplayStop = button(rooms.replay.ReplayBar, "ReplayStop", "停止回放");
        bar->addWidget(rooms.replay.ReplayFile, 1);
        bar->addWidget(rooms.replay.ReplaySpeed);
        bar->addWidget(rooms.replay.ReplayToLink);
        bar->addWidget(rooms.replay.ReplayStop);
    }
    root->addWidget(rooms.replay.ReplayBar);
    root->addWidget(ui_.Panel5);

    ui_.ProgressBar1 = named(new QProgressBar(central), "ProgressBar1");
    // A 0 to 100 range with no text shown: values set here are percentages.
    ui_.ProgressBar1->setRange(0, 100);
    ui_.ProgressBar1->setFixedHeight(16);
    ui_.ProgressBar1->setTextVisible(false);
    root->addWidget(ui_.ProgressBar1);

    // Link and send area.
    ui_.Panel1 = named(new QWidget(central), "Panel1");
    // Panel1's fixed 98 pixels hold the link column and the send column; the compacting pass below
    // keeps their rows at 20 pixels so they fit.
    ui_.Panel1->setFixedHeight(98);
    auto* p1 = new QHBoxLayout(ui_.Panel1);
    p1->setContentsMargins(2, 1, 2, 1);
    p1->setSpacing(4);
    auto* linkCol = new QGridLayout;
    linkCol->setSpacing(0);
    linkCol->setContentsMargins(0, 0, 0, 0);
    rooms.serial.Label23 = label(ui_.Panel1, "Label23", "端口号 ");
    rooms.serial.ComComboBox1 = named(new ElidedComboBox(ui_.Panel1), "ComComboBox1");
    rooms.serial.ComComboBox1->setMinimumWidth(150);
    // linkCol grid: row 0 the port label and list, row 1 the serial or network panel, row 2 the
    // H6/H7 line.
    linkCol->addWidget(rooms.serial.Label23, 0, 0);
    linkCol->addWidget(rooms.serial.ComComboBox1, 0, 1);

    rooms.serial.PanelCom = named(new QWidget(ui_.Panel1), "PanelCom");
    auto* pc = new QGridLayout(rooms.serial.PanelCom);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(0);
    rooms.serial.ComLed1 = named(new ComLed(rooms.serial.PanelCom), "ComLed1");
    rooms.serial.Button_Open = button(rooms.serial.PanelCom, "Button_Open", "打开串口");
    rooms.serial.Image2 = label(rooms.serial.PanelCom, "Image2", "⟳");
    rooms.serial.Image2->setCursor(Qt::PointingHandCursor);
    QLabel* Label18 = label(rooms.serial.PanelCom, "Label18", "波特率:  ");
    rooms.serial.ComComboBox2 = named(new QComboBox(rooms.serial.PanelCom), "ComComboBox2");
    rooms.serial.ComComboBox2->addItem(QStringLiteral("Custom"));
    // Index 0 is Custom and index i from 1 on shows BaudRateTable[i], so a combo index can be used
    // on the table directly; BaudRateTable[0] is never shown.
    for (size_t i = 1; i < BaudRateTable.size(); ++i) rooms.serial.ComComboBox2->addItem(QString::number(BaudRateTable[i]));
    rooms.serial.ComComboBox2->setCurrentIndex(kBaud115200Index);
    // Starts at 2000000, hidden and disabled, with a yellow background that marks it when shown.
    rooms.serial.CustomBaudInput = edit(rooms.serial.PanelCom, "CustomBaudInput", "2000000", 70);
    rooms.serial.CustomBaudInput->setStyleSheet(QStringLiteral("background: yellow"));
    rooms.serial.CustomBaudInput->setEnabled(false);
    rooms.serial.CustomBaudInput->hide();
    rooms.serial.CheckBox2 = check(rooms.serial.PanelCom, "CheckBox2", "RTS", true);
    rooms.serial.CheckBox1 = check(rooms.serial.PanelCom, "CheckBox1", "DTR", true);
    // RTS and DTR start ticked but disabled.
    rooms.serial.CheckBox2->setEnabled(false);
    rooms.serial.CheckBox1->setEnabled(false);
    rooms.serial.BitBtn4 = button(rooms.serial.PanelCom, "BitBtn4", "更多串口设置");
    auto* openRow = new QHBoxLayout;
    openRow->addWidget(rooms.serial.ComLed1);
    openRow->addWidget(rooms.serial.Button_Open, 1);
    openRow->addWidget(rooms.serial.Image2);
    openRow->addWidget(rooms.serial.BitBtn4);
    // The open row spans all three grid columns of row 0; row 1 holds the rate label, the rate
    // list and the custom rate side by side.
    pc->addLayout(openRow, 0, 0, 1, 3);
    pc->addWidget(Label18, 1, 0);
    pc->addWidget(rooms.serial.ComComboBox2, 1, 1);
    pc->addWidget(rooms.serial.CustomBaudInput, 1, 2);
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(rooms.serial.CheckBox2);
    lineRow->addWidget(rooms.serial.CheckBox1);
    lineRow->addStretch(1);
    pc->addLayout(lineRow, 2, 0, 1, 3);

    rooms.serial.PanelNet = named(new QWidget(ui_.Panel1), "PanelNet");
    auto* pn = new QGridLayout(rooms.serial.PanelNet);
    pn->setContentsMargins(0, 0, 0, 0);
    pn->setSpacing(0);
    QLabel* Label3 = label(rooms.serial.PanelNet, "Label3", "远程 ");
    QLabel* Label13 = label(rooms.serial.PanelNet, "Label13", "本地 ");
    rooms.network.remoteIP = edit(rooms.serial.PanelNet, "remoteIP", "192.168.1.100");
    rooms.network.remotePort = edit(rooms.serial.PanelNet, "remotePort", "80", 50);
    rooms.network.localIP = named(new QComboBox(rooms.serial.PanelNet), "localIP");
    rooms.network.localIP->setEditable(true);
    rooms.network.localIP->setEditText(QStringLiteral("127.0.0.1"));
    rooms.network.localPort = edit(rooms.serial.PanelNet, "localPort", "777", 50);
    rooms.network.Connect = button(rooms.serial.PanelNet, "Connect", "连接");
    rooms.network.disConnect = button(rooms.serial.PanelNet, "disConnect", "断开");
    pn->addWidget(Label3, 0, 0);
    pn->addWidget(rooms.network.remoteIP, 0, 1);
    pn->addWidget(rooms.network.remotePort, 0, 2);
    pn->addWidget(Label13, 1, 0);
    pn->addWidget(rooms.network.localIP, 1, 1);
    pn->addWidget(rooms.network.localPort, 1, 2);
    pn->addWidget(rooms.network.Connect, 2, 1);
    pn->addWidget(rooms.network.disConnect, 2, 2);
    // PanelNet starts hidden; it shares one grid cell with PanelCom below, so the serial panel is
    // what shows at start.
    rooms.serial.PanelNet->hide();
    linkCol->addWidget(rooms.serial.PanelCom, 1, 0, 1, 2);
    linkCol->addWidget(rooms.serial.PanelNet, 1, 0, 1, 2);
    rooms.news.H6 = label(ui_.Panel1, "H6", "PCB打样找我们:");
    rooms.news.H7 = label(ui_.Panel1, "H7", "快速、实惠、可靠");
    rooms.news.H6->setFixedHeight(16);
    rooms.news.H7->setFixedHeight(16);
    auto* sponsor = new QHBoxLayout;
    sponsor->addWidget(rooms.news.H6);
    sponsor->addWidget(rooms.news.H7);
    sponsor->addStretch(1);
    // The H6/H7 line sits in row 2 across both columns.
    linkCol->addLayout(sponsor, 2, 0, 1, 2);
    p1->addLayout(linkCol);

    rooms.send.Button_Send = button(ui_.Panel1, "Button_Send", "发  送");
    rooms.send.Button_Send->setDefault(true);
    // Expanding height lets the button fill the data row beside the send box, at a fixed 64 pixels
    // wide.
    rooms.send.Button_Send->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    rooms.send.Button_Send->setFixedWidth(64);

    auto* sendCol = new QVBoxLayout;
    sendCol->setSpacing(0);
    sendCol->setContentsMargins(0, 0, 0, 0);
    QWidget* Panel8 = named(new QWidget(ui_.Panel1), "Panel8");
    auto* p8 = hbox(Panel8);
    // Panel8 gathers the receive-side options; Edit5 from the send room is appended to its end
    // further down.
    rooms.receiver.CheckBox5 = check(Panel8, "CheckBox5", "HEX显示    ");
    rooms.capture.Button42 = button(Panel8, "Button42", "保存数据");
    rooms.capture.CheckBox19 = check(Panel8, "CheckBox19", "接收数据到文件");
    // timeoutCRLF starts ticked, with timeoutText at 20 ms beside it.
    rooms.receiver.timeoutCRLF = check(Panel8, "timeoutCRLF", "加时间戳和分包显示,", true);
    rooms.receiver.Label1 = label(Panel8, "Label1", "超时时间:");
    rooms.receiver.timeoutText = edit(Panel8, "timeoutText", "20", 40);
    QLabel* Label9 = label(Panel8, "Label9", "ms");
    for (QWidget* w : std::initializer_list<QWidget*>{rooms.receiver.CheckBox5, rooms.capture.Button42, rooms.capture.CheckBox19, rooms.receiver.timeoutCRLF, rooms.receiver.Label1,
                                                      rooms.receiver.timeoutText, Label9})
        p8->addWidget(w);
    p8->addStretch(1);
    QWidget* Panel9 = named(new QWidget(ui_.Panel1), "Panel9");
    // The option rows set the window's minimum width: narrower, their
    // controls would overlap.
    Panel8->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Panel9->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* p9 = hbox(Panel9);
    rooms.send.CheckBox4 = check(Panel9, "CheckBox4", "HEX发送   ");
    rooms.send.CheckBox3 = check(Panel9, "CheckBox3", "定时发送:  ");
    rooms.send.Edit1 = edit(Panel9, "Edit1", "1000", 50);
    QLabel* Label2 = label(Panel9, "Label2", "ms/次  ");
    rooms.send.NewLine_CB = check(Panel9, "NewLine_CB", "加回车换行");
    rooms.send.Label21 = label(Panel9, "Label21", "第");
    rooms.send.verify_Num_edit = edit(Panel9, "verify_Num_edit", "1", 28);
    rooms.send.Label10 = label(Panel9, "Label10", "字节至末尾加校验:");
    rooms.send.verifyBox = named(new QComboBox(Panel9), "verifyBox");
    // The item order None, ModbusCRC16, CCITT-CRC16, CRC32, 0-ADD, ADD, XOR fixes each check's
    // index.
    rooms.send.verifyBox->addItems({QStringLiteral("None"), QStringLiteral("ModbusCRC16"), QStringLiteral("CCITT-CRC16"),
                         QStringLiteral("CRC32"), QStringLiteral("0-ADD"), QStringLiteral("ADD"),
                         QStringLiteral("XOR")});
    // The last check code sent sits at the end of the row above: the send
    // options' row holds every caption whole at the window's design width.
    rooms.send.Edit5 = edit(Panel8, "Edit5", "", 90);
    rooms.send.Edit5->setEnabled(false);
    p8->addWidget(rooms.send.Edit5);
    for (QWidget* w : std::initializer_list<QWidget*>{rooms.send.CheckBox4, rooms.send.CheckBox3, rooms.send.Edit1, Label2, rooms.send.NewLine_CB, rooms.send.Label21,
                                                      rooms.send.verify_Num_edit, rooms.send.Label10, rooms.send.verifyBox})
        p9->addWidget(w);
    p9->addStretch(1);
    auto* dataRow = new QHBoxLayout;
    rooms.send.Edit_Data = named(new SendBox(ui_.Panel1), "Edit_Data");
    // Tab moves focus out of the send box instead of inserting a tab character.
    rooms.send.Edit_Data->setTabChangesFocus(true);
    rooms.send.Edit_Data->setMinimumHeight(30);
    dataRow->addWidget(rooms.send.Button_Send);
    dataRow->addWidget(rooms.send.Edit_Data, 1);
    sendCol->addWidget(Panel8);
    sendCol->addWidget(Panel9);
    // The data row takes the height left after Panel8 and Panel9, whose heights are fixed to their
    // size hints.
    sendCol->addLayout(dataRow, 1);
    // sendCol gets all extra width of Panel1; linkCol keeps its size hint.
    p1->addLayout(sendCol, 1);
    root->addWidget(ui_.Panel1);

    // Information strip.
    ui_.Panel4 = named(new QWidget(central), "Panel4");
    ui_.Panel4->setFixedHeight(19);
    ui_.Panel4->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* p4 = hbox(ui_.Panel4);
    rooms.news.H1 = label(ui_.Panel4, "H1", "欢迎使用专业串口调试工具VELTO !");
    rooms.news.H2 = label(ui_.Panel4, "H2", "VELTO开发组出品");
    rooms.news.H3 = label(ui_.Panel4, "H3", "最新版本下载地址：");
    rooms.news.H4 = label(ui_.Panel4, "H4", "www.velto-tools.net");
    rooms.news.H5 = label(ui_.Panel4, "H5", "欢迎提出建议: mail@velto-tools.net");
    // All seven labels, H6 and H7 on Panel1 included, get navy text and a pointing-hand cursor;
    // only H1 to H5 go into Panel4 below.
    for (QLabel* h : {rooms.news.H1, rooms.news.H2, rooms.news.H3, rooms.news.H4, rooms.news.H5, rooms.news.H6, rooms.news.H7}) {
        QPalette pal = h->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 128));  // navy
        h->setPalette(pal);
        h->setCursor(Qt::PointingHandCursor);
    }
    for (QLabel* h : {rooms.news.H1, rooms.news.H2, rooms.news.H3, rooms.news.H4, rooms.news.H5}) p4->addWidget(h);
    p4->addStretch(1);
    root->addWidget(ui_.Panel4);

    ui_.StatusBar1 = named(new StatusPanels(central), "StatusBar1");
    // kSiteText is taken as Latin-1 text.
    ui_.StatusBar1->setPanelText(0, QLatin1String(kSiteText));
    ui_.StatusBar1->setPanelText(1, U("发送字节数"));
    ui_.StatusBar1->setPanelText(2, U("接收字节数"));
    ui_.StatusBar1->setPanelText(3, U("串口参数"));
    // Panels 0 to 3 are each 90 pixels wide.
    for (int i = 0; i < 4; ++i) ui_.StatusBar1->setPanelWidth(i, 90);
    root->addWidget(ui_.StatusBar1);

    // Hidden controls.
    QGroupBox* GroupBox1 = named(new QGroupBox(U("更多串口设置"), central), "GroupBox1");
    QComboBox* ComComboBox3 = named(new QComboBox(GroupBox1), "ComComboBox3");
    QComboBox* ComComboBox4 = named(new QComboBox(GroupBox1), "ComComboBox4");
    rooms.serial.ComComboBox5 = named(new QComboBox(GroupBox1), "ComComboBox5");
    QComboBox* ComComboBox6 = named(new QComboBox(GroupBox1), "ComComboBox6");
    ComComboBox3->addItems({"5", "6", "7", "8"});
    ComComboBox4->addItems({"1", "1.5", "2"});
    rooms.serial.ComComboBox5->addItems({"None", "Odd", "Even", "Mark", "Space"});
    ComComboBox6->addItems({"Hardware", "Software", "None", "Custom"});
    GroupBox1->hide();
    // Four controls made as children of central and hidden straight away.
    rooms.news.Button7 = button(central, "Button7", "检查代理");
    rooms.news.CheckBox8 = check(central, "CheckBox8", "通过代理");
    rooms.news.Edit3 = edit(central, "Edit3", "");
    rooms.news.Edit4 = edit(central, "Edit4", "8080");
    for (QWidget* w : std::initializer_list<QWidget*>{rooms.news.Button7, rooms.news.CheckBox8, rooms.news.Edit3, rooms.news.Edit4}) w->hide();

    // Timers and components.
    auto timer = [this](const char* name, int interval, bool enabled) {
        auto* t = named(new QTimer(this), name);
        t->setInterval(interval);
        if (enabled) t->start();
        return t;
    };
    // Refresh100msTimer is the one timer running from construction; the others wait to be started.
    ui_.Refresh100msTimer = timer("Refresh100msTimer", 100, true);
    rooms.send.SendStringTimer = timer("SendStringTimer", 1000, false);
    rooms.rows.Send_N_StringTimer = timer("Send_N_StringTimer", 1000, false);
    rooms.news.getNEWSTimer = timer("getNEWSTimer", 300, false);
    // Single-shot: once started, getNEWSTimer fires once after 300 ms.
    rooms.news.getNEWSTimer->setSingleShot(true);
    rooms.news.cacelGetnewsTimer = timer("cacelGetnewsTimer", 5000, false);
    rooms.news.NMHTTP1 = named(new NewsClient(this), "NMHTTP1");

    // Compact controls, so that the window keeps its design size of 792 x 600.
    for (QWidget* area : {ui_.Panel1, ui_.Panel5}) {
        // findChildren searches recursively, so the children of PanelCom, PanelNet, Panel8 and
        // Panel9 are compacted even though those panels themselves are skipped.
        for (QWidget* w : area->findChildren<QWidget*>()) {
            // Skipped widgets keep their own heights: the send box, the send button that fills the
            // data row, the container panels and the H6/H7 line.
            if (w == rooms.send.Edit_Data || w == rooms.send.Button_Send || w == rooms.serial.PanelCom || w == rooms.serial.PanelNet || w == Panel8 || w == Panel9 ||
                w == rooms.news.H6 || w == rooms.news.H7)  // the sponsor line is lower: the link column's rows add up to the panel
                continue;
            // Only push buttons, combo boxes, line edits, check boxes and labels get the 20-pixel
            // height.
            if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w))
                w->setFixedHeight(20);
            if (auto* b = qobject_cast<QPushButton*>(w)) KeepWidthToCaption(b);
        }
    }
    // The style sheet on central reaches every push button inside it: no vertical padding, 4
    // pixels at the sides.
    central->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 4px; }"));
    // Overrides the 90 set when Edit5 was made.
    rooms.send.Edit5->setFixedWidth(60);
    // verifyBox sizes itself to its longest item.
    rooms.send.verifyBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Lowers the 150-pixel minimum set when the list was made; this later call wins.
    rooms.serial.ComComboBox1->setMinimumWidth(120);

    // Tooltips come after every widget exists, since findChild finds only what has been created;
    // menu actions are QActions, not widgets, and get no hint from this table.
    for (const auto& h : kHints)
        if (QWidget* w = findChild<QWidget*>(QLatin1String(h.control))) w->setToolTip(U(h.hint));

    // Menus are built after the widgets; buildMenu stores its actions in the same rooms.
    buildMenu(rooms);
    // The panels the rooms act on besides their own controls.
    rooms.serial.Panel1 = ui_.Panel1;
    rooms.news.Panel4 = ui_.Panel4;
    // Returned by value; the widgets themselves belong to the form's widget tree.
    return rooms;
}

void TForm1::buildMenu(RoomControls& rooms) {
    QMenuBar* bar = menuBar();
    // The bar gets an object name so it can be found like the other controls.
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // A menu's name goes on both the QMenu and its menuAction, so either can be found by that
    // name.
    auto menu = [](QWidget* parent, const char* name, const char* caption) {
        auto* m = named(new QMenu(U(caption), parent), name);
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Actions default to not checkable and unchecked; checked only takes effect together with
    // checkable.
    auto item = [](QMenu* m, const char* name, const char* caption, bool checkable = false, bool checked = false) {
        QAction* a = named(m->addAction(U(caption)), name);
        a->setCheckable(checkable);
        a->setChecked(checked);
        return a;
    };
    QMenu* m1 = menu(bar, "N1", "通讯端口");
    rooms.serial.N1Menu = m1;
    rooms.serial.N36 = item(m1, "N36", "刷新串口列表");
    m1->addSeparator();
    // Checkable, with none ticked at start; no action group is made for them here.
    rooms.serial.TCPClient1 = item(m1, "TCPClient1", "TCPClient", true);
    rooms.serial.TCPServer1 = item(m1, "TCPServer1", "TCPServer", true);
    rooms.serial.UDP1 = item(m1, "UDP1", "UDP", true);
    m1->addSeparator();
    rooms.serial.COM11 = item(m1, "COM11", "COM1", true);
    rooms.serial.COM21 = item(m1, "COM21", "COM2", true);
    bar->addMenu(m1);

    QMenu* m2 = menu(bar, "N2", "串口设置");
    rooms.serial.PortOpenClose = item(m2, "PortOpenClose", "打开/关闭串口");
    m2->addSeparator();
    rooms.serial.N23 = item(m2, "N23", "更多串口设置");
    // Open_immediately starts unticked.
    rooms.serial.Open_immediately = item(m2, "Open_immediately", "启动时立即打开串口", true, false);
    m2->addSeparator();
    rooms.help.N13 = item(m2, "N13", " 帮助");
    m2->addSeparator();
    ui_.Quit = item(m2, "Quit", "退出");
    bar->addMenu(m2);

    QMenu* m3 = menu(bar, "N3", "显示");
    rooms.receiver.SpeedButton2 = item(m3, "SpeedButton2", "字体/大小/...");
    rooms.receiver.SpeedButton1 = item(m3, "SpeedButton1", "背景颜色");
    rooms.receiver.ClearWindow = item(m3, "ClearWindow", "清除窗口");
    rooms.receiver.FindInWindow = item(m3, "FindInWindow", "查找...");
    ui_.SidePanel = item(m3, "SidePanel", "扩展/隐藏侧栏");
    QMenu* m29 = menu(m3, "N29", "显示缓冲上限");
    rooms.receiver.N200K = item(m29, "N200K", "200K", true);
    // N500K is the one limit ticked at start; these items are not put in an action group here.
    rooms.receiver.N500K = item(m29, "N500K", "500K", true, true);
    rooms.receiver.N1M = item(m29, "N1M", "1M", true);
    rooms.receiver.N2M = item(m29, "N2M", "2M", true);
    rooms.receiver.N5M = item(m29, "N5M", "5M", true);
    m3->addMenu(m29);
    rooms.record.RecordSession = item(m3, "RecordSession", "记录会话...", true);
    rooms.replay.ReplaySession = item(m3, "ReplaySession", "回放会话...");
    rooms.decode.DecodeSettings = item(m3, "DecodeSettings", "帧解析...");
    rooms.decode.DecodeOn = item(m3, "DecodeOn", "显示解析", true);
    m3->addSeparator();
    // How received bytes are shown as text and texts are sent.
    ui_.EncodingGbk = item(m3, "EncodingGbk", "GBK编码", true, true);
    ui_.EncodingUtf8 = item(m3, "EncodingUtf8", "UTF-8编码", true);
    // The group is exclusive, so ticking one encoding unticks the other; GBK starts ticked.
    auto* encodings = new QActionGroup(m3);
    encodings->addAction(ui_.EncodingGbk);
    encodings->addAction(ui_.EncodingUtf8);
    m3->addSeparator();
    rooms.help.N14 = item(m3, "N14", "帮助");
    bar->addMenu(m3);

    QMenu* m22 = menu(bar, "N22", "发送");
    // m4 and m24 are made before their entries but added with addMenu later, so they appear after
    // SendNow and GoToSendBox.
    QMenu* m4 = menu(m22, "N4", "终端仿真设置");
    rooms.send.SendNow = item(m22, "SendNow", "发送");
    rooms.send.GoToSendBox = item(m22, "GoToSendBox", "转到发送区");
    m22->addSeparator();
    rooms.terminal.term_enter_send = item(m4, "term_enter_send", "回车后发送输入行(带回显)", true);
    // term_key_send is the one terminal option ticked at start.
    rooms.terminal.term_key_send = item(m4, "term_key_send", "按键立即发送该键值", true, true);
    rooms.terminal.term_showtype = item(m4, "term_showtype", "(按键即发送)本地回显", true);
    m22->addMenu(m4);
    QMenu* m24 = menu(m22, "N24", "发送文件设置");
    rooms.file.sendfile_0 = item(m24, "sendfile_0", "连续发送", true);
    // sendfile_1 is the one file-send option ticked at start.
    rooms.file.sendfile_1 = item(m24, "sendfile_1", "每发256字节延时1毫秒", true, true);
    rooms.file.sendfile_10 = item(m24, "sendfile_10", "每发256字节延时10毫秒", true);
    rooms.file.sendfile_50 = item(m24, "sendfile_50", "每发256字节延时50毫秒", true);
    rooms.file.sendfile_100 = item(m24, "sendfile_100", "每发256字节延时100毫秒", true);
    m22->addMenu(m24);
    m22->addSeparator();
    rooms.help.N16 = item(m22, "N16", "帮助");
    bar->addMenu(m22);

    // A bare action on the bar: a top-level entry with no submenu.
    ui_.N10 = named(bar->addAction(U("多条字符串")), "N10");

    QMenu* m11 = menu(bar, "N11", "小工具");
    ui_.BitBtn1 = item(m11, "BitBtn1", "数据波形(示波器)");
    ui_.STM32ISP1 = item(m11, "STM32ISP1", "STM32ISP 烧写器");
    // Disabled and not stored, so nothing in rooms or ui_ refers to it.
    item(m11, "N12", "转换计算器")->setEnabled(false);
    rooms.answers.AnswerRules = item(m11, "AnswerRules", "应答规则");
    rooms.script.ScriptSocket = item(m11, "ScriptSocket", "脚本接口", true);
    QMenu* m7 = menu(m11, "N7", "LUA脚本");
    m7->addAction(U("尚未支持"));
    m11->addMenu(m7);
    // The placeholder submenu's action is disabled, so it cannot be opened; m6 below is treated
    // the same way.
    m7->menuAction()->setEnabled(false);
    QMenu* m6 = menu(m11, "N6", "JSON接口");
    m6->addAction(U("尚未支持"));
    m11->addMenu(m6);
    m6->menuAction()->setEnabled(false);
    bar->addMenu(m11);

    QMenu* mh = menu(bar, "MenuHelp", "帮助");
    rooms.help.N17 = item(mh, "N17", "使用帮助");
    rooms.help.N20 = item(mh, "N20", "问答");
    rooms.help.N18 = item(mh, "N18", "更新历史");
    rooms.help.N19 = item(mh, "N19", "关于");
    bar->addMenu(mh);

    // N33 and PCB1 sit on the bar as plain actions after the help menu.
    rooms.help.N33 = named(bar->addAction(U("回报作者")), "N33");
    rooms.news.PCB1 = named(bar->addAction(U("PCB打样")), "PCB1");
}
