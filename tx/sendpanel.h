// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The send panel: the send box in text or HEX, CR LF, the check code, "发送"
// (the window's default button, also for Enter in the small edits), timed
// sending, and the way every send request goes out (SendData) with the
// serial port's repair after a failed write.
#include <QObject>

#include "base/textencoding.h"
#include <QString>
#include <cstdint>
#include <string>

#include "base/stored.h"
#include "tx/sender.h"

class QCheckBox;
class QColor;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class SendBox;
class Clock;
class Console;
class Dialogs;
class KeptTexts;
class Links;
class PortControl;
class Sender;

class SendPanel : public QObject, public StoredPart {
    Q_OBJECT
public:
    struct Controls {
        QPushButton* Button_Send;   // "发  送", the window's default button
        SendBox* Edit_Data;         // the send box
        QCheckBox* CheckBox4;       // "HEX发送"
        QCheckBox* NewLine_CB;      // "加回车换行"
        QPushButton* BitBtn5;       // "清发送区"
        QComboBox* verifyBox;       // the check code: None, ModbusCRC16, ...
        QLineEdit* verify_Num_edit; // the byte the check code starts at ("第" .. )
        QLineEdit* Edit5;           // the last check code sent (read only)
        QLabel* Label10;            // "字节至末尾加校验:"
        QLabel* Label21;            // "第"
        QCheckBox* CheckBox3;       // "定时发送:"
        QLineEdit* Edit1;           // the period of timed sending, ms
        QTimer* SendStringTimer;    // timed sending
        QAction* SendNow;           // "发送" in the "发送" menu (Ctrl+Enter)
        QAction* GoToSendBox;       // "转到发送区" (F6)
    };
    // What the panel asks of the rest of the window.
    class Host {
    public:
        virtual ~Host() = default;
        // Timed sending and the rows' loop end.
        virtual void stopAutoSending() = 0;
        // "发送文件" follows whether the link could be repaired.
        virtual void setFileSendEnabled(bool on) = 0;
        // Sends are echoed in the window with a time stamp, in its display mode.
        virtual bool echoSends() const = 0;
        virtual bool hexDisplay() const = 0;
        // The check code's start takes digits only, as the packet time-out does.
        virtual bool digitKey(char& key) = 0;
    };
    struct Services {
        Dialogs& dialogs;
        Clock& clock;
    };
    SendPanel(const Controls& controls, Host& host, Console& console, Sender& sender, Links& links, PortControl& port,
              KeptTexts& kept, const Services& services, QObject* parent = nullptr);

    void Button_SendClick();
    // Ctrl+Enter sends, Ctrl+A selects all; returns false when the key is
    // discarded (a key HEX cannot take).
    bool Edit_DataKeyPress(char& key);
    void CheckBox4Click();
    void NewLine_CBClick();
    void BitBtn5Click();
    void verify_Num_editExit();
    void verifyBoxChange();
    void CheckBox3Click();
    void SendStringTimerTimer();
    // Digits, backspace and the editing keys; Ctrl+A selects all. Returns
    // false when the key is discarded.
    bool Edit1KeyPress(char& key);
    // Leaving the period edit empty puts "1" back.
    void Edit1Exit();

    // Whether the panel's CR LF and check code options apply to a send.
    enum Framing { WithOptions, AsWritten };
    // Sends the request the Sender holds: encodes it with the panel's CR LF
    // and check code (unless AsWritten), writes it through the link and
    // echoes it.
    void SendData(Framing framing = WithOptions);
    // A text to send (a row's, an answer's): refused with a message when GBK
    // cannot encode it, else sent as text or HEX. False when refused.
    bool sendText(const QString& text, bool hex, Framing framing = WithOptions);
    // A script's send: text (with the send box's escapes) or HEX, with the
    // script's own CR LF and check code, through the send path as the send
    // box sends (counted, echoed); the bytes sent. Throws with the reason
    // instead of showing a box.
    size_t sendForScript(const QString& text, bool hex, const Sender::Options& options);
    // Bytes as they are (a script's raw writes), counted and echoed.
    void writeForScript(const std::string& bytes, bool text);
    // The echo of a send that went out elsewhere (a replayed one).
    void echo(const std::string& frame, bool text);
    // How texts become bytes: the send box and every text sent through
    // sendText (the prepared rows, the answers).
    void setEncoding(TextEncoding encoding) { Encoding = encoding; }
    TextEncoding encoding() const { return Encoding; }
    // Refuses text that GBK cannot encode, naming the character; true when
    // it may go.
    bool checkSendable(const QString& text, const std::string& encoded);
    // The send box's bytes (kept bytes while unedited) and back.
    std::string sendBoxText() const;
    void setSendBoxText(const std::string& text);
    void setSendEnabled(bool on);
    // Ends timed sending.
    void stopTimedSend();
    // Loop sending of the rows runs (timed sending rests and cannot be
    // ticked meanwhile) or has ended.
    void loopRuns(bool on);
    // The period of timed sending, as typed (0 when no number).
    int32_t periodMs() const;
    // Marks the options that change what is sent.
    void markOptions(const QColor& face);
    // The send box's text kept for the other mode (HEX or text).
    const std::string& modeText(bool hex) const { return hex ? HexModeText : TextModeText; }

    // StoredPart: the send box's texts in both modes and its mode, the
    // period, CR LF, the check code and its start.
    void store(StoredValues& values) override;
    bool restore(const IniRecord& record) override;

signals:
    // The user changed a setting the panel stores.
    void changed();

private:
    void RecoverFromSendFailure();
    void sendAndEcho(const std::string& frame, bool text);
    QString sendBoxQText() const;  // lines ending in CR LF

    Controls c_;
    Host& host_;
    Console& console_;
    // The send box's texts kept for each mode.
    std::string HexModeText = "12 FF 00 30", TextModeText = "abcdefg";
    // The request SendData encodes next.
    std::string PendingSendText;
    bool PendingSendHex = false;
    TextEncoding Encoding = TextEncoding::Gbk;
    Sender& sender_;
    Links& links_;
    PortControl& port_;
    KeptTexts& kept_;
    Services s_;
};
