// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/programmer.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QPushButton>
#include <QRadioButton>

#include "base/clock.h"
#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "base/portcontrol.h"
#include "isp/bootproto.h"
#include "isp/isprun.h"
#include "isp/linkbootport.h"
#include "link/links.h"
#include "link/longrun.h"
#include "link/reason.h"
#include "base/services.h"

namespace {
// The run's console is the window's, its progress the long run's.
class WindowIspConsole : public IspConsole {
public:
    // room_ is the Programmer whose signals are emitted; verifying and reading keep the base
    // class's empty versions, so the window shows nothing for them.
    WindowIspConsole(Console& console, Programmer::Host& host, LongRun& run, Programmer& room)
        : console_(console), host_(host), run_(run), room_(room) {}
    void print(const std::string& text) override { console_.print(text); }
    void showNow() override { console_.showNow(); }
    void started() override { emit room_.runBegan(); }
    void progress(bool last, uint64_t position, int percent) override { run_.progress(last, position, percent); }
    void sent(uint32_t bytes) override { host_.countSent(bytes); }
    void written() override { emit room_.written(); }

private:
    Console& console_;
    Programmer::Host& host_;
    LongRun& run_;
    Programmer& room_;
};
}  // namespace

Programmer::Programmer(const Controls& controls, Host& host, Console& console, Links& links, PortControl& port,
                       ReceiveLog& log, Clock& clock, Dialogs& dialogs, QObject* parent)
    : QObject(parent),
      c_(controls),
      host_(host),
      console_(console),
      links_(links),
      port_(port),
      log_(log),
      clock_(clock),
      dialogs_(dialogs) {
    // A click runs on the file panel's file, with the box's verify choice and with message boxes.
    connect(c_.isp255_stm32, &QPushButton::clicked, this, Guarded([this] { isp255_stm32Click(); }));
    // A toggle by the user is forwarded as verifyAfterWriteChanged; setVerifyAfterWrite blocks it.
    connect(c_.VerifyAfterWrite, &QCheckBox::toggled, this, &Programmer::verifyAfterWriteChanged);
}

void Programmer::setVerifyAfterWrite(bool on) {
    // Blocking the signal keeps a stored value that is set here from being announced as a change
    // by the user.
    const QSignalBlocker quiet(c_.VerifyAfterWrite);
    c_.VerifyAfterWrite->setChecked(on);
}

void Programmer::showHelp(bool english) {
    c_.Memo_stm32help->setPlainText(GbkToQ(IspString(IspText::HelpText, english)));
}

void Programmer::isp255_stm32Click() { runWith(host_.hexFile(), c_.VerifyAfterWrite->isChecked(), true); }

IspResult Programmer::flashFile(const QString& file, bool verify) { return runWith(file, verify, false); }

IspResult Programmer::runWith(const QString& file, bool verify, bool boxes) {
    // Checked before anything is touched: the button, the console and the time stamps stay as they
    // were.
    if (links_.mode() != Links::Serial) {
        console_.print("\r\nPlease select a COM  which is connected to STM32!\r\n");
        return {IspEnd::PortFault, "the link is no serial port", {}};
    }
    // Every return after this line enables the button again and puts the time stamps back.
    c_.isp255_stm32->setEnabled(false);
    console_.clear();
    // Recorded before openAsUser, so that leave returns the port to the state the user had it in.
    const bool wasOpen = links_.serialOpen();
    const bool savedTimeStamps = host_.timeStamps();
    host_.setTimeStamps(false);
    host_.stopAutoSending();
    // Opened as the user would, before the run holds the port ("打开串口"
    // rests while it does).
    port_.openAsUser();
    // A link switch asked for meanwhile ends the run and waits for it.
    LongRun run(links_, clock_);
    connect(&run, &LongRun::progressed, this, &Programmer::progressed);
    LinkBootPort port(run, log_);
    // Only this early end emits runEnded(true); the run never started, so "发送文件" may be used at
    // once, and leave is not called.
    if (!port.connected()) {
        // The open has told why; this says what to try.
        if (boxes) dialogs_.message(IspString(IspText::PortFault, IsEnglish));
        emit runEnded(true);
        c_.isp255_stm32->setEnabled(true);
        host_.setTimeStamps(savedTimeStamps);
        return {IspEnd::PortFault, "the port could not be opened", {}};
    }

    IspOptions options;
    options.path = file.toLocal8Bit().toStdString();
    options.shownName = QToGbk(file);
    options.middleBaud = c_.writemiddle->isChecked();
    // The language may change while the run goes on: each text is composed
    // as it is shown.
    options.englishNow = [] { return IsEnglish; };
    options.verify = verify;
    WindowIspConsole console(console_, host_, run, *this);
    IspRun isp(port, console);
    const IspResult result = isp.run(options);
    host_.setTimeStamps(savedTimeStamps);
    c_.isp255_stm32->setEnabled(true);
    // NoFile and PortFault return here and skip leave, so the port is not opened or closed again
    // after those ends.
    switch (result.end) {
        case IspEnd::NoFile:
            if (boxes) dialogs_.message(IspString(IspText::NoHexFileBox, IsEnglish));
            emit runEnded(false);
            return result;
        case IspEnd::PortFault:
            // Nothing more goes to the port; the run may be started again.
            port_.failed(IspString(IspText::PortFault, IsEnglish) + (IsEnglish ? G("\r\nReason: ") : G("\r\n原因: ")) +
                             result.reason);
            // Called after the fault is reported, so the user's line settings come back for the
            // next open.
            isp.afterPortFault();
            emit runEnded(false);
            return result;
        case IspEnd::Running:
            // Only a started program releases DTR and RTS by signal; Written, Done and the
            // failures fall through.
            emit programStarted();
            break;
        default:
            break;
    }
    emit runEnded(false);
    try {
        // A failure to open or close the port is reported in the window, and the run's result is
        // still returned.
        port.leave(wasOpen);
    } catch (const std::exception& e) {
        port_.failed(WithReason(IspString(IspText::PortFault, IsEnglish), e));
    }
    return result;
}
