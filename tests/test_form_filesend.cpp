// SPDX-License-Identifier: GPL-3.0-or-later
// File sending: blocks, pauses, Stop, failures and the preview, on fakes.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "tests/formfixture.h"
#include "tests/support/unprivileged.h"
#include "tests/support/find.h"

namespace {
// Each test gets its own temporary folder for the files it sends, and the window starts without
// its start-up step.
struct FileSend : FormFixture {
    QTemporaryDir dir;
    bool withStartUpStep() const override { return false; }
    // Writes the bytes to a file in the temporary folder and returns the full path, ready to be
    // typed into Edit2.
    std::string makeFile(const std::string& name, const std::string& bytes) {
        const QString path = dir.path() + "/" + QString::fromStdString(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    // Byte i is (i*7 + i/256) & 0xFF. The i/256 term matters because 256*7 = 1792 is a multiple of
    // 256, so without it every 256-byte block would be the same. With it, block 1 starts with 0x01
    // where block 0 starts with 0x00, so a repeated or dropped block shows up in the comparison.
    static std::string pattern(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
        return s;
    }
    // Puts the path in Edit2 and clicks Button4; every test checks the results as soon as the
    // click returns.
    void sendFile(const std::string& path) {
        Find<QLineEdit>(*form, "Edit2")->setText(QString::fromStdString(path));
        Find<QPushButton>(*form, "Button4")->click();
    }
};

}  // namespace

// 1000 bytes are three full 256-byte blocks plus 232; 512 divides evenly; 0 writes nothing; 255
// goes out as one short block.
TEST_F(FileSend, BlocksOf256AndTheRest) {
    struct Case {
        size_t size;
        std::vector<size_t> writes;
    };
    const Case cases[] = {
        {1000, {256, 256, 256, 232}},
        {512, {256, 256}},
        {0, {}},
        {255, {255}},
    };
    openPort();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        fake.serial.written.clear();
        fake.serial.writeSizes.clear();
        form->sender().clearCount();
    // The counter starts at 5, so the check below shows that the file's bytes are added to the
    // counter rather than replacing it.
    form->sender().count(5);
        const std::string bytes = pattern(c.size);
        sendFile(makeFile("f" + std::to_string(c.size), bytes));
        EXPECT_EQ(fake.serial.writeSizes, c.writes);
        EXPECT_EQ(fake.serial.written, bytes);
        EXPECT_EQ(form->sender().sentCount(), static_cast<int32_t>(5 + c.size));
        EXPECT_TRUE(endsWith(memoText(), G("发送完毕！")));
        EXPECT_TRUE(Find<QPushButton>(*form, "Button4")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(*form, "Button_Open")->isEnabled());
        EXPECT_TRUE(Find<QProgressBar>(*form, "ProgressBar1")->isHidden());
        // The stop flag is also raised after a run that finished on its own.
        EXPECT_TRUE(form->links().stopRequested());
        EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(0), "www.velto-tools.net");
    }
}

TEST_F(FileSend, StopAfterTheFirstBlock) {
    openPort();
    // Stop is clicked from inside the first write, so only that one 256-byte block of the 1024
    // goes out.
    fake.serial.onWrite = [this] { Find<QPushButton>(*form, "Button8")->click(); };
    IsEnglish = true;
    sendFile(makeFile("four", pattern(1024)));
    EXPECT_EQ(fake.serial.writeSizes, std::vector<size_t>{256});
    EXPECT_EQ(form->sender().sentCount(), 256);
    EXPECT_TRUE(endsWith(memoText(), asShown(G("User abort！\r\n"))));
    EXPECT_EQ(memoText().find("Send ok"), std::string::npos);
    EXPECT_TRUE(Find<QPushButton>(*form, "Button4")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*form, "Button_Open")->isEnabled());
}

TEST_F(FileSend, ClosingTextsFollowALanguageSwitchDuringTheSend) {
    // The user switches the language while the file goes out; what the run
    // says at its end is in the new language.
    const struct {
        const char* name;
        bool stop;
        const char* chinese;
        const char* english;
    } cases[] = {{"done", false, "发送完毕！", "Send ok！"}, {"stopped", true, "用户中止！\r\n", "User abort！\r\n"}};
    openPort();
    for (const auto& c : cases) {
        for (bool toEnglish : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (toEnglish ? " to English" : " to Chinese"));
            // Each run starts in the opposite language, so the switch made during the send really
            // changes it.
            Find<QCheckBox>(*form, "CheckBox18")->setChecked(!toEnglish);
            int writes = 0;
            // Only the first write switches the language and, for the stopped case, clicks Stop;
            // later writes do nothing.
            fake.serial.onWrite = [&] {
                if (++writes != 1) return;
                Find<QCheckBox>(*form, "CheckBox18")->setChecked(toEnglish);
                if (c.stop) Find<QPushButton>(*form, "Button8")->click();
            };
            sendFile(makeFile("four", pattern(1024)));
            fake.serial.onWrite = nullptr;
            EXPECT_TRUE(endsWith(memoText(), asShown(G(toEnglish ? c.english : c.chinese)))) << memoText();
        }
    }
}

