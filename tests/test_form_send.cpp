// SPDX-License-Identifier: GPL-3.0-or-later
// The send panel of the main window on the fake serial component.
#include <QClipboard>
#include <functional>
#include <QTest>

#include "tests/formfixture.h"
#include "tests/support/find.h"
#include "ui/menukeys.h"
#include <QMenu>
#include <QMenuBar>

namespace {
// Fixture for the send tests. Each test starts with the port open and the fake's written buffer
// empty, so the bytes a test checks are only those its own sends produced.
struct Send : FormFixture {
    bool withStartUpStep() const override { return false; }
    void SetUp() override {
        FormFixture::SetUp();
        openPort();
        // Clearing after openPort drops anything that opening wrote, so every comparison on
        // written sees only the test's own frames.
        fake.serial.written.clear();
    }
    // Sends one box the way a user does: the HEX switch first, then the text, then a click on
    // Send. The newline and check settings are left as the caller set them, so callers must set
    // those before calling.
    void sendBox(const std::string& text, bool hex) {
        Find<QCheckBox>(*form, "CheckBox4")->setChecked(hex);
        form->sendPanel().setSendBoxText(text);
        Find<QPushButton>(*form, "Button_Send")->click();
    }
    // Builds the expected wire from byte values. A string literal would end at a 0x00, and values
    // above 0x7F need the cast to char. For example, bytes({0x12, 0x00}) gives a two-byte string.
    static std::string bytes(std::initializer_list<int> v) {
        std::string s;
        for (int b : v) s += static_cast<char>(b);
        return s;
    }
};
// Text of the dialog expected when a HEX send is refused. The InvalidHex test passes it through G
// before comparing.
const char kBadHexSendCn[] = "不是有效HEX字符组合，请输入(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\n每两个字符之间空一个空格.";
}  // namespace

// Table test over the send options. Each case gives the box text, HEX mode, the newline switch,
// the check index, the exact bytes expected on the wire, and the check code expected in Edit5.
TEST_F(Send, FramesOnTheWire) {
    struct Case {
        std::string text;
        bool hex;
        bool newline;
        int check;
        std::string wire;
        std::string edit5;
    };
    // In HEX mode "1 2" packs into 0x12, and the lone trailing digit of "123" is dropped. In text
    // mode "\x41" becomes A and "\n" becomes LF, and the newline switch appends CR LF, giving
    // "AA\n\r\n". "\q" and a lone backslash go out as typed, while an unfinished "\x4" is dropped.
    // With check 6 on "A" plus CR LF, 0x41 ^ 0x0D ^ 0x0A = 0x46, so the check covers the appended
    // line end too.
    const Case cases[] = {
        {"12 FF 00 30", true, false, 0, bytes({0x12, 0xFF, 0x00, 0x30}), ""},
        // Modbus CRC-16 of 12 FF 00 30 is 0x7835, sent low byte first.
        {"12 FF 00 30", true, false, 1, bytes({0x12, 0xFF, 0x00, 0x30, 0x35, 0x78}), "35 78 "},
        {"1 2", true, false, 0, bytes({0x12}), ""},
        {"123", true, false, 0, bytes({0x12}), ""},
        {"12 34", true, true, 0, bytes({0x12, 0x34}), ""},  // no CR LF in HEX mode
        {"A\\x41\\n", false, true, 0, "AA\n\r\n", ""},
        {"\\q", false, false, 0, "\\q", ""},
        {"\\", false, false, 0, "\\", ""},
        {"ab\\x4", false, false, 0, "ab", ""},
        {"", false, true, 0, "\r\n", ""},
        {"A", false, true, 6, bytes({0x41, 0x0D, 0x0A, 0x46}), "46 "},
        {"中", false, false, 0, "\xD6\xD0", ""},
        {"line1\nline2", false, false, 0, "line1\r\nline2", ""},
        {"   ", true, false, 1, bytes({0xFF, 0xFF}), "FF FF "},  // no bytes: the initial value
    };
    // Each pass resets the written buffer and the sent count, so both compare against one case
    // only. The settings are applied before sendBox because it clicks Send at once.
    for (const Case& c : cases) {
        fake.serial.written.clear();
        form->sender().clearCount();
        Find<QCheckBox>(*form, "NewLine_CB")->setChecked(c.newline);
        Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(c.check);
        std::string text = c.text;
        // Only this case goes through G before sending; the others are passed as written.
        if (text == "中") text = G("中");
        sendBox(text, c.hex);
        EXPECT_EQ(fake.serial.written, c.wire) << c.text;
        // The counter must equal the bytes written, check code included; for example, 6 for the
        // Modbus case.
        EXPECT_EQ(form->sender().sentCount(), static_cast<int32_t>(c.wire.size())) << c.text;
        // Edit5 shows the check code as spaced hex with a trailing space, and stays empty when no
        // check is chosen.
        EXPECT_EQ(Find<QLineEdit>(*form, "Edit5")->text().toStdString(), c.edit5) << c.text;
    }
}

