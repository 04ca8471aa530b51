// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/menukeys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

// Non-letters, Chinese characters among them, are skipped. Example: "Edit" with taken "E" skips E,
// marks d and gives "E&dit", with taken becoming "ED".
QString WithAccessKey(const QString& text, QString& taken) {
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i].toUpper();
        if (c < QLatin1Char('A') || c > QLatin1Char('Z') || taken.contains(c)) continue;
        taken += c;
        return text.left(i) + QLatin1Char('&') + text.mid(i);
    }
    return text;
}

namespace {
// Strips every '&', so a caption marked before is marked afresh and not twice.
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// Letters for the entries of one menu, in their order.
void MarkEntries(QMenu& menu) {
    QString taken;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        a->setText(WithAccessKey(Plain(a->text()), taken));
        if (a->menu()) MarkEntries(*a->menu());
    }
}

void ClearEntries(QMenu& menu) {
    for (QAction* a : menu.actions()) {
        a->setText(Plain(a->text()));
        if (a->menu()) ClearEntries(*a->menu());
    }
}
}  // namespace

MenuKeys::MenuKeys(QMenuBar& bar, QWidget& window, QString (*englishOf)(const QString&)) : bar_(bar) {
    QString taken;
    for (QAction* a : bar.actions()) {
        // Letters come from the English captions in bar order, with the same first-free-letter
        // rule apply(true) uses on the bar.
        const QString marked = WithAccessKey(englishOf(a->objectName()), taken);
        const int at = marked.indexOf(QLatin1Char('&'));
        if (at < 0) continue;
        // The marked letter, upper-cased, becomes Alt+letter on the window; for A to Z, the
        // letter's Unicode value is also its Qt key code.
        auto* key = new QShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(marked[at + 1].toUpper().unicode()))), &window);
        // Off until apply(false) turns the Chinese-caption keys on.
        key->setEnabled(false);
        // A disabled entry does nothing; an entry with a submenu opens it on the bar, any other is
        // triggered.
        QObject::connect(key, &QShortcut::activated, &bar, [&bar, a] {
            if (!a->isEnabled()) return;
            if (a->menu()) bar.setActiveAction(a);
            else a->trigger();
        });
        chineseKeys_.push_back(key);
    }
}

void MenuKeys::apply(bool english) {
    // In English the bar's own access keys act; the window's would collide.
    for (QShortcut* key : chineseKeys_) key->setEnabled(!english);
    // Chinese captions: every mark is removed from the bar and from all submenus.
    if (!english) {
        for (QAction* a : bar_.actions()) {
            a->setText(Plain(a->text()));
            if (a->menu()) ClearEntries(*a->menu());
        }
        return;
    }
    // The bar's entries share one taken set; each submenu gets its own in MarkEntries.
    QString taken;
    for (QAction* a : bar_.actions()) {
        a->setText(WithAccessKey(Plain(a->text()), taken));
        if (a->menu()) MarkEntries(*a->menu());
    }
}
