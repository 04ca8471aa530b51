// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, layout handlers, the tick and the standard error box.
#include <QDateTime>
#include <QFile>
#include <QTest>

#include "base/errorbox.h"
#include "tests/formfixture.h"
#include "tests/support/find.h"

namespace {
struct LangStart : FormFixture {
    bool createInSetUp() const override { return false; }
};
}  // namespace

// Each case resets the shared globals, sets the fake system language id and only then builds the
// form, so the start-up language check sees that id. The memo must begin with the expected
// warning, and the receive log's text stays empty, so the warning goes to the memo alone. An empty
// expected prefix means that id must produce no memo text at all.
TEST_F(LangStart, LanguageCheckWarnsOnlyTaiwanAndEnglishSystems) {
    struct Case {
        int lang;
        std::string start;
    };
    const Case cases[] = {
        {2052, ""},
        {1031, ""},
        {1033, "Your Windows system is English."},
        {2057, "Your Windows system is English."},
        {1028, G("您的系统是繁体.")},
    };
    for (const Case& c : cases) {
        ResetGlobals();
        fake.system.langId = c.lang;
        create();
        // The warning stays; the language is the stored one, Chinese without a settings file.
        EXPECT_FALSE(IsEnglish) << c.lang;
        std::string text = memoText();
        // Only the first c.start.size() characters are compared. With an empty expectation both
        // sides are empty and this always passes, which is why the emptiness check below is needed
        // for the silent ids.
        EXPECT_EQ(text.substr(0, c.start.size()), c.start) << c.lang;
        if (c.start.empty()) {
            EXPECT_TRUE(text.empty()) << c.lang;
        }
        EXPECT_TRUE(form->receiveLog().textLog().empty());
        // The form is destroyed before the next case, so the next create() builds a new one under
        // the next language id instead of reusing this one.
        form.reset();
    }
}

// The values a freshly created form shows. For the baud box, index 13 reads "115200"; later tests
// use index 7 (shown as 9600) and index 0 (which asks for a custom rate).
TEST_F(FormFixture, FirstRunDefaults) {
    EXPECT_EQ(form->size(), QSize(792, 600));
    EXPECT_EQ(form->pos(), QPoint(250, 180));
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentIndex(), 13);
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentText(), "115200");
    EXPECT_EQ(form->receiveLog().displayLimit(), 1000000u);
    EXPECT_TRUE(Find<QAction>(*form, "N500K")->isChecked());
    EXPECT_TRUE(Find<QWidget>(*form, "Panel2")->isHidden());
    EXPECT_TRUE(Find<VSplitter>(*form, "Splitter1")->isHidden());
    EXPECT_TRUE(Find<QProgressBar>(*form, "ProgressBar1")->isHidden());
    EXPECT_EQ(Find<QComboBox>(*form, "verifyBox")->currentIndex(), 0);
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "abcdefg");
    EXPECT_TRUE(form->windowTitle().startsWith(QString::fromUtf8("VELTO V5.12 串口/网络数据调试器")));
    // The fake port takes its name from the first entry of the registered port list, COM1.
    EXPECT_EQ(fake.serial.portName(), "COM1") << "named from the first registered port";
    EXPECT_TRUE(Find<QTimer>(*form, "getNEWSTimer")->isActive());
    // Panel 3's width is tied to the status bar's height (25 times it) rather than fixed, so this
    // holds at any bar height. Panel 4 is a fixed 50.
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelWidth(3), 25 * Find<StatusPanels>(*form, "StatusBar1")->height());
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelWidth(4), 50);
    // The multi-string rows, in RowList order, with their samples.
    ASSERT_EQ(form->multiStrings().rowList().size(), 495u);
    EXPECT_EQ(form->multiStrings().rowList()[0]->objectName(), "HEX0");
    EXPECT_EQ(form->multiStrings().rowList()[99]->objectName(), "Ndata0");
    EXPECT_EQ(form->multiStrings().rowList()[494]->objectName(), "Ntime98");
    EXPECT_TRUE(static_cast<QCheckBox*>(form->multiStrings().rowList()[0])->isChecked());
    EXPECT_EQ(static_cast<QLineEdit*>(form->multiStrings().rowList()[101])->text(), QString::fromUtf8("欢迎您使用VELTO!"));
    EXPECT_EQ(static_cast<QPushButton*>(form->multiStrings().rowList()[198 + 5])->text(), QString::fromUtf8("6无注释"));
}

