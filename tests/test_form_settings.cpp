// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: its exact bytes, the round trip of every stored
// setting, the reader's rules and its survival of any bytes, the import,
// and the language switch.
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <map>
#include "base/errorbox.h"

#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "settings/inifile.h"
#include <QScreen>

#include "base/safefile.h"
#include "tests/formfixture.h"
#include "wave/form2.h"
#include "tests/support/unprivileged.h"
#include "tests/support/find.h"

namespace {

// Returns the whole file, or an empty string when it cannot be opened. Callers that need content
// therefore assert it is non-empty.
std::string ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return std::string();
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Replaces the file's contents. A failed ASSERT only leaves this helper, and the calling test
// carries on.
void WriteAll(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Splits on CRLF only and always keeps the piece after the last break. So "a\r\nb" gives {"a","b"}
// and "a\r\n" gives {"a",""}, while a lone LF stays inside its line. A file without a final break
// therefore ends on its last real line.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at = s.find("\r\n"); at != std::string::npos; start = at + 2, at = s.find("\r\n", start))
        out.push_back(s.substr(start, at - start));
    out.push_back(s.substr(start));
    return out;
}

// The window is not built in SetUp, so each test can lay down a settings file first and then call
// create() or startWith().
struct Settings : FormFixture {
    bool createInSetUp() const override { return false; }
    bool withStartUpStep() const override { return false; }
    // The settings file sits in the fake system's folder, and the tests read and write it there
    // directly.
    std::string path() const { return fake.system.folder + "/velto51.ini"; }
    void startWith(const std::string& file) {
        WriteAll(path(), file);
        create();
    }
};

// The written file is compared line by line, so a failure shows the line number, and then as a
// whole.
TEST_F(Settings, AFreshStartWritesTheDefaultFile) {
    create();
    Find<QPushButton>(*form, "saveconfig")->click();
    const std::string written = ReadAll(path());
    const std::string golden = ReadAll(VELTO_FIXTURES "/velto51-defaults.ini");
    ASSERT_FALSE(golden.empty());
    // The fixture itself, as laid out by hand: 378 lines, GBK header, no final line break.
    const std::vector<std::string> want = Lines(golden);
    ASSERT_EQ(want.size(), 378u);
    // The header is compared as raw bytes, not through G.
    EXPECT_EQ(want[0], "\x3B\xC9\xBE\xB3\xFD\xB1\xBE\xCE\xC4\xBC\xFE\xBF\xC9\xD2\xD4\xBB\xD6\xB8\xB4\xC4\xAC\xC8\xCF"
                       "\xD6\xB5\xA1\xA3");  // ";删除本文件可以恢复默认值。"
    // N101 carries row 0's order, caption and delay, as the reader cases below show.
    EXPECT_EQ(want[8], G("N101=1,十六进制数据串1,1000"));
    EXPECT_EQ(want.back(), ";end");
    const std::vector<std::string> got = Lines(written);
    EXPECT_EQ(got.size(), want.size());
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    // Byte equality also catches differences that Lines splits away, such as a final line break.
    EXPECT_TRUE(written == golden);
}

// Every stored setting is set away from its default, saved, restored by a restart and read back.
TEST_F(Settings, EveryStoredSettingComesBack) {
    create();
    TForm1& f = *form;
    f.multiStrings().rowHex(4)->setChecked(true);
    // Commas and a CRLF in data and comments must survive the comma-separated record.
    f.multiStrings().rowData(4)->setText(QString::fromUtf8("a,b\r\nc 中文"));
    f.multiStrings().rowData(4)->setToolTip(QString::fromUtf8("注释,带逗号"));
    f.multiStrings().rowSend(4)->setText(QString::fromUtf8("注释,带逗号"));
    f.multiStrings().rowOrder(4)->setText("7");
    f.multiStrings().rowTime(4)->setText("250");
    f.multiStrings().rowData(98)->setText("last");
    Find<QAction>(f, "sendfile_50")->trigger();
    Find<QLineEdit>(f, "Edit2")->setText("/tmp/a file.hex");
    // Text typed before hex mode is switched on is kept as the text-mode text and stored apart
    // from the hex text set next.
    Find<SendBox>(f, "Edit_Data")->setText(QString::fromUtf8("text, with\ncomma"));
    Find<QCheckBox>(f, "CheckBox4")->setChecked(true);  // the text above is kept for text mode
    Find<SendBox>(f, "Edit_Data")->setText("01 02");
    Find<QLineEdit>(f, "Edit1")->setText("250");
    Find<QLineEdit>(f, "Edit35")->setText("3");
    Find<QCheckBox>(f, "CheckBox5")->setChecked(true);
    Find<QComboBox>(f, "verifyBox")->setCurrentIndex(6);
    Find<QCheckBox>(f, "CheckBox1")->setChecked(false);
    Find<QCheckBox>(f, "CheckBox2")->setChecked(false);
    Find<QAction>(f, "Open_immediately")->setChecked(true);
    Find<QCheckBox>(f, "timeoutCRLF")->setChecked(false);
    Find<QLineEdit>(f, "timeoutText")->setText("55");
    Find<ReceiveView>(f, "Memo")->setBackgroundColor(QColor(1, 2, 3));
    Find<QAction>(f, "N2M")->trigger();
    Find<QLineEdit>(f, "remoteIP")->setText("10.0.0.9");
    Find<QLineEdit>(f, "remotePort")->setText("8081");
    Find<QLineEdit>(f, "localPort")->setText("9000");
    Find<QAction>(f, "term_enter_send")->setChecked(true);
    Find<QAction>(f, "term_key_send")->setChecked(false);
    Find<QAction>(f, "term_showtype")->setChecked(true);
    Find<QLineEdit>(f, "verify_Num_edit")->setText("3");
    f.serialPanel().Label23Click();
    Find<QAction>(f, "UDP1")->trigger();
    f.resize(860, 580);
    f.move(120, 90);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    Find<ReceiveView>(f, "Memo")->setFont(font);
    Find<ReceiveView>(f, "Memo")->setTextColor(QColor(200, 0, 10));
    // CheckBox18 switches to English, so after the restart IsEnglish is set and the captions are
    // English.
    Find<QCheckBox>(f, "CheckBox18")->setChecked(true);
    Find<QPushButton>(f, "saveconfig")->click();
    // The first message is streamed only on failure, when the list is not empty.
    ASSERT_TRUE(fake.dialogs.messages.empty()) << fake.dialogs.messages[0];

    // The window is rebuilt from the file just saved.
    restart();
    TForm1& g = *form;
    EXPECT_TRUE(g.multiStrings().rowHex(4)->isChecked());
    EXPECT_EQ(g.multiStrings().rowData(4)->text(), QString::fromUtf8("a,b\r\nc 中文"));
    EXPECT_EQ(g.multiStrings().rowData(4)->toolTip(), QString::fromUtf8("注释,带逗号"));
    EXPECT_EQ(g.multiStrings().rowSend(4)->text(), QString::fromUtf8("注释,带逗号"));
    EXPECT_EQ(g.multiStrings().rowOrder(4)->text(), "7");
    EXPECT_EQ(g.multiStrings().rowTime(4)->text(), "250");
    EXPECT_EQ(g.multiStrings().rowData(98)->text(), "last");
    EXPECT_TRUE(Find<QAction>(g, "sendfile_50")->isChecked());
    EXPECT_FALSE(Find<QAction>(g, "sendfile_1")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(g, "Edit2")->text(), "/tmp/a file.hex");
    EXPECT_TRUE(Find<QCheckBox>(g, "CheckBox4")->isChecked());
    EXPECT_EQ(Find<SendBox>(g, "Edit_Data")->toPlainText(), "01 02");
    // The text-mode text comes back with CRLF where LF was typed.
    EXPECT_EQ(form->sendPanel().modeText(false), "text, with\r\ncomma");
    EXPECT_EQ(Find<QLineEdit>(g, "Edit1")->text(), "250");
    EXPECT_EQ(Find<QLineEdit>(g, "Edit35")->text(), "3");
    EXPECT_TRUE(Find<QCheckBox>(g, "CheckBox5")->isChecked());
    EXPECT_EQ(Find<QComboBox>(g, "verifyBox")->currentIndex(), 6);
    EXPECT_FALSE(Find<QCheckBox>(g, "CheckBox1")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(g, "CheckBox2")->isChecked());
    EXPECT_TRUE(Find<QAction>(g, "Open_immediately")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(g, "timeoutCRLF")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(g, "timeoutText")->text(), "55");
    EXPECT_EQ(Find<ReceiveView>(g, "Memo")->backgroundColor(), QColor(1, 2, 3));
    // N2M stands for a limit of 2000000.
    EXPECT_EQ(form->receiveLog().displayLimit(), 2000000u);
    EXPECT_TRUE(Find<QAction>(g, "N2M")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(g, "remoteIP")->text(), "10.0.0.9");
    EXPECT_EQ(Find<QLineEdit>(g, "remotePort")->text(), "8081");
    EXPECT_EQ(Find<QLineEdit>(g, "localPort")->text(), "9000");
    EXPECT_TRUE(Find<QAction>(g, "term_enter_send")->isChecked());
    EXPECT_FALSE(Find<QAction>(g, "term_key_send")->isChecked());
    EXPECT_TRUE(Find<QAction>(g, "term_showtype")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(g, "verify_Num_edit")->text(), "3");
    EXPECT_EQ(form->links().mode(), Links::Udp);
    EXPECT_TRUE(Find<QAction>(g, "UDP1")->isChecked());
    EXPECT_EQ(g.size(), QSize(860, 580));
    EXPECT_EQ(g.pos(), QPoint(120, 90));
    EXPECT_EQ(Find<ReceiveView>(g, "Memo")->font().family(), "DejaVu Sans");
    EXPECT_EQ(Find<ReceiveView>(g, "Memo")->font().pointSize(), 14);
    EXPECT_EQ(Find<ReceiveView>(g, "Memo")->textColor(), QColor(200, 0, 10));
    EXPECT_TRUE(Find<QCheckBox>(g, "CheckBox18")->isChecked());
    EXPECT_TRUE(IsEnglish);
    EXPECT_EQ(Find<QPushButton>(g, "Button4")->text(), "SendFile");
}

// 12345 is not a listed rate, so it is saved and restored as a custom rate: index 0 with the field
// showing the value.
TEST_F(Settings, SerialPortAndCustomRateComeBack) {
    create();
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM3");
    Find<QPushButton>(*form, "Button_Open")->click();
    fake.dialogs.inputAnswers.push_back({true, "12345"});
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(0);
    form->serialPanel().ComComboBox2Change();
    ASSERT_EQ(fake.serial.customBaud(), 12345);
    Find<QPushButton>(*form, "saveconfig")->click();
    restart();
    EXPECT_EQ(fake.serial.portName(), "COM3");
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentIndex(), 0);
    EXPECT_EQ(fake.serial.customBaud(), 12345);
    EXPECT_EQ(Find<QLineEdit>(*form, "CustomBaudInput")->text(), "12345");
}