// The check code covers the bytes from the position typed into the
// window's edit to the end.
TEST_F(Send, TheCheckCodesStartFromTheWindowReachesTheFrame) {
    // For 01 02 04 08, the XOR from position 1 is 01^02^04^08 = 0F, from 3 it is 04^08 = 0C, and
    // from 4 it is just 08. The sum from 3 is 04+08 = 0C, and from 2 it is 02+04+08 = 0E. One code
    // byte is appended after the data.
    const struct {
        const char* start;
        int check;  // 5 ADD, 6 XOR
        std::string code;
    } cases[] = {{"1", 6, "\x0F"}, {"3", 6, "\x0C"}, {"4", 6, "\x08"}, {"3", 5, "\x0C"}, {"2", 5, "\x0E"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.check == 6 ? " XOR" : " ADD"));
        fake.serial.written.clear();
        Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(c.check);
        // The start position is set before sendBox, since that click reads it.
        Find<QLineEdit>(*form, "verify_Num_edit")->setText(c.start);
        sendBox("01 02 04 08", true);
        // The explicit length 4 keeps the data bytes apart from the single code byte that follows.
        EXPECT_EQ(fake.serial.written, std::string("\x01\x02\x04\x08", 4) + c.code);
    }
}

// A Modbus read request is sent with Ctrl+Enter from the send box. CRC 0x0A84 goes out low byte
// first as 84 0A, eight bytes in all. The echo appears in the window stamped with the fake clock's
// 9:30:38 and 94 ms, shown as [09:30:38.094].
TEST_F(Send, TypicalModbusExchangeWithEcho) {
    Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(1);
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);  // hex display: the echo shows the bytes
    fake.clock.time = {9, 30, 38, 94};
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(true);
    form->sendPanel().setSendBoxText("01 03 00 00 00 01");
    Find<SendBox>(*form, "Edit_Data")->setFocus();
    // Ctrl+Enter sends from the box itself; the text check below shows it inserted no line break.
    QTest::keyClick(Find<SendBox>(*form, "Edit_Data"), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(fake.serial.written, bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit5")->text(), "84 0A ");
    EXPECT_EQ(form->sender().sentCount(), 8);
    EXPECT_EQ(memoText(), asShown("\r\n[09:30:38.094]" + G("发→◇") + "01 03 00 00 00 01 84 0A " + G("□")));
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "01 03 00 00 00 01") << "Ctrl+Enter typed nothing";
    // The echo goes to the window only; the receive log stays empty.
    EXPECT_TRUE(form->receiveLog().textLog().empty()) << "the echo is not received data";
}

// "help" is sent three times. First it echoes as text. With CheckBox5 on it echoes as 68 65 6C 70.
// Once timeoutCRLF is off there is no echo at all, yet all twelve bytes still reach the wire.
// Button1 clears the window between sends, so each memoText check sees one echo.
TEST_F(Send, EchoFollowsTheDisplaySwitches) {
    sendBox("help", false);
    EXPECT_EQ(memoText(), asShown("\r\n[09:05:03.047]" + G("发→◇") + "help" + G("□")));
    Find<QPushButton>(*form, "Button1")->click();
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    sendBox("help", false);
    EXPECT_EQ(memoText(), asShown("\r\n[09:05:03.047]" + G("发→◇") + "68 65 6C 70 " + G("□")));
    Find<QPushButton>(*form, "Button1")->click();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    sendBox("help", false);
    EXPECT_EQ(memoText(), "");
    EXPECT_EQ(fake.serial.written, "helphelphelp");
}

