// SPDX-License-Identifier: GPL-3.0-or-later
// The session recording end to end: the window on the real serial layer
// over a pseudo-terminal, every sender used, the file read back by our
// reader and by tshark.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <chrono>
#include <fstream>
#include <sstream>

#include "app/globals.h"
#include "base/gbk.h"
#include "rec/pcapng.h"
#include "rec/recorder.h"
#include "tests/support/find.h"
#include "tests/support/pty.h"
#include "tests/support/ptyform.h"
#include "tests/support/waitfor.h"

namespace {

// Wall-clock microseconds since the epoch, on the same scale as the recorded packet stamps, so a
// device write can be compared with the stamp the recording gave it.
uint64_t WallUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Reads the whole file as bytes. A file that cannot be opened reads as an empty string, so a
// missing recording shows up as a failed parse rather than a crash.
std::string Slurp(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// Lowercase hex with two digits per byte and no separators: "\x00\xFF" gives "00ff". This is the
// form the tshark comparison below expects in its data column.
std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (unsigned char c : bytes) h += d[c >> 4], h += d[c & 15];
    return h;
}

// Each test gets a fresh window on the real serial layer, with the port name COM7 mapped to the
// pseudo-terminal's device path and the recording file placed in the fixture's folder.
struct RecordFixture : ::testing::Test, PtyForm {
    Pty pty;
    QString file;

    void SetUp() override {
        // Globals are reset before the form is built, so no setting carries over from an earlier
        // test.
        ResetGlobals();
        ASSERT_FALSE(pty.slave.empty());
        mapCom7(pty.slave);
        makeForm();
        // The timer is stopped so it cannot fire while a test is waiting in the event loop.
        Find<QTimer>(*form, "getNEWSTimer")->stop();
        file = dir.filePath("session.pcapng");
    }
    void TearDown() override { release(); }
    std::string farRead(size_t n) { return ReadFarEnd(pty.master, n); }
    // Parses the file the recorder wrote. A parse failure is reported with its reason, but the
    // partly filled result is still returned so later checks can run.
    PcapngFile readBack() {
        PcapngFile f;
        std::string why;
        EXPECT_TRUE(ReadPcapng(Slurp(file), f, why)) << why;
        return f;
    }
};

}  // namespace

