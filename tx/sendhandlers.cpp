// The send panel: encoding, check code, the link write and the echo.
#include <QEventLoop>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include "app/commainform.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "app/numtext.h"
#include "rx/rxconvert.h"
#include "tx/checkcode.h"
#include "tx/sendencoder.h"
#include "ui/receiveview.h"

namespace {
const char kBadHexSendEn[] = "Input valid HEX data，Input(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\nFor Example: FF 81 55 Aa";
const char kBadHexSendCn[] = "不是有效HEX字符组合，请输入(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\n每两个字符之间空一个空格.";
const char kBadHexKeyEn[] = "Input valid HEX data(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\nFor Example: FF 81 55 Aa";
const char kBadHexKeyCn[] = "不是有效HEX字符组合(\"0-9\",\"A-F\",\"a-f\",\" \")!\r\n每两个字符之间空一个空格.";

class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
}  // namespace

bool TForm1::LinkIsUp() const { return LinkMode == 0 ? ComPort->connected() : NetConnected; }

void TForm1::LinkWrite(const std::string& bytes) {
    switch (LinkMode) {
        case 0:
            ComPort->write(bytes);
            break;
        case 1:
            // Handed to the socket; its errors arrive through its error event.
            ClientSocket->write(bytes.data(), static_cast<qint64>(bytes.size()));
            break;
        case 2:
            if (ServerClients.empty()) throw LinkError("no client is connected to the TCP server");
            ServerClients.front()->write(bytes.data(), static_cast<qint64>(bytes.size()));
            break;
        case 3: {
            QHostAddress to;
            if (!to.setAddress(GbkToQ(UdpRemoteHost))) {
                // A host name: look it up while the event loop keeps running.
                QHostInfo found;
                QEventLoop wait;
                QHostInfo::lookupHost(GbkToQ(UdpRemoteHost), &wait, [&](const QHostInfo& info) {
                    found = info;
                    wait.quit();
                });
                wait.exec();
                for (const QHostAddress& a : found.addresses())
                    if (to.isNull() || (a.protocol() == QAbstractSocket::IPv4Protocol &&
                                        to.protocol() != QAbstractSocket::IPv4Protocol))
                        to = a;
                if (to.isNull()) {
                    NMUDPInvalidHost();
                    throw LinkError("UDP: cannot resolve " + UdpRemoteHost);
                }
            }
            // Length passed explicitly: 0x00 bytes go out too.
            if (NMUDP->writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), to, UdpRemotePort) < 0)
                throw LinkError("UDP: " + NMUDP->errorString().toStdString());
            break;
        }
        default:
            throw LinkError("no link");
    }
}

void TForm1::SendData() {
    // 1. Empty request.
    if (PendingSendText.empty() && (PendingSendHex || !NewLine_CB->isChecked())) return;
    try {
        // 2. A closed serial port is opened first.
        if (LinkMode == 0 && !ComPort->connected()) {
            winprint(IsEnglish ? "\r\nopen the port...\r\n" : G("\r\n正在打开串口...\r\n"));
            Button_Open->click();
        }
        // 3. Encoding.
        std::string frame;
        if (PendingSendHex) {
            if (!IsValidHexText(PendingSendText)) {
                stopAutoSending();
                StopFlag = true;
                platform_.dialogs->message(IsEnglish ? G(kBadHexSendEn) : G(kBadHexSendCn));
                return;
            }
            frame = ParseHexText(PendingSendText);
        } else {
            frame = DecodeEscapes(PendingSendText);
            if (NewLine_CB->isChecked()) frame += "\r\n";
        }
        // 4. Check code.
        const std::string code = ComputeCheckCode(frame, verifyBox->currentIndex(), QToGbk(verify_Num_edit->text()));
        frame += code;
        Edit5->setText(GbkToQ(BytesToHexText(code)));
        // 5. A network link that is down sends nothing, silently.
        if (LinkMode != 0 && !NetConnected) return;
        // 6.-8.
        LinkWrite(frame);
        TxCount += static_cast<int32_t>(frame.size());
        if (timeoutCRLF->isChecked()) {
            const LocalTime t = platform_.clock->localTime();
            winprint(FormatSendEcho(frame, CheckBox5->isChecked(), t.hour, t.minute, t.second, t.msec, IsEnglish));
        }
    } catch (const std::exception&) {
        RecoverFromSendFailure();
    }
}

void TForm1::RecoverFromSendFailure() {
    stopAutoSending();
    StopFlag = true;
    if (LinkMode == 0) {
        winprint(IsEnglish ? "\r\nCOM is Error,auto repair..." : G("\r\n串口号故障!自动修复中..."));
        winprint(IsEnglish ? "\r\nClose the port..." : G("\r\n关闭串口..."));
        try {
            ComPort->close();
        } catch (const std::exception&) {
        }
        winprint(IsEnglish ? "\r\nOpen the port...\r\n" : G("\r\n打开串口...\r\n"));
        try {
            ComPort->open();
        } catch (const std::exception&) {
            winprint(IsEnglish ? "\r\nUnable to open the serial port,Please check it!\r\n" : G("\r\n无法打开串口,请检查!\r\n"));
            Button4->setEnabled(false);
            Button_Send->setEnabled(false);
            return;
        }
    }
    Button4->setEnabled(true);
    Button_Send->setEnabled(true);
}

void TForm1::Button_SendClick() {
    PendingSendText = sendBoxText();
    PendingSendHex = CheckBox4->isChecked();
    SendData();
}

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
    Edit_Data->setFocus();
    return keep;
}

void TForm1::CheckBox4Click() {
    if (CheckBox4->isChecked()) {
        TextModeText = sendBoxText();
        setSendBoxText(HexModeText);
        NewLine_CB->setEnabled(false);
    } else {
        HexModeText = sendBoxText();
        setSendBoxText(TextModeText);
        NewLine_CB->setEnabled(true);
    }
}

std::string TForm1::sendBoxText() const {
    QString t = Edit_Data->toPlainText();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return QToGbk(t);
}

void TForm1::setSendBoxText(const std::string& text) {
    QString t = GbkToQ(text);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Edit_Data->setPlainText(t);
}

void TForm1::NewLine_CBClick() { saveconfig->click(); }

void TForm1::BitBtn5Click() { Edit_Data->setPlainText(QString()); }

void TForm1::verify_Num_editExit() {
    if (verify_Num_edit->text().isEmpty()) verify_Num_edit->setText(QStringLiteral("1"));
    if (verify_Num_edit->text() == QLatin1String("0")) verify_Num_edit->setText(QStringLiteral("1"));
    const int32_t n = ParseInt32Def(QToGbk(verify_Num_edit->text()), 1);
    const int32_t len = static_cast<int32_t>(sendBoxText().size());
    if (len < n) verify_Num_edit->setText(QString::number(len));
}