// A port and rate given on the command line are that run's: the stored ones
// are saved back, unless the user picks another port or rate meanwhile.
TEST_F(Settings, TheCommandLinesPortAndRateAreNotSavedAsTheUsers) {
    // Each case gives the user action taken between the command-line open and the save, and the
    // port and rate the file must then hold.
    const struct Case {
        const char* name;
        std::function<void(TForm1&)> user;
        const char* port;
        const char* rate;
    } cases[] = {
        {"nothing picked", [](TForm1&) {}, "COM3", "57600"},
        {"another rate picked",
         [](TForm1& f) {
             Find<QComboBox>(f, "ComComboBox2")->setCurrentIndex(Find<QComboBox>(f, "ComComboBox2")->findText("19200"));
             f.serialPanel().ComComboBox2Change();
         },
         "COM3", "19200"},
        {"another port picked",
         [](TForm1& f) {
             Find<QComboBox>(f, "ComComboBox1")->setCurrentText("COM5");
             f.serialPanel().ComComboBox1Change();
         },
         "COM5", "57600"},
    };
    // COM5 is added to the port list, the registered ports and the probe results, so it can be
    // picked.
    fake.serial.ports.push_back("COM5");
    fake.ports.registered.push_back("COM5");
    fake.ports.present["COM5"] = ProbeResult::Opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGlobals();
        fake.serial.close();
        // The stored port and rate are COM3 and 57600; the command line then opens COM1 at 4800.
        WriteAll(path(), "N1080=,COM3\r\nN1081=,57600\r\n");
        create();
        ASSERT_EQ(fake.serial.portName(), "COM3");
        form->serialPanel().openFromCommandLine("COM1", 4800);
        ASSERT_TRUE(fake.serial.connected());
        ASSERT_EQ(fake.serial.portName(), "COM1");
        c.user(*form);
        Find<QPushButton>(*form, "saveconfig")->click();
        const std::string file = ReadAll(path());
        // The search includes the CRLF, so "57600" cannot match inside a longer value.
        EXPECT_NE(file.find(std::string("N1080=,") + c.port + "\r\n"), std::string::npos);
        EXPECT_NE(file.find(std::string("N1081=,") + c.rate + "\r\n"), std::string::npos);
        // The window is dropped and the file removed, so the next case starts again from the
        // two-record file.
        form.reset();
        ::unlink(path().c_str());
    }
}

