// SPDX-License-Identifier: GPL-3.0-or-later
// The stream receive view: wrapping, line breaks, selection, keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <QTextBlock>
#include <QTest>

#include "base/gbk.h"
#include "ui/keys.h"
#include "ui/qttranslations.h"
#include "ui/receiveview.h"
#include "ui/sendbox.h"

namespace {
// A view whose rows hold exactly `cols` cells.
struct ViewFixture : ::testing::Test {
    // Shown and laid out before each test, since wrapping and cell positions depend on the
    // widget's real width.
    ReceiveView view;
    void SetUp() override {
        view.resize(400, 300);
        view.show();
        QApplication::processEvents();
    }
    // Steps the width one pixel at a time from 20 up to 3999 until the view reports `cols`
    // columns, so tests need not know the font's cell width; the test fails if no width matches.
    void setColumns(int cols) {
        // Find a width that gives `cols` columns.
        for (int w = 20; w < 4000; ++w) {
            view.resize(w, 300);
            QApplication::processEvents();
            if (view.columns() == cols) return;
        }
        FAIL() << "no width gives " << cols << " columns";
    }
};
}  // namespace

// A CR ending one append and its LF starting the next still make a single line break, not two.
TEST_F(ViewFixture, CrLfBreaksLinesEvenAcrossAppends) {
    view.appendGbk(std::string("one\r"));
    view.appendGbk(std::string("\ntwo\r\nthree"));
    view.appendGbk(std::string("\r\n"));
    EXPECT_EQ(view.plainText(), QString("one\ntwo\nthree\n"));
    // The trailing CRLF opens a fourth, empty line after the three with text.
    EXPECT_EQ(view.lineCount(), 4);
}

// GBK bytes are decoded into the same characters, including symbols outside ASCII.
TEST_F(ViewFixture, DecodesGbk) {
    view.appendGbk(G("收←◆OK"));
    EXPECT_EQ(view.plainText(), QString::fromUtf8("收←◆OK"));
}

TEST_F(ViewFixture, WrapsAtTheWidthWithDoubleWidthCjk) {
    setColumns(10);
    view.appendGbk(std::string("0123456789ABCDE"));
    // Fifteen one-cell characters in ten columns: the first row fills exactly and the remaining
    // five go to a second row.
    EXPECT_EQ(view.displayedLines(), (std::vector<QString>{"0123456789", "ABCDE"}));
    view.clear();
    // 4 ASCII + 3 CJK (6 cells) = 10 cells; the next CJK character starts a row.
    view.appendGbk(G("abcd中文字符x"));
    std::vector<QString> rows = view.displayedLines();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], QString::fromUtf8("abcd中文字"));
    EXPECT_EQ(rows[1], QString::fromUtf8("符x"));
    // A wide character never straddles the edge.
    view.clear();
    // Nine cells leave one free, so the two-cell character cannot fit and moves whole to the next
    // row.
    view.appendGbk(G("123456789中"));
    EXPECT_EQ(view.displayedLines(), (std::vector<QString>{"123456789", QString::fromUtf8("中")}));
}

TEST_F(ViewFixture, RowsBreakAfterBlanksAndOnlyLongWordsAreCut) {
    setColumns(10);
    struct Case {
        const char* text;  // UTF-8
        std::vector<QString> rows;
    };
    const Case cases[] = {
        // A hex pair is never cut across two rows.
        {"D6 D0 CE D2 C7", {"D6 D0 CE ", "D2 C7"}},
        {"abc 0123456789xyz", {"abc ", "0123456789", "xyz"}},
        // A blank at the edge hangs there instead of opening a row.
        {"0123456789 abc", {"0123456789 ", "abc"}},
        {"中文 中文中文", {QString::fromUtf8("中文 "), QString::fromUtf8("中文中文")}},
        {"a\tb c\td", {"a\tb ", "c\td"}},
    };
    // Each case is checked twice, whole and then in pieces, with clear() resetting the layout in
    // between.
    for (const Case& c : cases) {
        view.clear();
        view.appendGbk(G(c.text));
        EXPECT_EQ(view.displayedLines(), c.rows) << c.text;
        // The same text a byte at a time wraps the same.
        view.clear();
        const std::string bytes = G(c.text);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // A byte of 0x80 or above starts a two-byte character here, so each piece is one whole
            // character and the rows must come out the same when built up incrementally.
            const size_t n = static_cast<uint8_t>(bytes[i]) >= 0x80 ? 2 : 1;
            view.appendGbk(bytes.substr(i, n));
            i += n - 1;
        }
        EXPECT_EQ(view.displayedLines(), c.rows) << c.text << " in pieces";
    }
}

