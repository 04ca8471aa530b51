// SPDX-License-Identifier: GPL-3.0-or-later
// The receive display: packets, conversions, logs, trim and its controls.
#include <QClipboard>
#include <QFontInfo>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "rx/rxconvert.h"
#include "tests/formfixture.h"
#include "tests/support/find.h"

namespace {
// Checks the receive path. Bytes arriving on the fake serial port are split into packets at the
// time-out and stamped with a header; they are then shown as text or hex, kept in raw, hex and
// text logs with a byte counter, and trimmed at the display limit. The fixture opens the port and
// sets the fake tick to 500000 so that tick subtractions stay positive. arrive first advances the
// fake clock by the given milliseconds and then delivers the bytes, so that gap is the pause the
// splitter sees. header builds the expected text ahead of a packet: CR LF, the bracketed time with
// milliseconds, then a fixed marker.
struct Receive : FormFixture {
    bool withStartUpStep() const override { return false; }
    void SetUp() override {
        FormFixture::SetUp();
        openPort();
        fake.clock.tick = 500000;
    }
    void arrive(const std::string& bytes, uint32_t afterMs = 0) {
        fake.clock.advance(afterMs);
        fake.serial.arrive(bytes);
    }
    static std::string header(int h, int m, int s, int ms) {
        char buf[40];
        // Two-digit hour, minute and second, then three-digit milliseconds: {9, 5, 3, 47} gives
        // [09:05:03.047].
        std::snprintf(buf, sizeof buf, "\r\n[%02d:%02d:%02d.%03d]", h, m, s, ms);
        return buf + G("收←◆");
    }
};
}  // namespace

TEST_F(Receive, PacketsSplitAtTheTimeOut) {
    fake.clock.time = {9, 5, 3, 47};
    arrive("OK");  // the first chunk after start-up gets a header
    arrive("12", 5);
    arrive("34", 30);
    // The 5 ms pause keeps 12 in the first packet; the 30 ms pause is over the 20 ms time-out and
    // starts a new one, whose clock reads 47 + 5 + 30 = 82 ms.
    EXPECT_EQ(memoText(), asShown(header(9, 5, 3, 47) + "OK12" + header(9, 5, 3, 82) + "34"));
    // Six data bytes: headers are counted in none of the counters and appear in none of the logs.
    EXPECT_EQ(form->receiveLog().count(), 6);
    EXPECT_EQ(form->receiveLog().rawLog(), "OK1234");
    // Each byte appears as two uppercase hex digits followed by a space, three characters per
    // byte.
    EXPECT_EQ(form->receiveLog().hexLog(), "4F 4B 31 32 33 34 ");
    EXPECT_EQ(form->receiveLog().textLog(), "OK1234");
}

TEST_F(Receive, APauseOfExactlyTheTimeOutKeepsThePacket) {
    // The header needs a pause longer than the time-out, not equal to it.
    fake.clock.time = {9, 5, 3, 0};
    arrive("a");
    arrive("b", 20);
    arrive("c", 21);
    // A 20 ms pause equals the time-out and joins; 21 ms exceeds it, and the header reads 0 + 20 +
    // 21 = 41 ms.
    EXPECT_EQ(memoText(), asShown(header(9, 5, 3, 0) + "ab" + header(9, 5, 3, 41) + "c"));
}

TEST_F(Receive, ReadsOfOneBatchSplitAtTheirOwnPauses) {
    // Reads stamped where they were read come to the window together; each
    // keeps its time, for the pauses and for the headers' clock.
    fake.clock.time = {9, 5, 3, 500};
    const uint32_t now = fake.clock.tick;
    // x is stamped 300 ms before now, so the batch's first read, 200 ms later, starts a new
    // packet.
    fake.clock.tick = now - 300;
    arrive("x");  // before the batch, read on the window's own thread
    fake.clock.tick = now;
    form->receiver().displayReads({{"a", now - 100, true},
                                   {"b", now - 90, true},   // 10 ms: the same packet
                                   {"c", now - 69, true},   // 21 ms: a new one
                                   {"d", now - 49, true},   // exactly the time-out: the same
                                   {"e", now, true}});      // 49 ms
    // Headers take each read's own stamp rather than the moment of display: a at now - 100 reads
    // .400, c at now - 69 reads .431, and e, 49 ms after d, reads .500.
    EXPECT_EQ(memoText(), asShown(header(9, 5, 3, 500) + "x" + header(9, 5, 3, 400) + "ab" + header(9, 5, 3, 431) +
                                  "cd" + header(9, 5, 3, 500) + "e"));
    EXPECT_EQ(form->receiveLog().rawLog(), "xabcde");
}

