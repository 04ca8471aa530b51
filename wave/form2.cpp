// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/form2.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "base/safefile.h"
#include "help/helptexts.h"
#include "settings/extrafile.h"
#include "wave/waverange.h"

namespace {
// Turns a UTF-8 literal into a QString, so the Chinese captions written in this source reach Qt
// intact.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Sets the widget's objectName and hands back the same pointer, so a widget is built and named in
// one expression. setEnglish later finds controls by these names through findChildren.
template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Colours a check box's background through a style sheet, using the colour's name (#rrggbb form).
void colourBox(QCheckBox* box, const QColor& c) {
    box->setStyleSheet(QStringLiteral("QCheckBox { background-color: %1; }").arg(c.name()));
}

// The classic desktop colour: the plot and its white range label sit on it.
const QColor kDesktop(58, 110, 165);

// The multi-channel controls' texts, by objectName: English, Chinese.
struct WaveCaption {
    const char* control;
    const char* english;
    const char* chinese;
};
// setEnglish matches each control entry against objectName. Only a QPushButton or QLabel of that
// name gets the text; other widget kinds are passed over.
const WaveCaption kWaveCaptions[] = {
    {"WaveExportCsv", "Export CSV", "导出CSV"},
    {"ChannelCountLabel", "Channels:", "通道数:"},
    {"WavePointsLabel", "Points:", "显示点数:"},
};
}  // namespace

// What the parser finds goes into the window's ring, labels and windows.
class TForm2::Sink : public ChannelSink {
public:
    // Holds a reference to the form that owns it through sink_, so every callback writes straight
    // into that form's members.
    explicit Sink(TForm2& f) : f_(f) {}
    // Each decoded sample set goes into ring_ along with the channel count the parser reported for
    // it.
    void samples(const SampleSet& set, int channels) override { f_.ring_.add(set, channels); }
    // An empty label keeps the one already stored. A name seen once stays until a later non-empty
    // label replaces it.
    void labels(const std::array<std::string, kMaxChannels>& labels) override {
        for (size_t c = 0; c < labels.size(); ++c)
            if (!labels[c].empty()) f_.labels_[c] = labels[c];
    }
    // window indexes both info_ and InfoWindows directly, so it must lie in 0..kInfoWindows-1.
    // Text is decoded with the encoding set by setEncoding. An unchanged text returns before
    // setText, so a repeated message causes no relayout.
    void info(int window, const std::string& text) override {
        const QString shown = DecodeText(text, f_.encoding_);
        QString& kept = f_.info_[static_cast<size_t>(window)];
        if (kept == shown) return;
        kept = shown;
        f_.InfoWindows[static_cast<size_t>(window)]->setText(shown);
    }

private:
    TForm2& f_;
};

// Builds the chart, the right-hand control column and the bottom panel, then wires the signals.
// The parser is made last, because current() reads the widgets created above.
TForm2::TForm2(const Services& services, const ReceiveLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(services), log_(log) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(U("数据波形"));
    resize(857, 556);
    // Centres the 857×556 window on the primary screen's available area, if there is one.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(857 / 2, 556 / 2));

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundBrush(kDesktop);
    chart->setPlotAreaBackgroundVisible(false);
    // Only the first four colours differ. multiRedraw recolours every series from channelColours_,
    // and showMultiControls sets Series1 back to red, so these colours hold only until the first
    // redraw.
    const QColor colours[] = {Qt::red, QColor(0, 255, 0), QColor(0, 255, 255), QColor(128, 128, 0),
                              Qt::red, Qt::red, Qt::red, Qt::red};
    const char* names[] = {"Series1", "Series2", "Series3", "Series4", "Series5", "Series6", "Series7", "Series8"};
    axisX_ = new QValueAxis;
    axisX_->setRange(0, 500);
    axisX_->setLabelFormat(QStringLiteral("%d"));
    axisY_ = new QValueAxis;
    axisY_->setRange(0, 256);
    axisY_->setLabelFormat(QStringLiteral("%d"));
    for (QValueAxis* axis : {axisX_, axisY_}) {
        axis->setLabelsColor(Qt::white);
        axis->setLinePenColor(Qt::white);
        axis->setGridLineColor(QColor(255, 255, 255, 60));
    }
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    // names and colours hold eight entries each, so this loop relies on kMaxChannels being at most
    // eight.
    for (int i = 0; i < kMaxChannels; ++i) {
        QLineSeries* one = named(new QLineSeries, names[i]);
        one->setColor(colours[i]);
        chart->addSeries(one);
        one->attachAxis(axisX_);
        one->attachAxis(axisY_);
        series_.push_back(one);
    }
    // The single-channel plot draws only into the first series.
    Series1 = series_[0];
    chart->legend()->setLabelColor(Qt::white);
    chart->legend()->setAlignment(Qt::AlignTop);
    Chart1 = named(new QChartView(chart, this), "Chart1");

    // A flat button placed absolutely at (60, 8) over the chart view. It only shows the plotted
    // range, such as "0 - 500".
    SpeedButton1 = named(new QPushButton(QStringLiteral("0-0"), Chart1), "SpeedButton1");
    SpeedButton1->setFlat(true);
    QPalette white = SpeedButton1->palette();
    white.setColor(QPalette::ButtonText, Qt::white);
    SpeedButton1->setPalette(white);
    SpeedButton1->move(60, 8);
    SpeedButton1->resize(140, 22);

    auto* right = new QWidget(this);
    right->setFixedWidth(129);
    auto* rl = new QVBoxLayout(right);
    BitBtn1 = named(new QPushButton(U("显示波形"), right), "BitBtn1");
    auto* paging = new QHBoxLayout;
    BitBtn2 = named(new QPushButton(QStringLiteral("<500"), right), "BitBtn2");
    BitBtn3 = named(new QPushButton(QStringLiteral("500>"), right), "BitBtn3");
    // The page buttons look like the buttons they are.
    BitBtn2->setAutoDefault(false);
    BitBtn3->setAutoDefault(false);
    paging->addWidget(BitBtn2);
    paging->addWidget(BitBtn3);
    CheckBox14 = named(new QCheckBox(U("实时刷新"), right), "CheckBox14");
    CheckBox13 = named(new QCheckBox(U("带符号数"), right), "CheckBox13");
    CheckBox1 = named(new QCheckBox(U("多通道"), right), "CheckBox1");
    BitBtn4 = named(new QPushButton(U("通讯协议"), right), "BitBtn4");
    rl->addWidget(BitBtn1);
    rl->addLayout(paging);
    rl->addWidget(CheckBox14);
    rl->addWidget(CheckBox13);
    rl->addWidget(CheckBox1);
    // The multi-channel settings, shown while "多通道" is checked.
    ChannelFormat = named(new QComboBox(right), "ChannelFormat");
    ChannelFormat->addItems({U("FF FE 01 帧"), U("文本 标签:数值")});
    auto* countRow = new QHBoxLayout;
    auto* countLabel = named(new QLabel(U("通道数:"), right), "ChannelCountLabel");
    ChannelCount = named(new QSpinBox(right), "ChannelCount");
    // The upper bound matches the number of series built above.
    ChannelCount->setRange(1, kMaxChannels);
    ChannelCount->setValue(2);
    countRow->addWidget(countLabel);
    countRow->addWidget(ChannelCount);
    SampleBits = named(new QComboBox(right), "SampleBits");
    SampleBits->addItems({U("8位"), U("16位")});
    auto* pointsLabel = named(new QLabel(U("显示点数:"), right), "WavePointsLabel");
    WavePoints = named(new QSpinBox(right), "WavePoints");
    WavePoints->setRange(100, 100000);
    WavePoints->setValue(500);
    WavePoints->setSingleStep(100);
    // With keyboard tracking off, valueChanged fires only when editing ends. Typing "1000"
    // therefore rebuilds the parser and stores the setting once, not once per digit.
    for (QSpinBox* box : {ChannelCount, WavePoints}) box->setKeyboardTracking(false);
    WaveExportCsv = named(new QPushButton(U("导出CSV"), right), "WaveExportCsv");
    // showMultiControls shows or hides everything in this list together. The info windows and the
    // cursor label are appended later.
    multiControls_ = {ChannelFormat, countLabel, ChannelCount, SampleBits, pointsLabel, WavePoints, WaveExportCsv};
    rl->addWidget(ChannelFormat);
    rl->addLayout(countRow);
    rl->addWidget(SampleBits);
    rl->addWidget(pointsLabel);
    rl->addWidget(WavePoints);
    rl->addWidget(WaveExportCsv);
    // Each entry's colour becomes both the box background and the matching series colour, by
    // index. The sixth follows the palette's highlight colour.
    const struct {
        const char* name;
        QColor colour;
    } channels[] = {{"CheckBox9", Qt::red},
                    {"CheckBox10", QColor(0, 255, 64)},
                    {"CheckBox11", QColor(0, 128, 255)},
                    {"CheckBox12", QColor(128, 0, 255)},
                    {"CheckBox7", QColor(128, 128, 0)},
                    {"CheckBox15", palette().color(QPalette::Active, QPalette::Highlight)},
                    {"CheckBox16", QColor(255, 128, 192)},
                    {"CheckBox17", QColor(64, 128, 128)}};
    // Only box "1" starts checked, so in multi-channel mode only channel one is drawn until more
    // boxes are ticked.
    for (int i = 0; i < 8; ++i) {
        auto* box = named(new QCheckBox(QString::number(i + 1), right), channels[i].name);
        colourBox(box, channels[i].colour);
        channelColours_.push_back(channels[i].colour);
        box->setChecked(i == 0);
        channelBoxes.push_back(box);
        rl->addWidget(box);
    }
    rl->addWidget(BitBtn4);
    rl->addStretch(1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(70);
    // The information windows and the read-out, in the bottom panel.
    auto* grid = new QGridLayout(bottom);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    // Lays the windows out seven to a row: k=9 lands in row 1, column 2. The cursor label takes
    // row 2, which assumes at most fourteen windows.
    for (int k = 0; k < kInfoWindows; ++k) {
        auto* l = new QLabel(bottom);
        l->setObjectName(QStringLiteral("InfoWindow%1").arg(k));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setToolTip(U("信息窗") + QString::number(k));
        l->setMinimumWidth(20);
        // An Ignored horizontal policy keeps a long text from widening the window; the text is cut
        // off instead.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(l, k / 7, k % 7);
        InfoWindows.push_back(l);
        multiControls_.push_back(l);
    }
    WaveCursor = named(new QLabel(bottom), "WaveCursor");
    WaveCursor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(WaveCursor, 2, 0, 1, 7);
    multiControls_.push_back(WaveCursor);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(Chart1, 1);
    top->addWidget(right);
    outer->addLayout(top, 1);
    outer->addWidget(bottom);

    // Esc and Ctrl+W close the window, as any tool window of the desktop.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // Hides rather than deletes the window, so the owner's pointer and all collected samples
        // survive. WindowShortcut makes the keys work anywhere inside this window.
        auto* close = new QShortcut(keys, this);
        close->setContext(Qt::WindowShortcut);
        connect(close, &QShortcut::activated, this, &QWidget::hide);
    }
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, Guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
    connect(CheckBox13, &QCheckBox::clicked, this, Guarded([this] { CheckBox13Click(); }));
    connect(CheckBox1, &QCheckBox::clicked, this, Guarded([this] { CheckBox1Click(); }));
    connect(WaveExportCsv, &QPushButton::clicked, this, Guarded([this] { WaveExportCsvClick(); }));
    // Any change to format, width, count or span goes through settingsChanged, which rebuilds the
    // parser and emits the stored values.
    for (QComboBox* list : {ChannelFormat, SampleBits})
        connect(list, &QComboBox::currentIndexChanged, this, Guarded([this] { settingsChanged(); }));
    for (QSpinBox* box : {ChannelCount, WavePoints})
        connect(box, &QSpinBox::valueChanged, this, Guarded([this] { settingsChanged(); }));
    // In single-channel mode the channel boxes have no effect on the plot.
    for (QCheckBox* box : channelBoxes)
        connect(box, &QCheckBox::clicked, this, Guarded([this] {
                    if (CheckBox1->isChecked()) multiRedraw();
                }));
    // Live: redrawn while data comes and the window is seen.
    redrawTimer_ = new QTimer(this);
    redrawTimer_->setObjectName(QStringLiteral("WaveRedrawTimer"));
    redrawTimer_->setInterval(kRedrawMs);
    // drawnTotal_ starts at ~0, so the first tick after data arrives always draws. After that, an
    // unchanged ring_.total() skips the redraw.
    connect(redrawTimer_, &QTimer::timeout, this, Guarded([this] {
                if (isVisible() && CheckBox1->isChecked() && CheckBox14->isChecked() && ring_.total() != drawnTotal_)
                    multiRedraw();
            }));
    // Tracking on the viewport delivers MouseMove without a button held. The handler returns
    // false, so the chart view still receives the event.
    Chart1->setMouseTracking(true);
    Chart1->viewport()->setMouseTracking(true);
    OnEvent(Chart1->viewport(), QEvent::MouseMove, [this](QEvent* e) {
        cursorAt(static_cast<QMouseEvent*>(e)->position());
        return false;
    });
    // The sink exists before the parser that will feed it. showMultiControls then applies the
    // initial mode, including starting or stopping the timer.
    sink_ = std::make_unique<Sink>(*this);
    parser_ = std::make_unique<ChannelParser>(current());
    showMultiControls();
}

TForm2::~TForm2() = default;

void TForm2::tick() {
    // In multi-channel mode BitBtn1Click passes straight on to multiRedraw, so this beat redraws
    // either mode.
    if (isVisible() && CheckBox14->isChecked()) BitBtn1Click();
}

// Single-channel mode plots raw log bytes, one per point, for the 500-byte window that
// WaveformRange picks.
void TForm2::BitBtn1Click() {
    if (CheckBox1->isChecked()) return multiRedraw();
    const uint32_t count = static_cast<uint32_t>(log_.count());
    // Live mode shows the newest bytes: count 1234 gives 734..1234. Otherwise page 1 gives
    // 500..1000. A short log resets the page to 0.
    const WaveRange r = WaveformRange(count, WaveformPage, CheckBox14->isChecked());
    WaveformPage = r.page;
    SpeedButton1->setText(QStringLiteral("%1 - %2").arg(r.start).arg(r.end));
    // The log may hold fewer bytes than counted (never more): no sample
    // beyond it is read.
    const uint32_t end = std::min<uint64_t>(r.end, log_.rawLog().size());
    const bool isSigned = CheckBox13->isChecked();
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(end > r.start ? end - r.start : 0));
    int lo = 0, hi = 0;
    for (uint32_t i = r.start; i < end; ++i) {
        const uint8_t b = static_cast<uint8_t>(log_.rawLog()[i]);
        const int v = isSigned ? static_cast<int8_t>(b) : b;
        // The first point seeds both lo and hi, so lo and hi never keep the starting 0 unless a
        // value is 0.
        if (points.isEmpty() || v < lo) lo = v;
        if (points.isEmpty() || v > hi) hi = v;
        // x counts from 1 within the window, not from the absolute byte index.
        points.append(QPointF(i - r.start + 1, v));
    }
    // One replacement instead of 500 appends: the chart lays out once.
    Series1->replace(points);
    // The axis fits the values in steps of 16, so that a live view of
    // similar data keeps its scale (and the chart its layout).
    if (points.isEmpty()) {
        lo = 0;
        hi = 1;
    }
    // Rounds down to a multiple of 16, negatives included: lo=-5 gives ((-5%16)+16)%16=11, so
    // bottom=-16. top always lies strictly above hi: hi=200 gives 208, and hi=208 gives 224.
    const int bottom = lo - ((lo % 16) + 16) % 16;
    const int top = hi - ((hi % 16) + 16) % 16 + 16;
    // Setting the same range again is skipped, so the chart does not lay out needlessly.
    if (axisY_->min() != bottom || axisY_->max() != top) axisY_->setRange(bottom, top);
}

