// SPDX-License-Identifier: GPL-3.0-or-later
// The waveform window's several channels, on fakes: frames and text read
// as they arrive (also hidden), the channel boxes, the span and its pages,
// the information windows, the read-out, the CSV and the stored settings.
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "tests/formfixture.h"
#include "tests/support/find.h"
#include "tests/support/waitfor.h"
#include "wave/form2.h"

namespace {
// Returns the file's bytes, or an empty string if it cannot be opened. A missing file then fails
// the comparison instead of throwing.
std::string ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// Frames of `channels` 16-bit samples: channel 1 counts, channel c holds
// count * c.
std::string Frames16(int channels, int from, int n) {
    // Each frame is the header FF FE 01 followed by two bytes per channel, high byte first.
    // Channel c of frame i holds (i * c) & 0xFFFF; for example, frame 299, channel 2 holds 598,
    // sent as 0x02 0x56.
    std::string s;
    for (int i = from; i < from + n; ++i) {
        s += "\xFF\xFE\x01";
        for (int c = 1; c <= channels; ++c) {
            const int v = (i * c) & 0xFFFF;
            s += static_cast<char>(v >> 8);
            s += static_cast<char>(v & 0xFF);
        }
    }
    return s;
}

// The form is built per test by startWith, after an optional extra settings file is written. The
// wait in arrive can therefore poll the samples total until the reader has finished.
struct WaveMulti : FormFixture {
    bool createInSetUp() const override { return false; }
    bool withStartUpStep() const override { return false; }
    QTemporaryDir out;
    void startWith(const std::string& extra) {
        if (!extra.empty()) writeExtra(extra);
        create();
        openPort();
    }
    TForm2& w() const { return form->waveform(); }
    template <typename T>
    T* at(const char* name) const {
        return Find<T>(w(), name);
    }
    QLineSeries* series(int k) const {
        return qobject_cast<QLineSeries*>(at<QChartView>("Chart1")->chart()->series().at(k));
    }
    // Feeds the bytes and waits up to 5 s until the waveform's total of parsed sets equals sets.
    // It returns false on timeout, so callers wrap it in ASSERT_TRUE.
    bool arrive(const std::string& bytes, uint64_t sets) {
        fake.serial.arrive(bytes);
        return waitFor([&] { return w().samples().total() == sets; }, 5000);
    }
    std::string range() const { return at<QPushButton>("SpeedButton1")->text().toStdString(); }
};
}  // namespace

// With multi-channel off, frames are not parsed. The 3 frames of 2 channels are 3 × (3 + 4) = 21
// bytes, and each byte becomes one point. The format combo stays hidden.
TEST_F(WaveMulti, OffTheBytesArePlottedAsAlwaysAndNoSetIsRead) {
    startWith("");
    EXPECT_FALSE(at<QComboBox>("ChannelFormat")->isVisibleTo(&w()));
    fake.serial.arrive(Frames16(2, 0, 3));
    ASSERT_TRUE(waitFor([&] { return form->receiveLog().count() == 21; }, 5000));
    EXPECT_EQ(w().samples().total(), 0u);
    w().show();
    w().BitBtn1Click();
    EXPECT_EQ(series(0)->count(), 21);  // every byte a point
    EXPECT_EQ(range(), "0 - 21");
}