// Each name is looked up with findChild and any miss is reported with its name. This first list is
// searched as plain QObject, so timers and sockets count as well as widgets.
TEST_F(FormFixture, EveryNamedControlExists) {
    const char* names[] = {"Memo", "Panel2", "PageControl1", "TabSheet1", "TabSheet2", "ScrollBox1", "Splitter1",
                           "Panel5", "Button1", "Button3", "Edit2", "Button4", "Button8", "BitBtn5", "CheckBox18",
                           "saveconfig", "Button5", "Button6", "ProgressBar1", "Panel1", "Label23", "ComComboBox1",
                           "PanelCom", "ComLed1", "Button_Open", "Image2", "Label18", "ComComboBox2",
                           "CustomBaudInput", "CheckBox2", "CheckBox1", "BitBtn4", "PanelNet", "Label3", "Label13",
                           "remoteIP", "remotePort", "localIP", "localPort", "Connect", "disConnect", "H6", "H7",
                           "Button_Send", "Panel8", "CheckBox5", "Button42", "CheckBox19", "timeoutCRLF", "Label1",
                           "timeoutText", "Label9", "Panel9", "CheckBox4", "CheckBox3", "Edit1", "Label2",
                           "NewLine_CB", "Label21", "verify_Num_edit", "Label10", "verifyBox", "Edit5", "Edit_Data",
                           "Panel4", "H1", "H2", "H3", "H4", "H5", "StatusBar1", "GroupBox1", "ComComboBox3",
                           "ComComboBox6", "Button7", "CheckBox8", "Edit3", "Edit4", "CheckBox6", "Edit35",
                           "SpeedButton3", "SpeedButton4", "Label24", "Labe4", "Label25", "Label11", "Label12",
                           "Label5", "Refresh100msTimer", "SendStringTimer", "Send_N_StringTimer", "getNEWSTimer",
                           "cacelGetnewsTimer", "ClientSocket", "ServerSocket", "NMUDP", "NMHTTP1"};
    for (const char* n : names) EXPECT_NE(form->findChild<QObject*>(n), nullptr) << n;
    // Menu entries and speed buttons are looked up as QAction, so a widget that has one of these
    // names would not satisfy the check.
    const char* actions[] = {"N1", "N36", "TCPClient1", "TCPServer1", "UDP1", "N2", "N23", "Open_immediately", "N13",
                             "N3", "SpeedButton2", "SpeedButton1", "N29", "N200K", "N500K", "N1M", "N2M", "N5M",
                             "N14", "N22", "N4", "term_enter_send", "term_key_send", "term_showtype", "N24",
                             "sendfile_0", "sendfile_1", "sendfile_10", "sendfile_50", "sendfile_100", "N16", "N10",
                             "N11", "BitBtn1", "STM32ISP1", "N12", "N7", "N6", "MenuHelp", "N17", "N20", "N18",
                             "N19", "N33", "PCB1"};
    for (const char* n : actions) EXPECT_NE(form->findChild<QAction*>(n), nullptr) << n;
    EXPECT_TRUE(Find<QAction>(*form, "term_key_send")->isChecked());
    EXPECT_TRUE(Find<QAction>(*form, "sendfile_1")->isChecked());
    EXPECT_FALSE(Find<QAction>(*form, "N12")->isEnabled());
}

