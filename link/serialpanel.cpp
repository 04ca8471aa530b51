// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serialpanel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "base/numtext.h"
#include "base/services.h"
#include "link/comname.h"
#include "link/links.h"
#include "link/portlist.h"
#include "link/portsystem.h"
#include "link/reason.h"
#include "link/serialcomponent.h"
#include "link/serialsettings.h"
#include "ui/panels.h"
#include "ui/storedvalue.h"

namespace {
constexpr int kFirstPortMenuEntry = 6;  // after refresh, separator, three links, separator

const char kOpenErrorCn[] =
    "当前串口号无法打开!请检查后重新打开!\r\n1.usb串口松了？\r\n2.波特率设置太高？\r\n3.主板串口不能大于115200BPS且"
    "停止位不能用1.5位.USB串口无此限制.\r\n请试一下: 115200,8,1,None,None\r\n4.是否被其他程序占用了？";
const char kPermissionHintEn[] =
    "\r\n\r\nLinux: no permission to open this serial device. Add your user to the \"dialout\" group "
    "(sudo usermod -aG dialout $USER), then log out and in again.";
const char kPermissionHintCn[] =
    "\r\n\r\nLinux提示: 没有打开该串口设备的权限。请把当前用户加入 \"dialout\" 组 "
    "(sudo usermod -aG dialout $USER), 然后重新登录。";
const char kLineErrorTailEn[] =
    "!!!\r\n1.The USB is loose？\r\n2.The Baudrate is too high？\r\n3.The mainboard COM Should be Lower than "
    "115200BPS..\r\nPlease test: 115200,8,1,None,None\r\n4.it is occupied by other programs?";
const char kLineErrorTailCn[] =
    "无法设置!请检查后重新打开!\r\n1.usb串口松了？\r\n2.波特率设置太高？\r\n(建议试试115200,8,1,None,None)\r\n3."
    "被其他程序占用了？";
}  // namespace

const char kSerialPortErrorEn[] =
    "Current Serial port Error!!!\r\n1.The USB is loose？\r\n2.The Baudrate is too high？\r\n3.The mainboard COM "
    "Should be Lower than 115200BPS..\r\nPlease test: 115200,8,1,None,None\r\n4.it is occupied by other programs?";

// Builds a dialog text from the given message, a localized "Reason:" heading, the exception's
// what() passed through G and, only when the exception is a SerialError of kind PermissionDenied,
// the localized permission hint. The text is taken by value so it can be appended to and returned.
std::string WithReason(std::string text, const std::exception& e) {
    text += IsEnglish ? "\r\n\r\nReason: " : G("\r\n\r\n原因: ");
    text += G(e.what());
    // dynamic_cast on a pointer gives null for any other exception type, so a plain std::exception
    // gets the reason but no hint.
    const auto* serr = dynamic_cast<const SerialError*>(&e);
    if (serr && serr->kind() == SerialError::PermissionDenied)
        text += IsEnglish ? G(kPermissionHintEn) : G(kPermissionHintCn);
    return text;
}