// What nobody edited is saved back byte for byte, bytes that are no GBK
// and values beyond a line edit's usual 32767 characters included.
TEST_F(Settings, UneditedValuesAreSavedBackByteForByte) {
    // 40000 is more than QLineEdit's default maxLength of 32767.
    const std::string longRow(40000, 'r'), longBox(40000, 'b');
    const std::vector<std::string> records = {
        "N1=A,\xFF\xFE",                 // no GBK at all
        "N2=A,a\x81\x20x",               // a lead byte without its trail
        "N3=A," + longRow,
        "N101=1,\x81\x20note,1000",
        "N1052=,/tmp/\xFF.bin",
        "N1053=," + longBox,
        "N1074=,\xFE",
        "N1088=,Font\xFF",
    };
    std::string file;
    for (const std::string& r : records) file += r + "\r\n";
    startWith(file);
    // rowData(2) holds N3, and its full length shows the usual limit was lifted.
    EXPECT_EQ(form->multiStrings().rowData(2)->text().size(), 40000);
    Find<QPushButton>(*form, "saveconfig")->click();
    const std::string saved = ReadAll(path());
    // Each record must reappear unchanged with its line break. Only the first 20 characters are
    // printed on failure.
    for (const std::string& r : records) EXPECT_NE(saved.find(r + "\r\n"), std::string::npos) << r.substr(0, 20);
    // An edited value is saved as it now reads.
    form->multiStrings().rowData(0)->setText(QStringLiteral("new"));
    form->sendPanel().setSendBoxText("typed");
    Find<QPushButton>(*form, "saveconfig")->click();
    const std::string again = ReadAll(path());
    EXPECT_NE(again.find("N1=A,new\r\n"), std::string::npos);
    EXPECT_NE(again.find("N1053=,typed\r\n"), std::string::npos);
    // N2 was not edited, so it keeps its bytes although its neighbors were rewritten.
    EXPECT_NE(again.find("N2=A,a\x81\x20x\r\n"), std::string::npos);
    restart();
    // After a restart the long row is read back from the file saved above.
    EXPECT_EQ(form->multiStrings().rowData(2)->text().size(), 40000) << "a long row survives the round trip";
}

