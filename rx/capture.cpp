// SPDX-License-Identifier: GPL-3.0-or-later
#include "rx/capture.h"

#include <QCheckBox>
#include <QPushButton>
#include <algorithm>

#include "base/clock.h"
#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "base/programfolder.h"
#include "base/safefile.h"
#include "base/services.h"
#include "link/links.h"
#include "rx/receivelog.h"
#include "rx/rxfiles.h"
#include "ui/panels.h"

namespace {

// Keeps received data on disk in two ways. Button42 writes the window's shown text and the raw log
// to two files with a timestamp in the program's data folder. Switching CheckBox19 on builds one
// capture file name from the link kind and a timestamp and opens it, and append() adds each
// received chunk to that file, reopening it whenever it is closed. A refusal reported by the file
// (refused()) unchecks the box through stopRefused(), and the toggled handler then closes the
// file. Any other write failure closes the file but leaves the box checked, is printed once per
// capture, and each later chunk tries to reopen.
const char kNotWritableEn[] = "The directory is not to be written.Please try other.";
const char kNotWritableCn[] = "当前目录不可写!请拷贝exe文件到且它目录试试.";
const char kCaptureBrokenEn[] = "\r\nThe capture file is incomplete from here on, it could not be written: ";
const char kCaptureBrokenCn[] = "\r\n接收文件从此处起不完整, 无法写入: ";
const char kCaptureRefusedEn[] = "\r\nReceiving to a file has stopped: ";
const char kCaptureRefusedCn[] = "\r\n接收数据到文件已停止: ";
}  // namespace

Capture::Capture(const Controls& controls, Console& console, const ReceiveLog& log, const Links& links,
                 const Services& services, QObject* parent)
    : QObject(parent),
      c_(controls),
      console_(console),
      log_(log),
      links_(links),
      s_(services),
      file_(std::make_unique<AppendFile>()) {
    connect(c_.Button42, &QPushButton::clicked, this, Guarded([this] { Button42Click(); }));
    // toggled fires on programmatic setChecked as well, which is how stopRefused() closes the
    // file.
    connect(c_.CheckBox19, &QCheckBox::toggled, this, Guarded([this] { CheckBox19Click(); }));
}

Capture::~Capture() = default;

bool Capture::capturing() const { return c_.CheckBox19->isChecked(); }

void Capture::markOption(const QColor& face) {
    // The box is shown yellow while checked, so a changed handling of received data is visible.
    SetWidgetBackground(c_.CheckBox19, c_.CheckBox19->isChecked() ? kOptionYellow : face);
}

std::string Capture::fileTimeStamp() {
    const LocalTime t = s_.clock.localTime();
    return FileTimeStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void Capture::Button42Click() {
    const std::string folder = ProgramFolderFor(s_.system, FileKind::Data);
    const std::string stamp = fileTimeStamp();
    const std::string windowFile = folder + "/SaveWindows" + stamp + ".TXT";
    const std::string dataFile = folder + "/SAVE" + stamp + ".DAT";
    // A failure here reaches the standard error box.
    ReplaceFile(windowFile, console_.shownText());
    try {
        // The raw log may hold 0x00 bytes; only this write's failure gets the "not writable" box.
        ReplaceFile(dataFile, log_.rawLog());
    } catch (const FileError&) {
        s_.dialogs.message(IsEnglish ? G(kNotWritableEn) : G(kNotWritableCn));
        return;
    }
    // The file names are converted from the local 8-bit encoding to GBK, because the message texts
    // are GBK.
    const std::string shownData = QToGbk(QString::fromLocal8Bit(dataFile.c_str()));
    const std::string shownWindow = QToGbk(QString::fromLocal8Bit(windowFile.c_str()));
    if (IsEnglish)
        s_.dialogs.message("The data has been saved in the current directory!,file name:\r\n" + shownData +
                                   "\r\nWindow contents has been saved to:\r\n" + shownWindow);
    else
        s_.dialogs.message(G("收到的原始数据已保存在当前目录!,文件名:\r\n") + shownData +
                                   G("\r\n接收窗口显示的内容保存在:\r\n") + shownWindow);
}

void Capture::CheckBox19Click() {
    if (!c_.CheckBox19->isChecked()) {
        file_->close();
        return;
    }
    std::string link;
    // Any mode other than the three network ones is named by its serial port.
    switch (links_.mode()) {
        case Links::TcpClient: link = "TCPCLIENT"; break;
        case Links::Udp: link = "UDP"; break;
        case Links::TcpServer: link = "TCPSERVER"; break;
        default: link = links_.serialPortName(); break;
    }
    std::string folder;
    try {
        folder = ProgramFolderFor(s_.system, FileKind::Data);
    } catch (const FileError&) {
        s_.dialogs.message(IsEnglish ? G(kNotWritableEn) : G(kNotWritableCn));
        return;
    }
    // For example folder + "/ReceivedTofile-UDP-" + stamp + ".DAT"; each switch-on builds a new
    // name.
    RxCaptureFileName = folder + "/ReceivedTofile-" + link + "-" + fileTimeStamp() + ".DAT";
    // Cleared so that a new capture reports its first failed write again.
    reported_ = false;
    std::string reason;
    if (!file_->open(RxCaptureFileName, reason)) {
        if (file_->refused()) {
            stopRefused(reason);
            return;
        }
        // An open failure of the system: the file stays closed and append() retries it.
        s_.dialogs.message(IsEnglish ? G(kNotWritableEn) : G(kNotWritableCn));
        return;  // the box stays checked; each chunk tries again
    }
    const std::string shown = QToGbk(QString::fromLocal8Bit(RxCaptureFileName.c_str()));
    s_.dialogs.message(IsEnglish ? "The later received data will be saved to:\r\n" + shown
                                         : G("之后接收到的数据都将存到：\r\n") + shown);
}

void Capture::stopRefused(const std::string& reason) {
    console_.print((IsEnglish ? G(kCaptureRefusedEn) : G(kCaptureRefusedCn)) +
                   QToGbk(QString::fromLocal8Bit(reason.c_str())) + "\r\n");
    c_.CheckBox19->setChecked(false);  // its handler closes the file
}

void Capture::append(const std::string& data, int count) {
    std::string reason;
    // Reopens after a failed first open or after a failed append closed the file, always under the
    // last switch-on's name.
    if (!file_->isOpen() && !file_->open(RxCaptureFileName, reason)) {
        if (file_->refused()) stopRefused(reason);
        return;  // an error of the system is not reported again
    }
    // A negative count writes nothing.
    if (file_->append(data.data(), static_cast<size_t>(std::max(0, count)), reason)) return;
    if (file_->refused()) {
        stopRefused(reason);
        return;
    }
    // Once per capture: received bytes are missing from the file from here on.
    file_->close();
    // reported_ is cleared only by switching the capture on again.
    if (reported_) return;
    reported_ = true;
    console_.print((IsEnglish ? G(kCaptureBrokenEn) : G(kCaptureBrokenCn)) + G(reason.c_str()) + "\r\n");
}