TEST_F(WaveMulti, FramesOfEveryChannelArePlottedInTheirBoxesColoursAndKept) {
    startWith("MultiChannel=Y\r\nChannelFormat=Frames\r\nChannelCount=3\r\nSampleBits=16\r\n");
    EXPECT_TRUE(at<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_EQ(at<QPushButton>("BitBtn2")->text(), QStringLiteral("<500"));
    // Read while the window is hidden; garbage and a split header between frames.
    const std::string stream = Frames16(3, 0, 200) + "junk\xFF" + Frames16(3, 200, 100);
    fake.serial.arrive(stream.substr(0, 1001));
    ASSERT_TRUE(arrive(stream.substr(1001), 300));
    EXPECT_EQ(form->receiveLog().rawLog(), stream) << "the receive log keeps the bytes";
    at<QCheckBox>("CheckBox10")->click();  // channel 2 shown
    at<QCheckBox>("CheckBox9")->click();   // channel 1 hidden
    w().show();
    w().BitBtn1Click();
    EXPECT_EQ(range(), "0 - 300");
    EXPECT_FALSE(series(0)->isVisible());
    ASSERT_TRUE(series(1)->isVisible());
    EXPECT_FALSE(series(2)->isVisible()) << "box 3 unchecked";
    EXPECT_EQ(series(1)->color(), QColor(0, 255, 64));
    EXPECT_EQ(series(1)->count(), 300);
    // Channel 2 at set 299 holds 299 × 2 = 598.
    EXPECT_EQ(series(1)->at(299), QPointF(299, 598));
    EXPECT_EQ(series(1)->name(), QStringLiteral("ch2"));
    // Signed: 16-bit two's complement.
    fake.serial.arrive(std::string("\xFF\xFE\x01\xFF\xFF\x80\x00\x00\x01", 9));
    ASSERT_TRUE(waitFor([&] { return w().samples().total() == 301; }, 5000));
    at<QCheckBox>("CheckBox13")->click();
    EXPECT_EQ(series(1)->at(series(1)->count() - 1).y(), -32768);
}

TEST_F(WaveMulti, TextLinesNameTheirChannelsAndTheReadOutSaysTheValues) {
    startWith("MultiChannel=Y\r\nChannelFormat=Text\r\n");
    at<QCheckBox>("CheckBox10")->click();
    // Only the two "name:value" lines make sets. "starting" and "bad line" are skipped, and the
    // names become series names.
    ASSERT_TRUE(arrive("starting\r\ntemp:20.5,hum:40\r\ntemp:21.25,hum:41\r\nbad line\r\n", 2));
    w().show();
    w().BitBtn1Click();
    EXPECT_EQ(series(0)->name(), QStringLiteral("temp"));
    EXPECT_EQ(series(1)->name(), QStringLiteral("hum"));
    EXPECT_EQ(series(0)->at(1), QPointF(1, 21.25));
    QChart* chart = at<QChartView>("Chart1")->chart();
    // Text lines name only two channels, so the third series' legend markers are hidden.
    for (QLegendMarker* m : chart->legend()->markers(series(2))) EXPECT_FALSE(m->isVisible());
    // The mouse over the second set.
    const QPoint over = at<QChartView>("Chart1")->mapFromScene(chart->mapToPosition(QPointF(1, 30)));
    QWidget* viewport = at<QChartView>("Chart1")->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), viewport->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_TRUE(waitFor([&] { return at<QLabel>("WaveCursor")->text() == QStringLiteral("x=1  temp=21.25  hum=41"); },
                        2000))
        << at<QLabel>("WaveCursor")->text().toStdString();
}

TEST_F(WaveMulti, FourteenInformationWindowsShowTheirNewestText) {
    startWith("MultiChannel=Y\r\n");
    std::string stream;
    for (int k = 0; k < kInfoWindows; ++k)
        stream += std::string("\xFF") + static_cast<char>(0xF0 + k) + static_cast<char>(0x0F - k) + "old" + '\0';
    // A second frame for window 5 arrives after its "old" text. Window 5 must show the newer text
    // while the other windows keep "old".
    stream += std::string("\xFF\xF5\x0A") + "\xCE\xC2\xB6\xC8 25" + '\0';  // window 5, GBK "温度 25"
    fake.serial.arrive(stream);
    ASSERT_TRUE(waitFor([&] { return at<QLabel>("InfoWindow5")->text() == QString::fromUtf8("温度 25"); }, 5000));
    for (int k = 0; k < kInfoWindows; ++k)
        if (k != 5) {
            EXPECT_EQ(at<QLabel>(QStringLiteral("InfoWindow%1").arg(k).toLatin1().constData())->text(), "old");
        }
}