TEST_F(FileSend, TheWindowAnswersDuringPauses) {
    openPort();
    Find<QAction>(*form, "sendfile_100")->trigger();
    // -1 means Stop has not been clicked yet.
    int32_t sentAtClick = -1;
    // Stop is clicked from the pause after the second block: only there does
    // an event loop run (the loop's own event processing runs at level 0).
    QTimer clicker;
    clicker.setInterval(5);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // The timer clicks at most once, only after at least two blocks have gone out, and only
        // from inside a nested event loop, which here means a pause.
        if (sentAtClick >= 0 || form->sender().sentCount() < 512 || QThread::currentThread()->loopLevel() == 0) return;
        sentAtClick = form->sender().sentCount();
        Find<QPushButton>(*form, "Button8")->click();
    });
    clicker.start();
    sendFile(makeFile("ten", pattern(2560)));
    EXPECT_GT(sentAtClick, 0);
    EXPECT_LT(sentAtClick, 2560);
    // Stop pressed during a pause is noticed after the next block.
    EXPECT_EQ(form->sender().sentCount(), sentAtClick + 256);
    EXPECT_TRUE(endsWith(memoText(), asShown(G("用户中止！\r\n"))));
}

TEST_F(FileSend, NoticeEstimatesTheLineTime) {
    openPort();
    sendFile(makeFile("big", pattern(100000)));
    // An rfind at position 0 that returns 0 means the memo starts with this notice. Both expected
    // times fit ten line bits per byte, rounded down: 100000*10/115200 = 8.68 gives 8, and
    // 300*10/1000 gives 3.
    EXPECT_EQ(memoText().rfind(asShown(G("文件大小: 100000\r\n波特率 115200bps\r\n需要时间:大约 8 秒\r\n请稍候...\r\n")), 0),
              0u);
    // The custom rate counts when "Custom" is chosen.
    IsEnglish = true;
    // This queued answer is consumed by the rate dialog that opens when "Custom" (index 0) is
    // activated.
    fake.dialogs.inputAnswers.push_back({true, "1000"});
    Find<QComboBox>(*form, "ComComboBox2")->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand.
    emit Find<QComboBox>(*form, "ComComboBox2")->activated(0);
    ASSERT_EQ(fake.serial.customBaud(), 1000);
    sendFile(makeFile("small", pattern(300)));
    EXPECT_EQ(memoText().rfind(asShown(G("文件大小: ") + "300\r\nBaudRate 1000bps\r\nTime require: 3 S\r\n"), 0), 0u);
}

TEST_F(FileSend, ClosedPortIsOpenedAndMissingFilesRefused) {
    // The port is closed here; choosing COM3 lets the send open it first.
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM3");
    sendFile(makeFile("one", "A"));
    EXPECT_TRUE(fake.serial.connected());
    EXPECT_EQ(fake.serial.written, "A");
    fake.serial.written.clear();
    sendFile((dir.path() + "/missing").toStdString());
    EXPECT_EQ(fake.dialogs.messages.back(), G("文件不存在或者已经被别的程序打开!"));
    EXPECT_EQ(fake.serial.written, "");
}

