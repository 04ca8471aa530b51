// Sending a file in blocks, its preview and the pause menu.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <memory>

#include "app/commainform.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "base/safefile.h"
#include "link/longrun.h"
#include "link/serialsettings.h"
#include "rx/rxconvert.h"
#include "tx/filesend.h"
#include "ui/panels.h"
#include "ui/receiveview.h"

namespace {

// The file ended before its length said (it shrank, or the medium failed).
struct FileReadError {};

const char kNoFileEn[] = "File does not exist or has been opened by another program!";
const char kNoFileCn[] = "文件不存在或者已经被别的程序打开!";
const char kTooLargeEn[] = "The file is larger than 4 GB and cannot be sent. Nothing was sent.";
const char kTooLargeCn[] = "文件大于4GB, 无法发送. 未发送任何数据.";
const char kReadErrorEn[] = "The file could not be read to the end. The send was stopped.";
const char kReadErrorCn[] = "文件读取失败, 发送已停止.";
const char kPortErrorEn[] =
    "Current Serial port Error!!!\r\n1.The USB is loose？\r\n2.The Baudrate is too high？\r\n3.The mainboard COM "
    "Should be Lower than 115200BPS..\r\nPlease test: 115200,8,1,None,None\r\n4.it is occupied by other programs?";
const char kPortErrorCn[] = "当前串口号无效!\r\n请检查后重新打开!如usb串口松了。\r\n或者被其他程序占用了.";
const char kNetErrorEn[] = "The network link failed while sending the file. The send was stopped.";
const char kNetErrorCn[] = "发送文件时网络连接出错, 发送已停止.";
}  // namespace

// Buttons are connected through Guarded and the pause entries through OnMenuClick, each calling
// the matching handler of this form.
void TForm1::wireFileSend() {
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(); }));
    connect(Button8, &QPushButton::clicked, this, Guarded([this] { Button8Click(); }));
    OnMenuClick(sendfile_0, this, [this] { sendfile_0Click(); });
    OnMenuClick(sendfile_1, this, [this] { sendfile_1Click(); });
    OnMenuClick(sendfile_10, this, [this] { sendfile_10Click(); });
    OnMenuClick(sendfile_50, this, [this] { sendfile_50Click(); });
    OnMenuClick(sendfile_100, this, [this] { sendfile_100Click(); });
}

void TForm1::Button3Click() {
    QString path = Edit2->text();
    if (platform_.dialogs->openFile(path)) {
        Edit2->setText(path);
        Edit2->setCursorPosition(static_cast<int>(path.size()));
    }
    std::string bytes;
    uint64_t size = 0;
    try {
        // At most kFilePreviewBytes bytes are read, while size is the whole file for the header.
        ReadOnlyFile file(Edit2->text().toLocal8Bit().toStdString());
        size = file.size();
        bytes.resize(kFilePreviewBytes);
        size_t got = 0;
        while (got < bytes.size()) {
            const size_t n = file.read(&bytes[got], bytes.size() - got);
            if (n == 0) break;
            got += n;
        }
        bytes.resize(got);
    } catch (const FileError&) {
        // A file that cannot be opened or read leaves the logs and the memo as they were.
        return;  // nothing to preview
    }
    // The hex log is rebuilt from the preview bytes and the text log replaced, so both receive
    // displays show the preview instead of received data.
    rxLog_.RxHexLog.clear();
    AppendHexText(rxLog_.RxHexLog, bytes.data(), bytes.size());
    rxLog_.RxTextLog = PreviewText(bytes);
    Memo->clear();
    winprint(PreviewHeader(size, bytes.size(), IsEnglish));
    // CheckBox5 chooses which of the two logs is printed.
    winprint(CheckBox5->isChecked() ? rxLog_.RxHexLog : rxLog_.RxTextLog);
}