TEST_F(RecordFixture, EverySenderAndEveryReadIsRecordedInOrderWithItsTimeAndDirection) {
    // With the line ending off, each sender puts out exactly the given bytes, which the
    // fixed-length far-end reads below depend on.
    Find<QCheckBox>(*form, "NewLine_CB")->setChecked(false);
    // Recording starts before the port opens, so the port-opened comment is the first comment in
    // the file.
    ASSERT_TRUE(form->recorder().startTo(file.toStdString()));
    EXPECT_TRUE(Find<QAction>(*form, "RecordSession")->isChecked());
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());

    // One expected or observed stretch of traffic in one direction. Expected sends carry no time,
    // so only received chunks are checked against a clock.
    struct Chunk {
        bool inbound;
        std::string bytes;
        uint64_t at = 0;  // the far end's write, for received chunks
    };
    std::vector<Chunk> want;
    // Received: two chunks apart, each taken by the window before the next.
    for (const std::string& piece : {std::string("boot\r\n"), std::string("login: \x00\xFF", 9)}) {
        // The test waits until the window's raw log has grown by the whole piece before it writes
        // the next one. That keeps the two received chunks from merging into one read.
        const size_t before = form->receiveLog().rawLog().size();
        // The stamp is taken just before the write, so the recorded time should fall slightly
        // after it, within the bounds checked below.
        want.push_back({true, piece, WallUs()});
        pty.writeAll(piece);
        ASSERT_TRUE(waitFor([&] { return form->receiveLog().rawLog().size() == before + piece.size(); }, 5000));
        // This predicate is never true, so the call is a 30 ms pause that still runs the event
        // loop.
        waitFor([] { return false; }, 30);  // a pause between the device's writes
    }
    // Sent: the send box, a prepared row, a terminal key, a file block.
    form->sendPanel().setSendBoxText("root");
    Find<QPushButton>(*form, "Button_Send")->click();
    want.push_back({false, "root"});
    EXPECT_EQ(farRead(4), "root");
    form->multiStrings().rowData(2)->setText("row two");
    form->multiStrings().rowSend(2)->click();
    want.push_back({false, "row two"});
    EXPECT_EQ(farRead(7), "row two");
    // With per-key sending on and send-on-Enter off, the single key goes out at once instead of
    // waiting for Enter.
    Find<QAction>(*form, "term_key_send")->setChecked(true);  // each key at once
    Find<QAction>(*form, "term_enter_send")->setChecked(false);
    char key = 'k';
    form->terminal().MemoKeyPress(key);
    want.push_back({false, "k"});
    EXPECT_EQ(farRead(1), "k");
    const QString block = dir.filePath("block.bin");
    {
        QFile f(block);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("FILEDATA", 8);
    }
    Find<QLineEdit>(*form, "Edit2")->setText(block);
    // Sends the contents of the file named in Edit2, which is the 8-byte block written just above.
    Find<QPushButton>(*form, "Button4")->click();
    want.push_back({false, "FILEDATA"});
    EXPECT_EQ(farRead(8), "FILEDATA");
    // A second click closes the port, which adds the "port closed" comment checked at the end.
    Find<QPushButton>(*form, "Button_Open")->click();  // closed: a comment
    // Turning recording off closes the file, so it can be read back whole.
    Find<QAction>(*form, "RecordSession")->trigger();    // off
    EXPECT_FALSE(form->recorder().recording());

    const PcapngFile f = readBack();
    ASSERT_EQ(f.interfaces.size(), 1u);
    // The one interface is named after both the port and the device it was mapped to.
    EXPECT_EQ(f.interfaces[0], "COM7 " + pty.slave);
    std::vector<PcapngRecord> data, comments;
    // Records with no bytes are taken as comments; everything else is traffic.
    for (const PcapngRecord& r : f.packets) (r.bytes.empty() ? comments : data).push_back(r);
    // A read of the device may come in pieces; joined per direction run they
    // are the chunks.
    std::vector<Chunk> got;
    for (const PcapngRecord& r : data) {
        ASSERT_TRUE(r.inbound.has_value());
        // An inbound record is appended to the previous inbound chunk while that chunk is still
        // shorter than the matching expected one. For example, "bo" then "ot\r\n" join to the
        // 6-byte "boot\r\n". A new chunk starts otherwise.
        if (!got.empty() && got.back().inbound && *r.inbound && got.back().bytes.size() < want[got.size() - 1].bytes.size())
            got.back().bytes += r.bytes;
        else got.push_back({*r.inbound, r.bytes, r.microseconds});
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].inbound, want[i].inbound);
        EXPECT_EQ(got[i].bytes, want[i].bytes);
        if (want[i].inbound) {
            // Stamped where the reader read it: within a few ms of the write.
            const int64_t off = static_cast<int64_t>(got[i].at) - static_cast<int64_t>(want[i].at);
            EXPECT_GE(off, -2000) << off << " us";
            EXPECT_LE(off, 10000) << off << " us";
        }
    }
    // Packets must be in time order, with up to 2 ms of backward jitter allowed between
    // neighbours.
    for (size_t i = 1; i < f.packets.size(); ++i)
        EXPECT_GE(f.packets[i].microseconds + 2000, f.packets[i - 1].microseconds) << "in time order";
    ASSERT_GE(comments.size(), 2u);
    // Calling rfind with position 0 is a starts-with test. The opening comment begins with "port
    // opened 1", followed by text the test does not fix.
    EXPECT_EQ(comments.front().comment.rfind("port opened 1", 0), 0u) << comments.front().comment;
    EXPECT_EQ(comments.back().comment, "port closed");

    // tshark reads the same packets.
    QProcess t;
    // tshark prints one line per packet: the direction flag, the data as hex, and the comment,
    // separated by tabs.
    t.start("tshark", {"-r", file, "-T", "fields", "-e", "frame.packet_flags_direction", "-e", "data", "-e",
                       "frame.comment"});
    ASSERT_TRUE(t.waitForFinished(60000));
    ASSERT_EQ(t.exitCode(), 0) << t.readAllStandardError().toStdString();
    std::istringstream lines(t.readAllStandardOutput().toStdString());
    std::string line;
    size_t row = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(row, f.packets.size());
        const PcapngRecord& r = f.packets[row++];
        // A record with no direction, such as a comment, is expected to print the inbound flag
        // 0x00000001. Outbound records print 0x00000002.
        std::string expected = std::string(r.inbound.value_or(true) ? "0x00000001" : "0x00000002") + "\t" +
                               Hex(r.bytes) + "\t" + r.comment;
        EXPECT_EQ(line, expected) << "packet " << row;
    }
    // tshark must list exactly as many packets as the test's own reader found.
    EXPECT_EQ(row, f.packets.size());
}