// With both automatic senders running, a bad HEX box must stop them before the warning appears,
// and nothing goes out.
TEST_F(Send, InvalidHexStopsAutomaticSendingBeforeItsBox) {
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    Find<QCheckBox>(*form, "CheckBox6")->setChecked(true);
    Find<QTimer>(*form, "Send_N_StringTimer")->start();
    bool timersStoppedWhenShown = false;
    // The hook runs when the dialog is shown, so it records each switch and its timer at that
    // moment rather than afterwards. All four must be off.
    fake.dialogs.onMessage = [&](const std::string&) {
        timersStoppedWhenShown = !Find<QCheckBox>(*form, "CheckBox3")->isChecked() && !Find<QTimer>(*form, "SendStringTimer")->isActive() &&
                                 !Find<QCheckBox>(*form, "CheckBox6")->isChecked() && !Find<QTimer>(*form, "Send_N_StringTimer")->isActive();
    };
    // "3G" holds a character outside 0-9, A-F, a-f and space.
    sendBox("12 3G", true);
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages[0], G(kBadHexSendCn));
    EXPECT_TRUE(timersStoppedWhenShown);
    // The links are asked to stop as well.
    EXPECT_TRUE(form->links().stopRequested());
    EXPECT_EQ(fake.serial.written, "");
    EXPECT_EQ(form->sender().sentCount(), 0);
}

// Text mode is tested with characters GBK lacks. The whole send is refused, and the dialog names
// the first such character in U+ form, in the chosen language. In "中文?ไทย" the Chinese part and
// the question mark encode, so the first refused character is U+0E44.
TEST_F(Send, TextGbkCannotHoldIsRefusedNamingTheCharacter) {
    struct Case {
        const char* text;  // UTF-8
        bool english;
        std::string message;
    };
    const Case cases[] = {
        {"ok😀?", false, G("无法发送: 字符 U+1F600 不能用GBK编码表示, 未发送任何数据.")},
        {"안녕", true, "Cannot send: the character U+C548 has no GBK code. Nothing was sent."},
        {"中文?ไทย", false, G("无法发送: 字符 U+0E44 不能用GBK编码表示, 未发送任何数据.")},
    };
    for (const Case& c : cases) {
        // IsEnglish picks the dialog's language for each case.
        IsEnglish = c.english;
        fake.dialogs.messages.clear();
        // CheckBox3 is ticked on each pass so the test can see that the refusal unticks it.
        Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
        Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
        Find<SendBox>(*form, "Edit_Data")->setPlainText(QString::fromUtf8(c.text));
        Find<QPushButton>(*form, "Button_Send")->click();
        EXPECT_EQ(fake.serial.written, "") << c.text;
        EXPECT_EQ(form->sender().sentCount(), 0) << c.text;
        ASSERT_EQ(fake.dialogs.messages.size(), 1u) << c.text;
        EXPECT_EQ(fake.dialogs.messages[0], c.message);
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked()) << "automatic sending stops";
        EXPECT_TRUE(form->links().stopRequested());
    }
    // A question mark of the user's own is sent as it is.
    fake.dialogs.messages.clear();
    // The user's own '?' goes out unchanged and raises no dialog, next to a character GBK does
    // hold.
    Find<SendBox>(*form, "Edit_Data")->setPlainText(QString::fromUtf8("a?中"));
    Find<QPushButton>(*form, "Button_Send")->click();
    EXPECT_EQ(fake.serial.written, "a?" + G("中"));
    EXPECT_TRUE(fake.dialogs.messages.empty());
}

// Return in each single-line edit clicks Send, adding one "x" to the wire per edit, and leaves
// that edit's text as it was.
TEST_F(Send, EnterInASingleLineEditClicksTheDefaultButton) {
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText("x");
    const char* edits[] = {"remoteIP", "remotePort", "localPort", "Edit1", "verify_Num_edit", "timeoutText"};
    std::string expected;
    for (const char* name : edits) {
        QLineEdit* e = form->findChild<QLineEdit*>(name);
        ASSERT_NE(e, nullptr) << name;
        const QString before = e->text();
        QTest::keyClick(e, Qt::Key_Return);
        // The expected wire grows by one "x" per edit, so a missing or doubled send shows up at
        // the edit that caused it.
        expected += "x";
        EXPECT_EQ(fake.serial.written, expected) << name;
        EXPECT_EQ(e->text(), before) << name << " keeps its text";
    }
    // The send box uses Enter itself: a line break, nothing sent.
    QTest::keyClick(Find<SendBox>(*form, "Edit_Data"), Qt::Key_Return);
    // Return in the send box made a line break only, so the wire is unchanged.
    EXPECT_EQ(fake.serial.written, expected);
    // A disabled default button does nothing.
    Find<QPushButton>(*form, "Button_Send")->setEnabled(false);
    // With Send disabled, Return in Edit1 sends nothing.
    QTest::keyClick(Find<QLineEdit>(*form, "Edit1"), Qt::Key_Return);
    EXPECT_EQ(fake.serial.written, expected);
}