void TForm2::BitBtn2Click() {
    // Stops at page 0. In live mode the page is kept but not used until live is switched off.
    if (WaveformPage > 0) --WaveformPage;
    BitBtn1Click();
}

void TForm2::BitBtn3Click() {
    const bool multi = CheckBox1->isChecked();
    // In multi-channel mode a page is WavePoints sets of the ring; otherwise it is 500 log bytes.
    const uint64_t page = multi ? static_cast<uint64_t>(WavePoints->value()) : kWavePageSize;
    const uint64_t count = multi ? ring_.size() : static_cast<uint32_t>(log_.count());
    // Advances only if the next page starts before the data ends: page 1 of 500 with 1200 bytes
    // gives 1000<1200, so page 2 follows. With 1000 bytes it stays.
    if ((static_cast<uint64_t>(WaveformPage) + 1) * page < count) ++WaveformPage;
    BitBtn1Click();
}

void TForm2::CheckBox13Click() { BitBtn1Click(); }

void TForm2::BitBtn4Click() { s_.dialogs.message(LoadHelpText(HelpText::WaveProtocol)); }

// Index 1 selects text and 16 bits; any other index falls back to frames and 8 bits.
ChannelSettings TForm2::current() const {
    ChannelSettings s;
    s.multi = CheckBox1->isChecked();
    s.format = ChannelFormat->currentIndex() == 1 ? ChannelSettings::Text : ChannelSettings::Frames;
    s.count = ChannelCount->value();
    s.bits = SampleBits->currentIndex() == 1 ? 16 : 8;
    s.points = WavePoints->value();
    return s;
}