TEST_F(RecordFixture, AFullDiskOrAVanishedFolderStopsWithOneMessageAndKeepsTheFile) {
    // A full disk: the file may not grow past a size (the system says EFBIG).
    {
        ::signal(SIGXFSZ, SIG_IGN);
        // The current file-size limit is saved so it can be restored right after the stop is
        // observed.
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        ASSERT_TRUE(form->recorder().startTo(file.toStdString()));
        Find<QPushButton>(*form, "Button_Open")->click();
        pty.writeAll("first");
        ASSERT_TRUE(waitFor([&] { return form->receiveLog().rawLog().size() == 5; }, 5000));
        // The file must already hold "first" on disk, so the size measured next includes it.
        ASSERT_TRUE(waitFor([&] { return Slurp(file).find("first") != std::string::npos; }, 5000)) << "flushed";
        const off_t size = static_cast<off_t>(Slurp(file).size());
        rlimit small = old;
        // The limit is set 10 bytes past the current size, so the block for the 200 following
        // bytes cannot fit.
        small.rlim_cur = static_cast<rlim_t>(size + 10);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        pty.writeAll(std::string(200, 'z'));
        // The limit is put back before any assertion, so a failure cannot leave the test process
        // unable to grow files.
        const bool stopped = waitFor([&] { return !form->recorder().recording(); }, 5000);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ASSERT_TRUE(stopped);
        // Exactly one message must appear, and it must name the file.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0].find(file.toStdString()), std::string::npos);
        EXPECT_FALSE(Find<QAction>(*form, "RecordSession")->isChecked());
        const PcapngFile f = readBack();
        // The last block written before the failure must be complete.
        EXPECT_FALSE(f.truncated) << "the file ends with a whole block";
        ASSERT_FALSE(f.packets.empty());
        bool first = false;
        for (const PcapngRecord& r : f.packets) first = first || r.bytes == "first";
        EXPECT_TRUE(first);
    }
    // A folder deleted under the recording.
    dialogs.messages.clear();
    const QString sub = dir.filePath("sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    ASSERT_TRUE(form->recorder().startTo((sub + "/s.pcapng").toStdString()));
    // The folder is removed while the recorder still has the file open. The next received bytes
    // must then stop the recording.
    ASSERT_TRUE(QDir(sub).removeRecursively());
    pty.writeAll("lost?");
    ASSERT_TRUE(waitFor([&] { return !form->recorder().recording(); }, 5000));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The expected phrase is converted with QToGbk, which shows that the dialog messages are
    // stored in that encoding.
    EXPECT_NE(dialogs.messages[0].find(QToGbk(QString::fromUtf8("文件已不存在"))), std::string::npos)
        << dialogs.messages[0];
    // A file moved away, another put in its place: not written into.
    dialogs.messages.clear();
    const QString moved = dir.filePath("moved.pcapng"), other = dir.filePath("other.pcapng");
    ASSERT_TRUE(form->recorder().startTo(other.toStdString()));
    // The recorder's file is renamed away and a new file is put at its old path. The new file must
    // stay untouched, so the recorder must not simply reopen by name.
    ASSERT_TRUE(QFile::rename(other, moved));
    std::ofstream(other.toStdString()) << "someone else's";
    pty.writeAll("after");
    ASSERT_TRUE(waitFor([&] { return !form->recorder().recording(); }, 5000));
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(Slurp(other), "someone else's");
}

TEST_F(RecordFixture, TheMenuEntryAsksForAFileAndRefusesWhatIsNotTheUsersFile) {
    // Cancel: nothing recorded, the entry unchecked.
    dialogs.saveAnswers = {""};
    Find<QAction>(*form, "RecordSession")->trigger();
    EXPECT_FALSE(form->recorder().recording());
    EXPECT_FALSE(Find<QAction>(*form, "RecordSession")->isChecked());
    ASSERT_EQ(dialogs.saveOffered.size(), 1u);
    const std::string offered = dialogs.saveOffered[0].toStdString();
    // The offered default path starts with the system folder plus "/Session" and ends in
    // ".pcapng".
    EXPECT_EQ(offered.rfind(system.folder + "/Session", 0), 0u) << offered;
    EXPECT_EQ(offered.substr(offered.size() - 7), ".pcapng");

    // A link is not written through.
    const QString target = dir.filePath("target.txt");
    std::ofstream(target.toStdString()) << "keep";
    const QString link = dir.filePath("link.pcapng");
    // The chosen path is a symbolic link to a text file. It must be refused, and the target's
    // content must stay "keep".
    ASSERT_TRUE(QFile::link(target, link));
    dialogs.saveAnswers = {link};
    Find<QAction>(*form, "RecordSession")->trigger();
    EXPECT_FALSE(form->recorder().recording());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(Slurp(target), "keep");

    // A plain new path is accepted, and the menu entry becomes checked.
    dialogs.saveAnswers = {file};
    Find<QAction>(*form, "RecordSession")->trigger();
    EXPECT_TRUE(form->recorder().recording());
    EXPECT_TRUE(Find<QAction>(*form, "RecordSession")->isChecked());
}
