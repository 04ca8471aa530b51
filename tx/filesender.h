// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file panel: "打开文件" with its preview, "发送文件" in 256-byte blocks
// on a long run, "停止", and the pause between blocks (the menu entries
// sendfile_0 .. sendfile_100).
#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

#include "base/stored.h"

class QAction;
class QLineEdit;
class QPushButton;
class Clock;
class Console;
class Dialogs;
class KeptTexts;
class Links;
class PortControl;
class ReceiveLog;
class Sender;

class FileSender : public QObject, public StoredPart {
    Q_OBJECT
public:
    struct Controls {
        QPushButton* Button3;     // "打开文件"
        QPushButton* Button4;     // "发送文件"
        QPushButton* Button8;     // "停止"
        QLineEdit* Edit2;         // the file's path
        QAction* sendfile_0;      // "连续发送"
        QAction* sendfile_1;      // "每发256字节延时1毫秒"
        QAction* sendfile_10;     // "每发256字节延时10毫秒"
        QAction* sendfile_50;     // "每发256字节延时50毫秒"
        QAction* sendfile_100;    // "每发256字节延时100毫秒"
    };
    // What the file panel asks of the rest of the window.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void stopAutoSending() = 0;
        // The serial rate the user chose, for the notice of the time needed.
        virtual int32_t serialRate() const = 0;
        // The receive window shows HEX.
        virtual bool hexDisplay() const = 0;
    };
    struct Services {
        Dialogs& dialogs;
        Clock& clock;
    };
    FileSender(const Controls& controls, Host& host, Console& console, Sender& sender, Links& links, PortControl& port,
               ReceiveLog& log, KeptTexts& kept, const Services& services, QObject* parent = nullptr);

    void Button3Click();
    void Button4Click();
    void Button8Click();
    void sendfile_0Click();
    void sendfile_1Click();
    void sendfile_10Click();
    void sendfile_50Click();
    void sendfile_100Click();

    // The file chosen (Edit2).
    QString fileName() const;
    // "发送文件" may be clicked: the link is up and no run holds it.
    void setSendEnabled(bool on);
    // The pause chosen, as the settings file stores it ("0" .. "100"; ""
    // for none), and back.
    std::string pauseSetting() const;
    void applyPauseSetting(const std::string& value);
    // StoredPart: the pause and the file's path.
    void store(StoredValues& values) override;
    bool restore(const IniRecord& record) override;

signals:
    // A send begins: the link's own controls rest.
    void runBegan();
    void progressed(uint64_t position, int percent);
    // The send is over; siteText: the status bar shows the site again.
    void runEnded(bool siteText);

private:
    void choosePause(QAction* chosen);
    uint32_t pauseMs() const;

    Controls c_;
    Host& host_;
    Console& console_;
    Sender& sender_;
    Links& links_;
    PortControl& port_;
    ReceiveLog& log_;
    KeptTexts& kept_;
    Services s_;
};
