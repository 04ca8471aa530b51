// SPDX-License-Identifier: GPL-3.0-or-later
// What the window keeps beyond its settings file: the text encoding, the
// answer rules and verification, in velto-extra.ini.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <fstream>

#include "script/scriptsocket.h"

#include "settings/extrafile.h"
#include "tx/answerrules.h"

#include "tests/formfixture.h"
#include "tests/support/find.h"

namespace {
std::string ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}
void WriteAll(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}
}  // namespace

struct Extra : FormFixture {
    bool createInSetUp() const override { return false; }
    bool withStartUpStep() const override { return false; }
    void startWith(const std::string& extra) {
        if (!extra.empty()) WriteAll(extraPath(), extra);
        create();
        Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    }
    QString shown() const { return Find<ReceiveView>(*form, "Memo")->plainText(); }
    bool waitWritten(const std::string& part) {
        return QTest::qWaitFor([&] { return fake.serial.written.find(part) != std::string::npos; }, 5000);
    }
};

TEST_F(Extra, Utf8IsShownSentAndKept) {
    startWith("");
    openPort();
    // GBK by default: 中 is D6 D0 on the wire.
    form->sendPanel().setSendBoxText(G("中"));
    Find<QPushButton>(*form, "Button_Send")->click();
    EXPECT_EQ(fake.serial.written, "\xD6\xD0");

    Find<QAction>(*form, "EncodingUtf8")->trigger();
    EXPECT_FALSE(Find<QAction>(*form, "EncodingGbk")->isChecked());
    EXPECT_EQ(ReadAll(extraPath()), "Encoding=UTF-8\r\n");
    fake.serial.written.clear();
    Find<QPushButton>(*form, "Button_Send")->click();
    EXPECT_EQ(fake.serial.written, "\xE4\xB8\xAD");
    // Received: a character cut between chunks is shown whole.
    form->receiver().clear();
    fake.serial.arrive("a\xE6\x96");
    fake.serial.arrive("\x87z\xFF");
    EXPECT_EQ(shown(), QString::fromUtf8("a文z\xEF\xBF\xBD"));

    // What was sent comes back as the same text (a loop-back), with a
    // packet header that is the program's own text.
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(true);
    form->receiver().clear();
    form->sendPanel().setSendBoxText(G("中文 ok"));
    fake.serial.written.clear();
    Find<QPushButton>(*form, "Button_Send")->click();
    fake.serial.arrive(fake.serial.written);
    EXPECT_TRUE(shown().endsWith(QString::fromUtf8("]收←◆中文 ok"))) << shown().toStdString();
    // The saved window file is UTF-8 too.
    Find<QPushButton>(*form, "Button42")->click();
    const QStringList saved = QDir(QString::fromStdString(fake.system.folder)).entryList({"SaveWindows*.TXT"});
    ASSERT_EQ(saved.size(), 1);
    const std::string file = ReadAll(fake.system.folder + "/" + saved[0].toStdString());
    EXPECT_NE(file.find("]\xE6\x94\xB6\xE2\x86\x90\xE2\x97\x86\xE4\xB8\xAD\xE6\x96\x87 ok"), std::string::npos) << file;
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);

    // A file's preview is data too.
    const std::string preview = fake.system.folder + "/notes.txt";
    WriteAll(preview, "\xE4\xB8\xAD\xE6\x96\x87\n");
    fake.dialogs.openAnswers.push_back(QString::fromStdString(preview));
    Find<QPushButton>(*form, "Button3")->click();
    EXPECT_TRUE(shown().endsWith(QString::fromUtf8("中文\n"))) << shown().toStdString();

    restart();
    EXPECT_TRUE(Find<QAction>(*form, "EncodingUtf8")->isChecked());
    openPort();
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    form->receiver().clear();
    fake.serial.arrive("\xF0\x9F\x98\x80");
    EXPECT_EQ(shown(), QString::fromUtf8("\xF0\x9F\x98\x80"));
}

// The send box is kept in velto51.ini as GBK: while sending UTF-8, a
// character GBK cannot hold is refused as it is typed, with a message.
TEST_F(Extra, AKeptTextRefusesWhatGbkCannotHold) {
    startWith("Encoding=UTF-8\r\n");
    auto* box = Find<SendBox>(*form, "Edit_Data");
    box->setText(QString::fromUtf8("ok"));
    QApplication::processEvents();
    box->setText(QString::fromUtf8("ok\xF0\x9F\x98\x80"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->text() == "ok"; }));
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_NE(fake.dialogs.messages[0].find("U+1F600"), std::string::npos);
    // A prepared row too.
    QLineEdit* row = form->multiStrings().rowData(5);
    row->setText(QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->text().isEmpty(); }));
    EXPECT_EQ(fake.dialogs.messages.size(), 2u);
}