// cellPosition(line, index) gives a character's cell and row. A tab after 'a' at cell 0 puts 'b'
// at cell 8. After eight letters the tab jumps a full stop, so 'c' is at 16. After seven letters
// it moves one cell, so 'x' is at 8. Two wide characters fill cells 0 to 3, and the tab puts 'y'
// at 8.
TEST_F(ViewFixture, TabReachesTheNextMultipleOfEightCells) {
    setColumns(40);
    view.appendGbk(G("a\tb\r\nabcdefgh\tc\r\n1234567\tx\r\n中文\ty"));
    EXPECT_EQ(view.cellPosition(0, 2), QPoint(8, 0));
    EXPECT_EQ(view.cellPosition(1, 9), QPoint(16, 0));
    EXPECT_EQ(view.cellPosition(2, 8), QPoint(8, 0));
    EXPECT_EQ(view.cellPosition(3, 3), QPoint(8, 0)) << "two wide characters take four cells";
}

TEST_F(ViewFixture, GrowingOneLineInPiecesWrapsLikeOneAppend) {
    setColumns(17);
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += (i % 7 == 0) ? G("汉") : (i % 11 == 0) ? std::string(" ") : std::string(1, static_cast<char>('a' + i % 26));
    // A second view of the same size takes the text in one append, as the reference.
    ReceiveView whole;
    whole.resize(view.size());
    whole.show();
    QApplication::processEvents();
    ASSERT_EQ(whole.columns(), 17);
    whole.appendGbk(text);
    // The same bytes in chunks that never split a character.
    size_t i = 0;
    int step = 1;
    while (i < text.size()) {
        size_t n = std::min<size_t>(static_cast<size_t>(step), text.size() - i);
        // If the chunk would end on the first byte of a two-byte character, it takes the second
        // byte too. Wide characters are never adjacent in this text, so a high byte after a low
        // byte, or alone, is a first byte.
        if (static_cast<uint8_t>(text[i + n - 1]) >= 0x80 && (i + n) < text.size() &&
            static_cast<uint8_t>(text[i + n]) >= 0x80 && (n == 1 || static_cast<uint8_t>(text[i + n - 2]) < 0x80))
            ++n;
        view.appendGbk(text.substr(i, n));
        i += n;
        // Chunk sizes cycle 1, 2, 3, 4, 5, 1, and so on.
        step = step % 5 + 1;
    }
    EXPECT_EQ(view.displayedLines(), whole.displayedLines());
    // A new width lays everything out again.
    setColumns(11);
    for (QString row : view.displayedLines()) {
        while (row.endsWith(QLatin1Char(' '))) row.chop(1);  // blanks may hang past the edge
        int cells = 0;
        // Counts cells as the view does for this text: one for ASCII, two for anything else.
        for (QChar c : row) cells += c.unicode() < 0x80 ? 1 : 2;
        EXPECT_LE(cells, 11);
    }
}

TEST_F(ViewFixture, ReplaceClearAndBackground) {
    view.appendGbk(std::string("old"));
    view.setGbkText(std::string("new\r\ntext"));
    EXPECT_EQ(view.plainText(), QString("new\ntext"));
    view.clear();
    EXPECT_EQ(view.plainText(), QString());
    view.setBackgroundColor(Qt::cyan);
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::cyan));
    // The text is also readable as a Qt property, and setting the background does not bring back
    // the cleared text.
    EXPECT_EQ(view.property("plainText").toString(), QString());
}

TEST_F(ViewFixture, SelectAllCopyAndMouseSelection) {
    view.appendGbk(std::string("hello\r\nworld"));
    view.selectAll();
    EXPECT_EQ(view.selectedText(), QString("hello\nworld"));
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("hello\nworld"));
    // Drag across the first row from its start.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(1, 4));
    QTest::mouseMove(view.viewport(), QPoint(400, 4));
    // Sent by hand so that the view sees a move with the left button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(390, 4), QPointF(390, 4), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(390, 4));
    // Dragging beyond the end of the first row selects just that row, without its line break.
    EXPECT_EQ(view.selectedText(), QString("hello"));
}

TEST_F(ViewFixture, FollowsTheEndUnlessScrolledAway) {
    for (int i = 0; i < 200; ++i) view.appendGbk("line " + std::to_string(i) + "\r\n");
    QScrollBar* sb = view.verticalScrollBar();
    // Scrolling follows the layout later, so the test waits up to two seconds for the bar to reach
    // its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sb->maximum() > 0 && sb->value() == sb->maximum(); }, 2000));
    sb->setValue(0);
    // Moving the bar away from the end stops following.
    EXPECT_FALSE(view.followsEnd());
    bool refreshed = false;
    // refreshed tells when the appended row has been shown, so the position is checked after that
    // and not too early.
    QObject::connect(&view, &ReceiveView::refreshed, [&] { refreshed = true; });
    view.appendGbk(std::string("more\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 2000)) << "the new row was never shown";
    EXPECT_EQ(sb->value(), 0) << "a reader who scrolled up keeps the place";
    view.scrollToEnd();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sb->value() == sb->maximum(); }, 2000));
}