// Each case starts a window from a small file and checks only the controls it names. Any message
// box fails the case.
TEST_F(Settings, TheReaderAppliesRecordsByTheirRules) {
    const struct Case {
        const char* name;
        std::string file;
        std::function<void(TForm1&)> check;
    } cases[] = {
        {"HEX row", "N5=H,01 02\n",
         [](TForm1& f) {
             // The flag "H" ticks the hex box of N5, which is row index 4.
             EXPECT_TRUE(f.multiStrings().rowHex(4)->isChecked());
             EXPECT_EQ(f.multiStrings().rowData(4)->text(), "01 02");
         }},
        {"lower-case h", "N5=h,01 02\n", [](TForm1& f) { EXPECT_FALSE(f.multiStrings().rowHex(4)->isChecked()); }},
        {"escaped row", std::string("N6=A,a\x02" "b\x03\x04" "c\r\n"),
         [](TForm1& f) { EXPECT_EQ(f.multiStrings().rowData(5)->text(), "a,b\r\nc"); }},
        {"empty comment keeps the comment", "N101=5,,300\r\n",
         [](TForm1& f) {
             // An empty comment field keeps the default caption, while the order and delay still
             // come from the record.
             EXPECT_EQ(f.multiStrings().rowSend(0)->text(), QString::fromUtf8("十六进制数据串1"));
             EXPECT_EQ(f.multiStrings().rowOrder(0)->text(), "5");
             EXPECT_EQ(f.multiStrings().rowTime(0)->text(), "300");
         }},
        {"bad order and delay", "N102=x,c,y\r\n",
         [](TForm1& f) {
             // Values that are not numbers fall back to 0 for the order and 1000 for the delay.
             EXPECT_EQ(f.multiStrings().rowOrder(1)->text(), "0");
             EXPECT_EQ(f.multiStrings().rowTime(1)->text(), "1000");
         }},
        {"y is not Y", "N1057=,Y\r\nN1057=,y\r\n", [](TForm1& f) { EXPECT_FALSE(Find<QCheckBox>(f, "NewLine_CB")->isChecked()); }},
        // A width the rules allow still meets the window's minimum size.
        {"width clamps", "N1082=,100\r\nN1083=,abc\r\n",
         [](TForm1& f) {
             // A width of 100 rises to 400 or to the window's minimum, whichever is larger. The
             // unparsable height gives 600.
             EXPECT_EQ(f.width(), std::max(400, f.minimumWidth()));
             EXPECT_EQ(f.height(), 600);
         }},
        {"a width above the minimum", "N1082=,1234\r\n", [](TForm1& f) { EXPECT_EQ(f.width(), 1234); }},
        {"wider than the screen", "N1082=,99999\r\nN1084=,99999\r\n",
         [](TForm1& f) {
             // A width beyond the screen falls back to 600 or the minimum, and an x of 99999 falls
             // back to 50.
             EXPECT_EQ(f.width(), std::max(600, f.minimumWidth()));
             EXPECT_EQ(f.x(), 50);
         }},
        // The first placement fits the screen (1920 x 1080 here).
        {"a place near the screen's edge", "N1082=,792\r\nN1083=,600\r\nN1084=,1800\r\nN1085=,1000\r\n",
         [](TForm1& f) {
             // The stored place 1800,1000 with a size of 792 by 600 would run past a 1920 by 1080
             // screen. The window is moved so its whole frame fits, and it keeps its size.
             const QRect screen = f.screen()->availableGeometry();
             EXPECT_TRUE(screen.contains(f.frameGeometry())) << f.frameGeometry().x() << "," << f.frameGeometry().y();
             EXPECT_EQ(f.width(), 792);
             EXPECT_EQ(f.height(), 600);
         }},
        {"unusual display limit", "N1067=,750000\r\n",
         [](TForm1& f) {
             // A limit with no menu entry is kept as read, while the menu check goes to N500K.
             EXPECT_TRUE(Find<QAction>(f, "N500K")->isChecked());
             EXPECT_FALSE(Find<QAction>(f, "N1M")->isChecked());
             EXPECT_EQ(f.receiveLog().displayLimit(), 750000u);
         }},
        {"display limit of nothing", "N1067=,abc\r\n",
         [](TForm1& f) {
             // An unreadable limit gives 200000 and still checks N500K.
             EXPECT_TRUE(Find<QAction>(f, "N500K")->isChecked());
             EXPECT_EQ(f.receiveLog().displayLimit(), 200000u);
         }},
        {"rate from the table", "N1081=,9600\r\n",
         [](TForm1& f) { EXPECT_EQ(Find<QComboBox>(f, "ComComboBox2")->currentIndex(), 7); }},
        {"custom rate", "N1081=,12345\r\n",
         [](TForm1& f) {
             // 12345 is not a listed rate, so the list sits on Custom and the field shows the
             // value.
             EXPECT_EQ(Find<QComboBox>(f, "ComComboBox2")->currentIndex(), 0);
             EXPECT_EQ(f.serialPanel().baudSetting(), "12345");
             EXPECT_FALSE(Find<QLineEdit>(f, "CustomBaudInput")->isHidden());
         }},
        {"rate 0", "N1081=,0\r\n", [](TForm1& f) { EXPECT_EQ(Find<QComboBox>(f, "ComComboBox2")->currentIndex(), 13); }},
        {"TCP server", "N1080=,2\r\n",
         [](TForm1& f) {
             // A port value of 2 selects the TCP server link, and only its menu entry is checked.
             EXPECT_EQ(f.links().mode(), Links::TcpServer);
             EXPECT_TRUE(Find<QAction>(f, "TCPServer1")->isChecked());
             EXPECT_FALSE(Find<QAction>(f, "TCPClient1")->isChecked());
             EXPECT_FALSE(Find<QAction>(f, "UDP1")->isChecked());
         }},
        {"last line without LF", "N1056=,333\r\nN1065=,44",
         [](TForm1& f) {
             // N1056 is applied. N1065 is the final record and has no line end, so it is not
             // applied and timeoutText keeps 20.
             EXPECT_EQ(Find<QLineEdit>(f, "Edit1")->text(), "333");
             EXPECT_EQ(Find<QLineEdit>(f, "timeoutText")->text(), "20");
         }},
        {"blanks before the N", "  N1056=,333\r\n", [](TForm1& f) { EXPECT_EQ(Find<QLineEdit>(f, "Edit1")->text(), "1000"); }},
        {"a key twice", "N1056=,1\r\nN1056=,2\r\n", [](TForm1& f) { EXPECT_EQ(Find<QLineEdit>(f, "Edit1")->text(), "2"); }},
        {"comma in a path", "N1052=,/tmp/a,b.bin\r\n", [](TForm1& f) { EXPECT_EQ(Find<QLineEdit>(f, "Edit2")->text(), "/tmp/a"); }},
        {"send texts before the mode", "N1053=,t\x02x\r\nN1054=,AA\r\nN1055=,H\r\n",
         [](TForm1& f) {
             // N1053 holds the text-mode text and N1054 the hex text. N1055 of H picks hex mode
             // after both are read, so the box shows AA and the text mode keeps "t,x".
             EXPECT_TRUE(Find<QCheckBox>(f, "CheckBox4")->isChecked());
             EXPECT_EQ(Find<SendBox>(f, "Edit_Data")->toPlainText(), "AA");
             EXPECT_EQ(f.sendPanel().modeText(false), "t,x");
         }},
        {"a sendfile value of none", "N1051=,7\r\n",
         [](TForm1& f) {
             // 7 matches no delay entry, so no entry is checked.
             for (QAction* a : {Find<QAction>(f, "sendfile_0"), Find<QAction>(f, "sendfile_1"), Find<QAction>(f, "sendfile_10"), Find<QAction>(f, "sendfile_50"), Find<QAction>(f, "sendfile_100")})
                 EXPECT_FALSE(a->isChecked());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Globals are reset per case, since the file can set global state such as the language.
        ResetGlobals();
        startWith(c.file);
        c.check(*form);
        EXPECT_TRUE(fake.dialogs.messages.empty()) << fake.dialogs.messages[0];
        form.reset();
    }
}

// A file delay that matches no entry stays unmatched through a save and a restart.
TEST_F(Settings, NoneOfTheFileDelaysRoundTrips) {
    startWith("N1051=,7\r\n");
    Find<QPushButton>(*form, "saveconfig")->click();
    restart();
    for (QAction* a : {Find<QAction>(*form, "sendfile_0"), Find<QAction>(*form, "sendfile_1"), Find<QAction>(*form, "sendfile_10"), Find<QAction>(*form, "sendfile_50"), Find<QAction>(*form, "sendfile_100")})
        EXPECT_FALSE(a->isChecked());
}

TEST_F(Settings, ARefusedCustomRateFallsBackTo115200) {
    // The port is opened before create because only an open port refuses. At start-up the refused
    // 777 raises the message, the list falls back to index 13 and the field is hidden.
    WriteAll(path(), "N1080=,COM3\r\nN1081=,777\r\n");
    fake.serial.refusedRates.insert(777);
    fake.serial.setPortName("COM3");
    fake.serial.open();  // refusals come from an open port
    create();
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages[0], "This Port does not support the baudrate,Please try 115200BPS!");
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox2")->currentIndex(), 13);
    EXPECT_TRUE(Find<QLineEdit>(*form, "CustomBaudInput")->isHidden());
}

TEST_F(Settings, TheReaderSurvivesAnyBytes) {
    // The fixed seed gives every run the same bytes.
    QRandomGenerator rng(5);
    std::string random(200000, '\0');
    for (char& c : random) c = static_cast<char>(rng.generate());
    std::string records;
    // The 40000 iterations alternate the language record between English and x and repeat three
    // other records each time. The resulting block is reused to build the 10 MB case.
    for (int i = 0; i < 40000; ++i)
        records += "N1100=," + std::string(i % 2 ? "English" : "x") + "\nN1059=,Y\nN1057=,Y\nN1087=,90\n";
    // 3 << 20 gives 3145728 sevens in one value.
    std::string longValue = "N1056=," + std::string(3 << 20, '7') + "\r\n";
    const struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"random bytes", random},
        {"random lines of N", [&] {
             std::string s;
             // Each line is N, a key number from 0 to 1199 and 12 bytes taken from the random
             // block.
             for (int i = 0; i < 20000; ++i) s += "N" + std::to_string(i % 1200) + random.substr(i % 1000, 12) + "\n";
             return s;
         }()},
        {"truncated file", ReadAll(VELTO_FIXTURES "/velto51-defaults.ini").substr(0, 7001)},
        {"10 MB of repeated records", [&] {
             std::string s;
             while (s.size() < (10u << 20)) s += records;
             return s;
         }()},
        {"NUL bytes", std::string("N1056=,1\0" "2\r\n\0N\0=\0\n", 16)},
        {"keys without =", "N1056\r\nN1065,5\r\nN\r\n=\r\n"},
        {"a value longer than a line", longValue},
        {"a key twice", "N1065=,1\r\nN1065=,2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGlobals();
        // Whatever the bytes, the window must show, and a save must then produce the full 378-line
        // file.
        startWith(c.bytes);
        EXPECT_TRUE(form->isVisible());
        Find<QPushButton>(*form, "saveconfig")->click();  // and a valid file comes out
        EXPECT_EQ(Lines(ReadAll(path())).size(), 378u);
        // Messages raised by the reader are cleared so they do not carry into the next case.
        fake.dialogs.messages.clear();
        form.reset();
    }
}

