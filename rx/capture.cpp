// Keeping received data on disk: "save data" and the capture file.

#include "app/commainform.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "rx/rxfiles.h"
#include "ui/receiveview.h"

namespace {

const char kNotWritableEn[] = "The directory is not to be written.Please try other.";
const char kNotWritableCn[] = "当前目录不可写!请拷贝exe文件到且它目录试试.";
const char kCaptureBrokenEn[] = "\r\nThe capture file is incomplete from here on, it could not be written: ";
const char kCaptureBrokenCn[] = "\r\n接收文件从此处起不完整, 无法写入: ";
}  // namespace

void TForm1::wireCapture() {
    connect(Button42, &QPushButton::clicked, this, Guarded([this] { Button42Click(); }));
    connect(CheckBox19, &QCheckBox::toggled, this, Guarded([this] { CheckBox19Click(); }));
}

std::string TForm1::programFolder(FileKind kind) {
    SystemInfo& sys = *platform_.system;
    const std::string exe = sys.exeFolder();
    const bool besideProgram = sys.folderWritable(exe);
    const std::string folder =
        ProgramFolder(kind, exe, besideProgram, [&sys](const char* name) { return sys.environment(name); });
    if (folder.empty()) throw FileError(FileError::NoFolder, "there is no home folder for the program's files");
    // The user's own folders are made private; the executable's is there.
    try {
        if (!besideProgram) MakePrivateFolder(folder);
    } catch (const FileError& e) {
        throw FileError(FileError::NoFolder, e.what());
    }
    return folder;
}

std::string TForm1::fileTimeStamp() {
    const LocalTime t = platform_.clock->localTime();
    return FileTimeStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void TForm1::Button42Click() {
    const std::string folder = programFolder(FileKind::Data);
    const std::string stamp = fileTimeStamp();
    const std::string windowFile = folder + "/SaveWindows" + stamp + ".TXT";
    const std::string dataFile = folder + "/SAVE" + stamp + ".DAT";
    std::string text;
    for (const QString& line : Memo->displayedLines()) {
        text += QToGbk(line);
        text += "\r\n";
    }
    // A failure here reaches the standard error box.
    ReplaceFile(windowFile, text);
    try {
        ReplaceFile(dataFile, rxLog_.RxRawLog);
    } catch (const FileError&) {
        platform_.dialogs->message(IsEnglish ? G(kNotWritableEn) : G(kNotWritableCn));
        return;
    }
    const std::string shownData = QToGbk(QString::fromLocal8Bit(dataFile.c_str()));
    const std::string shownWindow = QToGbk(QString::fromLocal8Bit(windowFile.c_str()));
    if (IsEnglish)
        platform_.dialogs->message("The data has been saved in the current directory!,file name:\r\n" + shownData +
                                   "\r\nWindow contents has been saved to:\r\n" + shownWindow);
    else
        platform_.dialogs->message(G("收到的原始数据已保存在当前目录!,文件名:\r\n") + shownData +
                                   G("\r\n接收窗口显示的内容保存在:\r\n") + shownWindow);
}

void TForm1::CheckBox19Click() {
    if (!CheckBox19->isChecked()) {
        capture_->close();
        return;
    }
    std::string link;
    switch (links_->mode()) {
        case Links::TcpClient: link = "TCPCLIENT"; break;
        case Links::Udp: link = "UDP"; break;
        case Links::TcpServer: link = "TCPSERVER"; break;
        default: link = ComPort->portName(); break;
    }
    std::string folder;
    try {
        folder = programFolder(FileKind::Data);
    } catch (const FileError&) {
        platform_.dialogs->message(IsEnglish ? G(kNotWritableEn) : G(kNotWritableCn));
        return;
    }
    RxCaptureFileName = folder + "/ReceivedTofile-" + link + "-" + fileTimeStamp() + ".DAT";
    captureReported_ = false;
    std::string reason;
    if (!capture_->open(RxCaptureFileName, reason)) {
        platform_.dialogs->message(IsEnglish ? G(kNotWritableEn) : G(kNotWritableCn));
        return;  // the box stays checked; each chunk tries again
    }
    const std::string shown = QToGbk(QString::fromLocal8Bit(RxCaptureFileName.c_str()));
    platform_.dialogs->message(IsEnglish ? "The later received data will be saved to:\r\n" + shown
                                         : G("之后接收到的数据都将存到：\r\n") + shown);
}

void TForm1::captureAppend(const std::string& data, int count) {
    std::string reason;
    if (!capture_->isOpen() && !capture_->open(RxCaptureFileName, reason)) return;  // not reported again
    if (capture_->append(data.data(), static_cast<size_t>(std::max(0, count)), reason)) return;
    // Once per capture: received bytes are missing from the file from here on.
    capture_->close();
    if (captureReported_) return;
    captureReported_ = true;
    winprint((IsEnglish ? G(kCaptureBrokenEn) : G(kCaptureBrokenCn)) + G(reason.c_str()) + "\r\n");
}
