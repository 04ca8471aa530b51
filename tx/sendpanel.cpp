// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/sendpanel.h"
#include "ui/gbkonly.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QTimer>
#include <algorithm>

#include "base/clock.h"
#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/kepttexts.h"
#include "base/language.h"
#include "base/numtext.h"
#include "base/portcontrol.h"
#include "base/services.h"
#include "link/links.h"
#include "link/reason.h"
#include "rx/rxconvert.h"
#include "tx/checkcode.h"
#include "tx/sendencoder.h"
#include "tx/sender.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/sendbox.h"
#include "settings/inifile.h"
#include "ui/storedvalue.h"

namespace {
const char kBadHexSendEn[] = "Input valid HEX data，Input(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\nFor Example: FF 81 55 Aa";
const char kBadHexSendCn[] = "不是有效HEX字符组合，请输入(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\n每两个字符之间空一个空格.";
const char kBadHexKeyEn[] = "Input valid HEX data(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\nFor Example: FF 81 55 Aa";
const char kBadHexKeyCn[] = "不是有效HEX字符组合(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\n每两个字符之间空一个空格.";

const char kNetSendErrorEn[] = "The network link did not take the data. Sending was stopped.";
const char kNetSendErrorCn[] = "网络连接未能发送数据, 发送已停止.";
const char kNoGbkEn[] = "Cannot send: the character U+%1 has no GBK code. Nothing was sent.";
const char kNoGbkCn[] = "无法发送: 字符 U+%1 不能用GBK编码表示, 未发送任何数据.";

constexpr qlonglong kMaxPeriodMs = 2147483647;  // what QTimer takes
const char kPeriodRangeEn[] = "The period is 1 to 2147483647 ms.";
const char kPeriodRangeCn[] = "定时周期为1到2147483647毫秒.";

// Digits that a timer can keep: at most 2147483647 ms (24 days). A longer
// number is refused as it is typed or pasted, never cut or wrapped.
class PeriodValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (!c.isDigit() || c.unicode() > '9') return Invalid;
        if (input.isEmpty()) return Intermediate;
        bool ok = false;
        const qlonglong v = input.size() <= 18 ? input.toLongLong(&ok) : 0;
        return ok && v <= kMaxPeriodMs ? Acceptable : Invalid;
    }
};
}  // namespace

