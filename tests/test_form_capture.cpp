// SPDX-License-Identifier: GPL-3.0-or-later
// Saving received data and capturing it to a file, on fakes.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "base/errorbox.h"
#include "rx/capture.h"
#include "tests/formfixture.h"
#include "tests/support/find.h"

namespace {
// Fixture for the save and capture tests: each test gets its own temporary folder as the program's
// folder and a fixed clock, so every file name can be written out in full. It overrides
// withStartUpStep to return false.
struct CaptureRoom : FormFixture {
    QTemporaryDir dir;
    std::string folder;
    bool withStartUpStep() const override { return false; }
    void SetUp() override {
        FormFixture::SetUp();
        folder = dir.path().toStdString();
        fake.system.folder = folder;
        // With the clock fixed, every name carries the stamp "2026_12_11_17-51-03"; tests that
        // need a second, distinct file change only the second field.
        fake.clock.time = LocalTime{17, 51, 3, 0, 2026, 12, 11};
    }
    static std::string read(const std::string& path) {
        QFile f(QString::fromStdString(path));
        // A file that cannot be opened reads as "<missing>", so it can never pass for an empty
        // file; the empty-log save below expects "" from a file that exists.
        if (!f.open(QIODevice::ReadOnly)) return "<missing>";
        const QByteArray b = f.readAll();
        return std::string(b.constData(), static_cast<size_t>(b.size()));
    }
    // The same seed always gives the same bytes. Each byte is the low eight bits of one draw, so
    // NULs and bytes above 127 appear.
    static std::string randomBytes(size_t n, unsigned seed) {
        std::mt19937 rng(seed);
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    }
};
}  // namespace

// The data file must hold the raw log byte for byte. The window file must hold each displayed row,
// converted to GBK and ended with CRLF.
TEST_F(CaptureRoom, SaveWritesTheWindowAsShownAndTheRawLog) {
    openPort();
    // The narrow view makes the 200-character line wrap into several displayed rows.
    Find<ReceiveView>(*form, "Memo")->resize(300, 200);
    const std::string longLine(200, 'w');
    // The chunk mixes CRLF, GBK text and a NUL. The NUL is built with an explicit length of 2,
    // because a plain literal would end at it.
    fake.serial.arrive("abc\r\n" + longLine + "\r\n" + G("中文") + std::string("\0z", 2));
    Find<QPushButton>(*form, "Button42")->click();
    const std::string stamp = "2026_12_11_17-51-03";
    const std::string dataFile = folder + "/SAVE" + stamp + ".DAT";
    const std::string windowFile = folder + "/SaveWindows" + stamp + ".TXT";
    EXPECT_EQ(read(dataFile), form->receiveLog().rawLog());
    std::string expected;
    const auto rows = Find<ReceiveView>(*form, "Memo")->displayedLines();
    ASSERT_GT(rows.size(), 4u);  // the long line wraps into several rows
    for (const QString& row : rows) expected += QToGbk(row) + "\r\n";
    EXPECT_EQ(read(windowFile), expected);
    // The rows start with "abc", then the first ten 'w's of the wrapped line.
    EXPECT_NE(read(windowFile).find("abc\r\n" + std::string(longLine.substr(0, 10))), std::string::npos);
    EXPECT_EQ(fake.dialogs.messages.back(), G("收到的原始数据已保存在当前目录!,文件名:\r\n") + dataFile +
                                                G("\r\n接收窗口显示的内容保存在:\r\n") + windowFile);
    // An empty log gives an empty data file; saving again replaces both.
    Find<QPushButton>(*form, "Button1")->click();
    // The second save's message must come in English while it reuses the same two file names.
    IsEnglish = true;
    Find<QPushButton>(*form, "Button42")->click();
    EXPECT_EQ(read(dataFile), "");
    EXPECT_EQ(fake.dialogs.messages.back(), "The data has been saved in the current directory!,file name:\r\n" +
                                                dataFile + "\r\nWindow contents has been saved to:\r\n" + windowFile);
}

// Fills the receive log past its trim with 300000 random bytes, sent as 74 chunks of up to 4096
// bytes, then saves.
TEST_F(CaptureRoom, SaveAfterATrimKeepsTheLast100000Bytes) {
    openPort();
    Find<QAction>(*form, "N200K")->trigger();
    const std::string data = randomBytes(300000, 1);
    for (size_t i = 0; i < data.size(); i += 4096) fake.serial.arrive(data.substr(i, 4096));
    Find<QPushButton>(*form, "Button42")->click();
    // What the latest trim kept and what came after it.
    ASSERT_LT(form->receiveLog().rawLog().size(), data.size());
    EXPECT_GE(form->receiveLog().rawLog().size(), 100000u);
    // The file must equal the tail of the sent data that is as long as the log. The comparison
    // uses EXPECT_TRUE on ==, so a failure does not print 100000 binary bytes.
    EXPECT_TRUE(read(folder + "/SAVE2026_12_11_17-51-03.DAT") == data.substr(data.size() - form->receiveLog().rawLog().size()));
}