// Tab and Shift+Tab must move the focus out of each edit, including the multi-line send box,
// without typing a tab into it.
TEST_F(Send, TabAndShiftTabLeaveEveryEdit) {
    form->activateWindow();
    // The focus checks need an active window, so the test stops here if the window never becomes
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const char* edits[] = {"Edit1", "timeoutText", "verify_Num_edit", "Edit_Data", "remotePort"};
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("TCPClient");
    // The send box text is kept so that after the loop the test can check no tab was inserted.
    const std::string sendBox = form->sendPanel().sendBoxText();
    for (const char* name : edits) {
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            SCOPED_TRACE(std::string(name) + (key == Qt::Key_Tab ? " Tab" : " Shift+Tab"));
            QWidget* e = form->findChild<QWidget*>(name);
            ASSERT_NE(e, nullptr);
            // The focus is set and confirmed before each key, so losing it afterwards shows that
            // the key moved it.
            e->setFocus();
            ASSERT_TRUE(e->hasFocus());
            QTest::keyClick(e, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_FALSE(e->hasFocus()) << "the focus moved on";
        }
    }
    EXPECT_EQ(form->sendPanel().sendBoxText(), sendBox) << "no TAB typed into the send box";
}

// Neither an empty HEX box nor an empty text box with the newline switch off sends or echoes
// anything. With the switch on, an empty text box sends CR LF, as FramesOnTheWire shows.
TEST_F(Send, EmptyRequestsSendNothing) {
    sendBox("", true);
    Find<QCheckBox>(*form, "NewLine_CB")->setChecked(false);
    sendBox("", false);
    EXPECT_EQ(fake.serial.written, "");
    EXPECT_EQ(memoText(), "");
}

// With the port closed and Send grey, Ctrl+Enter in the send box first opens the port and then
// sends "hi". The window shows only the opening message, since the echo is off.
TEST_F(Send, AClosedPortIsOpenedFirst) {
    // The fixture opened the port, so this click closes it.
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_FALSE(fake.serial.connected());
    EXPECT_FALSE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    form->sendPanel().setSendBoxText("hi");
    QTest::keyClick(Find<SendBox>(*form, "Edit_Data"), Qt::Key_Return, Qt::ControlModifier);  // works with the button grey
    EXPECT_TRUE(fake.serial.connected());
    EXPECT_EQ(fake.serial.written, "hi");
    EXPECT_EQ(memoText(), asShown(G("\r\n正在打开串口...\r\n")));
}

// A failed write sets off a repair. The window logs the close and the reopen, and the port ends up
// open with Send enabled. Automatic sending stops and nothing is counted.
TEST_F(Send, WriteFailureRepairsThePort) {
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    fake.serial.failWrite = true;
    sendBox("hi", false);
    EXPECT_EQ(memoText(), asShown(G("\r\n串口号故障!自动修复中...\r\n关闭串口...\r\n打开串口...\r\n")));
    EXPECT_TRUE(fake.serial.connected());
    EXPECT_TRUE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
    EXPECT_TRUE(form->links().stopRequested());
    EXPECT_EQ(form->sender().sentCount(), 0);

    // Reopening fails too: the buttons go grey.
    Find<QPushButton>(*form, "Button1")->click();
    // This time the reopen fails too. The window logs the repair and then the failure to open, and
    // Send and Button4 are disabled. English is chosen to check the English messages.
    fake.serial.failOpen = true;
    IsEnglish = true;
    sendBox("hi", false);
    EXPECT_EQ(memoText(), asShown("\r\nCOM is Error,auto repair...\r\nClose the port...\r\nOpen the port...\r\n"
                                  "\r\nUnable to open the serial port,Please check it!\r\n"));
    EXPECT_FALSE(fake.serial.connected());
    EXPECT_FALSE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*form, "Button4")->isEnabled());
}

