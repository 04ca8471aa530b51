// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/keys.h"

#include <QKeyEvent>
#include <QPushButton>

#include "base/gbk.h"
#include "base/handlers.h"

std::string KeyPressBytes(const QKeyEvent* e) {
    const int key = e->key();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return ctrl ? "\n" : "\r";
    if (key == Qt::Key_Backspace) return "\b";
    if (key == Qt::Key_Tab) return "\t";
    if (key == Qt::Key_Escape) return "\x1b";
    if (key == Qt::Key_Delete) return std::string();
    if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>(key - Qt::Key_A + 1));
    if (ctrl) return std::string();
    return QToGbk(e->text());
}

bool FilterKeyPress(const QKeyEvent* e, const std::function<bool(char&)>& filter) {
    // Tab and Shift+Tab move the focus, whatever an edit takes.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return true;
    for (char key : KeyPressBytes(e))
        if (!filter(key)) return false;
    return true;
}

void EnterClicksDefault(QWidget* edit) {
    OnEvent(edit, QEvent::KeyPress, [edit](QEvent* e) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
        if (k->modifiers() & ~Qt::KeypadModifier) return false;
        // Found when the key comes: the window's default button, whichever
        // room built it (another window among its children has its own).
        QWidget* window = edit->window();
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->isDefault() && b->window() == window) {
                b->click();  // nothing while it is disabled
                return true;
            }
        return false;
    });
}
