// The send panel: encoding, check code, the link write and the echo.
#include <QKeyEvent>

#include "app/commainform.h"
#include "base/console.h"
#include "rx/receiver.h"
#include "tx/filesender.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "base/numtext.h"
#include "rx/rxconvert.h"
#include "tx/checkcode.h"
#include "tx/sendencoder.h"
#include "ui/keys.h"
#include "ui/sendbox.h"

namespace {
const char kBadHexSendEn[] = "Input valid HEX data，Input(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\nFor Example: FF 81 55 Aa";
const char kBadHexSendCn[] = "不是有效HEX字符组合，请输入(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\n每两个字符之间空一个空格.";
const char kBadHexKeyEn[] = "Input valid HEX data(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\nFor Example: FF 81 55 Aa";
const char kBadHexKeyCn[] = "不是有效HEX字符组合(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\n每两个字符之间空一个空格.";

const char kNetSendErrorEn[] = "The network link did not take the data. Sending was stopped.";
const char kNetSendErrorCn[] = "网络连接未能发送数据, 发送已停止.";
const char kNoGbkEn[] = "Cannot send: the character U+%1 has no GBK code. Nothing was sent.";
const char kNoGbkCn[] = "无法发送: 字符 U+%1 不能用GBK编码表示, 未发送任何数据.";

// Runs after every other wiring, so its key hooks come first, as a dialog
// key does before the edit's own key filter.

// Single-line edits that do not use Enter themselves: Enter there clicks the
// window's default button, Button_Send.
const char* const kEnterClicksSend[] = {"remoteIP", "remotePort", "localPort", "Edit1", "verify_Num_edit",
                                        "timeoutText"};
}  // namespace

// Each handler is wrapped by Guarded, and the key filters run the panel's handlers on the typed
// character.
void TForm1::wireSend() {
    connect(Button_Send, &QPushButton::clicked, this, Guarded([this] { Button_SendClick(); }));
    connect(CheckBox4, &QCheckBox::toggled, this, Guarded([this] { CheckBox4Click(); }));
    connect(NewLine_CB, &QCheckBox::toggled, this, Guarded([this] { NewLine_CBClick(); }));
    connect(BitBtn5, &QPushButton::clicked, this, Guarded([this] { BitBtn5Click(); }));
    OnEvent(Edit_Data, QEvent::KeyPress, [this](QEvent* e) {
        // Edit_DataKeyPress returns false for a swallowed key, and the negation hands that to the
        // event hook as handled.
        return !FilterKeyPress(static_cast<QKeyEvent*>(e), [this](char& key) { return Edit_DataKeyPress(key); });
    });
    // The check-code start shares the time-out's digits-only filter.
    OnEvent(verify_Num_edit, QEvent::KeyPress, [this](QEvent* e) {
        return !FilterKeyPress(static_cast<QKeyEvent*>(e), [this](char& key) { return receiver_->timeoutTextKeyPress(key); });
    });
    connect(verifyBox, &QComboBox::activated, this, Guarded([this] { verifyBoxChange(); }));
    // Returning false lets the edit's own focus-out handling go on after the start is checked.
    OnEvent(verify_Num_edit, QEvent::FocusOut, [this](QEvent*) {
        verify_Num_editExit();
        return false;
    });
}

// Edits not found by name are skipped, so a missing control leaves the others wired.
void TForm1::wireDefaultButton() {
    for (const char* name : kEnterClicksSend) {
        QLineEdit* edit = findChild<QLineEdit*>(QLatin1String(name));
        if (!edit) continue;
        OnEvent(edit, QEvent::KeyPress, [this](QEvent* e) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
            // Any modifier but the keypad one leaves the key to the edit, so keypad Enter clicks
            // Send and Ctrl+Enter or Shift+Enter do not.
            if (k->modifiers() & ~Qt::KeypadModifier) return false;
            Button_Send->click();
            // True swallows the Enter, so the edit does not also act on it.
            return true;
        });
    }
}

