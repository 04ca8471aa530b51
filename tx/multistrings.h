// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The multi-string panel: 99 prepared rows, each sent by its button, and
// loop sending in the rows' order with each row's delay.
#include <QObject>
#include <QString>
#include <vector>

#include "settings/stored.h"
#include "tx/multiloop.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;
class Dialogs;
class KeptTexts;
class Links;

class MultiStrings : public QObject, public StoredPart, public StoredRows {
    Q_OBJECT
public:
    static constexpr int kRows = 99;
    struct Controls {
        QCheckBox* CheckBox6;           // "循环发送"
        QTimer* Send_N_StringTimer;     // the loop's timer
        QLineEdit* Edit35;              // the loop's pause, ms (hidden)
        QScrollArea* ScrollBox1;        // the rows' scrolled area
        QWidget* ScrollBoxContent;      // what it scrolls: heads and rows
        QPushButton* SpeedButton3;      // "+": widens the data column
        QPushButton* SpeedButton4;      // "-": narrows it
        QLabel* Label24;                // "字符串(双击注释)": the data column's head
        QLabel* Labe4;                  // "HEX ": the HEX column's head
        QLabel* Label25;                // "点击发送": the send buttons' head
        QLabel* Label11;                // "  顺序 延时": the order and delay heads
        QLabel* Label12;                // "ms"
    };
    // What the panel asks of the rest of the window.
    class Host {
    public:
        virtual ~Host() = default;
        // Sends a row's text through the send panel; false when refused.
        virtual bool sendText(const QString& text, bool hex) = 0;
        // Loop sending runs: timed sending of the send box rests meanwhile.
        virtual void loopRuns(bool on) = 0;
    };
    MultiStrings(const Controls& controls, Host& host, Links& links, Dialogs& dialogs, KeptTexts& kept,
                 QObject* parent = nullptr);

    // Builds the rows with their samples (once, by the constructor).
    void BuildRows();
    // Lays out the rows' columns for the panel's width.
    void Splitter1Moved();
    // The handlers find their row by the sender's "tag".
    void NsendOnclick(QObject* sender);
    void NdataOnDblclick(QObject* sender);
    // Returns false when the key is swallowed.
    bool NEditKeyPress(QObject* sender, char key);
    void NCheckBoxMouseUp(QObject* sender);
    void NorderKeyUp(QObject* sender);
    void NtimeKeyUp(QObject* sender);
    void CheckBox6Click();
    void Send_N_StringTimerTimer();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void ScrollBox1MouseWheelDown();
    void ScrollBox1MouseWheelUp();
    // Ends loop sending.
    void stopLoop();
    // The heads' captions changed language.
    void captionsChanged() { layoutHeads(); }
    // Texts are sent as UTF-8: the rows (kept as GBK) refuse what GBK cannot hold.
    void setUtf8(bool on) { utf8_ = on; }

    // Row r's controls (r = 0 .. 98).
    QCheckBox* rowHex(int r) const;
    QLineEdit* rowData(int r) const;
    QPushButton* rowSend(int r) const;
    QLineEdit* rowOrder(int r) const;
    QLineEdit* rowTime(int r) const;
    const MultiLoop& multiLoop() const { return loop_; }

    // The rows as the settings file keeps them (kept bytes while unedited).
    std::array<IniRow, kIniRows> storedRows() const override;
    // StoredPart: the rows (records 1 .. 99, 101 .. 199), the loop's pause
    // and the width of the send buttons.
    void store(StoredValues& values) override;
    void beginRestore() override { relayout_ = false; }
    bool restore(const IniRecord& record) override;
    void endRestore() override;

    // The rows' controls: hex boxes, data, send buttons, orders, delays.
    const std::vector<QWidget*>& rowList() const { return RowList; }

signals:
    // The user changed a row or the panel's layout.
    void changed();

private:
    void wireRows();
    // The column heads over their columns (after a width or caption change).
    void layoutHeads();
    void sendRow(int r);

    Controls c_;
    std::vector<QWidget*> RowList;
    Host& host_;
    Links& links_;
    Dialogs& dialogs_;
    bool utf8_ = false;
    KeptTexts& kept_;
    bool relayout_ = false;  // the columns changed while a file was read
    MultiLoop loop_;
    int redRow_ = -1;     // send button marked as sent last
    int wheelSteps_ = 0;  // wheel turn not yet scrolled
};