TEST_F(WaveMulti, TheSpanPagesAndTheLiveViewFollowsTheData) {
    // Frames of one 8-bit channel are 4 bytes each, so 250 frames give 250 sets. With a span of
    // 100, the pages are 0-100, 100-200 and 200-250, and the last page does not advance further.
    startWith("MultiChannel=Y\r\nChannelCount=1\r\nWavePoints=100\r\n");
    std::string bytes;
    for (int i = 0; i < 250; ++i) bytes += std::string("\xFF\xFE\x01") + static_cast<char>(i);
    ASSERT_TRUE(arrive(bytes, 250));
    w().show();
    EXPECT_EQ(at<QPushButton>("BitBtn3")->text(), QStringLiteral("100>"));
    w().BitBtn1Click();
    EXPECT_EQ(range(), "0 - 100");
    w().BitBtn3Click();
    EXPECT_EQ(range(), "100 - 200");
    w().BitBtn3Click();
    EXPECT_EQ(range(), "200 - 250");
    w().BitBtn3Click();
    EXPECT_EQ(range(), "200 - 250");
    w().BitBtn2Click();
    EXPECT_EQ(range(), "100 - 200");
    // Live: the newest span, redrawn as data comes.
    at<QCheckBox>("CheckBox14")->click();
    const uint64_t before = w().redraws();
    // In live view, one more set moves the span to the newest 100: "151 - 251". The window must
    // also redraw.
    ASSERT_TRUE(arrive(std::string("\xFF\xFE\x01\x07", 4), 251));
    EXPECT_TRUE(waitFor([&] { return range() == "151 - 251"; }, 5000)) << range();
    EXPECT_GT(w().redraws(), before);
}

TEST_F(WaveMulti, TheCsvHoldsEverySetAsReceived) {
    startWith("MultiChannel=Y\r\nChannelCount=2\r\nSampleBits=16\r\n");
    // The counts start at 65530, so they wrap past 0xFFFF within the 10 frames. For example, frame
    // 65536 gives 0 on both channels. The CSV index column still runs from 0 to 9.
    ASSERT_TRUE(arrive(Frames16(2, 65530, 10), 10));
    const QString file = out.filePath("w.csv");
    fake.dialogs.saveAnswers.push_back(file);
    at<QPushButton>("WaveExportCsv")->click();
    std::string want = "index,ch1,ch2\r\n";
    for (int i = 0; i < 10; ++i)
        want += std::to_string(i) + "," + std::to_string((65530 + i) & 0xFFFF) + "," +
                std::to_string(((65530 + i) * 2) & 0xFFFF) + "\r\n";
    EXPECT_EQ(ReadAll(file), want);
    EXPECT_NE(at<QLabel>("WaveCursor")->text().indexOf(file), -1);
    // A file that cannot be written is said, not written.
    fake.dialogs.saveAnswers.push_back(out.filePath("no/such/folder/w.csv"));
    at<QPushButton>("WaveExportCsv")->click();
    ASSERT_FALSE(fake.dialogs.messages.empty());
    EXPECT_NE(fake.dialogs.messages.back().find("CSV"), std::string::npos);
}

TEST_F(WaveMulti, SettingsAreKeptAndBadOnesNamed) {
    // Both bad values are reported in Memo, naming the file, the key and what is allowed, and the
    // multi-channel box stays off. Changes made in the window are stored at once, including
    // ChannelCount and SampleBits, which were never set here. After restart they are read back.
    startWith("MultiChannel=maybe\r\nWavePoints=5\r\n");
    EXPECT_NE(memoText().find("velto-extra.ini: MultiChannel=maybe: Y or N"), std::string::npos);
    EXPECT_NE(memoText().find("velto-extra.ini: WavePoints=5: 100 to 100000"), std::string::npos);
    EXPECT_FALSE(at<QCheckBox>("CheckBox1")->isChecked());
    at<QCheckBox>("CheckBox1")->click();
    at<QComboBox>("ChannelFormat")->setCurrentIndex(1);
    at<QSpinBox>("WavePoints")->setValue(2000);
    const std::string kept = ReadAll(QString::fromStdString(extraPath()));
    for (const char* line : {"MultiChannel=Y\r\n", "ChannelFormat=Text\r\n", "ChannelCount=2\r\n", "SampleBits=8\r\n",
                             "WavePoints=2000\r\n"})
        EXPECT_NE(kept.find(line), std::string::npos) << line << " in " << kept;
    restart();
    EXPECT_TRUE(at<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_EQ(at<QComboBox>("ChannelFormat")->currentIndex(), 1);
    EXPECT_EQ(at<QSpinBox>("WavePoints")->value(), 2000);
}