int TForm2::signedBits() const {
    // "带符号数" reads a frame's samples as two's complement; text has its signs.
    return CheckBox13->isChecked() && ChannelFormat->currentIndex() == 0 ? current().bits : 0;
}

void TForm2::CheckBox1Click() {
    // settingsChanged runs first, so the mode, controls and timer are switched before the redraw
    // picks a path.
    settingsChanged();
    BitBtn1Click();
}

void TForm2::settingsChanged() {
    // While loadChannels sets the widgets, each change would otherwise rebuild the parser and emit
    // half-loaded values to be stored.
    if (loading_) return;
    // A new reader for the new layout; what was read stays for the plot.
    parser_ = std::make_unique<ChannelParser>(current());
    showMultiControls();
    // Emits every channel setting, not just the one that changed.
    for (const auto& kv : ChannelSettingsValues(current())) emit stored(kv.first, kv.second);
    if (CheckBox1->isChecked()) multiRedraw();
}

void TForm2::showMultiControls() {
    const bool multi = CheckBox1->isChecked();
    for (QWidget* w : multiControls_) w->setVisible(multi);
    // The channel count and width belong to frames.
    const bool frames = ChannelFormat->currentIndex() == 0;
    ChannelCount->setEnabled(frames);
    SampleBits->setEnabled(frames);
    // The page buttons show the current span, such as "<500" and "500>".
    const QString span = QString::number(multi ? WavePoints->value() : static_cast<int>(kWavePageSize));
    BitBtn2->setText(QStringLiteral("<") + span);
    BitBtn3->setText(span + QStringLiteral(">"));
    Chart1->chart()->legend()->setVisible(multi);
    if (multi) {
        // The timer redraws the multi-channel plot only in this mode.
        redrawTimer_->start();
        return;
    }
    redrawTimer_->stop();
    // The one-channel plot as it always was.
    for (size_t c = 1; c < series_.size(); ++c) series_[c]->clear();
    Series1->setColor(Qt::red);
    Series1->setVisible(true);
    axisX_->setRange(0, kWavePageSize);
    // Restores the five ticks and integer labels that multiRedraw changes.
    axisY_->setTickCount(5);
    axisY_->setLabelFormat(QStringLiteral("%d"));
}