SendPanel::SendPanel(const Controls& controls, Host& host, Console& console, Sender& sender, Links& links,
                     PortControl& port, KeptTexts& kept, const Services& services, QObject* parent)
    : QObject(parent),
      c_(controls),
      host_(host),
      console_(console),
      sender_(sender),
      links_(links),
      port_(port),
      kept_(kept),
      s_(services) {
    connect(c_.Button_Send, &QPushButton::clicked, this, Guarded([this] { Button_SendClick(); }));
    connect(c_.CheckBox4, &QCheckBox::toggled, this, Guarded([this] { CheckBox4Click(); }));
    connect(c_.NewLine_CB, &QCheckBox::toggled, this, Guarded([this] { NewLine_CBClick(); }));
    connect(c_.BitBtn5, &QPushButton::clicked, this, Guarded([this] { BitBtn5Click(); }));
    RefuseNonGbkEntries(c_.Edit_Data, [this] { return Encoding == TextEncoding::Utf8; }, s_.dialogs);
    OnEvent(c_.Edit_Data, QEvent::KeyPress, [this](QEvent* e) {
        return !FilterKeyPress(static_cast<QKeyEvent*>(e), [this](char& key) { return Edit_DataKeyPress(key); });
    });
    // The check-code start shares the time-out's digits-only filter.
    OnEvent(c_.verify_Num_edit, QEvent::KeyPress, [this](QEvent* e) {
        return !FilterKeyPress(static_cast<QKeyEvent*>(e), [this](char& key) { return host_.digitKey(key); });
    });
    connect(c_.verifyBox, &QComboBox::activated, this, Guarded([this] { verifyBoxChange(); }));
    OnEvent(c_.verify_Num_edit, QEvent::FocusOut, [this](QEvent*) {
        verify_Num_editExit();
        return false;
    });
    connect(c_.CheckBox3, &QCheckBox::toggled, this, Guarded([this] { CheckBox3Click(); }));
    c_.SendStringTimer->setTimerType(Qt::PreciseTimer);
    connect(c_.SendStringTimer, &QTimer::timeout, this, Guarded([this] { SendStringTimerTimer(); }));
    c_.Edit1->setValidator(new PeriodValidator(c_.Edit1));
    OnEvent(c_.Edit1, QEvent::KeyPress, [this](QEvent* e) {
        return !FilterKeyPress(static_cast<QKeyEvent*>(e), [this](char& key) { return Edit1KeyPress(key); });
    });
    OnEvent(c_.Edit1, QEvent::FocusOut, [this](QEvent*) {
        Edit1Exit();
        return false;
    });
    // Ctrl+Enter (either Enter) sends from anywhere in the window; F6 goes to the send box.
    c_.SendNow->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    c_.GoToSendBox->setShortcut(QKeySequence(Qt::Key_F6));
    for (QAction* entry : {c_.SendNow, c_.GoToSendBox}) entry->setShortcutContext(Qt::WindowShortcut);
    connect(c_.SendNow, &QAction::triggered, c_.Button_Send, &QAbstractButton::click);
    connect(c_.GoToSendBox, &QAction::triggered, this,
            Guarded([this] { c_.Edit_Data->setFocus(Qt::ShortcutFocusReason); }));
    // "发送" is the window's default button: Enter in the small edits clicks it.
    c_.Button_Send->setDefault(true);
    for (QWidget* edit : {static_cast<QWidget*>(c_.Edit1), static_cast<QWidget*>(c_.verify_Num_edit)})
        EnterClicksDefault(edit);
    // The first start's defaults; the settings file may change them.
    c_.verifyBox->setCurrentIndex(0);
    setSendBoxText(TextModeText);
}

void SendPanel::setSendEnabled(bool on) { c_.Button_Send->setEnabled(on); }

void SendPanel::stopTimedSend() {
    c_.CheckBox3->setChecked(false);
    c_.SendStringTimer->stop();
}

int32_t SendPanel::periodMs() const { return ParseInt32Def(QToGbk(c_.Edit1->text()), 0); }

void SendPanel::markOptions(const QColor& face) {
    SetWidgetBackground(c_.NewLine_CB, c_.NewLine_CB->isChecked() && !PendingSendHex ? kOptionYellow : face);
    for (QCheckBox* c : {c_.CheckBox3, c_.CheckBox4}) SetWidgetBackground(c, c->isChecked() ? kOptionYellow : face);
    const QColor white(255, 255, 255);
    if (c_.verifyBox->currentIndex() != 0) {
        for (QWidget* w : std::initializer_list<QWidget*>{c_.Label10, c_.Label21, c_.verifyBox, c_.verify_Num_edit, c_.Edit5})
            SetWidgetBackground(w, kOptionYellow);
    } else {
        SetWidgetBackground(c_.Label10, face);
        SetWidgetBackground(c_.Label21, face);
        for (QWidget* w : std::initializer_list<QWidget*>{c_.verifyBox, c_.verify_Num_edit, c_.Edit5})
            SetWidgetBackground(w, white);
    }
}

bool SendPanel::checkSendable(const QString& text, const std::string& encoded) {
    const qsizetype bad = FirstNonGbkChar(text, encoded);
    if (bad < 0) return true;
    const QString hex = QString::fromStdString(CodePointText(text, bad));
    host_.stopAutoSending();
    links_.requestStop();
    s_.dialogs.message(QToGbk(QString::fromUtf8(IsEnglish ? kNoGbkEn : kNoGbkCn).arg(hex)));
    return false;
}