TEST_F(ViewFixture, ScrolledBackItSaysNewDataCameAndTheWheelMovesThreeRows) {
    // Enough lines that the bar has a wide range and three rows are a small step.
    for (int i = 0; i < 2000; ++i) view.appendGbk("line " + std::to_string(i) + "\r\n");
    QScrollBar* sb = view.verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sb->maximum() > 0 && sb->value() == sb->maximum(); }, 2000));
    EXPECT_FALSE(view.newDataBelow());
    // One notch of the wheel: three rows.
    const int before = sb->value();
    // An angle delta of 120 is one standard wheel notch; a positive y scrolls up.
    QWheelEvent notch(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &notch);
    EXPECT_EQ(sb->value(), before - 3);
    EXPECT_FALSE(view.followsEnd());
    // The thumb stays big enough to grab.
    QStyleOptionSlider thumb;
    thumb.initFrom(sb);
    // The style's minimum slider length must be at least 24 pixels, so the thumb stays usable with
    // 2000 lines.
    EXPECT_GE(sb->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, &thumb, sb), 24);

    view.appendGbk(std::string("more\r\n"));
    // Data arriving while scrolled back raises the sign and keeps the position.
    EXPECT_TRUE(view.newDataBelow());
    EXPECT_EQ(sb->value(), before - 3);
    // Its sign brings the view to the end, which it follows again.
    view.findChild<QToolButton*>("NewDataBelow")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sb->value() == sb->maximum(); }, 2000));
    EXPECT_FALSE(view.newDataBelow());
    // After the click the view follows again, so later data moves it and no sign appears.
    view.appendGbk(std::string("and more\r\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sb->value() == sb->maximum(); }, 2000));
    EXPECT_FALSE(view.newDataBelow());
}

TEST_F(ViewFixture, FindsFromTheNewestDataBackAndSaysWhichOfHowMany) {
    view.appendGbk(G("alpha OK\r\nbeta\r\ngamma ok 中\r\n"));
    auto* count = view.findChild<QLabel*>("FindCount");
    // The two matches differ in case: the selection tells which was found.
    const struct Step {
        const char* typed;
        bool older;
        const char* found;
        const char* count;
    } steps[] = {
        {"ok", true, "ok", "2 / 2"},   // nothing selected: the newest first
        {"ok", true, "OK", "1 / 2"},
        {"ok", true, "ok", "2 / 2"},   // round to the newest again
        {"ok", false, "OK", "1 / 2"},  // and from the newest to the oldest
        {"ok", false, "ok", "2 / 2"},
        {"中", true, "中", "1 / 1"},
    };
    // With nothing selected, the search starts from the end. older=true steps to earlier matches
    // and wraps from the oldest back to the newest; older=false goes the other way. The count is
    // the match's place from the oldest, so the newest of two is 2 / 2. Matching ignores case, so
    // the selected text shows whether 'OK' or 'ok' was found.
    for (const Step& st : steps) {
        SCOPED_TRACE(st.found);
        ASSERT_TRUE(view.findNext(QString::fromUtf8(st.typed), st.older));
        EXPECT_EQ(view.selectedText(), QString::fromUtf8(st.found));
        EXPECT_EQ(count->text(), QString::fromUtf8(st.count));
    }
    auto* text = view.findChild<QLineEdit*>("FindText");
    // An empty style sheet is the field's normal look; a failed search sets one.
    EXPECT_TRUE(text->styleSheet().isEmpty());
    EXPECT_FALSE(view.findNext("zeta", true));
    // The default language gives the Chinese not-found text, and switching to English updates the
    // label at once.
    EXPECT_EQ(count->text(), QString::fromUtf8("未找到"));
    EXPECT_FALSE(text->styleSheet().isEmpty()) << "the field turns red";
    view.setEnglish(true);
    EXPECT_EQ(count->text(), "Not found");
    ASSERT_TRUE(view.findNext("beta", true));
    // A successful search clears the red again.
    EXPECT_TRUE(text->styleSheet().isEmpty());

    view.clear();
    view.setHexShown(true);
    view.appendGbk(std::string("41 42 0D 0A 41 43 "));
    // With hex shown, typed hex digits match across the blanks between pairs, and lower case
    // matches the upper case shown.
    ASSERT_TRUE(view.findNext("4143", true)) << "bytes typed without blanks";
    EXPECT_EQ(view.selectedText(), "41 43");
    ASSERT_TRUE(view.findNext("0d 0a", true));
    EXPECT_EQ(view.selectedText(), "0D 0A");
}

TEST_F(ViewFixture, FindBarOpensOnCtrlFAndClosesOnEsc) {
    view.appendGbk(std::string("find me here, me"));
    view.setFocus();
    // The shortcut goes to the view itself, which was given focus first.
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    QWidget* bar = view.findChild<QWidget*>("FindBar");
    ASSERT_TRUE(bar->isVisible());
    auto* text = view.findChild<QLineEdit*>("FindText");
    QTest::keyClicks(text, "me");
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(view.selectedText(), "me");
    EXPECT_EQ(view.findChild<QLabel*>("FindCount")->text(), "2 / 2") << "Enter finds the newest first";
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(view.findChild<QLabel*>("FindCount")->text(), "1 / 2") << "then an older one";
    QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view.findChild<QLabel*>("FindCount")->text(), "2 / 2") << "Shift+Enter a newer one";
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(ViewFixture, KeysTypedIntoTheFindBarNeverReachTheTerminal) {
    std::string typed;
    // Records the bytes each key forwarded to the handler would produce.
    view.onKey = [&](QKeyEvent* e) { typed += KeyPressBytes(e); };
    view.appendGbk(std::string("abc"));
    view.openFind();
    auto* text = view.findChild<QLineEdit*>("FindText");
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier},
                {Qt::Key_Return, Qt::ShiftModifier}, {Qt::Key_B, Qt::ControlModifier},
                {Qt::Key_F5, Qt::NoModifier}, {Qt::Key_A, Qt::NoModifier}};
    // Return, keypad Enter, Shift+Return, Ctrl+B, F5 and a letter, all typed into the field, stay
    // with the find bar.
    for (const auto& k : keys) QTest::keyClick(text, k.key, k.mods);
    EXPECT_EQ(typed, "");
    // The same Return pressed on the view itself reaches the handler.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(typed, "\r") << "the window's own keys still go";
}