void TForm2::received(const RxReads& reads) {
    // Bytes arriving while "多通道" is unchecked are not parsed, so they never reach the ring.
    // Visibility does not matter here.
    if (!CheckBox1->isChecked()) return;
    for (const RxRead& r : reads) parser_->feed(r.bytes.data(), r.bytes.size(), *sink_);
}

void TForm2::multiRedraw() {
    const uint32_t span = static_cast<uint32_t>(WavePoints->value());
    // Pages over the kept sets, with span WavePoints. start and end are indices into the ring, not
    // absolute counts.
    const WaveRange r = WaveformRangeOf(static_cast<uint32_t>(ring_.size()), WaveformPage, CheckBox14->isChecked(), span);
    WaveformPage = r.page;
    // first is the absolute number of the oldest kept set. With total 1,200,000 and 1,000,000 kept
    // it is 200,000, so ring index 999,500 shows as 1,199,500.
    const uint64_t first = ring_.total() - ring_.size();
    SpeedButton1->setText(QStringLiteral("%1 - %2").arg(first + r.start).arg(first + r.end));
    // The axis always covers the full span, so a partly filled page keeps the same x scale.
    if (axisX_->min() != static_cast<double>(first + r.start) || axisX_->max() != static_cast<double>(first + r.start + span))
        axisX_->setRange(static_cast<double>(first + r.start), static_cast<double>(first + r.start + span));
    // Enough points for every pixel column's extremes, however long the span.
    const int columns = std::max(100, static_cast<int>(Chart1->chart()->plotArea().width()));
    const int bits = signedBits();
    double lo = 0, hi = 0;
    bool any = false;
    for (int c = 0; c < kMaxChannels; ++c) {
        QLineSeries* line = series_[static_cast<size_t>(c)];
        // Only what changed: a series' name, colour or visibility lays out
        // the legend and the chart again.
        if (line->color() != channelColours_[static_cast<size_t>(c)]) line->setColor(channelColours_[static_cast<size_t>(c)]);
        const std::string& label = labels_[static_cast<size_t>(c)];
        const QString name = label.empty() ? QStringLiteral("ch%1").arg(c + 1) : QString::fromStdString(label);
        if (line->name() != name) line->setName(name);
        // A channel is drawn only if the ring has it and its box is checked.
        const bool shown = c < ring_.channels() && channelBoxes[static_cast<size_t>(c)]->isChecked();
        QList<QPointF> points;
        if (shown)
            for (const PlotPoint& p : DecimatedPoints(ring_, c, r.start, r.end, columns, bits)) {
                points.append(QPointF(p.x + static_cast<double>(first), p.y));
                if (!any || p.y < lo) lo = p.y;
                if (!any || p.y > hi) hi = p.y;
                any = true;
            }
        // Replacing with an empty list also clears a hidden channel's old points.
        line->replace(points);
        if (line->isVisible() != shown) line->setVisible(shown);
        for (QLegendMarker* m : Chart1->chart()->legend()->markers(line))
            if (m->isVisible() != shown) m->setVisible(shown);
    }
    // With nothing drawn, a 0..1 range keeps the axis valid.
    if (!any) lo = 0, hi = 1;
    // Ticks at 1, 2, 2.5 or 5 times a power of ten, so that similar data
    // keeps its scale (and the chart its layout).
    const double raw = std::max(hi - lo, 1e-9) / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // This fallback applies when raw is over five times magnitude, for example 7 becomes step 10.
    double step = 10 * magnitude;
    for (double f : {1.0, 2.0, 2.5, 5.0})
        if (f * magnitude >= raw) {
            step = f * magnitude;
            break;
        }
    const double bottom = std::floor(lo / step) * step;
    // Flat data still gets one step of height: lo=hi=20 with step 1e-9 gives a range just above
    // 20.
    const double top = std::max(std::ceil(hi / step) * step, bottom + step);
    if (axisY_->min() != bottom || axisY_->max() != top) {
        // One tick per step plus one. For -10..40 with step 10 that is 6 ticks, so the labels land
        // on multiples of the step.
        axisY_->setTickCount(static_cast<int>(std::lround((top - bottom) / step)) + 1);
        axisY_->setRange(bottom, top);
    }
    if (axisY_->labelFormat() != QStringLiteral("%g")) axisY_->setLabelFormat(QStringLiteral("%g"));
    shownStart_ = r.start;
    // The timer compares against this value to skip redraws when no new sets have arrived.
    drawnTotal_ = ring_.total();
    ++redraws_;
}

