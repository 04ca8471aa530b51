// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/multistrings.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/gbk.h"
#include "base/handlers.h"
#include "base/kepttexts.h"
#include "base/numtext.h"
#include "base/services.h"
#include "link/links.h"
#include "ui/storedvalue.h"
#include "ui/gbkonly.h"
#include "ui/keys.h"

namespace {
// The row comes from the "tag" property set in BuildRows; a null sender gives -1, which every
// caller rejects.
int rowOf(QObject* sender) { return sender ? sender->property("tag").toInt() : -1; }
// RowList holds five columns of kRows widgets, with column c of row r at index r + c*kRows.
constexpr int kRows = MultiStrings::kRows;
}  // namespace

namespace {
struct SampleRow {
    int row;
    bool hex;
    const char* data;
    const char* comment;
    const char* order;
};
// Sample contents for the first three rows, written over the defaults at the end of BuildRows;
// restore can later overwrite them from stored records.
const SampleRow kSamples[] = {
    {0, true, "13 00 FF 88", "十六进制数据串1", "1"},
    {1, false, "output string", "字符串1", "3"},
    {2, false, "欢迎您使用VELTO!", "欢迎语", "2"},
};
}  // namespace

// The panel controls are wired first and the rows are built last, and BuildRows wires each row, so
// every row signal is connected once construction ends.
MultiStrings::MultiStrings(const Controls& controls, Host& host, Links& links, Dialogs& dialogs, KeptTexts& kept,
                           QObject* parent)
    : QObject(parent), c_(controls), host_(host), links_(links), dialogs_(dialogs), kept_(kept) {
    connect(c_.CheckBox6, &QCheckBox::toggled, this, Guarded([this] { CheckBox6Click(); }));
    c_.Send_N_StringTimer->setTimerType(Qt::PreciseTimer);
    connect(c_.Send_N_StringTimer, &QTimer::timeout, this, Guarded([this] { Send_N_StringTimerTimer(); }));
    connect(c_.SpeedButton3, &QPushButton::clicked, this, Guarded([this] { SpeedButton3Click(); }));
    connect(c_.SpeedButton4, &QPushButton::clicked, this, Guarded([this] { SpeedButton4Click(); }));
    // Wheel steps the rows pass on (edits and buttons ignore the wheel)
    // reach the viewport.
    OnEvent(c_.ScrollBox1->viewport(), QEvent::Wheel, [this](QEvent* e) {
        // Deltas build up across events: one notch of +120 calls ScrollBox1MouseWheelUp once,
        // while three events of +50 give one call and leave 30 for the next event.
        wheelSteps_ += static_cast<QWheelEvent*>(e)->angleDelta().y();
        for (; wheelSteps_ >= 120; wheelSteps_ -= 120) ScrollBox1MouseWheelUp();
        for (; wheelSteps_ <= -120; wheelSteps_ += 120) ScrollBox1MouseWheelDown();
        return true;
    });
    BuildRows();
}

// These accessors do no bounds check, so r must be in 0..kRows-1 and RowList must already be
// built.
QCheckBox* MultiStrings::rowHex(int r) const { return static_cast<QCheckBox*>(RowList[static_cast<size_t>(r)]); }
QLineEdit* MultiStrings::rowData(int r) const { return static_cast<QLineEdit*>(RowList[static_cast<size_t>(r + kRows)]); }
QPushButton* MultiStrings::rowSend(int r) const {
    return static_cast<QPushButton*>(RowList[static_cast<size_t>(r + 2 * kRows)]);
}
QLineEdit* MultiStrings::rowOrder(int r) const {
    return static_cast<QLineEdit*>(RowList[static_cast<size_t>(r + 3 * kRows)]);
}
QLineEdit* MultiStrings::rowTime(int r) const { return static_cast<QLineEdit*>(RowList[static_cast<size_t>(r + 4 * kRows)]); }