TEST_F(Receive, CountersWrapPast2GiBInsteadOfOverflowing) {
    form->receiveLog().setDisplayLimit(UINT32_MAX);  // no trim in the way
    form->receiveLog().setCountForTest(INT32_MAX);
    arrive("ab");
    // INT32_MAX plus 2 bytes wraps to INT32_MIN + 1 rather than hitting signed overflow.
    EXPECT_EQ(form->receiveLog().count(), INT32_MIN + 1);
    form->sender().clearCount();
    form->sender().count(INT32_MAX);
    // CheckBox4 is cleared so the box text goes out as its three bytes.
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText("xyz");
    form->sendPanel().Button_SendClick();
    // INT32_MAX plus the three bytes of xyz wraps to INT32_MIN + 2.
    EXPECT_EQ(form->sender().sentCount(), INT32_MIN + 2);
}

// Text that is not a number makes the time-out 1 ms, so the 2 ms pause before b starts a packet.
// At 50, c after 40 ms joins b, and with timeoutCRLF off, d gets no header even after 1000 ms.
// That leaves two headers, for a and b, and a window ending in bcd.
TEST_F(Receive, TimeOutFieldAndSwitch) {
    Find<QLineEdit>(*form, "timeoutText")->setText("abc");  // not a number: 1 ms
    arrive("a", 100);
    arrive("b", 2);
    Find<QLineEdit>(*form, "timeoutText")->setText("50");
    arrive("c", 40);
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    arrive("d", 1000);
    std::string t = memoText();
    EXPECT_EQ(std::count(t.begin(), t.end(), '['), 2);
    EXPECT_EQ(t.substr(t.size() - 3), "bcd");
}

TEST_F(Receive, TextAndHexDisplayOfControlBytes) {
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    arrive(std::string("A\0\r\nB", 5));
    // NUL shows as the two characters backslash and zero, and CR LF as a single newline.
    EXPECT_EQ(memoText(), "A\\0\nB");
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    // Switching to hex re-renders every received byte, not just later chunks, and switching back
    // restores the text form.
    EXPECT_EQ(memoText(), "41 00 0D 0A 42 ");
    arrive("C");
    EXPECT_EQ(memoText(), "41 00 0D 0A 42 43 ");
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(false);
    EXPECT_EQ(memoText(), "A\\0\nBC");
}

// A lead byte at the end of a chunk is held back from the window until the next byte arrives, and
// then the pair is shown once. The raw and text logs end with the same bytes.
TEST_F(Receive, SplitGbkCharacterIsShownWholeOnce) {
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    arrive("x\xB0");
    EXPECT_EQ(memoText(), "x");
    arrive("\xA1y");
    EXPECT_EQ(memoText(), "x\xB0\xA1y");
    EXPECT_EQ(form->receiveLog().textLog(), "x\xB0\xA1y");
    EXPECT_EQ(form->receiveLog().rawLog(), "x\xB0\xA1y");
    // A held byte waits through hexadecimal chunks for the next text chunk.
    arrive("\xB0");
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    arrive("41");
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(false);
    arrive("\xA1");
    // The text log holds the hex-mode chunk 41 and then the held byte joined with the one that
    // completed it.
    EXPECT_EQ(form->receiveLog().textLog().substr(form->receiveLog().textLog().size() - 4), "41\xB0\xA1");
}

