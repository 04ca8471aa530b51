// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/terminal.h"
#include "ui/storedvalue.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "link/links.h"
#include "tx/sender.h"
#include "ui/keys.h"

// Each of the three menu entries flips its check state through its click method. Every key event
// from the screen goes to keyEvent, run inside RunHandler.
Terminal::Terminal(const Controls& controls, TerminalScreen& screen, Sender& sender, Links& links, QObject* parent)
    : QObject(parent), c_(controls), screen_(screen), sender_(sender), links_(links) {
    OnMenuClick(c_.term_enter_send, this, [this] { term_enter_sendClick(); });
    OnMenuClick(c_.term_key_send, this, [this] { term_key_sendClick(); });
    OnMenuClick(c_.term_showtype, this, [this] { term_showtypeClick(); });
    screen_.onKey([this](QKeyEvent* e) { RunHandler([&] { keyEvent(e); }); });
}

void Terminal::keyEvent(QKeyEvent* e) {
    // Keys the terminal passes on are typed into the window at its end.
    std::string shown;
    // Text gathered for display is printed in one piece. It is flushed before any step that acts
    // on the screen directly, so the screen follows the order of the keys.
    auto flush = [&] {
        if (!shown.empty()) screen_.print(shown);
        shown.clear();
    };
    for (char key : KeyPressBytes(e)) {
        // MemoKeyPress runs first and may set key to 0; the switch then shows only the bytes that
        // survive it.
        MemoKeyPress(key);
        switch (key) {
            case 0: break;  // swallowed
            case '\b': flush(); screen_.removeLastChar(); break;
            case '\r': case '\n': shown += "\r\n"; break;
            case '\x03': case '\x18': flush(); screen_.copySelection(); break;
            // Ctrl+V shows the clipboard text converted to GBK. MemoKeyPress returns early for
            // this byte, so the pasted text is shown but never added to the typed line.
            case '\x16': shown += QToGbk(QApplication::clipboard()->text()); break;
            case '\t': shown += key; break;
            default:
                // Any other control byte below 0x20 is not shown.
                if (static_cast<unsigned char>(key) >= 0x20) shown += key;
                break;
        }
    }
    flush();
}

void Terminal::MemoKeyPress(char& key) {
    if (key == '\x01') {
        screen_.selectAll();
        return;
    }
    // Ctrl+C, Ctrl+V, Ctrl+X and LF leave both the line and the key untouched.
    if (key == '\x03' || key == '\x16' || key == '\x18' || key == '\n') return;
    TermLine += key;
    // A backspace is appended and then erased together with the character before it. For example,
    // "ab" plus backspace is "ab\b", size 3, erased from 1, giving "a". On an empty line it erases
    // from 0, leaving "".
    if (key == '\b') TermLine.erase(TermLine.size() >= 2 ? TermLine.size() - 2 : 0);
    if (!links_.isUp()) {
        // With the link down the key still goes into the line, but it is swallowed, so it is
        // neither sent nor shown.
        key = 0;
        return;
    }
    // Enter sends the whole line including the CR just appended, such as "ab\r".
    if (c_.term_enter_send->isChecked() && key == '\r') {
        try {
            sender_.send(TermLine);
        } catch (const std::exception&) {
            return;  // ignored: the line stays for the next Enter
        }
        TermLine.clear();
        return;
    }
    if (c_.term_key_send->isChecked()) {
        // Key-by-key sending replaces the line with this one key, so anything gathered before is
        // dropped.
        TermLine = std::string(1, key);
        try {
            sender_.send(TermLine);
        } catch (const std::exception&) {
            return;  // ignored: the key is passed on, nothing counted
        }
        TermLine.clear();
        if (!c_.term_showtype->isChecked()) key = 0;
    }
}

// The two send modes are kept opposite: the clicked entry flips, and the other entry takes the
// clicked entry's old state.
void Terminal::term_enter_sendClick() {
    const bool w = c_.term_enter_send->isChecked();
    c_.term_enter_send->setChecked(!w);
    c_.term_key_send->setChecked(w);
    emit changed();
}

void Terminal::term_key_sendClick() {
    const bool w = c_.term_key_send->isChecked();
    c_.term_key_send->setChecked(!w);
    c_.term_enter_send->setChecked(w);
    emit changed();
}

void Terminal::term_showtypeClick() {
    c_.term_showtype->setChecked(!c_.term_showtype->isChecked());
    emit changed();
}

void Terminal::store(StoredValues& values) {
    values[SettingKey::TermEnterSend] = FlagValue(c_.term_enter_send);
    values[SettingKey::TermKeySend] = FlagValue(c_.term_key_send);
    values[SettingKey::TermShowType] = FlagValue(c_.term_showtype);
}

bool Terminal::restore(const IniRecord& r) {
    QAction* entry = r.is(SettingKey::TermEnterSend) ? c_.term_enter_send
                     : r.is(SettingKey::TermKeySend) ? c_.term_key_send
                     : r.is(SettingKey::TermShowType) ? c_.term_showtype
                                                      : nullptr;
    if (!entry) return false;
    SetFlagValue(entry, r.f2);
    return true;
}