TEST_F(Extra, UnknownLinesAreKeptAndBadValuesSaid) {
    startWith("# written by a bench script\r\nStation=7\r\nEncoding=latin1\r\nVerify=Y\r\n");
    EXPECT_TRUE(Find<QAction>(*form, "EncodingGbk")->isChecked());
    EXPECT_NE(shown().indexOf("Encoding=latin1"), -1);
    EXPECT_TRUE(Find<QCheckBox>(*form, "VerifyAfterWrite")->isChecked());
    Find<QCheckBox>(*form, "VerifyAfterWrite")->setChecked(false);
    Find<QAction>(*form, "EncodingUtf8")->trigger();
    EXPECT_EQ(ReadAll(extraPath()), "# written by a bench script\r\nStation=7\r\nEncoding=UTF-8\r\nVerify=N\r\n");
}

TEST_F(Extra, RulesAnswerThroughTheSendPath) {
    startWith("RulesOn=Y\r\n"
              "Rule1=Y,every,0,A,login:,A,root\\r\\n\r\n"
              "Rule2=Y,once,0,H,06 15,H,7E 01\r\n"
              "Rule3=Y,sometimes,0,A,x,A,y\r\n"        // skipped, said
              "Rule4=N,every,0,A,READY,A,never\r\n");  // off
    EXPECT_NE(shown().indexOf("Rule3"), -1) << shown().toStdString();
    EXPECT_TRUE(Find<QCheckBox>(*form, "RulesOn")->isChecked());
    openPort();
    const int sentBefore = form->sender().sentCount();
    // Split over chunks; the answer goes out once the pattern is whole.
    fake.serial.arrive("Debian\r\nlog");
    fake.serial.arrive("in:");
    ASSERT_TRUE(waitWritten("root\r\n"));
    EXPECT_EQ(form->sender().sentCount() - sentBefore, 6) << "counted as any send";
    EXPECT_NE(shown().indexOf(QString::fromUtf8("[应答规则1]")), -1);
    // A hex pattern, once only.
    fake.serial.written.clear();
    fake.serial.arrive(std::string("\x06\x15\x06\x15", 4));
    ASSERT_TRUE(waitWritten("\x7E\x01"));
    fake.serial.arrive(std::string("\x06\x15", 2));
    fake.serial.arrive("READY");
    fake.serial.arrive("login:");  // a later byte to show that nothing else is pending
    ASSERT_TRUE(waitWritten("root"));
    EXPECT_EQ(fake.serial.written, std::string("\x7E\x01root\r\n", 8));

    // An answer due after the user closed the port is dropped: the port
    // stays closed.
    fake.serial.written.clear();
    fake.serial.arrive("login:");  // the answer waits for the next turn of the event loop
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_FALSE(fake.serial.connected());
    QApplication::processEvents();
    EXPECT_FALSE(fake.serial.connected());
    EXPECT_EQ(fake.serial.written, "");
    openPort();

    // Off: nothing is answered.
    Find<QCheckBox>(*form, "RulesOn")->setChecked(false);
    EXPECT_NE(ReadAll(extraPath()).find("RulesOn=N\r\n"), std::string::npos);
    fake.serial.written.clear();
    fake.serial.arrive("login:");
    QApplication::processEvents();
    QTest::qWait(0);
    EXPECT_EQ(fake.serial.written, "");
}

// Two rules that answer each other through a loop-back stop themselves.
TEST_F(Extra, RulesThatLoopArePaused) {
    startWith("RulesOn=Y\r\nRule1=Y,every,0,A,ping,A,pong\r\nRule2=Y,every,0,A,pong,A,ping\r\n");
    openPort();
    fake.serial.onWrite = [&] {
        // The far end answers what it gets, a little changed so that it is no echo.
        const std::string last = fake.serial.written.substr(fake.serial.written.size() - 4);
        QTimer::singleShot(0, [this, last] { fake.serial.arrive("> " + last); });
    };
    fake.serial.arrive("ping");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().contains(QString::fromUtf8("已暂停")); }, 10000)) << shown().toStdString();
    fake.serial.onWrite = nullptr;
    const size_t sent = fake.serial.written.size();
    EXPECT_LE(sent, static_cast<size_t>(4 * 2 * (AnswerMatcher::kMaxPerSecond + 1)));
}

