// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/filesender.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "ui/storedvalue.h"
#include "base/portcontrol.h"
#include "base/safefile.h"
#include "base/services.h"
#include "link/longrun.h"
#include "link/reason.h"
#include "rx/receivelog.h"
#include "rx/rxconvert.h"
#include "tx/filesend.h"
#include "tx/sender.h"

namespace {

const char kNoFileEn[] = "File does not exist or has been opened by another program!";
const char kNoFileCn[] = "文件不存在或者已经被别的程序打开!";
const char kTooLargeEn[] = "The file is larger than 4 GB and cannot be sent. Nothing was sent.";
const char kTooLargeCn[] = "文件大于4GB, 无法发送. 未发送任何数据.";
const char kReadErrorEn[] = "The file could not be read to the end. The send was stopped.";
const char kReadErrorCn[] = "文件读取失败, 发送已停止.";
const char kPortErrorCn[] = "当前串口号无效!\r\n请检查后重新打开!如usb串口松了。\r\n或者被其他程序占用了.";
const char kNetErrorEn[] = "The network link failed while sending the file. The send was stopped.";
const char kNetErrorCn[] = "发送文件时网络连接出错, 发送已停止.";
}  // namespace

namespace {
// A file send over the window's link: blocks through the Sender (counted),
// turns and pauses of the long run that holds the link.
class LinkFileSendPort : public FileSendPort {
public:
    // Holds references only, so it must not outlive the LongRun and Sender it wraps. Button4Click
    // builds all three on its stack.
    LinkFileSendPort(LongRun& run, Sender& sender) : run_(run), sender_(sender) {}
    // Turns the two link exceptions that mean the user ended the send into results. Any other
    // exception from send passes through to FileSendRun::run, which reports WriteFailed.
    Write write(const std::string& block) override {
        try {
            sender_.send(block);
            return Write::Sent;
        } catch (const LinkWriteStopped&) {
            return Write::Stopped;  // Stop while the block waited for the line: the user's abort
        } catch (const LinkClosedDuringWrite&) {
            return Write::LinkClosed;
        }
    }
    void turn() override { run_.turn(); }
    void pause(uint32_t ms) override { run_.pause(ms); }
    bool stopRequested() const override { return run_.stopRequested(); }
    void clearStop() override { run_.clearStop(); }
    void progress(bool last, uint64_t sent, int percent) override { run_.progress(last, sent, percent); }

private:
    LongRun& run_;
    Sender& sender_;
};
}  // namespace

FileSender::FileSender(const Controls& controls, Host& host, Console& console, Sender& sender, Links& links,
                       PortControl& port, ReceiveLog& log, KeptTexts& kept, const Services& services,
                       QObject* parent)
    : QObject(parent),
      c_(controls),
      host_(host),
      console_(console),
      sender_(sender),
      links_(links),
      port_(port),
      log_(log),
      kept_(kept),
      s_(services) {
    connect(c_.Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(c_.Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(); }));
    connect(c_.Button8, &QPushButton::clicked, this, Guarded([this] { Button8Click(); }));
    OnMenuClick(c_.sendfile_0, this, [this] { sendfile_0Click(); });
    OnMenuClick(c_.sendfile_1, this, [this] { sendfile_1Click(); });
    OnMenuClick(c_.sendfile_10, this, [this] { sendfile_10Click(); });
    OnMenuClick(c_.sendfile_50, this, [this] { sendfile_50Click(); });
    OnMenuClick(c_.sendfile_100, this, [this] { sendfile_100Click(); });
}

QString FileSender::fileName() const { return c_.Edit2->text(); }

void FileSender::setSendEnabled(bool on) { c_.Button4->setEnabled(on); }

namespace {
// Ordered like the action arrays in pauseSetting and applyPauseSetting; an index means the same
// entry in all three.
const char* const kPauseValues[] = {"0", "1", "10", "50", "100"};
}

