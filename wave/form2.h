// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm2, the waveform window: received bytes plotted as 8-bit samples,
// the newest 500 live or page by page.
#include <QCheckBox>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "base/services.h"
#include "rx/receivelog.h"

class QChartView;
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

    QChartView* Chart1 = nullptr;
    QLineSeries *Series1 = nullptr, *Series2 = nullptr, *Series3 = nullptr, *Series4 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;
    QCheckBox *CheckBox14 = nullptr, *CheckBox13 = nullptr, *CheckBox1 = nullptr;
    std::vector<QCheckBox*> channelBoxes;  // CheckBox9 .. CheckBox17, "1" .. "8"
    // The page shown when not live.
    uint32_t WaveformPage = 0;

private:
    Dialogs& dialogs_;
    const ReceiveLog& log_;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
};
