// Handlers of the serial-port controls of the main window.
#include "app/commainform.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "rx/receiver.h"
#include "tx/filesender.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "base/numtext.h"
#include "link/comname.h"
#include "ui/panels.h"

namespace {
// Shown when opening or closing fails, in the window's language; WithReason adds the system's
// reason below it.
const char kOpenErrorEn[] =
    "Current Serial port Error!!!\r\n1.The USB is loose？\r\n2.The Baudrate is too high？\r\n3.The mainboard COM "
    "Should be Lower than 115200BPS..\r\nPlease test: 115200,8,1,None,None\r\n4.it is occupied by other programs?";
const char kOpenErrorCn[] =
    "当前串口号无法打开!请检查后重新打开!\r\n1.usb串口松了？\r\n2.波特率设置太高？\r\n3.主板串口不能大于115200BPS且"
    "停止位不能用1.5位.USB串口无此限制.\r\n请试一下: 115200,8,1,None,None\r\n4.是否被其他程序占用了？";
// Added by WithReason only when the failure is a SerialError of kind PermissionDenied.
const char kPermissionHintEn[] =
    "\r\n\r\nLinux: no permission to open this serial device. Add your user to the \"dialout\" group "
    "(sudo usermod -aG dialout $USER), then log out and in again.";
const char kPermissionHintCn[] =
    "\r\n\r\nLinux提示: 没有打开该串口设备的权限。请把当前用户加入 \"dialout\" 组 "
    "(sudo usermod -aG dialout $USER), 然后重新登录。";
// The English tail follows "Unable to set DTR" or "Unable to set RTS"; the Chinese one follows the
// bare line name.
const char kLineErrorTailEn[] =
    "!!!\r\n1.The USB is loose？\r\n2.The Baudrate is too high？\r\n3.The mainboard COM Should be Lower than "
    "115200BPS..\r\nPlease test: 115200,8,1,None,None\r\n4.it is occupied by other programs?";
const char kLineErrorTailCn[] =
    "无法设置!请检查后重新打开!\r\n1.usb串口松了？\r\n2.波特率设置太高？\r\n(建议试试115200,8,1,None,None)\r\n3."
    "被其他程序占用了？";
}  // namespace

// What the system said, under the message: the user sees why, not only that.
std::string WithReason(std::string text, const std::exception& e) {
    text += IsEnglish ? "\r\n\r\nReason: " : G("\r\n\r\n原因: ");
    text += G(e.what());
    // Any std::exception gets its text as the reason; only a SerialError can also carry the
    // permission hint.
    const auto* serr = dynamic_cast<const SerialError*>(&e);
    if (serr && serr->kind() == SerialError::PermissionDenied)
        text += IsEnglish ? G(kPermissionHintEn) : G(kPermissionHintCn);
    return text;
}

