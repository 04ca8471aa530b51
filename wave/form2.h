// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm2, the waveform window: received bytes plotted as 8-bit samples,
// the newest 500 live or page by page. With "多通道" checked it plots up to
// eight channels instead, read from "FF FE 01" frames or from text lines
// of "label:value" fields as the bytes arrive (also while hidden), shows
// the fourteen information windows, reads out the values under the mouse
// and exports what it keeps as CSV.
#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/services.h"
#include "base/textencoding.h"
#include "link/rxread.h"
#include "rx/receivelog.h"
#include "wave/channels.h"

class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QLineSeries;
class QSpinBox;
class QTimer;
class QValueAxis;
class ExtraFile;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kKeptSets = 1000000;  // sample sets kept for the plot and the CSV
    static constexpr int kRedrawMs = 100;         // the live plot's redraw while data comes

    struct Services {
        Dialogs& dialogs;
        // Where an exported file is offered (the program's data folder).
        std::function<std::string()> dataFolder;
    };
    // log: the received bytes it plots, owned by the caller.
    TForm2(const Services& services, const ReceiveLog& log, QWidget* parent = nullptr);
    ~TForm2() override;

    void BitBtn1Click();  // redraw
    void BitBtn2Click();  // previous page
    void BitBtn3Click();  // next page
    void CheckBox13Click();
    void BitBtn4Click();  // protocol note
    void CheckBox1Click();  // "多通道"
    void WaveExportCsvClick();
    // The main window's half-second beat: a live view that is shown redraws.
    void tick();
    // The page shown when not live.
    uint32_t page() const { return WaveformPage; }

    // Every batch of received reads: samples when "多通道" is checked.
    void received(const RxReads& reads);
    // The multi-channel settings velto-extra.ini keeps; the values that are
    // none are returned, named.
    std::vector<std::string> loadChannels(const ExtraFile& file);
    // Texts that follow the language (the multi-channel controls').
    void setEnglish(bool english);
    // How an information window's bytes are read as text.
    void setEncoding(TextEncoding encoding) { encoding_ = encoding; }

    const SampleRing& samples() const { return ring_; }
    uint64_t redraws() const { return redraws_; }
    const std::array<QString, kInfoWindows>& infoTexts() const { return info_; }

signals:
    // A setting to keep in velto-extra.ini.
    void stored(const std::string& key, const std::string& value);

private:
    class Sink;
    void multiRedraw();
    void settingsChanged();
    void showMultiControls();
    void cursorAt(const QPointF& pos);
    ChannelSettings current() const;
    int signedBits() const;

    QChartView* Chart1 = nullptr;                 // the plot
    QLineSeries* Series1 = nullptr;               // the samples (the other three are kept for channels)
    std::vector<QLineSeries*> series_;            // a series per channel (the first four are Series1 .. Series4)
    QPushButton* SpeedButton1 = nullptr;          // the range shown, "0 - 500"
    QPushButton* BitBtn1 = nullptr;               // "显示波形"
    QPushButton* BitBtn2 = nullptr;               // "<500"
    QPushButton* BitBtn3 = nullptr;               // "500>"
    QPushButton* BitBtn4 = nullptr;               // "通讯协议"
    QCheckBox* CheckBox14 = nullptr;              // "实时刷新"
    QCheckBox* CheckBox13 = nullptr;              // "带符号数"
    QCheckBox* CheckBox1 = nullptr;               // "多通道"
    std::vector<QCheckBox*> channelBoxes;         // CheckBox9 .. CheckBox17, "1" .. "8"
    std::vector<QColor> channelColours_;          // their colours, each channel's line
    QComboBox* ChannelFormat = nullptr;           // frames or text
    QSpinBox* ChannelCount = nullptr;             // 1 to 8
    QComboBox* SampleBits = nullptr;              // 8 or 16 bit
    QSpinBox* WavePoints = nullptr;               // the span shown, 100 to 100000
    QPushButton* WaveExportCsv = nullptr;         // "导出CSV"
    QLabel* WaveCursor = nullptr;                 // the values under the mouse
    std::vector<QLabel*> InfoWindows;             // InfoWindow0 .. InfoWindow13
    std::vector<QWidget*> multiControls_;         // shown only while "多通道" is checked
    uint32_t WaveformPage = 0;
    Services s_;
    const ReceiveLog& log_;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QTimer* redrawTimer_ = nullptr;
    std::unique_ptr<ChannelParser> parser_;
    std::unique_ptr<Sink> sink_;
    SampleRing ring_{kKeptSets};
    std::array<std::string, kMaxChannels> labels_;
    std::array<QString, kInfoWindows> info_;
    uint64_t drawnTotal_ = ~0ull;  // the set count the plot shows
    uint64_t redraws_ = 0;
    size_t shownStart_ = 0;        // the kept set at the plot's left edge
    bool english_ = false;
    bool loading_ = false;
    TextEncoding encoding_ = TextEncoding::Gbk;
};
