// SPDX-License-Identifier: GPL-3.0-or-later
// The serial-port controls of the main window, on the fake serial component.
#include "tests/formfixture.h"
#include "tests/support/find.h"

namespace {
// The Chinese open-failure text, compared byte for byte after passing through G. A change to the
// program's wording or to its CRLF breaks must be made here as well.
const char kOpenErrorCn[] =
    "当前串口号无法打开!请检查后重新打开!\r\n1.usb串口松了？\r\n2.波特率设置太高？\r\n3.主板串口不能大于115200BPS且"
    "停止位不能用1.5位.USB串口无此限制.\r\n请试一下: 115200,8,1,None,None\r\n4.是否被其他程序占用了？";
// The English counterpart, used when IsEnglish is set. The exact compare also covers the
// full-width question marks inside it.
const char kOpenErrorEn[] =
    "Current Serial port Error!!!\r\n1.The USB is loose？\r\n2.The Baudrate is too high？\r\n3.The mainboard COM "
    "Should be Lower than 115200BPS..\r\nPlease test: 115200,8,1,None,None\r\n4.it is occupied by other programs?";

// Snapshot of the controls that follow the port state: the open button's caption, the lamp, the
// enabled state of the DTR box and the enabled state of the send button.
struct State {
    QString caption;
    bool lamp, dtrEnabled, sendEnabled;
};
State stateOf(TForm1& f) {
    return {Find<QPushButton>(f, "Button_Open")->text(), Find<ComLed>(f, "ComLed1")->isLit(), Find<QCheckBox>(f, "CheckBox1")->isEnabled(), Find<QPushButton>(f, "Button_Send")->isEnabled()};
}
// Checks one row of the state table. boxes covers both line checkboxes (CheckBox1 and CheckBox2)
// and send covers Button_Send and Button4, so each flag asserts two controls. The when text names
// the step of a sequence that failed.
void expectState(TForm1& f, const QString& caption, bool lamp, bool boxes, bool send, const char* when) {
    State s = stateOf(f);
    EXPECT_EQ(s.caption, caption) << when;
    EXPECT_EQ(s.lamp, lamp) << when;
    EXPECT_EQ(s.dtrEnabled, boxes) << when;
    EXPECT_EQ(Find<QCheckBox>(f, "CheckBox2")->isEnabled(), boxes) << when;
    EXPECT_EQ(s.sendEnabled, send) << when;
    EXPECT_EQ(Find<QPushButton>(f, "Button4")->isEnabled(), send) << when;
}
}  // namespace

// Walks through start, open, user close and reopen. The send buttons are enabled before the first
// open but disabled after the user closes, so "closed" has two different rows in the table.
TEST_F(FormFixture, OpenCloseOpenFollowsTheStateTable) {
    const QString open = QString::fromUtf8("关闭串口"), closed = QString::fromUtf8("打开串口");
    expectState(*form, closed, false, false, true, "start");
    openPort();
    expectState(*form, open, true, true, true, "open");
    Find<QPushButton>(*form, "Button_Open")->click();
    expectState(*form, closed, false, false, false, "closed by the user");
    // A close by the button also asks the network links to stop.
    EXPECT_TRUE(form->links().stopRequested());
    Find<QPushButton>(*form, "Button_Open")->click();
    expectState(*form, open, true, true, true, "open again");
    // Lines are driven after the open, DTR first, and the status texts come from the open.
    EXPECT_EQ(fake.serial.log[0], "rate 115200");
    // The serial log keeps every call since the fixture started and the second open only appends,
    // so entries 0 to 3 are the first open. The rate is set before the open, and both lines are
    // driven after it.
    EXPECT_EQ(fake.serial.log[1], "open COM3");
    EXPECT_EQ(fake.serial.log[2], "DTR=1");
    EXPECT_EQ(fake.serial.log[3], "RTS=1");
    // The fake reads all three input lines low by default. Each entry ends with a space, including
    // the last.
    EXPECT_EQ(form->serialPanel().modemLines(), "CTS=0 DSR=0 RLSD=0 ");
}

// With DTR unchecked before the open, the open drives DTR low and RTS high. The status text reads
// whatever the fake's input lines are at the moment of the open.
TEST_F(FormFixture, UncheckedDtrIsOffRightAfterTheOpen) {
    Find<QCheckBox>(*form, "CheckBox1")->setChecked(false);
    // setLines takes CTS, DSR and RLSD in that order, as the expected text shows: (true, false,
    // true) gives "CTS=1 DSR=0 RLSD=1 ".
    fake.serial.setLines(true, false, true);
    openPort();
    // The last two log entries are the line settings made right after the open.
    std::vector<std::string> lines(fake.serial.log.end() - 2, fake.serial.log.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"DTR=0", "RTS=1"}));
    EXPECT_EQ(form->serialPanel().modemLines(), "CTS=1 DSR=0 RLSD=1 ");
}