// This is called only from BuildRows, after every slot of RowList holds its widget.
void MultiStrings::wireRows() {
    for (int r = 0; r < kRows; ++r) {
        QCheckBox* hex = rowHex(r);
        QLineEdit* data = rowData(r);
        QPushButton* send = rowSend(r);
        QLineEdit* order = rowOrder(r);
        QLineEdit* delay = rowTime(r);
        connect(send, &QPushButton::clicked, this, Guarded([this, send] { NsendOnclick(send); }));
        connect(hex, &QCheckBox::clicked, this, Guarded([this, hex] { NCheckBoxMouseUp(hex); }));
        // The callback reads utf8_ each time it is asked, so a later change of utf8_ applies to
        // entries typed after it.
        RefuseNonGbkEntries(data, [this] { return utf8_; }, dialogs_);
        // The handler returns the negation of FilterKeyPress's result; NEditKeyPress returns false
        // only for Ctrl+A.
        OnEvent(data, QEvent::KeyPress, [this, data](QEvent* e) {
            return !FilterKeyPress(static_cast<QKeyEvent*>(e), [&](char& key) { return NEditKeyPress(data, key); });
        });
        OnEvent(data, QEvent::MouseButtonDblClick, [this, data](QEvent*) {
            NdataOnDblclick(data);
            return false;
        });
        // Order and delay are normalised on key release, when the edit already holds the new
        // character; typing "1234" into an order edit leaves "99".
        OnEvent(order, QEvent::KeyRelease, [this, order](QEvent*) {
            NorderKeyUp(order);
            return false;
        });
        OnEvent(delay, QEvent::KeyRelease, [this, delay](QEvent*) {
            NtimeKeyUp(delay);
            return false;
        });
    }
}


void MultiStrings::NsendOnclick(QObject* sender) {
    const int r = rowOf(sender);
    // Out-of-range rows, including -1 from a null sender, are ignored.
    if (r < 0 || r >= kRows) return;
    sendRow(r);
}

void MultiStrings::sendRow(int r) {
    const QString text = rowData(r)->text();
    // An empty row sends nothing; otherwise any encoding or checks happen in host_.sendText, which
    // receives the text and the row's hex flag.
    if (text.isEmpty()) return;
    host_.sendText(text, rowHex(r)->isChecked());
}

void MultiStrings::NdataOnDblclick(QObject* sender) {
    const int r = rowOf(sender);
    if (r < 0 || r >= kRows) return;
    // The note is kept in the data edit's tooltip; the dialog starts from it, titled with the
    // 1-based row number, and a cancel changes nothing and emits nothing.
    std::string comment = QToGbk(rowData(r)->toolTip());
    if (!dialogs_.inputQuery(std::to_string(r + 1), "Please enter the note:/" + G("请输入条目的注释:       "),
                                       comment))
        return;
    // The note becomes both the tooltip and the send button's caption.
    rowData(r)->setToolTip(GbkToQ(comment));
    rowSend(r)->setText(GbkToQ(comment));
    // changed() tells the owner that the stored rows are out of date; this class does not write
    // settings itself.
    emit changed();
}

bool MultiStrings::NEditKeyPress(QObject* sender, char key) {
    // '\x01' is Ctrl+A: it selects all the text and returns false without emitting changed.
    if (key == '\x01') {
        if (auto* edit = qobject_cast<QLineEdit*>(sender)) edit->selectAll();
        return false;
    }
    emit changed();
    return true;
}

void MultiStrings::NCheckBoxMouseUp(QObject*) { emit changed(); }

void MultiStrings::NorderKeyUp(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit) return;
    edit->setText(GbkToQ(NormaliseOrder(QToGbk(edit->text()))));
    emit changed();
}

void MultiStrings::NtimeKeyUp(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit) return;
    edit->setText(GbkToQ(NormaliseDelay(QToGbk(edit->text()))));
    emit changed();
}

void MultiStrings::CheckBox6Click() {
    // The host is told the loop runs before the order is built and the timer starts; the order is
    // rebuilt from the current edits on each start.
    if (c_.CheckBox6->isChecked()) {
        // Timed sending of the send box and loop sending exclude each other.
        host_.loopRuns(true);
        std::vector<std::string> orders;
        for (int r = 0; r < kRows; ++r) orders.push_back(QToGbk(rowOrder(r)->text()));
        loop_.start(orders);
        c_.Send_N_StringTimer->start();
    } else {
        // Stopping tells the host the loop has ended, then stops the timer.
        host_.loopRuns(false);
        c_.Send_N_StringTimer->stop();
    }
}