// N200K sets a limit of 200000 bytes. Exactly reaching it trims nothing, but the 10 bytes beyond
// it cut the raw log to the last 100000 bytes and the hex log to 300000 characters, three per
// byte.
TEST_F(Receive, TrimKeepsTheLast100000Bytes) {
    Find<QAction>(*form, "N200K")->trigger();
    EXPECT_EQ(form->receiveLog().displayLimit(), 200000u);
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    std::string block;
    for (int i = 0; i < 50000; ++i) block += static_cast<char>('a' + i % 26);
    for (int i = 0; i < 4; ++i) arrive(block);
    EXPECT_EQ(form->receiveLog().count(), 200000) << "not above the limit yet";
    arrive(std::string(10, '\0'));
    EXPECT_EQ(form->receiveLog().count(), 100000);
    EXPECT_EQ(form->receiveLog().rawLog().size(), 100000u);
    EXPECT_EQ(form->receiveLog().hexLog().size(), 300000u);
    EXPECT_EQ(form->receiveLog().rawLog().substr(form->receiveLog().rawLog().size() - 10), std::string(10, '\0'));
    // The window shows the kept bytes as display text (NUL as "\0").
    std::string shown = memoText();
    // 99990 letters plus 10 NULs shown as two characters each gives 99990 + 20.
    EXPECT_EQ(shown.size(), 99990u + 20u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\\0\\0");
    // The text log keeps all 200010 bytes, with each NUL counted as two characters, so its size is
    // 200000 + 20.
    EXPECT_EQ(form->receiveLog().textLog().size(), 200000u + 20u) << "the text log is never trimmed";
    // Running the 100 ms timer slot by hand refreshes the status bar, whose panel 2 then shows the
    // trimmed count.
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(2), "R:100000");
    // The next trim comes after more than 100000 further bytes.
    arrive(std::string(100000, 'z'));
    // 100000 kept plus 100000 new reach the limit without passing it; the single byte after that
    // trims again.
    EXPECT_EQ(form->receiveLog().count(), 200000);
    arrive("z");
    EXPECT_EQ(form->receiveLog().count(), 100000);

    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    arrive(std::string(100000, 'q'));
    arrive("q");
    // After a trim in hex mode the window shows exactly the hex log.
    EXPECT_EQ(memoText(), form->receiveLog().hexLog());
}

// A 20000-byte chunk moves the progress bar through more than ten values and hides it at the end;
// a 9999-byte chunk does not move it at all.
TEST_F(Receive, LargeChunkShowsAndHidesTheProgressBar) {
    QSignalSpy spy(Find<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged);
    arrive(std::string(20000, 'x'));
    EXPECT_GT(spy.count(), 10);
    EXPECT_TRUE(Find<QProgressBar>(*form, "ProgressBar1")->isHidden());
    spy.clear();
    arrive(std::string(9999, 'x'));
    EXPECT_EQ(spy.count(), 0);
}

// Button1 empties the window, all three logs, and both the receive and send counters.
TEST_F(Receive, ClearEmptiesWindowLogsAndCounters) {
    arrive("abc");
    form->sender().clearCount();
    form->sender().count(5);
    Find<QPushButton>(*form, "Button1")->click();
    EXPECT_EQ(memoText(), "");
    EXPECT_EQ(form->receiveLog().count(), 0);
    EXPECT_EQ(form->sender().sentCount(), 0);
    EXPECT_TRUE(form->receiveLog().rawLog().empty() && form->receiveLog().hexLog().empty() && form->receiveLog().textLog().empty());
}

TEST_F(Receive, EnglishHeader) {
    IsEnglish = true;
    arrive("OK");
    // substr(1) drops the single character that the leading CR LF becomes; IsEnglish switches the
    // header word to IN.
    EXPECT_EQ(memoText().substr(1), "[09:05:03.047]IN" + G("←◆") + "OK");
}

// In UDP mode the byte count is passed explicitly, so the NULs inside the five bytes are counted
// and logged like any other byte.
TEST_F(FormFixture, NetworkChunksAreCountedByTheirCount) {
    form->links().setMode(Links::Udp);
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    form->receiver().displayCOMdata(std::string("\x01\x00\x02\x00\x03", 5), 5);
    EXPECT_EQ(form->receiveLog().count(), 5);
    EXPECT_EQ(form->receiveLog().hexLog(), "01 00 02 00 03 ");
}