std::string FileSender::pauseSetting() const {
    const QAction* items[] = {c_.sendfile_0, c_.sendfile_1, c_.sendfile_10, c_.sendfile_50, c_.sendfile_100};
    std::string value;  // none checked is written as nothing, which reads back as none
    for (size_t i = 0; i < 5; ++i)
        if (items[i]->isChecked()) value = kPauseValues[i];
    return value;
}

void FileSender::applyPauseSetting(const std::string& value) {
    QAction* items[] = {c_.sendfile_0, c_.sendfile_1, c_.sendfile_10, c_.sendfile_50, c_.sendfile_100};
    // An entry is checked only on an exact text match. An empty or unknown stored value therefore
    // leaves every entry unchecked, which pauseMs reads as 0.
    for (size_t i = 0; i < 5; ++i) items[i]->setChecked(value == kPauseValues[i]);
}

void FileSender::Button3Click() {
    // The file is read from Edit2 after the dialog, so a cancelled dialog still previews the path
    // already there.
    QString path = c_.Edit2->text();
    if (s_.dialogs.openFile(path)) {
        c_.Edit2->setText(path);
        c_.Edit2->setCursorPosition(static_cast<int>(path.size()));
    }
    std::string bytes;
    uint64_t size = 0;
    try {
        ReadOnlyFile file(c_.Edit2->text().toLocal8Bit().toStdString());
        size = file.size();
        // At most kFilePreviewBytes (4000) bytes are read, while size is the whole file. A
        // 5000-byte file therefore previews 4000 bytes under a header giving 5000.
        bytes.resize(kFilePreviewBytes);
        size_t got = 0;
        while (got < bytes.size()) {
            const size_t n = file.read(&bytes[got], bytes.size() - got);
            if (n == 0) break;
            got += n;
        }
        bytes.resize(got);
    } catch (const FileError&) {
        // A file that cannot be opened or read leaves the logs and the console untouched.
        return;  // nothing to preview
    }
    // The preview takes the place of the received text in both displays.
    log_.showPreview(bytes, PreviewText(bytes));
    console_.clear();
    console_.print(PreviewHeader(size, bytes.size(), IsEnglish));
    // Prints whichever log matches the receive window's HEX setting.
    console_.printData(host_.hexDisplay() ? log_.hexLog() : log_.textLog());
}

void FileSender::Button8Click() {
    links_.stopNow();  // a write waiting for the link ends too
}

void FileSender::choosePause(QAction* chosen) {
    for (QAction* a : {c_.sendfile_0, c_.sendfile_1, c_.sendfile_10, c_.sendfile_50, c_.sendfile_100})
        a->setChecked(a == chosen);
}
void FileSender::sendfile_0Click() { choosePause(c_.sendfile_0); }
void FileSender::sendfile_1Click() { choosePause(c_.sendfile_1); }
void FileSender::sendfile_10Click() { choosePause(c_.sendfile_10); }
void FileSender::sendfile_50Click() { choosePause(c_.sendfile_50); }
void FileSender::sendfile_100Click() { choosePause(c_.sendfile_100); }

uint32_t FileSender::pauseMs() const {
    // Checked from the longest pause down, so if several entries are checked the longest wins.
    // None checked means no pause.
    if (c_.sendfile_100->isChecked()) return 100;
    if (c_.sendfile_50->isChecked()) return 50;
    if (c_.sendfile_10->isChecked()) return 10;
    if (c_.sendfile_1->isChecked()) return 1;
    return 0;
}