TEST_F(ViewFixture, ContextMenuInTheWindowsLanguage) {
    const struct {
        bool english;
        std::vector<QString> entries;
    } cases[] = {
        {false, {"复制(&C)", "复制为HEX(&H)", "全选(&A)", "", "清除窗口(&L)", "查找(&F)..."}},
        {true, {"&Copy", "Copy as &HEX", "Select &All", "", "C&lear Window", "&Find..."}},
    };
    // The entries follow the current language, and the empty entry is a separator.
    for (const auto& c : cases) {
        view.setEnglish(c.english);
        const auto menu = view.contextMenu();
        std::vector<QString> shown;
        for (QAction* a : menu->actions()) shown.push_back(a->text());
        EXPECT_EQ(shown, c.entries);
    }
    bool cleared = false;
    QObject::connect(&view, &ReceiveView::clearRequested, [&] { cleared = true; });
    // Index 4, counting the separator, is the clear entry; triggering it emits clearRequested.
    view.contextMenu()->actions()[4]->trigger();
    EXPECT_TRUE(cleared);
}

TEST_F(ViewFixture, KeysGoToTheHandlerButCopyStaysHere) {
    std::string typed;
    view.onKey = [&](QKeyEvent* e) { typed += e->text().toStdString(); };
    // Plain typing is forwarded, with Return as a carriage return.
    QTest::keyClicks(&view, "ab");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(typed, "ab\r");
    view.appendGbk(std::string("xyz"));
    view.selectAll();
    typed.clear();
    // With a selection, Ctrl+C copies it and forwards nothing.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(typed, "");
    EXPECT_EQ(QApplication::clipboard()->text(), QString("xyz"));
}

// ---- the serial "Setup" dialog ----
#include "ui/setupdialog.h"