// In TcpClient mode without a connection, the check code is still computed and shown: 12 for the
// single byte 12 with check 5, a sum. Nothing is written, counted or echoed.
TEST_F(Send, NetworkLinkDownSendsNothingButShowsTheCode) {
    form->links().setMode(Links::TcpClient);  // chosen, not connected
    Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(5);
    sendBox("12", true);
    EXPECT_EQ(fake.serial.written, "");
    EXPECT_EQ(form->sender().sentCount(), 0);
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit5")->text(), "12 ");
    EXPECT_EQ(memoText(), "");
}

// The text and HEX modes keep separate box texts, and switching shows the other mode's text
// instead of converting. "12 FF 00 30" is the HEX text present before this test. NewLine_CB is
// enabled only in text mode.
TEST_F(Send, HexModeSwapsTextsWithoutConverting) {
    form->sendPanel().setSendBoxText("abc");
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(true);
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "12 FF 00 30");
    EXPECT_FALSE(Find<QCheckBox>(*form, "NewLine_CB")->isEnabled());
    form->sendPanel().setSendBoxText("01 02");
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "abc");
    EXPECT_TRUE(Find<QCheckBox>(*form, "NewLine_CB")->isEnabled());
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(true);
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "01 02");
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    // modeText reads either mode's stored text without switching modes: false for text, true for
    // HEX.
    EXPECT_EQ(form->sendPanel().modeText(false), "abc");
    EXPECT_EQ(form->sendPanel().modeText(true), "01 02");
    // BitBtn5 empties the box.
    Find<QPushButton>(*form, "BitBtn5")->click();
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "");
}

// In HEX mode the box takes only hex digits and spaces. A refused key leaves the text as it was
// and raises one dialog. Text mode takes any character and raises no further dialog.
TEST_F(Send, SendBoxKeyFilter) {
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(true);
    form->sendPanel().setSendBoxText("");
    Find<SendBox>(*form, "Edit_Data")->setFocus();
    QTest::keyClicks(Find<SendBox>(*form, "Edit_Data"), "1a F");
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "1a F");
    EXPECT_TRUE(fake.dialogs.messages.empty());
    QTest::keyClick(Find<SendBox>(*form, "Edit_Data"), Qt::Key_G);
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "1a F");
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages[0],
              G("不是有效HEX字符组合(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\n每两个字符之间空一个空格."));
    // Backspace and Ctrl+A still work under the filter.
    QTest::keyClick(Find<SendBox>(*form, "Edit_Data"), Qt::Key_Backspace);
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "1a ");
    QTest::keyClick(Find<SendBox>(*form, "Edit_Data"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->textCursor().selectedText(), "1a ");
    // Text mode lets any character through.
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText("");
    QTest::keyClicks(Find<SendBox>(*form, "Edit_Data"), "xyz!");
    EXPECT_EQ(Find<SendBox>(*form, "Edit_Data")->toPlainText(), "xyz!");
    // The count is still one, because the typing in text mode raised no dialog.
    EXPECT_EQ(fake.dialogs.messages.size(), 1u);
}

// Leaving the check-start edit brings its value into range, with 1 as the lowest. The expected
// upper limits are 11 with "12 FF 00 30" in the box, 4 with the two characters 中文, and 0 with an
// empty box. An empty entry and "0" both become 1 when the box holds data.
TEST_F(Send, CheckStartIsNormalisedOnLeaving) {
    struct Case {
        QString typed;
        std::string box;
        QString after;
    };
    const Case cases[] = {{"", "12 FF 00 30", "1"}, {"0", "12 FF 00 30", "1"}, {"11", "12 FF 00 30", "11"},
                          {"12", "12 FF 00 30", "11"}, {"5", "", "0"}, {"3", "中文", "3"}, {"9", "中文", "4"}};
    for (const Case& c : cases) {
        form->sendPanel().setSendBoxText(G(c.box.c_str()));
        Find<QLineEdit>(*form, "verify_Num_edit")->setText(c.typed);
        // A focus-out event sent directly runs the normalising without moving the real focus.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Find<QLineEdit>(*form, "verify_Num_edit"), &leave);
        EXPECT_EQ(Find<QLineEdit>(*form, "verify_Num_edit")->text(), c.after) << c.typed.toStdString() << " / " << c.box;
    }
    // The number edits take digits only.
    Find<QLineEdit>(*form, "verify_Num_edit")->setText("2");
    Find<QLineEdit>(*form, "verify_Num_edit")->setFocus();
    Find<QLineEdit>(*form, "verify_Num_edit")->end(false);
    // After "2", typing "x3" keeps only the digit, giving "23".
    QTest::keyClicks(Find<QLineEdit>(*form, "verify_Num_edit"), "x3");
    EXPECT_EQ(Find<QLineEdit>(*form, "verify_Num_edit")->text(), "23");
}

