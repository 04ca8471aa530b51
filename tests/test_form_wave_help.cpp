// SPDX-License-Identifier: GPL-3.0-or-later
// The waveform window and the help texts, on fakes.
#include <QChartView>
#include <QFile>
#include <QLineSeries>

#include "help/helptexts.h"
#include <QTest>

#include "tests/formfixture.h"
#include "wave/form2.h"
#include "tests/support/find.h"

namespace {

// Fixture for the waveform window on the single-channel byte path. Bytes fed through the fake
// serial port are read by processing pending events. The "Chart1" series and the "SpeedButton1"
// range label are exposed so that tests can check what is drawn.
struct Wave : FormFixture {
    void receive(const std::string& bytes) {
        fake.serial.arrive(bytes);
        QCoreApplication::processEvents();
    }
    QLineSeries* series(int k) const {
        return qobject_cast<QLineSeries*>(Find<QChartView>(form->waveform(), "Chart1")->chart()->series().at(k));
    }
    // Copies the QList into a std::vector so EXPECT_EQ can compare and print whole point lists.
    std::vector<QPointF> points() const {
        const QList<QPointF> p = series(0)->points();
        return std::vector<QPointF>(p.begin(), p.end());
    }
    QPushButton* button(const char* name) const { return Find<QPushButton>(form->waveform(), name); }
    std::string range() const { return button("SpeedButton1")->text().toStdString(); }
    // Deterministic sample bytes. Byte i holds i % 251, so values run from 0 to 250 and repeat;
    // for example, byte 499 is 248.
    static std::string Bytes(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
        return s;
    }
};

// The window starts hidden, with "Series1" to "Series4" in fixed colours plus further series, 8 in
// all. Channel 1's box ("CheckBox9") starts checked. The "BitBtn1" action toggles the window. With
// no data received yet, the range reads "0 - 0" and nothing is plotted.
TEST_F(Wave, CreatedHiddenAndToggledByTheMenu) {
    TForm2& w = form->waveform();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("数据波形"));
    EXPECT_EQ(series(0)->color(), QColor(Qt::red));
    // Series1 .. Series4 in their colours, and one more for each further channel.
    const QList<QAbstractSeries*> all = Find<QChartView>(w, "Chart1")->chart()->series();
    ASSERT_EQ(all.size(), 8);
    const QColor colours[] = {Qt::red, QColor(0, 255, 0), QColor(0, 255, 255), QColor(128, 128, 0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i]->objectName(), QStringLiteral("Series%1").arg(i + 1));
        EXPECT_EQ(static_cast<QLineSeries*>(all[i])->color(), colours[i]);
    }
    EXPECT_TRUE(Find<QCheckBox>(w, "CheckBox9")->isChecked());
    Find<QAction>(*form, "BitBtn1")->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(range(), "0 - 0");
    EXPECT_TRUE(points().empty());
    Find<QAction>(*form, "BitBtn1")->trigger();
    EXPECT_FALSE(w.isVisible());
}

// Each shortcut is tried on a freshly shown window. The test waits until that window is active
// before clicking the key, so the key lands on the window the shortcut belongs to.
TEST_F(Wave, EscAndCtrlWCloseIt) {
    TForm2& w = form->waveform();
    EXPECT_FALSE(button("BitBtn2")->isFlat()) << "the page buttons look like buttons";
    EXPECT_FALSE(button("BitBtn3")->isFlat());
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Esc", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        Find<QAction>(*form, "BitBtn1")->trigger();
        ASSERT_TRUE(w.isVisible());
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, k.key, k.modifiers);
        EXPECT_FALSE(w.isVisible());
    }
}

// 1234 bytes split into pages of 500: "0 - 500", "500 - 1000" and "1000 - 1234" with 234 points.
// Points are numbered from x=1, and y is the byte value, so the last point of page 0 is (500, 499
// % 251 = 248).
TEST_F(Wave, PagingShowsFiveHundredSamplesAPage) {
    openPort();
    const std::string data = Bytes(1234);
    receive(data);
    ASSERT_EQ(form->receiveLog().count(), 1234);
    TForm2& w = form->waveform();
    Find<QAction>(*form, "BitBtn1")->trigger();
    EXPECT_EQ(range(), "0 - 500");
    std::vector<QPointF> p = points();
    ASSERT_EQ(p.size(), 500u);
    EXPECT_EQ(p.front(), QPointF(1, 0));
    EXPECT_EQ(p.back(), QPointF(500, 499 % 251));

    // Stepping past the last page or before page 0 leaves the page, range and point count
    // unchanged.
    const struct Step {
        const char* button;
        uint32_t page;
        const char* range;
        size_t points;
    } steps[] = {{"BitBtn3", 1, "500 - 1000", 500}, {"BitBtn3", 2, "1000 - 1234", 234},
                 {"BitBtn3", 2, "1000 - 1234", 234}, {"BitBtn2", 1, "500 - 1000", 500},
                 {"BitBtn2", 0, "0 - 500", 500},     {"BitBtn2", 0, "0 - 500", 500}};
    for (const Step& s : steps) {
        button(s.button)->click();
        EXPECT_EQ(w.page(), s.page);
        EXPECT_EQ(range(), s.range);
        EXPECT_EQ(points().size(), s.points);
    }
    // Page 2's first point is sample 1000.
    button("BitBtn3")->click();
    button("BitBtn3")->click();
    EXPECT_EQ(points().front(), QPointF(1, static_cast<uint8_t>(data[1000])));
}

