// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-string panel: row sends, row edits and loop sending, on fakes.
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "tests/formfixture.h"
#include "tests/support/find.h"

namespace {
// Exercises the multi-string panel through a fixture that counts saveRequested signals and records
// row 0's text at each one, so a test can see which value a save captured. setRow fills one row's
// hex flag, data, order and delay, and clearRows blanks all rows with order 0 so only the rows a
// test sets take part. steps calls the loop timer's slot directly n times and collects what each
// call wrote to the fake serial port. marked reads the red button text that flags the row sent
// last. Tests that need bytes to go out open the port first, because a step with the port closed
// does nothing.
struct Multi : FormFixture {
    int saves = 0;
    std::vector<std::string> savedRow0;  // row 1's data at each save
    bool withStartUpStep() const override { return false; }
    void SetUp() override {
        FormFixture::SetUp();
        QObject::connect(form.get(), &TForm1::saveRequested, [this] {
            ++saves;
            // The text is read when the signal fires, so a save raised before a key takes effect
            // records the text as it was before that key.
            savedRow0.push_back(QToGbk(form->multiStrings().rowData(0)->text()));
        });
    }
    void setRow(int r, bool hex, const std::string& data, const std::string& order, const std::string& delay = "1000") {
        form->multiStrings().rowHex(r)->setChecked(hex);
        form->multiStrings().rowData(r)->setText(GbkToQ(data));
        form->multiStrings().rowOrder(r)->setText(GbkToQ(order));
        form->multiStrings().rowTime(r)->setText(GbkToQ(delay));
    }
    void clearRows() {
        // Rows 0 to 98; order 0 keeps a row out of the loop, so after this only rows a test sets
        // explicitly can be sent.
        for (int r = 0; r < 99; ++r) setRow(r, false, "", "0");
    }
    // Runs n loop steps; returns what each step wrote.
    std::vector<std::string> steps(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            // The capture is cleared before each step, so each entry holds only that step's bytes
            // and an empty entry means the step sent nothing.
            fake.serial.written.clear();
            form->multiStrings().Send_N_StringTimerTimer();
            out.push_back(fake.serial.written);
        }
        return out;
    }
    // A row counts as marked only when its send button's text colour is exactly red.
    bool marked(int r) const { return form->multiStrings().rowSend(r)->palette().color(QPalette::ButtonText) == QColor(Qt::red); }
};
}  // namespace

// The sample rows go out as row 0, row 2, row 1, then row 0 again: the order numbers decide the
// sequence rather than the row positions, and the loop wraps after the last ordered row.
TEST_F(Multi, SampleRowsLoopInOrderOfTheirNumbers) {
    openPort();
    fake.serial.written.clear();
    Find<QCheckBox>(*form, "CheckBox6")->setChecked(true);
    // Checking CheckBox6 starts the loop timer at once, here with a 1000 ms interval.
    EXPECT_TRUE(Find<QTimer>(*form, "Send_N_StringTimer")->isActive());
    EXPECT_EQ(Find<QTimer>(*form, "Send_N_StringTimer")->interval(), 1000);
    // Row 0 is a hex row, so its text goes out as four raw bytes; the explicit length keeps the
    // embedded NUL inside the expected string.
    const std::string row1("\x13\x00\xFF\x88", 4);
    const auto sent = steps(4);
    EXPECT_EQ(sent, (std::vector<std::string>{row1, G("欢迎您使用VELTO!"), "output string", row1}));
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));
    EXPECT_FALSE(marked(2));
    steps(1);  // row 3
    EXPECT_TRUE(marked(2));
    EXPECT_FALSE(marked(0));
}

TEST_F(Multi, OrderRulesEqualNumbersZeroAndEmptyRows) {
    openPort();
    clearRows();
    setRow(4, false, "E", "5");
    setRow(1, false, "B", "5");
    setRow(7, false, "Z", "0");      // never sent by the loop
    setRow(3, false, "", "2");       // empty: skipped
    setRow(9, false, "A", "1", "250");
    setRow(10, false, "X", "abc");   // not a number: order 0
    Find<QCheckBox>(*form, "CheckBox6")->setChecked(true);
    // Row 9 with order 1 goes first; rows 1 and 4 share order 5 and go in row position order; rows
    // 7, 3 and 10 never appear, so the fourth step wraps back to row 9.
    EXPECT_EQ(steps(4), (std::vector<std::string>{"A", "B", "E", "A"}));
    // The delay of the row sent last paces the next step.
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit35")->text(), "250");
    // Both show 250 from row 9, not the 1000 that every other row here carries through setRow's
    // default.
    EXPECT_EQ(Find<QTimer>(*form, "Send_N_StringTimer")->interval(), 250);
    // Order 0 can still go out with its button.
    fake.serial.written.clear();
    // A row's own button ignores the order, so order 0 only keeps a row out of the loop.
    form->multiStrings().rowSend(7)->click();
    EXPECT_EQ(fake.serial.written, "Z");
}