// Edit1 holds the automatic-send period and takes digits only, up to 2147483647, the largest value
// an int timer interval can hold. A digit that would pass the limit is refused. "2147483648" stops
// at 214748364, and of eleven nines only nine fit, since 9999999999 exceeds the limit.
TEST_F(Send, ThePeriodEditHoldsWhatIsTyped) {
    QLineEdit* period = Find<QLineEdit>(*form, "Edit1");
    const struct Case {
        const char* name;
        QString start;
        bool selectAll;  // Ctrl+A first
        const char* typed;
        QString shown;
    } cases[] = {
        {"typed into an empty field", "", false, "100", "100"},
        {"select all, then a new period", "1000", true, "250", "250"},
        {"letters are refused", "12", false, "a-3", "123"},
        {"a refused key leaves an empty field as it is", "", false, "x0a0", "00"},
        {"backspace", "500", false, "\b\b", "5"},
        {"the longest period a timer keeps", "", false, "2147483647", "2147483647"},
        {"a digit past it is refused", "", false, "2147483648", "214748364"},
        {"eleven nines hold nine", "", false, "99999999999", "999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        period->setText(c.start);
        period->setFocus();
        // end(false) puts the cursor after the existing text, so typed keys append to it.
        period->end(false);
        if (c.selectAll) QTest::keyClick(period, Qt::Key_A, Qt::ControlModifier);
        // Keys go in one at a time, with '\b' standing for Backspace.
        for (const char* k = c.typed; *k; ++k) {
            if (*k == '\b') QTest::keyClick(period, Qt::Key_Backspace);
            else QTest::keyClicks(period, QString(QLatin1Char(*k)));
        }
        EXPECT_EQ(period->text(), c.shown);
    }
    // A paste is held to digits too.
    period->setText("7");
    QApplication::clipboard()->setText("x9");
    // A paste holding a non-digit, here "x9", is refused.
    QTest::keyClick(period, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(period->text(), "7");
    QApplication::clipboard()->setText("99999999999");
    // Appending "99999999999" to "7" would pass the limit, so nothing of it is taken.
    QTest::keyClick(period, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(period->text(), "7") << "a paste too long for the timer is refused whole";
    // Left empty, it holds 1 again.
    period->clear();
    // A period left empty is reset to 1 on focus-out.
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(period, &leave);
    EXPECT_EQ(period->text(), "1");
}

// Ticking CheckBox3 with an empty period, a zero period or one past 2147483647 shows one dialog.
// The switch stays unticked, the timer stays stopped and Edit1 stays editable. A valid period
// starts SendStringTimer with that interval and locks Edit1 until automatic sending is turned off.
TEST_F(Send, TimedSending) {
    struct Case {
        QString period;
        std::string message;
    };
    // A period the timer cannot keep (a hand-edited settings file) is
    // refused with its range, never run as 1 ms.
    const Case refused[] = {{"0", G("请设置非0数据!")},
                            {"", G("请设置时钟间隔!")},
                            {"99999999999", G("定时周期为1到2147483647毫秒.")},
                            {"2147483648", G("定时周期为1到2147483647毫秒.")}};
    for (const Case& c : refused) {
        fake.dialogs.messages.clear();
        Find<QLineEdit>(*form, "Edit1")->setText(c.period);
        Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
        ASSERT_EQ(fake.dialogs.messages.size(), 1u);
        EXPECT_EQ(fake.dialogs.messages[0], c.message);
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
        EXPECT_FALSE(Find<QTimer>(*form, "SendStringTimer")->isActive());
        EXPECT_TRUE(Find<QLineEdit>(*form, "Edit1")->isEnabled());
    }
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    form->sendPanel().setSendBoxText("t");
    Find<QLineEdit>(*form, "Edit1")->setText("250");
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    EXPECT_EQ(Find<QTimer>(*form, "SendStringTimer")->interval(), 250);
    EXPECT_TRUE(Find<QTimer>(*form, "SendStringTimer")->isActive());
    EXPECT_FALSE(Find<QLineEdit>(*form, "Edit1")->isEnabled());
    // The timer slot is called directly, so each call is one tick with no waiting.
    form->sendPanel().SendStringTimerTimer();
    EXPECT_EQ(fake.serial.written, "t");

    // With the port closed the timer waits, still running, and sends once it opens.
    fake.serial.close();
    // With the port closed the tick writes nothing, but the timer and its switch stay on. The next
    // tick after reopening sends again.
    form->sendPanel().SendStringTimerTimer();
    EXPECT_EQ(fake.serial.written, "t");
    EXPECT_TRUE(Find<QTimer>(*form, "SendStringTimer")->isActive());
    EXPECT_TRUE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
    fake.serial.open();
    form->sendPanel().SendStringTimerTimer();
    EXPECT_EQ(fake.serial.written, "tt");

    // A disabled Send button does not stop it.
    Find<QPushButton>(*form, "Button_Send")->setEnabled(false);
    // The tick does not look at the Send button.
    form->sendPanel().SendStringTimerTimer();
    EXPECT_EQ(fake.serial.written, "ttt");

    Find<QCheckBox>(*form, "CheckBox3")->setChecked(false);
    EXPECT_FALSE(Find<QTimer>(*form, "SendStringTimer")->isActive());
    EXPECT_TRUE(Find<QLineEdit>(*form, "Edit1")->isEnabled());
}

// With a 10 ms period and the real event loop, the test waits up to 5 s for five sends. Every byte
// written must be 'p'.
TEST_F(Send, TimedSendsRunOnTheEventLoop) {
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    form->sendPanel().setSendBoxText("p");
    Find<QLineEdit>(*form, "Edit1")->setText("10");
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.serial.written.size() >= 5; }, 5000));
    EXPECT_EQ(fake.serial.written.find_first_not_of('p'), std::string::npos);
}