TEST_F(Settings, ImportAppliesTheFileOnTopAndKeepsItsBytes) {
    create();
    Find<QLineEdit>(*form, "timeoutText")->setText("66");
    // Cancelled: the read error, nothing changes.
    fake.dialogs.openAnswers.push_back(QString());
    // An empty answer stands for Cancel and is reported as a read failure.
    Find<QPushButton>(*form, "BitBtn3")->click();
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages[0], G("文件读取失败!"));
    EXPECT_FALSE(form->iniImported());

    QTemporaryDir other;
    const std::string imported = other.path().toStdString() + "/mine.ini";
    WriteAll(imported, "N1056=,250\r\n");
    fake.dialogs.openAnswers.push_back(QString::fromStdString(imported));
    const QString title = form->windowTitle();
    Find<QPushButton>(*form, "BitBtn3")->click();
    // Still one message: a successful import adds none.
    EXPECT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_TRUE(form->iniImported());
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit1")->text(), "250");
    EXPECT_EQ(Find<QLineEdit>(*form, "timeoutText")->text(), "66") << "settings the file does not name stay";
    EXPECT_EQ(form->windowTitle(), title);
    // Importing reloads settings only, so the timer stays stopped.
    EXPECT_FALSE(Find<QTimer>(*form, "getNEWSTimer")->isActive()) << "reload mode starts nothing";
    // The settings file now holds the imported bytes exactly, not a rewrite of them.
    EXPECT_EQ(ReadAll(path()), "N1056=,250\r\n");
}