TEST_F(FormFixture, TimeoutKeyFilterAndNote) {
    Find<QLineEdit>(*form, "timeoutText")->setFocus();
    Find<QLineEdit>(*form, "timeoutText")->selectAll();
    // Non-digit keys are dropped, so typing a5x over the selection leaves 5.
    QTest::keyClicks(Find<QLineEdit>(*form, "timeoutText"), "a5x");
    EXPECT_EQ(Find<QLineEdit>(*form, "timeoutText")->text(), "5");
    Find<QLineEdit>(*form, "timeoutText")->clear();
    // A key pressed in an empty field turns the field into 1, even though Q itself is rejected.
    QTest::keyClick(Find<QLineEdit>(*form, "timeoutText"), Qt::Key_Q);
    EXPECT_EQ(Find<QLineEdit>(*form, "timeoutText")->text(), "1") << "an empty field becomes 1";

    // Leaving the field shows a note for 2000 and none for 20 or 1000.
    const std::pair<const char*, bool> cases[] = {{"2000", true}, {"20", false}, {"1000", false}};
    for (const auto& [value, note] : cases) {
        fake.dialogs.messages.clear();
        Find<QLineEdit>(*form, "timeoutText")->setText(value);
        form->receiver().timeoutTextExit();
        EXPECT_EQ(fake.dialogs.messages.size(), note ? 1u : 0u) << value;
    }
    Find<QLineEdit>(*form, "timeoutText")->setText("2000");
    fake.dialogs.messages.clear();
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);  // leaving the field shows the note
    QApplication::sendEvent(Find<QLineEdit>(*form, "timeoutText"), &leave);
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages[0].substr(0, G("\r\n提示:").size()), G("\r\n提示:"));
}

// The font dialog is preset with the family the window actually resolves, as QFontInfo reports it,
// at 9 points. Accepting it unchanged keeps both the family and the pitch.
TEST_F(FormFixture, FontDialogOpensOnTheFontTheWindowShows) {
    const QFontInfo shown(Find<ReceiveView>(*form, "Memo")->font());
    Find<QAction>(*form, "SpeedButton2")->trigger();  // OK without a change
    EXPECT_EQ(fake.dialogs.fontPreset.family(), shown.family()) << "a family the dialog can select";
    EXPECT_EQ(fake.dialogs.fontPreset.pointSize(), 9);
    EXPECT_EQ(QFontInfo(Find<ReceiveView>(*form, "Memo")->font()).family(), shown.family());
    EXPECT_EQ(QFontInfo(Find<ReceiveView>(*form, "Memo")->font()).fixedPitch(), shown.fixedPitch());
}

// The fake dialog answers with a 14-point font and a dark green colour, and both reach the window.
// A cancelled colour dialog leaves the background white, while an accepted one applies yellow.
TEST_F(FormFixture, FontAndBackgroundDialogs) {
    QFont f("Monospace", 14);
    fake.dialogs.fontAnswer = f;
    fake.dialogs.fontColourAnswer = Qt::darkGreen;
    fake.dialogs.fontAnswerSet = true;
    Find<QAction>(*form, "SpeedButton2")->trigger();
    EXPECT_EQ(Find<ReceiveView>(*form, "Memo")->font().pointSize(), 14);
    EXPECT_EQ(Find<ReceiveView>(*form, "Memo")->textColor(), QColor(Qt::darkGreen));

    fake.dialogs.colourAnswers.push_back({false, Qt::red});
    Find<QAction>(*form, "SpeedButton1")->trigger();
    EXPECT_EQ(Find<ReceiveView>(*form, "Memo")->backgroundColor(), QColor(Qt::white));
    fake.dialogs.colourAnswers.push_back({true, Qt::yellow});
    Find<QAction>(*form, "SpeedButton1")->trigger();
    EXPECT_EQ(Find<ReceiveView>(*form, "Memo")->backgroundColor(), QColor(Qt::yellow));
}

// Each entry sets its own limit and leaves itself as the only checked entry in the menu.
TEST_F(FormFixture, DisplayLimitMenu) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"N200K", 200000}, {"N500K", 500000}, {"N1M", 1000000}, {"N2M", 2000000}, {"N5M", 5000000},
    };
    for (const auto& [entry, limit] : cases) {
        Find<QAction>(*form, entry)->trigger();
        EXPECT_EQ(form->receiveLog().displayLimit(), limit);
        for (const auto& [other, l2] : cases) EXPECT_EQ(Find<QAction>(*form, other)->isChecked(), other == entry) << l2;
    }
}