// Each shortcut is pressed on the window, and its check must be false before and true after. The
// order matters. The same Ctrl+Shift+O first closes and then reopens the port, so the send finds
// it open. The window holds text so that clearing it shows. Quit comes last because it hides the
// form.
TEST_F(Send, KeysForWhatAUserRepeats) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    form->sendPanel().setSendBoxText("k");
    // The port is opened only if it is not already open. The buffer is then cleared so the send
    // check sees just "k".
    if (!fake.serial.connected()) openPort();
    fake.serial.written.clear();
    form->receiver().print("something shown");
    const struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> done;
    } keys[] = {
        {"close the port", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, [&] { return !fake.serial.connected(); }},
        {"open it again", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, [&] { return fake.serial.connected(); }},
        {"send", Qt::Key_Return, Qt::ControlModifier, [&] { return fake.serial.written == "k"; }},
        {"clear the window", Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, [&] { return memoText().empty(); }},
        {"the side panel", Qt::Key_F9, Qt::NoModifier, [&] { return Find<QWidget>(*form, "Panel2")->isVisible(); }},
        {"find", Qt::Key_F, Qt::ControlModifier, [&] { return Find<QWidget>(*form, "FindBar")->isVisible(); }},
        {"to the send box", Qt::Key_F6, Qt::NoModifier, [&] { return Find<SendBox>(*form, "Edit_Data")->hasFocus(); }},
        {"quit", Qt::Key_Q, Qt::ControlModifier, [&] { return !form->isVisible(); }},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(k.done());
        QTest::keyClick(form.get(), k.key, k.modifiers);
        EXPECT_TRUE(k.done());
    }
}