// Checks which failure is reported, and how, depending on which of the two save files cannot be
// written.
TEST_F(CaptureRoom, SaveIntoAFolderThatCannotBeWritten) {
    std::vector<QString> boxes;
    SetStandardErrorBox([&](const QString& t) { boxes.push_back(t); });
    // The window file fails first: the standard error box, nothing else.
    fake.system.folder = folder + "/file";
    // A plain file takes the folder's path, so nothing can be created inside it.
    QFile(QString::fromStdString(fake.system.folder)).open(QIODevice::WriteOnly);
    Find<QPushButton>(*form, "Button42")->click();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(fake.dialogs.messages.empty());
    // Only the data file fails: the folder message.
    fake.system.folder = folder;
    // A directory where the data file goes makes only that open fail, while the window file is
    // still written.
    QDir().mkpath(QString::fromStdString(folder + "/SAVE2026_12_11_17-51-03.DAT"));
    Find<QPushButton>(*form, "Button42")->click();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(fake.dialogs.messages, std::vector<std::string>{G("当前目录不可写!请拷贝exe文件到且它目录试试.")});
    // Clears the hook so later tests get the normal error box.
    SetStandardErrorBox(nullptr);
}

// Checks that a capture file gets every byte that arrives, even after the window's log has been
// trimmed.
TEST_F(CaptureRoom, CaptureHoldsEveryReceivedByteWhileTheWindowTrims) {
    openPort();
    Find<QAction>(*form, "N200K")->trigger();
    Find<QCheckBox>(*form, "CheckBox19")->setChecked(true);
    const std::string file = folder + "/ReceivedTofile-COM3-2026_12_11_17-51-03.DAT";
    EXPECT_EQ(fake.dialogs.messages.back(), G("之后接收到的数据都将存到：\r\n") + file);
    EXPECT_EQ(form->capture().captureFileName(), file);
    EXPECT_EQ(read(file), "");  // created at once
    // One MiB arrives in random chunks of 1 to 9000 bytes. The min keeps the last chunk inside the
    // data.
    const std::string data = randomBytes(1 << 20, 2);
    std::mt19937 rng(3);
    for (size_t i = 0; i < data.size();) {
        const size_t n = std::min<size_t>(1 + rng() % 9000, data.size() - i);
        fake.serial.arrive(data.substr(i, n));
        i += n;
    }
    EXPECT_LT(form->receiveLog().rawLog().size(), data.size());  // trimmed meanwhile
    EXPECT_TRUE(read(file) == data);

    // Unchecking stops; checking again starts a new file, the old one stays.
    Find<QCheckBox>(*form, "CheckBox19")->setChecked(false);
    // "lost" arrives while capture is off, so it must be in neither file.
    fake.serial.arrive("lost");
    // One second later gives the new file a distinct name, "...-04.DAT".
    fake.clock.time.second = 4;
    Find<QCheckBox>(*form, "CheckBox19")->setChecked(true);
    fake.serial.arrive("new");
    EXPECT_TRUE(read(file) == data);
    EXPECT_EQ(read(folder + "/ReceivedTofile-COM3-2026_12_11_17-51-04.DAT"), "new");
}

TEST_F(CaptureRoom, NetworkLinksNameTheFile) {
    struct Case {
        const char* item;
        const char* name;
    };
    const Case cases[] = {{"TCPClient1", "TCPCLIENT"}, {"TCPServer1", "TCPSERVER"}, {"UDP1", "UDP"}};
    // Without this call the list has no network entries to trigger. Each link's name then takes
    // the port's place in the file name.
    form->serialPanel().Label23Click();  // the list gains the network links
    for (const Case& c : cases) {
        Find<QAction>(*form, c.item)->trigger();
        Find<QCheckBox>(*form, "CheckBox19")->setChecked(true);
        EXPECT_EQ(form->capture().captureFileName(), folder + "/ReceivedTofile-" + c.name + "-2026_12_11_17-51-03.DAT");
        Find<QCheckBox>(*form, "CheckBox19")->setChecked(false);
    }
}

TEST_F(CaptureRoom, UnwritableFolderLeavesTheBoxCheckedAndTheDisplayGoing) {
    openPort();
    // "file" is a plain file, so the folder "file/sub" can never be made.
    fake.system.folder = folder + "/file/sub";
    QFile(QString::fromStdString(folder + "/file")).open(QIODevice::WriteOnly);
    Find<QCheckBox>(*form, "CheckBox19")->setChecked(true);
    EXPECT_EQ(fake.dialogs.messages, std::vector<std::string>{G("当前目录不可写!请拷贝exe文件到且它目录试试.")});
    EXPECT_TRUE(Find<QCheckBox>(*form, "CheckBox19")->isChecked());
    fake.serial.arrive("still shown");
    EXPECT_TRUE(endsWith(memoText(), "still shown"));
    // The write failure is reported once, and data that arrives afterwards adds no further
    // messages.
    EXPECT_EQ(fake.dialogs.messages.size(), 1u);
}

