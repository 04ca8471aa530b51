// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/form2.h"

#include <QKeySequence>
#include <QShortcut>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QScreen>
#include <QValueAxis>
#include <QVBoxLayout>

#include "base/language.h"
#include "base/handlers.h"
#include "help/helptexts.h"
#include "wave/waverange.h"

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

void colourBox(QCheckBox* box, const QColor& c) {
    box->setStyleSheet(QStringLiteral("QCheckBox { background-color: %1; }").arg(c.name()));
}

// The classic desktop colour: the plot and its white range label sit on it.
const QColor kDesktop(58, 110, 165);
}  // namespace

TForm2::TForm2(Dialogs& dialogs, const ReceiveLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs), log_(log) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(U("数据波形"));
    resize(857, 556);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(857 / 2, 556 / 2));

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundBrush(kDesktop);
    chart->setPlotAreaBackgroundVisible(false);
    const QColor colours[] = {Qt::red, QColor(0, 255, 0), QColor(0, 255, 255), QColor(128, 128, 0)};
    const char* names[] = {"Series1", "Series2", "Series3", "Series4"};
    QLineSeries* series[4];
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
    for (int i = 0; i < 4; ++i) {
        series[i] = named(new QLineSeries, names[i]);
        series[i]->setColor(colours[i]);
        chart->addSeries(series[i]);
        series[i]->attachAxis(axisX_);
        series[i]->attachAxis(axisY_);
    }
    Series1 = series[0];
    Chart1 = named(new QChartView(chart, this), "Chart1");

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
    for (int i = 0; i < 8; ++i) {
        auto* box = named(new QCheckBox(QString::number(i + 1), right), channels[i].name);
        colourBox(box, channels[i].colour);
        box->setChecked(i == 0);
        channelBoxes.push_back(box);
        rl->addWidget(box);
    }
    rl->addWidget(BitBtn4);
    rl->addStretch(1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(70);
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
        auto* close = new QShortcut(keys, this);
        close->setContext(Qt::WindowShortcut);
        connect(close, &QShortcut::activated, this, &QWidget::hide);
    }
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, Guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
    connect(CheckBox13, &QCheckBox::clicked, this, Guarded([this] { CheckBox13Click(); }));
}

void TForm2::tick() {
    if (isVisible() && CheckBox14->isChecked()) BitBtn1Click();
}

void TForm2::BitBtn1Click() {
    const uint32_t count = static_cast<uint32_t>(log_.count());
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
        if (points.isEmpty() || v < lo) lo = v;
        if (points.isEmpty() || v > hi) hi = v;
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
    const int bottom = lo - ((lo % 16) + 16) % 16;
    const int top = hi - ((hi % 16) + 16) % 16 + 16;
    if (axisY_->min() != bottom || axisY_->max() != top) axisY_->setRange(bottom, top);
}

void TForm2::BitBtn2Click() {
    if (WaveformPage > 0) --WaveformPage;
    BitBtn1Click();
}

void TForm2::BitBtn3Click() {
    if ((static_cast<uint64_t>(WaveformPage) + 1) * kWavePageSize < static_cast<uint32_t>(log_.count())) ++WaveformPage;
    BitBtn1Click();
}

void TForm2::CheckBox13Click() { BitBtn1Click(); }

void TForm2::BitBtn4Click() { dialogs_.message(LoadHelpText(HelpText::WaveProtocol)); }