void SendPanel::SendData(Framing framing) {
    const bool asWritten = framing == AsWritten;
    if (PendingSendText.empty() && (PendingSendHex || asWritten || !c_.NewLine_CB->isChecked()))
        return;
    try {
        if (links_.mode() == Links::Serial && !links_.isUp()) {
            console_.print(IsEnglish ? "\r\nopen the port...\r\n" : G("\r\n正在打开串口...\r\n"));
            port_.openAsUser();
        }
        Sender::Options options;
        options.newline = !asWritten && c_.NewLine_CB->isChecked();
        options.check = asWritten ? 0 : c_.verifyBox->currentIndex();
        options.checkStart = QToGbk(c_.verify_Num_edit->text());
        const Sender::Frame encoded = Sender::encode(PendingSendText, PendingSendHex, options);
        if (encoded.badHex) {
            host_.stopAutoSending();
            links_.requestStop();
            s_.dialogs.message(IsEnglish ? G(kBadHexSendEn) : G(kBadHexSendCn));
            return;
        }
        const std::string& frame = encoded.bytes;
        if (!asWritten) c_.Edit5->setText(GbkToQ(BytesToHexText(encoded.code)));
        // A network link that is down sends nothing, silently.
        if (links_.mode() != Links::Serial && !links_.netConnected()) return;
        sendAndEcho(frame, !PendingSendHex);
    } catch (const LinkClosedDuringWrite&) {
        host_.stopAutoSending();  // the user closed or switched the link meanwhile
    } catch (const std::exception& e) {
        const bool tcp = links_.mode() == Links::TcpClient || links_.mode() == Links::TcpServer;
        RecoverFromSendFailure();
        // The serial port's repair speaks for itself, and a UDP datagram
        // that cannot go says so on the status line; a TCP send that failed
        // would otherwise vanish without a word.
        if (tcp) s_.dialogs.message(WithReason(IsEnglish ? G(kNetSendErrorEn) : G(kNetSendErrorCn), e));
    }
}

void SendPanel::sendAndEcho(const std::string& frame, bool text) {
    sender_.send(frame);
    echo(frame, text);
}

void SendPanel::echo(const std::string& frame, bool text) {
    if (!host_.echoSends()) return;
    const LocalTime t = s_.clock.localTime();
    // The window shows the program's texts as GBK: a UTF-8 text's echo is
    // shown in it as GBK holds it.
    const bool transcode = Encoding == TextEncoding::Utf8 && !host_.hexDisplay() && text;
    console_.print(FormatSendEcho(transcode ? Reencode(frame, TextEncoding::Utf8, TextEncoding::Gbk) : frame,
                                  host_.hexDisplay(), t.hour, t.minute, t.second, t.msec, IsEnglish));
}

size_t SendPanel::sendForScript(const QString& text, bool hex, const Sender::Options& options) {
    const std::string encoded = EncodeText(text, Encoding);
    if (Encoding == TextEncoding::Gbk && FirstNonGbkChar(text, encoded) >= 0)
        throw std::runtime_error("the text holds a character GBK cannot encode (choose UTF-8 in the window)");
    const Sender::Frame frame = Sender::encode(encoded, hex, options);
    if (frame.badHex) throw std::runtime_error("\"hex\" is not HEX");
    writeForScript(frame.bytes, !hex);
    return frame.bytes.size();
}

void SendPanel::writeForScript(const std::string& bytes, bool text) {
    if (bytes.empty()) return;
    try {
        sendAndEcho(bytes, text);
    } catch (const LinkClosedDuringWrite&) {
        throw std::runtime_error("the link was closed while the send waited");
    } catch (const std::exception& e) {
        // The serial port is repaired as after any failed send; the script
        // hears why.
        RecoverFromSendFailure();
        throw std::runtime_error(std::string("the send failed: ") + e.what());
    }
}

void SendPanel::RecoverFromSendFailure() {
    host_.stopAutoSending();
    links_.requestStop();
    // The serial port is repaired where it is kept; a network link stays as it is.
    const bool up = links_.mode() != Links::Serial || port_.repair(console_);
    host_.setFileSendEnabled(up);
    c_.Button_Send->setEnabled(up);
}

void SendPanel::Button_SendClick() {
    const QString text = sendBoxQText();
    std::string bytes = EncodeText(text, Encoding);  // encoded once, for the check and the send
    if (Encoding == TextEncoding::Gbk && !checkSendable(text, bytes)) return;
    PendingSendText = std::move(bytes);
    PendingSendHex = c_.CheckBox4->isChecked();
    SendData();
}

