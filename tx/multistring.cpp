// The multi-string panel: sending a row, editing rows, and loop sending.
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/commainform.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "ui/keys.h"

namespace {
// RowList holds five columns of kRows widgets each, so column c of row r sits at index r +
// c*kRows.
constexpr int kRows = 99;

// The row comes from the "tag" property that BuildRows sets; a null sender gives -1, which every
// caller rejects.
int rowOf(QObject* sender) { return sender ? sender->property("tag").toInt() : -1; }
}  // namespace

// The check boxes are at 0..98, data edits at 99..197, send buttons at 198..296, order edits at
// 297..395 and delay edits at 396..494; there is no bounds check, so r must be 0..98 and RowList
// must already be built.
QCheckBox* TForm1::rowHex(int r) const { return static_cast<QCheckBox*>(RowList[static_cast<size_t>(r)]); }
QLineEdit* TForm1::rowData(int r) const { return static_cast<QLineEdit*>(RowList[static_cast<size_t>(r + kRows)]); }
QPushButton* TForm1::rowSend(int r) const {
    return static_cast<QPushButton*>(RowList[static_cast<size_t>(r + 2 * kRows)]);
}
QLineEdit* TForm1::rowOrder(int r) const {
    return static_cast<QLineEdit*>(RowList[static_cast<size_t>(r + 3 * kRows)]);
}
QLineEdit* TForm1::rowTime(int r) const { return static_cast<QLineEdit*>(RowList[static_cast<size_t>(r + 4 * kRows)]); }

// This must run after BuildRows has filled RowList, because every accessor indexes it directly.
void TForm1::wireRows() {
    for (int r = 0; r < kRows; ++r) {
        QCheckBox* hex = rowHex(r);
        QLineEdit* data = rowData(r);
        QPushButton* send = rowSend(r);
        QLineEdit* order = rowOrder(r);
        QLineEdit* delay = rowTime(r);
        connect(send, &QPushButton::clicked, this, Guarded([this, send] { NsendOnclick(send); }));
        connect(hex, &QCheckBox::clicked, this, Guarded([this, hex] { NCheckBoxMouseUp(hex); }));
        // The handler returns the negation of FilterKeyPress's result, and NEditKeyPress decides
        // per key: false only for Ctrl+A, true otherwise.
        OnEvent(data, QEvent::KeyPress, [this, data](QEvent* e) {
            return !FilterKeyPress(static_cast<QKeyEvent*>(e), [&](char& key) { return NEditKeyPress(data, key); });
        });
        OnEvent(data, QEvent::MouseButtonDblClick, [this, data](QEvent*) {
            NdataOnDblclick(data);
            return false;
        });
        // Order and delay are normalised on key release, when the edit already holds the typed
        // character.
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

void TForm1::wireMultiString() {
    connect(CheckBox6, &QCheckBox::toggled, this, Guarded([this] { CheckBox6Click(); }));
    // A precise timer keeps each row's delay close to its millisecond value.
    Send_N_StringTimer->setTimerType(Qt::PreciseTimer);
    connect(Send_N_StringTimer, &QTimer::timeout, this, Guarded([this] { Send_N_StringTimerTimer(); }));
    connect(SpeedButton3, &QPushButton::clicked, this, Guarded([this] { SpeedButton3Click(); }));
    connect(SpeedButton4, &QPushButton::clicked, this, Guarded([this] { SpeedButton4Click(); }));
    // Wheel steps the rows pass on (edits and buttons ignore the wheel)
    // reach the viewport.
    OnEvent(ScrollBox1->viewport(), QEvent::Wheel, [this](QEvent* e) {
        // Deltas are summed, so a wheel that sends less than one 120-unit notch per event still
        // scrolls once enough builds up; three events of +40 give one step up.
        wheelSteps_ += static_cast<QWheelEvent*>(e)->angleDelta().y();
        for (; wheelSteps_ >= 120; wheelSteps_ -= 120) ScrollBox1MouseWheelUp();
        for (; wheelSteps_ <= -120; wheelSteps_ += 120) ScrollBox1MouseWheelDown();
        return true;
    });
}

void TForm1::NsendOnclick(QObject* sender) {
    const int r = rowOf(sender);
    // Out-of-range rows, including -1 from a null sender, are ignored.
    if (r < 0 || r >= kRows) return;
    sendRow(r);
}

void TForm1::sendRow(int r) {
    const QString text = rowData(r)->text();
    if (text.isEmpty()) return;
    // The text is converted to GBK bytes first, and checkSendable sees both the text and the bytes
    // and can stop the send.
    const std::string encoded = QToGbk(text);
    if (!checkSendable(text, encoded)) return;
    // The hex flag and the bytes are set as pending on sender_ before SendData is called.
    sender_->PendingSendHex = rowHex(r)->isChecked();
    sender_->PendingSendText = encoded;
    SendData();
}

void TForm1::NdataOnDblclick(QObject* sender) {
    const int r = rowOf(sender);
    if (r < 0 || r >= kRows) return;
    // The note is kept in the data edit's tooltip; the dialog is prefilled with it and titled with
    // the 1-based row number, and a cancel leaves the tooltip and the caption unchanged.
    std::string comment = QToGbk(rowData(r)->toolTip());
    if (!platform_.dialogs->inputQuery(std::to_string(r + 1), "Please enter the note:/" + G("请输入条目的注释:       "),
                                       comment))
        return;
    // The note becomes both the tooltip and the send button's caption.
    rowData(r)->setToolTip(GbkToQ(comment));
    rowSend(r)->setText(GbkToQ(comment));
    save();
}

bool TForm1::NEditKeyPress(QObject* sender, char key) {
    // '\x01' is Ctrl+A: it selects all the text and returns false without saving.
    if (key == '\x01') {
        if (auto* edit = qobject_cast<QLineEdit*>(sender)) edit->selectAll();
        return false;
    }
    save();
    return true;
}

void TForm1::NCheckBoxMouseUp(QObject*) { save(); }

void TForm1::NorderKeyUp(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit) return;
    edit->setText(GbkToQ(NormaliseOrder(QToGbk(edit->text()))));
    save();
}

void TForm1::NtimeKeyUp(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit) return;
    edit->setText(GbkToQ(NormaliseDelay(QToGbk(edit->text()))));
    save();
}