// Every handler is wrapped in Guarded. BitBtn4 and the N23 action share one handler, and a rate
// change reacts to activated, the user's choice only.
void TForm1::wireSerial() {
    connect(Button_Open, &QPushButton::clicked, this, Guarded([this] { Button_OpenClick(); }));
    connect(ComPort, &SerialComponent::afterOpen, this, Guarded([this] { ComPortOpen(); }));
    connect(ComPort, &SerialComponent::afterClose, this, Guarded([this] { ComPortClose(); }));
    connect(ComPort, &SerialComponent::lineSettingsChanged, this, Guarded([this] { showLineSettings(); }));
    connect(ComPort, &SerialComponent::ring, this, Guarded([this] { ComPortRing(); }));
    connect(ComPort, &SerialComponent::ctsChange, this, Guarded([this](bool on) { ComPortCTSChange(on); }));
    connect(ComPort, &SerialComponent::dsrChange, this, Guarded([this](bool on) { ComPortDSRChange(on); }));
    connect(ComPort, &SerialComponent::rlsdChange, this, Guarded([this](bool on) { ComPortRLSDChange(on); }));
    connect(ComPort, &SerialComponent::rx80Full, this, Guarded([this] { ComPortRx80Full(); }));
    connect(ComComboBox2, QOverload<int>::of(&QComboBox::activated), this, Guarded([this] { ComComboBox2Change(); }));
    connect(BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
    connect(N23, &QAction::triggered, this, Guarded([this] { BitBtn4Click(); }));
    connect(CheckBox1, &QCheckBox::toggled, this, Guarded([this] { CheckBox1Click(); }));
    connect(CheckBox2, &QCheckBox::toggled, this, Guarded([this] { CheckBox2Click(); }));
    OnMenuClick(Open_immediately, this, [this] { Open_immediatelyClick(); });
}

// CheckBox1 gives the DTR state and CheckBox2 the RTS state, which the link applies as it opens.
void TForm1::openPortWithLines() { links_->openSerial(CheckBox1->isChecked(), CheckBox2->isChecked()); }

// Auto-sending and the link stop before the close, so nothing sends to a closing port. A throw
// from close is swallowed, and its afterClose still updates the button and LED. The message comes
// last, after the send controls are disabled.
void TForm1::portFailed(const std::string& message) {
    stopAutoSending();
    links_->requestStop();
    try {
        ComPort->close();
    } catch (const std::exception&) {
        // already reporting the failure that matters
    }
    fileSender_->setSendEnabled(false);
    sendPanel_->setSendEnabled(false);
    platform_.dialogs->message(message);
}

// Each combo is set only when it differs. setCurrentIndex does not raise activated, so this never
// re-enters ComComboBox2Change.
void TForm1::showLineSettings() {
    // The rate list's index is the component's; parity as the list names it.
    if (ComComboBox2->currentIndex() != ComPort->baudIndex()) ComComboBox2->setCurrentIndex(ComPort->baudIndex());
    if (ComComboBox5->currentIndex() != ComPort->parity()) ComComboBox5->setCurrentIndex(ComPort->parity());
}

void TForm1::openPortAsUser() {
    // Acts only while the button is usable and the port is closed, so it can never close an open
    // port.
    if (Button_Open->isEnabled() && !ComPort->connected()) Button_OpenClick();
}

void TForm1::Button_OpenClick() {
    // Any click, open or close, cancels the reopen that ComPortClose arranged for a lost device.
    reopenOnArrival_.clear();  // the user has taken the port in hand
    try {
        if (ComPort->connected()) {
            links_->requestStop();
            ComPort->close();
            fileSender_->setSendEnabled(false);
            sendPanel_->setSendEnabled(false);
            CheckBox1->setEnabled(false);
            CheckBox2->setEnabled(false);
            stopAutoSending();
            return;
        }
        // The name is stored even when empty; an empty name then returns without opening and
        // without an error.
        const std::string name = ExtractComName(QToGbk(ComComboBox1->currentText()));
        ComPort->setPortName(name);
        if (name.empty()) return;
        // The controls are enabled only when the open did not throw; a throw skips to the catch.
        openPortWithLines();
        fileSender_->setSendEnabled(true);
        sendPanel_->setSendEnabled(true);
        Panel1->setEnabled(true);
        CheckBox1->setEnabled(true);
        CheckBox2->setEnabled(true);
    } catch (const std::exception& e) {
        // Failures on both paths, opening and closing, show the open-error text.
        portFailed(WithReason(IsEnglish ? G(kOpenErrorEn) : G(kOpenErrorCn), e));
    }
}

void TForm1::ComPortOpen() {
    Button_Open->setText(IsEnglish ? QStringLiteral("CloseCom") : QString::fromUtf8("关闭串口"));
    ComLed1->setLit(true);
}

void TForm1::ComPortClose() {
    // A device that went away leaves its name for a reopen on arrival. The flag is not cleared
    // here.
    if (ComPort->lostWhileOpen()) reopenOnArrival_ = ComPort->portName();
    Button_Open->setText(IsEnglish ? QStringLiteral("OpenCom") : QString::fromUtf8("打开串口"));
    ComLed1->setLit(false);
}

void TForm1::ComComboBox2Change() {
    const int i = ComComboBox2->currentIndex();
    // Index 0 is the custom-rate entry. Any other index goes straight to the component, and the
    // open port applies it at once.
    if (i != 0) {
        try {
            CustomBaudInput->hide();
            ComPort->setBaudIndex(i);
        } catch (const std::exception&) {
            // The open port refuses this rate: fall back to 115200 silently.
            ComComboBox2->setCurrentIndex(kBaud115200Index);
            try {
                ComPort->setBaudIndex(kBaud115200Index);
            } catch (const std::exception&) {
            }
        }
        return;
    }
    std::string value;
    std::string text;
    // A cancelled dialog leaves text empty and ends at "It's none!".
    if (platform_.dialogs->inputQuery("Custom baudrate", "Please input  the custom baud rate:         ", value)) {
        int32_t n;
        // Text that is not a number is rejected before the custom-rate field is touched.
        if (!ParseInt32(value, n)) {
            platform_.dialogs->message("please input a number!");
            return;
        }
        CustomBaudInput->setText(GbkToQ(value));
        text = value;
    }
    if (text.empty()) {
        platform_.dialogs->message("It's none!");
        return;
    }
    // Clamped to 110..50000000: for example "60000000" becomes 50000000 and "50" becomes 110, each
    // with a message.
    int32_t n = ParseInt32Def(text, 0);
    try {
        if (n > 50000000) {
            n = 50000000;
            CustomBaudInput->setText(QStringLiteral("50000000"));
            platform_.dialogs->message("The highest baudrate is 50M BPS");
        }
        if (n < 110) {
            n = 110;
            CustomBaudInput->setText(QStringLiteral("110"));
            platform_.dialogs->message("The lowest baudrate is 110 BPS");
        }
        CustomBaudInput->show();
        // Index and rate change as one applySettings, so an open port is reconfigured once; if
        // nothing differs, nothing happens.
        SerialSettings s = ComPort->settings();
        s.baudIndex = 0;
        s.customBaud = n;
        ComPort->applySettings(s);
    } catch (const std::exception&) {
        refuseCustomBaud();
    }
}

// Reached when applySettings throws for a custom rate. The rate stays stored, and this moves both
// the combo and the component to 115200.
void TForm1::refuseCustomBaud() {
    platform_.dialogs->message("This Port does not support the baudrate,Please try 115200BPS!");
    ComComboBox2->setCurrentIndex(kBaud115200Index);
    try {
        ComPort->setBaudIndex(kBaud115200Index);
    } catch (const std::exception&) {
        // the port refuses 115200 too: it says so when it is used
    }
    CustomBaudInput->hide();
}

void TForm1::BitBtn4Click() {
    CustomBaudInput->hide();
    SerialSettings s = ComPort->settings();
    // The dialog edits a copy, which is applied only when accepted. The port list comes from
    // listPorts.
    if (platform_.dialogs->serialSetup(s, ComPort->listPorts())) ComPort->applySettings(s);
    ComComboBox2->setCurrentIndex(ComPort->baudIndex());
    // This runs the rate handler again. A stored index of 0 asks for a custom rate once more; any
    // other index stores the same value, which changes nothing.
    ComComboBox2Change();
    // Selects the first entry whose COM name matches; with no match the selection stays.
    for (int i = 0; i < ComComboBox1->count(); ++i) {
        if (ExtractComName(QToGbk(ComComboBox1->itemText(i))) == ComPort->portName()) {
            ComComboBox1->setCurrentIndex(i);
            break;
        }
    }
}

void TForm1::driveModemLine(QCheckBox* box, bool dtr) {
    // A closed port ignores the box.
    if (!ComPort->connected()) return;
    try {
        if (dtr) ComPort->setDTR(box->isChecked());
        else ComPort->setRTS(box->isChecked());
    } catch (const std::exception& e) {
        const char* line = dtr ? "DTR" : "RTS";
        portFailed(WithReason(IsEnglish ? std::string("Unable to set ") + line + G(kLineErrorTailEn)
                                        : std::string(line) + G(kLineErrorTailCn),
                              e));
        // portFailed has already closed the port, so the re-entry returns at the connected() check
        // without calling setDTR or setRTS.
        box->setChecked(false);  // runs the handler again, which stops at the closed port
    }
}

void TForm1::CheckBox1Click() { driveModemLine(CheckBox1, true); }
void TForm1::CheckBox2Click() { driveModemLine(CheckBox2, false); }

// Each text ends in a space and replaces the previous state.
void TForm1::ComPortCTSChange(bool on) { CtsText = on ? "CTS=1 " : "CTS=0 "; }
void TForm1::ComPortDSRChange(bool on) { DsrText = on ? "DSR=1 " : "DSR=0 "; }
void TForm1::ComPortRLSDChange(bool on) { RlsdText = on ? "RLSD=1 " : "RLSD=0 "; }
void TForm1::ComPortRing() {}
// A reader falling behind gets a smaller window, which refreshes faster.
void TForm1::ComPortRx80Full() { receiver_->N200KClick(); }
// Each click flips the item's check mark.
void TForm1::Open_immediatelyClick() { Open_immediately->setChecked(!Open_immediately->isChecked()); }