void FileSender::Button4Click() {
    const bool serial = links_.mode() == Links::Serial;
    // The serial port is opened first. The connection check below applies only to the other modes.
    if (serial) port_.openAsUser();
    if (!serial && !links_.netConnected()) {
        s_.dialogs.message("No connected!");
        return;
    }
    // Sending only reads the file: a read-only file can be sent too.
    std::unique_ptr<ReadOnlyFile> opened;
    try {
        opened = std::make_unique<ReadOnlyFile>(c_.Edit2->text().toLocal8Bit().toStdString());
    } catch (const FileError&) {
        s_.dialogs.message(IsEnglish ? G(kNoFileEn) : G(kNoFileCn));
        return;
    }
    ReadOnlyFile& file = *opened;
    const uint64_t fileSize = file.size();
    // FileSendRun keeps the size as 32 bits, so larger files are refused before anything is sent.
    if (fileSize > UINT32_MAX) {
        s_.dialogs.message(IsEnglish ? G(kTooLargeEn) : G(kTooLargeCn));
        return;
    }
    const uint32_t size = static_cast<uint32_t>(fileSize);
    // The rate is asked for only on serial; on a network link baud stays 0, and the notice takes
    // its network form from !serial.
    const int32_t baud = serial ? host_.serialRate() : 0;
    console_.clear();
    console_.print(FileSendNotice(size, baud, !serial, IsEnglish));
    // Shows the notice before the first block goes out.
    console_.showNow();

    // A link switch asked for meanwhile ends the send and waits for it.
    LongRun run(links_, s_.clock);
    // The run and this connection exist only for this call.
    connect(&run, &LongRun::progressed, this, &FileSender::progressed);
    emit runBegan();
    c_.Button4->setEnabled(false);
    LinkFileSendPort port(run, sender_);
    // The lambda reads the menu at each block, so the pause can be changed mid-send.
    FileSendRun send(port, file, size, [this] { return pauseMs(); });
    const FileSendEnd end = send.run();
    std::string failure;
    if (end == FileSendEnd::WriteFailed) {
        try {
            // failure() holds what the write threw. Rethrowing it recovers the std::exception
            // whose reason is appended to the message.
            std::rethrow_exception(send.failure());
        } catch (const std::exception& e) {
            failure = serial ? WithReason(IsEnglish ? G(kSerialPortErrorEn) : G(kPortErrorCn), e)
                             : WithReason(IsEnglish ? G(kNetErrorEn) : G(kNetErrorCn), e);
        }
    }
    // The file is released before the outcome is reported.
    opened.reset();
    // WriteFailed is split by link kind: a serial failure goes to port_.failed, and a network
    // failure stops auto sending and may show a dialog.
    const bool portFault = end == FileSendEnd::WriteFailed && serial;
    const bool netFault = end == FileSendEnd::WriteFailed && !serial;
    // Composed when shown: the language may change during the run.
    switch (end) {
        case FileSendEnd::Done: console_.print(IsEnglish ? G("Send ok！") : G("发送完毕！")); break;
        case FileSendEnd::UserStop:
        // A closed link is reported the same way as a user stop.
        case FileSendEnd::LinkClosed: console_.print(IsEnglish ? G("User abort！\r\n") : G("用户中止！\r\n")); break;
        case FileSendEnd::WriteFailed:
            // The serial port has nothing to do with a network failure; the send may be tried again.
            if (netFault) host_.stopAutoSending();
            break;
        case FileSendEnd::ReadFailed: break;
    }
    // The send button stays disabled after a closed link or a serial failure. Every other end
    // re-enables it.
    if (end != FileSendEnd::LinkClosed && !portFault) c_.Button4->setEnabled(true);
    // A stop is requested for every end, whatever the outcome.
    links_.requestStop();
    // siteText is false only after a write failure.
    emit runEnded(end != FileSendEnd::WriteFailed);
    if (end == FileSendEnd::ReadFailed) s_.dialogs.message(IsEnglish ? G(kReadErrorEn) : G(kReadErrorCn));
    // A UDP datagram that cannot go is told on the status line.
    if (netFault && links_.mode() != Links::Udp) s_.dialogs.message(failure);
    // Runs last, after runEnded, with the composed serial message.
    if (portFault) port_.failed(failure);
}

void FileSender::store(StoredValues& values) {
    // Stores the pause as its text form ("" when none is checked) and the path through KeptTexts.
    values[SettingKey::FilePause] = pauseSetting();
    values[SettingKey::FileName] = TextValue(kept_, c_.Edit2);
}

bool FileSender::restore(const IniRecord& r) {
    if (r.is(SettingKey::FilePause)) applyPauseSetting(r.f2);
    else if (r.is(SettingKey::FileName)) SetTextValue(kept_, c_.Edit2, r.f2);
    else return false;
    return true;
}