void TForm2::cursorAt(const QPointF& pos) {
    if (!CheckBox1->isChecked() || ring_.size() == 0) return;
    const QPointF value = Chart1->chart()->mapToValue(pos);
    const uint64_t first = ring_.total() - ring_.size();
    // Rounds to the nearest set number. A position outside the kept sets clears the read-out
    // instead of reading the ring.
    const double x = std::round(value.x());
    if (x < static_cast<double>(first) || x >= static_cast<double>(ring_.total())) {
        WaveCursor->clear();
        return;
    }
    // Converts the absolute set number back to a ring index by subtracting first.
    const SampleSet& set = ring_.at(static_cast<size_t>(x - static_cast<double>(first)));
    QString text = QStringLiteral("x=%1").arg(static_cast<qulonglong>(x));
    for (int c = 0; c < ring_.channels(); ++c) {
        const double v = ShownSample(set[static_cast<size_t>(c)], signedBits());
        // A value ShownSample gives as NaN is left out of the read-out.
        if (std::isnan(v)) continue;
        const std::string& label = labels_[static_cast<size_t>(c)];
        text += QStringLiteral("  %1=%2").arg(label.empty() ? QStringLiteral("ch%1").arg(c + 1) : QString::fromStdString(label),
                                              QString::number(v, 'g', 12));
    }
    WaveCursor->setText(text);
}