// The refresh timer is stopped, and the tick handler is called directly until tickCount reaches 0.
// That gives every run the same starting phase. With live view ("CheckBox14") on, only the fifth
// tick redraws, showing the newest 500 of 1234 samples: "734 - 1234", ending at (500, 1233 % 251 =
// 229).
TEST_F(Wave, LiveViewFollowsTheNewestSamplesEveryFiveTicks) {
    openPort();
    TForm2& w = form->waveform();
    Find<QAction>(*form, "BitBtn1")->trigger();
    // The test beats the tick itself, from a known phase.
    Find<QTimer>(*form, "Refresh100msTimer")->stop();
    while (form->tickCount() != 0) form->Rfreues100msTimer();
    Find<QCheckBox>(w, "CheckBox14")->setChecked(true);
    receive(Bytes(1234));
    for (int k = 0; k < 4; ++k) form->Rfreues100msTimer();
    EXPECT_EQ(range(), "0 - 0") << "redrawn before the fifth tick";
    form->Rfreues100msTimer();
    EXPECT_EQ(range(), "734 - 1234");
    const std::vector<QPointF> p = points();
    ASSERT_EQ(p.size(), 500u);
    EXPECT_EQ(p.back(), QPointF(500, 1233 % 251));
    // Hidden: the tick leaves it alone.
    receive("x");
    // Toggles the window hidden. After that, further ticks must not move the range, even though a
    // new byte has arrived.
    Find<QAction>(*form, "BitBtn1")->trigger();
    for (int k = 0; k < 10; ++k) form->Rfreues100msTimer();
    EXPECT_EQ(range(), "734 - 1234");
}

// The same four bytes are plotted unsigned as 255, 128, 127, 65. After "CheckBox13" switches to
// signed, they read as two's complement: -1, -128, 127, 65.
TEST_F(Wave, SignedSamplesAndText) {
    openPort();
    receive(std::string("\xFF\x80\x7F" "A", 4));
    TForm2& w = form->waveform();
    Find<QAction>(*form, "BitBtn1")->trigger();
    EXPECT_EQ(points(), (std::vector<QPointF>{{1, 255}, {2, 128}, {3, 127}, {4, 65}}));
    Find<QCheckBox>(w, "CheckBox13")->click();
    EXPECT_EQ(points(), (std::vector<QPointF>{{1, -1}, {2, -128}, {3, 127}, {4, 65}}));
}

TEST_F(Wave, ANoteOnTheProtocol) {
    // "BitBtn4" shows exactly one message: the protocol note, compared after G() converts the
    // literal into the encoding the dialogs receive.
    button("BitBtn4")->click();
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages[0],
              G("\r\n目前已实现单通道8位(1字节)分辨率,无协议,全部数据作为波形显示.\r\n多通道协议: (暂未实现) "
                "\r\n示波器,FF FE 01 加1-16个数据(最多8组,每组1-2个字节). \r\n例,AB2个通道,8位(1字节)分辨率:\"FF "
                "FE 01 A B\" \r\n例,ABC3个通道,16位(2字节)分辨率:\"FF FE 01 AH AL BH BL CH CL\" "
                "\r\n\r\n14个自定义显示信息窗口:4字节帧头后面跟字符串,00结束.\r\n信息窗0:FF F0 0F 字符串 "
                "00\r\n信息窗1:FF F1 0E ... 00\r\n信息窗2:FF F2 0D ... 00\r\n信息窗3:FF F3 0C ... "
                "00\r\n信息窗4:FF F4 0B ... 00\r\n信息窗5:FF F5 0A ... 00\r\n信息窗6:FF F6 09 ... "
                "00\r\n信息窗7:FF F7 08 ... 00\r\n信息窗8:FF F8 07 ... 00\r\n信息窗9:FF F9 06 ... "
                "00\r\n信息窗10:FF FA 05 ... 00\r\n信息窗11:FF FB 04 ... 00\r\n信息窗12:FF FC 03 ... "
                "00\r\n信息窗13:FF FD 02 ... 00"));
}

using Help = FormFixture;