// With the port set to fail and open-at-start on, one run of the start-up timer's handler tries
// the open. It must show exactly one message, still leave the send controls enabled, and stop the
// start-up timer rather than try again on a later tick.
TEST_F(FormFixture, OpenAtStartWithABadPortReportsOnceAndEnablesSending) {
    fake.serial.failOpen = true;
    Find<QAction>(*form, "Open_immediately")->setChecked(true);
    form->news().getNEWSTimerTimer();
    EXPECT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_TRUE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*form, "Button4")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>(*form, "CheckBox1")->isEnabled());
    EXPECT_FALSE(Find<QTimer>(*form, "getNEWSTimer")->isActive());
}

// A run that holds the port when the start-up's step comes (a script's
// flash right after the start) goes on; the list follows once it is done.
TEST_F(FormFixture, TheStartUpsListRefreshWaitsForARunThatHoldsThePort) {
    // COM5 is registered but not yet listed. hold() stands for a run that owns the port when the
    // start-up step fires. The step must neither ask that run to stop nor refresh the list while
    // it holds the port; release() is what lets the refresh happen.
    fake.ports.registered = {"COM1", "COM3", "COM5"};
    form->links().hold();
    form->news().getNEWSTimerTimer();
    EXPECT_FALSE(form->links().stopRequested()) << "the run is not asked to end";
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->findText("COM5"), -1);
    form->links().release();
    // MatchStartsWith because a list entry may carry more text after the port name, whereas the
    // exact search above reports -1 for any entry that is not exactly "COM5".
    EXPECT_NE(Find<QComboBox>(*form, "ComComboBox1")->findText("COM5", Qt::MatchStartsWith), -1);
}

// In TCP client mode the open-at-start option is ignored: no serial connection is made and no
// dialog appears.
TEST_F(FormFixture, OpenAtStartDoesNothingForANetworkLink) {
    Find<QAction>(*form, "Open_immediately")->setChecked(true);
    form->links().setMode(Links::TcpClient);
    form->news().getNEWSTimerTimer();
    EXPECT_FALSE(fake.serial.connected());
    EXPECT_TRUE(fake.dialogs.messages.empty());
}

TEST_F(FormFixture, OpenImmediatelyMenuToggles) {
    // The action is checkable, so each trigger flips its checked state.
    Find<QAction>(*form, "Open_immediately")->trigger();
    EXPECT_TRUE(Find<QAction>(*form, "Open_immediately")->isChecked());
    Find<QAction>(*form, "Open_immediately")->trigger();
    EXPECT_FALSE(Find<QAction>(*form, "Open_immediately")->isChecked());
}

