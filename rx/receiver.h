// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The receive panel: the receive window, HEX display, time stamps and
// packets, the display limit, the window's font and colour, and "清除窗口".
// Every received chunk passes displayCOMdata; every room that prints does
// so through this room's Console.
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QObject>

#include "base/textencoding.h"
#include <cstdint>
#include <memory>
#include <string>

#include "base/console.h"
#include "link/rxread.h"
#include "base/stored.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ReceiveView;
class Clock;
class Dialogs;
class KeptTexts;
class QSignalBlocker;
class ReceiveLog;

class Receiver : public QObject, public TerminalScreen, public StoredPart {
    Q_OBJECT
public:
    struct Controls {
        ReceiveView* Memo;        // the receive window
        QPushButton* Button1;     // "清除窗口"
        QCheckBox* CheckBox5;     // "HEX显示"
        QCheckBox* timeoutCRLF;   // "加时间戳和分包显示,"
        QLabel* Label1;           // "超时时间:"
        QLineEdit* timeoutText;   // the packet time-out, ms
        QAction* SpeedButton1;    // "背景颜色"
        QAction* SpeedButton2;    // "字体/大小/..."
        QAction* N200K;           // "200K": the display limit
        QAction* N500K;           // "500K"
        QAction* N1M;             // "1M"
        QAction* N2M;             // "2M"
        QAction* N5M;             // "5M"
        QAction* ClearWindow;     // "清除窗口" in "显示" (Ctrl+Shift+L)
        QAction* FindInWindow;    // "查找..." (Ctrl+F)
    };
    // What the panel asks of the rest of the window.
    class Host {
    public:
        virtual ~Host() = default;
        // The period of timed sending, in ms (its edit's text as a number).
        virtual int32_t sendPeriodMs() const = 0;
        // "清除窗口" clears the sent count too.
        virtual void clearSentCount() = 0;
    };
    struct Services {
        Dialogs& dialogs;
        Clock& clock;
    };
    Receiver(const Controls& controls, Host& host, ReceiveLog& log, KeptTexts& kept, const Services& services,
             QObject* parent = nullptr);
    ~Receiver() override;

    // Every received chunk, from every link; count of its bytes are new.
    void displayCOMdata(const std::string& data, int count);
    // A batch of reads, in order, each with the time it came.
    void displayReads(const RxReads& reads);
    void Button1Click();
    void CheckBox5Click();
    void timeoutCRLFClick();
    // Digits and backspace only; returns false when the key is discarded.
    bool timeoutTextKeyPress(char& key);
    void timeoutTextExit();
    void SpeedButton2Click();
    void SpeedButton1Click();
    void N200KClick();
    void N500KClick();
    void N1MClick();
    void N2MClick();
    void N5MClick();

    // Console: the receive window.
    void print(const std::string& text) override;
    void printData(const std::string& bytes) override { showData(bytes); }
    void clear() override;
    void setText(const std::string& text) override;
    void focus() override;
    void showNow() override;
    std::string shownText() const override;
    void onKey(std::function<void(QKeyEvent*)> handler) override;
    void removeLastChar() override;
    void copySelection() override;
    void selectAll() override;

    bool hexDisplay() const;
    bool timeStamps() const;
    // The packet time-out as its edit gives it, in ms.
    uint32_t packetTimeoutMs() const;
    void setTimeStamps(bool on);
    // The display limit as stored: one of the five sizes, else the 500K
    // entry with the value (never below the smallest size).
    void applyDisplayLimit(int32_t value);
    // Shows the log again in the display mode chosen.
    void refill();
    // The window's look, as stored.
    QFont textFont() const;
    void setLook(const QFont& font, const QColor& text, const QColor& background);
    // Opens the receive window's find bar.
    void openFind();
    // The window's own texts (context menu, find bar) in English or Chinese.
    void setEnglish(bool english);
    // Marks the options that change what is shown.
    void markOptions(const QColor& face);
    // How received bytes are shown as text and the window saved: the text
    // kept so far is shown again in the new encoding.
    void setEncoding(TextEncoding encoding);
    TextEncoding encoding() const { return Encoding; }

    // StoredPart: HEX display, time stamps and their time-out, the window's
    // colours and font, and the display limit. While a file is read the look and the
    // display mode are applied once, at the end.
    void store(StoredValues& values) override;
    void beginRestore() override;
    bool restore(const IniRecord& record) override;
    void endRestore() override;

signals:
    // A long conversion: percent, -1 when done.
    void conversionProgress(int percent);
    // The user changed the window's font or colour.
    void lookChanged();

private:
    void setDisplayLimit(QAction* entry, uint32_t limit);
    void setMemoFromLog(const std::string& bytes);
    // Received data (and its headers) in the display encoding.
    void showData(const std::string& bytes);
    void applyViewCap();
    void showProgress(int pos);

    Controls c_;
    Host& host_;
    ReceiveLog& log_;
    TextEncoding Encoding = TextEncoding::Gbk;
    KeptTexts& kept_;
    Services s_;
    // While a file is read: the look to apply, and the display mode before.
    struct Restoring {
        QFont font;
        QColor text, background;
        bool lookChanged = false;
        bool hexShown = false;
    };
    std::unique_ptr<Restoring> restoring_;
    std::unique_ptr<QSignalBlocker> blockHex_;
};