// Names that are not regular files: refused at once, nothing read or sent,
// and the preview (with the dialog cancelled) leaves the window as it was.
TEST_F(FileSend, FifosFoldersAndDevicesAreRefusedWithoutHanging) {
    const std::string fifo = (dir.path() + "/fifo").toStdString();
    // Opening a FIFO for reading with no writer blocks, so reading it before it is refused would
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM3");
    // The three cases are a FIFO, a folder and /dev/zero, which never reaches an end.
    for (const std::string& path : {fifo, dir.path().toStdString(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        fake.dialogs.messages.clear();
        sendFile(path);
        ASSERT_EQ(fake.dialogs.messages.size(), 1u);
        EXPECT_EQ(fake.dialogs.messages[0], G("文件不存在或者已经被别的程序打开!"));
        EXPECT_EQ(fake.serial.written, "");
        // "kept" must survive the cancelled preview untouched.
        form->receiver().print("kept");
        fake.dialogs.openAnswers.push_back(QString());  // cancelled
        Find<QPushButton>(*form, "Button3")->click();
        EXPECT_EQ(memoText(), "kept");
        Find<ReceiveView>(*form, "Memo")->clear();
    }
}

TEST_F(FileSend, AReadOnlyFileIsSent) {
    openPort();
    const std::string path = makeFile("ro", pattern(600));
    // With mode 0444 the file can only be read, so the send must succeed while opening it for
    // reading alone.
    chmod(path.c_str(), 0444);
    chmod(dir.path().toLocal8Bit().constData(), 0755);
    {
        Unprivileged user;
        sendFile(path);
    }
    EXPECT_EQ(fake.serial.written, pattern(600));
    EXPECT_TRUE(fake.dialogs.messages.empty());
}

TEST_F(FileSend, AFileBeyond32BitsIsRefusedBeforeSending) {
    openPort();
    const std::string path = makeFile("huge", "");
    // 5LL << 30 is 5 GiB, which is past what 32 bits can count; truncate makes the file sparse, so
    // no disk space is used.
    ASSERT_EQ(truncate(path.c_str(), (5LL << 30)), 0);  // sparse
    sendFile(path);
    EXPECT_EQ(fake.dialogs.messages.back(), G("文件大于4GB, 无法发送. 未发送任何数据."));
    EXPECT_EQ(fake.serial.written, "");
    EXPECT_TRUE(Find<QPushButton>(*form, "Button4")->isEnabled());
}

TEST_F(FileSend, AWriteFailureTakesThePortDown) {
    openPort();
    Find<QLineEdit>(*form, "Edit1")->setText("500");
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    // The flag is set after the first write, so that 256-byte write is the only one recorded and
    // the next one fails.
    fake.serial.onWrite = [this] { fake.serial.failWrite = true; };
    sendFile(makeFile("fail", pattern(1000)));
    EXPECT_EQ(fake.serial.writeSizes, std::vector<size_t>{256});
    EXPECT_FALSE(fake.serial.connected());
    // After the failure the port is closed, CheckBox3 is cleared, and the two send buttons are
    // disabled, while Open stays enabled.
    EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
    EXPECT_FALSE(Find<QPushButton>(*form, "Button4")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*form, "Button_Open")->isEnabled());
    EXPECT_TRUE(form->links().stopRequested());
    ASSERT_FALSE(fake.dialogs.messages.empty());
    EXPECT_EQ(fake.dialogs.messages.back().rfind(G("当前串口号无效!\r\n请检查后重新打开!如usb串口松了。\r\n或者被其他程序占用了.")), 0u);
    EXPECT_TRUE(Find<QProgressBar>(*form, "ProgressBar1")->isHidden());
}

TEST_F(FileSend, NetworkLinkDownSaysNoConnected) {
    // Until this click the port list has no network links to choose.
    form->serialPanel().Label23Click();  // the list gains the network links
    Find<QAction>(*form, "TCPClient1")->trigger();
    ASSERT_EQ(form->links().mode(), Links::TcpClient);
    const std::string before = memoText();
    sendFile(makeFile("net", "abc"));
    // The only reaction is the message box; the memo gets no notice.
    EXPECT_EQ(fake.dialogs.messages, std::vector<std::string>{"No connected!"});
    EXPECT_EQ(memoText(), before);
}

TEST_F(FileSend, PauseItemsActAsARadioGroup) {
    QAction* items[] = {Find<QAction>(*form, "sendfile_0"), Find<QAction>(*form, "sendfile_1"), Find<QAction>(*form, "sendfile_10"), Find<QAction>(*form, "sendfile_50"), Find<QAction>(*form, "sendfile_100")};
    for (QAction* chosen : items) {
        chosen->trigger();
        // Triggering the checked item a second time must not uncheck it.
        chosen->trigger();  // clicking the checked one keeps it
        for (QAction* a : items) EXPECT_EQ(a->isChecked(), a == chosen) << a->objectName().toStdString();
    }
}

TEST_F(FileSend, PreviewShowsTheFirst4000Bytes) {
    IsEnglish = true;
    std::string bytes(5000, 'x');
    bytes[0] = '\0';
    bytes[1] = 'A';
    const std::string path = makeFile("prev", bytes);
    // An earlier raw log entry is put in place so the test can show that the preview leaves it as
    // it was.
    form->receiveLog().append("raw", 0, {}, [] { return std::string(); });
    fake.dialogs.openAnswers.push_back(QString::fromStdString(path));
    Find<QPushButton>(*form, "Button3")->click();
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit2")->text().toStdString(), path);
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit2")->cursorPosition(), static_cast<int>(path.size()));
    const std::string header = "FileSize:5000bytes. The first 4000 data is:\r\n\r\n";
    // The NUL byte is shown as the two characters \0, so 1 NUL + 'A' + 3998 'x' make up the 4000
    // bytes shown.
    EXPECT_EQ(memoText(), asShown(header + "\\0A" + std::string(3998, 'x')));
    EXPECT_EQ(form->receiveLog().rawLog(), "raw");
    EXPECT_EQ(form->receiveLog().count(), 3);
    // The other display mode shows the same bytes in HEX.
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);
    EXPECT_EQ(memoText().substr(0, 9), "00 41 78 ");
    // 4000 bytes at three characters each ("XX ") give 12000.
    EXPECT_EQ(form->receiveLog().hexLog().size(), 12000u);
    // Cancelled dialog: the file named in Edit2 is previewed again, in HEX now.
    Find<QPushButton>(*form, "Button3")->click();
    EXPECT_EQ(memoText().substr(0, header.size() - 2), asShown(header));
    EXPECT_EQ(memoText().substr(header.size() - 2, 6), "00 41 ");
}