TEST_F(FormFixture, SidePanelAndLowerPanels) {
    // Button5 shows or hides the side panel and its splitter together and swaps its own caption
    // between two texts.
    Find<QPushButton>(*form, "Button5")->click();
    EXPECT_FALSE(Find<QWidget>(*form, "Panel2")->isHidden());
    EXPECT_FALSE(Find<VSplitter>(*form, "Splitter1")->isHidden());
    EXPECT_EQ(Find<QPushButton>(*form, "Button5")->text(), QString::fromUtf8("隐藏"));
    Find<QPushButton>(*form, "Button5")->click();
    EXPECT_TRUE(Find<QWidget>(*form, "Panel2")->isHidden());
    EXPECT_EQ(Find<QPushButton>(*form, "Button5")->text(), QString::fromUtf8("扩展"));

    Find<QTabWidget>(*form, "PageControl1")->setCurrentWidget(Find<QWidget>(*form, "TabSheet2"));
    // The N10 menu entry shows the panel and switches to the first tab, but leaves Button5's
    // caption as it was. After using the menu, the caption and the panel's visibility can
    // therefore disagree.
    Find<QAction>(*form, "N10")->trigger();
    EXPECT_FALSE(Find<QWidget>(*form, "Panel2")->isHidden());
    EXPECT_EQ(Find<QTabWidget>(*form, "PageControl1")->currentWidget(), Find<QWidget>(*form, "TabSheet1"));
    EXPECT_EQ(Find<QPushButton>(*form, "Button5")->text(), QString::fromUtf8("扩展")) << "the menu leaves the caption alone";
    // Rows are laid out to the width of the scroll box.
    QApplication::processEvents();
    const int h = Find<QCheckBox>(*form, "CheckBox6")->height();
    QWidget* data = form->multiStrings().rowList()[99];
    QWidget* send = form->multiStrings().rowList()[198];
    QWidget* order = form->multiStrings().rowList()[297];
    QWidget* delay = form->multiStrings().rowList()[396];
    EXPECT_EQ(data->width(), static_cast<int>(Find<QScrollArea>(*form, "ScrollBox1")->viewport()->width() - send->width() - 5.5 * h));
    EXPECT_EQ(send->x(), data->width() + h + 2);
    EXPECT_EQ(order->x(), send->x() + send->width() + 2);
    EXPECT_EQ(delay->x(), order->x() + h);

    // Button6 hides both the upper panel and the information strip, then restores only the upper
    // panel. The caption alternates between two symbols, and Panel5 must end up above Panel1.
    Find<QPushButton>(*form, "Button6")->click();
    EXPECT_TRUE(Find<QWidget>(*form, "Panel1")->isHidden());
    EXPECT_TRUE(Find<QWidget>(*form, "Panel4")->isHidden());
    EXPECT_EQ(Find<QPushButton>(*form, "Button6")->text(), QString::fromUtf8("■"));
    Find<QPushButton>(*form, "Button6")->click();
    EXPECT_FALSE(Find<QWidget>(*form, "Panel1")->isHidden());
    EXPECT_TRUE(Find<QWidget>(*form, "Panel4")->isHidden()) << "the information strip stays hidden";
    EXPECT_EQ(Find<QPushButton>(*form, "Button6")->text(), QString::fromUtf8("━"));
    EXPECT_LT(Find<QWidget>(*form, "Panel5")->y(), Find<QWidget>(*form, "Panel1")->y());
}

TEST_F(FormFixture, StatusBarPanels) {
    // The test calls the baud change handler itself after setting the index. Index 7 gives 9600,
    // which panel 3 then shows along with the port name, open state and framing.
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(7);
    form->serialPanel().ComComboBox2Change();
    // IsEnglish picks the language of the state word in panel 3. openPort() switches the text to
    // COM3 and the open state, and panel 4 lists the modem lines, all 0 on the fake port.
    IsEnglish = true;
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(3), "COM1 Closed  9600bps,8,1,None,None");
    IsEnglish = false;
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(3), QString::fromUtf8("COM1 已关闭  9600bps,8,1,None,None"));
    openPort();
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(3), QString::fromUtf8("COM3 已打开  9600bps,8,1,None,None"));
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(4), "CTS=0 DSR=0 RLSD=0 ");

    // Index 0 opens an input dialog. The queued answer is accepted with "250000", and the status
    // text must then carry that rate.
    fake.dialogs.inputAnswers.push_back({true, "250000"});
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(0);
    form->serialPanel().ComComboBox2Change();
    form->Rfreues100msTimer();
    EXPECT_TRUE(Find<StatusPanels>(*form, "StatusBar1")->panelText(3).contains("250000bps,"));

    // In network mode panel 3 is the network panel's status text, converted from GBK, and no
    // longer the serial description.
    form->links().setMode(Links::TcpClient);
    form->networkPanel().prepareNetworkLink("TCPClient");
    form->Rfreues100msTimer();
    EXPECT_TRUE(Find<StatusPanels>(*form, "StatusBar1")->panelText(3).startsWith("TCPClient"));
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(3), GbkToQ(form->networkPanel().netStatusText()));
    // The send count is cleared before adding 8, so panel 1 reads exactly "S:8" whatever was sent
    // earlier. Panel 2 shows the receive count.
    form->sender().clearCount();
    form->sender().count(8);
    form->receiveLog().setCountForTest(12);
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(1), "S:8");
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(2), "R:12");
}