TEST_F(Extra, ARulesResponseGoesAsWrittenWithoutTheSendBoxsOptions) {
    // CR LF and a check code chosen for the send box do not touch an answer.
    startWith("RulesOn=Y\r\nRule1=Y,every,0,A,login:,A,root\\r\r\nRule2=Y,every,0,A,Password:,H,01 03\r\n");
    Find<QCheckBox>(*form, "NewLine_CB")->setChecked(true);
    Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(1);  // a CRC
    openPort();
    const struct {
        const char* prompt;
        std::string sent;
    } cases[] = {{"login:", "root\r"}, {"Password:", "\x01\x03"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        fake.serial.written.clear();
        fake.serial.arrive(c.prompt);
        ASSERT_TRUE(waitWritten(c.sent));
        QTest::qWait(0);
        EXPECT_EQ(fake.serial.written, c.sent);
    }
}

TEST_F(Extra, TheEditorSaysWhenTheRulesActAndNamesItsColumns) {
    const struct {
        bool english, on;
        const char* state;
        const char* kinds[2];
    } cases[] = {
        {false, false, "规则只在“自动应答”打开时起作用; 现在它是关闭的.", {"匹配类型", "应答类型"}},
        {false, true, "“自动应答”已打开: 规则正在起作用.", {"匹配类型", "应答类型"}},
        {true, false, "The rules act only while \"Auto answer\" is on; it is off now.", {"Match kind", "Answer kind"}},
    };
    startWith("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Find<QCheckBox>(*form, "CheckBox18")->setChecked(c.english);
        Find<QCheckBox>(*form, "RulesOn")->setChecked(c.on);
        Find<QAction>(*form, "AnswerRules")->trigger();
        auto* dialog = form->findChild<QDialog*>("AnswerRulesDialog");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(Find<QLabel>(*dialog, "RulesState")->text(), QString::fromUtf8(c.state));
        auto* table = Find<QTableWidget>(*dialog, "RulesTable");
        EXPECT_EQ(table->horizontalHeaderItem(3)->text(), QString::fromUtf8(c.kinds[0]));
        EXPECT_EQ(table->horizontalHeaderItem(5)->text(), QString::fromUtf8(c.kinds[1]));
        dialog->reject();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->findChildren<QDialog*>("AnswerRulesDialog").empty(); }));
    }
}