void MultiStrings::Send_N_StringTimerTimer() {
    // With no link up, or a write still pending, the tick returns before next, so the loop
    // position stays and the same row is tried on a later tick.
    if (!links_.isUp()) return;
    // A write still waits for the link: this turn is missed, as it would be
    // by a thread blocked in the write.
    if (links_.busy()) return;
    // A row is sendable when its data edit is not empty; rows with order 0 are skipped inside
    // next.
    const int r = loop_.next([this](int row) { return !rowData(row)->text().isEmpty(); });
    if (r < 0) {
        // Unchecking emits toggled, so CheckBox6Click stops the timer and tells the host the loop
        // has ended.
        c_.CheckBox6->setChecked(false);  // a whole pass found nothing to send
        return;
    }
    // The delay goes through Edit35, so the next tick comes that row's delay later, e.g. 500 ms
    // for a row whose delay reads "500"; a negative value becomes 0.
    c_.Edit35->setText(rowTime(r)->text());
    c_.Send_N_StringTimer->setInterval(std::max(0, DelayOf(QToGbk(c_.Edit35->text()))));
    if (c_.CheckBox6->isChecked()) sendRow(r);
    // The row sent last stays marked red.
    if (redRow_ >= 0 && redRow_ != r) {
        QPushButton* old = rowSend(redRow_);
        QPalette p = old->palette();
        p.setColor(QPalette::ButtonText, Qt::black);
        old->setPalette(p);
    }
    QPushButton* mark = rowSend(r);
    QPalette p = mark->palette();
    p.setColor(QPalette::ButtonText, Qt::red);
    mark->setPalette(p);
    redRow_ = r;
    // Advancing after the send makes the next search start at the following entry.
    ++loop_.LoopPos;
}

void MultiStrings::SpeedButton3Click() {
    // Every send button grows by 10 px, then the columns and heads are laid out again.
    for (int r = 0; r < kRows; ++r) rowSend(r)->resize(rowSend(r)->width() + 10, rowSend(r)->height());
    Splitter1Moved();
    emit changed();
}

void MultiStrings::SpeedButton4Click() {
    // Never narrower than nothing: a width below 0 cannot be laid out.
    for (int r = 0; r < kRows; ++r) rowSend(r)->resize(std::max(0, rowSend(r)->width() - 10), rowSend(r)->height());
    Splitter1Moved();
    emit changed();
}

void MultiStrings::ScrollBox1MouseWheelDown() {
    QScrollBar* bar = c_.ScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() + 16);
}

void MultiStrings::ScrollBox1MouseWheelUp() {
    QScrollBar* bar = c_.ScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() - 16);
}