TEST_F(CaptureRoom, AFailedAppendIsReportedOnce) {
    openPort();
    Find<QCheckBox>(*form, "CheckBox19")->setChecked(true);
    // A file-size limit makes the capture's writes fail, as a full disk does.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    // With a limit of 1000 bytes, the first 600 bytes fit and the second chunk crosses the limit.
    // The third chunk must still reach the display without a second note.
    fake.serial.arrive(std::string(600, 'a'));
    fake.serial.arrive(std::string(600, 'b'));
    fake.serial.arrive(std::string(600, 'c'));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    const std::string text = memoText();
    const std::string note = G("接收文件从此处起不完整, 无法写入: ");
    const size_t at = text.find(note);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find(note, at + 1), std::string::npos);
    EXPECT_NE(text.find(std::string(600, 'c')), std::string::npos);  // the display went on
}

TEST_F(CaptureRoom, InstalledProgramWritesIntoTheXdgDataFolder) {
    openPort();
    // When the program's own folder is not writable, both the capture file and the saved file go
    // under $XDG_DATA_HOME/velto.
    fake.system.writable = false;
    fake.system.env["XDG_DATA_HOME"] = folder + "/xdg";
    Find<QCheckBox>(*form, "CheckBox19")->setChecked(true);
    fake.serial.arrive("xyz");
    EXPECT_EQ(read(folder + "/xdg/velto/ReceivedTofile-COM3-2026_12_11_17-51-03.DAT"), "xyz");
    Find<QPushButton>(*form, "Button42")->click();
    EXPECT_EQ(read(folder + "/xdg/velto/SAVE2026_12_11_17-51-03.DAT"), "xyz");
}

TEST_F(CaptureRoom, ALinkInTheCaptureFilesPlaceStopsTheCapture) {
    // Planted before the start (a predictable name) or swapped in during
    // the capture: nothing is written through it, the capture stops and
    // says so in the window.
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
    // The first pass swaps the link in during a capture, the second plants it before the capture
    // starts. Seconds 5 and 6 give each pass its own file name and victim file.
    for (bool during : {false, true}) {
        SCOPED_TRACE(during ? "swapped in" : "there before");
        fake.clock.time.second = during ? 5 : 6;
        const std::string name = folder + "/ReceivedTofile-COM3-2026_12_11_17-51-0" + (during ? "5" : "6") + ".DAT";
        const std::string victim = folder + "/victim" + (during ? "5" : "6");
        { QFile(QString::fromStdString(victim)).open(QIODevice::WriteOnly); }
        if (!fake.serial.connected()) openPort();
        if (during) {
            Find<QCheckBox>(*form, "CheckBox19")->setChecked(true);
            fake.serial.arrive("one");
            ASSERT_EQ(read(name), "one");
            // Removes the real capture file so the link can take its path.
            ASSERT_EQ(::unlink(name.c_str()), 0);
        }
        // A link to the user's file that the user did not make.
        ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
        // Hands the link to user 65534, so it is not owned by the user running the capture.
        ASSERT_EQ(::lchown(name.c_str(), 65534, 65534), 0);
        if (!during) Find<QCheckBox>(*form, "CheckBox19")->setChecked(true);
        fake.serial.arrive("two");
        // The victim must stay empty: nothing was written through the link.
        EXPECT_EQ(read(victim), "");
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox19")->isChecked());
        EXPECT_NE(memoText().find(G("接收数据到文件已停止: ")), std::string::npos) << memoText();
        EXPECT_NE(memoText().find("two"), std::string::npos) << "the display goes on";
    }
}

TEST_F(CaptureRoom, ACaptureThatCouldNotOpenTriesAgainWithEachChunk) {
    openPort();
    fake.system.folder = folder + "/later";
    // A plain file at "later" makes the capture file's open fail when the box is checked. The box
    // stays checked, and "lost " is dropped.
    QFile(QString::fromStdString(folder + "/later")).open(QIODevice::WriteOnly);  // a file where the folder goes
    Find<QCheckBox>(*form, "CheckBox19")->setChecked(true);
    ASSERT_TRUE(Find<QCheckBox>(*form, "CheckBox19")->isChecked());
    fake.serial.arrive("lost ");
    // The folder becomes usable: the next chunk opens the file and goes in.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(folder + "/later")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/later")));
    fake.serial.arrive("kept");
    // Only the chunk that arrived after the folder became usable is in the file.
    EXPECT_EQ(read(form->capture().captureFileName()), "kept");
}
