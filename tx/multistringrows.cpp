// Building the 99 rows of the multi-string panel and laying out their columns.
#include <limits>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "app/commainform.h"

namespace {
constexpr int kRows = 99;

struct SampleRow {
    int row;
    bool hex;
    const char* data;
    const char* comment;
    const char* order;
};
// Rows 0 to 2 get sample contents once all columns exist: the hex flag, the text, the note (as
// tooltip and button caption) and the order.
const SampleRow kSamples[] = {
    {0, true, "13 00 FF 88", "十六进制数据串1", "1"},
    {1, false, "output string", "字符串1", "3"},
    {2, false, "欢迎您使用VELTO!", "欢迎语", "2"},
};
}  // namespace

// The row height h is CheckBox6's height, and B, the bottom edge of the header label, is where row
// 0 starts; row r sits at y = h*r + B, so h=20 and B=15 put row 3 at 75.
void TForm1::BuildRows() {
    const int h = CheckBox6->height();
    Label24->adjustSize();
    Labe4->adjustSize();
    Labe4->move(0, 0);
    Label24->move(h, 0);
    const int B = Label24->y() + Label24->height();
    QWidget* box = ScrollBoxContent;
    // All 495 slots start null and are filled column by column, the layout the row accessors rely
    // on.
    RowList.assign(5 * kRows, nullptr);
    for (int r = 0; r < kRows; ++r) {
        // Only the check box column gets no "tag", and its caption is the 0-based row number,
        // while the other columns use r + 1.
        auto* c = new QCheckBox(QString::number(r), box);
        c->setObjectName(QStringLiteral("HEX%1").arg(r));
        c->setGeometry(0, h * r + B, h, h);
        RowList[static_cast<size_t>(r)] = c;
    }
    for (int r = 0; r < kRows; ++r) {
        auto* e = new QLineEdit(box);
        e->setObjectName(QStringLiteral("Ndata%1").arg(r));
        e->setMaxLength(std::numeric_limits<int>::max());  // whatever the settings file holds
        // In units of h the columns are: check box 0..h, data h..11h, send button 11h..18h, order
        // 18h..19h, and delay from 19h, 2.1h wide.
        e->setGeometry(h, h * r + B, 10 * h, h);
        e->setToolTip(QString::number(r + 1) + QString::fromUtf8("无注释"));
        e->setProperty("tag", r);
        RowList[static_cast<size_t>(r + kRows)] = e;
    }
    for (int r = 0; r < kRows; ++r) {
        auto* b = new QPushButton(QString::number(r + 1) + QString::fromUtf8("无注释"), box);
        b->setObjectName(QStringLiteral("Nsend%1").arg(r));
        b->setAutoDefault(false);
        // Send buttons sit one pixel lower than the other columns of their row.
        b->setGeometry(11 * h, h * r + B + 1, 7 * h, h);
        b->setToolTip(QString::fromUtf8("第") + QString::number(r + 1) + QString::fromUtf8("条"));
        b->setProperty("tag", r);
        RowList[static_cast<size_t>(r + 2 * kRows)] = b;
    }
    for (int r = 0; r < kRows; ++r) {
        auto* e = new QLineEdit(QStringLiteral("0"), box);
        e->setObjectName(QStringLiteral("Norder%1").arg(r));
        e->setGeometry(18 * h, h * r + B, h, h);
        e->setToolTip(QString::fromUtf8("自动发送时按顺序号从小到大,0不发送"));
        e->setProperty("tag", r);
        RowList[static_cast<size_t>(r + 3 * kRows)] = e;
    }
    for (int r = 0; r < kRows; ++r) {
        auto* e = new QLineEdit(QStringLiteral("1000"), box);
        e->setObjectName(QStringLiteral("Ntime%1").arg(r));
        e->setGeometry(19 * h, h * r + B, static_cast<int>(std::trunc(2.1 * h)), h);
        e->setProperty("tag", r);
        RowList[static_cast<size_t>(r + 4 * kRows)] = e;
    }
    for (const SampleRow& s : kSamples) {
        static_cast<QCheckBox*>(RowList[static_cast<size_t>(s.row)])->setChecked(s.hex);
        auto* data = static_cast<QLineEdit*>(RowList[static_cast<size_t>(s.row + kRows)]);
        data->setText(QString::fromUtf8(s.data));
        data->setToolTip(QString::fromUtf8(s.comment));
        static_cast<QPushButton*>(RowList[static_cast<size_t>(s.row + 2 * kRows)])->setText(QString::fromUtf8(s.comment));
        static_cast<QLineEdit*>(RowList[static_cast<size_t>(s.row + 3 * kRows)])->setText(QString::fromUtf8(s.order));
    }
    // The content is as tall as the header plus every row: B + 99h.
    box->resize(ScrollBox1->viewport()->width(), B + kRows * h);
    // Signals are connected only after all five columns exist.
    wireRows();
}

void TForm1::Splitter1Moved() {
    // This does nothing until BuildRows has filled all 495 slots.
    if (RowList.size() != 5 * kRows) return;
    const int h = CheckBox6->height();
    const int W = ScrollBox1->viewport()->width();
    for (int r = 0; r < kRows; ++r) {
        QWidget* data = RowList[static_cast<size_t>(r + kRows)];
        QWidget* send = RowList[static_cast<size_t>(r + 2 * kRows)];
        QWidget* order = RowList[static_cast<size_t>(r + 3 * kRows)];
        QWidget* delay = RowList[static_cast<size_t>(r + 4 * kRows)];
        // The data edit takes what is left after the send button and 5.5h for the other columns;
        // W=600, send width 140 and h=20 give 350, so send moves to 372, order to 514 and delay to
        // 534.
        data->resize(static_cast<int>(std::trunc(W - send->width() - 5.5 * h)), data->height());
        send->move(data->width() + h + 2, send->y());
        order->move(send->x() + send->width() + 2, order->y());
        delay->move(order->x() + h, delay->y());
    }
    // The header controls follow row 0's send button and order edit, and the two right-hand labels
    // end 1.5h in from the viewport's right edge.
    QWidget* send0 = RowList[static_cast<size_t>(2 * kRows)];
    QWidget* order0 = RowList[static_cast<size_t>(3 * kRows)];
    Label25->adjustSize();
    Label11->adjustSize();
    Label12->adjustSize();
    Label25->move(static_cast<int>(std::trunc(send0->x() + 0.6 * h)), 0);
    SpeedButton3->move(static_cast<int>(std::trunc(order0->x() - 1.9 * h)), 0);
    SpeedButton4->move(static_cast<int>(std::trunc(order0->x() - 0.95 * h)), 0);
    Label11->move(static_cast<int>(std::trunc(W - Label11->width() - 1.5 * h)), 0);
    Label12->move(static_cast<int>(std::trunc(W - Label12->width() - 1.5 * h)), 0);
    // The content width follows the viewport, so no horizontal scrolling is needed.
    ScrollBoxContent->resize(W, ScrollBoxContent->height());
}