// Each case arms the fake to fail the next open. It also ticks CheckBox3 and starts
// SendStringTimer, so the test can see the failed open undo the timed send.
TEST_F(FormFixture, OpenFailureMessageAndRecovery) {
    struct Case {
        bool english;
        SerialError::Kind kind;
        std::string expected;
    };
    // The system's reason follows the designed text.
    const Case cases[] = {
        {false, SerialError::InUse, G(kOpenErrorCn) + G("\r\n\r\n原因: ") + "fake: cannot open COM3"},
        {true, SerialError::NotFound, G(kOpenErrorEn) + "\r\n\r\nReason: fake: cannot open COM3"},
    };
    for (const Case& c : cases) {
        IsEnglish = c.english;
        // The form is reused across cases, so earlier boxes are cleared before each open.
        fake.dialogs.messages.clear();
        fake.serial.failOpen = true;
        fake.serial.openErrorKind = c.kind;
        Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
        Find<QTimer>(*form, "SendStringTimer")->start();
        Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM3");
        Find<QPushButton>(*form, "Button_Open")->click();
        // A failed open raises exactly one message box.
        ASSERT_EQ(fake.dialogs.messages.size(), 1u);
        EXPECT_EQ(fake.dialogs.messages[0], c.expected);
        EXPECT_FALSE(fake.serial.connected());
        EXPECT_FALSE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
        EXPECT_FALSE(Find<QPushButton>(*form, "Button4")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
        EXPECT_FALSE(Find<QTimer>(*form, "SendStringTimer")->isActive());
        // A failed open also asks the links to stop, as a user close does.
        EXPECT_TRUE(form->links().stopRequested());
    }
}

// The permission case keeps the usual Chinese text as a prefix and adds more text containing
// "dialout" somewhere after it. Only that prefix and that word are pinned.
TEST_F(FormFixture, PermissionDeniedAddsALinuxHintBelowTheMessage) {
    fake.serial.failOpen = true;
    fake.serial.openErrorKind = SerialError::PermissionDenied;
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM3");
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    const std::string& m = fake.dialogs.messages[0];
    EXPECT_EQ(m.substr(0, G(kOpenErrorCn).size()), G(kOpenErrorCn));
    EXPECT_NE(m.find("dialout"), std::string::npos);
}

// A list entry without "COM" in its text is not opened as a port. No message appears and the
// fake's port name stays empty.
TEST_F(FormFixture, APortListTextWithoutComOpensNothing) {
    Find<QComboBox>(*form, "ComComboBox1")->addItem("TCPClient");
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("TCPClient");
    Find<QPushButton>(*form, "Button_Open")->click();
    EXPECT_FALSE(fake.serial.connected());
    EXPECT_TRUE(fake.dialogs.messages.empty());
    EXPECT_EQ(fake.serial.portName(), "");
}

// Each case builds a new platform and window. Otherwise the custom rate, the input field and the
// list index would carry over from the case before.
TEST_F(FormFixture, CustomBaudRateDialog) {
    struct Case {
        bool confirm;
        std::string text;
        std::vector<std::string> messages;
        int rate;       // custom rate afterwards
        QString shown;  // CustomBaudInput afterwards
        bool visible;
    };
    // Cancel gives "It's none!", and a non-number or empty text asks for a number. Both leave the
    // custom rate at 9600, the field hidden with 2000000 and the port on index 13. Values out of
    // range are clamped with a message and then applied: 60000000 becomes 50000000, and 50 or -7
    // become 110.
    const Case cases[] = {
        {false, "", {"It's none!"}, 9600, "2000000", false},
        {true, "abc", {"please input a number!"}, 9600, "2000000", false},
        {true, "", {"please input a number!"}, 9600, "2000000", false},
        {true, "250000", {}, 250000, "250000", true},
        {true, "60000000", {"The highest baudrate is 50M BPS"}, 50000000, "50000000", true},
        {true, "50", {"The lowest baudrate is 110 BPS"}, 110, "110", true},
        {true, "-7", {"The lowest baudrate is 110 BPS"}, 110, "110", true},
    };
    for (const Case& c : cases) {
        // The fixture's window is dropped and globals are reset before the new FakePlatform and
        // TForm1 are built on the stack.
        form.reset();
        ResetGlobals();
        FakePlatform fresh;
        // One queued answer holds the confirm flag and the typed text.
        fresh.dialogs.inputAnswers.push_back({c.confirm, c.text});
        TForm1 f(fresh.platform());
        Find<QComboBox>(f, "ComComboBox2")->setCurrentIndex(0);
        f.serialPanel().ComComboBox2Change();
        ASSERT_EQ(fresh.dialogs.queries.size(), 1u);
        EXPECT_EQ(fresh.dialogs.queries[0].first, "Custom baudrate");
        // The compare is exact, so the double space and the trailing blanks of the prompt matter.
        EXPECT_EQ(fresh.dialogs.queries[0].second, "Please input  the custom baud rate:         ");
        EXPECT_EQ(fresh.dialogs.messages, c.messages) << c.text;
        EXPECT_EQ(fresh.serial.customBaud(), c.rate) << c.text;
        // An accepted rate puts the port on index 0 (Custom). A rejected one leaves it on 13 while
        // the list itself stays on Custom.
        EXPECT_EQ(fresh.serial.baudIndex(), c.visible ? 0 : 13) << c.text;
        EXPECT_EQ(Find<QLineEdit>(f, "CustomBaudInput")->text(), c.shown) << c.text;
        EXPECT_EQ(!Find<QLineEdit>(f, "CustomBaudInput")->isHidden(), c.visible) << c.text;
        EXPECT_EQ(Find<QComboBox>(f, "ComComboBox2")->currentIndex(), 0) << "the list stays on Custom";
    }
}

// Refusals come only from an open port, so the port is opened first.
TEST_F(FormFixture, RefusedRatesFallBackTo115200) {
    openPort();
    fake.serial.refusedRates = {921600, 333333};
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(22);  // 921600
    form->serialPanel().ComComboBox2Change();
    // A refused listed rate falls back to index 13, both in the list and on the port.
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentIndex(), 13);
    EXPECT_EQ(fake.serial.baudIndex(), 13);
    EXPECT_TRUE(fake.dialogs.messages.empty()) << "a listed rate falls back silently";

    // A refused custom rate, unlike a listed one, is reported before the same fallback.
    fake.dialogs.inputAnswers.push_back({true, "333333"});
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(0);
    form->serialPanel().ComComboBox2Change();
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages[0], "This Port does not support the baudrate,Please try 115200BPS!");
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentIndex(), 13);
    EXPECT_EQ(fake.serial.baudIndex(), 13);
    EXPECT_TRUE(Find<QLineEdit>(*form, "CustomBaudInput")->isHidden());
    // The refusal does not close the port.
    EXPECT_TRUE(fake.serial.connected());
}