// In each case no row is both non-empty and ordered; the first step then finds nothing to send,
// unchecks CheckBox6, stops the timer, writes nothing and leaves LoopSkipCount at 0.
TEST_F(Multi, APassWithNothingToSendEndsTheLoop) {
    struct Case {
        const char* what;
        std::function<void(Multi&)> rows;
    };
    const Case cases[] = {
        {"every order 0", [](Multi& m) { for (int r = 0; r < 3; ++r) m.form->multiStrings().rowOrder(r)->setText("0"); }},
        {"ordered rows empty", [](Multi& m) { for (int r = 0; r < 3; ++r) m.form->multiStrings().rowData(r)->clear(); }},
        {"a mix", [](Multi& m) {
             m.form->multiStrings().rowData(0)->clear();
             m.form->multiStrings().rowOrder(1)->setText("0");
             m.form->multiStrings().rowOrder(2)->setText("0");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The form and globals are rebuilt for each case so rows edited by the previous case do
        // not carry over into the next.
        form.reset();
        fake.serial.close();
        ResetGlobals();
        create();
        openPort();
        c.rows(*this);
        fake.serial.written.clear();
        Find<QCheckBox>(*form, "CheckBox6")->setChecked(true);
        form->multiStrings().Send_N_StringTimerTimer();
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox6")->isChecked());
        EXPECT_FALSE(Find<QTimer>(*form, "Send_N_StringTimer")->isActive());
        EXPECT_EQ(fake.serial.written, "");
        // Zero shows that the step ended the loop without counting skipped rows.
        EXPECT_EQ(form->multiStrings().multiLoop().LoopSkipCount, 0);
    }
}

// With the port closed a step leaves LoopPos at 0 and the loop still armed; it sends once the port
// opens.
TEST_F(Multi, AStepWaitsForTheLinkAndOrdersAreReadAtStart) {
    Find<QCheckBox>(*form, "CheckBox6")->setChecked(true);
    form->multiStrings().Send_N_StringTimerTimer();  // port closed: nothing moves
    EXPECT_EQ(form->multiStrings().multiLoop().LoopPos, 0);
    EXPECT_TRUE(Find<QCheckBox>(*form, "CheckBox6")->isChecked());
    EXPECT_EQ(fake.serial.written, "");
    openPort();
    form->multiStrings().rowOrder(1)->setText("1");  // changed while running: no effect until restart
    // The first two steps still run row 0 then row 2, the order read when the loop started; the
    // edit to row 1 made after that is not seen.
    EXPECT_EQ(steps(1), std::vector<std::string>{std::string("\x13\x00\xFF\x88", 4)});
    EXPECT_EQ(steps(1), std::vector<std::string>{G("欢迎您使用VELTO!")});
}

// Starting the loop stops timed single-string sending and disables its checkbox and the Edit1
// period; stopping the loop enables both again but leaves timed sending off.
TEST_F(Multi, LoopAndTimedSendingExcludeEachOther) {
    // Edit1 holds the period used by the timer that CheckBox3 starts.
    Find<QLineEdit>(*form, "Edit1")->setText("100");
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    ASSERT_TRUE(Find<QTimer>(*form, "SendStringTimer")->isActive());
    Find<QCheckBox>(*form, "CheckBox6")->setChecked(true);
    EXPECT_FALSE(Find<QTimer>(*form, "SendStringTimer")->isActive());
    EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(*form, "Edit1")->isEnabled());
    Find<QCheckBox>(*form, "CheckBox6")->setChecked(false);
    EXPECT_TRUE(Find<QCheckBox>(*form, "CheckBox3")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(*form, "Edit1")->isEnabled()) << "the end of the loop gives the period back";
    EXPECT_FALSE(Find<QTimer>(*form, "Send_N_StringTimer")->isActive());
}

TEST_F(Multi, RowButtons) {
    // An empty row does nothing, not even open the port.
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM3");
    // Row 5 is empty in the sample, so its button returns before any attempt to open the selected
    // COM3.
    form->multiStrings().rowSend(5)->click();
    EXPECT_FALSE(fake.serial.connected());
    // A row sent while the port is closed opens it first.
    form->multiStrings().rowSend(1)->click();
    EXPECT_TRUE(fake.serial.connected());
    EXPECT_EQ(fake.serial.written, "output string");
    // The main panel's line ending applies to rows too.
    fake.serial.written.clear();
    Find<QCheckBox>(*form, "NewLine_CB")->setChecked(true);
    form->multiStrings().rowSend(1)->click();
    EXPECT_EQ(fake.serial.written, "output string\r\n");
}

// Each case edits row 4 and then sends a Shift release, which normalises the field and requests
// exactly one save. Orders clamp to 0..99, with empty or non-numeric text becoming 0; delays clamp
// to 1..99999, with empty or non-numeric text becoming 1000. For example, 150 becomes 99 and 0
// becomes 1.
TEST_F(Multi, KeyReleasesNormaliseOrderAndDelay) {
    struct Case {
        bool order;
        const char* text;
        const char* becomes;
    };
    const Case cases[] = {
        {true, "150", "99"}, {true, "-3", "0"}, {true, "abc", "0"}, {true, "42", "42"}, {true, "", "0"},
        {false, "", "1000"}, {false, "0", "1"}, {false, "123456", "99999"}, {false, "x", "1000"}, {false, "20", "20"},
    };
    for (const Case& c : cases) {
        QLineEdit* edit = c.order ? form->multiStrings().rowOrder(4) : form->multiStrings().rowTime(4);
        edit->setText(QString::fromUtf8(c.text));
        const int before = saves;
        QTest::keyRelease(edit, Qt::Key_Shift);
        EXPECT_EQ(edit->text().toStdString(), c.becomes) << c.text;
        EXPECT_EQ(saves, before + 1);
    }
}

// Typing into a data field saves first, so savedRow0 holds the text without the new 9. Ctrl+A
// selects the whole row and adds no save, while a click on a HEX box toggles it and saves.
TEST_F(Multi, DataKeysSaveBeforeTheyTakeEffectAndCtrlASelects) {
    QLineEdit* data = form->multiStrings().rowData(0);
    data->setFocus();
    // The cursor is placed at the end so the typed 9 lands after 88.
    data->setCursorPosition(static_cast<int>(data->text().size()));
    QTest::keyClick(data, Qt::Key_9);
    EXPECT_EQ(data->text(), "13 00 FF 889");
    ASSERT_EQ(savedRow0.size(), 1u);
    EXPECT_EQ(savedRow0[0], "13 00 FF 88");
    data->deselect();
    QTest::keyClick(data, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(data->selectedText(), data->text());
    EXPECT_EQ(saves, 1);
    // The HEX box saves when clicked.
    QTest::mouseClick(form->multiStrings().rowHex(3), Qt::LeftButton);
    EXPECT_TRUE(form->multiStrings().rowHex(3)->isChecked());
    EXPECT_EQ(saves, 2);
}

// A double-click asks for the row's note. A cancelled answer leaves the tooltip and makes no save;
// an accepted one becomes both the tooltip and the send button's label, with one save.
TEST_F(Multi, DoubleClickEditsTheComment) {
    QLineEdit* data = form->multiStrings().rowData(2);
    // This answer is cancelled, so its text must not be applied.
    fake.dialogs.inputAnswers.push_back({false, "ignored"});
    QTest::mouseDClick(data, Qt::LeftButton);
    ASSERT_EQ(fake.dialogs.queries.size(), 1u);
    // The dialog title is the row's number counted from 1, so index 2 shows as 3.
    EXPECT_EQ(fake.dialogs.queries[0].first, "3");
    EXPECT_EQ(fake.dialogs.queries[0].second, G("Please enter the note:/请输入条目的注释:       "));
    EXPECT_EQ(data->toolTip(), QString::fromUtf8("欢迎语"));
    EXPECT_EQ(saves, 0);
    fake.dialogs.inputAnswers.push_back({true, G("问候")});
    QTest::mouseDClick(data, Qt::LeftButton);
    EXPECT_EQ(data->toolTip(), QString::fromUtf8("问候"));
    EXPECT_EQ(form->multiStrings().rowSend(2)->text(), QString::fromUtf8("问候"));
    EXPECT_EQ(saves, 1);
}

// SpeedButton3 widens every row's send button by 10 px and SpeedButton4 narrows them by 10. One
// widen and two narrows give w - 10, and checking row 98 after the widen shows that the change
// reaches the last row too.
TEST_F(Multi, SendButtonWidthAndWheel) {
    Find<QPushButton>(*form, "Button5")->click();  // show the panel
    const int w = form->multiStrings().rowSend(0)->width();
    Find<QPushButton>(*form, "SpeedButton3")->click();
    EXPECT_EQ(form->multiStrings().rowSend(98)->width(), w + 10);
    Find<QPushButton>(*form, "SpeedButton4")->click();
    Find<QPushButton>(*form, "SpeedButton4")->click();
    EXPECT_EQ(form->multiStrings().rowSend(0)->width(), w - 10);
    // One save per width click. The order column then sits 2 px to the right of the send button's
    // right edge.
    EXPECT_EQ(saves, 3);
    // The send button and the columns after it moved with the width.
    EXPECT_EQ(form->multiStrings().rowOrder(0)->x(), form->multiStrings().rowSend(0)->x() + form->multiStrings().rowSend(0)->width() + 2);

    QScrollBar* bar = Find<QScrollArea>(*form, "ScrollBox1")->verticalScrollBar();
    bar->setValue(100);
    // The pixel delta is left empty, so the viewport moves by the angle delta alone.
    auto wheel = [&](int dy) {
        QWidget* vp = Find<QScrollArea>(*form, "ScrollBox1")->viewport();
        QWheelEvent e(QPointF(5, 5), vp->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    };
    // Two notches down (-240) move the bar from 100 to 132, 16 per notch; one notch up (+120) then
    // brings it to 116.
    wheel(-240);
    EXPECT_EQ(bar->value(), 132);
    wheel(120);
    EXPECT_EQ(bar->value(), 116);
}