TEST_F(Extra, TheEditorStoresItsRules) {
    startWith("");
    Find<QAction>(*form, "AnswerRules")->trigger();
    auto* dialog = form->findChild<QDialog*>("AnswerRulesDialog");
    ASSERT_TRUE(dialog);
    Find<QPushButton>(*dialog, "RuleAdd")->click();
    auto* table = Find<QTableWidget>(*dialog, "RulesTable");
    static_cast<QLineEdit*>(table->cellWidget(0, 4))->setText("READY,");
    static_cast<QLineEdit*>(table->cellWidget(0, 6))->setText("GO\\r\\n");
    static_cast<QComboBox*>(table->cellWidget(0, 1))->setCurrentIndex(1);  // once
    Find<QPushButton>(*dialog, "RuleAdd")->click();
    static_cast<QComboBox*>(table->cellWidget(1, 3))->setCurrentIndex(1);  // HEX
    static_cast<QLineEdit*>(table->cellWidget(1, 4))->setText("0G");
    static_cast<QLineEdit*>(table->cellWidget(1, 6))->setText("x");
    Find<QPushButton>(*dialog, "RulesOk")->click();
    EXPECT_TRUE(dialog->isVisible()) << "a rule that is not HEX keeps the editor open";
    EXPECT_EQ(Find<QLabel>(*dialog, "RulesError")->text(), QString::fromUtf8("规则2: 应为HEX字节")) << "in one language";
    static_cast<QLineEdit*>(table->cellWidget(1, 4))->setText("0A");
    Find<QPushButton>(*dialog, "RulesOk")->click();
    EXPECT_EQ(ReadAll(extraPath()), "Rule1=Y,once,0,A,READY\\x2C,A,GO\\r\\n\r\nRule2=Y,every,0,H,0A,A,x\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->findChildren<QDialog*>("AnswerRulesDialog").empty(); }));
}

// A rule the program skipped at start (a typo in the file) stays in the
// file as it was written when the editor stores the others.
TEST_F(Extra, ARuleSkippedAtStartIsKeptWhenTheEditorStores) {
    startWith("Rule1=Y,every,0,A,login:,A,root\r\nRule2=Y,sometimes,0,A,x,A,y\r\n");
    Find<QAction>(*form, "AnswerRules")->trigger();
    auto* dialog = form->findChild<QDialog*>("AnswerRulesDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Find<QTableWidget>(*dialog, "RulesTable")->rowCount(), 1);
    Find<QPushButton>(*dialog, "RuleAdd")->click();
    auto* table = Find<QTableWidget>(*dialog, "RulesTable");
    static_cast<QLineEdit*>(table->cellWidget(1, 4))->setText("READY");
    static_cast<QLineEdit*>(table->cellWidget(1, 6))->setText("GO");
    Find<QPushButton>(*dialog, "RulesOk")->click();
    const std::string file = ReadAll(extraPath());
    EXPECT_NE(file.find("=Y,every,0,A,login:,A,root\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("=Y,every,0,A,READY,A,GO\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("=Y,sometimes,0,A,x,A,y\r\n"), std::string::npos) << "kept as written: " << file;
}

// A file the program could not read at start is never replaced by what
// little it knows; the change is refused with a box.
TEST_F(Extra, AFileThatCouldNotBeReadIsNeverReplaced) {
    {
        QFile f(QString::fromStdString(extraPath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RulesOn=Y\r\nRule1=Y,every,0,A,login:,A,root\r\n");
        ASSERT_TRUE(f.resize(static_cast<qint64>(ExtraFile::kMaxBytes) + 1));  // sparse: quick to make
    }
    startWith("");
    EXPECT_FALSE(Find<QCheckBox>(*form, "RulesOn")->isChecked()) << "too large: not read";
    fake.dialogs.messages.clear();
    Find<QAction>(*form, "EncodingUtf8")->trigger();
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_NE(fake.dialogs.messages[0].find(G("附加设置未能保存")), std::string::npos);
    EXPECT_EQ(QFileInfo(QString::fromStdString(extraPath())).size(), static_cast<qint64>(ExtraFile::kMaxBytes) + 1);
    EXPECT_EQ(ReadAll(extraPath()).substr(0, 11), "RulesOn=Y\r\n");
}

// The script socket's menu entry is kept as Socket=Y|N: on, the next start
// listens again at the default path; off, it does not.
TEST_F(Extra, TheScriptSocketsChoiceIsKeptAndTheNextStartListens) {
    QTemporaryDir runtime;
    fake.system.env["XDG_RUNTIME_DIR"] = runtime.path().toStdString();
    const std::string path = runtime.path().toStdString() + "/velto/velto.sock";
    startWith("");
    EXPECT_FALSE(form->scriptSocket().running()) << "off until switched on";
    Find<QAction>(*form, "ScriptSocket")->trigger();
    ASSERT_TRUE(form->scriptSocket().running()) << (fake.dialogs.messages.empty() ? "" : fake.dialogs.messages[0]);
    EXPECT_EQ(form->scriptSocket().path(), path);
    EXPECT_EQ(ReadAll(extraPath()), "Socket=Y\r\n");

    restart();
    EXPECT_TRUE(form->scriptSocket().running()) << "the stale socket of the closed window is replaced";
    EXPECT_TRUE(Find<QAction>(*form, "ScriptSocket")->isChecked());
    Find<QAction>(*form, "ScriptSocket")->trigger();
    EXPECT_FALSE(form->scriptSocket().running());
    EXPECT_EQ(ReadAll(extraPath()), "Socket=N\r\n");
    restart();
    EXPECT_FALSE(form->scriptSocket().running());

    // A start that the path refuses says so and keeps the choice for when
    // the path is free again.
    form.reset();
    WriteAll(extraPath(), "Socket=Y\r\n");
    std::ofstream(path) << "not a socket";
    create();
    EXPECT_FALSE(form->scriptSocket().running());
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_NE(fake.dialogs.messages[0].find(path), std::string::npos);
    EXPECT_EQ(ReadAll(extraPath()), "Socket=Y\r\n");
}
