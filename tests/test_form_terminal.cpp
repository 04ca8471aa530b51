// SPDX-License-Identifier: GPL-3.0-or-later
// Terminal emulation: keys typed into the receive window.
#include <QTest>

#include "tests/formfixture.h"
#include "tests/support/find.h"

namespace {
// Fixture for typing into the receive window: it skips the start-up step, opens the port and
// focuses "Memo", so every test starts in terminal mode with a live link.
struct TerminalRoom : FormFixture {
    bool withStartUpStep() const override { return false; }
    void SetUp() override {
        FormFixture::SetUp();
        openPort();
        Find<ReceiveView>(*form, "Memo")->setFocus();
    }
    // Sends each character of keys as a separate click to "Memo", so one key event reaches the
    // terminal handling per character.
    void type(const char* keys) { QTest::keyClicks(Find<ReceiveView>(*form, "Memo"), keys); }
};
}  // namespace

// Key mode is the default. Each key goes out on its own, and the sent count counts bytes, so "ab"
// gives 2. Without local echo ("term_showtype") nothing appears in Memo. Once echo is on, the next
// key is both written and shown. Key mode never buffers, so termLine stays empty.
TEST_F(TerminalRoom, KeyModeSendsEachKeyAtOnce) {
    ASSERT_TRUE(Find<QAction>(*form, "term_key_send")->isChecked());
    type("ab");
    EXPECT_EQ(fake.serial.written, "ab");
    EXPECT_EQ(form->sender().sentCount(), 2);
    EXPECT_EQ(memoText(), "") << "not shown without local echo";
    Find<QAction>(*form, "term_showtype")->trigger();
    EXPECT_TRUE(Find<QAction>(*form, "term_showtype")->isChecked());
    type("c");
    EXPECT_EQ(fake.serial.written, "abc");
    EXPECT_EQ(memoText(), "c");
    EXPECT_TRUE(form->terminal().termLine().empty());
}

TEST_F(TerminalRoom, KeyModeSendsAChineseCharacterAsItsTwoBytes) {
    // The character arrives as one key press that has text but no key code. The assertions then
    // require it to reach the link as two bytes, with the sent count following bytes, not keys.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("中"));
    QApplication::sendEvent(Find<ReceiveView>(*form, "Memo"), &press);
    EXPECT_EQ(fake.serial.written, "\xD6\xD0");
    EXPECT_EQ(form->sender().sentCount(), 2);
}

// In line mode, typed characters are echoed into Memo but held back from the link. Return sends
// the line with a CR added. "help" therefore gives "help\r" and a sent count of 5: four characters
// plus the CR.
TEST_F(TerminalRoom, LineModeSendsTheLineOnEnter) {
    Find<QAction>(*form, "term_enter_send")->trigger();
    EXPECT_TRUE(Find<QAction>(*form, "term_enter_send")->isChecked());
    EXPECT_FALSE(Find<QAction>(*form, "term_key_send")->isChecked());
    type("help");
    EXPECT_EQ(fake.serial.written, "");
    EXPECT_EQ(memoText(), "help") << "typed characters are shown";
    QTest::keyClick(Find<ReceiveView>(*form, "Memo"), Qt::Key_Return);
    EXPECT_EQ(fake.serial.written, "help\r");
    EXPECT_EQ(form->sender().sentCount(), 5);
    EXPECT_EQ(memoText(), "help\n");

    // "helo" followed by two backspaces leaves "he", and "lp" completes it. Backspace edits the
    // pending line before anything is sent, so the link sees a clean "help\r" a second time.
    type("helo");
    QTest::keyClick(Find<ReceiveView>(*form, "Memo"), Qt::Key_Backspace);
    QTest::keyClick(Find<ReceiveView>(*form, "Memo"), Qt::Key_Backspace);
    type("lp");
    QTest::keyClick(Find<ReceiveView>(*form, "Memo"), Qt::Key_Return);
    EXPECT_EQ(fake.serial.written, "help\rhelp\r");
    EXPECT_EQ(memoText(), "help\nhelp\n");
}