// A settings file that is not a regular file, or a link to something that
// is not the user's own file: the window still comes, the save is refused
// with the box and whatever the name points at is left alone.
TEST_F(Settings, ASettingsNameThatIsNoFileIsNeverReadOrWrittenThrough) {
    struct Case {
        const char* name;
        std::function<void(const std::string& ini)> make;
        std::string untouched;  // a path that must keep its bytes ("" for none)
    };
    QTemporaryDir other;
    const std::string elsewhere = other.path().toStdString() + "/precious";
    const Case cases[] = {
        {"a FIFO", [](const std::string& ini) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, ""},
        {"a folder", [](const std::string& ini) { ASSERT_EQ(::mkdir(ini.c_str(), 0700), 0); }, ""},
        {"a link to a device", [](const std::string& ini) { ASSERT_EQ(::symlink("/dev/null", ini.c_str()), 0); }, ""},
        {"another user's link to the user's file",
         [&](const std::string& ini) {
             // The target holds a known value, so any read or write through the link would show.
             WriteAll(elsewhere, "N1056=,250\r\n");
             ASSERT_EQ(::symlink(elsewhere.c_str(), ini.c_str()), 0);
             // Only root can give the link another owner; 65534 is used as the uid and gid of the
             // second user.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::lchown(ini.c_str(), 65534, 65534), 0);
             }
         },
         elsewhere},
    };
    std::string notRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows that need root are noted and skipped here, then reported at the end, so the other
        // rows still run.
        if (c.untouched == elsewhere && ::geteuid() != 0) {  // needs root to make
            notRun += std::string(" [") + c.name + "]";
            continue;
        }
        ResetGlobals();
        ::unlink(path().c_str());
        ::rmdir(path().c_str());
        // The name was cleared above: unlink removes a file, FIFO or link, and rmdir removes a
        // folder left by the previous case.
        c.make(path());
        struct stat before;
        // lstat looks at the name itself, not at what a link points to.
        ASSERT_EQ(::lstat(path().c_str(), &before), 0);
        fake.dialogs.messages.clear();
        create();  // returns: nothing waits for a writer
        // The timer is stopped so it cannot fire during the save.
        Find<QTimer>(*form, "getNEWSTimer")->stop();
        Find<QPushButton>(*form, "saveconfig")->click();
        ASSERT_EQ(fake.dialogs.messages.size(), 1u);
        EXPECT_EQ(fake.dialogs.messages[0], G("配置文件无法建立.请检查velto.ini文件或者所在文件夹是否只读!"));
        struct stat after;
        ASSERT_EQ(::lstat(path().c_str(), &after), 0);
        // The same inode and mode show that the name was not replaced by a new file.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (!c.untouched.empty()) {
            EXPECT_EQ(ReadAll(c.untouched), "N1056=,250\r\n");
        }
        form.reset();
    }
    // Skipped rows are reported only after the other rows have run and passed.
    if (!notRun.empty()) GTEST_SKIP() << "rows that need files of a second user (run as root to make them):" << notRun;
}

// Four names must be refused: a FIFO, a folder, a device, and a file of 16 MiB plus one byte (16
// << 20 is 16777216).
TEST_F(Settings, ImportRefusesWhatIsNotARegularFileOfSettingsSize) {
    create();
    WriteAll(path(), "N1056=,77\r\n");
    QTemporaryDir other;
    const std::string fifo = other.path().toStdString() + "/fifo", big = other.path().toStdString() + "/big.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteAll(big, "N1056=,250\r\n");
    ASSERT_EQ(::truncate(big.c_str(), (16 << 20) + 1), 0);
    for (const std::string& name : {fifo, other.path().toStdString(), std::string("/dev/zero"), big}) {
        SCOPED_TRACE(name);
        fake.dialogs.messages.clear();
        fake.dialogs.openAnswers.push_back(QString::fromStdString(name));
        Find<QPushButton>(*form, "BitBtn3")->click();
        ASSERT_EQ(fake.dialogs.messages.size(), 1u);
        EXPECT_EQ(fake.dialogs.messages[0], G("文件读取失败!"));
        EXPECT_FALSE(form->iniImported());
        // After each refusal the settings file keeps its bytes.
        EXPECT_EQ(ReadAll(path()), "N1056=,77\r\n");
    }
}

// A full disk, played by a file-size limit on this process: every save
// fails with its box and the old settings file keeps its bytes.
TEST_F(Settings, AFullDiskKeepsTheOldFilesAndSaysSo) {
    std::vector<QString> errorBoxes;
    // Error boxes are collected into the vector instead of being shown.
    SetStandardErrorBox([&](const QString& text) { errorBoxes.push_back(text); });
    // The old file is more than 4000 bytes, so even an unchanged rewrite passes the 2048-byte
    // limit set below.
    const std::string old = "N1056=,77\r\n" + std::string(4000, ';') + "\r\n";
    startWith(old);
    // 8000 bytes in the receive log and the window, so saving the window's text also passes the
    // limit.
    form->receiveLog().append(std::string(8000, 'r'), 0, {}, [] { return std::string(); });
    form->receiver().print(std::string(8000, 'w'));
    fake.dialogs.messages.clear();
    rlimit was;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    small.rlim_cur = 2048;
    // From here on, every file this process writes is capped at 2048 bytes.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Find<QPushButton>(*form, "saveconfig")->click();
    Find<QPushButton>(*form, "Button42")->click();  // the window's text, then the raw bytes
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::signal(SIGXFSZ, oldHandler);
    // The limit and the signal handler were restored before any ASSERT below can end the test.
    SetStandardErrorBox(nullptr);
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages[0], G("配置文件无法建立.请检查velto.ini文件或者所在文件夹是否只读!"));
    EXPECT_EQ(ReadAll(path()), old);
    // Only the window-text save reports through the error box; the settings save uses the dialog
    // message.
    ASSERT_EQ(errorBoxes.size(), 1u) << "the window's text could not be saved";
    EXPECT_NE(errorBoxes[0].indexOf("SaveWindows"), -1) << errorBoxes[0].toStdString();
    // Nothing half-written is left in the folder.
    EXPECT_EQ(QDir(QString::fromStdString(fake.system.folder)).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("velto51.ini")});
}

namespace {
// Reports ENOSPC without syncing anything.
int SyncFailsNoSpace(int) {
    errno = ENOSPC;
    return -1;
}
// Closes the descriptor first, so none is left open, and only then reports EDQUOT.
int CloseFailsQuotaAfterClosing(int fd) {
    ::close(fd);
    errno = EDQUOT;
    return -1;
}
}  // namespace

// The same when the disk or a quota says so only at fsync or close.
TEST_F(Settings, AFailureAtFsyncOrCloseKeepsTheOldFileAndSaysSo) {
    const std::string old = "N1056=,77\r\n";
    // The first pair fails at fsync and the second at close.
    for (const ReplaceFinish finish : {ReplaceFinish{&SyncFailsNoSpace, &::close},
                                       ReplaceFinish{&::fsync, &CloseFailsQuotaAfterClosing}}) {
        startWith(old);
        fake.dialogs.messages.clear();
        // The previous pair is put back right after the single save.
        const ReplaceFinish was = SetReplaceFinishForTest(finish);
        Find<QPushButton>(*form, "saveconfig")->click();
        SetReplaceFinishForTest(was);
        ASSERT_EQ(fake.dialogs.messages.size(), 1u);
        EXPECT_EQ(fake.dialogs.messages[0], G("配置文件无法建立.请检查velto.ini文件或者所在文件夹是否只读!"));
        EXPECT_EQ(ReadAll(path()), old);
        EXPECT_EQ(QDir(QString::fromStdString(fake.system.folder)).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("velto51.ini")});
        form.reset();
    }
}