bool SendPanel::Edit_DataKeyPress(char& key) {
    if (key == '\n') {  // Ctrl+Enter
        key = 0;
        Button_SendClick();
        return false;
    }
    if (key == '\x01') {  // Ctrl+A
        key = 0;
        c_.Edit_Data->selectAll();
        return false;
    }
    bool keep = true;
    if (c_.CheckBox4->isChecked()) {
        const char c = key;
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ||
                             c == ' ' || c == '\b' || c == '\r' || c == '\x03' || c == '\x16' || c == '\x18' ||
                             c == '\x1A';
        if (!allowed) {
            key = 0;
            keep = false;
            s_.dialogs.message(IsEnglish ? G(kBadHexKeyEn) : G(kBadHexKeyCn));
        }
    }
    c_.Edit_Data->setFocus();
    return keep;
}

void SendPanel::CheckBox4Click() {
    if (c_.CheckBox4->isChecked()) {
        TextModeText = sendBoxText();
        setSendBoxText(HexModeText);
        c_.NewLine_CB->setEnabled(false);
    } else {
        HexModeText = sendBoxText();
        setSendBoxText(TextModeText);
        c_.NewLine_CB->setEnabled(true);
    }
}

QString SendPanel::sendBoxQText() const {
    QString t = c_.Edit_Data->text();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

std::string SendPanel::sendBoxText() const {
    if (const std::string* kept = kept_.find(c_.Edit_Data, c_.Edit_Data->text())) return *kept;
    return QToGbk(sendBoxQText());
}

void SendPanel::setSendBoxText(const std::string& text) {
    QString t = GbkToQ(text);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    c_.Edit_Data->setText(t);
    // Kept as given while unedited: the send box's bytes are saved back as they came.
    kept_.keep(c_.Edit_Data, text, c_.Edit_Data->text());
}

void SendPanel::NewLine_CBClick() { emit changed(); }

void SendPanel::BitBtn5Click() { c_.Edit_Data->setText(QString()); }

void SendPanel::verifyBoxChange() { emit changed(); }

void SendPanel::verify_Num_editExit() {
    if (c_.verify_Num_edit->text().isEmpty()) c_.verify_Num_edit->setText(QStringLiteral("1"));
    if (c_.verify_Num_edit->text() == QLatin1String("0")) c_.verify_Num_edit->setText(QStringLiteral("1"));
    const int32_t n = ParseInt32Def(QToGbk(c_.verify_Num_edit->text()), 1);
    const int32_t len = static_cast<int32_t>(sendBoxText().size());
    if (len < n) c_.verify_Num_edit->setText(QString::number(len));
    emit changed();
}

bool SendPanel::sendText(const QString& text, bool hex, Framing framing) {
    const std::string encoded = EncodeText(text, Encoding);
    if (Encoding == TextEncoding::Gbk && !checkSendable(text, encoded)) return false;
    PendingSendHex = hex;
    PendingSendText = encoded;
    SendData(framing);
    return true;
}

void SendPanel::CheckBox3Click() {
    c_.Edit1->setEnabled(!c_.CheckBox3->isChecked());
    if (c_.CheckBox3->isChecked()) {
        if (c_.Edit1->text().isEmpty()) {
            s_.dialogs.message(IsEnglish ? "Set interVal!" : G("请设置时钟间隔!"));
            c_.SendStringTimer->stop();
            c_.CheckBox3->setChecked(false);  // runs this handler again: Edit1 back on
            return;
        }
        // A number the timer cannot keep (only a hand-edited settings file
        // gets one past the edit) is refused, not taken as 1 ms.
        const QString text = c_.Edit1->text();
        int at = 0;
        QString digits = text;
        if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; }) &&
            PeriodValidator().validate(digits, at) != QValidator::Acceptable) {
            s_.dialogs.message(IsEnglish ? kPeriodRangeEn : G(kPeriodRangeCn));
            c_.SendStringTimer->stop();
            c_.CheckBox3->setChecked(false);
            return;
        }
        const int32_t period = ParseInt32Def(QToGbk(text), 1);
        if (period == 0) {
            s_.dialogs.message(IsEnglish ? "Please enter a number" : G("请设置非0数据!"));
            c_.SendStringTimer->stop();
            c_.CheckBox3->setChecked(false);
            return;
        }
        // A negative period cannot be kept by any timer; it runs back to back.
        c_.SendStringTimer->setInterval(std::max(0, period));
    }
    if (c_.CheckBox3->isChecked()) c_.SendStringTimer->start();
    else c_.SendStringTimer->stop();
}