// FirstNonGbkChar gives the index of the first character the encoded bytes could not hold, or a
// negative value when all fit.
bool TForm1::checkSendable(const QString& text, const std::string& encoded) {
    const qsizetype bad = FirstNonGbkChar(text, encoded);
    if (bad < 0) return true;
    // A high surrogate with a following unit is joined into one code point; a lone one at the end
    // is reported as its own unit.
    const uint code = text[bad].isHighSurrogate() && bad + 1 < text.size()
                          ? QChar::surrogateToUcs4(text[bad], text[bad + 1])
                          : text[bad].unicode();
    // The code is padded to four upper-case hex digits: 0xE9 gives "00E9" and 0x1F600 gives
    // "1F600".
    const QString hex = QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
    // Automatic sending and the link stop before the message, and nothing is sent.
    stopAutoSending();
    links_->requestStop();
    platform_.dialogs->message(QToGbk(QString::fromUtf8(IsEnglish ? kNoGbkEn : kNoGbkCn).arg(hex)));
    return false;
}

void TForm1::SendData() {
    // Empty text sends nothing, except in text mode with CR LF asked, where the frame is CR LF and
    // its check code.
    if (sender_->PendingSendText.empty() && (sender_->PendingSendHex || !NewLine_CB->isChecked())) return;
    try {
        // A closed serial port is opened first; a failure there is caught below like a failed
        // write.
        if (links_->mode() == Links::Serial && !ComPort->connected()) {
            console_->print(IsEnglish ? "\r\nopen the port...\r\n" : G("\r\n正在打开串口...\r\n"));
            openPortAsUser();
        }
        Sender::Options options;
        options.newline = NewLine_CB->isChecked();
        options.check = verifyBox->currentIndex();
        options.checkStart = QToGbk(verify_Num_edit->text());
        const Sender::Frame encoded = sender_->encodePending(options);
        // Bad HEX stops all automatic sending and leaves the check-code field as it was.
        if (encoded.badHex) {
            stopAutoSending();
            links_->requestStop();
            platform_.dialogs->message(IsEnglish ? G(kBadHexSendEn) : G(kBadHexSendCn));
            return;
        }
        const std::string& frame = encoded.bytes;
        // The check code is shown before the link test, so it updates even when a network link is
        // down.
        Edit5->setText(GbkToQ(BytesToHexText(encoded.code)));
        // A network link that is down sends nothing, silently.
        if (links_->mode() != Links::Serial && !links_->netConnected()) return;
        sender_->send(frame);
        // The echo is printed only when time stamps are on, after the write has succeeded.
        if (receiver_->timeStamps()) {
            const LocalTime t = platform_.clock->localTime();
            console_->print(FormatSendEcho(frame, receiver_->hexDisplay(), t.hour, t.minute, t.second, t.msec, IsEnglish));
        }
    } catch (const LinkClosedDuringWrite&) {
        stopAutoSending();  // the user closed or switched the link meanwhile
    } catch (const std::exception& e) {
        // The mode is read before recovery, which may change the link's state.
        const bool network = links_->mode() != Links::Serial;
        RecoverFromSendFailure();
        // The serial port's repair speaks for itself; a network send that
        // failed would otherwise vanish without a word.
        if (network) platform_.dialogs->message(WithReason(IsEnglish ? G(kNetSendErrorEn) : G(kNetSendErrorCn), e));
    }
}

// Serial links are closed and reopened; network links are left as they are, and both end with the
// send controls enabled unless the reopen fails.
void TForm1::RecoverFromSendFailure() {
    stopAutoSending();
    links_->requestStop();
    if (links_->mode() == Links::Serial) {
        console_->print(IsEnglish ? "\r\nCOM is Error,auto repair..." : G("\r\n串口号故障!自动修复中..."));
        console_->print(IsEnglish ? "\r\nClose the port..." : G("\r\n关闭串口..."));
        try {
            // A close error is ignored: only the reopen decides whether sending stays enabled.
            ComPort->close();
        } catch (const std::exception&) {
            // the reopen below decides
        }
        console_->print(IsEnglish ? "\r\nOpen the port...\r\n" : G("\r\n打开串口...\r\n"));
        try {
            openPortWithLines();
        } catch (const std::exception&) {
            console_->print(IsEnglish ? "\r\nUnable to open the serial port,Please check it!\r\n" : G("\r\n无法打开串口,请检查!\r\n"));
            // When the port cannot be reopened, both file sending and the Send button stay
            // disabled until something enables them again.
            fileSender_->setSendEnabled(false);
            Button_Send->setEnabled(false);
            return;
        }
    }
    fileSender_->setSendEnabled(true);
    Button_Send->setEnabled(true);
}