// Each stored control, read from its own key: one key at a time with
// another value changes exactly its one control (two keys swapped in the
// program's table, DTR and RTS say, both "Y" by default, would show here).
TEST_F(Settings, EachKeyChangesExactlyItsOneControl) {
    // Key number, control name, and whether the value is a Y/N flag.
    const struct {
        int key;
        const char* control;
        bool flag;
    } keys[] = {
        {1052, "Edit2", false},         {1056, "Edit1", false},           {1057, "NewLine_CB", true},
        {1058, "Edit35", false},        {1059, "CheckBox5", true},        {1061, "CheckBox1", true},
        {1062, "CheckBox2", true},      {1063, "Open_immediately", true}, {1064, "timeoutCRLF", true},
        {1065, "timeoutText", false},   {1068, "remoteIP", false},        {1069, "remotePort", false},
        {1070, "localPort", false},     {1071, "term_enter_send", true},  {1072, "term_key_send", true},
        {1073, "term_showtype", true},  {1074, "verify_Num_edit", false},
    };
    // Reads each control's state as text: line edits give their text, and checkable buttons and
    // actions give Y or N.
    const auto state = [&] {
        std::map<std::string, QString> s;
        for (const auto& k : keys) {
            QObject* o = nullptr;
            // Several objects can share a name, as the waveform window's BitBtn2 shows. Widgets in
            // another window are skipped, and the last match found is kept.
            for (QObject* c : form->findChildren<QObject*>(QLatin1String(k.control)))
                if (!qobject_cast<QWidget*>(c) || qobject_cast<QWidget*>(c)->window() == form.get()) o = c;
            if (auto* e = qobject_cast<QLineEdit*>(o)) s[k.control] = e->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(o)) s[k.control] = b->isChecked() ? "Y" : "N";
            else if (auto* a = qobject_cast<QAction*>(o)) s[k.control] = a->isChecked() ? "Y" : "N";
        }
        return s;
    };
    const std::string defaults = ReadAll(std::string(VELTO_FIXTURES) + "/velto51-defaults.ini");
    ASSERT_FALSE(defaults.empty());
    startWith(defaults);
    const std::map<std::string, QString> before = state();
    // Every control in the table must have been found.
    ASSERT_EQ(before.size(), std::size(keys));
    form.reset();
    for (const auto& k : keys) {
        SCOPED_TRACE(k.control);
        // For key 1056 this is "N1056=,". The search below puts a line feed in front, so it only
        // matches at the start of a line.
        const std::string line = "N" + std::to_string(static_cast<int>(k.key)) + "=,";
        const size_t at = defaults.find("\n" + line);
        ASSERT_NE(at, std::string::npos);
        // The value ends at the CR of its line.
        const size_t end = defaults.find('\r', at + 1);
        const std::string was = defaults.substr(at + 1 + line.size(), end - at - 1 - line.size());
        // Flags flip between Y and N; every other value becomes 4321.
        const std::string now = k.flag ? (was == "Y" ? "N" : "Y") : "4321";
        // The file is rebuilt with only that one value changed.
        startWith(defaults.substr(0, at + 1 + line.size()) + now + defaults.substr(end));
        std::map<std::string, QString> expected = before;
        expected[k.control] = QString::fromStdString(now);
        EXPECT_EQ(state(), expected);
        form.reset();
    }
}

// The program's folder is not writable, so saves go to the user's own file under HOME. The shipped
// file is read only until that file exists.
TEST_F(Settings, ASettingsFileBesideAReadOnlyProgramIsTheStartingPoint) {
    QTemporaryDir home;
    fake.system.writable = false;
    fake.system.env["HOME"] = home.path().toStdString();
    WriteAll(fake.system.folder + "/velto51.ini", "N1056=,250\r\n");
    create();
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit1")->text(), "250");
    Find<QPushButton>(*form, "saveconfig")->click();
    // The user's own copy under HOME's .config folder.
    const std::string own = home.path().toStdString() + "/.config/velto/velto51.ini";
    EXPECT_NE(ReadAll(own).find("N1056=,250"), std::string::npos);
    // From now on the user's own file counts, not the shipped one.
    WriteAll(own, "N1056=,300\r\n");
    restart();
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit1")->text(), "300");
    // The shipped file is never written.
    EXPECT_EQ(ReadAll(fake.system.folder + "/velto51.ini"), "N1056=,250\r\n");
}

TEST_F(Settings, AFolderThatCannotBeWrittenIsReported) {
    create();
    // The folder loses its write bits for the duration of the block below.
    ASSERT_EQ(::chmod(fake.system.folder.c_str(), 0555), 0);
    {
        // The save and the import both run while nobody is alive; the folder's mode is restored
        // after the block ends.
        Unprivileged nobody;
        Find<QPushButton>(*form, "saveconfig")->click();
        QTemporaryDir other;
        const std::string imported = other.path().toStdString() + "/mine.ini";
        WriteAll(imported, "N1056=,250\r\n");
        ::chmod(imported.c_str(), 0644);
        ::chmod(other.path().toStdString().c_str(), 0755);
        // The imported file and its folder were made readable by any user just above.
        fake.dialogs.openAnswers.push_back(QString::fromStdString(imported));
        Find<QPushButton>(*form, "BitBtn3")->click();
    }
    ::chmod(fake.system.folder.c_str(), 0755);
    // Both the save and the import report that the file could not be saved, and no settings file
    // appears.
    ASSERT_EQ(fake.dialogs.messages.size(), 2u);
    EXPECT_EQ(fake.dialogs.messages[0], G("无法保存ini文件!请拷贝exe文件到且它目录试试."));
    EXPECT_EQ(fake.dialogs.messages[1], G("无法保存ini文件!请拷贝exe文件到且它目录试试."));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
}