// After a flood, the window ends with exactly the last bytes received.
TEST_F(Receive, AfterAFloodTheWindowEndsWithTheLastBytes) {
    // Both display modes are flooded with 1.2 MB against a 200000-byte limit, which forces several
    // trims. The window must end with the last chunk rendered for that mode, still follow the end,
    // and stay within maxChars.
    Find<QAction>(*form, "N200K")->trigger();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    for (bool hex : {false, true}) {
        Find<QPushButton>(*form, "Button1")->click();
        Find<QCheckBox>(*form, "CheckBox5")->setChecked(hex);
        std::string last;
        for (int i = 0; i < 300; ++i) {  // 1.2 MB: trimmed several times
            std::string chunk;
            // The index (i * 7 + j) % 21 walks the 21-character pattern with a shift of 7 per
            // chunk, so each chunk differs from the one before it.
            for (int j = 0; j < 4096; ++j) chunk += static_cast<char>("0123456789ABCDEF\n abc"[(i * 7 + j) % 21]);
            // The clock does not move, so every chunk joins one packet and no header lands inside
            // the last chunk.
            fake.serial.arrive(chunk);
            last = chunk;
        }
        // The expected tail is the last chunk as BytesToHexText or RawToDisplayText gives it for
        // the current mode.
        const std::string shown = hex ? BytesToHexText(last) : RawToDisplayText(last);
        // The window catches up on its own refresh: wait for it, boundedly.
        (void)QTest::qWaitFor([&] {
            const std::string t = memoText();
            return t.size() >= asShown(shown).size() && t.compare(t.size() - asShown(shown).size(), std::string::npos,
                                                                  asShown(shown)) == 0;
        }, 5000);
        const std::string text = memoText();
        ASSERT_GE(text.size(), asShown(shown).size());
        EXPECT_EQ(text.substr(text.size() - asShown(shown).size()), asShown(shown)) << (hex ? "hex" : "text");
        EXPECT_TRUE(Find<ReceiveView>(*form, "Memo")->followsEnd());
        EXPECT_LE(Find<ReceiveView>(*form, "Memo")->charCount(), Find<ReceiveView>(*form, "Memo")->maxChars());
    }
}

// Memory stays bounded by the display limit however long the session.
TEST_F(Receive, LogsAndWindowStayBoundedInALongSession) {
    // 500 chunks of 8192 bytes with 1 ms gaps stay in one packet; the later checks bound the logs
    // and the window against a 200000-byte limit.
    Find<QAction>(*form, "N200K")->trigger();
    const std::string chunk(8192, 'y');
    for (int i = 0; i < 500; ++i) arrive(chunk, 1);  // 4 MB of text
    // 4 MB in, yet the text log stays at no more than 3.2 MB and above 1.6 MB.
    EXPECT_LE(form->receiveLog().textLog().size(), 16u * 200000u);
    EXPECT_GT(form->receiveLog().textLog().size(), 8u * 200000u) << "the cap is generous";
    // A switch of display mode shows only what the window keeps.
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(false);
    EXPECT_LE(Find<ReceiveView>(*form, "Memo")->charCount(), Find<ReceiveView>(*form, "Memo")->maxChars());
    EXPECT_EQ(memoText().substr(memoText().size() - 100), std::string(100, 'y'));

    // Echoes of timed sending, with no received data at all.
    Find<QPushButton>(*form, "Button1")->click();
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(false);
    form->sendPanel().setSendBoxText(std::string(200, 'e'));
    for (int i = 0; i < 8000; ++i) form->sendPanel().Button_SendClick();  // 1.6 M characters of echo
    EXPECT_LE(Find<ReceiveView>(*form, "Memo")->charCount(), Find<ReceiveView>(*form, "Memo")->maxChars());
    // The window's cap is 2^20 = 1048576 characters, below the 1.6 M characters of echo sent.
    EXPECT_EQ(Find<ReceiveView>(*form, "Memo")->maxChars(), 1 << 20);
    const std::string t = memoText();
    // Each echo's 200 characters are followed by a marker, so the window's tail is the last echo.
    EXPECT_EQ(t.substr(t.size() - 202), std::string(200, 'e') + G("□"));
}