// A closed port tries nothing, so 123456 is taken without a message. The refusal only appears at
// the open, as the usual open-failure text followed by the fake's reason.
TEST_F(FormFixture, ACustomRateOnAClosedPortIsTakenAndFailsAtOpen) {
    fake.serial.refusedRates = {123456};
    fake.dialogs.inputAnswers.push_back({true, "123456"});
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(0);
    form->serialPanel().ComComboBox2Change();
    EXPECT_TRUE(fake.dialogs.messages.empty());
    EXPECT_EQ(fake.serial.customBaud(), 123456);
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM3");
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages[0], G(kOpenErrorCn) + G("\r\n\r\n原因: ") + "fake: rate refused");
}

TEST_F(FormFixture, SetupDialog) {
    // OK applies every setting and selects the port in the list.
    fake.dialogs.setupAnswer = [](SerialSettings& s) {
        // The answer edits the settings handed to the dialog; returning true stands for OK.
        s.portName = "COM3";
        s.baudIndex = 7;
        s.dataBits = 2;
        s.parity = 2;
        s.stopBits = 2;
        return true;
    };
    Find<QPushButton>(*form, "BitBtn4")->click();
    EXPECT_EQ(fake.serial.portName(), "COM3");
    EXPECT_EQ(fake.serial.dataBits(), 2);
    EXPECT_EQ(fake.serial.parity(), 2);
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentIndex(), 7);
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText(), "COM3");
    // The status bar is refreshed by the 100 ms timer handler, so it is called once before panel 3
    // is read. The 9600 shown there comes from index 7.
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(3), QString::fromUtf8("COM3 已关闭  9600bps,7,2,Even,None"));

    // Cancel with a custom rate in effect still asks for a custom rate.
    fake.dialogs.inputAnswers.push_back({true, "250000"});
    // The list is first put on a custom rate, so the cancelled setup below has one in effect.
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(0);
    form->serialPanel().ComComboBox2Change();
    fake.dialogs.setupAnswer = [](SerialSettings&) { return false; };
    fake.dialogs.queries.clear();
    fake.dialogs.inputAnswers.push_back({false, ""});
    // N23 opens the same setup dialog as BitBtn4, so setupShown counts both openings.
    Find<QAction>(*form, "N23")->trigger();
    EXPECT_EQ(fake.dialogs.setupShown, 2);
    EXPECT_EQ(fake.dialogs.queries.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages.back(), "It's none!");
}