void MultiStrings::BuildRows() {
    // The row height h is CheckBox6's height and B is the bottom of Label24, so row r starts at y
    // = h*r + B; layoutHeads later moves every row to sit below the column heads.
    const int h = c_.CheckBox6->height();
    c_.Label24->adjustSize();
    c_.Labe4->adjustSize();
    c_.Labe4->move(0, 0);
    c_.Label24->move(h, 0);
    const int B = c_.Label24->y() + c_.Label24->height();
    QWidget* box = c_.ScrollBoxContent;
    // All 5*kRows slots start null and are filled column by column, the order the row accessors
    // index by.
    RowList.assign(5 * kRows, nullptr);
    for (int r = 0; r < kRows; ++r) {
        // The check box is the only column without a "tag", and its caption is the 0-based row
        // number.
        auto* c = new QCheckBox(QString::number(r), box);
        c->setObjectName(QStringLiteral("HEX%1").arg(r));
        c->setGeometry(0, h * r + B, h, h);
        RowList[static_cast<size_t>(r)] = c;
    }
    for (int r = 0; r < kRows; ++r) {
        auto* e = new QLineEdit(box);
        e->setObjectName(QStringLiteral("Ndata%1").arg(r));
        e->setMaxLength(std::numeric_limits<int>::max());  // whatever the settings file holds
        e->setGeometry(h, h * r + B, 10 * h, h);
        e->setToolTip(QString::number(r + 1) + QString::fromUtf8("无注释"));
        e->setProperty("tag", r);
        RowList[static_cast<size_t>(r + kRows)] = e;
    }
    for (int r = 0; r < kRows; ++r) {
        auto* b = new QPushButton(QString::number(r + 1) + QString::fromUtf8("无注释"), box);
        b->setObjectName(QStringLiteral("Nsend%1").arg(r));
        b->setAutoDefault(false);
        // Send buttons sit one pixel lower than the rest of their row; in units of h the columns
        // start at 0, h, 11h, 18h and 19h.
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
    // The samples overwrite the default texts and tooltips of rows 0 to 2 after all columns exist.
    for (const SampleRow& s : kSamples) {
        static_cast<QCheckBox*>(RowList[static_cast<size_t>(s.row)])->setChecked(s.hex);
        auto* data = static_cast<QLineEdit*>(RowList[static_cast<size_t>(s.row + kRows)]);
        data->setText(QString::fromUtf8(s.data));
        data->setToolTip(QString::fromUtf8(s.comment));
        static_cast<QPushButton*>(RowList[static_cast<size_t>(s.row + 2 * kRows)])->setText(QString::fromUtf8(s.comment));
        static_cast<QLineEdit*>(RowList[static_cast<size_t>(s.row + 3 * kRows)])->setText(QString::fromUtf8(s.order));
    }
    // The content height covers the header and every row: B + kRows*h.
    box->resize(c_.ScrollBox1->viewport()->width(), B + kRows * h);
    wireRows();
}

void MultiStrings::Splitter1Moved() {
    // This does nothing until BuildRows has filled every slot.
    if (RowList.size() != 5 * kRows) return;
    const int h = c_.CheckBox6->height();
    const int W = c_.ScrollBox1->viewport()->width();
    for (int r = 0; r < kRows; ++r) {
        QWidget* data = RowList[static_cast<size_t>(r + kRows)];
        QWidget* send = RowList[static_cast<size_t>(r + 2 * kRows)];
        QWidget* order = RowList[static_cast<size_t>(r + 3 * kRows)];
        QWidget* delay = RowList[static_cast<size_t>(r + 4 * kRows)];
        // The data edit takes the width left after the send button and 5.5h; W=600, send width 140
        // and h=20 give 350, placing send at 372, order at 514 and delay at 534.
        data->resize(static_cast<int>(std::trunc(W - send->width() - 5.5 * h)), data->height());
        send->move(data->width() + h + 2, send->y());
        order->move(send->x() + send->width() + 2, order->y());
        delay->move(order->x() + h, delay->y());
    }
    QWidget* send0 = RowList[static_cast<size_t>(2 * kRows)];
    QWidget* order0 = RowList[static_cast<size_t>(3 * kRows)];
    // Label25 and the two width buttons follow row 0's send button and order edit.
    c_.Label25->move(static_cast<int>(std::trunc(send0->x() + 0.6 * h)), 0);
    c_.SpeedButton3->move(static_cast<int>(std::trunc(order0->x() - 1.9 * h)), 0);
    c_.SpeedButton4->move(static_cast<int>(std::trunc(order0->x() - 0.95 * h)), 0);
    c_.ScrollBoxContent->resize(W, c_.ScrollBoxContent->height());
    // The heads come last because they depend on the column positions just computed.
    layoutHeads();
}

void MultiStrings::layoutHeads() {
    if (RowList.size() != 5 * kRows) return;
    // Each column head stays within its column, wrapped onto a second line
    // where its text is longer (the English heads); the rows start below
    // the tallest.
    const int h = c_.CheckBox6->height();
    // place wraps a label to the given width (at least 8 px) and sets its height to the wrapped
    // text's height, never less than one line.
    const auto place = [](QLabel* l, int x, int width) {
        l->setWordWrap(true);
        width = std::max(width, 8);
        l->setGeometry(x, 0, width, std::max(l->heightForWidth(width), l->fontMetrics().height()));
    };
    QWidget* data0 = RowList[static_cast<size_t>(kRows)];
    QWidget* order0 = RowList[static_cast<size_t>(3 * kRows)];
    QWidget* delay0 = RowList[static_cast<size_t>(4 * kRows)];
    c_.Labe4->setWordWrap(false);
    c_.Labe4->adjustSize();
    c_.Labe4->move(0, 0);
    // The data head starts at the data column but never over the HEX head; a data column at x=20
    // with a 30 px wide Labe4 starts the head at 30.
    const int dataX = std::max(data0->x(), c_.Labe4->width());
    // Label24 ends 2 px before Label25, and Label25 ends 2 px before SpeedButton3.
    place(c_.Label24, dataX, c_.Label25->x() - dataX - 2);
    place(c_.Label25, c_.Label25->x(), c_.SpeedButton3->x() - c_.Label25->x() - 2);
    // Order and delay over their two columns, the delay's unit below it.
    place(c_.Label11, order0->x(), delay0->x() + delay0->width() - order0->x());
    c_.Label11->setAlignment(Qt::AlignRight | Qt::AlignTop);
    c_.Label12->setWordWrap(false);
    c_.Label12->adjustSize();
    // Label12 is right-aligned to the delay column's right edge, directly below Label11.
    c_.Label12->move(delay0->x() + delay0->width() - c_.Label12->width(), c_.Label11->height());
    // bottom is the lowest edge among the heads and SpeedButton3.
    int bottom = c_.Label12->y() + c_.Label12->height();
    for (QWidget* w : std::initializer_list<QWidget*>{c_.Labe4, c_.Label24, c_.Label25, c_.SpeedButton3})
        bottom = std::max(bottom, w->y() + w->height());
    // Every row widget moves by the same amount so row 0 starts one pixel below the lowest head;
    // with bottom 34 and row 0 at y 20, all move down 15, and a second call finds a shift of 0.
    const int shift = bottom + 1 - RowList[0]->y();
    if (shift != 0)
        for (QWidget* w : RowList) w->move(w->x(), w->y() + shift);
    // The content ends one pixel below the last row, measured from its check box.
    c_.ScrollBoxContent->resize(c_.ScrollBoxContent->width(), RowList[kRows - 1]->y() + h + 1);
}

void MultiStrings::stopLoop() {
    // Unchecking emits toggled, which runs CheckBox6Click; the explicit stop still covers a box
    // that was already unchecked, since toggled then does not fire.
    c_.CheckBox6->setChecked(false);
    c_.Send_N_StringTimer->stop();
}

// Only the first kIniRows rows are stored.
std::array<IniRow, kIniRows> MultiStrings::storedRows() const {
    std::array<IniRow, kIniRows> rows;
    for (int r = 0; r < kIniRows; ++r) {
        IniRow& row = rows[static_cast<size_t>(r)];
        row.hex = rowHex(r)->isChecked();
        // Data and note pass through kept_.bytes with the data edit and the send button, the same
        // widgets restore gives kept_.keep; order and delay are plain GBK text.
        row.data = kept_.bytes(rowData(r), rowData(r)->text());
        row.comment = kept_.bytes(rowSend(r), rowData(r)->toolTip());
        row.order = QToGbk(rowOrder(r)->text());
        row.delay = QToGbk(rowTime(r)->text());
    }
    return rows;
}

void MultiStrings::store(StoredValues& values) {
    values[SettingKey::LoopPause] = TextValue(kept_, c_.Edit35);
    // Row 0's width stands for every row, because the width buttons and restore resize all rows
    // alike.
    values[SettingKey::RowSendWidth] = std::to_string(rowSend(0)->width());
}

// Keys 1..kIniRows hold a row's hex flag ("H" checks it) and data; keys 101..100+kIniRows hold its
// note, order and delay, so key 103 fills row 2.
bool MultiStrings::restore(const IniRecord& r) {
    if (r.key >= 1 && r.key <= kIniRows) {
        const int row = r.key - 1;
        rowHex(row)->setChecked(r.f1 == "H");
        rowData(row)->setText(kept_.keep(rowData(row), UnescapeIniText(r.f2)));
        return true;
    }
    if (r.key >= 101 && r.key <= 100 + kIniRows) {
        const int row = r.key - 101;
        // Each of note, order and delay is applied only when its field is not empty, so an empty
        // field keeps the current value.
        if (!r.f2.empty()) {
            const QString comment = kept_.keep(rowSend(row), UnescapeIniText(r.f2));
            rowData(row)->setToolTip(comment);
            rowSend(row)->setText(comment);
        }
        // A non-number order becomes 0 and a non-number delay becomes 1000.
        if (!r.f1.empty()) rowOrder(row)->setText(QString::number(ParseInt32Def(r.f1, 0)));
        if (!r.f3.empty()) rowTime(row)->setText(QString::number(ParseInt32Def(r.f3, 1000)));
        return true;
    }
    // A true result means the record was used here; false leaves it to other handlers.
    if (r.is(SettingKey::LoopPause)) {
        SetTextValue(kept_, c_.Edit35, r.f2);
        return true;
    }
    if (!r.is(SettingKey::RowSendWidth)) return false;
    // A non-number width gives 120, and the result is kept within 0..QWIDGETSIZE_MAX.
    const int w = std::clamp(ParseInt32Def(r.f2, 120), 0, QWIDGETSIZE_MAX);
    for (int row = 0; row < kIniRows; ++row) rowSend(row)->resize(w, rowSend(row)->height());
    // The layout waits for endRestore, so the columns are computed once after all records are
    // read.
    relayout_ = true;
    return true;
}

void MultiStrings::endRestore() {
    // Call this after the last restored record; it lays out the columns only if a send-button
    // width was read.
    if (relayout_) Splitter1Moved();
}