// Each help command is checked against its text. Window texts replace the whole of Memo and raise
// no dialog. The others raise exactly one dialog with the text and leave Memo alone. "BitBtn2"
// here is a button on the main form, not the waveform window's page button.
TEST_F(Help, EachCommandShowsItsTextWhereItBelongs) {
    const struct Case {
        const char* name;
        std::function<void(TForm1&)> run;
        HelpText text;
        bool inWindow;
        const char* firstLine;
    } cases[] = {
        {"使用帮助", [](TForm1& f) { Find<QAction>(f, "N17")->trigger(); }, HelpText::Usage, true, "如何使用："},
        {"问答", [](TForm1& f) { Find<QAction>(f, "N20")->trigger(); }, HelpText::Questions, true,
         "●为什么插入USB串口时会自动刷新串口列表,拔出来时不刷新? "},
        {"更新历史", [](TForm1& f) { Find<QAction>(f, "N18")->trigger(); }, HelpText::History, true, "历史更新："},
        {"关于", [](TForm1& f) { Find<QAction>(f, "N19")->trigger(); }, HelpText::About, false, "VELTO串口调试软件,特点如下："},
        {"回报作者", [](TForm1& f) { Find<QAction>(f, "N33")->trigger(); }, HelpText::Support, true,
         "◆问：VELTO通讯调试软件在工作中给了我们很大的帮助,如何才能报答您？"},
        {"串口设置帮助", [](TForm1& f) { Find<QAction>(f, "N13")->trigger(); }, HelpText::SerialHelp, false, "串口设置帮助:"},
        {"显示帮助", [](TForm1& f) { Find<QAction>(f, "N14")->trigger(); }, HelpText::DisplayHelp, false, "显示帮助:"},
        {"终端帮助", [](TForm1& f) { Find<QAction>(f, "N16")->trigger(); }, HelpText::TerminalHelp, false, "终端仿真发送帮助:"},
        {"多条帮助", [](TForm1& f) { Find<QPushButton>(f, "BitBtn2")->click(); }, HelpText::MultiStringHelp, false, "多条数据串帮助:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.dialogs.messages.clear();
        // Preloads Memo with received data, so a window text must visibly replace it, and a dialog
        // text must leave it as "received data\n".
        Find<ReceiveView>(*form, "Memo")->setGbkText("received data\r\n");
        const std::string text = LoadHelpText(c.text);
        ASSERT_FALSE(text.empty());
        // The help text's first line, cut at the first CR LF, must match the expected heading.
        // This ties each command to the right resource before it is run.
        EXPECT_EQ(text.substr(0, text.find("\r\n")), G(c.firstLine));
        c.run(*form);
        if (c.inWindow) {
            EXPECT_TRUE(fake.dialogs.messages.empty());
            EXPECT_EQ(memoText(), asShown(text)) << "the window holds only the text";
        } else {
            ASSERT_EQ(fake.dialogs.messages.size(), 1u);
            EXPECT_EQ(fake.dialogs.messages[0], text);
            EXPECT_EQ(memoText(), "received data\n");
        }
    }
}

// Each help resource is UTF-8 in the source and loaded as GBK with CR LF line ends. GBK must be
// able to hold every character, the loaded text must convert back to the source, and no LF may
// stand without its CR.
TEST_F(Help, TextsAreGbkWithCrLf) {
    for (HelpText t : {HelpText::Usage, HelpText::Questions, HelpText::History, HelpText::About, HelpText::Support,
                       HelpText::SerialHelp, HelpText::DisplayHelp, HelpText::TerminalHelp,
                       HelpText::MultiStringHelp, HelpText::WaveProtocol}) {
        SCOPED_TRACE(HelpResource(t));
        QFile f(QString::fromLatin1(HelpResource(t)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(f.readAll());
        const std::string gbk = LoadHelpText(t);
        EXPECT_EQ(FirstNonGbkChar(source, QToGbk(source)), -1) << "a character GBK cannot hold";
        // The expected text turns every LF into CR LF and then drops the final two characters. The
        // loaded text therefore carries no line break after its last line.
        EXPECT_EQ(GbkToQ(gbk), QString(source).replace("\n", "\r\n").chopped(2)) << "lost in conversion";
        for (size_t i = 0; i < gbk.size(); ++i)
            ASSERT_FALSE(gbk[i] == '\n' && (i == 0 || gbk[i - 1] != '\r')) << "bare LF at " << i;
    }
}

// Usage help opens in Memo and must leave the keyboard focus there. Three checks are accepted
// because hasFocus also depends on the window being active.
TEST_F(Help, UsageHelpLeavesTheFocusInTheWindow) {
    Find<SendBox>(*form, "Edit_Data")->setFocus();
    form->activateWindow();
    Find<QAction>(*form, "N17")->trigger();
    EXPECT_TRUE(Find<ReceiveView>(*form, "Memo")->hasFocus() || QApplication::focusWidget() == Find<ReceiveView>(*form, "Memo") ||
                form->focusWidget() == Find<ReceiveView>(*form, "Memo"));
}

}  // namespace