// Until the first refresh, the port combo holds only the names from listPorts, without the three
// network entries.
SerialPanel::SerialPanel(const Controls& controls, Host& host, Links& links, SerialComponent& port, PortSystem* ports,
                         Dialogs& dialogs, QObject* parent)
    : QObject(parent), c_(controls), host_(host), links_(links), port_(port), ports_(ports), dialogs_(dialogs) {
    // Until the port list is refreshed it holds the ports the system registers.
    for (const std::string& name : port_.listPorts()) c_.ComComboBox1->addItem(GbkToQ(name));
    // The button text and LED follow the component's afterOpen and afterClose signals, so every
    // open or close the component signals updates them, whoever started it.
    connect(c_.Button_Open, &QPushButton::clicked, this, Guarded([this] { Button_OpenClick(); }));
    connect(&port_, &SerialComponent::afterOpen, this, Guarded([this] { ComPortOpen(); }));
    connect(&port_, &SerialComponent::afterClose, this, Guarded([this] { ComPortClose(); }));
    connect(&port_, &SerialComponent::lineSettingsChanged, this, Guarded([this] { showLineSettings(); }));
    connect(&port_, &SerialComponent::ring, this, Guarded([this] { ComPortRing(); }));
    connect(&port_, &SerialComponent::ctsChange, this, Guarded([this](bool on) { ComPortCTSChange(on); }));
    connect(&port_, &SerialComponent::dsrChange, this, Guarded([this](bool on) { ComPortDSRChange(on); }));
    connect(&port_, &SerialComponent::rlsdChange, this, Guarded([this](bool on) { ComPortRLSDChange(on); }));
    connect(&port_, &SerialComponent::rx80Full, this, Guarded([this] { ComPortRx80Full(); }));
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so
    // showLineSettings can set the rate list without rerunning this handler.
    connect(c_.ComComboBox2, QOverload<int>::of(&QComboBox::activated), this, Guarded([this] { ComComboBox2Change(); }));
    connect(c_.BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
    connect(c_.N23, &QAction::triggered, this, Guarded([this] { BitBtn4Click(); }));
    // toggled also fires on setChecked, so releaseModemLines, restore and setLineForScript drive
    // DTR and RTS through the same handlers as a click.
    connect(c_.CheckBox1, &QCheckBox::toggled, this, Guarded([this] { CheckBox1Click(); }));
    connect(c_.CheckBox2, &QCheckBox::toggled, this, Guarded([this] { CheckBox2Click(); }));
    OnMenuClick(c_.Open_immediately, this, [this] { Open_immediatelyClick(); });

    // As with the rate list, only a user's choice fires this. Code that sets the index itself
    // (openForScript, openFromCommandLine) calls ComComboBox1Change directly.
    connect(c_.ComComboBox1, QOverload<int>::of(&QComboBox::activated), this, Guarded([this] { ComComboBox1Change(); }));
    // The box may be narrower than its entry: the whole entry is its hint.
    connect(c_.ComComboBox1, &QComboBox::currentTextChanged, c_.ComComboBox1, &QWidget::setToolTip);
    connect(c_.N36, &QAction::triggered, this, Guarded([this] { Label23Click(); }));
    connect(c_.TCPClient1, &QAction::triggered, this, Guarded([this] { TCPClient1Click(); }));
    connect(c_.TCPServer1, &QAction::triggered, this, Guarded([this] { TCPServer1Click(); }));
    connect(c_.UDP1, &QAction::triggered, this, Guarded([this] { UDP1Click(); }));
    // The two designed entries get tags 0 and 1 below, so MenuComItemClick treats them like
    // generated entries for list positions 0 and 1.
    for (QAction* placeholder : {c_.COM11, c_.COM21})
        connect(placeholder, &QAction::triggered, this, Guarded([this, placeholder] { MenuComItemClick(placeholder); }));
    c_.PortOpenClose->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    c_.PortOpenClose->setShortcutContext(Qt::WindowShortcut);
    // The shortcut clicks the button, and QAbstractButton::click does nothing on a disabled
    // button, so it is also blocked while a long run holds the link.
    connect(c_.PortOpenClose, &QAction::triggered, c_.Button_Open, &QAbstractButton::click);
    c_.COM11->setData(0);
    c_.COM21->setData(1);
    for (QObject* refresh : std::initializer_list<QObject*>{c_.Label23, c_.Image2})
        OnEvent(refresh, QEvent::MouseButtonRelease, [this](QEvent*) {
            Label23Click();
            return false;
        });
    // Hot-plug notices arrive only when a PortSystem was given.
    if (ports_)
        connect(ports_, &PortSystem::serialDeviceArrived, this, Guarded([this] { DeviceArrival(); }));
    // A long run owns the port: "打开串口" rests until it lets go.
    connect(&links_, &Links::holdBegan, this, Guarded([this] { c_.Button_Open->setEnabled(false); }));
    // What a long run kept from the port is done once it lets go.
    connect(&links_, &Links::released, this, Guarded([this] {
                c_.Button_Open->setEnabled(true);
                // A deferred switch runs first so that any refresh after it sees the chosen link.
                // An arrival already refreshes the list, so it also clears the pending refresh to
                // avoid doing it twice.
                if (switchWhileHeld_) {
                    switchWhileHeld_ = false;
                    ComComboBox1Change();
                }
                if (arrivalWhileHeld_) {
                    arrivalWhileHeld_ = false;
                    refreshWhileHeld_ = false;
                    DeviceArrival();
                }
                if (refreshWhileHeld_) {
                    refreshWhileHeld_ = false;
                    Label23Click();
                }
            }));
}

// The three progress lines are printed before anything is tried. A failing close is ignored, and
// the result is true only if openWithLines does not throw.
bool SerialPanel::repair(Console& console) {
    console.print(IsEnglish ? "\r\nCOM is Error,auto repair..." : G("\r\n串口号故障!自动修复中..."));
    console.print(IsEnglish ? "\r\nClose the port..." : G("\r\n关闭串口..."));
    console.print(IsEnglish ? "\r\nOpen the port...\r\n" : G("\r\n打开串口...\r\n"));
    try {
        try {
            port_.close();
        } catch (const std::exception&) {
            // the reopen decides
        }
        openWithLines();
        return true;
    } catch (const std::exception&) {
        console.print(IsEnglish ? "\r\nUnable to open the serial port,Please check it!\r\n"
                                : G("\r\n无法打开串口,请检查!\r\n"));
        return false;
    }
}

bool SerialPanel::openAtOnce() const { return c_.Open_immediately->isChecked(); }

// Opens only when the menu option is checked and the link is serial, then enables the send buttons
// and both line boxes.
void SerialPanel::startUp() {
    if (openAtOnce() && links_.mode() == Links::Serial) {
        // A port the command line opened stays open (a click would close it).
        openAsUser();  // a failure is reported there
        host_.setSendButtons(true);
        c_.CheckBox1->setEnabled(true);
        c_.CheckBox2->setEnabled(true);
    }
    // A run that already holds the port (a script's flash right after the
    // start) is not ended by this refresh: the list follows when it is done.
    if (links_.held()) {
        refreshWhileHeld_ = true;
        return;
    }
    // The refresh ends in ComComboBox1Change, which applies the selected entry to the link.
    Label23Click();
}

std::string SerialPanel::linkSetting() const {
    // A port given on the command line is not the user's choice: what was
    // stored stays, unless the user has picked another since.
    const std::string link = linkSettingValue();
    // Example: the stored link is COM3 and the command line picked COM5, so sessionLink_ is {COM3,
    // COM5}. While the link is still COM5, COM3 is saved; after the user picks COM7, COM7 is
    // saved.
    return sessionLink_ && link == sessionLink_->second ? sessionLink_->first : link;
}

std::string SerialPanel::baudSetting() const {
    // Same rule for the rate, through sessionBaud_, which is set only when the command line gave a
    // rate.
    const std::string baud = baudSettingValue();
    return sessionBaud_ && baud == sessionBaud_->second ? sessionBaud_->first : baud;
}

// Per the menu layout above, index 2 onward covers the three network entries and every port entry.
// All are unchecked, the combo is set by text, the chosen action is checked, and the switch runs.
void SerialPanel::chooseNetworkEntry(QAction* item, const char* text) {
    const QList<QAction*> entries = c_.N1Menu->actions();
    for (int i = 2; i < entries.size(); ++i) entries[i]->setChecked(false);
    SetListText(c_.ComComboBox1, QString::fromLatin1(text));
    item->setChecked(true);
    ComComboBox1Change();
}

// The DTR and RTS levels at open come from the two check boxes.
void SerialPanel::openWithLines() { links_.openSerial(c_.CheckBox1->isChecked(), c_.CheckBox2->isChecked()); }

// Stops auto-sending and the link's run before closing, swallows a failing close, disables
// sending, and only then shows the message.
void SerialPanel::failed(const std::string& message) {
    host_.stopAutoSending();
    links_.requestStop();
    try {
        port_.close();
    } catch (const std::exception&) {
        // already reporting the failure that matters
    }
    host_.setSendButtons(false);
    dialogs_.message(message);
}

// Each setChecked(false) fires toggled, so the line is driven low while the port is open.
void SerialPanel::releaseModemLines() {
    c_.CheckBox2->setChecked(false);
    c_.CheckBox1->setChecked(false);
}

// Throws std::runtime_error for a held link, an unknown port, a non-serial link, an empty
// selection or a failed open. An empty comName keeps the current selection, and a positive baud is
// applied even when the port is already open.
void SerialPanel::openForScript(const std::string& comName, int32_t baud) {
    if (links_.held()) throw std::runtime_error("a programming run or a file send holds the link");
    if (!comName.empty()) {
        const auto find = [this, &comName] {
            for (int i = 0; i < c_.ComComboBox1->count(); ++i)
                if (ExtractComName(QToGbk(c_.ComComboBox1->itemText(i))) == comName) return i;
            return -1;
        };
        int at = find();
        if (at < 0) {
            // One refresh per call: a name still missing after it is an error.
            Label23Click();  // a port that came since the list was made
            at = find();
        }
        if (at < 0) throw std::runtime_error("there is no serial port " + comName);
        // Another open port is closed through the button path, so the button text and line boxes
        // follow.
        if (port_.connected() && port_.portName() != comName) closeForScript();
        // Switches only when needed, so asking again for the chosen serial port does not reset it.
        if (links_.mode() != Links::Serial || c_.ComComboBox1->currentIndex() != at) {
            c_.ComComboBox1->setCurrentIndex(at);
            ComComboBox1Change();
        }
    }
    if (links_.mode() != Links::Serial) throw std::runtime_error("the chosen link is no serial port");
    if (baud > 0) setLineForScript(baud, std::nullopt, std::nullopt, std::nullopt);
    if (port_.connected()) return;
    // An explicit open ends any pending reopen on device arrival.
    reopenOnArrival_.clear();
    const std::string name = ExtractComName(QToGbk(c_.ComComboBox1->currentText()));
    if (name.empty()) throw std::runtime_error("no serial port is chosen");
    port_.setPortName(name);
    openWithLines();  // throws with the system's reason; the port is then closed
    host_.setSendButtons(true);
    c_.Panel1->setEnabled(true);
    c_.CheckBox1->setEnabled(true);
    c_.CheckBox2->setEnabled(true);
}

std::string SerialPanel::chosenPort() const { return ExtractComName(QToGbk(c_.ComComboBox1->currentText())); }

void SerialPanel::closeForScript() {
    if (links_.held()) throw std::runtime_error("a programming run or a file send holds the link");
    if (port_.connected()) Button_OpenClick();
}

void SerialPanel::setLineForScript(int32_t baud, std::optional<int> parity, std::optional<bool> dtr,
                                   std::optional<bool> rts) {
    if (baud > 0 || parity) {
        const SerialSettings before = port_.settings();
        SerialSettings s = before;
        if (baud > 0) {
            // The search starts at 1 because index 0 is the custom-rate entry. A rate that is not
            // found gives index 0 with customBaud holding that rate.
            const auto k = std::find(BaudRateTable.begin() + 1, BaudRateTable.end(), baud);
            s.baudIndex = k == BaudRateTable.end() ? 0 : static_cast<int>(k - BaudRateTable.begin());
            if (s.baudIndex == 0) s.customBaud = baud;
        }
        if (parity) s.parity = *parity;
        // On failure the previous settings are put back, and the script gets the first error, not
        // any error from the restore.
        try {
            port_.applySettings(s);
        } catch (const std::exception& e) {
            try {
                port_.applySettings(before);
            } catch (const std::exception&) {
                // the port's own failure is what the script hears
            }
            throw std::runtime_error(std::string("the port refuses these settings: ") + e.what());
        }
        // The custom input is shown only for index 0 and keeps the applied custom rate.
        if (s.baudIndex == 0) {
            c_.CustomBaudInput->setText(QString::number(s.customBaud));
            c_.CustomBaudInput->show();
        } else {
            c_.CustomBaudInput->hide();
        }
        showLineSettings();
    }
    // The boxes drive the lines as a click does, and show them.
    if (dtr) c_.CheckBox1->setChecked(*dtr);
    if (rts) c_.CheckBox2->setChecked(*rts);
}

void SerialPanel::showLineSettings() {
    // The rate list's index is the component's; parity as the list names it.
    if (c_.ComComboBox2->currentIndex() != port_.baudIndex()) c_.ComComboBox2->setCurrentIndex(port_.baudIndex());
    if (c_.ComComboBox5->currentIndex() != port_.parity()) c_.ComComboBox5->setCurrentIndex(port_.parity());
}

void SerialPanel::openAsUser() {
    // Going through the button means a held link (disabled button) blocks the open, and a failure
    // is reported by the click handler.
    if (c_.Button_Open->isEnabled() && !port_.connected()) Button_OpenClick();
}

void SerialPanel::Button_OpenClick() {
    reopenOnArrival_.clear();  // the user has taken the port in hand
    try {
        // The close path stops the link's run before closing and turns off sending and the line
        // boxes.
        if (port_.connected()) {
            links_.requestStop();
            port_.close();
            host_.setSendButtons(false);
            c_.CheckBox1->setEnabled(false);
            c_.CheckBox2->setEnabled(false);
            host_.stopAutoSending();
            return;
        }
        const std::string name = ExtractComName(QToGbk(c_.ComComboBox1->currentText()));
        // The name is set before the empty check, so an empty selection leaves the component with
        // an empty name and opens nothing.
        port_.setPortName(name);
        if (name.empty()) return;
        openWithLines();
        host_.setSendButtons(true);
        c_.Panel1->setEnabled(true);
        c_.CheckBox1->setEnabled(true);
        c_.CheckBox2->setEnabled(true);
    } catch (const std::exception& e) {
        // Any throw in either path ends in failed(), which closes the port and shows the localized
        // text with its reason.
        failed(WithReason(IsEnglish ? G(kSerialPortErrorEn) : G(kOpenErrorCn), e));
    }
}

void SerialPanel::ComPortOpen() {
    c_.Button_Open->setText(IsEnglish ? QStringLiteral("CloseCom") : QString::fromUtf8("关闭串口"));
    c_.ComLed1->setLit(true);
}

void SerialPanel::ComPortClose() {
    // Remembers the name only when the component reports the port was lost while open.
    // DeviceArrival reopens it when that name comes back.
    if (port_.lostWhileOpen()) reopenOnArrival_ = port_.portName();
    c_.Button_Open->setText(IsEnglish ? QStringLiteral("OpenCom") : QString::fromUtf8("打开串口"));
    c_.ComLed1->setLit(false);
}

void SerialPanel::ComComboBox2Change() {
    const int i = c_.ComComboBox2->currentIndex();
    // Any index but 0 is a rate from the table. If the open port refuses it, both the list and the
    // component fall back to the 115200 entry.
    if (i != 0) {
        try {
            c_.CustomBaudInput->hide();
            port_.setBaudIndex(i);
        } catch (const std::exception&) {
            // The open port refuses this rate: fall back to 115200 silently.
            c_.ComComboBox2->setCurrentIndex(kBaud115200Index);
            try {
                port_.setBaudIndex(kBaud115200Index);
            } catch (const std::exception&) {
            }
        }
        return;
    }
    std::string value;
    std::string text;
    // A cancelled query leaves text empty and ends at the "It's none!" message, and non-numeric
    // input ends at the number message.
    if (dialogs_.inputQuery("Custom baudrate", "Please input  the custom baud rate:         ", value)) {
        int32_t n;
        if (!ParseInt32(value, n)) {
            dialogs_.message("please input a number!");
            return;
        }
        c_.CustomBaudInput->setText(GbkToQ(value));
        text = value;
    }
    if (text.empty()) {
        dialogs_.message("It's none!");
        return;
    }
    // The value is clamped to 110…50000000 with a message. For example, 60000000 becomes 50000000,
    // and 0 or 50 become 110, before the settings are applied with index 0.
    int32_t n = ParseInt32Def(text, 0);
    try {
        if (n > 50000000) {
            n = 50000000;
            c_.CustomBaudInput->setText(QStringLiteral("50000000"));
            dialogs_.message("The highest baudrate is 50M BPS");
        }
        if (n < 110) {
            n = 110;
            c_.CustomBaudInput->setText(QStringLiteral("110"));
            dialogs_.message("The lowest baudrate is 110 BPS");
        }
        c_.CustomBaudInput->show();
        SerialSettings s = port_.settings();
        s.baudIndex = 0;
        s.customBaud = n;
        port_.applySettings(s);
    } catch (const std::exception&) {
        // A refused custom rate falls back to 115200.
        refuseCustomBaud();
    }
}

// Resets both the list and the component to the 115200 entry and hides the custom input. A port
// that refuses that rate too is left as it is.
void SerialPanel::refuseCustomBaud() {
    dialogs_.message("This Port does not support the baudrate,Please try 115200BPS!");
    c_.ComComboBox2->setCurrentIndex(kBaud115200Index);
    try {
        port_.setBaudIndex(kBaud115200Index);
    } catch (const std::exception&) {
        // the port refuses 115200 too: it says so when it is used
    }
    c_.CustomBaudInput->hide();
}

void SerialPanel::BitBtn4Click() {
    c_.CustomBaudInput->hide();
    SerialSettings s = port_.settings();
    // The dialog edits a copy, and the copy is applied only when the dialog accepts.
    if (dialogs_.serialSetup(s, port_.listPorts())) port_.applySettings(s);
    c_.ComComboBox2->setCurrentIndex(port_.baudIndex());
    // Reruns the rate handler with the component's index. When that index is 0, this prompts for a
    // custom rate again.
    ComComboBox2Change();
    // Selects the combo entry whose extracted name equals the component's port name. The link mode
    // is not switched here.
    for (int i = 0; i < c_.ComComboBox1->count(); ++i) {
        if (ExtractComName(QToGbk(c_.ComComboBox1->itemText(i))) == port_.portName()) {
            c_.ComComboBox1->setCurrentIndex(i);
            break;
        }
    }
}

void SerialPanel::driveModemLine(QCheckBox* box, bool dtr) {
    // With the port closed only the box state changes. openWithLines applies it at the next open.
    if (!port_.connected()) return;
    try {
        if (dtr) port_.setDTR(box->isChecked());
        else port_.setRTS(box->isChecked());
    } catch (const std::exception& e) {
        const char* line = dtr ? "DTR" : "RTS";
        failed(WithReason(IsEnglish ? std::string("Unable to set ") + line + G(kLineErrorTailEn)
                                        : std::string(line) + G(kLineErrorTailCn),
                              e));
        // failed() has closed the port, so the handler that this uncheck fires returns at once.
        box->setChecked(false);  // runs the handler again, which stops at the closed port
    }
}

void SerialPanel::CheckBox1Click() { driveModemLine(c_.CheckBox1, true); }

void SerialPanel::CheckBox2Click() { driveModemLine(c_.CheckBox2, false); }

// These only rewrite the shared status texts; nothing is redrawn here.
void SerialPanel::ComPortCTSChange(bool on) { CtsText = on ? "CTS=1 " : "CTS=0 "; }

void SerialPanel::ComPortDSRChange(bool on) { DsrText = on ? "DSR=1 " : "DSR=0 "; }

void SerialPanel::ComPortRLSDChange(bool on) { RlsdText = on ? "RLSD=1 " : "RLSD=0 "; }

// The ring signal is connected but changes nothing.
void SerialPanel::ComPortRing() {}

void SerialPanel::ComPortRx80Full() { host_.readerBehind(); }

// The menu entry toggles its own check. The state is saved as OpenAtStart and read by startUp.
void SerialPanel::Open_immediatelyClick() { c_.Open_immediately->setChecked(!c_.Open_immediately->isChecked()); }

void SerialPanel::SetListText(QComboBox* list, const QString& text) {
    const int i = list->findText(text, Qt::MatchFixedString);  // whole text, any case
    // With no match the current index stays as it is.
    if (i >= 0) list->setCurrentIndex(i);
}

// Rebuilds the port list from the PortSystem (probe, friendly names and registered ports), appends
// the three network entries, widens the drop-down, rebuilds the port part of the menu, reselects
// the current link and applies it.
void SerialPanel::Label23Click() {
    PortSystem* ports = ports_;
    ports->beginRefresh();
    const std::vector<std::string> p =
        BuildPortList([ports](const std::string& name) { return ports->probe(name); }, ports->friendlyNames(),
                      ports->registeredPorts());
    c_.ComComboBox1->clear();
    for (const std::string& entry : p) c_.ComComboBox1->addItem(GbkToQ(entry));
    c_.ComComboBox1->addItems({QStringLiteral("TCPClient"), QStringLiteral("TCPServer"), QStringLiteral("UDP")});
    // The list opens wide enough for every entry whole in the font it is
    // drawn with (the designed width assumes a narrower one).
    QAbstractItemView* view = c_.ComComboBox1->view();
    const QFontMetrics fm(view->font());
    // DropDownWidth(p) is the floor. Each entry adds its text width, two average character widths,
    // the scroll bar extent and both frame widths.
    int widest = DropDownWidth(p);
    for (int i = 0; i < c_.ComComboBox1->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(c_.ComComboBox1->itemText(i)) + 2 * fm.averageCharWidth() +
                                      view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * view->frameWidth());
    view->setMinimumWidth(widest);

    const QList<QAction*> old = c_.N1Menu->actions();
    for (int i = kFirstPortMenuEntry; i < old.size(); ++i) {
        c_.N1Menu->removeAction(old[i]);
        // deleteLater keeps an action whose triggered handler is still running alive until control
        // returns to the event loop.
        old[i]->deleteLater();
    }
    for (size_t i = 0; i < p.size(); ++i) {
        QAction* a = c_.N1Menu->addAction(GbkToQ(p[i]));
        a->setCheckable(true);
        // The port's menu position is therefore kFirstPortMenuEntry plus this tag, which
        // MenuComItemClick relies on.
        a->setData(static_cast<int>(i));  // the tag: index in the port list
        connect(a, &QAction::triggered, this, Guarded([this, a] { MenuComItemClick(a); }));
    }

    // Serial with ports selects the entry EntryForPort finds for the current name. Serial with
    // none and a free link falls back to TCPClient. Otherwise the entry for the current mode is
    // selected.
    if (links_.mode() == Links::Serial && !p.empty()) {
        const int i = EntryForPort(p, port_.portName());
        c_.ComComboBox1->setCurrentIndex(i);
        // Combo index i is also index i of p, because the network entries come after the ports.
        c_.N1Menu->actions()[kFirstPortMenuEntry + i]->setChecked(true);
    } else if (links_.mode() == Links::Serial && !links_.held()) {
        links_.setMode(Links::TcpClient);  // no serial port to choose
        SetListText(c_.ComComboBox1, QStringLiteral("TCPClient"));
    } else {
        const Links::Mode mode = links_.mode();
        SetListText(c_.ComComboBox1, QString::fromLatin1(mode == Links::TcpServer ? "TCPServer"
                                                         : mode == Links::Udp     ? "UDP"
                                                                                  : "TCPClient"));
    }
    ComComboBox1Change();
}

void SerialPanel::ComComboBox1Change() {
    // The deferral is resolved in the Links::released handler set up in the constructor.
    if (links_.held()) {
        // A long run owns the port: ask it to end, switch when it has.
        links_.requestStop();
        switchWhileHeld_ = true;
        return;
    }
    const std::string text = QToGbk(c_.ComComboBox1->currentText());
    const QList<QAction*> entries = c_.N1Menu->actions();
    // Clears every link and port check, then checks the network entry for the mode or every port
    // entry whose extracted name matches.
    for (int i = 2; i < entries.size(); ++i) entries[i]->setChecked(false);
    const Links::Mode mode = LinkModeOfEntry(text);
    if (mode == Links::TcpClient) c_.TCPClient1->setChecked(true);
    else if (mode == Links::TcpServer) c_.TCPServer1->setChecked(true);
    else if (mode == Links::Udp) c_.UDP1->setChecked(true);
    else
        for (int i = kFirstPortMenuEntry; i < entries.size(); ++i)
            if (ExtractComName(QToGbk(entries[i]->text())) == ExtractComName(text)) entries[i]->setChecked(true);

    // Both panels are hidden, and the link's run and auto-sending are stopped, before the mode
    // changes.
    c_.PanelCom->hide();
    c_.PanelNet->hide();
    links_.requestStop();
    host_.stopAutoSending();
    links_.setMode(mode);
    if (links_.mode() == Links::Serial) {
        c_.PanelCom->show();
        const std::string name = ExtractComName(text);
        if (name != port_.portName()) reopenOnArrival_.clear();  // the user moved on
        // Choosing a serial port only names it; nothing is opened here.
        port_.setPortName(name);
        return;
    }
    // A network link drops any pending reopen, enables sending and passes the entry's text to the
    // host.
    reopenOnArrival_.clear();
    c_.PanelNet->show();
    host_.setSendButtons(true);
    host_.networkChosen(text);
}

void SerialPanel::MenuComItemClick(QAction* entry) {
    const QList<QAction*> entries = c_.N1Menu->actions();
    for (int i = 2; i < entries.size(); ++i) entries[i]->setChecked(false);
    const int tag = entry->data().toInt();
    // A tag past the current menu changes no checks or selection, but the current combo entry is
    // still applied.
    if (kFirstPortMenuEntry + tag < entries.size()) {
        QAction* a = entries[kFirstPortMenuEntry + tag];
        a->setChecked(true);
        SetListText(c_.ComComboBox1, a->text());
    }
    ComComboBox1Change();
}

void SerialPanel::TCPClient1Click() { chooseNetworkEntry(c_.TCPClient1, "TCPClient"); }

void SerialPanel::TCPServer1Click() { chooseNetworkEntry(c_.TCPServer1, "TCPServer"); }

void SerialPanel::UDP1Click() { chooseNetworkEntry(c_.UDP1, "UDP"); }

// Deferred while held. Otherwise it refreshes the list, then closes and reopens an open port. A
// closed serial port is reopened when its name matches the one lost while open.
void SerialPanel::DeviceArrival() {
    if (links_.held()) {
        arrivalWhileHeld_ = true;
        return;
    }
    Label23Click();
    auto reopen = [this] {
        try {
            openWithLines();
        } catch (const std::exception&) {
            // the port may stay closed; the open button shows it
        }
    };
    if (port_.connected()) {
        try {
            port_.close();
        } catch (const std::exception&) {
        }
        reopen();
    } else if (links_.mode() == Links::Serial && !reopenOnArrival_.empty() && reopenOnArrival_ == port_.portName()) {
        // Linux closes a port whose device goes away; its return reopens it.
        reopen();
        // The name is kept after a failed reopen, so a later arrival tries again.
        if (port_.connected()) reopenOnArrival_.clear();
    }
}

void SerialPanel::openFromCommandLine(const std::string& comName, int32_t baud) {
    // A name that is not in the list does nothing.
    for (int i = 0; i < c_.ComComboBox1->count(); ++i) {
        if (ExtractComName(QToGbk(c_.ComComboBox1->itemText(i))) != comName) continue;
        // The port and rate are this run's: the stored ones are saved back
        // unless the user picks others in the window.
        sessionLink_ = {linkSettingValue(), std::string()};
        if (baud > 0) sessionBaud_ = {baudSettingValue(), std::string()};
        c_.ComComboBox1->setCurrentIndex(i);
        ComComboBox1Change();
        if (baud > 0) applyBaudSetting(std::to_string(baud));
        sessionLink_->second = linkSettingValue();
        if (sessionBaud_) sessionBaud_->second = baudSettingValue();
        openAsUser();
        return;
    }
}

std::string SerialPanel::linkSettingValue() const {
    // A network link is stored as its mode number in decimal text, which applyLinkSetting tells
    // apart from a port name by parsing.
    return links_.mode() == Links::Serial ? port_.portName() : std::to_string(static_cast<int>(links_.mode()));
}

std::string SerialPanel::baudSettingValue() const {
    const int baudIndex = port_.baudIndex();
    // Index 0 of the list means a custom rate. Otherwise the component's index, clamped into 0…25,
    // picks the table rate.
    return std::to_string(c_.ComComboBox2->currentIndex() == 0
                              ? port_.customBaud()
                              : BaudRateTable[static_cast<size_t>(std::clamp(baudIndex, 0, 25))]);
}

void SerialPanel::applyLinkSetting(const std::string& value) {
    // The port's name, or the number of a network link.
    const int number = ParseInt32Def(value, 0);
    // Text that does not parse to a number (a port name) gives 0 and selects a serial port by
    // extracted name.
    if (number == 0) {
        port_.setPortName(value);
        for (int i = 0; i < c_.ComComboBox1->count(); ++i)
            if (ExtractComName(QToGbk(c_.ComComboBox1->itemText(i))) == ExtractComName(value)) {
                c_.ComComboBox1->setCurrentIndex(i);
                break;
            }
        links_.setMode(Links::Serial);
        return;
    }
    // Numbers outside the network range are ignored. Inside it, number minus one picks the entry
    // text, matched in any case by SetListText.
    if (number < static_cast<int>(Links::TcpClient) || number > static_cast<int>(Links::Udp)) return;
    const Links::Mode mode = static_cast<LinkType>(number);
    static const char* const entries[] = {"TCPclient", "TCPserver", "UDP"};
    SetListText(c_.ComComboBox1, QString::fromLatin1(entries[number - 1]));
    for (QAction* a : {c_.TCPClient1, c_.TCPServer1, c_.UDP1}) a->setChecked(false);
    (mode == Links::TcpClient ? c_.TCPClient1 : mode == Links::TcpServer ? c_.TCPServer1 : c_.UDP1)->setChecked(true);
    links_.setMode(mode);
}

void SerialPanel::applyBaudSetting(const std::string& value) {
    // The value is compared with each table rate as decimal text.
    for (int k = 0; k < static_cast<int>(BaudRateTable.size()); ++k) {
        if (value != std::to_string(BaudRateTable[static_cast<size_t>(k)])) continue;
        // A match at index 0 selects the 115200 entry without applying it to the component. Any
        // other match goes through ComComboBox2Change, which does not prompt because the index is
        // not 0.
        if (k == 0) {
            c_.ComComboBox2->setCurrentIndex(kBaud115200Index);
        } else {
            c_.ComComboBox2->setCurrentIndex(k);
            ComComboBox2Change();
        }
        return;
    }
    // An unmatched value becomes a custom rate, with 115200 when it does not parse.
    c_.ComComboBox2->setCurrentIndex(0);
    c_.CustomBaudInput->show();
    const int32_t rate = ParseInt32Def(value, 115200);
    try {
        port_.setCustomBaud(rate);
        port_.setBaudIndex(0);
        c_.CustomBaudInput->setText(QString::number(rate));
    } catch (const std::exception&) {
        refuseCustomBaud();
    }
}

void SerialPanel::store(StoredValues& values) {
    // All five keys are written. Link and BitRate pass through the session rule in linkSetting and
    // baudSetting.
    values[SettingKey::Dtr] = FlagValue(c_.CheckBox1);
    values[SettingKey::Rts] = FlagValue(c_.CheckBox2);
    values[SettingKey::OpenAtStart] = FlagValue(c_.Open_immediately);
    values[SettingKey::Link] = linkSetting();
    values[SettingKey::BitRate] = baudSetting();
}

bool SerialPanel::restore(const IniRecord& r) {
    // Each handled key takes its value from f2 and returns true. Any other key returns false.
    switch (r.setting()) {
        case SettingKey::Dtr: SetFlagValue(c_.CheckBox1, r.f2); return true;
        case SettingKey::Rts: SetFlagValue(c_.CheckBox2, r.f2); return true;
        case SettingKey::OpenAtStart: SetFlagValue(c_.Open_immediately, r.f2); return true;
        case SettingKey::Link: applyLinkSetting(r.f2); return true;
        case SettingKey::BitRate: applyBaudSetting(r.f2); return true;
        default: return false;
    }
}

std::string SerialPanel::statusLine() {
    const bool open = port_.connected();
    // The shared PortStateText is rewritten on every call.
    if (IsEnglish) PortStateText = open ? " Opened  " : " Closed  ";
    else PortStateText = open ? G(" 已打开  ") : G(" 已关闭  ");
    return port_.portName() + PortStateText + lineSettings();
}

std::string SerialPanel::lineSettings() const {
    // Builds the rate followed by "bps," and then data bits, stop bits, parity and flow control,
    // each looked up by the component's value in its text table.
    return std::to_string(rate()) + "bps," + DataBitsText[static_cast<size_t>(port_.dataBits())] + "," +
           StopBitsText[static_cast<size_t>(port_.stopBits())] + "," +
           ParityText[static_cast<size_t>(port_.parity())] + "," +
           FlowControlText[static_cast<size_t>(port_.flowControl())];
}

int32_t SerialPanel::rate() const {
    // Same choice as baudSettingValue: the custom rate when the list is at 0, otherwise the table
    // rate at the component's index, here without a clamp.
    return c_.ComComboBox2->currentIndex() == 0 ? port_.customBaud()
                                                : BaudRateTable[static_cast<size_t>(port_.baudIndex())];
}

void SerialPanel::followList() {
    // Nothing happens with an empty combo.
    if (c_.ComComboBox1->count() >= 1) port_.setPortName(ExtractComName(QToGbk(c_.ComComboBox1->currentText())));
}

void SerialPanel::closeForExit() {
    if (!port_.connected()) return;
    try {
        port_.close();
    } catch (...) {
        // shutting down: nothing left to report to
    }
}