std::vector<std::string> TForm2::loadChannels(const ExtraFile& file) {
    std::vector<std::string> problems;
    // A missing key reads as an empty string. ReadChannelSettings lists its problems and still
    // returns settings.
    const ChannelSettings s =
        ReadChannelSettings([&file](const std::string& key) { return file.value(key, ""); }, problems);
    // Suppresses settingsChanged while the widgets change one by one. The parser is then rebuilt
    // once from the final values, and nothing is emitted through stored.
    loading_ = true;
    CheckBox1->setChecked(s.multi);
    ChannelFormat->setCurrentIndex(s.format == ChannelSettings::Text ? 1 : 0);
    ChannelCount->setValue(s.count);
    SampleBits->setCurrentIndex(s.bits == 16 ? 1 : 0);
    WavePoints->setValue(s.points);
    loading_ = false;
    parser_ = std::make_unique<ChannelParser>(current());
    showMultiControls();
    return problems;
}

void TForm2::setEnglish(bool english) {
    // Kept for the export messages, which pick their language from it.
    english_ = english;
    for (const WaveCaption& c : kWaveCaptions)
        for (QWidget* w : findChildren<QWidget*>(QLatin1String(c.control))) {
            const QString text = english ? QString::fromLatin1(c.english) : U(c.chinese);
            if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(text);
            else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
        }
    ChannelFormat->setItemText(0, english ? QStringLiteral("FF FE 01 frames") : U("FF FE 01 帧"));
    ChannelFormat->setItemText(1, english ? QStringLiteral("Text label:value") : U("文本 标签:数值"));
    SampleBits->setItemText(0, english ? QStringLiteral("8 bit") : U("8位"));
    SampleBits->setItemText(1, english ? QStringLiteral("16 bit") : U("16位"));
    // Tooltips keep the window number, as in "Information window 3".
    for (int k = 0; k < kInfoWindows; ++k)
        InfoWindows[static_cast<size_t>(k)]->setToolTip((english ? QStringLiteral("Information window ") : U("信息窗")) +
                                                       QString::number(k));
}