void TForm1::CheckBox6Click() {
    // Each start rebuilds the order from the current order edits, so changes made while the loop
    // is stopped take effect on the next start.
    if (CheckBox6->isChecked()) {
        // Timed sending of the send box and loop sending exclude each other.
        SendStringTimer->stop();
        CheckBox3->setEnabled(false);
        CheckBox3->setChecked(false);
        Edit1->setEnabled(false);
        std::vector<std::string> orders;
        for (int r = 0; r < kRows; ++r) orders.push_back(QToGbk(rowOrder(r)->text()));
        loop_.start(orders);
        // The first tick comes after whatever interval the timer already holds; each tick then
        // sets the interval from the row it handled.
        Send_N_StringTimer->start();
    } else {
        // CheckBox3 is made usable again but is left unchecked.
        CheckBox3->setEnabled(true);
        Send_N_StringTimer->stop();
    }
}

void TForm1::Send_N_StringTimerTimer() {
    // With no link up the tick returns before next runs, so the loop position does not move and
    // the same row is tried again.
    if (!links_->isUp()) return;
    // A write still waits for the link: this turn is missed, as it would be
    // by a thread blocked in the write.
    if (links_->busy()) return;
    // A row counts as sendable when its data edit is not empty.
    const int r = loop_.next([this](int row) { return !rowData(row)->text().isEmpty(); });
    if (r < 0) {
        // Unchecking emits toggled, and CheckBox6Click then stops the timer.
        CheckBox6->setChecked(false);  // a whole pass found nothing to send
        return;
    }
    // The delay is shown in Edit35 and read back from there, so a row with delay 500 makes the
    // next tick come 500 ms later; a negative value becomes 0.
    Edit35->setText(rowTime(r)->text());
    Send_N_StringTimer->setInterval(std::max(0, DelayOf(QToGbk(Edit35->text()))));
    if (CheckBox6->isChecked()) sendRow(r);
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
    // The position moves past the entry just handled; when only one row is sendable, the next
    // search wraps back to it.
    ++loop_.LoopPos;
}

void TForm1::SpeedButton3Click() {
    // Every send button grows by 10 px, then the columns are laid out again and the settings are
    // saved.
    for (int r = 0; r < kRows; ++r) rowSend(r)->resize(rowSend(r)->width() + 10, rowSend(r)->height());
    Splitter1Moved();
    save();
}

void TForm1::SpeedButton4Click() {
    // Never narrower than nothing: a width below 0 cannot be laid out.
    for (int r = 0; r < kRows; ++r) rowSend(r)->resize(std::max(0, rowSend(r)->width() - 10), rowSend(r)->height());
    Splitter1Moved();
    save();
}

void TForm1::ScrollBox1MouseWheelDown() {
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    // One wheel step scrolls 16 px.
    bar->setValue(bar->value() + 16);
}

void TForm1::ScrollBox1MouseWheelUp() {
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() - 16);
}
