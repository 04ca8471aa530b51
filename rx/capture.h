// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping received data on disk: "保存数据" writes the window's text and the
// raw bytes; "接收数据到文件" appends every later chunk to a capture file.
#include <QObject>
#include <memory>
#include <string>

class QCheckBox;
class QColor;
class QPushButton;
class AppendFile;
class Clock;
class Console;
class Dialogs;
class Links;
class ReceiveLog;
class SystemInfo;

class Capture : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QPushButton* Button42;  // "保存数据"
        QCheckBox* CheckBox19;  // "接收数据到文件"
    };
    struct Services {
        Dialogs& dialogs;
        Clock& clock;
        SystemInfo& system;
    };
    Capture(const Controls& controls, Console& console, const ReceiveLog& log, const Links& links,
            const Services& services, QObject* parent = nullptr);
    ~Capture() override;

    void Button42Click();
    void CheckBox19Click();
    // The capture is on: every chunk goes to the file.
    bool capturing() const;
    // One received chunk (count of its bytes are new).
    void append(const std::string& data, int count);
    // Marks the check box while it changes what happens to received data.
    void markOption(const QColor& face);

    // The file the capture appends to.
    const std::string& captureFileName() const { return RxCaptureFileName; }

private:
    std::string RxCaptureFileName;
    // A link or a file not the user's in the capture file's place: the
    // capture stops, with a line in the window.
    void stopRefused(const std::string& reason);
    std::string fileTimeStamp();
    Controls c_;
    Console& console_;
    const ReceiveLog& log_;
    const Links& links_;
    Services s_;
    std::unique_ptr<AppendFile> file_;
    bool reported_ = false;  // a failed append was reported
};