TEST_F(FormFixture, StatusBarColourBands) {
    const QColor face = form->palette().color(QPalette::Button);
    // Receive-count colour bands, each exclusive at its low end: 200000 still keeps the button
    // face, while 200001 takes the first tint. Likewise 500000 stays in the first band and 500001
    // moves to the second.
    const std::pair<int32_t, QColor> cases[] = {
        {0, face},
        {200000, face},
        {200001, QColor(255, 235, 205)},
        {500000, QColor(255, 235, 205)},
        {500001, QColor(255, 218, 185)},
        {1000001, QColor(255, 160, 122)},
        {2000001, QColor(255, 99, 71)},
    };
    for (const auto& [count, colour] : cases) {
        form->receiveLog().setCountForTest(count);
        form->Rfreues100msTimer();
        EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->background(), colour) << count;
    }
    // Button1 resets both counters to 0, which also returns the bar to the button face colour.
    Find<QPushButton>(*form, "Button1")->click();
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->background(), face);
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(2), "R:0");
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(1), "S:0");
}

TEST_F(FormFixture, OptionHighlightsAndTickPhase) {
    auto bg = [](QWidget* w) { return w->palette().color(QPalette::Window); };
    // A checked option box is painted yellow on the next tick.
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    form->Rfreues100msTimer();
    EXPECT_EQ(bg(Find<QCheckBox>(*form, "CheckBox5")), QColor(255, 255, 0));
    Find<QCheckBox>(*form, "NewLine_CB")->setChecked(true);
    // The newline box is highlighted only after a text send. An empty HEX request leaves it plain,
    // and an empty text request marks it yellow even though nothing goes out.
    form->sendPanel().sendText(QString(), true);  // an empty HEX request, nothing sent
    form->Rfreues100msTimer();
    EXPECT_NE(bg(Find<QCheckBox>(*form, "NewLine_CB")), QColor(255, 255, 0));
    form->sendPanel().sendText(QString(), false, SendPanel::AsWritten);  // an empty text one
    form->Rfreues100msTimer();
    EXPECT_EQ(bg(Find<QCheckBox>(*form, "NewLine_CB")), QColor(255, 255, 0));
    // A non-zero check mode highlights its label. Mode 0 gives the check-value edit a white base,
    // and clearing timeoutCRLF disables its label.
    Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(1);
    form->Rfreues100msTimer();
    EXPECT_EQ(bg(Find<QLabel>(*form, "Label10")), QColor(255, 255, 0));
    Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(0);
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit5")->palette().color(QPalette::Base), QColor(255, 255, 255));
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    form->Rfreues100msTimer();
    EXPECT_FALSE(Find<QLabel>(*form, "Label1")->isEnabled());

    while (form->tickCount() != 0) form->Rfreues100msTimer();
    for (int i = 0; i < 9; ++i) form->Rfreues100msTimer();
    EXPECT_EQ(form->tickCount(), 9);
    form->Rfreues100msTimer();
    EXPECT_EQ(form->tickCount(), 0);
}