// After scrolling back to position 10, the view stays there through 50 refreshes and flags new
// data below; once the reader is back at the bottom, it follows the end again and clears the flag.
TEST_F(Receive, AReaderWhoScrolledBackKeepsThePlaceWhileDataStreams) {
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    auto* view = Find<ReceiveView>(*form, "Memo");
    QScrollBar* sb = view->verticalScrollBar();
    for (int i = 0; i < 300; ++i) arrive("line " + std::to_string(i) + "\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sb->maximum() > 20 && sb->value() == sb->maximum(); }, 5000));
    sb->setValue(10);
    int shown = 0;
    // Refreshes are counted so each chunk is checked only after the view has actually shown it.
    QObject::connect(view, &ReceiveView::refreshed, [&] { ++shown; });
    for (int i = 0; i < 50; ++i) {
        arrive("more " + std::to_string(i) + "\r\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown > 0; }, 5000));
        shown = 0;
        ASSERT_EQ(sb->value(), 10) << "chunk " << i << " moved the view";
    }
    EXPECT_TRUE(view->newDataBelow());
    sb->setValue(sb->maximum());
    arrive("last\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return sb->value() == sb->maximum() && !view->newDataBelow(); }, 5000));
}

TEST_F(Receive, CopyAsHexGivesTheReceivedBytesBehindTheSelection) {
    // Ctrl+Shift+C over two packets: the header between them is no data.
    const struct {
        const char* name;
        bool hex, utf8;
        std::string first, second;
        const char* clipboard;
    } cases[] = {
        {"HEX display", true, false, "\x1E\x1F", "AB", "1E 1F 41 42"},
        {"GBK text", false, false, "\xD6\xD0", "\n1", "D6 D0 0A 31"},
        {"UTF-8 text", false, true, "\xE4\xB8\xAD", "x", "E4 B8 AD 78"},
    };
    auto* memo = Find<ReceiveView>(*form, "Memo");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Find<QPushButton>(*form, "Button1")->click();
        Find<QCheckBox>(*form, "CheckBox5")->setChecked(c.hex);
        // The encoding menu decides how the bytes are displayed, not what is copied.
        Find<QAction>(*form, c.utf8 ? "EncodingUtf8" : "EncodingGbk")->trigger();
        arrive(c.first, 100);
        arrive(c.second, 100);
        memo->selectAll();
        QApplication::clipboard()->clear();
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // The clipboard holds the bytes as received, in uppercase hex separated by spaces, with no
        // header bytes between the packets.
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.clipboard));
    }
}

// Clearing the window while scrolled back to the top turns following back on, so later data keeps
// the bar at its maximum with no new-data flag.
TEST_F(Receive, ClearingTheWindowWhileScrolledBackFollowsTheEndAgain) {
    auto* memo = Find<ReceiveView>(*form, "Memo");
    for (int i = 0; i < 400; ++i) arrive("line " + std::to_string(i) + "\n", 100);
    QScrollBar* sb = memo->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sb->maximum() > 0; }, 2000));
    sb->setValue(0);  // scrolled back
    ASSERT_FALSE(memo->followsEnd());
    Find<QPushButton>(*form, "Button1")->click();
    EXPECT_TRUE(memo->followsEnd());
    for (int i = 0; i < 400; ++i) arrive("more " + std::to_string(i) + "\n", 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sb->maximum() > 0 && sb->value() == sb->maximum(); }, 2000));
    EXPECT_FALSE(memo->newDataBelow());
}

TEST_F(Receive, FindInHexDisplayFindsTheBytesTyped) {
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    arrive(std::string("\x10\x41\x42\x0D\x41\x43", 6), 100);
    auto* memo = Find<ReceiveView>(*form, "Memo");
    memo->setFocus();
    // Ctrl+F opens the find field as a child named FindText.
    QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier);
    auto* text = memo->findChild<QLineEdit*>("FindText");
    // In hex display the typed 4143 matches the shown 41 43, and none of the typed keys are
    // written to the link.
    QTest::keyClicks(text, "4143");
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(memo->selectedText(), "41 43");
    EXPECT_EQ(fake.serial.written, "") << "nothing typed reached the link";
}