// The combo boxes are preset from stored indices: baud index 7 shows 9600, data bits 2 shows 7,
// parity 3 shows Mark and flow control 0 shows Hardware.
TEST(SetupDialog, PresetFromThePortAndReadBack) {
    SerialSettings s;
    s.portName = "COM3";
    s.baudIndex = 7;
    s.dataBits = 2;
    s.stopBits = 2;
    s.parity = 3;
    s.flowControl = 0;
    // The second argument is the list of ports the system offers.
    SetupDialog dlg(s, {"COM1", "COM3", "COM10"});
    EXPECT_EQ(dlg.windowTitle(), "Setup");
    EXPECT_EQ(dlg.port->currentText(), "COM3");
    EXPECT_EQ(dlg.baud->currentText(), "9600");
    EXPECT_EQ(dlg.baud->count(), 26);
    EXPECT_EQ(dlg.dataBits->currentText(), "7");
    EXPECT_EQ(dlg.stopBits->currentText(), "2");
    EXPECT_EQ(dlg.parity->currentText(), "Mark");
    EXPECT_EQ(dlg.flow->currentText(), "Hardware");
    EXPECT_TRUE(dlg.result() == s) << "unchanged lists give the same settings";
    dlg.port->setCurrentText("COM10");
    dlg.baud->setCurrentIndex(0);
    dlg.flow->setCurrentIndex(2);
    SerialSettings r = dlg.result();
    EXPECT_EQ(r.portName, "COM10");
    EXPECT_EQ(r.baudIndex, 0);
    // Choosing a listed baud rate leaves the custom rate untouched.
    EXPECT_EQ(r.customBaud, s.customBaud);
    EXPECT_EQ(r.flowControl, 2);
    // A port the system does not list is still shown as the current one.
    s.portName = "COM77";
    SetupDialog other(s, {"COM1"});
    EXPECT_EQ(other.port->currentText(), "COM77");
}

// The send box keeps long lines as several blocks; text, copy and paste
// must never show those cuts.
TEST(SendBox, LongLinesRoundTripThroughSetPasteAndCopy) {
    SendBox box;
    box.resize(300, 100);
    box.show();
    QString hex;
    // Builds one line of 15000 characters of hex pairs and, later, a 9000-character line ending in
    // a wide character, both longer than one block may hold.
    for (int i = 0; i < 5000; ++i) hex += QStringLiteral("0A ");
    const QString text = "head\n" + hex + "\n" + QString(9000, QLatin1Char('x')) + QString::fromUtf8("中\ntail");

    box.setText(text);
    EXPECT_EQ(box.text(), text);
    // The text has four lines, so more than four blocks means some lines were split.
    EXPECT_GT(box.document()->blockCount(), 4) << "long lines are held in pieces";
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        // length() counts the block's separator, hence the minus one.
        EXPECT_LE(b.length() - 1, SendBox::kMaxBlockChars);
        // A block starting with 'A ' would mean a cut fell inside a pair, between 0 and A.
        EXPECT_FALSE(b.text().startsWith(QLatin1String("A "))) << "a hex pair cut in two";
    }

    box.selectAll();
    box.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text);

    // Pasted into the middle of a short line: both ends stay where they were.
    box.setText(QStringLiteral("abcdef"));
    QTextCursor c = box.textCursor();
    c.setPosition(3);
    box.setTextCursor(c);
    // The clipboard holds CRLF line ends; pasting must yield the same LF text, with no trace of
    // the split blocks.
    QApplication::clipboard()->setText(QString(text).replace(QLatin1String("\n"), QLatin1String("\r\n")));
    box.paste();
    EXPECT_EQ(box.text(), "abc" + text + "def");

    // Enter inside a cut-up line makes a real line break there.
    box.setText(QString(5000, QLatin1Char('y')));
    c = box.textCursor();
    c.setPosition(2500);  // a soft break takes a position of its own: the 2500th character
    box.setTextCursor(c);
    QTest::keyClick(&box, Qt::Key_Return);
    // Enter at position 2500 leaves 2499 characters before the break, because one block boundary
    // before it takes a position of its own.
    EXPECT_EQ(box.text(), QString(2499, QLatin1Char('y')) + "\n" + QString(2501, QLatin1Char('y')));
}

// Qt's own texts follow the desktop's language (the window's captions follow
// the language switch instead).
TEST(QtTranslations, StandardTextsFollowTheDesktopsLanguage) {
    // While a QtTranslations object lives, Qt's standard button texts follow the locale it was
    // given: zh_CN loads a translation, while en_US loads none and keeps the English text.
    const struct {
        const char* locale;
        bool translated;
        const char* ok;
    } cases[] = {{"zh_CN", true, "确定"}, {"en_US", false, "OK"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        {
            // The inner scope destroys the object before the check below.
            const QtTranslations qtTexts{QLocale(QLatin1String(c.locale))};
            EXPECT_EQ(qtTexts.loaded(), c.translated);
            QDialogButtonBox box(QDialogButtonBox::Ok);
            EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QString::fromUtf8(c.ok));
        }
        // Gone again with the object.
        QDialogButtonBox box(QDialogButtonBox::Ok);
        // Once the object is gone, the standard text is English again.
        EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), "OK");
    }
}