void TForm2::WaveExportCsvClick() {
    // An empty ring gives a message instead of a dialog and an empty file.
    if (ring_.size() == 0) {
        s_.dialogs.message(english_ ? "No samples to export yet." : G("还没有可导出的数据."));
        return;
    }
    std::string folder;
    try {
        // An unset dataFolder or a FileError leaves folder empty, so the suggested name has no
        // directory part.
        folder = s_.dataFolder ? s_.dataFolder() : std::string();
    } catch (const FileError&) {
        // No folder of ours: the dialog starts where it likes.
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The suggestion is folder/Wave plus the local time as yyyyMMdd-HHmmss, plus .csv, so exports
    // made at different seconds get different names.
    QString path = QFile::decodeName(folder.c_str()) + (folder.empty() ? QString() : QStringLiteral("/")) +
                   QStringLiteral("Wave") + stamp + QStringLiteral(".csv");
    // A false result from the dialog ends the export without writing anything.
    if (!s_.dialogs.saveFile(path)) return;
    // Converted to the local 8-bit file-name encoding for ReplaceFile.
    const std::string target = QFile::encodeName(path).toStdString();
    try {
        // Writes every kept set, with the current labels and signedness, not just the page on
        // screen.
        ReplaceFile(target, SamplesCsv(ring_, labels_, signedBits()));
    } catch (const FileError& e) {
        s_.dialogs.message((english_ ? "The CSV file was not written: " : G("CSV文件没有写成: ")) + std::string(e.what()));
        return;
    }
    // The result goes into the cursor label, which the next mouse move over the plot overwrites.
    WaveCursor->setText((english_ ? QStringLiteral("%1 sets written to %2") : U("已写入%1组数据: %2"))
                            .arg(static_cast<qulonglong>(ring_.size()))
                            .arg(path));
}