// In both languages, each shortcut must sit on its action in the named menu, and the action's text
// must not be empty. Where a button is named, its tooltip must end with the key in native text, in
// parentheses. The tooltip must start with an ASCII character only in English.
TEST_F(Send, EveryKeyShowsOnItsMenuEntryAndInItsHint) {
    const struct {
        const char* entry;
        const char* menu;
        QKeySequence keys;
        const char* button;  // whose hint names the key, if any
    } entries[] = {
        {"PortOpenClose", "N2", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), "Button_Open"},
        {"Quit", "N2", QKeySequence(Qt::CTRL | Qt::Key_Q), nullptr},
        {"ClearWindow", "N3", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), "Button1"},
        {"FindInWindow", "N3", QKeySequence::Find, nullptr},
        {"SidePanel", "N3", QKeySequence(Qt::Key_F9), "Button5"},
        {"SendNow", "N22", QKeySequence(Qt::CTRL | Qt::Key_Return), "Button_Send"},
        {"GoToSendBox", "N22", QKeySequence(Qt::Key_F6), nullptr},
    };
    for (bool english : {false, true}) {
        // The loop variable drives CheckBox18, which switches the language.
        Find<QCheckBox>(*form, "CheckBox18")->setChecked(english);
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(e.entry) + (english ? " English" : " Chinese"));
            QAction* a = Find<QAction>(*form, e.entry);
            EXPECT_TRUE(Find<QMenu>(*form, e.menu)->actions().contains(a));
            EXPECT_EQ(a->shortcut(), QKeySequence(e.keys));
            EXPECT_FALSE(a->text().isEmpty());
            if (e.button) {
                const QString hint = Find<QWidget>(*form, e.button)->toolTip();
                EXPECT_TRUE(hint.endsWith("(" + QKeySequence(e.keys).toString(QKeySequence::NativeText) + ")"))
                    << hint.toStdString();
                EXPECT_EQ(hint.at(0).unicode() < 0x80, english) << hint.toStdString();
            }
        }
    }
    // After the loop English is on, so Quit carries its access key as "&Quit".
    EXPECT_EQ(Find<QAction>(*form, "Quit")->text(), "&Quit");
}

// WithAccessKey marks the first letter of the text that is not yet in taken, and adds that letter
// in upper case to taken. A text with no free letter, or with no letters at all, comes back
// unchanged.
TEST(AccessKey, TheFirstFreeLetterIsMarked) {
    const struct {
        const char* text;
        const char* takenBefore;
        const char* marked;
        const char* takenAfter;
    } cases[] = {
        {"Display", "", "&Display", "D"},
        {"COM_Settings", "C", "C&OM_Settings", "CO"},
        {"send file", "S", "s&end file", "SE"},   // either case counts as taken
        {"Send_Data", "SENDAT", "Send_Data", "SENDAT"},  // no letter free: unchanged
        {"200K", "", "200&K", "K"},               // digits are not keys
        {"通讯端口", "", "通讯端口", ""},          // nothing to mark
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString taken = QString::fromUtf8(c.takenBefore);
        // taken is changed by the call, so it is compared only after it.
        EXPECT_EQ(WithAccessKey(QString::fromUtf8(c.text), taken), QString::fromUtf8(c.marked));
        EXPECT_EQ(taken, QString::fromUtf8(c.takenAfter));
    }
}

// Alt with a menu's letter opens it in both languages; the English captions
// show the letter, the Chinese ones stay as they are. Within a menu no two
// entries share a letter.
TEST_F(Send, MenusOpenWithAltAndTheirLetter) {
    // Alt with the letter opens N1, N3 and MenuHelp, and the bar's active action must be the
    // opened menu's. Each menu is closed, and the wait confirms it before the next key.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* bar = form->menuBar();
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        Find<QCheckBox>(*form, "CheckBox18")->setChecked(english);
        EXPECT_EQ(Find<QAction>(*form, "N1")->text(), english ? QString("&CommunicationPORT") : QString::fromUtf8("通讯端口"));
        for (const auto& [key, menu] : {std::pair{Qt::Key_C, "N1"}, std::pair{Qt::Key_D, "N3"}, std::pair{Qt::Key_H, "MenuHelp"}}) {
            SCOPED_TRACE(menu);
            QTest::keyClick(form.get(), key, Qt::AltModifier);
            QMenu* open = Find<QAction>(*form, menu)->menu();
            EXPECT_TRUE(QTest::qWaitFor([&] { return open->isVisible(); }));
            EXPECT_EQ(bar->activeAction(), Find<QAction>(*form, menu));
            open->close();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !open->isVisible(); }));
        }
        if (!english) continue;
        for (QMenu* m : form->findChildren<QMenu*>()) {
            QString letters;
            for (QAction* a : m->actions()) {
                // Entries without '&' are skipped. The letter after '&' is compared in upper case,
                // so two entries marked with the same letter in different cases count as a clash.
                const int at = a->text().indexOf('&');
                if (at < 0) continue;
                const QChar letter = a->text()[at + 1].toUpper();
                EXPECT_FALSE(letters.contains(letter)) << m->objectName().toStdString() << " " << a->text().toStdString();
                letters += letter;
            }
        }
    }
    // The language is set back to Chinese at the end of the test.
    Find<QCheckBox>(*form, "CheckBox18")->setChecked(false);
}
