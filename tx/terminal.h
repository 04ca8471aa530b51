// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal: keys typed into the receive window are sent, a line at a
// time on Enter or each key at once, and shown there or not.
#include <QObject>
#include <string>

#include "base/stored.h"

class QAction;
class QKeyEvent;
class Links;
class Sender;
class TerminalScreen;

class Terminal : public QObject, public StoredPart {
    Q_OBJECT
public:
    struct Controls {
        QAction* term_enter_send;  // "回车后发送输入行(带回显)"
        QAction* term_key_send;    // "按键立即发送该键值"
        QAction* term_showtype;    // "(按键即发送)本地回显"
    };
    Terminal(const Controls& controls, TerminalScreen& screen, Sender& sender, Links& links, QObject* parent = nullptr);

    // One key typed into the window; key becomes 0 when it is swallowed.
    void MemoKeyPress(char& key);
    void term_enter_sendClick();
    void term_key_sendClick();
    void term_showtypeClick();

    // StoredPart: the three terminal entries.
    void store(StoredValues& values) override;
    bool restore(const IniRecord& record) override;

    // The line typed since the last send.
    const std::string& termLine() const { return TermLine; }

signals:
    // The user changed a setting the terminal stores.
    void changed();

private:
    void keyEvent(QKeyEvent* e);

    Controls c_;
    TerminalScreen& screen_;
    Sender& sender_;
    Links& links_;
    std::string TermLine;
};