// Slot for LongRun::progressed: panel 1 shows the sender's TxCount, panel 0 the file position, and
// the bar the percent.
void TForm1::showRunProgress(uint64_t filePosition, int percent) {
    StatusBar1->setPanelText(1, QStringLiteral("S:%1").arg(sender_->TxCount));
    StatusBar1->setPanelText(0, QStringLiteral("File:%1").arg(filePosition));
    ProgressBar1->setValue(percent);
}

void TForm1::Button8Click() {
    links_->stopNow();  // a write waiting for the link ends too
}

void TForm1::chooseFilePause(QAction* chosen) {
    for (QAction* a : {sendfile_0, sendfile_1, sendfile_10, sendfile_50, sendfile_100}) a->setChecked(a == chosen);
}
void TForm1::sendfile_0Click() { chooseFilePause(sendfile_0); }
void TForm1::sendfile_1Click() { chooseFilePause(sendfile_1); }
void TForm1::sendfile_10Click() { chooseFilePause(sendfile_10); }
void TForm1::sendfile_50Click() { chooseFilePause(sendfile_50); }
void TForm1::sendfile_100Click() { chooseFilePause(sendfile_100); }

uint32_t TForm1::filePauseMs() const {
    if (sendfile_100->isChecked()) return 100;
    if (sendfile_50->isChecked()) return 50;
    if (sendfile_10->isChecked()) return 10;
    if (sendfile_1->isChecked()) return 1;
    return 0;
}

