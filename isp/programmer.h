// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The programmer's page: "开始下载", the choice of pace and the help text.
// A click runs an IspRun on the window's serial link; the panels around
// follow the run by signal.
#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

#include "isp/isprun.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class Clock;
class Console;
class Dialogs;
class Links;
class PortControl;
class ReceiveLog;

class Programmer : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QPushButton* isp255_stm32;       // "开始下载"
        QRadioButton* writelow;          // "烧64K字节约10秒,稍慢(普通串口)"
        QRadioButton* writemiddle;       // "烧64K字节约5.3秒,适中(CH340)"
        QPlainTextEdit* Memo_stm32help;  // the help text
        QCheckBox* VerifyAfterWrite;     // "写入后校验"
    };
    // What the run asks of the rest of the window.
    class Host {
    public:
        virtual ~Host() = default;
        // The file chosen on the file panel.
        virtual QString hexFile() const = 0;
        virtual void stopAutoSending() = 0;
        // Time stamps of received packets: the chip's replies are no packets.
        virtual bool timeStamps() const = 0;
        virtual void setTimeStamps(bool on) = 0;
        // Bytes written to the chip count as sent.
        virtual void countSent(uint32_t bytes) = 0;
    };

    Programmer(const Controls& controls, Host& host, Console& console, Links& links, PortControl& port, ReceiveLog& log,
               Clock& clock, Dialogs& dialogs, QObject* parent = nullptr);

    // "开始下载".
    void isp255_stm32Click();
    // The same run on another file (a script's): no box for a missing file
    // or a port that does not open, the result says so.
    IspResult flashFile(const QString& file, bool verify);
    // The help text in the language chosen.
    void showHelp(bool english);
    // "写入后校验" as stored.
    void setVerifyAfterWrite(bool on);

signals:
    // The chip is about to be reset: the link's own controls rest.
    void runBegan();
    void progressed(uint64_t position, int percent);
    // Every block is written.
    void written();
    // The run is over; sendFileEnabled: what "发送文件" may do now.
    void runEnded(bool sendFileEnabled);
    // The program runs on the chip: DTR and RTS are released.
    void programStarted();
    // The user changed "写入后校验".
    void verifyAfterWriteChanged(bool on);

private:
    IspResult runWith(const QString& file, bool verify, bool boxes);

    Controls c_;
    Host& host_;
    Console& console_;
    Links& links_;
    PortControl& port_;
    ReceiveLog& log_;
    Clock& clock_;
    Dialogs& dialogs_;
};
