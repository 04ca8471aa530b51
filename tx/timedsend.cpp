// Timed sending of the send box and the terminal typed into the receive window.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "app/commainform.h"
#include "base/console.h"
#include "rx/receiver.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "base/numtext.h"
#include "ui/keys.h"
#include "ui/receiveview.h"

namespace {
}

void TForm1::wireTimedSend() {
    connect(CheckBox3, &QCheckBox::toggled, this, Guarded([this] { CheckBox3Click(); }));
    SendStringTimer->setTimerType(Qt::PreciseTimer);
    connect(SendStringTimer, &QTimer::timeout, this, Guarded([this] { SendStringTimerTimer(); }));
    OnEvent(Edit1, QEvent::KeyPress, [this](QEvent* e) {
        return !FilterKeyPress(static_cast<QKeyEvent*>(e), [this](char& key) { return Edit1KeyPress(key); });
    });
    OnMenuClick(term_enter_send, this, [this] { term_enter_sendClick(); });
    OnMenuClick(term_key_send, this, [this] { term_key_sendClick(); });
    OnMenuClick(term_showtype, this, [this] { term_showtypeClick(); });
    Memo->onKey = [this](QKeyEvent* e) { RunHandler([&] { memoKeyEvent(e); }); };
}

void TForm1::memoKeyEvent(QKeyEvent* e) {
    // Keys the terminal passes on are typed into the window at its end.
    std::string shown;
    auto flush = [&] {
        if (!shown.empty()) console_->print(shown);
        shown.clear();
    };
    for (char key : KeyPressBytes(e)) {
        MemoKeyPress(key);
        switch (key) {
            case 0: break;  // swallowed
            case '\b': flush(); Memo->removeLastChar(); break;
            case '\r': case '\n': shown += "\r\n"; break;
            case '\x03': case '\x18': flush(); Memo->copy(); break;
            case '\x16': shown += QToGbk(QApplication::clipboard()->text()); break;
            case '\t': shown += key; break;
            default:
                if (static_cast<unsigned char>(key) >= 0x20) shown += key;
                break;
        }
    }
    flush();
}

void TForm1::CheckBox3Click() {
    Edit1->setEnabled(!CheckBox3->isChecked());
    if (CheckBox3->isChecked()) {
        if (Edit1->text().isEmpty()) {
            platform_.dialogs->message(IsEnglish ? "Set interVal!" : G("请设置时钟间隔!"));
            SendStringTimer->stop();
            CheckBox3->setChecked(false);  // runs this handler again: Edit1 back on
            return;
        }
        const int32_t period = ParseInt32Def(QToGbk(Edit1->text()), 1);
        if (period == 0) {
            platform_.dialogs->message(IsEnglish ? "Please enter a number" : G("请设置非0数据!"));
            SendStringTimer->stop();
            CheckBox3->setChecked(false);
            return;
        }
        // A negative period cannot be kept by any timer; it runs back to back.
        SendStringTimer->setInterval(std::max(0, period));
    }
    if (CheckBox3->isChecked()) SendStringTimer->start();
    else SendStringTimer->stop();
}

void TForm1::SendStringTimerTimer() {
    if (!links_->isUp()) return;
    // A write still waits for the link: this turn is missed, as it would be
    // by a thread blocked in the write.
    if (links_->busy()) return;  // waits, still running, until the link comes up
    Button_SendClick();       // a click, even while the button is disabled
}

bool TForm1::Edit1KeyPress(char& key) {
    const bool keep = (key >= '0' && key <= '9') || key == '\b';
    if (!keep) key = 0;
    if (Edit1->text().isEmpty()) Edit1->setText(QStringLiteral("1"));
    return keep;
}

void TForm1::MemoKeyPress(char& key) {
    if (key == '\x01') {
        Memo->selectAll();
        return;
    }
    if (key == '\x03' || key == '\x16' || key == '\x18' || key == '\n') return;
    TermLine += key;
    if (key == '\b') TermLine.erase(TermLine.size() >= 2 ? TermLine.size() - 2 : 0);
    if (!links_->isUp()) {
        key = 0;
        return;
    }
    if (term_enter_send->isChecked() && key == '\r') {
        try {
            sender_->send(TermLine);
        } catch (const std::exception&) {
            return;  // ignored: the line stays for the next Enter
        }
        TermLine.clear();
        return;
    }
    if (term_key_send->isChecked()) {
        TermLine = std::string(1, key);
        try {
            sender_->send(TermLine);
        } catch (const std::exception&) {
            return;  // ignored: the key is passed on, nothing counted
        }
        TermLine.clear();
        if (!term_showtype->isChecked()) key = 0;
    }
}

void TForm1::term_enter_sendClick() {
    const bool w = term_enter_send->isChecked();
    term_enter_send->setChecked(!w);
    term_key_send->setChecked(w);
    save();
}

void TForm1::term_key_sendClick() {
    const bool w = term_key_send->isChecked();
    term_key_send->setChecked(!w);
    term_enter_send->setChecked(w);
    save();
}

void TForm1::term_showtypeClick() {
    term_showtype->setChecked(!term_showtype->isChecked());
    save();
}