void TForm1::Button4Click() {
    if (links_->mode() == Links::Serial) openPortAsUser();
    if (links_->mode() != Links::Serial && !links_->netConnected()) {
        platform_.dialogs->message("No connected!");
        return;
    }
    // Sending only reads the file: a read-only file can be sent too.
    std::unique_ptr<ReadOnlyFile> opened;
    try {
        opened = std::make_unique<ReadOnlyFile>(Edit2->text().toLocal8Bit().toStdString());
    } catch (const FileError&) {
        platform_.dialogs->message(IsEnglish ? G(kNoFileEn) : G(kNoFileCn));
        return;
    }
    ReadOnlyFile& file = *opened;
    const uint64_t fileSize = file.size();
    // The loop counts in uint32_t, so files over UINT32_MAX are refused before anything is sent.
    if (fileSize > UINT32_MAX) {
        platform_.dialogs->message(IsEnglish ? G(kTooLargeEn) : G(kTooLargeCn));
        return;
    }
    const uint32_t size = static_cast<uint32_t>(fileSize);
    int32_t baud = 0;
    // Index 0 of ComComboBox2 takes the custom rate from ComPort. Any other index takes
    // BaudRateTable at the port's baud index.
    if (links_->mode() == Links::Serial)
        baud = ComComboBox2->currentIndex() == 0 ? ComPort->customBaud()
                                                  : BaudRateTable[static_cast<size_t>(ComPort->baudIndex())];
    Memo->clear();
    winprint(FileSendNotice(size, baud, links_->mode() != Links::Serial, IsEnglish));
    // Repaints at once so the notice is drawn before the send loop starts.
    Memo->viewport()->repaint();

    // A link switch asked for meanwhile ends the send and waits for it.
    LongRun run(*links_, *platform_.clock);
    connect(&run, &LongRun::progressed, this, &TForm1::showRunProgress);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    Button4->setEnabled(false);
    Button_Open->setEnabled(false);
    uint32_t sent = 0;
    bool readFailed = false;
    // Shared by the two abort paths raised by the link. It hides the bar, restores the site text
    // and prints the abort message.
    const auto endedByUser = [this] {
        ProgressBar1->hide();
        StatusBar1->setPanelText(0, QLatin1String(kSiteText));
        winprint(IsEnglish ? G("User abort！\r\n") : G("用户中止！\r\n"));
    };
    try {
        const uint32_t blocks = size / kFileBlock;
        // The file is read as it goes, a bounded buffer at a time.
        std::string buffer;
        size_t used = 0;
        // The buffer refills only when fewer than n unread bytes remain. It drops the consumed
        // front and appends at least 64 KiB (or n), looping because a read may return less than
        // asked.
        auto next = [&](size_t n) -> std::string {
            if (buffer.size() - used < n) {
                buffer.erase(0, used);
                used = 0;
                const size_t want = std::max<size_t>(n, 64 << 10);
                const size_t had = buffer.size();
                buffer.resize(had + want);
                size_t got = 0;
                try {
                    while (got < want) {
                        const size_t r = file.read(&buffer[had + got], want - got);
                        if (r == 0) break;
                        got += r;
                    }
                } catch (const FileError&) {
                    // A read error becomes FileReadError so it is caught apart from link failures,
                    // which arrive as std::exception.
                    throw FileReadError();
                }
                buffer.resize(had + got);
            }
            // If the buffer is still short after a refill, the file ended before its size said it
            // would.
            if (buffer.size() - used < n) throw FileReadError();
            std::string block = buffer.substr(used, n);
            used += n;
            return block;
        };
        bool aborted = false;
        for (uint32_t k = 0; k < blocks; ++k) {
            // send may throw LinkWriteStopped, LinkClosedDuringWrite or another exception, and
            // each leaves the loop for its own handler below.
            sender_->send(next(kFileBlock));
            sent += kFileBlock;
            // The percent is k*100/blocks + 1, so 4 blocks report 1, 26, 51 and 76.
            run.progress(k + 1 == blocks, sent, static_cast<int>(static_cast<uint64_t>(k) * 100 / blocks + 1));
            run.turn();
            // Stop is checked after turn, so a click handled then ends the send before the pause
            // and the next block.
            if (run.stopRequested()) {
                run.clearStop();
                winprint(IsEnglish ? G("User abort！\r\n") : G("用户中止！\r\n"));
                aborted = true;
                break;
            }
            if (const uint32_t pause = filePauseMs()) run.pause(pause);
        }
        // After a stop between blocks the rest is skipped, but the status text, bar and buttons
        // are restored just as after a full send.
        if (!aborted) {
            const size_t rest = size % kFileBlock;
            if (rest > 0) {
                sender_->send(next(rest));
                sent += static_cast<uint32_t>(rest);
            }
            winprint(IsEnglish ? G("Send ok！") : G("发送完毕！"));
        }
        StatusBar1->setPanelText(0, QLatin1String(kSiteText));
        ProgressBar1->setValue(100);
        ProgressBar1->hide();
        Button4->setEnabled(true);
        Button_Open->setEnabled(true);
    } catch (const FileReadError&) {
        // Only a flag is set here; the handling runs after the try block.
        readFailed = true;
    } catch (const LinkWriteStopped&) {
        // Stop while a block waited for the link: the user's abort.
        links_->clearStop();
        endedByUser();
        // Only this abort path re-enables the send button; a closed link leaves it disabled.
        Button4->setEnabled(true);
    } catch (const LinkClosedDuringWrite&) {
        endedByUser();  // the user closed or switched the link
    } catch (const std::exception& e) {
        ProgressBar1->hide();
        // Serial failures go to portFailed and leave Button4 disabled.
        if (links_->mode() == Links::Serial) {
            portFailed(WithReason(IsEnglish ? G(kPortErrorEn) : G(kPortErrorCn), e));
        } else {
            // The serial port has nothing to do with it; the send may be tried again.
            stopAutoSending();
            links_->requestStop();
            Button4->setEnabled(true);
            platform_.dialogs->message(WithReason(IsEnglish ? G(kNetErrorEn) : G(kNetErrorCn), e));
        }
    }
    if (readFailed) {
        // The file shrank or the medium failed: the link is fine.
        ProgressBar1->hide();
        StatusBar1->setPanelText(0, QLatin1String(kSiteText));
        Button4->setEnabled(true);
        platform_.dialogs->message(IsEnglish ? G(kReadErrorEn) : G(kReadErrorCn));
    }
    opened.reset();
    // Whatever the outcome, the file is released, a stop is requested and Button_Open is
    // re-enabled.
    links_->requestStop();
    Button_Open->setEnabled(true);
}
