// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm2, the waveform window: received bytes plotted as 8-bit samples,
// the newest 500 live or page by page.
#include <QWidget>
#include <vector>

#include "base/services.h"
#include "rx/receivelog.h"

class QCheckBox;
class QChartView;
class QPushButton;
class QLineSeries;
class QValueAxis;

class TForm2 : public QWidget {
public:
    // log: the received bytes it plots, owned by the caller.
    TForm2(Dialogs& dialogs, const ReceiveLog& log, QWidget* parent = nullptr);

    void BitBtn1Click();  // redraw
    void BitBtn2Click();  // previous page
    void BitBtn3Click();  // next page
    void CheckBox13Click();
    void BitBtn4Click();  // protocol note
    // The main window's half-second beat: a live view that is shown redraws.
    void tick();
    // The page shown when not live.
    uint32_t page() const { return WaveformPage; }

private:
    QChartView* Chart1 = nullptr;                 // the plot
    QLineSeries* Series1 = nullptr;               // the samples (the other three are kept for channels)
    QPushButton* SpeedButton1 = nullptr;          // the range shown, "0 - 500"
    QPushButton* BitBtn1 = nullptr;               // "显示波形"
    QPushButton* BitBtn2 = nullptr;               // "<500"
    QPushButton* BitBtn3 = nullptr;               // "500>"
    QPushButton* BitBtn4 = nullptr;               // "通讯协议"
    QCheckBox* CheckBox14 = nullptr;              // "实时刷新"
    QCheckBox* CheckBox13 = nullptr;              // "带符号数"
    QCheckBox* CheckBox1 = nullptr;               // "多通道"
    std::vector<QCheckBox*> channelBoxes;         // CheckBox9 .. CheckBox17, "1" .. "8"
    uint32_t WaveformPage = 0;
    Dialogs& dialogs_;
    const ReceiveLog& log_;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
};