TEST_F(TerminalRoom, KeysTypedWhileTheLinkIsDownWaitInTheLine) {
    Find<QAction>(*form, "term_enter_send")->trigger();
    // The port was opened in SetUp, so this click closes it. Keys typed while the port is closed
    // are collected in termLine but not echoed. After the port is reopened they go out with the
    // rest of the line.
    Find<QPushButton>(*form, "Button_Open")->click();
    type("ab");
    EXPECT_EQ(memoText(), "") << "swallowed while the link is down";
    EXPECT_EQ(form->terminal().termLine(), "ab");
    Find<QPushButton>(*form, "Button_Open")->click();
    type("c");
    QTest::keyClick(Find<ReceiveView>(*form, "Memo"), Qt::Key_Return);
    EXPECT_EQ(fake.serial.written, "abc\r");
}

// With writes failing, a terminal key is not counted as sent. It falls through to Memo as ordinary
// typing instead. No message box appears, and the port stays connected.
TEST_F(TerminalRoom, WriteErrorsAreIgnored) {
    fake.serial.failWrite = true;
    type("x");
    EXPECT_EQ(form->sender().sentCount(), 0);
    EXPECT_EQ(memoText(), "x") << "the key is passed on";
    EXPECT_TRUE(fake.dialogs.messages.empty());
    EXPECT_TRUE(fake.serial.connected()) << "no repair for terminal keys";
}

// When the write on Enter fails, the whole line is kept, including its CR ("ok\r"), and waits for
// the next Enter.
TEST_F(TerminalRoom, ALineThatFailsToGoStaysForTheNextEnter) {
    fake.serial.failWrite = true;
    Find<QAction>(*form, "term_enter_send")->trigger();
    type("ok");
    QTest::keyClick(Find<ReceiveView>(*form, "Memo"), Qt::Key_Return);
    EXPECT_EQ(form->terminal().termLine(), "ok\r") << "the line stays for the next Enter";
}

// The two send modes behave as a radio pair: triggering the checked key mode unchecks it and
// checks line mode, and triggering it again switches back. "term_showtype" is a plain toggle, so
// two triggers return it to unchecked.
TEST_F(TerminalRoom, ModeItemsArePairs) {
    Find<QAction>(*form, "term_key_send")->trigger();
    EXPECT_FALSE(Find<QAction>(*form, "term_key_send")->isChecked());
    EXPECT_TRUE(Find<QAction>(*form, "term_enter_send")->isChecked());
    Find<QAction>(*form, "term_key_send")->trigger();
    EXPECT_TRUE(Find<QAction>(*form, "term_key_send")->isChecked());
    EXPECT_FALSE(Find<QAction>(*form, "term_enter_send")->isChecked());
    Find<QAction>(*form, "term_showtype")->trigger();
    Find<QAction>(*form, "term_showtype")->trigger();
    EXPECT_FALSE(Find<QAction>(*form, "term_showtype")->isChecked());
}

// Each row names an edit on the form and a key to click into it. The set covers Return with and
// without Shift, keypad Enter, a letter and a Ctrl chord.
TEST_F(TerminalRoom, KeysTypedIntoEditsNeverReachTheLink) {
    // Key mode is on and the port open: only keys typed into the receive
    // window itself go out.
    ASSERT_TRUE(Find<QAction>(*form, "term_key_send")->isChecked());
    // Opens the find bar so that "FindText" exists and can take keys.
    Find<ReceiveView>(*form, "Memo")->openFind();
    const struct {
        const char* edit;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"FindText", Qt::Key_Return, Qt::NoModifier},
        {"FindText", Qt::Key_Return, Qt::ShiftModifier},
        {"FindText", Qt::Key_Enter, Qt::KeypadModifier},
        {"FindText", Qt::Key_X, Qt::NoModifier},
        {"FindText", Qt::Key_B, Qt::ControlModifier},
        {"Edit_Data", Qt::Key_X, Qt::NoModifier},
        {"timeoutText", Qt::Key_5, Qt::NoModifier},
    };
    // None of these keys may reach the link, even though key mode is on and the port is open. The
    // final "a" typed into Memo proves the terminal still works afterwards.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.edit);
        QTest::keyClick(Find<QWidget>(*form, k.edit), k.key, k.modifiers);
    }
    EXPECT_EQ(fake.serial.written, "");
    EXPECT_EQ(form->sender().sentCount(), 0);
    type("a");
    EXPECT_EQ(fake.serial.written, "a");
}
