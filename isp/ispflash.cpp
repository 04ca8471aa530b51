// One-click programming of STM32/GD32 flash through the chip's serial
// bootloader: reset into the bootloader with DTR/RTS, synchronise, erase,
// write the HEX file's image in 256-byte blocks, start the program.
//
// The run never reads the port: the receive path appends every byte to
// RxRawLog as usual, and the run reads the chip's replies from there while
// it waits on the event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <QTimer>

#include "app/commainform.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "base/safefile.h"
#include "isp/bootproto.h"
#include "isp/hexload.h"
#include "link/serialsettings.h"
#include "ui/panels.h"
#include "ui/receiveview.h"

namespace {
const TForm1::Wiring wiring(95, &TForm1::wireIsp);

constexpr int kMiddleBaudIndex = 18;  // 500000 bit/s, for CH340-type adapters
constexpr int kLowBaudIndex = 13;     // 115200 bit/s
constexpr int kEvenParity = 2, kNoParity = 0, kOneStopBit = 0;
constexpr int kSyncPolls = 300;       // 100 ms each
constexpr uint32_t kReplyLimitMs = 10000;   // a chip that stopped answering
constexpr int kTurnMs = 100;                // a wait for replies looks at the clock this often
constexpr uint32_t kEraseLimitMs = 120000;  // a mass erase of a large part
constexpr qint64 kMaxHexFile = 64 << 20;    // far beyond any microcontroller's flash

// Ways out of a run, each with its line in the receive window.
enum class Leave { CannotConnect, DataCheck, UserAbort, NoAnswer };
struct LeaveRun {
    Leave why;
};
// The port failed (a write, a line, or the device went away).
struct PortFault {
    std::string reason;
};

class IspRun {
public:
    explicit IspRun(TForm1& f) : f_(f) {
        // Wakes the waits now and then, so that a silent chip is noticed
        // even when nothing else happens.
        wake_.start(100);
    }
    void run();

private:
    enum class Load { NoFile, NotHex, Image };
    Load loadHex();
    void takeOverPort();
    void resetIntoBootloader();
    void synchronise();
    void identify();
    void readFlashSize();
    void erase();
    void program();
    void startProgram();
    void restoreSettings();
    void closing();

    std::string text(IspText t) const { return IspString(t, IsEnglish); }
    void print(const std::string& s) { f_.winprint(s); }
    uint64_t replies() const { return f_.rxTotal() - replyMark_; }
    void mark() { replyMark_ = f_.rxTotal(); }
    // Byte k (from 1) of what the run has received since the last clear,
    // counted as rxTotal() counts; 0 when the log no longer holds it.
    uint8_t replyByte(uint64_t k) const;
    void write(const std::string& frame);
    // Waits on the event loop until n replies beyond the mark are in; a
    // chip silent for longer than limitMs has stopped answering.
    void waitReplies(uint64_t n, uint32_t limitMs = kReplyLimitMs);
    // Takes the next reply; false when it is not the acknowledge.
    bool acknowledged(uint32_t limitMs = kReplyLimitMs);
    void expectAck(uint32_t limitMs = kReplyLimitMs) {
        if (!acknowledged(limitMs)) throw LeaveRun{Leave::DataCheck};
    }
    // A synchronisation poll: up to 100 ms, over as soon as a reply is in.
    void pollPause();