// Closing the window saves the settings, and the chosen language comes back after a restart.
TEST_F(Settings, ClosingSavesAndTheLanguageComesBack) {
    create();
    Find<QCheckBox>(*form, "CheckBox18")->setChecked(true);
    form->close();
    EXPECT_NE(ReadAll(path()).find("N1100=,English"), std::string::npos);
    restart();
    EXPECT_TRUE(IsEnglish);
    EXPECT_EQ(Find<QPushButton>(*form, "Button3")->text(), "OpenFile");
}

using Language = FormFixture;

TEST_F(Language, CaptionsFollowTheSwitch) {
    // The timer is stopped so it cannot change the window during the test.
    Find<QTimer>(*form, "getNEWSTimer")->stop();
    openPort();
    // The tooltip is kept so the test can show that the switch leaves it alone.
    const QString hint = Find<QLineEdit>(*form, "timeoutText")->toolTip();
    Find<QCheckBox>(*form, "CheckBox18")->setChecked(true);
    EXPECT_TRUE(IsEnglish);
    EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(), "CloseCom");
    EXPECT_EQ(Find<QAction>(*form, "N1")->text(), "&CommunicationPORT");  // with its access key
    EXPECT_EQ(Find<QTabWidget>(*form, "PageControl1")->tabText(0), "Send Multi Char");
    EXPECT_EQ(Find<QTabWidget>(*form, "PageControl1")->tabText(1), "stm32/GD32 ISP");
    EXPECT_EQ(Find<QPushButton>(*form, "BitBtn2")->text(), "help");
    // The waveform window has its own BitBtn2, and its caption is "<500" after the switch.
    EXPECT_EQ(Find<QPushButton>(form->waveform(), "BitBtn2")->text(), "<500") << "the waveform window keeps its captions";
    EXPECT_EQ(Find<QLineEdit>(*form, "timeoutText")->toolTip(), hint);
    EXPECT_TRUE(form->windowTitle().startsWith("VELTO V5.12 Serial data debugger"));
    EXPECT_TRUE(Find<QPlainTextEdit>(*form, "Memo_stm32help")->toPlainText().startsWith("According to the schematic"));
    // Button4 is enabled by hand and the port is closed, so the click reaches the file send and
    // fails on the missing file.
    Find<QPushButton>(*form, "Button4")->setEnabled(true);
    fake.serial.close();
    Find<QLineEdit>(*form, "Edit2")->setText("/nonexistent/file");
    Find<QPushButton>(*form, "Button4")->click();  // a message of another part, now in English
    ASSERT_FALSE(fake.dialogs.messages.empty());
    // The English message must not contain the byte 0xB4.
    EXPECT_EQ(fake.dialogs.messages.back().find('\xB4'), std::string::npos);
    Find<QCheckBox>(*form, "CheckBox18")->setChecked(false);
    // fake.serial.close() closed the port underneath, so the expected caption follows what the
    // fake reports.
    EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(),
              QString::fromUtf8(fake.serial.connected() ? "关闭串口" : "打开串口"));
    EXPECT_EQ(Find<QAction>(*form, "N20")->text(), QString::fromUtf8("问答(有问题先看这里)"));
}

// Every caption of the bottom panels is shown whole in both languages, also
// those that change with the port's state after the switch.
TEST_F(Language, ButtonsAreAsWideAsTheirCaptions) {
    Find<QTimer>(*form, "getNEWSTimer")->stop();
    // Lists each visible button in Panel1 and Panel5, Button_Send excepted, whose width is less
    // than its caption's advance plus 8 pixels.
    auto cutOff = [&] {
        // A width that follows a caption asks for one more layout pass.
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        std::vector<std::string> cut;
        for (QWidget* panel : {Find<QWidget>(*form, "Panel1"), Find<QWidget>(*form, "Panel5")})
            for (QPushButton* b : panel->findChildren<QPushButton*>())
                if (b->isVisible() && b != Find<QPushButton>(*form, "Button_Send") &&
                    b->width() < b->fontMetrics().horizontalAdvance(b->text()) + 8)
                    cut.push_back(b->objectName().toStdString() + " \"" + b->text().toStdString() + "\"");
        return cut;
    };
    // The check is repeated for each language and port state, since captions change with both.
    EXPECT_EQ(cutOff(), std::vector<std::string>{});
    Find<QCheckBox>(*form, "CheckBox18")->setChecked(true);
    EXPECT_EQ(cutOff(), std::vector<std::string>{}) << "English";
    openPort();
    // The open port gives Button_Open its longer English caption before the widths are checked.
    EXPECT_EQ(Find<QPushButton>(*form, "Button_Open")->text(), "CloseCom");
    EXPECT_EQ(cutOff(), std::vector<std::string>{}) << "English, port open";
    Find<QCheckBox>(*form, "CheckBox18")->setChecked(false);
    EXPECT_EQ(cutOff(), std::vector<std::string>{}) << "back to Chinese";
}

TEST_F(Language, ConnectFollowsTheLink) {
    Find<QTimer>(*form, "getNEWSTimer")->stop();
    const QString serialCaption = Find<QPushButton>(*form, "Connect")->text();
    Find<QCheckBox>(*form, "CheckBox18")->setChecked(true);
    // On a serial link the switch leaves the Connect caption as it was.
    EXPECT_EQ(Find<QPushButton>(*form, "Connect")->text(), serialCaption) << "untouched on a serial link";
    form->serialPanel().Label23Click();
    Find<QAction>(*form, "TCPServer1")->trigger();
    // languageChange is called directly after TCP server is picked, so the caption follows the new
    // link.
    form->settings().languageChange();
    EXPECT_EQ(Find<QPushButton>(*form, "Connect")->text(), "listen");
    Find<QCheckBox>(*form, "CheckBox18")->setChecked(false);
    // Switching back gives the Chinese caption for the same link.
    EXPECT_EQ(Find<QPushButton>(*form, "Connect")->text(), QString::fromUtf8("侦听"));
}

}  // namespace