// For each line, a refusal on a change made while the port is open must close the port, uncheck
// the box, stop the timed send and report the reason.
TEST_F(FormFixture, RefusedDtrOrRtsClosesThePortAndUnchecksTheBox) {
    struct Case {
        bool dtr;
        std::string expected;
    };
    const Case cases[] = {
        {true, G("DTR无法设置!请检查后重新打开!\r\n1.usb串口松了？\r\n2.波特率设置太高？\r\n(建议试试115200,8,1,None,"
                 "None)\r\n3.被其他程序占用了？\r\n\r\n原因: fake: DTR refused")},
        {false, G("RTS无法设置!请检查后重新打开!\r\n1.usb串口松了？\r\n2.波特率设置太高？\r\n(建议试试115200,8,1,None,"
                  "None)\r\n3.被其他程序占用了？\r\n\r\n原因: fake: RTS refused")},
    };
    for (const Case& c : cases) {
        fake.dialogs.messages.clear();
        openPort();
        Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
        QCheckBox* box = c.dtr ? Find<QCheckBox>(*form, "CheckBox1") : Find<QCheckBox>(*form, "CheckBox2");
        box->setChecked(false);  // a change while open drives the line
        (c.dtr ? fake.serial.failDtr : fake.serial.failRts) = true;
        // Checking the box now drives the refused line.
        box->setChecked(true);
        ASSERT_EQ(fake.dialogs.messages.size(), 1u);
        EXPECT_EQ(fake.dialogs.messages[0], c.expected);
        EXPECT_FALSE(fake.serial.connected());
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
        EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(), QString::fromUtf8("打开串口"));
        // The failures are cleared and the box is re-checked while the port is closed, so the next
        // case starts from a checked box.
        fake.serial.failDtr = fake.serial.failRts = false;
        box->setChecked(true);
    }
    // In English the message starts with "Unable to set DTR!!!" and a CR: 20 characters plus one,
    // hence the 21-byte prefix.
    IsEnglish = true;
    openPort();
    fake.serial.failDtr = true;
    // Unchecking drives DTR too, so a refusal on the way down is reported as well.
    Find<QCheckBox>(*form, "CheckBox1")->setChecked(false);
    EXPECT_EQ(fake.dialogs.messages.back().substr(0, 21), "Unable to set DTR!!!\r");
}

TEST_F(FormFixture, ModemLinesBufferFullAndLostDevice) {
    openPort();
    fake.serial.setLines(false, true, false);
    // Panel 4 is only refreshed by the timer handler, so it is ticked before each read.
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(4), "CTS=0 DSR=1 RLSD=0 ");
    Find<QPushButton>(*form, "Button_Open")->click();
    // After the close the panel keeps the last values read instead of clearing them.
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(4), "CTS=0 DSR=1 RLSD=0 ") << "kept after the close";

    openPort();
    // Filling the fake's buffer to 80 percent drops the display limit to 200000 and leaves N200K
    // as the only checked size.
    fake.serial.fill80Percent();
    EXPECT_EQ(form->receiveLog().displayLimit(), 200000u);
    EXPECT_TRUE(Find<QAction>(*form, "N200K")->isChecked());
    for (QAction* a : {Find<QAction>(*form, "N500K"), Find<QAction>(*form, "N1M"), Find<QAction>(*form, "N2M"), Find<QAction>(*form, "N5M")}) EXPECT_FALSE(a->isChecked());

    // Losing the device while the port is open returns the button and lamp to their closed state.
    fake.serial.loseDevice();
    EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(), QString::fromUtf8("打开串口"));
    EXPECT_FALSE(Find<ComLed>(*form, "ComLed1")->isLit());
    EXPECT_TRUE(fake.serial.lostWhileOpen());
}