    TForm1& f_;
    SerialComponent& port_ = *f_.ComPort;
    bool wasOpen_ = false;
    int savedBaud_ = 0;
    bool savedTimeStamps_ = false;
    uint64_t replyMark_ = 0;
    uint64_t runStart_ = 0;  // rxTotal() when the run cleared the logs
    FlashImage image_;
    QTimer wake_;
};

uint8_t IspRun::replyByte(uint64_t k) const {
    const uint64_t total = f_.rxTotal();
    const uint64_t absolute = runStart_ + k;
    if (absolute > total || total - absolute >= f_.receiveLog().RxRawLog.size()) return 0;
    return static_cast<uint8_t>(f_.receiveLog().RxRawLog[f_.receiveLog().RxRawLog.size() - 1 - (total - absolute)]);
}

void IspRun::write(const std::string& frame) {
    try {
        f_.links().write(frame);
    } catch (const std::exception& e) {
        throw PortFault{e.what()};
    }
}

void IspRun::waitReplies(uint64_t n, uint32_t limitMs) {
    Clock& clock = *f_.platform().clock;
    const uint32_t since = clock.tickCount();
    uint64_t seen = replies();
    while (replies() < n) {
        f_.links().waitForEvents(kTurnMs);
        if (f_.links().stopRequested()) throw LeaveRun{Leave::UserAbort};
        if (!port_.connected()) throw PortFault{"the serial port was closed"};
        if (replies() != seen) {
            seen = replies();
            continue;
        }
        if (clock.tickCount() - since >= limitMs) throw LeaveRun{Leave::NoAnswer};
    }
}

bool IspRun::acknowledged(uint32_t limitMs) {
    waitReplies(1, limitMs);
    ++replyMark_;
    return replyByte(replyMark_ - runStart_) == kBootAck;
}

void IspRun::pollPause() {
    if (f_.platform().clock->jumpPause(100)) {
        f_.links().turn();
        return;
    }
    QElapsedTimer deadline;
    deadline.start();
    for (qint64 left = 100; left > 0 && replies() < 1; left = 100 - deadline.elapsed())
        if (!f_.links().waitForEvents(static_cast<int>(left))) break;  // Stop: the caller sees it
}

IspRun::Load IspRun::loadHex() {
    // Programming only reads the file: a read-only file will do.
    std::unique_ptr<ReadOnlyFile> file;
    try {
        file = std::make_unique<ReadOnlyFile>(f_.Edit2->text().toLocal8Bit().toStdString());
    } catch (const FileError&) {
        f_.platform().dialogs->message(text(IspText::NoHexFileBox));
        return Load::NoFile;
    }
    const uint64_t size = file->size();
    print(QToGbk(f_.Edit2->text()) + "\r\nSize:" + std::to_string(size) + "Bytes,Baudrate: " +
          std::to_string(BaudRateTable[static_cast<size_t>(std::clamp(port_.baudIndex(), 0, 25))]) + "bps");
    f_.Memo->viewport()->repaint();
    const auto tooLarge = [this] {
        print(IsEnglish ? G("\r\nThe file is too large for a HEX file of a microcontroller (over 64 MB).\r\n")
                        : G("\r\n文件太大, 不是单片机的HEX文件 (超过64MB).\r\n"));
        return Load::NotHex;
    };
    if (size > static_cast<uint64_t>(kMaxHexFile)) return tooLarge();
    std::string bytes;
    try {
        // Capped by what is read: a file can grow after it was measured.
        bytes = file->readAll(static_cast<size_t>(kMaxHexFile));
    } catch (const FileError& e) {
        if (e.kind() == FileError::TooLarge) return tooLarge();
        print("\r\n" + std::string(e.what()) + "\r\n");
        return Load::NotHex;
    }
    file.reset();
    std::optional<FlashImage> image = LoadHexImage(bytes);
    if (!image) {
        print(text(IspText::NotHexFile));
        return Load::NotHex;
    }
    image_ = std::move(*image);
    return Load::Image;
}

void IspRun::takeOverPort() {
    try {
        const int index = f_.writemiddle->isChecked() ? kMiddleBaudIndex : kLowBaudIndex;
        port_.setBaudIndex(index);  // the serial panel follows by signal
        port_.setParity(kEvenParity);
    } catch (const std::exception&) {
        print("Set baudrate error!");
    }
}

void IspRun::resetIntoBootloader() {
    // With the one-key cable: DTR holds the chip in reset while RTS lets
    // BOOT0 rise; DTR released lets it start in the bootloader.
    try {
        port_.setDTR(true);
        port_.setRTS(true);
        f_.DelayMs(50);
        port_.setDTR(true);
        f_.DelayMs(50);
        port_.setDTR(false);
        port_.setStopBits(kOneStopBit);
    } catch (const std::exception&) {
        print(" CPU RESET error!");
    }
    f_.DelayMs(10);
}

void IspRun::synchronise() {
    try {
        f_.links().write(std::string(1, static_cast<char>(kBootSync)));
    } catch (const std::exception&) {
        print("\r\nSend 7F error");
        throw LeaveRun{Leave::CannotConnect};
    }
    print("7F ");
    for (int c = 1; replies() < 1; ++c) {
        pollPause();
        if (replies() >= 1) break;
        if (c > kSyncPolls) throw LeaveRun{Leave::CannotConnect};
        if (c % 10 == 0) {
            try {
                f_.links().write(std::string(1, static_cast<char>(kBootSync)));
            } catch (const std::exception&) {
                print("\r\nSend 7F error");
            }
            print("7F ");
        }
        if (f_.links().stopRequested()) throw LeaveRun{Leave::UserAbort};
    }
    replyMark_ = runStart_ + 1;
    if (replyByte(1) != kBootAck) {
        print("\r\nack error");
        throw LeaveRun{Leave::CannotConnect};
    }
    print(text(IspText::Connected));
}

void IspRun::identify() {
    mark();
    write(BootCommand(0x01));
    expectAck();
    waitReplies(4);
    const uint64_t at = replyMark_ - runStart_;
    print("\r\nVersion:V" + Hex2(replyByte(at + 1)) + ",Protection state:" + Hex2(replyByte(at + 2)) + " " +
          Hex2(replyByte(at + 3)) + " " + " |back:");

    mark();
    write(BootCommand(0x02));
    expectAck();
    waitReplies(4);
    const uint64_t id = replyMark_ - runStart_;
    print("\r\nMCU TYPE:" + Hex2(replyByte(id + 1)) + " " + ",MCUID:" + Hex2(replyByte(id + 2)) + " " +
          Hex2(replyByte(id + 3)) + " " + " |back:");
}

void IspRun::readFlashSize() {
    // Chips after the F1 have no size word there and refuse the read: the
    // size is only shown, so the run goes on without it.
    mark();
    write(BootCommand(0x11));
    bool ok = acknowledged();
    if (ok) {
        write(BootAddress(kFlashSizeAddress));
        ok = acknowledged();
    }
    if (ok) {
        write(BootCommand(0x03));
        ok = acknowledged();
    }
    if (!ok) {
        print(text(IspText::CapacityUnknown));
        return;
    }
    waitReplies(4);
    const uint64_t at = replyMark_ - runStart_;
    std::string line = "\r\nCapacity:";
    for (uint64_t i = 1; i <= 4; ++i) line += Hex2(replyByte(at + i)) + " ";
    print(line + "|back:");
}

void IspRun::erase() {
    mark();
    write(BootCommand(0x43));
    if (acknowledged()) {
        write(std::string("\xFF\x00", 2));  // global erase
        expectAck(kEraseLimitMs);
    } else {
        // Chips after the F1 know only the extended erase.
        write(BootCommand(0x44));
        expectAck();
        write(BootMassEraseExtended());
        expectAck(kEraseLimitMs);
    }
    print("\r\nerased OK!Start Download...\r\n");
}

void IspRun::program() {
    Clock& clock = *f_.platform().clock;
    const uint32_t start = clock.tickCount();
    mark();
    const uint32_t length = ProgramLength(image_.length);
    // The image holds at least the rounded length: it is the file's half,
    // padded with erased bytes where the file ends short of a block.
    if (image_.data.size() < length) image_.data.resize(length, 0xFF);
    QElapsedTimer shown;
    for (uint32_t p = 0; p < length; p += kBootBlock) {
        write(BootCommand(0x31));
        expectAck();
        write(BootAddress(FlashBaseAddress + p));
        expectAck();
        mark();
        write(BootData(image_.data.data() + p, kBootBlock));
        expectAck();
        f_.sender().count(kBootBlock);
        f_.showRunProgress(shown, p + kBootBlock >= length, p,
                           static_cast<int>(static_cast<uint64_t>(p) * 100 / length + 1));
        f_.links().turn();
        if (f_.links().stopRequested()) throw LeaveRun{Leave::UserAbort};
        f_.links().turn();
    }
    const uint32_t end = clock.tickCount();
    f_.ProgressBar1->setValue(100);
    f_.ProgressBar1->hide();

    mark();
    write(BootCommand(0x21));
    expectAck();
    write(BootAddress(FlashBaseAddress));
    expectAck();
    print(ProgramReport(length, end - start));
}

void IspRun::restoreSettings() {
    try {
        port_.setParity(kNoParity);
        port_.setBaudIndex(savedBaud_);
    } catch (const std::exception&) {
        print("Set baudrate error!");
    }
    f_.timeoutCRLF->setChecked(savedTimeStamps_);
}

void IspRun::closing() {
    f_.ProgressBar1->setValue(1);
    f_.ProgressBar1->hide();
    f_.Button4->setEnabled(false);
    f_.Button_Open->setEnabled(true);
    f_.isp255_stm32->setEnabled(true);
    restoreSettings();
    try {
        if (wasOpen_) port_.open();
        else port_.close();
    } catch (const std::exception& e) {
        f_.portFailed(WithReason(text(IspText::PortFault), e));
    }
}

void IspRun::run() {
    if (f_.links().mode() != Links::Serial) {
        print("\r\nPlease select a COM  which is connected to STM32!\r\n");
        return;
    }
    // A link switch asked for meanwhile sets StopFlag and waits for the run.
    LinkHold hold(f_.links());
    f_.isp255_stm32->setEnabled(false);
    f_.Memo->clear();
    wasOpen_ = port_.connected();
    savedBaud_ = port_.baudIndex();
    savedTimeStamps_ = f_.timeoutCRLF->isChecked();
    f_.timeoutCRLF->setChecked(false);
    f_.stopAutoSending();

    f_.openPortAsUser();
    if (!port_.connected()) {
        // The open has told why; this says what to try.
        f_.platform().dialogs->message(text(IspText::PortFault));
        f_.ProgressBar1->setValue(1);
        f_.ProgressBar1->hide();
        f_.Button4->setEnabled(true);
        f_.Button_Open->setEnabled(true);
        f_.isp255_stm32->setEnabled(true);
        restoreSettings();
        return;
    }
    takeOverPort();

    switch (loadHex()) {
        case Load::NoFile:
            f_.isp255_stm32->setEnabled(true);
            f_.ProgressBar1->setValue(1);
            f_.ProgressBar1->hide();
            f_.Button4->setEnabled(false);
            f_.Button_Open->setEnabled(true);
            restoreSettings();
            return;
        case Load::NotHex:
            closing();
            return;
        case Load::Image:
            break;
    }

    try {
        f_.links().clearStop();
        f_.ProgressBar1->setValue(0);
        f_.ProgressBar1->show();
        f_.Button4->setEnabled(false);
        f_.Button_Open->setEnabled(false);
        f_.receiveLog().forgetBytes();
        resetIntoBootloader();
        print(text(IspText::Connecting));
        // Bytes that came during the reset are not replies.
        f_.receiveLog().forgetBytes();
        runStart_ = replyMark_ = f_.rxTotal();

        synchronise();
        identify();
        readFlashSize();
        erase();
        program();

        restoreSettings();
        print(text(IspText::Running));
        try {
            port_.setRTS(false);  // BOOT0 low: the next reset starts the program
        } catch (const std::exception& e) {
            throw PortFault{e.what()};
        }
        f_.CheckBox2->setChecked(false);
        f_.CheckBox1->setChecked(false);
    } catch (const LeaveRun& leave) {
        switch (leave.why) {
            case Leave::CannotConnect: print(text(IspText::CannotConnect)); break;
            case Leave::DataCheck: print(text(IspText::DataCheckError)); break;
            case Leave::NoAnswer: print(text(IspText::NoAnswer)); break;
            case Leave::UserAbort:
                f_.links().clearStop();
                print(text(IspText::UserAbort));
                break;
        }
    } catch (const PortFault& fault) {
        // The port is gone or broken: nothing more goes to it. The user's
        // settings come back and the run may be started again.
        f_.portFailed(text(IspText::PortFault) + (IsEnglish ? G("\r\nReason: ") : G("\r\n原因: ")) + fault.reason);
        f_.ProgressBar1->setValue(1);
        f_.ProgressBar1->hide();
        f_.timeoutCRLF->setChecked(savedTimeStamps_);
        if (!port_.connected()) {
            port_.setParity(kNoParity);
            port_.setBaudIndex(savedBaud_);
        }
        f_.Button_Open->setEnabled(true);
        f_.isp255_stm32->setEnabled(true);
        return;
    }
    closing();
}
}  // namespace

void TForm1::wireIsp() {
    connect(isp255_stm32, &QPushButton::clicked, this, Guarded([this] { isp255_stm32Click(); }));
    connect(STM32ISP1, &QAction::triggered, this, Guarded([this] { STM32ISP1Click(); }));
    Memo_stm32help->setPlainText(GbkToQ(IspString(IspText::HelpText, IsEnglish)));
}

void TForm1::isp255_stm32Click() { IspRun(*this).run(); }

void TForm1::STM32ISP1Click() {
    Panel2->show();
    Splitter1->show();
    PageControl1->setCurrentWidget(TabSheet2);
}