void SendPanel::SendStringTimerTimer() {
    if (!links_.isUp()) return;  // waits, still running, until the link comes up
    // A write still waits for the link: this turn is missed, as it would be
    // by a thread blocked in the write.
    if (links_.busy()) return;
    Button_SendClick();  // a click, even while the button is disabled
}

bool SendPanel::Edit1KeyPress(char& key) {
    if (key == '\x01') {  // Ctrl+A
        key = 0;
        c_.Edit1->selectAll();
        return false;
    }
    // Digits and backspace; copy, cut, paste and undo keep their keys (the
    // edit's validator lets only digits in). The field is never left empty,
    // but what the user types is what it holds: an empty field becomes "1"
    // when it is left, not before the first key.
    const bool keep = (key >= '0' && key <= '9') || key == '\b' || key == '\x03' || key == '\x18' ||
                      key == '\x16' || key == '\x1A';
    if (!keep) key = 0;
    return keep;
}

void SendPanel::Edit1Exit() {
    if (c_.Edit1->text().isEmpty()) c_.Edit1->setText(QStringLiteral("1"));
}

void SendPanel::loopRuns(bool on) {
    if (on) {
        c_.SendStringTimer->stop();
        c_.CheckBox3->setEnabled(false);
        c_.CheckBox3->setChecked(false);
        c_.Edit1->setEnabled(false);
    } else {
        // Everything the loop rested comes back.
        c_.CheckBox3->setEnabled(true);
        c_.Edit1->setEnabled(!c_.CheckBox3->isChecked());
    }
}

void SendPanel::store(StoredValues& values) {
    const bool hex = c_.CheckBox4->isChecked();
    (hex ? HexModeText : TextModeText) = sendBoxText();
    values[SettingKey::SendBoxText] = EscapeIniText(TextModeText);
    values[SettingKey::SendBoxHex] = EscapeIniText(HexModeText);
    values[SettingKey::SendMode] = hex ? "H" : "A";
    values[SettingKey::SendPeriod] = TextValue(kept_, c_.Edit1);
    values[SettingKey::SendNewLine] = FlagValue(c_.NewLine_CB);
    values[SettingKey::CheckCode] = std::to_string(c_.verifyBox->currentIndex());
    values[SettingKey::CheckStart] = TextValue(kept_, c_.verify_Num_edit);
}

bool SendPanel::restore(const IniRecord& r) {
    const std::string& v = r.f2;
    switch (r.setting()) {
        case SettingKey::SendBoxText:
            TextModeText = UnescapeIniText(v);
            if (!c_.CheckBox4->isChecked()) setSendBoxText(TextModeText);
            return true;
        case SettingKey::SendBoxHex:
            HexModeText = UnescapeIniText(v);
            if (c_.CheckBox4->isChecked()) setSendBoxText(HexModeText);
            return true;
        case SettingKey::SendMode:
            if (v == "H" || r.f1 == "H") c_.CheckBox4->setChecked(true);
            if (v == "A" || r.f1 == "A") c_.CheckBox4->setChecked(false);
            return true;
        case SettingKey::CheckCode:
            c_.verifyBox->setCurrentIndex(std::clamp(ParseInt32Def(v, 0), 0, c_.verifyBox->count() - 1));
            return true;
        case SettingKey::SendPeriod: SetTextValue(kept_, c_.Edit1, v); return true;
        case SettingKey::SendNewLine: SetFlagValue(c_.NewLine_CB, v); return true;
        case SettingKey::CheckStart: SetTextValue(kept_, c_.verify_Num_edit, v); return true;
        default: return false;
    }
}