void TForm1::Button_SendClick() {
    const QString text = sendBoxQText();
    // The same bytes serve for the GBK check and the send, so what was checked is what goes out.
    std::string bytes = QToGbk(text);  // encoded once, for the check and the send
    if (!checkSendable(text, bytes)) return;
    sender_->PendingSendText = std::move(bytes);
    sender_->PendingSendHex = CheckBox4->isChecked();
    SendData();
}

// Ctrl+Enter arrives as LF and Ctrl+A as 0x01; both are consumed by setting key to 0 and returning
// false.
bool TForm1::Edit_DataKeyPress(char& key) {
    if (key == '\n') {  // Ctrl+Enter
        key = 0;
        Button_SendClick();
        return false;
    }
    if (key == '\x01') {  // Ctrl+A
        key = 0;
        Edit_Data->selectAll();
        return false;
    }
    bool keep = true;
    // In HEX mode only hex digits, space, backspace, CR and the control codes 03, 16, 18 and 1A
    // pass; anything else is dropped with a message.
    if (CheckBox4->isChecked()) {
        const char c = key;
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ||
                             c == ' ' || c == '\b' || c == '\r' || c == '\x03' || c == '\x16' || c == '\x18' ||
                             c == '\x1A';
        if (!allowed) {
            key = 0;
            keep = false;
            platform_.dialogs->message(IsEnglish ? G(kBadHexKeyEn) : G(kBadHexKeyCn));
        }
    }
    // Focus goes back to the send box after every key, including the message box case.
    Edit_Data->setFocus();
    return keep;
}

// Each mode keeps its own text: the box's current bytes are saved for the mode being left, and the
// other mode's text is restored; CR LF is disabled in HEX because encode adds it only to text.
void TForm1::CheckBox4Click() {
    if (CheckBox4->isChecked()) {
        sender_->TextModeText = sendBoxText();
        setSendBoxText(sender_->HexModeText);
        NewLine_CB->setEnabled(false);
    } else {
        sender_->HexModeText = sendBoxText();
        setSendBoxText(sender_->TextModeText);
        NewLine_CB->setEnabled(true);
    }
}

// The edit holds LF line ends, and sending uses CR LF, so "a\nb" becomes "a\r\nb"; setSendBoxText
// does the reverse.
QString TForm1::sendBoxQText() const {
    QString t = Edit_Data->text();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

std::string TForm1::sendBoxText() const {
    const auto kept = keptTexts_.find(Edit_Data);
    // While the shown text is unchanged, the bytes it was set from are returned instead of a fresh
    // GBK encoding.
    if (kept != keptTexts_.end() && kept->second.shown == Edit_Data->text()) return kept->second.bytes;
    return QToGbk(sendBoxQText());
}

void TForm1::setSendBoxText(const std::string& text) {
    QString t = GbkToQ(text);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Edit_Data->setText(t);
    // Kept as given while unedited: the send box's bytes are saved back as they came.
    keepText(Edit_Data, text, Edit_Data->text());
}

void TForm1::NewLine_CBClick() { save(); }

void TForm1::BitBtn5Click() { Edit_Data->setText(QString()); }

void TForm1::verifyBoxChange() { save(); }

void TForm1::verify_Num_editExit() {
    // Both an empty start and "0" become 1, so the check code starts at the first byte at least.
    if (verify_Num_edit->text().isEmpty()) verify_Num_edit->setText(QStringLiteral("1"));
    if (verify_Num_edit->text() == QLatin1String("0")) verify_Num_edit->setText(QStringLiteral("1"));
    // Text that does not parse counts as 1.
    const int32_t n = ParseInt32Def(QToGbk(verify_Num_edit->text()), 1);
    const int32_t len = static_cast<int32_t>(sendBoxText().size());
    // The start is capped at the send box's length in GBK bytes: with "abc" in the box, a start of
    // 10 becomes 3.
    if (len < n) verify_Num_edit->setText(QString::number(len));
    save();
}