TEST_F(FormFixture, HoverColoursTheLabelUnderTheMouse) {
    // A real mouse move over a label: it must not reach the strip below it,
    // which paints every label black again.
    auto moveOver = [](QWidget* w) {
        // A synchronous mouse move at local point (2, 2), with the matching global position, sent
        // straight to the widget.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    // The label under the mouse turns blue and the previously hovered one goes back to black. A
    // move over the strip below turns every label black.
    moveOver(Find<QLabel>(*form, "H3"));
    EXPECT_EQ(Find<QLabel>(*form, "H3")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(Find<QLabel>(*form, "H1")->palette().color(QPalette::WindowText), QColor(Qt::black));
    moveOver(Find<QLabel>(*form, "H5"));
    EXPECT_EQ(Find<QLabel>(*form, "H5")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(Find<QLabel>(*form, "H3")->palette().color(QPalette::WindowText), QColor(Qt::black));
    moveOver(Find<QWidget>(*form, "Panel4"));
    EXPECT_EQ(Find<QLabel>(*form, "H5")->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(FormFixture, DesignedHints) {
    const std::pair<const char*, const char*> hints[] = {
        {"Label23", "点击刷新串口"},
        {"Image2", "刷新"},
        {"CustomBaudInput", "输入自定义波特率"},
        {"timeoutText", "超时时间必须比包间隔时间短"},
        {"Edit_Data", "按“CTRL+回车”可发送"},
        {"NewLine_CB", "加回车换行"},
        {"verify_Num_edit", "从第一个自己开始填1"},
    };
    // ASSERT inside the loop stops the test on a missing widget before its tooltip is read through
    // a null pointer.
    for (const auto& [name, hint] : hints) {
        QWidget* w = form->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(hint)) << name;
    }
}

TEST_F(FormFixture, WinprintAppendsAtTheEndWhateverIsSelected) {
    // Printing always appends at the end of the memo: the select-all in between must not cause the
    // selection to be replaced. The expected text goes through asShown so the line break is
    // compared as the memo displays it.
    form->receiver().print("abc\r\n");
    Find<ReceiveView>(*form, "Memo")->selectAll();
    form->receiver().print(G("中文"));
    EXPECT_EQ(memoText(), asShown("abc\r\n" + G("中文")));
    EXPECT_TRUE(form->receiveLog().textLog().empty());
}

TEST_F(FormFixture, AnEscapedErrorShowsTheStandardBoxAndTheProgramGoesOn) {
    std::vector<QString> boxes;
    // The collector captures the local vector by reference, which is why it is removed below
    // before any ASSERT can return early.
    SetStandardErrorBox([&](const QString& t) { boxes.push_back(t); });
    // The settings dialog has no error trap: a rate the open port refuses escapes.
    openPort();
    // After the port is opened, the fake refuses 9600. The dialog's answer picks index 7, which is
    // 9600, so applying the settings raises an error that the dialog itself does not catch.
    fake.serial.refusedRates.insert(9600);
    fake.dialogs.setupAnswer = [](SerialSettings& s) {
        s.baudIndex = 7;
        return true;
    };
    // A queued click runs inside event processing, where an escaped error reaches the standard
    // error box, rather than on the test's own stack.
    QMetaObject::invokeMethod(Find<QPushButton>(*form, "BitBtn4"), "click", Qt::QueuedConnection);
    QApplication::processEvents();
    SetStandardErrorBox(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "fake: rate refused");
    // Still alive and responsive.
    Find<QPushButton>(*form, "Button1")->click();
    EXPECT_EQ(form->receiveLog().count(), 0);
}

TEST_F(FormFixture, CloseStopsAutomaticSendingAndClosesThePort) {
    // Closing while automatic sending runs must ask the current run to stop, clear the auto-send
    // box, stop its timer and close the port.
    openPort();
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    Find<QTimer>(*form, "SendStringTimer")->start();
    form->close();
    EXPECT_TRUE(form->links().stopRequested());
    EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
    EXPECT_FALSE(Find<QTimer>(*form, "SendStringTimer")->isActive());
    EXPECT_FALSE(fake.serial.connected());
}

TEST_F(FormFixture, AStartRemovesWhatAKilledSaveLeftBehind) {
    // Two leftovers with the same suffix: one named after the settings file and one with another
    // base name. A restart must delete only the first.
    const std::string stale = fake.system.folder + "/.velto51.ini.k1ll3d";
    const std::string foreign = fake.system.folder + "/.notes.txt.k1ll3d";
    for (const std::string& path : {stale, foreign}) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
        // The data is flushed before the file time is set, so close() has nothing left to write
        // that could move the modification time forward again. Both files are dated an hour in the
        // past.
        f.flush();
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        f.close();
    }
    restart();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(stale)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(foreign))) << "not a name of ours";
}
